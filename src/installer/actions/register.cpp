// Registration of kits, music, projectiles, area types, schools, secondary
// types and spells in the game's tables: each is tested for, numbered after
// the last entry and added by ordinary APPEND, APPEND_COL, SET_COL and COPY
// actions. COPY_KIT adds a kit made from an existing kit's rows.
#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

#include "core/case_ins.hpp"
#include "core/context.hpp"
#include "core/intlit.hpp"
#include "core/names.hpp"
#include "core/regex.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/actions/common.hpp"
#include "installer/generators/kit.hpp"
#include "installer/values/tphelp_engine.hpp"
#include "installer/values/tppe.hpp"
#include "script/ids.hpp"
#include "tplang/tparser.hpp"
#include "tplang/tpgrammar_support.hpp"

namespace Tpaction {

using namespace Tp;

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string s) {
  for (auto& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return s;
}

// The table holds the name between blanks, tabs or line breaks.
bool present(Load::game& g, const std::string& table, const std::string& name) {
  // A separator is required on both sides, so looking for FOO does not find FOOBAR.
  const std::string re = "[ \t\n\r]" + name + "[ \t\n\r]";
  return Tppe::eval_pe("", g, mk_pe(Pe::FILE_CONTAINS_EVALUATED{get_pe_string(table), get_pe_string(re)})) != 0;
}

void append(const context& c, const std::string& file, const std::string& text) {
  nested(c, Act::APPEND{file, text, {}, true, false, backup_mode::none});
}

void copy_from_disk(const context& c, const std::string& src, const std::string& dst) {
  Act::copy_record r;
  r.files = {{src, dst}};
  nested(c, Act::COPY{r});
}

// The destination is the override folder itself; the nested COPY adds each resource's name to it.
void copy_existing(const context& c, const std::vector<std::string>& names, const list<tp_patch>& patches) {
  Act::copy_record r;
  r.from_game = true;
  for (const auto& n : names) r.files.push_back({n, "override"});
  r.patches = patches;
  nested(c, Act::COPY{r});
}

// A resolved talk-table reference, or the message and "resolve".
int32_t resolve(Load::game& g, const tlk_string& s, const char* what_failed) {
  try {
    const tlk_string r = Dc::resolve_tlk_string_internal(true, true, g, s);
    // A result that is not an index drops through to the same error as a reference that was not
    // found.
    if (auto* i = std::get_if<Dc::TLK_Index>(&r)) return i->index;
  } catch (const Not_found&) {
  }
  Util::log_and_print_str(std::string("ERROR: cannot resolve ") + what_failed + "\n");
  throw Failure("resolve");
}

// Names on the allowed-missing list for one scope; the old list comes back
// on every path.
struct Allow_missing {
  // Members are initialised before the constructor body runs, so this holds the list without the
  // added names.
  std::vector<std::string> saved = Load::settings.allowed_missing;
  explicit Allow_missing(std::initializer_list<std::string> names) {
    Load::settings.allowed_missing.insert(Load::settings.allowed_missing.begin(), names.begin(), names.end());
  }
  ~Allow_missing() { Load::settings.allowed_missing = std::move(saved); }
  Allow_missing(const Allow_missing&) = delete;
  Allow_missing& operator=(const Allow_missing&) = delete;
};

// Repeats the first column name of a table: a third line "MAGE THIEF" becomes "MAGE MAGE THIEF",
// and `var` keeps "MAGE" for kit_header_fix, which later blanks the leading copy. The parsed patch
// is cached by variable name, and the returned reference stays valid because an unordered_map does
// not move its elements when it grows.
const list<tp_patch>& kit_header_patch(const std::string& var) {
  static std::unordered_map<std::string, list<tp_patch>> cache;
  auto it = cache.find(var);
  if (it != cache.end()) return it->second;
  // The size test skips tables that are missing but allowed to be, which load as empty.
  const std::string text = "PATCH_IF SOURCE_SIZE > 0 THEN BEGIN\n"
                           "  READ_2DA_ENTRY 2 0 0 " + var + "\n"
                           "  SET_2DA_ENTRY 2 0 0 ~%" + var + "% %" + var + "%~\n"
                           "  SET qv#kit_this_is_a_temp_var = 0\n"
                           "  SET_2DA_ENTRIES_NOW qv#kit_this_is_a_temp_var 0\n"
                           "END\n";
  return cache.emplace(var, Tparser::parse_tpp_file(Util::Named_text{"ADD_KIT", text})).first->second;
}

// Replaces the leading copy of the name by the same number of blanks: "MAGE MAGE THIEF" becomes
// four blanks and " MAGE THIEF", so the column names stand to the right of the row names. The
// width is read from the variable as the patch is built, so the matching kit_header_patch copy
// must have run before; for the same reason the result is not cached.
list<tp_patch> kit_header_fix(const std::string& var) {
  std::string value;
  try {
    value = Var::get_string_exact("%" + var + "%");
  } catch (const Not_found&) {
  }
  tp_patch rt = mk_patch(Patch::REPLACE_TEXTUALLY{std::nullopt, std::nullopt, "^%" + var + "%",
                                                  std::string(value.size(), ' '), std::nullopt});
  tp_pe cond = mk_pe(Pe::GT{mk_pe(Pe::String{get_pe_string("SOURCE_SIZE")}), mk_pe(Pe::Int32{0})});
  return {mk_patch(Patch::PATCH_IF{cond, {rt}, {}})};
}

int32_t ids_value(Load::game& g, const std::string& ids, const std::string& name) {
  return Bcs::ids_of_sym(g, ids, Case_ins::fold(name)).value;
}

}  // namespace

