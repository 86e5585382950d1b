// The small library texts run as a component would run them: unique file
// names, spell-number conversions, the factorial and file-size macros, the
// music-limit table, and the library surviving CLEAR_CODES / CLEAR_INLINED.
#include <gtest/gtest.h>

#include <cctype>

#include "core/case_ins.hpp"
#include "core/var.hpp"
#include "installer/library/tph.hpp"
#include "installer/state/tpstate.hpp"
#include "support/file_helpers.hpp"
#include "support/library_env.hpp"

namespace {

using Fixture::Library_env;
using Fixture::read_file;

std::string svar(const std::string& n) { return Var::get_string_exact("%" + n + "%"); }
int32_t ivar(const std::string& n) { return Var::get_int32("%" + n + "%"); }

TEST(Base36, DigitsAndBounds) {
  Library_env e;
  const std::pair<int, const char*> cases[] = {{0, "0000"}, {35, "000z"}, {36, "0010"}, {36 * 36 * 36 * 36 - 1, "zzzz"}};
  for (const auto& [v, want] : cases) {
    e.run("OUTER_PATCH ~~ BEGIN LPF BASE36 INT_VAR value = " + std::to_string(v) + " RET b = base36 END END");
    EXPECT_EQ(svar("b"), want) << v;
  }
  EXPECT_NE(e.run_failing("OUTER_PATCH ~~ BEGIN LPF BASE36 INT_VAR value = 36 ** 4 END END")
                .find("BASE36 called on 1679616 (out of bounds 0 <= x < 36 **4)"),
            std::string::npos);
  EXPECT_NE(e.run_failing("OUTER_PATCH ~~ BEGIN LPF BASE36 INT_VAR value = 0 - 1 END END").find("BASE36 called on -1"),
            std::string::npos);
}

// The action form hands its parameters on evaluated: a second base gets a
// number of its own, and a call without an extension fails.
TEST(GetUniqueFileName, StableInOneRunAndAcrossRuns) {
  Library_env e;
  e.run("LAF GET_UNIQUE_FILE_NAME STR_VAR extension = ~itm~ base = ~sword~ RET a = filename END");
  e.run("LAF GET_UNIQUE_FILE_NAME STR_VAR extension = ~itm~ base = ~shield~ RET b = filename END");
  e.run("LAF GET_UNIQUE_FILE_NAME STR_VAR extension = ~itm~ base = ~sword~ RET c = filename END");
  EXPECT_EQ(svar("a"), "__0000");
  EXPECT_EQ(svar("b"), "__0001");
  EXPECT_EQ(svar("c"), "__0000");
  const std::string registry = read_file("Override/get_unique_filename_itm.ids");
  EXPECT_NE(registry.find("0 sword"), std::string::npos);
  EXPECT_NE(registry.find("1 shield"), std::string::npos);
  // A later run reads the registry the first one left.
  Var::clear_var();
  e.run("CLEAR_IDS_MAP");
  e.run("LAF GET_UNIQUE_FILE_NAME STR_VAR extension = ~itm~ base = ~shield~ RET d = filename END");
  EXPECT_EQ(svar("d"), "__0001");
}

TEST(GetUniqueFileName, SkipsNamesTheGameHasAndNeedsAnExtension) {
  Library_env e(Fixture::game_with({{"__0000.spl", "x"}}));
  e.run("OUTER_PATCH ~~ BEGIN LPF GET_UNIQUE_FILE_NAME STR_VAR extension = ~spl~ base = ~bolt~ RET f = filename END END");
  EXPECT_EQ(svar("f"), "__0001");
  EXPECT_NE(e.run_failing("LAF GET_UNIQUE_FILE_NAME STR_VAR base = ~x~ END")
                .find("GET_UNIQUE_FILE_NAME requires to define the extension variable."),
            std::string::npos);
}

TEST(SpellIds, Conversions) {
  Library_env e(Fixture::game_with({{"SPELL.IDS", "IDS V1.0\r\n2112 WIZARD_MAGIC_MISSILE\r\n1005 CLERIC_BLESS\r\n"}}));
  e.run("LAF RES_NAME_OF_SPELL_NUM INT_VAR spell_num = 2112 RET r = spell_res n = spell_name END");
  EXPECT_EQ(svar("r"), "SPWI112");
  EXPECT_EQ(svar("n"), "WIZARD_MAGIC_MISSILE");
  e.run("LAF RES_NAME_OF_SPELL_NUM INT_VAR spell_num = 1005 RET r = spell_res END");
  EXPECT_EQ(svar("r"), "SPPR005");
  e.run("LAF RES_NUM_OF_SPELL_NAME STR_VAR spell_name = ~CLERIC_BLESS~ RET r = spell_res n = spell_num END");
  EXPECT_EQ(svar("r"), "SPPR005");
  EXPECT_EQ(ivar("n"), 1005);
  e.run("LAF NAME_NUM_OF_SPELL_RES STR_VAR spell_res = ~SPWI112~ RET n = spell_num s = spell_name END");
  EXPECT_EQ(ivar("n"), 2112);
  EXPECT_EQ(svar("s"), "WIZARD_MAGIC_MISSILE");
  EXPECT_NE(e.run_failing("LAF RES_NAME_OF_SPELL_NUM INT_VAR spell_num = 999 END").find("Invalid spell number: 999"),
            std::string::npos);
  EXPECT_NE(e.run_failing("LAF RES_NUM_OF_SPELL_NAME STR_VAR spell_name = ~NOPE~ END").find("Invalid spell number: -1"),
            std::string::npos);
  EXPECT_NE(e.run_failing("LAF NAME_NUM_OF_SPELL_RES STR_VAR spell_res = ~SPWI11~ END")
                .find("Invalid spell resource: SPWI11"),
            std::string::npos);
}

TEST(QvMacros, Factorial) {
  Library_env e;
  for (const auto& [n, want] : {std::pair{1, 1}, {2, 2}, {5, 120}}) {
    e.run("OUTER_SET qv#factorial_result = 1 OUTER_SET qv#factorial_index = " + std::to_string(n) +
          " OUTER_PATCH ~~ BEGIN LAUNCH_PATCH_MACRO qv#factorial END");
    EXPECT_EQ(ivar("qv#factorial_result"), want) << n;
    EXPECT_EQ(ivar("qv#factorial_index"), n);
  }
}

TEST(QvMacros, FixFileSizeOncePerCategory) {
  Library_env e(Fixture::game_with({{"bad1.bam", "x"}, {"good.bam", std::string(100, 'g')}, {"fixed.bam", "FIXED"}}));
  const std::string run =
      "OUTER_SPRINT qv#fix_file_size_category ~bam~ OUTER_SPRINT qv#fix_file_size_regexp ~^.*\\.bam$~ "
      "OUTER_SET qv#fix_file_size_min = 10 OUTER_SPRINT qv#fix_file_size_target ~fixed.bam~ "
      "LAUNCH_ACTION_MACRO qv#fix_file_size";
  e.run(run);
  EXPECT_EQ(read_file("Override/bad1.bam"), "FIXED");
  EXPECT_EQ(read_file("Override/good.bam"), std::string(100, 'g'));
  std::string list = read_file("Override/qv#removedFbam.txt");
  for (char& ch : list) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_NE(list.find("bad1.bam"), std::string::npos);
  // A second run of the category changes nothing.
  Fixture::write_file("Override/bad1.bam", "y");
  e.run(run);
  EXPECT_EQ(read_file("Override/bad1.bam"), "y");
}

TEST(PrettyPrint, ColumnHeadersOverTheirColumns) {
  Library_env e;
  const std::string table =
      "2DA V1.0\r\n0\r\n        COL_A  B   LONGCOLUMN\r\nROW1 1 2 3\r\nLONGERROWNAME 10 20 30\r\n";
  // Every word but a line's last padded to the longest word plus one blank;
  // the header row moved right by the width of the row names' column.
  const std::string want =
      "2DA           V1.0\n"
      "0\n"
      "              COL_A         B             LONGCOLUMN\n"
      "ROW1          1             2             3\n"
      "LONGERROWNAME 10            20            30\n";
  EXPECT_EQ(e.patch("t.2da", table, "PRETTY_PRINT_2DA"), want);
  // A table laid out already stays as it is.
  EXPECT_EQ(e.patch("t.2da", want, "PRETTY_PRINT_2DA"), want);
  // The header row found by the indent given.
  EXPECT_EQ(e.patch("u.2da", "2DA V1.0\r\n0\r\nx\r\nA B\r\nR 1 2\r\n", "PRETTY_PRINT_2DA (3)"),
            "2DA  V1.0\n0\nx\n     A    B\nR    1    2\n");
}

TEST(TobHacks, NoExecutablePatchOffered) {
  Library_env e;
  EXPECT_EQ(ivar("qv#music_count"), 0);
  EXPECT_EQ(ivar("qv#music_address_1"), 0xcc6f7);
  EXPECT_EQ(ivar("qv#music_address_4"), 0x5e20b4);
}

TEST(Library, QuietIncludeAndBackAfterClears) {
  Library_env e;
  e.run("CLEAR_INLINED CLEAR_CODES");
  EXPECT_NE(e.printed().find("Clearing the macros."), std::string::npos);
  // The definitions are back, read from the texts served again.
  e.run("OUTER_PATCH ~~ BEGIN LPF BASE36 INT_VAR value = 37 RET b = base36 END END");
  EXPECT_EQ(svar("b"), "0011");
}

// Each text is parsed once per run: later inclusions, CLEAR_CODES's among
// them, run the cached trees (REINCLUDE alone parses again).
TEST(Library, TextsParsedOncePerRun) {
  Library_env e;
  const auto& cache = Tpstate::globals.action_file_cache;
  std::vector<const void*> trees;
  for (const auto& n : Tph::auto_names()) trees.push_back(cache.at(n).front().get());
  std::string again = "INCLUDE";
  for (const auto& n : Tph::auto_names()) again += " ~" + n + "~";
  e.run("CLEAR_CODES " + again);
  for (size_t i = 0; i < trees.size(); ++i) EXPECT_EQ(cache.at(Tph::auto_names()[i]).front().get(), trees[i]);
  e.run("REINCLUDE ~g_macros.tpa~");
  EXPECT_NE(cache.at("g_macros.tpa").front().get(), trees[4]);
}

}  // namespace
