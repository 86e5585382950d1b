/*
 * Evaluates parsed value expressions to 32-bit integers and string expressions to text. The public
 * entry points build an evaluator around a byte buffer and a loaded game, and it visits the
 * expression tree with one overload per node kind, recursing for operands. Integer nodes call the
 * string side for names and texts, and a string that stands as a value is read back as a number or
 * a variable. Both sides share one nesting counter, while variables, translation tables and
 * message switches are global state, so code that changes the tables or switches for a query puts
 * them back through guard objects. Order of evaluation matters, because operands can draw random
 * numbers, record array indices or fail.
 */
#include "installer/values/tppe.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>

#include "core/names.hpp"
#include "core/bytes.hpp"
#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/intlit.hpp"
#include "core/modder.hpp"
#include "core/regex.hpp"
#include "core/restore.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/state/tpstate.hpp"
#include "installer/values/random.hpp"
#include "installer/values/tphelp_engine.hpp"
#include "installer/values/wrap.hpp"
#include "script/ids.hpp"
#include "tplang/parsewrappers.hpp"
#include "tplang/tphelp.hpp"

namespace Tppe {

namespace {

using namespace Tp;

using Util::Restore;

// Pops the translation table pushed with it, on every path.
struct Pushed_trans {
  ~Pushed_trans() { Dc::pop_trans(); }
};

// Bounds nesting so that a hostile depth fails instead of overflowing the stack.
int depth = 0;
// Counts one level of nesting for as long as it lives. Integer and string evaluation both create
// one, so an expression that alternates between the two is still bounded as a whole.
struct Depth {
  Depth() {
    if (++depth > max_depth) {
      // A constructor that throws gets no destructor call, so the count is taken back by hand.
      // Otherwise each refused expression would leave the limit one lower for the rest of the run.
      --depth;
      throw Failure(fmt::sprintf("value nested more than %d deep%s", max_depth, Tpstate::where()));
    }
  }
  ~Depth() { --depth; }
};

std::string subst(std::string_view s) { return Var::get_string(s); }
// Changes a to z only and ignores the locale, so bytes of accented or multi-byte characters pass
// through untouched.
std::string ascii_upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// Declared ahead because the integer evaluator needs it, while its body needs the string visitor
// defined further down.
std::string eval_str(const tp_pe_str& s);
// Evaluates the expression first and then substitutes variables in the result. Callers that use
// eval_str alone see the text before this second step.
std::string evs(const tp_pe_str& s) { return subst(eval_str(s)); }

// A text reference as the installer names it in messages.
std::pair<std::string, std::string> split_resource(const std::string& file) { return Names::split(file); }

// ---- Game resources -----------------------------------------------------------------

// Whether the game holds a non-empty resource, its bytes unread (so the
// cost does not grow with the size of the resources asked about). The
// search order is that of Load::load_resource.
bool resource_present(Load::game& g, const std::string& name, const std::string& ext) {
  const std::string file = name + "." + ext;
  for (const auto& d : g.override_paths) {
    const std::string p = d + "/" + file;
    // The first override directory holding the file decides, even when the file is empty: a
    // zero-byte copy there answers false and the archived copy is not consulted.
    if (Case_ins::exists(p) && !Case_ins::is_directory(p)) return Case_ins::file_size(p) > 0;
  }
  try {
    Load::key_hit hit = Load::find_in_key(g, name, ext);
    // Tilesets are reported present on the key entry alone; the size lookup in the file table
    // below is not made for them.
    if (Case_ins::fold(ext) == "TIS") return true;
    // Runs before the index is used as a subscript. If it throws, control falls through to the
    // file of that name on disk, as it does when the key has no such entry.
    Biff::check_file(*hit.biff, hit.file_index, true);
    return hit.biff->files[size_t(hit.file_index)].size > 0;
  } catch (const Exn&) {
  }
  return Case_ins::exists(file) && !Case_ins::is_directory(file) && Case_ins::file_size(file) > 0;
}

// Unlike resource_present, this really loads the resource, so one that is listed but cannot be
// read counts as absent. An empty one counts as absent too.
bool loads_in_game(Load::game& g, const std::string& file) {
  // The list of files allowed to be missing is emptied for this query and put back on return, so
  // its entries have no influence on the answer.
  Restore<std::vector<std::string>> missing(Load::settings.allowed_missing, {});
  auto [name, ext] = split_resource(file);
  try {
    return !Load::load_resource("FILE_EXISTS_IN_GAME", g, true, name, ext, {.quiet = true}).bytes.empty();
  } catch (const Exn&) {
    // Beyond the load limit the resource exists though it cannot be held.
    for (const auto& d : g.override_paths)
      if (Case_ins::file_size(d + "/" + file) > Util::max_file_size) return true;
    return Case_ins::file_size(file) > Util::max_file_size;
  }
}

// ---- GAME_IS -------------------------------------------------------------------------------

enum Area : uint8_t {
  FW0125, AR7200, TC1300, AR9201,  // the extra areas, not looked at by ENGINE_IS
  AR0083, AR6111, AR6050, AR0104A, AR0125, AR2003, AR2116, AR9109, AR9715, FW2003,
  AREA_COUNT
};
// Indexed by Area, so the order here must follow the enumerators exactly; a name out of place
// would set the wrong bit for every rule.
constexpr std::array<const char*, AREA_COUNT> area_names = {
    "fw0125", "ar7200", "tc1300", "ar9201", "ar0083", "ar6111",  "ar6050",
    "ar0104a", "ar0125", "ar2003", "ar2116", "ar9109", "ar9715", "fw2003"};

// A rule holds when all bits of present are found and no bit of absent is. An empty absent set
// puts no further condition on the game.
struct game_rule {
  const char* code;
  uint32_t present, absent;  // area bit sets
};
// One bit per area in a 32-bit set, which leaves room for at most 32 enumerators.
constexpr uint32_t bit(Area a) { return 1u << a; }
// For example, a game with AR0083 and AR6111 satisfies TOB but not SOA, since SOA lists AR6111 as
// absent. With AR0083 alone it is the other way round. Codes that are spelling variants repeat the
// same sets and have to be changed together.
constexpr game_rule game_rules[] = {
    {"BG1", bit(AR0125), bit(AR2003) | bit(AR0083)},
    {"TOTSC", bit(AR0125) | bit(AR2003), bit(AR0083) | bit(AR2116)},
    {"BG2", bit(AR0083), bit(FW0125) | bit(AR6111) | bit(TC1300) | bit(AR9201)},
    {"SOA", bit(AR0083), bit(FW0125) | bit(AR6111) | bit(TC1300) | bit(AR9201)},
    {"TOB", bit(AR0083) | bit(AR6111), bit(FW0125) | bit(TC1300) | bit(AR9201)},
    {"BGT", bit(AR7200), 0},
    {"CA", bit(TC1300), 0},
    {"IWD", bit(AR2116), bit(AR9109) | bit(AR9715) | bit(AR0083)},
    {"IWD1", bit(AR2116), bit(AR9109) | bit(AR9715) | bit(AR0083)},
    {"HOW", bit(AR2116) | bit(AR9109), bit(AR9715) | bit(AR0083)},
    {"TOTLM", bit(AR2116) | bit(AR9109) | bit(AR9715), bit(AR0083)},
    {"IWD-IN-BG2", bit(AR0083) | bit(AR9201), 0},
    {"IWDINBG2", bit(AR0083) | bit(AR9201), 0},
    {"IWD_IN_BG2", bit(AR0083) | bit(AR9201), 0},
    {"IWD2", bit(AR6050), 0},
    {"PST", bit(AR0104A), 0},
    {"TUTU", bit(FW0125), bit(FW2003)},
    {"TUTU+TOTSC", bit(FW0125) | bit(FW2003), 0},
    {"TUTU_TOTSC", bit(FW0125) | bit(FW2003), 0},
};

// Returns 1 as soon as one listed code holds, so the list means "any of these". An unknown code
// throws only when it is reached: a match earlier in the list returns first. An empty list gives
// 0.
int32_t game_is(Load::game& g, const std::string& codes, bool extra) {
  const std::string list = subst(codes);
  uint32_t facts = 0;
  // Without extra, probing starts at AR0083 and the first four bits stay clear. Rules that require
  // one of those areas, such as TUTU or BGT, then cannot hold, and rules that exclude them are not
  // blocked by them: a game with AR0083 and AR9201 but no AR6111 answers to SOA.
  for (int a = extra ? 0 : AR0083; a < AREA_COUNT; ++a)
    if (resource_present(g, area_names[size_t(a)], "ARE")) facts |= 1u << a;
  for (auto code : Regex::split(Util::blanks_regexp(), list)) {
    const std::string c = ascii_upper(std::string(code));
    const game_rule* r = nullptr;
    for (const auto& x : game_rules)
      if (c == x.code) r = &x;
    if (!r) throw Failure(fmt::sprintf("No rule to identify %s", c));
    if ((facts & r->present) == r->present && (facts & r->absent) == 0) return 1;
  }
  return 0;
}

// ---- STATE_WHICH_SAYS -----------------------------------------------------------------------

void debug(const std::string& text) {
  // The text goes in as an argument and not as the format, so percent signs in file names or
  // messages are printed literally.
  if (Util::state.debug_mode) Util::log_and_print("%s", text);
}

// Gives the string index of the text, or the single marker -3 when the lookup raises Not_found. A
// result that is not an index is an error and not a marker.
std::vector<int32_t> candidates_of_text(Load::game& g, const tlk_string& text) {
  try {
    tlk_string r = Dc::resolve_tlk_string_internal(false, true, g, text);
    if (auto* i = std::get_if<Dc::TLK_Index>(&r)) return {i->index};
    Util::log_and_print("ERROR: cannot resolve SAY patch\n");
    throw Failure("resolve");
  } catch (const Not_found&) {
    return {-3};
  }
}

// Collects one string index per translation file in which the entry resolves. Files without it are
// skipped, so the result may be empty, which the caller reports as a failure.
std::vector<int32_t> candidates_in_files(Load::game& g, const tp_pe& number,
                                         const std::string& pattern, const std::function<int32_t(const tp_pe&)>& ev) {
  const std::string substituted = subst(pattern);
  const size_t first = substituted.find("%s");
  if (first != std::string::npos && substituted.find("%s", first + 2) != std::string::npos) {
    Util::log_and_print("Can't use more than one %%s in STATE_WHICH_SAYS ... IN\n");
    throw Failure("STATE_WHICH_SAYS %s/%s");
  }
  try {
    std::vector<std::string> files;
    if (first == std::string::npos) {
      files.push_back(pattern);
    } else {
      // The split is made on the raw pattern when the placeholder is visible there, and on the
      // substituted text when it only appears through a variable.
      const size_t at = pattern.find("%s");
      const std::string before = at == std::string::npos ? substituted.substr(0, first) : pattern.substr(0, at);
      const std::string after = at == std::string::npos ? substituted.substr(first + 2) : pattern.substr(at + 2);
      // The placeholder stands for each subdirectory in turn. With "lang/%s/setup.tra", before is
      // "lang/" and after is "/setup.tra", so a directory "english" yields
      // "lang/english/setup.tra". A pattern that starts with the placeholder lists the current
      // directory.
      for (const auto& e : Case_ins::list_dir(before.empty() ? "." : before)) {
        debug(e + "-\n");
        if (e == "." || e == ".." || !Case_ins::is_directory(before + e)) continue;
        files.push_back(before + e + after);
        debug(files.back() + "\n");
      }
    }
    // Evaluated once, before the table is pushed, so the number does not depend on the translation
    // files loaded below.
    const int32_t n = ev(number);
    std::vector<int32_t> refs;
    // The files are loaded into a pushed table that the guard on the next line pops on every exit,
    // so their entries do not leak into later lookups.
    Dc::push_copy_trans_modder();
    Pushed_trans pop;
    for (const auto& f : files) {
      debug(fmt::sprintf("looking in %s\n", f));
      Parsewrappers::handle_tra_filename(f);
      try {
        tlk_string r = Dc::resolve_tlk_string_internal(false, false, g, Dc::Trans_String{n});
        if (auto* i = std::get_if<Dc::TLK_Index>(&r)) {
          debug(fmt::sprintf("\n%d - %s\n", i->index, f));
          refs.push_back(i->index);
        }
      } catch (const Not_found& e) {
        debug(Util::printexc_to_string(e) + "\n");
      }
    }
    return refs;
  } catch (const Not_found&) {
    return {-3};
  }
}

// Returns the number of the one state whose text is among the candidates, -1 when no state
// matches, -2 when several do, and -3 when the text itself could not be looked up. Exactly one of
// the text and the translation reference must be given.
int32_t state_which_says(Load::game& g, const Pe::STATE_WHICH_SAYS& k,
                         const std::function<int32_t(const tp_pe&)>& ev) {
  std::vector<int32_t> refs;
  if (k.text && !k.tra) refs = candidates_of_text(g, *k.text);
  else if (k.tra && !k.text) refs = candidates_in_files(g, k.tra->first, k.tra->second, ev);
  else throw Failure("STATE_WHICH_SAYS: INTERNAL ERROR");
  if (refs.empty()) {
    Util::log_and_print("Couldn't find any suitable string in STATE_WHICH_SAYS\n");
    throw Failure("resolve");
  }
  // The marker is passed on before the dialogue is loaded, so a missing dialogue file raises no
  // error in this case.
  if (refs.size() == 1 && refs[0] == -3) return -3;
  if (Util::state.debug_mode) {
    Util::log_and_print("Looking for these: \n");
    for (int32_t r : refs) Util::log_and_print("%d\n", r);
  }
  const std::string file = subst(k.dlg);
  auto [name, ext] = split_resource(file);
  const Load::resource dlg = Load::load_resource("STATE_WHICH_SAYS", g, true, name, ext);
  debug(dlg.path + " \n");
  const std::string_view b = dlg.bytes;
  if (b.size() < 16) throw file_error("DLG", file, "too short for a dialogue header");
  const uint32_t count = Util::u32(b, 8), offset = Util::u32(b, 12);
  // Dividing the remaining space avoids overflow in count * 16. With 100 bytes and offset 36, 64
  // bytes remain and at most 4 states are accepted. The offset is tested first because the
  // unsigned subtraction would wrap if it were past the end.
  if (offset > b.size() || count > (b.size() - offset) / 16)
    throw file_error("DLG", file, fmt::sprintf("%u states at offset %u run past the end (%u bytes)", count, offset, b.size()));
  int32_t found = -1, matches = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The text reference is the first field of a 16-byte state record. The position is computed in
    // 64 bits, as offset and index are both unsigned 32-bit values in the file.
    const int32_t text = Util::s32(b, int64_t(offset) + 16 * int64_t(i));
    if (std::find(refs.begin(), refs.end(), text) == refs.end()) continue;
    debug(fmt::sprintf("Found number %d at state %d\n", text, i));
    ++matches;
    found = int32_t(i);
  }
  return matches == 0 ? -1 : matches > 1 ? -2 : found;
}

// ---- Files ----------------------------------------------------------------------------------

std::string md5_of_file(const std::string& file) {
  Case_ins::File f = Case_ins::open_in_bin(file);
  Util::Md5 md5;
  std::array<char, 1 << 16> chunk;
  for (;;) {
    const size_t n = std::fread(chunk.data(), 1, chunk.size(), f.get());
    if (n > 0) md5.update(std::string_view(chunk.data(), n));
    // A short read means either end of file or an error, and ferror tells them apart. Without that
    // test a failed read would yield the digest of a truncated file.
    if (n < chunk.size()) {
      if (std::ferror(f.get())) throw Sys_error(file + ": read error");
      break;
    }
  }
  return md5.hex();
}

// ---- The evaluator ------------------------------------------------------------------------------

struct Eval {
  // A view, not a copy: the bytes must outlive the evaluator.
  std::string_view buf;
  Load::game& g;