// Numbers the kit after the last entry, adds a row or column to each table, and leaves the kit's
// number in a variable named after it. The numbers are taken before the tables grow, and the
// checks that can refuse the kit come before the first append.
void run(const context& c, const Act::ADD_KIT& k) {
  const Act::kit_record& kit = *k.kit;
  Load::game& g = *c.game;
  const std::string& name = kit.f1;
  Util::log_and_print("Adding %s Kit ...\n", name);
  if (present(g, "kitlist.2da", name)) {
    // KIT.IDS holds the kit's number plus 0x4000, so an entry of 0x4025 gives 0x25, which is 37.
    Var::set_int32(name, int32_t(uint32_t(ids_value(g, "KIT", name)) - 0x4000u));
    Util::log_and_print("\n\nKit [%s] already present! Skipping!\n\n", name);
    return;
  }
  // The three strings are resolved ahead of the appends, so a bad reference leaves the tables
  // unchanged.
  const int32_t lower_ref = resolve(g, kit.t1, "KIT lower string");
  const int32_t mixed_ref = resolve(g, kit.t2, "KIT mixed string");
  const int32_t help_ref = resolve(g, kit.t3, "KIT help string");
  const int32_t n = get_next_line_number(g, "KITLIST.2DA");
  if (n > 1280)
    throw Failure(
        "The game cannot currently support more than 1280 kits.\nThe limit has to be raised in ToBEx before more "
        "kits can be added.");
  if (n > 256 && !Tphelp::check_enhanced_engine(std::nullopt, 20, std::string("0.6.6")))
    throw Failure("The game requires ToBEx or GemRB to support more than 256 kits.");
  // Read before APPEND_COL adds the column, as this is the number the new column will have. It is
  // used again in the KITLIST row and to place the 25STWEAP column.
  const int32_t col = get_next_col_number(g, "WEAPPROF.2DA");
  // The lower-case base name of the ability table's file: "kits/MYKIT.2da" gives "mykit". It must
  // agree with the name the file is copied under below.
  const std::string clab = lower(Names::split(Names::basename(kit.f10)).first);
  if (Util::state.debug_mode) Util::log_and_print("%s\n", clab);
  // These two tables may be absent from the game; the allowance lasts until the action ends, so
  // the later header patches are covered too.
  Allow_missing allowed{"LUABBR.2DA", "25STWEAP.2DA"};
  append(c, "CLASWEAP.2DA", kit.f2);
  nested(c, Act::APPEND_COL{"WEAPPROF.2DA", kit.f3, mk_pe(Pe::Int32{2}), {}, true, backup_mode::none});
  append(c, "ABCLASRQ.2DA", kit.f4);
  append(c, "ABDCDSRQ.2DA", kit.f6);
  append(c, "ABDCSCRQ.2DA", kit.f7);
  append(c, "ALIGNMNT.2DA", kit.f9);
  copy_from_disk(c, kit.f10, "override/" + lower(Names::basename(kit.f10)));
  // Counted from the kit's name as cell 0, the row holds the three string references in cells 1 to
  // 3, the ability table in 4, the WEAPPROF column in 5 and the text of f15 from 6 on. COPY_KIT
  // reads the cells by these positions.
  append(c, "KITLIST.2DA",
         Util::sprintf("%d  %s %d %d %d %s %d %s", n, name, lower_ref, mixed_ref, help_ref, clab, col, kit.f15));
  append(c, "LUABBR.2DA", Util::sprintf("%s\t\t %s", name, kit.f17));
  // The column's text starts with two fillers for the lines above the column names, then the kit's
  // name, then one word per data line. An empty word becomes "$" so that the following words do
  // not move up.
  std::string cells = "$ $ " + name;
  for (const auto& w : kit.words) cells += " " + (w.empty() ? std::string("$") : w);
  nested(c, Act::SET_COL{"25STWEAP.2DA", cells, mk_pe(Pe::Int32{col + 1}), {}, true, backup_mode::none});
  // Kit 37 is written as 0x4025; the branch for a kit already present undoes this.
  append(c, "KIT.IDS", Util::sprintf("0x%x %s", uint32_t(n) + 0x4000u, name));
  append(c, "ABCLSMOD.2DA", kit.f5);
  append(c, "DUALCLAS.2DA", kit.f8);
  copy_existing(c, {"weapprof.2da", "25stweap.2da"}, kit_header_patch("qv#kit_temp2"));
  copy_existing(c, {"kitlist.2da"}, kit_header_patch("qv#kit_temp2a"));
  // Each table listed in f11 gets a row with its own next number and the number of the kit.
  for (auto t : Regex::split(Util::blanks_regexp(), kit.f11)) {
    if (t.empty()) continue;
    const std::string table = std::string(t) + ".2DA";
    append(c, table, Util::sprintf("%d\t%d", get_next_line_number(g, table), n));
  }
  // Has to follow the header patches above, which set the two variables that this reads.
  copy_existing(c, {"weapprof.2da", "25stweap.2da"}, kit_header_fix("qv#kit_temp2"));
  copy_existing(c, {"kitlist.2da"}, kit_header_fix("qv#kit_temp2a"));
  // The same value that the branch for a kit already present would work out.
  Var::set_int32(name, n);
  Util::log_and_print("Added %s Kit\n", name);
  // KIT.IDS has gained a row that a cached map would not show.
  Bcs::clear_ids_map(g);
}

