/*
 * Turns the kit rows of a game's KITLIST into ADD_KIT statements by looking each kit up in the
 * other 2DA tables. extract loads the fixed tables, collects the lists that KITTABLE names, then
 * builds one statement per kit while saving its ability table and gathering spell names. The
 * spells are saved after the last kit, and the folder goes to Automate at the very end, because
 * that step reads what the earlier ones wrote.
 */
#include "installer/generators/kit.hpp"

#include <charconv>
#include <utility>

#include "core/exn.hpp"
#include "core/files.hpp"
#include "core/myarg.hpp"
#include "core/util.hpp"
#include "gamedata/tlk.hpp"
#include "installer/patches/tppatch.hpp"

namespace Kit {

std::string load(Load::game& g, const std::string& name) {
  return Load::load_resource("extract kit", g, true, name, "2DA").bytes;
}

table lines(std::string_view text) {
  table r;
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = text.find_first_of("\r\n", i);
    const size_t stop = end == std::string_view::npos ? text.size() : end;
    // Only non-empty pieces are kept: in "a\r\nb" the search stops at CR, the next pass starts on
    // LF and adds nothing, so the result is "a", "b".
    if (stop > i) r.emplace_back(text.substr(i, stop - i));
    i = stop + 1;
  }
  return r;
}

std::vector<std::string> words(std::string_view line) { return Tppatch::split_apart(line); }

std::optional<std::string> get_line_starting_with(const table& t, const std::string& kit) {
  for (const std::string& l : t) {
    const std::vector<std::string> w = words(l);
    if (!w.empty() && w[0] == kit) return l;
  }
  return std::nullopt;
}

std::string get_line(const table& t, const std::string& kit) {
  if (auto l = get_line_starting_with(t, kit)) return *l;
  Util::log_and_print("Kit.extract: cannot find line starting with ~%s~\n", kit);
  // Returned as ordinary data, so extraction goes on and the text lands in the written statement.
  return "!XXX YOU MUST FIX ME XXX!";
}

std::vector<std::string> get_col(const table& t, const std::string& kit) {
  std::vector<std::string> r;
  std::optional<size_t> p;
  for (const std::string& l : t) {
    const std::vector<std::string> w = words(l);
    if (p) {
      // The heading line has no row label, so the column sits one word further right in the rows:
      // under "A B C", kit B has p = 1 and the row "X 4 5 6" gives w[2] = "5". Shorter rows add
      // nothing.
      if (*p + 1 < w.size()) r.push_back(w[*p + 1]);
      continue;
    }
    for (size_t i = 0; i < w.size(); ++i)
      if (w[i] == kit) {
        p = i;
        break;
      }
  }
  return r;
}