  // Every operand goes through here and not directly to an overload, so that each level is
  // counted.
  int32_t ev(const tp_pe& v) {
    Depth d;
    return std::visit(*this, v->v);
  }

  int32_t read(const tp_pe& off_v, int size) {
    const int32_t off = ev(off_v);
    // The sum is made in 64 bits, so an offset near the 32-bit maximum cannot wrap to a negative
    // value and pass the test. An offset equal to the buffer length is refused for every size.
    if (off < 0 || int64_t(off) + size > int64_t(buf.size())) {
      Util::log_and_print("ERROR: illegal %d-byte read from offset %d of %d-byte file\n", size, off,
                          int64_t(buf.size()));
      throw Failure("Read out of bounds");
    }
    // One- and two-byte reads come back unsigned, and the signed nodes narrow them afterwards:
    // byte 0xFF reads as 255 and becomes -1 in SBYTE_AT. Four bytes already fill the result type,
    // so both long forms give the same value.
    return size == 1 ? Util::u8(buf, off) : size == 2 ? Util::u16(buf, off) : Util::s32(buf, off);
  }

  int32_t operator()(const Pe::One&) { return 1; }
  int32_t operator()(const Pe::BUFFER_LENGTH&) { return Wrap::of_int64(int64_t(buf.size())); }
  int32_t operator()(const Pe::IS_SILENT&) { return if_true(Util::state.quiet); }
  int32_t operator()(const Pe::BYTE_AT& k) { return read(k.off, 1); }
  int32_t operator()(const Pe::SBYTE_AT& k) { return static_cast<int8_t>(read(k.off, 1)); }
  int32_t operator()(const Pe::SHORT_AT& k) { return read(k.off, 2); }
  int32_t operator()(const Pe::SSHORT_AT& k) { return static_cast<int16_t>(read(k.off, 2)); }
  int32_t operator()(const Pe::LONG_AT& k) { return read(k.off, 4); }
  int32_t operator()(const Pe::SLONG_AT& k) { return read(k.off, 4); }
  int32_t operator()(const Pe::Int32& k) { return k.n; }
  int32_t operator()(const Pe::Int& k) { return Wrap::of_int64(k.n); }
  int32_t operator()(const Pe::String& k) { return int_of_text(eval_str(k.s)); }
  int32_t operator()(const Pe::STRING_COMPARE& k) {
    std::string a = evs(k.a), b = evs(k.b);
    // The _CASE forms compare without regard to case.
    if (k.case_sensitive) {
      a = ascii_upper(std::move(a));
      b = ascii_upper(std::move(b));
    }
    const int c = a.compare(b);
    // Reduced to -1, 0 or 1, because only the sign of compare is specified.
    const int32_t cmp = c < 0 ? -1 : c > 0 ? 1 : 0;
    return k.equality ? if_true(cmp == 0) : cmp;
  }
  int32_t operator()(const Pe::STRING_MATCHES_REGEXP& k) {
    const std::string text = evs(k.a), pattern = evs(k.b);
    const Regex::regexp re = Regex::compile(pattern, true);
    // The matches form must match from the start of the text, while the other form may match
    // anywhere in it.
    const bool hit = k.matches ? Regex::string_match(re, text).has_value() : Regex::search_forward(re, text).has_value();
    // Follows the comparison convention, in which 0 means the strings agree, so a hit gives 0.
    return if_true(!hit);
  }
  int32_t operator()(const Pe::NOT& k) { return if_true(ev(k.a) == 0); }
  int32_t operator()(const Pe::PLUS& k) {
    // Held in a variable to force the left operand first; C++ leaves the order of function
    // arguments unspecified, and two RANDOM operands could otherwise swap their draws.
    const int32_t a = ev(k.a);
    return Wrap::add(a, ev(k.b));
  }
  int32_t operator()(const Pe::MINUS& k) {
    const int32_t a = ev(k.a);
    return Wrap::sub(a, ev(k.b));
  }
  int32_t operator()(const Pe::TIMES& k) {
    const int32_t a = ev(k.a);
    return Wrap::mul(a, ev(k.b));
  }
  int32_t operator()(const Pe::DIVIDE& k) {
    const int32_t a = ev(k.a);
    return Wrap::div(a, ev(k.b));
  }
  int32_t operator()(const Pe::TIMESTIMES& k) {
    const int32_t base = ev(k.base);
    const int32_t num = ev(k.exp);
    const int32_t den = ev(k.divisor);
    // The exponent is a fraction computed in floating point: base 9 with 1 and 2 is 9 to the power
    // 0.5, which is 3. Integer division would make that exponent 0.
    return Wrap::of_double(std::pow(double(base), double(num) / double(den)));
  }
  // Right operand first.
  template <class F>
  int32_t right_first(const tp_pe& a, const tp_pe& b, F f) {
    // The callback still receives the operands in written order; only the evaluation is reversed.
    // If both would fail, the error seen is the right one's.
    const int32_t y = ev(b);
    return f(ev(a), y);
  }
  int32_t operator()(const Pe::EQUALS& k) { return right_first(k.a, k.b, [](int32_t x, int32_t y) { return if_true(x == y); }); }
  int32_t operator()(const Pe::GT& k) { return right_first(k.a, k.b, [](int32_t x, int32_t y) { return if_true(x > y); }); }
  int32_t operator()(const Pe::GTE& k) { return right_first(k.a, k.b, [](int32_t x, int32_t y) { return if_true(x >= y); }); }
  int32_t operator()(const Pe::LT& k) { return right_first(k.a, k.b, [](int32_t x, int32_t y) { return if_true(x < y); }); }
  int32_t operator()(const Pe::LTE& k) { return right_first(k.a, k.b, [](int32_t x, int32_t y) { return if_true(x <= y); }); }
  int32_t operator()(const Pe::BAND& k) { return right_first(k.a, k.b, [](int32_t x, int32_t y) { return x & y; }); }
  int32_t operator()(const Pe::BOR& k) { return right_first(k.a, k.b, [](int32_t x, int32_t y) { return x | y; }); }
  int32_t operator()(const Pe::BXOR& k) { return right_first(k.a, k.b, [](int32_t x, int32_t y) { return x ^ y; }); }
  int32_t operator()(const Pe::BLSL& k) { return right_first(k.a, k.b, Wrap::shl); }
  int32_t operator()(const Pe::BLSR& k) { return right_first(k.a, k.b, Wrap::lsr); }
  int32_t operator()(const Pe::BASR& k) { return right_first(k.a, k.b, Wrap::asr); }
  // Stops at a zero left operand, so the right one may rely on the left as a guard. BAND, in
  // contrast, evaluates both.
  int32_t operator()(const Pe::AND& k) { return if_true(ev(k.a) != 0 && ev(k.b) != 0); }
  int32_t operator()(const Pe::OR& k) { return if_true(ev(k.a) != 0 || ev(k.b) != 0); }
  int32_t operator()(const Pe::BNOT& k) { return ~ev(k.a); }
  int32_t operator()(const Pe::ABS& k) { return Wrap::abs(ev(k.a)); }
  int32_t operator()(const Pe::RANDOM& k) {
    const int32_t lo = ev(k.lo);
    const int32_t hi = ev(k.hi);
    if (lo > hi) return 0;
    // Returns without a draw, so the generator's sequence does not advance.
    if (lo == hi) return lo;
    // Both ends are included: 1 to 6 gives a span of 6. The subtraction needs 64 bits, since
    // -1500000000 to 1500000000 spans 3000000001, which is then refused.
    const int64_t span = int64_t(hi) - int64_t(lo) + 1;
    if (span > INT32_MAX) throw Invalid_argument("Random.int");
    return Wrap::add(lo, int32_t(random_generator.below(uint32_t(span))));
  }
  int32_t operator()(const Pe::STRING_LENGTH& k) { return Wrap::of_int64(int64_t(evs(k.s).size())); }
  int32_t operator()(const Pe::INDEX& k) {
    const std::string needle = evs(k.what);
    // Declared outside the branch because hay may view it until the search is done.
    std::string hay_text;
    std::string_view hay = buf;
    if (k.where) {
      hay_text = evs(*k.where);
      hay = hay_text;
    }
    // The start expression is evaluated over the text being searched, so BUFFER_LENGTH inside it
    // means the length of that text and not of the outer buffer. By default a forward search
    // starts at 0 and a backward one at the end.
    const int64_t start = k.start ? Eval{hay, g}.ev(*k.start) : k.reverse ? int64_t(hay.size()) : 0;
    // Must precede the conversions to size_t, where a negative start would become a huge one.
    if (start < 0 || start > int64_t(hay.size())) return -1;
    // When the expression does not say, the search ignores case and treats the needle as a regular
    // expression.
    const bool fold = !k.case_sensitive.value_or(false);
    try {
      const Regex::regexp re = k.exact.value_or(false) ? Regex::literal(needle, fold) : Regex::compile(needle, fold);
      auto m = k.reverse ? Regex::search_backward(re, hay, size_t(start)) : Regex::search_forward(re, hay, size_t(start));
      return m ? m->start() : -1;
    } catch (const Exn&) {
      // A needle that does not compile as a pattern gives the same answer as one that is not
      // found.
      return -1;
    }
  }
  int32_t operator()(const Pe::FILE_CONTAINS_EVALUATED& k) {
    const std::string file = evs(k.file), pattern = evs(k.what);
    // Names this one file as allowed to be missing while the query runs; the previous list returns
    // afterwards.
    Restore<std::vector<std::string>> missing(Load::settings.allowed_missing, {Case_ins::fold(file)});
    std::string text;
    // A file on disk takes precedence over a game resource of the same name.
    if (Util::file_size(file) >= 0) {
      text = Util::load_file(file);
    } else {
      auto [name, ext] = split_resource(file);
      text = Load::load_resource("FILE_CONTAINS_EVALUATED", g, true, name, ext, {.quiet = true}).bytes;
    }
    // Empty content gives 0 even for a pattern that would match the empty string.
    if (text.empty()) return 0;
    return if_true(Regex::search_forward(Regex::compile(pattern, true), text).has_value());
  }
  // Only the chosen branch is evaluated, so the other one may hold an expression that would fail
  // or have effects.
  int32_t operator()(const Pe::Cond& k) { return ev(k.cond) != 0 ? ev(k.then_) : ev(k.else_); }
  int32_t operator()(const Pe::MOD_IS_INSTALLED& k) {
    const std::string tp2 = subst(k.tp2);
    const int32_t n = ev(k.component);
    return if_true(Tpstate::already_installed(tp2, n) && !Tpstate::temporarily_uninstalled(tp2, n));
  }
  int32_t operator()(const Pe::IS_INSTALLED_AFTER& k) {
    const std::string a = evs(k.tp2a), b = evs(k.tp2b);
    const int32_t na = ev(k.compa);
    const int32_t nb = ev(k.compb);
    return if_true(Tpstate::installed_after(a, na, b, nb));
  }
  int32_t operator()(const Pe::ID_OF_LABEL& k) {
    const std::string tp2 = evs(k.tp2), label = evs(k.label);
    // Returned both when the tp2 file does not exist and when it has no such label; the caller
    // cannot tell the two apart.
    constexpr int32_t none = -1073741824;
    if (!Util::file_exists(tp2)) return none;
    const Tp::tp_file f = Parsewrappers::handle_tp2_filename(tp2);
    return Tpstate::get_id_of_label(f, label).value_or(none);
  }
  int32_t operator()(const Pe::GAME_IS& k) { return game_is(g, k.games, k.game); }
  // The name may be stored bare or between percent signs, and either counts. It is not passed
  // through subst, which would look for the variable's value instead of its name.
  int32_t operator()(const Pe::VARIABLE_IS_SET& k) {
    const std::string n = eval_str(k.name);
    return if_true(Var::state.variables.mem(n) || Var::state.variables.mem("%" + n + "%"));
  }
  int32_t operator()(const Pe::IDS_OF_SYMBOL& k) {
    try {
      return Bcs::ids_of_sym(g, ascii_upper(subst(k.ids)), subst(k.symbol)).value;
    } catch (const Exn&) {
      // Any failure, whether of the file or the symbol, gives -1, so a symbol whose value is -1
      // looks the same as an unknown one.
      return -1;
    }
  }
  int32_t operator()(const Pe::STATE_WHICH_SAYS& k) {
    return state_which_says(g, k, [this](const tp_pe& v) { return ev(v); });
  }
  int32_t operator()(const Pe::IS_AN_INT& k) {
    // Here a failed conversion is an ordinary answer, so value error messages are switched off for
    // the attempt.
    Restore<bool> quiet(Util::state.value_error_messages, false);
    try {
      int_of_text(eval_str(k.s));
      return 1;
    } catch (const Exn&) {
      return 0;
    }
  }
  int32_t operator()(const Pe::TRA_ENTRY_EXISTS& k) {
    const std::string entry = evs(k.entry);
    std::vector<std::string> files;
    for (const auto& f : k.files) files.push_back(evs(f));
    // Optional because a table is pushed only when files are named; without files the entry is
    // looked up in the tables already in force. The guard keeps pushes and pops paired on both
    // returns.
    std::optional<Pushed_trans> pop;
    if (!files.empty()) {
      Dc::push_trans();
      pop.emplace();
    }
    Restore<bool> quiet(Util::state.value_error_messages, false);
    Restore<bool> quiet_tra(Dc::state.trans_errors, false);
    try {
      // Inside the try, so a translation file that fails to load answers 0 like a missing entry.
      // The file names were evaluated before it, and errors in those still reach the caller.
      for (const auto& f : files) Parsewrappers::handle_tra_filename(f);
      Dc::single_string_of_tlk_string(g, Dc::Trans_String{entry});
      return 1;
    } catch (const Exn&) {
      return 0;
    }
  }
  int32_t operator()(const Pe::RESOLVE_STR_REF& k) {
    tlk_string r = Dc::resolve_tlk_string(g, k.text);
    if (auto* i = std::get_if<Dc::TLK_Index>(&r)) return i->index;
    Util::log_and_print("ERROR: cannot RESOLVE_STR_REF\n");
    throw Failure("resolve");
  }
  int32_t operator()(const Pe::FILE_MD5& k) {
    const std::string file = eval_str(k.file), digest = eval_str(k.digest);
    if (!Util::file_exists(file)) return 0;
    const std::string md5 = md5_of_file(file);
    Util::log_only("File [%s] has MD5 checksum [%s]\n", file, md5);
    // Both sides are upper-cased, so the expected digest may be written in either case.
    return if_true(ascii_upper(md5) == ascii_upper(digest));
  }
  int32_t operator()(const Pe::FILE_EXISTS& k) { return if_true(vask_file_exists(evs(k.file), g.key)); }
  int32_t operator()(const Pe::FILE_IS_IN_COMPRESSED_BIF& k) {
    try {
      auto [name, ext] = split_resource(evs(k.file));
      return if_true(Load::find_in_key(g, name, ext).biff->compressed);
    } catch (const Exn&) {
      return 0;
    }
  }
  int32_t operator()(const Pe::BIFF_IS_COMPRESSED& k) {
    try {
      return if_true(Load::load_bif_in_game(g, evs(k.file)).compressed);
    } catch (const Exn&) {
      return 0;
    }
  }
  int32_t operator()(const Pe::FILE_EXISTS_IN_GAME& k) { return if_true(loads_in_game(g, evs(k.file))); }
  int32_t operator()(const Pe::FILE_SIZE& k) { return if_true(Util::file_size(evs(k.file)) == k.size); }
  int32_t operator()(const Pe::FILE_CONTAINS& k) {
    const std::string file = eval_str(k.file), pattern = eval_str(k.what);
    // Reads the path as given and, unlike FILE_CONTAINS_EVALUATED, does not fall back to game
    // resources.
    const std::string text = Util::load_file(file);
    return if_true(Regex::search_forward(Regex::compile(pattern, true), text).has_value());
  }
};

// ---- String expressions -------------------------------------------------------------------

struct Eval_str {
  std::string operator()(const Pestr::Lit& k) { return k.text; }
  // Looks the name up between percent signs, "foo" as "%foo%", and yields the name itself when
  // that fails.
  std::string operator()(const Pestr::GET_VAR& k) {
    std::string n = eval_str(k.inner);
    try {
      return Var::get_string_exact("%" + n + "%");
    } catch (const Exn&) {
      return n;
    }
  }
  std::string operator()(const Pestr::EVALUATE_BUFFER& k) { return evs(k.inner); }
  std::string operator()(const Pestr::LOWERCASE& k) { return ascii_lower(eval_str(k.inner)); }
  std::string operator()(const Pestr::UPPERCASE& k) { return ascii_upper(eval_str(k.inner)); }
  // Joins name and indices with underscores: name "a" with indices "1" and "x" gives "a_1_x". With
  // read set the result is that variable's value, or the composed name if it is not set.
  std::string operator()(const Pestr::Array& k) {
    std::vector<std::string> indices;
    indices.reserve(k.indices.size());
    for (const auto& i : k.indices) indices.push_back(evs(i));
    const std::string name = eval_str(k.name);
    if (Modder::get("MISSING_EVAL") != Modder::level::NONE) {
      std::string desc = "$\"" + name + "\"(";
      for (const auto& i : indices) desc += "\"" + i + "\"";
      desc += ")";
      for (const auto& i : indices) Tphelp::check_missing_eval("array parameter at " + desc, i);
      Tphelp::check_missing_eval("array name at " + desc, name);
    }
    std::string var = name;
    for (const auto& i : indices) {
      var += '_';
      var += i;
    }
    // A composed text that is itself an integer literal is kept as it is and not looked up as a
    // variable.
    if (k.read && !Util::parse_int32_literal(var)) {
      try {
        var = Var::get_string_exact("%" + var + "%");
      } catch (const Not_found&) {
      }
    }
    // Records the indices under the base name, not the composed one. This has to stay last, since
    // the move empties the vector used above.
    if (k.record) Var::register_array_index(name, std::move(indices));
    return var;
  }
};

// The string visitor holds no state, so string expressions have no access to the buffer or the
// game.
std::string eval_str(const tp_pe_str& s) {
  Depth d;
  return std::visit(Eval_str{}, s->v);
}

}  // namespace