namespace {

// What COPY_KIT reads of the source kit's tables, each loaded once.
class Kit_source {
 public:
  Kit_source(Load::game& g, std::string kit) : g_(g), kit_(std::move(kit)) {}

  // The returned reference stays valid while more tables are loaded, because an unordered_map does
  // not move its elements.
  const std::string& table(const std::string& name) {
    auto it = tables_.find(name);
    if (it == tables_.end()) {
      auto [base, ext] = Names::split(Case_ins::fold(name));
      it = tables_.emplace(name, Load::load_resource("COPY_KIT", g_, true, base, ext).bytes).first;
    }
    return it->second;
  }

  // The kit's row: from the first place where `before` and the kit's name
  // are followed by a blank or tab, up to the end of the line, its line
  // break left out (the text is appended as a row again).
  std::optional<std::string> find_row(const std::string& name, const char* before) {
    const std::string& text = table(name);
    // `before` is "^" for tables whose rows open with the kit's name and a blank for kitlist.2da,
    // where a number precedes it. The blank or tab required after the name keeps kit FOO from
    // matching FOOBAR.
    if (auto m = Regex::search_forward(Regex::compile(before + kit_ + "[\t ][^\r\n]*"), text))
      return std::string(m->text());
    return std::nullopt;
  }
  // For callers that cannot do without the row; find_row leaves a missing one to the caller.
  std::string row(const std::string& name, const char* before) {
    if (auto r = find_row(name, before)) return *r;
    throw Failure(Util::sprintf("COPY_KIT: no row of kit %s in %s", kit_, name));
  }
  // Cell i of the kit's row (the kit's name is cell 0).
  std::string cell(const std::string& name, const char* before, size_t i) {
    std::vector<std::string> cells = Kit::words(row(name, before));
    if (i >= cells.size())
      throw Failure(Util::sprintf("COPY_KIT: the row of kit %s in %s has no cell %d", kit_, name, i));
    return std::move(cells[i]);
  }
  // The kit's column: found by its name on the column-name line, then its
  // cell of every later line, each followed by a blank.
  std::string column(const std::string& name) {
    // With the column names "A KITX B", KITX has index 1 but is cell 2 of a data line, which opens
    // with its row name: from "ROW 1 5 2" the cell taken is 5.
    const Kit::table lines = Kit::lines(table(name));
    std::optional<size_t> col;
    if (lines.size() > 2) {
      const std::vector<std::string> names = Kit::words(lines[2]);
      for (size_t i = 0; i < names.size() && !col; ++i)
        if (Case_ins::equal_ci(names[i], kit_)) col = i + 1;  // data lines lead with their row name
    }
    // A table of fewer than three lines has no column names and ends here as well.
    if (!col) throw Failure("Unknown kit: " + kit_);
    std::string r;
    for (size_t l = 3; l < lines.size(); ++l) {
      const std::vector<std::string> cells = Kit::words(lines[l]);
      // A short line fails instead of being skipped, since a gap would shift the cells that follow
      // it.
      if (*col >= cells.size())
        throw Failure(Util::sprintf("COPY_KIT: line %d of %s has no cell for kit %s", l + 1, name, kit_));
      r += cells[*col] + " ";
    }
    return r;
  }

