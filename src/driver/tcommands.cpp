/*
 * Runs the commands on translation texts: moving literal strings out of a source into a TRA file
 * and back, forcing string references, printing a talk table as TRA text, and comparing, testing
 * and packing TRA files. Each command returns at once when its option was not given. traify and
 * forceify parse the source just to gather its literals, which come back through Dlg::settings
 * while a Collecting guard is alive; they then edit the raw text by search and replace, so the
 * layout around the literals stays. traify_tlk also empties Options::strfind, so its place among
 * the commands matters.
 */
#include "driver/tcommands.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <climits>

#include "core/names.hpp"
#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/regex.hpp"
#include "core/restore.hpp"
#include "core/util.hpp"
#include "dialogue/dlg.hpp"
#include "dialogue/parsewrappers.hpp"
#include "gamedata/key.hpp"
#include "gamedata/tlk.hpp"
#include "script/dc.hpp"
#include "script/script_files.hpp"
#include "tplang/tparser.hpp"

namespace Main {

// Searches the old text while building a new one, so inserted text is not searched again. That
// matters where the replacement contains the pattern, as in forceify, which turns ~Hi~ into a
// reference followed by ~Hi~.
void replace_all(std::string& buffer, std::string_view from, std::string_view to) {
  // An empty pattern matches everywhere and would not move the search forward, so the loop would
  // not end.
  if (from.empty()) return;
  size_t p = buffer.find(from);
  if (p == std::string::npos) return;
  std::string r;
  r.reserve(buffer.size());
  size_t copied = 0;
  for (; p != std::string::npos; p = buffer.find(from, p + from.size())) {
    r.append(buffer, copied, p - copied);
    r.append(to);
    copied = p + from.size();
  }
  r.append(buffer, copied);
  buffer = std::move(r);
}

namespace {

// The three ways a literal may be delimited in a source. The collected texts do not say which one
// was used, so callers try all of them.
std::array<std::string, 3> quoted_forms(const std::string& m) { return {"~" + m + "~", "%" + m + "%", "\"" + m + "\""}; }

// Accepts literal texts and fails for any other kind of string. The result refers into s, which
// has to outlive it.
const Tlk::lse& local_of(const Dc::tlk_string& s, const char* what) {
  const auto* l = std::get_if<Dc::Local_String>(&s);
  if (!l) throw Failure(what);
  return l->text;
}

// Every `@n` not followed by a digit (nor at the very end) gets `insert`
// placed after it.
void after_reference(std::string& buffer, int32_t n, const std::string& insert, bool keep_reference) {
  // With keep_reference off, the reference is replaced instead of followed by the text. For n = 1
  // and the insert ~Hi~, "@1 @12 " becomes "~Hi~ @12 ".
  const std::string ref = fmt::sprintf("@%d", n);
  std::string r;
  r.reserve(buffer.size());
  size_t copied = 0;
  for (size_t p = buffer.find(ref); p != std::string::npos; p = buffer.find(ref, p + ref.size())) {
    const size_t e = p + ref.size();
    // Skipping does not move copied, so the passed-over reference is carried along with the next
    // stretch of plain text.
    if (e >= buffer.size() || (buffer[e] >= '0' && buffer[e] <= '9')) continue;
    r.append(buffer, copied, p - copied);
    if (keep_reference) r += ref;
    r += insert;
    copied = e;
  }
  r.append(buffer, copied);
  buffer = std::move(r);
}

// The collection of literal texts switched on for one parse, and off again
// whatever happens.
struct Collecting {
  Collecting() {
    Dlg::settings.collect_strings = true;
    Dlg::settings.collected.clear();
    Dlg::settings.collected_set.clear();
  }
  // The list of collected texts is not cleared here, so callers move it out while the guard is
  // alive. What a failed parse leaves behind is dropped by the next constructor.
  ~Collecting() {
    Dlg::settings.collect_strings = false;
    Dlg::settings.collected_set.clear();
  }
  // A copy would switch collecting off when it dies, while the first guard is still in use.
  Collecting(const Collecting&) = delete;
  Collecting& operator=(const Collecting&) = delete;
};

// A source parsed only for its literal texts; false for an extension that
// has no parser here.
bool parse_for_texts(const std::string& ext, const std::string& name, const std::string& text) {
  // The extension has to be in upper case. The parse results are thrown away, because the texts
  // arrive in Dlg::settings.collected; a syntax error leaves as an exception, not as false.
  const Util::Source src{Util::Named_text{name, text}};
  if (ext == "D") {
    (void)Parsewrappers::parse_d(src);
    return true;
  }
  if (ext == "BAF") {
    (void)Parsewrappers::handle_script_buffer(name, text);
    return true;
  }
  if (ext == "TP2") {
    (void)Tparser::parse_tp2_file(src);
    return true;
  }
  if (ext == "TPA" || ext == "TPH") {
    (void)Tparser::parse_tpa_file(src);
    return true;
  }
  if (ext == "TPP") {
    (void)Tparser::parse_tpp_file(src);
    return true;
  }
  return false;
}

}  // namespace

// ---- --traify -------------------------------------------------------------

namespace {

// The two texts that --traify produces, changed together: buffer is the source with its literals
// being replaced, and tra is the translation file being written. entry handles one string in both.
struct Traify {
  const Options& o;
  std::string buffer, tra;

