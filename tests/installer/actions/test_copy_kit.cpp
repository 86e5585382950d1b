// COPY_KIT: a new kit made from an existing kit's rows and the changes
// given, added as ADD_KIT adds one.
#include <gtest/gtest.h>

#include "core/var.hpp"
#include "gamedata/formats.hpp"
#include "gamedata/load.hpp"
#include "installer/generators/kit.hpp"
#include "script/dc.hpp"
#include "support/action_env.hpp"
#include "support/file_helpers.hpp"
#include "support/kit_builder.hpp"

namespace {

using Fixture::Action_env;
using Fixture::read_file;

const std::string clab = "2DA V1.0\r\n****\r\n  LEVEL1\r\nABILITY1 GA_SPWI101\r\n";

// BERSERKERX comes first in every table, so a kit found by a prefix of its
// name would take its rows; BERSERKER has no CLASWEAP row.
std::vector<std::pair<std::string, std::string>> kit_game_tables() {
  auto kit = [](int number, const char* name, int32_t ref, const char* ability, const char* abbr,
                std::vector<std::string> weapprof, std::vector<std::string> stweap) {
    Fixture::Kit_spec k;
    k.number = number;
    k.name = name;
    k.lower = ref;
    k.mixed = ref + 1;
    k.help = ref + 2;
    k.ability = ability;
    k.abbr = abbr;
    k.weapprof = std::move(weapprof);
    k.stweap = std::move(stweap);
    return k;
  };
  Fixture::Kit_spec b = kit(2, "BERSERKER", 10, "CLABFI02", "Be", {"2", "1", "0"}, {"3", "$", "1"});
  b.unusable = "0x00008000";
  auto tables = Fixture::kit_tables({kit(1, "BERSERKERX", 1, "CLABFI01", "Bx", {"5", "5", "5"}, {"6", "6", "6"}), b});
  for (auto& [path, text] : tables) {
    if (path == "Override/KITLIST.2DA")  // rows as the games write them: blanks after the number
      for (char& ch : text)
        if (ch == '\t') ch = ' ';
    if (path == "Override/CLASWEAP.2DA") text.erase(text.find("BERSERKER  0 2 1\n"), 17);
  }
  tables.push_back({"Override/KIT.IDS", "IDS V1.0\r\n0x4001 BERSERKERX\r\n0x4002 BERSERKER\r\n"});
  return tables;
}

Fixture::Game_spec kit_game() {
  Fixture::Game_spec spec = Fixture::default_game();
  for (auto& t : kit_game_tables()) spec.loose.push_back(t);
  spec.archives.at(0).files.push_back({"CLABFI02", Formats::Type::twoda, clab});
  return spec;
}

// The table as it was, with the row appended (APPEND writes CR LF lines).
std::string appended(const std::string& table, const std::string& row) {
  std::string old;
  for (const auto& [path, text] : kit_game_tables())
    if (path == "Override/" + table) old = text;
  std::string r;
  for (const std::string& l : Kit::lines(old)) r += l + "\r\n";
  return r + row + "\r\n";
}

std::vector<std::string> column(const std::string& file, const std::string& kit) {
  return Kit::get_col(Kit::lines(read_file(file)), kit);
}

TEST(CopyKit, EveryTableGetsTheNewKitsRows) {
  Action_env e(kit_game());
  e.run("COPY_KIT ~BERSERKER~ ~NEWKIT~ (alignmnt ~BERSERKER\t7 7~ LOWER ~77~ luabbr ~Nk~ luabbr ~Nw~)");
  EXPECT_EQ(Var::get_int32("%NEWKIT%"), 3);
  // Rows found by the kit's own name; a change naming the source kit names
  // the new one; a kit without a CLASWEAP row gets ones.
  EXPECT_EQ(read_file("Override/CLASWEAP.2DA"), appended("CLASWEAP.2DA", "NEWKIT 1 1 1 1 1 1 1 1"));
  EXPECT_EQ(read_file("Override/ABCLASRQ.2DA"), appended("ABCLASRQ.2DA", "NEWKIT  1 2 1"));
  EXPECT_EQ(read_file("Override/ABCLSMOD.2DA"), appended("ABCLSMOD.2DA", "NEWKIT  2 2 1"));
  EXPECT_EQ(read_file("Override/ABDCDSRQ.2DA"), appended("ABDCDSRQ.2DA", "NEWKIT  3 2 1"));
  EXPECT_EQ(read_file("Override/ABDCSCRQ.2DA"), appended("ABDCSCRQ.2DA", "NEWKIT  4 2 1"));
  EXPECT_EQ(read_file("Override/ALIGNMNT.2DA"), appended("ALIGNMNT.2DA", "NEWKIT 7 7"));
  EXPECT_EQ(read_file("Override/DUALCLAS.2DA"), appended("DUALCLAS.2DA", "NEWKIT  6 2 1"));
  EXPECT_EQ(read_file("Override/KIT.IDS"), appended("KIT.IDS", "0x4003 NEWKIT"));
  EXPECT_EQ(read_file("Override/LUABBR.2DA"), appended("LUABBR.2DA", "NEWKIT\t\t Nw"));
  // The realigned tables, by their cells.
  const Kit::table kits = Kit::lines(read_file("Override/KITLIST.2DA"));
  EXPECT_EQ(Kit::words(kits.back()),
            (std::vector<std::string>{"3", "NEWKIT", "77", "11", "12", "clabfi02", "2", "0x00008000", "2"}));
  EXPECT_EQ(column("Override/WEAPPROF.2DA", "NEWKIT"), (std::vector<std::string>{"2", "1", "0"}));
  EXPECT_EQ(column("Override/WEAPPROF.2DA", "BERSERKER"), (std::vector<std::string>{"2", "1", "0"}));
  // The source's "$" cell is left empty.
  EXPECT_EQ(column("Override/25STWEAP.2DA", "NEWKIT"), (std::vector<std::string>{"3", "1"}));
  // The ability table copied out of the archive under its own name.
  EXPECT_EQ(read_file("Override/CLABFI02.2da"), clab);
  EXPECT_NE(e.printed().find("Added NEWKIT Kit"), std::string::npos);
}

// A source kit no table knows fails before anything is written; a failure
// inside the kit's table actions leaves what ran before it to the records.
// Either way the translation table and the allowed-missing list are as they
// were, and undoing the records restores the folder byte for byte.
TEST(CopyKit, FailuresLeaveStateAndFolderAsTheyWere) {
  const struct {
    const char* action;
    const char* error;
  } cases[] = {
      {"COPY_KIT ~NOSUCH~ ~NEWKIT~ ()", "Failure(\"Unknown kit: NOSUCH\")"},
      {"COPY_KIT ~NOSUCH~ ~NEWKIT~ (weapprof ~NOSUCH 1 2 3~ abclasrq ~NOSUCH 1~)",
       "Failure(\"COPY_KIT: no row of kit NOSUCH in abclsmod.2da\")"},
      {"COPY_KIT ~BERSERKER~ ~NEWKIT~ (25stweap ~1 2~)",
       "Failure(\"cannot set column-wise to 25STWEAP.2DA\")"},
  };
  for (const auto& t : cases) {
    Action_env e(kit_game());
    const auto before = e.snapshot();
    const size_t depth = Dc::state.trans_stack.size();
    const std::vector<std::string> allowed = Load::settings.allowed_missing;
    EXPECT_EQ(e.run_failing(t.action), t.error) << t.action;
    EXPECT_EQ(Dc::state.trans_stack.size(), depth) << t.action;
    EXPECT_EQ(Load::settings.allowed_missing, allowed) << t.action;
    Fixture::undo_records(e.backup_root(), e.component());
    EXPECT_EQ(e.snapshot(), before) << t.action;
  }
}

}  // namespace
