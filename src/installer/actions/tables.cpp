// APPEND, APPEND_COL and SET_COL on whole lines and blank-separated cells,
// and the row and column counters of the game-table actions.
#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/intlit.hpp"
#include "core/names.hpp"
#include "core/regex.hpp"
#include "core/util.hpp"
#include "installer/actions/common.hpp"
#include "installer/values/tppe.hpp"

namespace Tpaction {

using namespace Tp;

namespace {

// The pieces point into text, so the string passed in must outlive the result; callers keep it in
// a local. Empty pieces are dropped, so fixed positions such as lines[5] count non-empty lines.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> r;
  for (auto l : Regex::split(Util::many_newlines_regexp(), text))
    if (!l.empty()) r.push_back(l);
  return r;
}

// Unlike lines_of, this copies every cell, so it can be handed a temporary such as the result of
// subst.
std::vector<std::string> cells_of(std::string_view text) {
  std::vector<std::string> r;
  for (auto w : Regex::split(Util::blanks_regexp(), text))
    if (!w.empty()) r.emplace_back(w);
  return r;
}

std::string load_table(Load::game& g, const std::string& requester, const std::string& file, bool in_game) {
  // Outside the game, file is a path read as it stands. Inside, it is folded and split into name
  // and extension for the resource lookup.
  if (!in_game) return Util::load_file(file);
  auto [name, ext] = Names::split(Case_ins::fold(file));
  return Load::load_resource(requester, g, true, name, ext).bytes;
}

// The constraint messages of APPEND ("Appending [%.10s...] to [%s]") and
// APPEND_COL ("Appending cols to [%s]") differ only in their heads.
struct Append_check {
  Load::game& g;
  // True selects the wording of APPEND_COL, which shows no text; that action passes an empty text.
  bool cols;
  std::string text, file;

  std::string head(bool appending) const {
    if (cols) return std::string(appending ? "Appending" : "Not appending") + " cols to [" + file + "]";
    return std::string(appending ? "Appending" : "Not appending") + " [" + text.substr(0, 10) + "...] to [" + file +
           "]";
  }
  // For APPEND the evaluated condition is logged without the dots after the first ten characters;
  // for columns the head is the same as the other one.
  std::string head_eval(bool appending) const {
    if (cols) return head(appending);
    return std::string(appending ? "Appending" : "Not appending") + " [" + text.substr(0, 10) + "] to [" + file + "]";
  }
  // Conditions are tested in order and all must hold. The first that fails ends the test, so later
  // ones are neither evaluated nor logged, and an empty list passes.
  bool pass(const list<tp_when>& when, const std::string& buf) const {
    for (const auto& w : when) {
      if (auto* k = std::get_if<When::IF>(&w)) {
        const std::string what = subst(Tppe::eval_pe_str(k->regexp));
        const bool found = Regex::search_forward(Regex::compile(what, true), buf).has_value();
        Util::log_only_str(head(found) + (found ? " because it DOES contain [" : " because it does NOT contain [") +
                           what + "]\n");
        if (!found) return false;
      } else if (auto* k = std::get_if<When::UNLESS>(&w)) {
        const std::string what = subst(Tppe::eval_pe_str(k->regexp));
        const bool found = Regex::search_forward(Regex::compile(what, true), buf).has_value();
        // The sense is reversed from IF: a match means the text is not appended, hence the negated
        // flag for the head.
        Util::log_only_str(head(!found) + (found ? " because it DOES contains [" : " because it does NOT contain [") +
                           what + "]\n");
        if (found) return false;
      } else if (auto* k = std::get_if<When::IF_SIZE_IS>(&w)) {
        // The size is that of the table as loaded, in bytes, before line ends are changed. This
        // condition logs nothing.
        if (int64_t(buf.size()) != k->size) return false;
      } else if (auto* k = std::get_if<When::IF_EVAL>(&w)) {
        // The condition is evaluated with the table's contents as its buffer; zero refuses the
        // append and any other value, negative ones included, lets it go on.
        const int32_t v = Tppe::eval_pe(buf, g, k->cond);
        Util::log_only_str(head_eval(v != 0) + " because condition evaluates to " + std::to_string(v) + "\n");
        if (v == 0) return false;
      }
    }
    return true;
  }
};

// LF not preceded by CR becomes CR LF.
std::string crlf(std::string_view text) {
  std::string r;
  // Room for one added CR per sixteen characters; this is only a guess at the size, and the string
  // still grows if more are needed.
  r.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // The test for i == 0 must come first, since there is no character before the start.
    // "a\nb\r\n" becomes "a\r\nb\r\n".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) r += '\r';
    r += text[i];
  }
  return r;
}

