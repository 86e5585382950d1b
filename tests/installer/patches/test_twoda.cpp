// 2DA table patches on tables laid out as mods meet them (CR LF or LF line
// ends, blank lines, indented rows, tabs): a set entry changes that word
// and no other byte, reads and counts agree with it, rows go in and out at
// the edges, deferred changes land in one rewrite with the last one winning.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "support/patch_env.hpp"
#include "support/text_builder.hpp"

namespace {

using Fixture::Twoda_layout;
using Fixture::Twoda_row;

struct TwodaTest : ::testing::Test {
  Fixture::Patch_env env;

  TwodaTest() { env.file = "table.2da"; }
  Fixture::Patch_outcome run(const std::string& patches, const std::string& buffer) {
    return env.attempt(patches, buffer);
  }
  std::string var(const std::string& name) { return Var::get_string_exact("%" + name + "%"); }
};

// A table of `rows` rows and `cols` value columns with short words.
struct table {
  std::vector<std::string> columns;
  std::vector<Twoda_row> rows;
  Twoda_layout layout;
  std::string text() const { return Fixture::twoda_text("****", columns, rows, layout); }
};

std::string word(std::mt19937& rng) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ*_";
  std::string w(1 + rng() % 9, 'a');
  for (char& ch : w) ch = letters[rng() % (sizeof letters - 1)];
  return w;
}

table generate(std::mt19937& rng, const Twoda_layout& layout) {
  table t;
  t.layout = layout;
  // Rows of three words or more: the signature line has two.
  const size_t cols = 2 + rng() % 4, rows = 1 + rng() % 12;
  for (size_t c = 0; c < cols; ++c) t.columns.push_back(word(rng));
  for (size_t r = 0; r < rows; ++r) {
    Twoda_row row{word(rng), {}};
    for (size_t c = 0; c < cols; ++c) row.values.push_back(word(rng));
    t.rows.push_back(row);
  }
  return t;
}

const Twoda_layout layouts[] = {
    {"", "  ", "\r\n"},     {"  ", "  ", "\r\n"},   {"\t", "\t", "\n"},
    {" \t ", " \t", "\r\n\r\n"}, {"", " ", "\n\n"}, {"   ", "\t \t", "\r"},
};

TEST_F(TwodaTest, SetEntryChangesOnlyThatWordAndReadsItBack) {
  std::mt19937 rng(17);
  for (const auto& layout : layouts) {
    for (int round = 0; round < 20; ++round) {
      table t = generate(rng, layout);
      const std::string before = t.text();
      const int32_t req = static_cast<int32_t>(t.columns.size() + 1);
      const int32_t r = static_cast<int32_t>(rng() % t.rows.size());
      const int32_t c = static_cast<int32_t>(rng() % (t.columns.size() + 1));
      const std::string value = word(rng);
      // Counted over every line (req 0) the data rows come after the three
      // header lines; both ways name the same cell.
      const bool all_lines = round % 2 == 1;
      const int32_t row = all_lines ? r + 3 : r;
      const int32_t need = all_lines ? 0 : req;
      const Fixture::Patch_outcome o = run(Util::sprintf("SET_2DA_ENTRY %d %d %d ~%s~\nREAD_2DA_ENTRY %d %d %d got\n", row, c, need,
                                          value, row, c, need),
                            before);
      ASSERT_EQ(o.error, "") << before;
      if (c == 0) t.rows[size_t(r)].name = value;
      else t.rows[size_t(r)].values[size_t(c - 1)] = value;
      ASSERT_EQ(o.buffer, t.text()) << "row " << row << " col " << c << " req " << need << " in\n" << before;
      EXPECT_EQ(var("got"), value);
    }
  }
}

TEST_F(TwodaTest, SetEntryOnTheIndentedColumnLine) {
  // The column-name line is indented; counted over every line it is row 2.
  table t{{"AC", "HP"}, {{"FIGHTER", {"1", "2"}}}, {"\t", "  ", "\r\n"}};
  for (int32_t col = 0; col < 2; ++col) {
    const Fixture::Patch_outcome o = run(Util::sprintf("SET_2DA_ENTRY 2 %d 0 ~NEW~", col), t.text());
    table want = t;
    want.columns[size_t(col)] = "NEW";
    EXPECT_EQ(o.buffer, want.text());
  }
}