 private:
  Load::game& g_;
  std::string kit_;
  std::unordered_map<std::string, std::string> tables_;
};

}  // namespace

// Fills a kit record from the source kit's rows and columns, with the script's changes taking
// precedence, and hands it to ADD_KIT, which does the numbering and the appending.
void run(const context& c, const Act::COPY_KIT& k) {
  const std::string from = subst(k.from), to = subst(k.to);
  std::unordered_map<std::string, std::string> changes;
  for (const auto& ch : k.changes) changes[lower(ch.first)] = ch.second;  // the last one counts
  Kit_source src(*c.game, from);
  const std::string kitlist = "kitlist.2da";
  // The source kit's text for one field, or its change; either names the
  // new kit where it began with the source kit.
  auto field = [&](const std::string& key) {
    if (Util::state.debug_mode) Util::log_and_print("%s ... ", key);
    std::string text;
    if (auto it = changes.find(key); it != changes.end()) {
      text = it->second;
    } else if (key == "clasweap") {
      // A kit without a row in this table gets eight ones; the row starts with the old name, which
      // is replaced further down.
      text = src.find_row("clasweap.2da", "^").value_or(from + " 1 1 1 1 1 1 1 1");
    } else if (key == "weapprof") {
      // column() returns the cells without the name, which the appended column needs in front. The
      // 25stweap text goes without it, because ADD_KIT puts the name in itself.
      text = from + " " + src.column("weapprof.2da");
    } else if (key == "25stweap") {
      text = src.column("25stweap.2da");
    } else if (key == "lower" || key == "mixed" || key == "help") {
      text = src.cell(kitlist, " ", key == "lower" ? 1 : key == "mixed" ? 2 : 3);
    } else if (key == "unusabilities") {
      // Two cells are joined, because ADD_KIT writes f15 as the tail of the KITLIST row.
      text = src.cell(kitlist, " ", 6) + " " + src.cell(kitlist, " ", 7);
    } else if (key == "luabbr") {
      text = src.cell("luabbr.2da", "^", 1);
    } else if (key == "clab") {
      const std::string clab = src.cell(kitlist, " ", 4);
      // Puts the ability table on disk in the override folder, since ADD_KIT copies it from a disk
      // path and not from the game.
      copy_existing(c, {clab + ".2da"}, {});
      text = "override/" + clab + ".2da";
    } else {
      text = src.row(key + ".2da", "^");
    }
    // Renames the row if the old name stands alone at its start: with KITA copied to KITB, "KITA 1
    // 1" becomes "KITB 1 1", while "KITAX 1 1" is left alone.
    if (text.size() > from.size() && text.compare(0, from.size(), from) == 0 &&
        (text[from.size()] == ' ' || text[from.size()] == '\t'))
      text = to + " " + text.substr(from.size() + 1);
    if (Util::state.debug_mode) Util::log_and_print("~%s~\n", text);
    return text;
  };
  // The field must be an integer literal, so a change to one of the three strings has to be a
  // string number as well.
  auto ref = [&](const char* key) -> tlk_string { return Dc::TLK_Index{Util::int32_of_literal(field(key))}; };
  // Fields 1 to 9 of the record, in the order they are taken.
  static const std::pair<const char*, std::string Act::kit_record::*> rows[] = {
      {"clasweap", &Act::kit_record::f2}, {"weapprof", &Act::kit_record::f3}, {"abclasrq", &Act::kit_record::f4},
      {"abclsmod", &Act::kit_record::f5}, {"abdcdsrq", &Act::kit_record::f6}, {"abdcscrq", &Act::kit_record::f7},
      {"dualclas", &Act::kit_record::f8}, {"alignmnt", &Act::kit_record::f9}, {"clab", &Act::kit_record::f10}};
  auto kit = std::make_shared<Act::kit_record>();
  kit->f1 = to;
  for (const auto& r : rows) (*kit).*r.second = field(r.first);
  kit->t1 = ref("lower");
  kit->t2 = ref("mixed");
  kit->t3 = ref("help");
  kit->f15 = field("unusabilities");
  kit->words = Tpg::kit_words(field("25stweap"));
  kit->f17 = field("luabbr");
  nested(c, Act::ADD_KIT{std::move(kit)});
}