namespace {

// A decimal number (with an optional sign), the whole word.
std::optional<int32_t> number(const std::string& w) {
  int32_t v = 0;
  const char* b = w.data();
  const char* e = b + w.size();
  // from_chars accepts a minus but no plus, so a plus is stepped over first.
  if (b != e && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  // Trailing characters as in "12x", an empty word and an overflowing number all give nullopt.
  if (ec != std::errc() || p != e || b == e) return std::nullopt;
  return v;
}

// Names taken from game tables become file names in the folder: only a
// plain name is accepted.
bool plain_name(const std::string& n) {
  return !n.empty() && n.find_first_of("/\\") == std::string::npos && n.find("..") == std::string::npos;
}

std::string say(Load::game& g, const std::string& word) {
  const std::optional<int32_t> ref = number(word);
  if (!ref) throw Failure("int_of_string");
  const Tlk::tlk_table* f = g.dialogf_ptr();
  auto text = [](const Tlk::tlk_table& t, int32_t r) {
    return r >= 0 && static_cast<size_t>(r) < t.size() ? t[static_cast<size_t>(r)].text : std::string();
  };
  // The two-text form needs a second table whose text is non-empty and different; a missing table
  // or an out-of-range reference falls through to the single form.
  if (f && !text(*f, *ref).empty() && text(*f, *ref) != text(g.dialog, *ref))
    return Util::sprintf("SAY %s %s\n", Tlk::pretty_print(g.dialog, *ref), Tlk::pretty_print(*f, *ref));
  return Util::sprintf("SAY %s\n", Tlk::pretty_print(g.dialog, *ref));
}

}  // namespace

bool kittable_mentions(const table& t, int32_t kit_number) {
  for (const std::string& l : t) {
    const std::vector<std::string> w = words(l);
    if (w.size() >= 2 && number(w[1]) == kit_number) return true;
  }
  return false;
}

// The third character decides: "GA_SPWI101" adds "SPWI101", while a word shorter than five
// characters is ignored. The set drops repeats.
void process_ability(const table& t, std::set<std::string>& spells) {
  for (const std::string& l : t)
    for (const std::string& w : words(l))
      if (w.size() >= 5 && w[2] == '_') spells.insert(w.substr(3));
}

void extract(Load::game& g, const Automate::writer& w, const std::string& folder, int32_t n) {
  // The order matters: fixed indices below pick the tables, and the kit loop emits t[2] to t[7] in
  // this sequence.
  const char* names[] = {"KITLIST",  "CLASWEAP", "ABCLASRQ", "ABCLSMOD", "ABDCDSRQ", "ABDCSCRQ",
                         "ALIGNMNT", "DUALCLAS", "KITTABLE", "WEAPPROF", "25STWEAP", "LUABBR"};
  std::vector<table> t;
  for (const char* name : names) t.push_back(lines(load(g, name)));
  const table &kitlist = t[0], &clasweap = t[1], &kittable = t[8], &weapprof = t[9], &stweap = t[10],
              &luabbr = t[11];
  // The kit-list tables named in KITTABLE that exist, each once.
  std::vector<std::pair<std::string, table>> kit_tables;
  for (const std::string& l : kittable) {
    const std::vector<std::string> ws = words(l);
    if (ws.size() < 8) continue;
    // Every word of the row is tried as a table name, labels and numbers included; those that do
    // not load are dropped by the empty handler.
    for (const std::string& name : ws) {
      if (!plain_name(name)) continue;
      bool known = false;
      for (const auto& k : kit_tables) known |= Case_ins::equal_ci(k.first, name);
      if (known) continue;
      try {
        kit_tables.emplace_back(name, lines(Load::load_resource("extract kit", g, true, name, "2DA", {true}).bytes));
      } catch (const Exn&) {
      }
    }
  }
  std::set<std::string> spells;
  for (const std::string& line : kitlist) {
    const std::vector<std::string> ws = words(line);
    if (ws.size() < 9) continue;
    try {
      const std::optional<int32_t> k = number(ws[0]);
      if (!k) throw Failure("int_of_string");
      if (*k <= n) continue;
      const std::string& s = ws[1];
      Util::log_and_print("Kit.extract: Processing %s\n", s);
      std::string out = Util::sprintf("ADD_KIT ~%s~\n", s);
      out += Util::sprintf("~%s~\n", get_line(clasweap, s));
      out += "~" + s;
      for (const std::string& x : get_col(weapprof, s)) out += " " + x;
      out += "~\n";
      for (size_t i = 2; i <= 7; ++i) out += Util::sprintf("~%s~\n", get_line(t[i], s));
      // The ability table, saved into the folder.
      const std::string& ability = ws[5];
      if (!plain_name(ability))
        throw Failure(Util::sprintf("ability table name %s is not a plain file name", ability));
      std::string bytes;
      try {
        bytes = load(g, ability);
      } catch (const Exn&) {
        // A kit whose own table cannot be loaded gets this one, saved under the kit's table name
        // so that the path in the statement holds.
        bytes = load(g, "clabfi01");
      }
      const std::string path = Util::sprintf("%s/%s.2DA", folder, ability);
      out += Util::sprintf("~%s~\n", path);
      Util::write_file_atomic(path, bytes);
      process_ability(lines(bytes), spells);
      out += "~";
      for (const auto& [name, tab] : kit_tables)
        if (kittable_mentions(tab, *k)) out += " " + name;
      out += "~\n";
      out += Util::sprintf("~%s %s~\n", ws[7], ws[8]);
      std::string abbr = "Fi0";
      if (const auto row = get_line_starting_with(luabbr, s)) {
        const std::vector<std::string> aw = words(*row);
        if (aw.size() >= 2) abbr = aw[1];
      } else {
        get_line(luabbr, s);  // the cannot-find message
      }
      out += Util::sprintf("~%s~\n", abbr);
      out += "~";
      for (const std::string& x : get_col(stweap, s)) out += " " + x;
      out += "~\n";
      for (size_t i = 2; i <= 4; ++i) out += say(g, ws[i]);
      out += "\n\n/**************************************************************************/\n\n";
      // Written only once complete, so a failing kit leaves no partial statement, though its
      // ability file may already be in the folder.
      w(out);
    } catch (const Exn& e) {
      Util::log_and_print("\nKit.extract: ~%s~\n\t%s\n\n", line, Util::printexc_to_string(e));
      throw Myarg::Exit{1};
    }
  }
  for (const std::string& spell : spells) {
    if (!plain_name(spell)) continue;
    try {
      const Load::resource r = Load::load_resource("extract kit", g, true, spell, "SPL", {true});
      Util::write_file_atomic(Util::sprintf("%s/%s.SPL", folder, spell), r.bytes);
    } catch (const Exn&) {
    }
  }
  // The .2DA files get a COPY line but no SAY lines, as process does not handle that extension.
  Automate::automate(g, {folder}, 0, w);
}

}  // namespace Kit