TEST_F(TwodaTest, EntriesThatDoNotExist) {
  // Two data rows of three words.
  const std::string tab = Fixture::twoda_text("0", {"A", "B"}, {{"R0", {"1", "2"}}, {"R1", {"3", "4"}}});
  struct row {
    const char* patch;
    const char* failure;
    bool cannot_find;
  };
  const row rows[] = {
      {"READ_2DA_ENTRY 0 3 3 v", "Invalid_argument(\"index out of bounds\")", false},
      {"READ_2DA_ENTRY 0 (0 - 1) 3 v", "Invalid_argument(\"index out of bounds\")", false},
      {"READ_2DA_ENTRY 2 0 3 v", "Failure(\"Cannot Read 2DA Entry\")", true},  // row == number of rows
      {"READ_2DA_ENTRY 10 0 3 v", "Failure(\"Cannot Read 2DA Entry\")", true},
      {"READ_2DA_ENTRY (0 - 1) 0 3 v", "Failure(\"Cannot Read 2DA Entry\")", true},
      {"SET_2DA_ENTRY 0 3 3 x", "Invalid_argument(\"index out of bounds\")", false},
      {"SET_2DA_ENTRY 2 0 3 x", "Failure(\"Cannot Set 2DA Entry\")", true},
      {"SET_2DA_ENTRY 0 0 4 x", "Failure(\"Cannot Set 2DA Entry\")", true},
  };
  for (const auto& r : rows) {
    const Fixture::Patch_outcome o = run(r.patch, tab);
    EXPECT_EQ(o.error, r.failure) << r.patch;
    EXPECT_EQ(o.buffer, tab) << r.patch;
    EXPECT_EQ(o.printed.find("ERROR: Cannot find ") == 0, r.cannot_find) << r.patch << ": " << o.printed;
    EXPECT_FALSE(Var::state.variables.mem("%v%")) << r.patch;
  }
  EXPECT_EQ(run("READ_2DA_ENTRY 10 0 3 v", tab).printed, "ERROR: Cannot find 10 rows with at least 3 columns.");
}

TEST_F(TwodaTest, Counts) {
  const std::string tab = "2DA V1.0\r\n0\r\n  A  B\r\n\r\nR0 1 2\r\n  R1\t3 4 5\r\n";
  struct row {
    const char* patch;
    const char* buffer;
    int32_t want;
  };
  const row rows[] = {
      {"COUNT_2DA_ROWS 3 n", nullptr, 2},  {"COUNT_2DA_ROWS 0 n", nullptr, 5}, {"COUNT_2DA_ROWS 4 n", nullptr, 1},
      {"COUNT_2DA_ROWS 9 n", nullptr, 0},  {"COUNT_2DA_COLS n", nullptr, 4},   {"COUNT_2DA_COLS n", "", 0},
      {"COUNT_2DA_ROWS 0 n", "\r\n\n", 0},
  };
  for (const auto& r : rows) {
    const Fixture::Patch_outcome o = run(r.patch, r.buffer ? r.buffer : tab);
    ASSERT_EQ(o.error, "") << r.patch;
    EXPECT_EQ(Var::get_int32("%n%"), r.want) << r.patch;
  }
}

TEST_F(TwodaTest, InsertAndRemoveRowsAtTheEdges) {
  const std::string tab = "2DA V1.0\n0\n  A B\nR0 1 2\nR1 3 4";
  struct row {
    const char* patch;
    const char* result;  // nullptr: fails and leaves the table
  };
  const row rows[] = {
      {"INSERT_2DA_ROW 0 3 ~N 5 6~", "2DA V1.0\r\n0\r\n  A B\r\nN 5 6\r\nR0 1 2\r\nR1 3 4\r\n"},
      {"INSERT_2DA_ROW 2 3 ~N 5 6~", "2DA V1.0\r\n0\r\n  A B\r\nR0 1 2\r\nR1 3 4\r\nN 5 6\r\n"},
      {"INSERT_2DA_ROW 0 0 ~N 5 6~", "N 5 6\r\n2DA V1.0\r\n0\r\n  A B\r\nR0 1 2\r\nR1 3 4\r\n"},
      {"INSERT_2DA_ROW 3 3 ~N 5 6~", nullptr},
      {"INSERT_2DA_ROW (0 - 1) 3 ~N~", nullptr},
      {"REMOVE_2DA_ROW 0 3", "2DA V1.0\r\n0\r\n  A B\r\nR1 3 4\r\n"},
      {"REMOVE_2DA_ROW 1 3", "2DA V1.0\r\n0\r\n  A B\r\nR0 1 2\r\n"},
      {"REMOVE_2DA_ROW 2 3", nullptr},
      {"REMOVE_2DA_ROW (0 - 1) 3", nullptr},
  };
  for (const auto& r : rows) {
    const Fixture::Patch_outcome o = run(r.patch, tab);
    if (r.result) {
      EXPECT_EQ(o.error, "") << r.patch;
      EXPECT_EQ(o.buffer, r.result) << r.patch;
    } else {
      EXPECT_NE(o.error, "") << r.patch;
      EXPECT_EQ(o.buffer, tab) << r.patch;
    }
  }
  EXPECT_EQ(run("INSERT_2DA_ROW 0 3 ~N~", "").buffer, "N\r\n");
  EXPECT_EQ(run("REMOVE_2DA_ROW 9 3", tab).error, "Failure(\"Failed to find enough lines to perform a REMOVE_2DA_ROW\")");
  EXPECT_EQ(run("INSERT_2DA_ROW 9 3 ~x~", tab).error,
            "Failure(\"Failed to find enough lines to perform an INSERT_2DA_ROW\")");
}