// Numbers the track after the last row of SONGLIST.2DA and puts the number in a variable. The
// presence test goes by the file name, not by the name given to the music.
void run(const context& c, const Act::ADD_MUSIC& k) {
  Load::game& g = *c.game;
  const std::string file = Names::basename(subst(k.file));
  if (present(g, "SONGLIST.2DA", file)) {
    auto [n, ext] = Names::split(std::string("SONGLIST.2DA"));
    const std::string text = Load::load_resource("ADD_MUSIC", g, true, n, ext).bytes;
    // Column 2 is where the append below puts the file name, after the number and the music's
    // name.
    const int32_t line = Tphelp::find_table_row(text, 2, Regex::compile("^" + file + "$", true));
    // Takes off the three header lines of the table: a row index of 12 gives 9.
    Var::set_int32(k.name, line - 3);
    Util::log_and_print("\n\nMUS [%s] already present! Skipping!\n\n", file);
    return;
  }
  Util::log_and_print("Adding %s Music ...\n", k.name);
  const int32_t n = get_next_line_number(g, "SONGLIST.2DA");
  if (n > 100 && !Tphelp::check_enhanced_engine(std::string("qv#music"), 20, std::string("0.6.6")))
    throw Failure("The game requires tob_hacks, ToBEx or GemRB to support more than 100 musics.");
  append(c, "SONGLIST.2DA", Util::sprintf("%d %s %s", n, k.name, file));
  copy_from_disk(c, subst(k.file), "music/" + file);
  Var::set_int32(k.name, n);
  Util::log_and_print("Added %s Music\n", k.name);
}

// Adds the projectile to PROJECTL.IDS under its file's base name, which also names the variable
// that receives the number.
void run(const context& c, const Act::ADD_PROJECTILE& k) {
  Load::game& g = *c.game;
  const std::string file = subst(k.file);
  const std::string pro = Names::split(Names::basename(file)).first;
  if (present(g, "PROJECTL.IDS", pro)) {
    // The number a new projectile would have been given: IDS value plus one.
    Var::set_int32(pro, int32_t(uint32_t(ids_value(g, "PROJECTL", pro)) + 1u));
    Util::log_and_print("\n\nPRO [%s] already present! Skipping!\n\n", pro);
    return;
  }
  Util::log_and_print("Adding projectile file %s ...\n", file);
  const std::string missile = subst(k.name);
  nested(c, Act::INCLUDE{{"mw_fix_missile_ids.tpa"}});
  // Taken after the included file has run, so that changes it makes to the tables are counted.
  const int32_t n = get_next_line_number(g, "PROJECTL.IDS");
  append(c, "PROJECTL.IDS", Util::sprintf("%d %s", n, pro));
  // The missile entry is added just for games that have this table, with a number of its own that
  // may differ from the projectile's.
  if (Load::file_exists_in_game(g, "missile.ids")) {
    const int32_t m = get_next_line_number(g, "MISSILE.IDS");
    append(c, "MISSILE.IDS", Util::sprintf("%d %s", m, missile));
  }
  copy_from_disk(c, file, "override/" + Names::basename(file));
  // One above the IDS value, as in the branch for a projectile already present: an entry numbered
  // 300 sets 301.
  Var::set_int32(pro, int32_t(uint32_t(n) + 1u));
  Util::log_and_print("Added projectile file %s\n", file);
}

