/*
 * Checks how IDS tables are read and looked up. Table texts are written to a temporary folder,
 * loaded through a Script_game and flattened to one string, so that a whole map is compared in one
 * expectation. Bad texts are judged by the console report as well as by the exception. The later
 * tests query the maps directly, by value and by symbol, and show that a loaded map stays in use
 * until the cache is cleared.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/util.hpp"
#include "script/ids.hpp"
#include "support/file_helpers.hpp"
#include "support/script_game.hpp"

namespace {

using Fixture::Script_game;
using S = Load::script_style;

// Entries are parted by one blank and printed as value|symbol|formals, a formal as
// kind:name:table;. A line holding just 53 therefore prints as 53||.
std::string dump(const Bcs::ids_map& m) {
  std::string r;
  for (const auto& e : m.entries()) {
    if (!r.empty()) r += ' ';
    r += std::to_string(e.value) + "|" + e.symbol + "|";
    for (const auto& f : e.formals) r += std::string(Ids::print_arg_kind(f.kind)) + ":" + f.name + ":" + f.table + ";";
  }
  return r;
}

// NAME.IDS holding text, read through a game of the style; returns the
// console output of the load in `out`.
std::string load(const std::string& text, S style = S::BG2, const std::string& name = "TEST",
                 std::string* out = nullptr) {
  Fixture::Temp_dir dir;
  Fixture::write_file(dir / (name + ".IDS"), text);
  Script_game sg(style, {dir.path()});
  // GoogleTest allows one stdout capture at a time, so the normal path and the catch below must
  // both end this one before load is left.
  testing::internal::CaptureStdout();
  try {
    std::string r = dump(Bcs::get_ids_map(sg.game(), name));
    std::string o = testing::internal::GetCapturedStdout();
    if (out) *out = o;
    return r;
  } catch (...) {
    std::string o = testing::internal::GetCapturedStdout();
    if (out) *out = o;
    throw;
  }
}

TEST(Ids, HeadingsLinesAndFormals) {
  struct Row { const char* text; S style; const char* name; const char* want; };
  for (const Row& r : std::initializer_list<Row>{
           {"IDS V1.0\n0 NONE\n", S::BG2, "TEST", "0|NONE|"},
           {"0x0001 FOO\n2 BAR\n", S::BG2, "TEST", "1|FOO| 2|BAR|"},
           {"0x000A FOO\n2 BAR\n", S::BG2, "TEST", "2|BAR|"},
           {"IDS V1.0\r\n53\r\n0 NONE\r\n", S::BG2, "TEST", "53|| 0|NONE|"},
           {"IDS\n12 Foo Bar  \n13 Baz\n", S::BG2, "TEST", "12|Foo Bar| 13|Baz|"},
           {"IDS\n0x4000 Attack(O:Target*,I:Value*Stats)\n", S::BG2, "TEST",
            "16384|Attack|object:Target:;integer:Value:Stats;"},
           {"IDS\n1 Foo(0:Who*)\n-2 Neg\n", S::BG2, "TEST", "1|Foo|object:Who:; -2|Neg|"},
           {"IDS\n12 Foo(x)\n", S::IWD1, "TEST", "12|Foo(x)|"},
           {"IDS\n12 Foo(O:x*)\n", S::IWD1, "TRIGGER", "12|Foo|object:x:;"},
           {"IDS\n12 Foo(x)\n", S::PST, "ANIMATE", "12|Foo(x)|"},
           {"IDS\n// one\n1 A\n/* a /* nested */\n comment */ 2 B // a blank and a slash go on a symbol\n", S::BG2, "TEST",
            "1|A| 2|B // a blank and a slash go on a symbol|"},
           {"IDS\n0xFFFFFFFF ALL\n0X1 W\n", S::BG2, "TEST", "-1|ALL| 0|X1 W|"},
       }) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(load(r.text, r.style, r.name), r.want);
  }
}