  void entry(int32_t n, const Tlk::lse& s, bool old) {
    const std::string& m = s.male_text;
    if (!m.empty()) {
      const std::string comment = o.traify_comment ? " /* " + m + " */" : "";
      const std::string ref = fmt::sprintf("@%d", n);
      tra += fmt::sprintf("@%-4d = ~%s~", n, m);
      for (const auto& q : quoted_forms(m)) replace_all(buffer, q, ref + comment);
      if (old) {
        replace_all(buffer, " /* " + ref + comment + " */", comment);
        if (o.traify_comment) {
          // Gives bare references their comment too. Those that already had one now carry it
          // twice, which the next line reduces to one, so the order of the two steps matters.
          after_reference(buffer, n, comment, true);
          replace_all(buffer, comment + comment, comment);
        }
      }
      if (!s.male_sound.empty()) {
        tra += fmt::sprintf(" [%s]", s.male_sound);
        replace_all(buffer, "[" + s.male_sound + "]", "");
      }
    }
    // One reference stands for both forms, so a differing female text moves to the TRA line and
    // disappears from the source. An equal one was already covered by the male replacement.
    if (!s.female_text.empty() && s.female_text != m) {
      tra += fmt::sprintf(" ~%s~", s.female_text);
      for (const auto& q : quoted_forms(s.female_text)) replace_all(buffer, q, "");
      if (!s.female_sound.empty()) {
        tra += fmt::sprintf(" [%s]", s.female_sound);
        replace_all(buffer, "[" + s.female_sound + "]", "");
      }
    }
    tra += "\n";
  }
};

// The counter is 64 bits wide and checked when a number is used. An old TRA file that ends at
// 2147483647 is therefore fine until a new text needs the number after it.
int32_t checked_next(int64_t n) {
  if (n > INT32_MAX) throw Failure(fmt::sprintf("translation number %d is too large", n));
  return static_cast<int32_t>(n);
}

}  // namespace

void traify(const Options& o, const Theout& out, Load::game& g) {
  if (!o.traify) return;
  const std::string& x = *o.traify;
  try {
    const std::string ext = Case_ins::fold(Names::split(x).second);
    Traify t{o, Util::load_file(x), {}};
    const std::string stem = handle_out_boringness(out, x, {"d", "tra", "tp2", "baf", "tpa", "tpp", "tph"});
    std::string lower = ext;
    for (auto& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (Util::state.debug_mode) Util::log_and_print("I'm trying to save to %s.%s and %s.tra\n\n", stem, lower, stem);
    int64_t counter = o.traify_num;
    if (o.traify_old_tra) {
      int64_t next = counter;
      for (const auto& [n, text] : Parsewrappers::parse_tra(*o.traify_old_tra, "parsing.TRA files")) {
        counter = n;
        // New numbers start above the old ones and not below --traify#: old entries up to 7 give 8
        // with --traify# 0, but 100 with --traify# 100.
        if (next <= n) next = int64_t(n) + 1;
        t.entry(n, local_of(text, "traify1"), true);
      }
      counter = next;
    }
    std::vector<Tlk::lse> texts;
    {
      Collecting on;
      // Literal texts stay literal while the source is read.
      Util::Restore<Load::game*> no_game(Dc::state.game_while_loading, nullptr);
      Util::Restore<bool> suspended(Dc::state.suspend_resolution, true);
      // Parses the buffer after the old entries were applied. Literals they cover are references
      // by now and are not collected for a second number.
      if (!parse_for_texts(ext, x, t.buffer)) {
        Util::log_and_print("ERROR: don't know how to --traify files with extension [%s]\n", ext);
        throw Failure(ext);
      }
      Util::log_or_print("[%s] parsed for --traify\n", x);
      texts = std::move(Dlg::settings.collected);
      Dlg::settings.collected.clear();
    }
    for (const auto& s : texts) {
      t.entry(checked_next(counter), s, false);
      ++counter;
    }
    (void)g;
    // Written only now: a source that does not parse is left as it was.
    Util::write_file_atomic(stem + ".tra", t.tra);
    // The source is replaced after the TRA file is written, so if writing that file throws, the
    // source still holds its literals.
    Case_ins::Atomic_out src = Util::open_for_writing_internal(true, stem + "." + ext, true);
    src.write(t.buffer);
    src.commit();
  } catch (const Exn& e) {
    Util::log_and_print("ERROR: problem tra-ifying file [%s]: %s\n", x, Util::printexc_to_string(e));
    throw;
  }
}

// ---- --untraify-d ---------------------------------------------------------

void untraify(const Options& o, const Theout& out) {
  if (!o.untraify_d || !o.untraify_tra) return;
  const std::string &d = *o.untraify_d, &tf = *o.untraify_tra;
  const Dparser::tra_list entries = Parsewrappers::parse_tra(tf, "parsing .tra files");
  Util::log_or_print("[%s] has %d translation strings\n", tf, entries.size());
  const auto [dstem, dext] = Names::split(d);
  const std::string stem = handle_out_boringness(out, dstem, {dext});
  if (Util::state.debug_mode) Util::log_and_print("I'm trying to save to %s.%s\n\n", stem, dext);
  std::string buffer = Util::load_file(d);
  // All references are replaced in memory, and the file is written after the loop, so an entry
  // that is not a literal text ends the command before any output.
  for (const auto& [n, text] : entries) {
    const Tlk::lse& s = local_of(text, "traify1");
    // Builds the literal with its sounds: text Hello with sound HI gives "~Hello~ [ HI ] ". An
    // entry without texts yields nothing, and its references are removed.
    std::string part;
    if (!s.male_text.empty()) {
      part = "~" + s.male_text + "~";
      if (!s.male_sound.empty()) part += " [ " + s.male_sound + " ] ";
    }
    if (!s.female_text.empty() && s.female_text != s.male_text) {
      part += " ~" + s.female_text + "~ ";
      if (!s.female_sound.empty()) part += " [ " + s.female_sound + " ] ";
    }
    after_reference(buffer, n, part, false);
  }
  Case_ins::Atomic_out w = Util::open_for_writing_internal(true, stem + "." + dext, true);
  w.write(buffer);
  w.commit();
}

// ---- --forceify -----------------------------------------------------------

void forceify(const Options& o, Theout& out, Load::game& g) {
  if (!o.forceify) return;
  const std::string& x = *o.forceify;
  try {
    const std::string ext = Case_ins::fold(Names::split(x).second);
    std::string buffer = Util::load_file(x);
    std::vector<Tlk::lse> texts;
    {
      Collecting on;
      // BAF has a parser in parse_for_texts but is refused here, since --forceify does not handle
      // scripts.
      if (!parse_for_texts(ext, x, buffer) || ext == "BAF") {
        Util::log_and_print("ERROR: don't know how to --forceify files with extension [%s]\n", ext);
        throw Failure(ext);
      }
      Util::log_or_print("[%s] parsed\n", x);
      texts = std::move(Dlg::settings.collected);
      Dlg::settings.collected.clear();
    }
    // Each distinct text once: a repeated text becomes one forced
    // reference, not one inside another.
    for (const auto& s : texts) {
      // An empty text would turn the search patterns into bare pairs of delimiters.
      if (s.male_text.empty()) continue;
      for (const auto& q : quoted_forms(s.male_text)) {
        // A text found at index 123 turns ~Hello~ into "!123 ~Hello~", with its own delimiters
        // kept. A text that is not in the talk table stays as it is with a warning, and the run
        // goes on.
        if (const auto i = Tlk::find_string_fast_opt(s, g.dialog, g.dialogf_ptr(), Load::dialog_search_of(g)))
          replace_all(buffer, q, fmt::sprintf("!%d %s", *i, q));
        else
          Util::log_and_print("WARNING: cannot find [%s] in dialog.tlk: not --forceifying that string\n",
                              s.male_text);
      }
    }
    output_theout(out, buffer);
  } catch (const Exn& e) {
    Util::log_and_print("ERROR: problem force-ifying file [%s]: %s\n", x, Util::printexc_to_string(e));
    throw;
  }
}

// ---- --traify-tlk ---------------------------------------------------------

namespace {

// Starts with a blank so that the male and female forms can be appended directly after the equals
// sign.
std::string tra_form(const Tlk::tlk_entry& e) {
  std::string s = " " + Tlk::lurmo_quotify(e.text);
  if (!e.sound.empty()) s += fmt::sprintf(" [%s]", e.sound);
  return s;
}

}  // namespace

void traify_tlk(Options& o, Theout& out, Load::game& g) {
  if (!o.traify_tlk) return;
  const int64_t n = static_cast<int64_t>(g.dialog.size());
  // An empty table gives a range from 0 to -1, which returns below without output and without a
  // range error.
  const int64_t lo = o.min.value_or(0), hi = o.max ? int64_t(*o.max) : n - 1;
  std::vector<Regex::regexp> res;
  for (const auto& p : o.strfind) res.push_back(Regex::compile(p));
  // The patterns are used up as a filter here, before any early return, so that no later command
  // runs them as a search of its own. This is why Options is not const.
  o.strfind.clear();
  if (lo > hi) return;
  if (lo < 0 || hi >= n)
    throw Failure(fmt::sprintf("--traify-tlk range %d to %d is outside DIALOG.TLK (%d entries)", lo, hi, n));
  if (hi + o.traify_num > INT32_MAX || lo + o.traify_num < INT32_MIN)
    throw Failure(fmt::sprintf("--traify# %d puts translation numbers out of range", o.traify_num));
  const Tlk::tlk_table* f = g.dialogf_ptr();
  std::string s;
  for (int64_t i = lo; i <= hi; ++i) {
    const Tlk::tlk_entry& m = g.dialog[static_cast<size_t>(i)];
    // Patterns are tried on the male text alone, and one match is enough. Without patterns, the
    // whole range is printed.
    if (!res.empty() && std::none_of(res.begin(), res.end(),
                                     [&](const Regex::regexp& re) { return Regex::search_forward(re, m.text); }))
      continue;
    // The number is the index moved by --traify#: string 5 with --traify# 1000 is written as
    // @1005.
    s += fmt::sprintf("@%-5d =", i + o.traify_num);
    s += tra_form(m);
    // The female table may be absent or shorter than the male one. Its form is added just where
    // text or sound differs.
    if (f && i < static_cast<int64_t>(f->size())) {
      const Tlk::tlk_entry& fe = (*f)[static_cast<size_t>(i)];
      if (fe.text != m.text || fe.sound != m.sound) s += tra_form(fe);
    }
    s += "\n";
  }
  output_theout(out, s);
}

// ---- --tcmp-from / --tcmp-to ----------------------------------------------

namespace {

void compare_tras(Theout& out, const std::string& f1, const std::string& f2) {
  try {
    const Dparser::tra_list a = Parsewrappers::parse_tra(f1, "parsing .TRA files");
    Util::log_or_print("[%s] parsed (%d translation strings)\n", f1, a.size());
    const Dparser::tra_list b = Parsewrappers::parse_tra(f2, "parsing .TRA files");
    Util::log_or_print("[%s] parsed (%d translation strings)\n", f2, b.size());
    // Files are compared by number alone; an entry with the same number and another text does not
    // count as missing.
    std::unordered_set<int32_t> in_b;
    for (const auto& e : b) in_b.insert(e.first);
    Dparser::tra_list missing;
    for (const auto& e : a)
      if (!in_b.count(e.first)) missing.push_back(e);
    // A stable sort keeps entries with the same number in file order.
    std::stable_sort(missing.begin(), missing.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    if (missing.empty()) {
      output_theout(out, fmt::sprintf("\n// All Strings in [%s] are also in [%s]\n", f1, f2));
      return;
    }
    std::string s = fmt::sprintf("\n// Strings in [%s] that are not in [%s]:\n", f1, f2);
    // The game is asked for just when there are strings to print, so files with matching numbers
    // are compared without it.
    Load::game& g = Load::the_game();
    for (const auto& [n, text] : missing)
      s += fmt::sprintf("@%-7d = ~%s~\n", n, Dc::single_string_of_tlk_string_safe(g, text));
    s += "\n\n";
    output_theout(out, s);
  } catch (const Exn& e) {
    // The error ends here and is not thrown again, so one unreadable pair does not stop the
    // directory walk in tcmp.
    const std::string why = Util::printexc_to_string(e);
    output_theout(out, fmt::sprintf("\nThe ENTIRE FILE [%s] is missing:\n\t%s\n", f2, why));
    Util::log_and_print("Skipping [%s] and [%s] : %s\n", f1, f2, why);
  }
}

}  // namespace

void tcmp(const Options& o, Theout& out) {
  if (!o.tcmp_from || !o.tcmp_to) return;
  const std::string &a = *o.tcmp_from, &b = *o.tcmp_to;
  if (Util::file_exists(a) && !Util::is_directory(a)) {
    compare_tras(out, a, b);
    return;
  }
  // The walk follows the first directory and expects the same names in the second. Files that
  // exist just in the second are not reported, and subdirectories are skipped.
  for (const auto& e : Util::list_of_files_in_directory(a)) {
    const std::string f = a + "/" + e;
    if (Util::file_exists(f) && !Util::is_directory(f)) compare_tras(out, f, b + "/" + e);
  }
}

// ---- --testtrans ----------------------------------------------------------

void testtrans(const Options& o, Theout& out, Load::game& g) {
  if (!o.testtrans) return;
  Dc::test_trans([&out](const std::string& s) { output_theout(out, s); }, g);
}

// ---- --trbify -------------------------------------------------------------

void trbify(const Options& o, const Theout& out) {
  if (!o.trbify) return;
  const std::string& x = *o.trbify;
  // Parsed before an output name is chosen, so a malformed TRA file ends the command with no TRB
  // file written.
  const Dparser::tra_list entries = Parsewrappers::parse_tra(x, "parsing .tra files");
  Util::log_or_print("[%s] has %d translation strings\n", x, entries.size());
  const std::string stem = handle_out_boringness(out, x, {"tra", "trb"});
  if (Util::state.debug_mode) Util::log_and_print("I'm trying to save to %s.trb\n\n", stem);
  Util::write_file_atomic(stem + ".trb", Parsewrappers::trb_bytes(entries));
}

}  // namespace Main