// Without the length test, a string shorter than two characters would make the start position wrap
// and substr throw.
bool ends_crlf(std::string_view s) { return s.size() >= 2 && s.substr(s.size() - 2) == "\r\n"; }

}  // namespace

int32_t get_next_line_number(Load::game& g, const std::string& file) {
  try {
    auto [name, ext] = Names::split(file);
    const std::string text = Load::load_resource("getting 2DA lines", g, true, name, ext).bytes;
    std::optional<std::string_view> last;
    // The last line starting with a digit wins, not the highest number: rows 0, 1, 7, 3 give 4. An
    // indented number does not count.
    for (auto l : lines_of(text))
      if (l[0] >= '0' && l[0] <= '9') last = l;
    if (!last) throw Failure("no line begins with a number in " + file);
    // Takes just the leading digits, so "12 FOO" yields "12" and the result is 13.
    size_t n = 0;
    while (n < last->size() && (*last)[n] >= '0' && (*last)[n] <= '9') ++n;
    // Adding as unsigned avoids signed overflow at 2147483647, which wraps to the lowest int32
    // value.
    return int32_t(uint32_t(Util::int32_of_literal(last->substr(0, n))) + 1u);
  } catch (const Exn&) {
    Util::log_and_print("ERROR: cannot find line numbers in %s\n", file);
    throw;
  }
}

int32_t get_next_col_number(Load::game& g, const std::string& file) {
  try {
    auto [name, ext] = Names::split(file);
    const std::string text = Load::load_resource("getting 2DA columnns", g, true, name, ext).bytes;
    auto lines = lines_of(text);
    if (lines.size() < 6) throw Failure("fewer than six lines in " + file);
    // The sixth line serves as a sample row, and its first cell, the row name, is not counted: "2
    // FOO 1 3" gives 3.
    return int32_t(cells_of(lines[5]).size()) - 1;
  } catch (const Exn&) {
    Util::log_and_print("ERROR: cannot find col numbers in %s\n", file);
    throw;
  }
}

void run(const context& c, const Act::APPEND& k) {
  Util::log_and_print("Appending to files ...\n");
  const std::string file = subst(k.file), text = subst(k.text);
  const std::string old = load_table(*c.game, "APPEND", file, k.in_game);
  // A failed condition is not an error: the action ends and nothing is written.
  if (!Append_check{*c.game, false, text, file}.pass(k.when, old)) return;
  // A game resource is written to the override folder, wherever it was loaded from.
  const std::string dest = k.in_game ? "override/" + file : file;
  std::string out;
  if (k.keep_crlf) {
    // The old contents are kept byte for byte here; only a missing final line end is added, so
    // that the new text starts on its own line.
    out = old;
    if (!ends_crlf(old)) out += "\r\n";
    // This host's file opener is not "start": line feeds become CR LF except in quests.ini.
    const std::string piece = Case_ins::fold(dest) == "QUESTS.INI" ? text : crlf(text);
    if (Util::state.debug_mode) Util::log_and_print("%s\n%s\n", out, piece);
    out += piece;
    if (!ends_crlf(piece)) out += "\r\n";
  } else {
    // Adding a line end before the replacement guarantees that one separates old and new text.
    // Runs of newlines shrink to one, so "A\n\n\nB" becomes "A\r\nB\r\n". The appended text itself
    // is not normalised.
    out = Regex::global_replace(Util::many_newlines_regexp(), "\r\n", old + "\r\n");
    out += text;
    out += "\r\n";
  }
  write_result(*c.game, form_of(k.backup), dest, out);
  Util::log_or_print("Appended text to [%s]\n", file);
}