TEST(Ids, BadFilesReportWhereAndWhy) {
  struct Row { const char* text; const char* report; };
  // The column span runs from the start of the line to the end of the token where reading stopped:
  // in "1 Foo(X:Bar*)" the closing parenthesis is character 13, hence 1-13.
  for (const Row& r : std::initializer_list<Row>{
           {"IDS\n1 Foo(X:Bar*)\n", "[TEST] PARSE ERROR at line 2 column 1-13\nNear Text: )\n\tunknown argument type [X]\n"},
           {"IDS\n1 Foo(o:Bar*)\n", "unknown argument type [o]"},
           {"IDS\n1 Foo $\n", "[TEST] LEXER ERROR at line 2 column 1-7\nNear Text: $\n\tinvalid character [$]\n"},
           {"IDS\n1 Foo\n/* open\n", "unterminated comment"},
           {"IDS\n4294967296 X\n", "integer out of range [4294967296]"},
           {"IDS\n1 Foo(O:Bar\n", "syntax error"},
       }) {
    SCOPED_TRACE(r.text);
    std::string out;
    EXPECT_THROW(load(r.text, S::BG2, "TEST", &out), Parsing::Parse_error);
    EXPECT_NE(out.find(r.report), std::string::npos) << out;
  }
  EXPECT_THROW(load("0 NONE"), Not_found);  // no line feed at all
}

TEST(Ids, LookupsOnTheFixtureTables) {
  Script_game sg(S::BG2);
  Load::game& g = sg.game();
  EXPECT_EQ(Bcs::ids_of_int(g, "trigger", 0x4050).symbol, "IsDead");
  // Two symbols share 0x4050. The single lookup answers the first in table order, and a value
  // without entries gives an empty list here instead of an exception.
  const auto all = Bcs::every_ids_of_int(g, "TRIGGER", 0x4050);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].symbol, "IsDead");
  EXPECT_EQ(all[1].symbol, "Dead");
  EXPECT_TRUE(Bcs::every_ids_of_int(g, "TRIGGER", 0x7777).empty());
  EXPECT_EQ(Bcs::ids_of_sym(g, "ACTION", "attack").symbol, "Attack");
  EXPECT_EQ(Bcs::int_of_sym(g, "OBJECT", "MYSELF"), 1);
  EXPECT_THROW(Bcs::ids_of_sym(g, "ACTION", "Nothing"), Not_found);
  EXPECT_THROW(Bcs::ids_of_int(g, "ACTION", 9999), Not_found);
  // Unlike ids_of_int, which throws, sym_of_int falls back to the decimal number as text.
  EXPECT_EQ(Bcs::sym_of_int(g, "EA", 7), "7");
  EXPECT_EQ(Bcs::sym_of_int(g, "SPECIFIC", 7), "\"\"\"\"\"MAGIC.USER\"\"\"\"\"");
  EXPECT_EQ(Bcs::ids_of_int(g, "SPECIFIC", 7).symbol, "\"\"\"\"\"MAGIC.USER\"\"\"\"\"");
  EXPECT_EQ(Bcs::ids_of_sym(g, "SPECIFIC", "MAGIC.USER").symbol, "MAGIC.USER");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Bcs::sym_of_int(g, "NOSUCH", 3), "3");
  EXPECT_THROW(Bcs::get_ids_map(g, "NOSUCH"), Failure);
  testing::internal::GetCapturedStdout();
}

TEST(Ids, ClearingTheCacheRereadsChangedFiles) {
  Fixture::Temp_dir dir;
  Fixture::write_file(dir / "EA.IDS", "IDS V1.0\n2 PC\n");
  Script_game sg(S::BG2, {dir.path()});
  EXPECT_EQ(Bcs::sym_of_int(sg.game(), "EA", 2), "PC");
  Fixture::write_file(dir / "EA.IDS", "IDS V1.0\n2 PLAYER\n");
  // The other spelling must still give the old symbol: a cache keyed by exact case would read the
  // changed file here and answer PLAYER.
  EXPECT_EQ(Bcs::sym_of_int(sg.game(), "ea", 2), "PC");
  testing::internal::CaptureStdout();
  Bcs::clear_ids_map(sg.game());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[*.IDS] forgotten\n");
  EXPECT_EQ(Bcs::sym_of_int(sg.game(), "EA", 2), "PLAYER");
}

}  // namespace
