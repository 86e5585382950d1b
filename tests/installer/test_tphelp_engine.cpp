// Prompt texts, version comparison, compiled-script bodies, table readers
// and the raised-limit engine check with its cache.
#include <gtest/gtest.h>


#include "support/console_capture.hpp"
#include "core/files.hpp"
#include "core/var.hpp"
#include "installer/values/tphelp_engine.hpp"
#include "support/file_helpers.hpp"
#include "support/value_env.hpp"

namespace {

struct HelpTest : ::testing::Test {
  Fixture::Value_env env;
};

std::string text_of(int32_t n) {
  Load::game g = Load::load_null_game();
  return Dc::single_string_of_tlk_string(g, Dc::Trans_String{n});
}

TEST_F(HelpTest, PromptTexts) {
  Tphelp::init_default_strings();
  EXPECT_EQ(text_of(-1000), "The %TP2_FILE_NAME% mod has");
  EXPECT_EQ(text_of(-1039).substr(0, 28), "[A]sk about each component, ");
  for (int32_t n : {-1019, -1032, -1033}) EXPECT_EQ(text_of(n).size(), 27u) << n;
  EXPECT_EQ(text_of(-1019), "SUCCESSFULLY INSTALLED     ");
  // A translation loaded later replaces the English word.
  Dc::add_trans_strings({{-1016, Dc::local_string("Installation")}});
  EXPECT_EQ(text_of(-1016), "Installation");
  Tphelp::init_default_strings();
  EXPECT_EQ(text_of(-1016), "Installing");
}

TEST_F(HelpTest, VersionGreater) {
  struct row {
    const char *installed, *minimum;
    bool want;
  };
  const row rows[] = {
      {"0.6.6", "0.6.6", true}, {"0.7", "0.6.6", true},   {"0.6.6\n", "0.6.6", true},
      {"0.6.6.1", "0.6.6", true}, {"0.6", "0.6.6", false}, {"0.6.5.9", "0.6.6", false},
      {"1.0.0", "1", true},      {" 1 . 2 ", "1.10", false},
  };
  Fixture::capture_stdout();
  for (const auto& r : rows) EXPECT_EQ(Tphelp::version_greater(r.installed, r.minimum), r.want) << r.installed;
  EXPECT_THROW(Tphelp::version_greater("0.x", "0.6"), Failure);
  const std::string out = Fixture::captured_stdout();
  EXPECT_NE(out.find("compare 1 0\ncompare 0 0\ncompare 6 6\ncompare 0 6\n"), std::string::npos);
}

TEST_F(HelpTest, BodyOfScript) {
  struct row {
    const char *bcs, *want;
  };
  const row rows[] = {
      {"", ""},
      {"SC\nSC\n", ""},
      {"SC\nCR\nCO\nCO\nCR\nSC\n", "CR\nCO\nCO\nCR"},
      {"SC\nXSC", ""},  // the closing line at once: no negative cut
  };
  for (const auto& r : rows) EXPECT_EQ(Tphelp::body_of_script(r.bcs), r.want) << r.bcs;
  Fixture::capture_stdout();
  for (const char* bad : {"no line feed S", "S\nxyz", "SC\nabc"}) EXPECT_THROW(Tphelp::body_of_script(bad), Failure) << bad;
  EXPECT_NE(Fixture::captured_stdout().find("ERROR: not a BCS script\n"), std::string::npos);
}

TEST_F(HelpTest, TableRows) {
  const std::string table = "2DA V1.0\n*\n\n  A B\nX 1 2\r\nY 3\nZ 5 6\n";
  struct row {
    int32_t column;
    const char* pattern;
    int32_t want;
  };
  const row rows[] = {{0, "Y", 4}, {0, "2DA", 0}, {1, "5", 5}, {2, "2", 3}, {0, "A", 2}};
  for (const auto& r : rows)
    EXPECT_EQ(Tphelp::find_table_row(table, r.column, Regex::compile(r.pattern, true)), r.want) << r.pattern;
  // The match stands only in a row too short to have the column.
  EXPECT_THROW(Tphelp::find_table_row(table, 2, Regex::compile("^$", false)), Failure);
  EXPECT_THROW(Tphelp::find_table_row("X 1\nY 3\n", 2, Regex::compile("3", false)), Failure);

  Fixture::Temp_dir dir;
  Fixture::write_file(dir / "Music.2DA", "2DA V1.0\n0\n  NAME\n0 a\n1 b\n2\n3 c\n");
  Load::game g = Load::load_null_game();
  EXPECT_EQ(Tphelp::get_line_count(dir / "music.2da", g), 3);
}

TEST_F(HelpTest, EngineCheck) {
  Fixture::Temp_dir dir;
  Fixture::Cwd cwd(dir.path());
  Tphelp::clear_engine_cache();
  Fixture::capture_stdout();
  EXPECT_FALSE(Tphelp::check_enhanced_engine({}, {}, {}));
  EXPECT_FALSE(Tphelp::check_enhanced_engine({}, 20, "0.6.6"));

  // ToBEx: the number is read with its line break trimmed; an odd text
  // leaves the test out instead of failing.
  Fixture::write_file(dir / "TobEx_ini/TobExVer.txt", "nonsense\n");
  EXPECT_FALSE(Tphelp::check_enhanced_engine({}, 20, {}));
  Fixture::write_file(dir / "TobEx_ini/TobExVer.txt", "24\r\n");
  EXPECT_TRUE(Tphelp::check_enhanced_engine({}, 20, {}));
  EXPECT_FALSE(Tphelp::check_enhanced_engine({}, 30, {}));  // a false answer is not kept
  Util::my_unlink(dir / "TobEx_ini/TobExVer.txt");
  EXPECT_TRUE(Tphelp::check_enhanced_engine({}, 20, {}));   // a true one is
  EXPECT_FALSE(Tphelp::check_enhanced_engine({}, 30, {}));

  Fixture::write_file(dir / "GemRB_version.txt", "v0.9\n");
  EXPECT_FALSE(Tphelp::check_enhanced_engine({}, {}, "0.6.6"));
  Fixture::write_file(dir / "GemRB_version.txt", "0.9.1\n");
  EXPECT_TRUE(Tphelp::check_enhanced_engine({}, {}, "0.6.6"));

  // Executable patches listed in variables.
  Fixture::write_file(dir / "BGMain.exe", "0123456789");
  Var::set_int32("qv_count", 0);
  EXPECT_FALSE(Tphelp::check_enhanced_engine("qv", {}, {}));
  Var::set_int32("qv_count", 2);
  Var::set_int32("qv_address_1", 2);
  Var::set_string("qv_patch_bytes_1", "23");
  Var::set_int32("qv_address_2", 8);
  Var::set_string("qv_patch_bytes_2", "8X");
  EXPECT_FALSE(Tphelp::check_enhanced_engine("qv", {}, {}));
  Var::set_string("qv_patch_bytes_2", "89");
  EXPECT_TRUE(Tphelp::check_enhanced_engine("qv", {}, {}));
  Var::set_string("qv_patch_bytes_2", "890");
  EXPECT_THROW(Tphelp::check_enhanced_engine("qv", 99, {}), Invalid_argument);
  Fixture::captured_stdout();
  Tphelp::clear_engine_cache();
}

}  // namespace
