// APPEND, APPEND_COL, SET_COL and the row and column counters on text
// tables, and the game-table registrations built on them.
#include <gtest/gtest.h>

#include "core/context.hpp"
#include "core/var.hpp"
#include "gamedata/formats.hpp"
#include "installer/values/tphelp_engine.hpp"
#include "support/action_env.hpp"
#include "support/console_capture.hpp"
#include "support/file_helpers.hpp"
#include "support/text_builder.hpp"

namespace {

using Fixture::Action_env;
using Fixture::read_file;
using Fixture::twoda_text;
using Fixture::write_file;
namespace Type = Formats::Type;

// Changes small 2DA and IDS tables through actions and checks the exact text that results, along
// with the numbers handed back in variables. with() puts the starting tables into the override
// folder of a default game, an Action_env is built on that, and the tests run scripts or call
// Tpaction functions directly. The ADD_ actions are checked in two situations: a new entry gets
// the next free number, and one already present must yield the number it has. Line ends and blank
// cells are part of the expected text, so a change in spacing shows up as a failure.
int32_t ivar(const std::string& name) { return Var::get_int32("%" + name + "%"); }

// Takes pairs of bare file name and text. It has to be called before the Action_env exists, since
// the environment lays out its folder from the spec it is given.
Fixture::Game_spec with(std::vector<std::pair<std::string, std::string>> loose) {
  Fixture::Game_spec spec = Fixture::default_game();
  for (auto& [n, t] : loose) spec.loose.push_back({"Override/" + n, t});
  return spec;
}

const std::string table = twoda_text("0", {"A", "B"}, {{"ROW1", {"1", "2"}}, {"ROW2", {"3", "4"}}});

TEST(Append, JoinsLinesWithCrLfAndDropsBlankLines) {
  // The table mixes LF with CR LF, has two blank lines and no line end after its last row. Without
  // closing that row first, the new one would be joined onto it.
  Action_env e(with({{"T.2DA", "2DA V1.0\n\n0\r\n\r\n   A  B\r\nR 1 2"}}));
  e.run("APPEND ~t.2da~ ~R2 3 4~");
  EXPECT_EQ(read_file("Override/T.2DA"), "2DA V1.0\r\n0\r\n   A  B\r\nR 1 2\r\nR2 3 4\r\n");
  EXPECT_NE(e.printed().find("Appended text to [t.2da]"), std::string::npos);
}

TEST(Append, KeepCrLfTurnsLineFeedsIntoCrLf) {
  Action_env e;
  write_file("notes.txt", "old\n");
  e.run("APPEND_OUTER ~notes.txt~ ~one\ntwo~ KEEP_CRLF");
  // The old text is kept as it is, LF included. A CR LF goes between it and the new text, which
  // here leaves a blank line because the old text already ended its line.
  EXPECT_EQ(read_file("notes.txt"), "old\n\r\none\r\ntwo\r\n");
  write_file("empty.txt", "x\r\n");
  // Empty text adds a single CR LF, not one before and one after.
  e.run("APPEND_OUTER ~empty.txt~ ~~ KEEP_CRLF");
  EXPECT_EQ(read_file("empty.txt"), "x\r\n\r\n");
}

TEST(Append, ConstraintsAndForms) {
  Action_env e(with({{"T.2DA", table}}));
  // Neither constraint lets the text in: "absent" is not in the table, and ~row1~ does match ROW1
  // because case is ignored.
  e.run("APPEND ~t.2da~ ~NOPE~ IF ~absent~\nAPPEND ~t.2da~ ~NOPE~ UNLESS ~row1~");
  EXPECT_EQ(read_file("Override/T.2DA"), table);
  e.run("APPEND - ~t.2da~ ~ROW3 5 6~");
  EXPECT_EQ(read_file("Override/T.2DA"), table);
  ASSERT_NE(Util::find_inlined("override/t.2da"), nullptr);
  EXPECT_NE(Util::find_inlined("override/t.2da")->find("ROW3 5 6\r\n"), std::string::npos);
}

TEST(AppendCol, LeadingEmptyCellsAndDollarCells) {
  Action_env e(with({{"T.2DA", table}}));
  // The table has five lines: two are covered by the count of empty leading cells and three by the
  // items C, $ and 9. The $ stands for an empty cell, so ROW1 gets only a trailing space.
  e.run("APPEND_COL ~t.2da~ ~C $ 9~ 2");
  EXPECT_EQ(read_file("Override/T.2DA"),
            "2DA V1.0 \r\n0 \r\n    A    B C\r\nROW1  1  2 \r\nROW2  3  4 9\r\n");
  // Without a count of leading cells, two items are set against five lines. The numbers must agree
  // exactly or the action fails.
  EXPECT_NE(e.run_failing("APPEND_COL ~t.2da~ ~too few~").find("cannot append column-wise to t.2da"),
            std::string::npos);
  EXPECT_NE(e.printed().find("there are 5 lines in t.2da but I was only given 2 things"), std::string::npos);
}

TEST(SetCol, PadsCellsAndSetsTheColumn) {
  Action_env e(with({{"T.2DA", table}}));
  // The action is built by hand instead of being parsed from script text. Column 2, counted from
  // 0, is B in the data rows, so ROW1 1 2 becomes ROW1 1 x. The heading line has no row label, so
  // NAME replaces B as its second cell.
  Tp::tp_action a = Tp::mk_action(
      Tp::Act::SET_COL{"T.2DA", "$ $ NAME x y", Tp::mk_pe(Tp::Pe::Int32{2}), {}, true, Tp::backup_mode::none});
  Tpaction::process_action_real(e.context(), a);
  // Cells are filled with blanks to 20 characters. The helper holds only for strings up to that
  // length, since the subtraction is unsigned.
  auto pad = [](const std::string& s) { return s + std::string(20 - s.size(), ' '); };
  EXPECT_EQ(read_file("Override/T.2DA"),
            pad("2DA") + pad("V1.0") + pad("") + "\r\n" + pad("0") + pad("") + "\r\n" + pad("A") + pad("NAME") +
                "\r\n" + pad("ROW1") + pad("1") + pad("x") + "\r\n" + pad("ROW2") + pad("3") + pad("y") + "\r\n");
}

TEST(Counters, NextLineAndColumn) {
  Action_env e(with({{"N.IDS", "IDS V1.0\r\n0 ZERO\r\n4 FOUR\r\nxyz\r\n"},
                     {"W.2DA", twoda_text("0", {"A", "B", "C"}, {{"R", {"1", "2", "3"}}, {"S", {"4", "5", "6"}}, {"T", {"7", "8", "9"}}})},
                     {"BAD.2DA", "no numbers\r\n"}}));
  // The line "xyz" has no number and is passed over, so the count goes on from 4 and gives 5.
  EXPECT_EQ(Tpaction::get_next_line_number(e.game(), "N.IDS"), 5);
  // Three values follow the row label, and with columns counted from 0 the next one is 3.
  EXPECT_EQ(Tpaction::get_next_col_number(e.game(), "W.2DA"), 3);
  // These functions are called directly and not through run, so their messages are captured here.
  Fixture::capture_stdout();
  EXPECT_THROW(Tpaction::get_next_line_number(e.game(), "BAD.2DA"), Failure);
  EXPECT_THROW(Tpaction::get_next_col_number(e.game(), "BAD.2DA"), Failure);
  const std::string out = Fixture::captured_stdout();
  EXPECT_NE(out.find("ERROR: cannot find line numbers in BAD.2DA"), std::string::npos);
  EXPECT_NE(out.find("ERROR: cannot find col numbers in BAD.2DA"), std::string::npos);
}

// A KITLIST.2DA whose last row is numbered last.
std::string kitlist(int last) {
  return "2DA V1.0\r\n*\r\n   ROWNAME LOWER MIXED HELP FILE UNUSABLE\r\n" + std::to_string(last) +
         "  BERSERKER 1 2 3 CLABFI02 0x4000 2\r\n";
}

TEST(AddKit, AlreadyPresentTakesTheKitIdsValue) {
  Action_env e(with({{"KITLIST.2DA", kitlist(1)}, {"KIT.IDS", "IDS V1.0\r\n0x4001 BERSERKER\r\n"}}));
  const auto before = e.snapshot();
  e.run("ADD_KIT ~BERSERKER~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ SAY ~a~ SAY ~b~ SAY ~c~");
  // 0x4001 in KIT.IDS stands for kit 1. The unchanged snapshot shows that skipping writes nothing.
  EXPECT_EQ(ivar("BERSERKER"), 1);
  EXPECT_NE(e.printed().find("Kit [BERSERKER] already present! Skipping!"), std::string::npos);
  EXPECT_EQ(e.snapshot(), before);
}

TEST(AddKit, LimitsOnTheKitNumber) {
  const std::string add = "ADD_KIT ~NEWKIT~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ ~~ SAY ~a~ SAY ~b~ SAY ~c~";
  {
    Action_env e(with({{"KITLIST.2DA", kitlist(1280)}}));
    EXPECT_NE(e.run_failing(add).find("more than 1280 kits"), std::string::npos);
  }
  {
    Action_env e(with({{"KITLIST.2DA", kitlist(256)}}));
    // The engine found is remembered between calls. It is forgotten here so that an earlier test
    // cannot decide the outcome, and again at the end so that this one does not affect later
    // tests.
    Tphelp::clear_engine_cache();
    EXPECT_NE(e.run_failing(add).find("requires ToBEx or GemRB to support more than 256 kits"), std::string::npos);
    write_file("tobex_ini/tobexver.txt", "25");
    // The action may still fail for another reason with these empty arguments; only the message
    // about 256 kits must be gone.
    EXPECT_EQ(e.run_failing(add).find("256 kits"), std::string::npos);
    Tphelp::clear_engine_cache();
  }
}

TEST(AddProjectile, NewAndPresentGetTheSameMeaning) {
  Action_env e(with({{"PROJECTL.IDS", "IDS V1.0\r\n1 ARROW\r\n2 BOLT\r\n"},
                     {"MISSILE.IDS", "IDS V1.0\r\n0 None\r\n1 Arrow\r\n"}}));
  write_file("mymod/FIREBALL.PRO", "PRO bytes");
  e.run("ADD_PROJECTILE ~mymod/FIREBALL.PRO~");
  // The variable is one more than the PROJECTL.IDS number: the last row is 2, the new one 3, the
  // variable 4. The second run finds row 3 and must arrive at 4 again.
  EXPECT_EQ(ivar("FIREBALL"), 4);
  EXPECT_NE(read_file("Override/PROJECTL.IDS").find("\r\n3 FIREBALL\r\n"), std::string::npos);
  EXPECT_NE(read_file("Override/MISSILE.IDS").find("\r\n2 FIREBALL\r\n"), std::string::npos);
  EXPECT_EQ(read_file("Override/FIREBALL.PRO"), "PRO bytes");
  e.run("ADD_PROJECTILE ~mymod/FIREBALL.PRO~");
  EXPECT_NE(e.printed().find("PRO [FIREBALL] already present!"), std::string::npos);
  EXPECT_EQ(ivar("FIREBALL"), 4);
}

TEST(AddProjectile, WithoutMissileIdsOnlyProjectl) {
  Action_env e(with({{"PROJECTL.IDS", "IDS V1.0\r\n1 ARROW\r\n"}}));
  write_file("mymod/ICE.PRO", "x");
  e.run("ADD_PROJECTILE ~mymod/ICE.PRO~");
  // The new row is 2 and the variable 3, the same step of one without MISSILE.IDS, which must not
  // be created either.
  EXPECT_EQ(ivar("ICE"), 3);
  EXPECT_FALSE(Case_ins::exists("override/missile.ids"));
}

TEST(AddAreaType, BitNumbersForNewAndPresent) {
  Action_env e(with({{"AREATYPE.IDS", "IDS V1.0\r\n1 OUTDOOR\r\n2 DAYNIGHT\r\n8 EXTENDED\r\n"}}));
  e.run("ADD_AREA_TYPE ~HAUNTED~");
  // The variable holds the bit's position, the table its value. With 1, 2 and 8 taken, the lowest
  // free value is 4, which is bit 2; EXTENDED at 8 is bit 3.
  EXPECT_EQ(ivar("HAUNTED"), 2);
  EXPECT_NE(read_file("Override/AREATYPE.IDS").find("\r\n4 HAUNTED\r\n"), std::string::npos);
  e.run("ADD_AREA_TYPE ~EXTENDED~");
  EXPECT_EQ(ivar("EXTENDED"), 3);
}

TEST(AddAreaType, FullTableFails) {
  std::string ids = "IDS V1.0\r\n";
  // The values 1 to 32768 fill all 16 bits, leaving none for another type.
  for (int i = 0; i < 16; ++i) ids += std::to_string(1 << i) + " T" + std::to_string(i) + "\r\n";
  Action_env e(with({{"AREATYPE.IDS", ids}}));
  EXPECT_EQ(e.run_failing("ADD_AREA_TYPE ~MORE~"), "Failure(\"No space in areatype.ids for MORE\")");
}

TEST(AddSchool, NumberedAfterTheRows) {
  Action_env e(with({{"MSCHOOL.2DA", twoda_text("0", {"RES_REF"}, {{"NONE", {"0"}}, {"ABJURER", {"1"}}})}}));
  e.run("ADD_SCHOOL ~DREAMER~ ~Dreaming~");
  // Rows are counted from 0: NONE is 0, ABJURER 1 and the new one 2. The 3 in the written row is
  // the cell's content, not this number.
  EXPECT_EQ(ivar("DREAMER"), 2);
  EXPECT_NE(read_file("Override/MSCHOOL.2DA").find("\r\nDREAMER 3\r\n"), std::string::npos);
  e.run("ADD_SCHOOL ~ABJURER~ ~Abjuring~");
  EXPECT_EQ(ivar("ABJURER"), 1);
}

TEST(AddMusic, AppendsAndCopies) {
  Action_env e(with({{"SONGLIST.2DA", "2DA V1.0\r\n*\r\n   NAME RESOURCE\r\n0 BLANK ****\r\n1 FIGHT FIGHT.MUS\r\n"}}));
  write_file("mymod/calm.mus", "music");
  // Writing this file creates the music folder that ADD_MUSIC copies into.
  write_file("music/keep", "");
  e.run("ADD_MUSIC ~calm~ ~mymod/calm.mus~");
  EXPECT_EQ(ivar("calm"), 2);
  EXPECT_EQ(read_file("music/calm.mus"), "music");
  // The song is recognised by its resource FIGHT.MUS, not by the name given, so the existing
  // number 1 is returned. No such file was written to mymod, so nothing may be copied here.
  e.run("ADD_MUSIC ~again~ ~mymod/FIGHT.MUS~");
  EXPECT_EQ(ivar("again"), 1);
}

}  // namespace