void run(const context& c, const Act::APPEND_COL& k) {
  const std::string file = subst(k.file);
  std::vector<std::string> cells;
  const int32_t lead = Tppe::eval_pe("", *c.game, k.value);
  // Leading empty cells line up with the table's first lines. A value of 3 with the text "COL 1 2"
  // makes six cells: three empty, then COL, 1 and 2. Zero or less adds none.
  for (int32_t i = 0; i < lead; ++i) cells.emplace_back();
  // Splitting at blanks can never yield an empty cell, so "$" stands for one.
  for (auto& w : cells_of(subst(k.text))) cells.push_back(w == "$" ? std::string() : w);
  Util::log_and_print("Appending to files column-wise ...\n");
  const std::string old = load_table(*c.game, "APPEND_COLUMN", file, k.in_game);
  if (old.empty()) {
    Util::log_or_print("[%s]: empty or does not exist\n", file);
    return;
  }
  if (!Append_check{*c.game, true, "", file}.pass(k.when, old)) return;
  const auto lines = lines_of(old);
  // Each non-empty line needs exactly one cell, leading empty ones included. The check comes
  // before any output, so a mismatch leaves the table unchanged.
  if (lines.size() != cells.size()) {
    Util::log_and_print(
        "Cannot append column-wise because there are %d lines in %s but I was only given %d things to append\n",
        lines.size(), file, cells.size());
    throw Failure("cannot append column-wise to " + file);
  }
  std::string out;
  out.reserve(old.size() + 16 * cells.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // The table is rebuilt from its non-empty lines, so blank lines vanish and all line ends
    // become CR LF. The space is added even before an empty cell.
    out += lines[i];
    out += ' ';
    out += cells[i];
    out += "\r\n";
  }
  write_result(*c.game, form_of(k.backup), k.in_game ? "override/" + file : file, out);
  Util::log_or_print("Appended text to [%s] column-wise\n", file);
}

void run(const context& c, const Act::SET_COL& k) {
  Util::log_and_print_modder("Setting game text column-wise ...\n");
  const std::string old = load_table(*c.game, "SET_COLUMN", k.file, true);
  if (old.empty()) {
    Util::log_or_print("[%s]: empty or does not exist\n", k.file);
    return;
  }
  std::vector<std::string> values;
  for (auto& w : cells_of(k.text)) values.push_back(w == "$" ? std::string() : w);
  const auto lines = lines_of(old);
  // As in APPEND_COL, there must be one value per non-empty line, but here no leading cells are
  // supplied, so k.text must cover the header lines too, with "$" where they get nothing.
  if (lines.size() != values.size()) {
    Util::log_and_print(
        "Cannot set column-wise because there are %d lines in %s but I was only given %d things to append\n",
        lines.size(), k.file, values.size());
    throw Failure("cannot set column-wise to " + k.file);
  }
  const int32_t col = Tppe::eval_pe("", *c.game, k.value);
  auto pad = [](std::string& out, std::string_view cell) {
    out += cell;
    if (cell.size() < 20) out.append(20 - cell.size(), ' ');
  };
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    // For column 3, a row's cell at index 3 is replaced, but on the third line the one at index 2.
    const auto cells = cells_of(lines[i]);
    // The column-name line has no row-name cell.
    const int64_t at = i == 2 ? int64_t(col) - 1 : int64_t(col);
    bool written = false;
    for (size_t j = 0; j < cells.size(); ++j) {
      if (int64_t(j) == at) {
        pad(out, values[i]);
        written = true;
      } else {
        pad(out, cells[j]);
      }
    }
    // A line too short to have the column gets its value after its last cell: with column 5, a row
    // of three cells receives it as the fourth.
    if (!written) pad(out, values[i]);
    out += "\r\n";
  }
  write_result(*c.game, write_form::backup, "override/" + k.file, out);
  Util::log_or_print("Set text in [%s] column-wise\n", k.file);
}

}  // namespace Tpaction
