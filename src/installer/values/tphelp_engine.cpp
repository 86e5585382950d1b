/*
 * Helpers for running installer scripts: the default prompt texts, a test for an extended game
 * engine, version comparison, and small readers of compiled scripts and text tables. The engine
 * test tries up to three kinds of evidence and stops at the first that holds; its positive answers
 * stay in a shared cache until that is cleared. The table readers split text into lines and
 * columns in the same way, so their row numbers and counts ignore empty lines.
 */
#include "installer/values/tphelp_engine.hpp"

#include <set>
#include <tuple>
#include <vector>

#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/intlit.hpp"
#include "core/modder.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "script/dc.hpp"

namespace Tphelp {

// ---- Prompt texts ----------------------------------------------------------------

void add(int32_t number, const std::string& text) { Dc::add_trans_strings({{number, Dc::local_string(text)}}); }

// The position in the list fixes the number, counting down from -1000: the eleventh text,
// "Re-Installing [", becomes -1010. Inserting a text anywhere but at the end renumbers those after
// it.
void init_default_strings() {
  static const char* const texts[] = {
      "The %TP2_FILE_NAME% mod has",
      "distinct optional components.\nTo save time, you can choose what to do with them at a high level rather\n"
      "than being asked about each one.\n",
      "What should be done with all components that are NOT YET installed?\n"
      "[I]nstall them, [S]kip them, [A]sk about each one? ",
      "What should be done with all components that are ALREADY installed?\n"
      "[R]e-install them, [U]ninstall them, [S]kip them, [A]sk about each one? ",
      "PLEASE email the file",
      "to",
      "Install Component [",
      "]?\n[R]e-Install, [N]o Change or [U]ninstall or [Q]uit? ",
      "]?\n[I]nstall, or [N]ot Install or [Q]uit? ",
      "Enter part of a module name: ",
      "Re-Installing [",
      "] component ",
      "Re-Installing Using Language",
      "Removing old installation of [",
      "] first ...",
      "SUCCESSFULLY REMOVED OLD",
      "Installing",
      "ERROR Installing [",
      "], rolling back to previous state",
      "SUCCESSFULLY INSTALLED     ",
      "Skipping",
      "Removing [",
      "] (component #",
      ")",
      "SUCCESSFULLY REMOVED [",
      "]?\n[R]e-install, [N]o Change, [U]ninstall, [Q]uit or choose one:",
      "]?\n[N]o, [Q]uit or choose one:",
      " (currently installed)",
      "Would you like to display the components from [",
      "]?\n[Y]es, [N]o? ",
      "]?\nchoose one:",
      "]?\n[R]e-install, [N]o Change, [Q]uit or choose one:",
      "NOT INSTALLED DUE TO ERRORS",
      "INSTALLED WITH WARNINGS    ",
      "Would you like to display the readme? [Y]es [N]o",
      "Using Language",
      "Skipping GROUP [",
      "] because it fails its requirements.",
      "[A]sk about each component, [S]kip all, or choose a pre-defined selection:",
      "[A]sk about each component, [R]einstall the current configuration, [U]ninstall all, [S]kip all, or choose a "
      "pre-defined selection:",
  };
  // Neighbouring literals join silently when the comma between them is missing, which would shift
  // the later numbers; the count catches that.
  static_assert(std::size(texts) == 40);
  int32_t n = -1000;
  for (const char* t : texts) add(n--, t);
}

// ---- Engine check -------------------------------------------------------------------

namespace {

using engine_args = std::tuple<std::optional<std::string>, std::optional<int32_t>, std::optional<std::string>>;
std::set<engine_args>& engine_cache() {
  static std::set<engine_args> cache;
  return cache;
}

std::string without_whitespace(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') r += c;
  return r;
}

// Holds when each of the patches, numbered from 1 to the count, is found in bgmain.exe. With
// prefix P, patch 1 is described by the variables P_address_1 and P_patch_bytes_1.
bool exe_patched(const std::string& prefix) {
  int32_t count = Var::get_int32_extended(prefix + "_count");
  // Without this test a count of zero would skip the loop and pass as patched.
  if (count < 1) return false;
  const std::string exe = Util::load_file("bgmain.exe");
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t at = Var::get_int32_extended(fmt::sprintf("%s_address_%d", prefix, i));
    const std::string bytes = Var::get_string_exact(fmt::sprintf("%%%s_patch_bytes_%d%%", prefix, i));
    // The sum is taken in 64 bits so that a large offset cannot wrap around; bytes that end
    // exactly at the end of the file are still in range.
    if (at < 0 || uint64_t(at) + bytes.size() > exe.size())
      throw Invalid_argument(fmt::sprintf("offset %d of bgmain.exe", at));
    if (exe.compare(size_t(at), bytes.size(), bytes) != 0) return false;
  }
  return true;
}

}  // namespace

void clear_engine_cache() { engine_cache().clear(); }