void run(const context& c, const Act::ADD_AREA_TYPE& k) {
  Load::game& g = *c.game;
  const std::string name = subst(Tppe::eval_pe_str(k.name));
  if (present(g, "AREATYPE.IDS", name)) {
    // A new type's variable is its bit number; an existing one's is too.
    const uint32_t v = uint32_t(ids_value(g, "AREATYPE", name));
    // Finds the lowest bit set in the value: 64 gives 6. The bound of 31 keeps the shift within
    // the width of the type.
    int32_t bit = 0;
    while (bit < 31 && !(v & (1u << bit))) ++bit;
    Var::set_int32(name, v ? bit : 0);
    Util::log_and_print("\n\nArea Type [%s] already present! Skipping!\n\n", name);
    return;
  }
  const std::string text = Load::load_resource("ADD_AREA_TYPE", g, true, "AREATYPE", "IDS").bytes;
  const std::string padded = " " + text + " ";  // the value may also open the file or end it
  // Looks for the first power of two from 1 to 32768 that is not yet in the file. If 1, 2 and 4
  // are taken, i stops at 3: the row gets the value 8 and the variable gets 3. Reaching 16 means
  // that no value is free.
  int32_t i = 0;
  for (; i < 16; ++i) {
    const std::string re = "[ \t\n\r]" + std::to_string(1 << i) + "[ \t\n\r]";
    if (!Regex::search_forward(Regex::compile(re), padded)) break;
  }
  if (i == 16) throw Failure("No space in areatype.ids for " + name);
  append(c, "areatype.ids", Util::sprintf("%d %s", 1 << i, name));
  Var::set_int32(name, i);
  Util::log_and_print("Added Area Type %s\n", name);
}

void run(const context& c, const Act::ADD_2DA& k) {
  Load::game& g = *c.game;
  const std::string name = subst(Tppe::eval_pe_str(k.name));
  if (present(g, k.table, name)) {
    auto [n, ext] = Names::split(k.table);
    const std::string text = Load::load_resource("ADD_2DA", g, true, n, ext).bytes;
    // The row name is column 0, where the append below writes it.
    const int32_t line = Tphelp::find_table_row(text, 0, Regex::compile("^" + name + "$", true));
    Var::set_int32(name, line - 3);
    Util::log_and_print("\n\n%s [%s] already present! Skipping!\n\n", k.table, name);
    return;
  }
  // Counted before the append, so the new row is not included.
  const int32_t number = Tphelp::get_line_count(k.table, g);
  int32_t ref = 0;
  try {
    const tlk_string r = Dc::resolve_tlk_string_internal(true, true, g, k.text);
    ref = std::get<Dc::TLK_Index>(r).index;
  } catch (const Exn&) {
    Util::log_and_print("ERROR: cannot resolve SAY patch\n");
    throw Failure("resolve");
  }
  append(c, k.table, Util::sprintf("%s %d", name, ref));
  Var::set_int32(name, number);
  Util::log_and_print("Added %s %s\n", k.table, name);
}

// Passes its arguments to the macro QV#ADD_SPELL through variables and patch macros, so these must
// be in place before the launch; the macro's result comes back in qv#newcode.
void run(const context& c, const Act::ADD_SPELL& k) {
  Util::log_and_print("Adding spell %s\n", k.ids_name);
  const std::string file = subst(k.file), ident = subst(k.ids_name);
  nested(c, Act::INCLUDE{{"add_spell.tpa"}});
  if (k.if_existing) nested(c, Act::DEFINE_PATCH_MACRO{"QV#ADD_SPELL_PLE", {}, *k.if_existing});
  if (k.on_disable) nested(c, Act::DEFINE_PATCH_MACRO{"QV#ADD_SPELL_PLD", {}, *k.on_disable});
  nested(c, Act::DEFINE_PATCH_MACRO{"QV#ADD_SPELL_PL", {}, k.patches});
  Var::set_int32("qv#type", Tppe::eval_pe("", *c.game, k.type));
  Var::set_int32("qv#level", Tppe::eval_pe("", *c.game, k.level));
  // Set to 0 or 1 on each call, so the flags of an earlier ADD_SPELL do not carry over when an
  // optional block is left out.
  Var::set_int32("qv#use_pld", k.on_disable ? 1 : 0);
  Var::set_int32("qv#use_ple", k.if_existing ? 1 : 0);
  Var::set_string("qv#identifier", ident);
  Var::set_string("qv#source_file", file);
  nested(c, Act::LAUNCH_ACTION_MACRO{"QV#ADD_SPELL"});
  // Copies the result into a variable named after the spell's identifier, which is how the script
  // gets the spell's code.
  Var::set_string(ident, Var::get_string_exact("%qv#newcode%"));
  Util::log_and_print("Added spell %s\n", ident);
}

}  // namespace Tpaction