// Tries the text as an integer literal first, and only if that fails hands it to the variable
// lookup.
int32_t int_of_text(std::string_view s) {
  if (auto v = Util::detail::scan_int32(s, 0x80000000ull, 0x80000000ull)) return *v;
  return Var::get_int32_extended(s);
}

int32_t eval_pe(std::string_view buffer, Load::game& g, const Tp::tp_pe& v) {
  static const std::string timer = "eval_pe";
  const int32_t r = Stats::time(timer, [&] { return Eval{buffer, g}.ev(v); });
  if (Tp::flags.debug_value) Util::log_and_print("Value [%s] = %ld\n", Tphelp::pe_to_str(v), int64_t(r));
  return r;
}

std::string eval_pe_str(const Tp::tp_pe_str& s) { return eval_str(s); }

std::string eval_pe_tlk_str(Load::game& g, const Tp::tp_pe_tlk_str& x) {
  if (auto* t = std::get_if<Dc::tlk_string>(&x)) return Dc::single_string_of_tlk_string(g, *t);
  return eval_str(std::get<Tp::tp_pe_str>(x));
}

// Gives the number as decimal text or, when a plain string is not a number, the string with its
// variables substituted. Any other failing expression is evaluated a second time with messages on,
// so that the user sees the error and the exception propagates.
std::string string_of_pe(std::string_view buffer, Load::game& g, const Tp::tp_pe& v) {
  {
    // The inner block ends this silence before the loud pass begins.
    Restore<bool> quiet(Util::state.value_error_messages, false);
    try {
      return std::to_string(eval_pe(buffer, g, v));
    } catch (const Exn&) {
      if (auto* s = std::get_if<Tp::Pe::String>(&v->v)) return evs(s->s);
    }
  }
  Restore<bool> loud(Util::state.value_error_messages, true);
  eval_pe(buffer, g, v);
  return "";
}

// Names that look like numbered data archives are looked up in the key, all others on disk. The
// unescaped dot accepts any separator, so "data/25x.bif" and "data:25x.bif" both qualify, and both
// are turned into "data\25x.bif" for the lookup.
bool vask_file_exists(const std::string& name, const Key::key& k) {
  static const Regex::regexp archive = Regex::compile("data.25.*\\.bif", true);
  if (Regex::string_match(archive, name)) {
    std::string p = name;
    for (char& c : p)
      if (c == '/' || c == ':') c = '\\';
    return Key::bif_exists_in_key(k, p);
  }
  return Util::file_exists(name);
}

// Asks about the current game with the extra areas left out, so the answer reflects the base game
// and not content added on top of it.
bool engine_is(const std::string& codes) {
  return game_is(Load::the_game(), codes, false) == 1;
}

}  // namespace Tppe