bool check_enhanced_engine(const std::optional<std::string>& patch_prefix, std::optional<int32_t> tobex_min,
                           const std::optional<std::string>& gemrb_min) {
  engine_args args{patch_prefix, tobex_min, gemrb_min};
  // Only a yes is cached; after a no the files and variables are looked at again on the next call.
  if (engine_cache().count(args)) return true;
  bool yes = false;
  // A version file that does not read as a version leaves its test out: an
  // outside engine's odd file must not stop ADD_KIT or ADD_MUSIC.
  if (gemrb_min && Util::file_exists("gemrb_version.txt")) {
    try {
      yes = version_greater(Util::load_file("gemrb_version.txt"), *gemrb_min);
    } catch (const Failure&) {
    }
  }
  if (!yes && tobex_min && Util::file_exists("tobex_ini/tobexver.txt")) {
    auto v = Util::parse_int32_literal(without_whitespace(Util::load_file("tobex_ini/tobexver.txt")));
    yes = v && *v >= *tobex_min;
  }
  if (!yes && patch_prefix && Util::file_exists("bgmain.exe")) yes = exe_patched(*patch_prefix);
  if (yes) engine_cache().insert(std::move(args));
  return yes;
}

// ---- Versions, scripts, tables --------------------------------------------------------

bool version_greater(std::string_view installed, std::string_view minimum) {
  // Equal versions also give true. Parts are compared as numbers from the left and the first
  // difference decides, so 1.10 beats 1.9. The stripped text needs a variable of its own because
  // the parts are views into it.
  const std::string inst = without_whitespace(installed);
  auto parts = [](std::string_view s) {
    std::vector<std::string_view> r;
    size_t b = 0;
    for (size_t e; (e = s.find('.', b)) != std::string_view::npos; b = e + 1) r.push_back(s.substr(b, e - b));
    r.push_back(s.substr(b));
    return r;
  };
  const auto a = parts(inst), b = parts(minimum);
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    // A missing part counts as 0, so 2 and 2.0 are equal.
    const std::string_view x = i < a.size() ? a[i] : "0", y = i < b.size() ? b[i] : "0";
    Util::log_and_print("compare %s %s\n", std::string(x), std::string(y));
    const int32_t nx = Util::int32_of_literal(x), ny = Util::int32_of_literal(y);
    if (nx != ny) return nx > ny;
  }
  return true;
}

// Returns what lies between the first line and the last S, without the character before that S.
// For the lines SC, X, SC the first newline is at 2 and the last S at 5, so the range from 3 up to
// 4 gives X.
std::string body_of_script(std::string_view bcs) {
  if (bcs.empty()) return "";
  const size_t first_lf = bcs.find('\n');
  const size_t last_s = bcs.rfind('S');
  if (first_lf == std::string_view::npos || last_s == std::string_view::npos || last_s < first_lf) {
    Util::log_and_print("ERROR: not a BCS script\n");
    throw Failure("not a BCS script");
  }
  const size_t from = first_lf + 1, to = last_s == 0 ? 0 : last_s - 1;
  // The header followed at once by the closing line: nothing between them.
  if (to <= from) return "";
  return std::string(bcs.substr(from, to - from));
}

namespace {
// Lines split at runs of CR/LF (empty lines vanish), columns at runs of blanks and tabs.
std::vector<std::vector<std::string_view>> table_lines(std::string_view text) {
  std::vector<std::vector<std::string_view>> lines;
  for (auto line : Regex::split(Util::many_newlines_regexp(), text)) lines.push_back(Regex::split(Util::blanks_regexp(), line));
  return lines;
}
}  // namespace

// Rows count from 0 and include the first line; a line too short for the column cannot match but
// is still counted. A negative column matches nothing and ends in the Failure.
int32_t find_table_row(std::string_view text, int32_t column, const Regex::regexp& pattern) {
  int32_t row = 0;
  for (auto line : Regex::split(Util::many_newlines_regexp(), text)) {
    auto cols = Regex::split(Util::blanks_regexp(), line);
    if (column >= 0 && cols.size() > size_t(column) && Regex::string_match(pattern, cols[size_t(column)])) return row;
    ++row;
  }
  throw Failure("find_table_row: couldn't find a match");
}

// Counts the lines after the first that are as wide as the widest of them: with 3, 1, 2, 4 and 4
// columns the widest is 4 and the result is 2. A file on disk is preferred to a game resource of
// that name.
int32_t get_line_count(const std::string& file, Load::game& g) {
  std::string text;
  if (Util::file_exists(file)) {
    text = Util::load_file(file);
  } else {
    size_t dot = file.rfind('.');
    const std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
    text = Load::load_resource("get_line_count", g, true, name, ext).bytes;
  }
  auto lines = table_lines(text);
  size_t widest = 0;
  for (size_t i = 1; i < lines.size(); ++i) widest = std::max(widest, lines[i].size());
  int32_t n = 0;
  for (size_t i = 1; i < lines.size(); ++i) n += lines[i].size() == widest;
  return n;
}

void check_missing_eval(const std::string& context, std::string_view text) {
  if (Modder::get("MISSING_EVAL") == Modder::level::NONE) return;
  // A text that changes under variable replacement holds a variable. It is tried as it stands, for
  // an embedded %name%, and then wrapped in percent signs, for a bare name.
  auto changes = [](std::string_view t) { return Var::get_string(t) != t; };
  if (changes(text) || changes("%" + std::string(text) + "%"))
    Modder::handle_deb("MISSING_EVAL", fmt::sprintf("\nWARNING: possible missing EVALUATE_BUFFER in\n[%s]\n", context));
}

}  // namespace Tphelp