TEST_F(TwodaTest, DeferredChangesLandInOneRewriteLastWins) {
  const std::string tab = "2DA V1.0\r\n0\r\n  A  B\r\nR0  1  2\r\n\tR1 3\t4\r\n";
  const Fixture::Patch_outcome o = run(
      "SET_2DA_ENTRY_LATER s 0 1 ~first~\n"
      "SET_2DA_ENTRY_LATER s 1 2 ~x~\n"
      "SET_2DA_ENTRY_LATER s 0 1 ~second~\n"
      "SET_2DA_ENTRY_LATER s 9 9 ~nowhere~\n"
      "SET_2DA_ENTRIES_NOW s 3\n",
      tab);
  ASSERT_EQ(o.error, "");
  // Every word but a line's last padded to the longest word of the table as
  // it was (at least 4); a longer new word pushes its line on.
  EXPECT_EQ(o.buffer,
            "2DA  V1.0\n"
            "0\n"
            "A    B\n"
            "R0   second 2\n"
            "R1   3    x\n");
  EXPECT_EQ(Var::get_int32("%s%"), 0);
  EXPECT_EQ(o.printed, "");
  // A second NOW finds nothing pending and only lays the table out again.
  EXPECT_EQ(run("SET_2DA_ENTRIES_NOW s 3", o.buffer).buffer,
            "2DA    V1.0\n0\nA      B\nR0     second 2\nR1     3      x\n");
}

TEST_F(TwodaTest, EntriesNowWithNothingOrSomethingMissing) {
  const std::string tab = "2DA V1.0\r\n0\r\nA B\r\nR0 1 2\r\n";
  // Never deferred under this prefix: nothing happens, nothing is said.
  Fixture::Patch_outcome o = run("SET_2DA_ENTRIES_NOW never 3", tab);
  EXPECT_EQ(o.buffer, tab);
  EXPECT_EQ(o.printed, "");
  EXPECT_FALSE(Util::state.component_warnings);
  // A pending change whose variables are gone: warned, table untouched.
  run("SET_2DA_ENTRY_LATER p 0 1 ~v~", tab);
  Var::set_int32("p", 2);
  o = run("SET_2DA_ENTRIES_NOW p 3", tab);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.buffer, tab);
  EXPECT_NE(o.printed.find("WARNING: SET_2DA_ENTRIES_NOW p: pending change 1 is missing"), std::string::npos)
      << o.printed;
  EXPECT_TRUE(Util::state.component_warnings);
}

TEST_F(TwodaTest, LaterCountsOnFromWhatThePrefixHolds) {
  Var::set_string("pre", "q");
  ASSERT_EQ(run("SET_2DA_ENTRY_LATER ~%pre%~ 3 4 5 + 1\nSET_2DA_ENTRY_LATER ~%pre%~ 0 0 ~w~", "").error, "");
  EXPECT_EQ(var("q"), "2");  // the prefix is substituted
  EXPECT_EQ(Var::get_int32("%q0r%"), 3);
  EXPECT_EQ(Var::get_int32("%q0c%"), 4);
  EXPECT_EQ(var("q0v"), "6");
  EXPECT_EQ(var("q1v"), "w");
}

TEST_F(TwodaTest, ReadAllEntriesThenReadThemBack) {
  const std::string tab = "2DA V1.0\r\n0\r\n  A B\r\nR0 1 2\r\nR1 3 4\r\n";
  Var::set_int32("t_5_0", 99);  // left from a larger earlier read
  const Fixture::Patch_outcome o = run(
      "READ_2DA_ENTRIES_NOW t 3\n"
      "READ_2DA_ENTRY_FORMER t 1 2 ~%last%~\n",
      tab);
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(Var::get_int32("%t%"), 2);
  EXPECT_EQ(var("t_0_0"), "R0");
  EXPECT_EQ(var("t_1_1"), "3");
  EXPECT_EQ(var("%last%"), "4");  // the name is taken as written
  EXPECT_EQ(var("t_5_0"), "99");
  EXPECT_EQ(run("READ_2DA_ENTRY_FORMER t 2 0 x", tab).error, "Not_found");
}

TEST_F(TwodaTest, PrettyPrintRunsTheLibraryFileWithItsIndent) {
  // A stand-in for the built-in layout file: it shows the indent it got.
  Util::add_inlined("qv#pretty_print.tpp", "INSERT_2DA_ROW 0 0 ~indent %qv#pretty_print_indent%~");
  EXPECT_EQ(run("PRETTY_PRINT_2DA", "A B\r\n").buffer, "indent 2\r\nA B\r\n");
  EXPECT_EQ(run("PRETTY_PRINT_2DA (3 + 1)", "A B\r\n").buffer, "indent 4\r\nA B\r\n");
  Util::clear_inlined();
}

}  // namespace
