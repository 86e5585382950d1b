/*
 * Checks the variable tables, the %name% substitution and the integer literal reader against fixed
 * results. Var and Util keep their data in globals, so the fixture swaps in fresh state with just
 * the built-in variables and puts the old state back afterwards. The setters file a name between
 * percent signs while some built-ins sit under the bare name, and many checks turn on which key a
 * lookup uses.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/intlit.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "support/console_capture.hpp"

namespace {

struct VarTest : ::testing::Test {
  void SetUp() override {
    saved_var = Var::state;
    saved_util = std::move(Util::state);
    // The old state was moved out, so a fresh one must be assigned before the built-ins are
    // registered: %LURMO_VER% gets its value from Util::state.version_text.
    Util::state = Util::State{};
    Var::state = Var::State{};
    Var::all_the_assoc();
    Arch2::associate_these();
  }
  void TearDown() override {
    Var::state = saved_var;
    Util::state = std::move(saved_util);
  }
  Var::State saved_var;
  Util::State saved_util;
};

// Decimal text must fit int32_t as a signed number, but hex and binary text may fill all 32 bits
// and is read as a bit pattern: 0xFFFFFFFF gives -1, while 0x100000000 needs a 33rd bit and is
// refused. Underscores may follow a digit, even at the end, but may not come first.
TEST(IntLiteral, Rules) {
  struct Case {
    const char* text;
    std::optional<int32_t> v;
  } cases[] = {
      {"0", 0},
      {"-17", -17},
      {"007", 7},
      {"1_000_", 1000},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},  // decimal does not wrap into the negatives
      {"-2147483648", INT32_MIN},
      {"0x10", 16},
      {"0XfF", 255},
      {"0xFFFFFFFF", -1},
      {"0x80000000", INT32_MIN},
      {"-0x10", -16},
      {"0o17", 15},
      {"0O17", 15},
      {"0b101", 5},
      {"0B1_1", 3},
      {"0b11111111111111111111111111111111", -1},
      {"2147483649", std::nullopt},
      {"-2147483649", std::nullopt},
      {"0x100000000", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"_1", std::nullopt},
      {"0x", std::nullopt},
      {"0x_1", std::nullopt},
      {"0b2", std::nullopt},
      {"0o8", std::nullopt},
      {"12a", std::nullopt},
      {"0u5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Util::parse_int32_literal(c.text), c.v) << c.text;
  try {
    Util::int32_of_literal("abc");
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "int_of_string");
  }
}

// A reference needs at least one character between its percent signs and must name a known key;
// other text is copied as it stands. In "%%b%%" the first "%" opens nothing, %b% becomes X and the
// last "%" is left over.
TEST_F(VarTest, SubstitutionKeepsUnknownReferences) {
  Var::set_string("b", "X");
  Var::set_int32("n", -5);
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%a%b%", "%aX"},  // the unknown %a% does not swallow the "%" that opens %b%
      {"%b%%b%", "XX"},
      {"%%b%%", "%X%"},
      {"100% %b", "100% %b"},
      {"[%n%]", "[-5]"},
      {"%NAME1%", "%NAME1%"},  // offsets live under bare keys
      {"%BIT31%%TAB%", "-2147483648\t"},
      {"%b", "%b"},
      {"", ""},
      {"%%%", "%%%"},
  };
  for (const auto& c : cases) EXPECT_EQ(Var::get_string(c.in), c.out) << c.in;
}

// The hand-written scanner behind get_string must rewrite exactly as the
// generic pattern-driven var_subst does.
TEST_F(VarTest, ScannerAgreesWithPatternSubstitution) {
  // These values cover the awkward cases: a "%" that could pair with the text after it, an empty
  // value, an integer, and a name with a newline in it.
  Var::set_string("a", "%b");
  Var::set_string("b", "");
  Var::set_int32("ab", 7);
  Var::set_string("a\nb", "NL");
  auto decide = [](std::string_view m) -> std::optional<std::string> {
    if (!Var::state.variables.mem(m)) return std::nullopt;
    return Var::get_string_exact(m);
  };
  // The fixed seed gives the same 3000 texts on each run. Three of the seven letters are "%", so
  // references are frequent even in texts of at most 13 characters.
  std::mt19937 rng(12345);
  const char alphabet[] = {'%', '%', '%', 'a', 'b', '\n', 'x'};
  for (int round = 0; round < 3000; ++round) {
    std::string t;
    int len = int(rng() % 14);
    for (int i = 0; i < len; ++i) t += alphabet[rng() % sizeof alphabet];
    ASSERT_EQ(Var::get_string(t), Var::var_subst(Var::var_regexp(), decide, t)) << t;
    ASSERT_EQ(Var::get_string_special(Regex::compile("%[^%]+%"), t), Var::get_string(t)) << t;
  }
}

TEST_F(VarTest, VarSubstWithOtherPatterns) {
  // set_string would store this under %$k%, where the match "$k" would not find it, so the key
  // goes into the table directly.
  Var::state.variables.replace("$k", std::string("V"));
  EXPECT_EQ(Var::get_string_special(Regex::compile("\\$[a-z]+"), "a$k $zz"), "aV $zz");
  // An empty match must not stall the rewrite.
  auto dash = [](std::string_view) -> std::optional<std::string> { return "-"; };
  EXPECT_EQ(Var::var_subst(Regex::compile("x*"), dash, "ab"), "-a-b-");
  // The empty match at 0 gives "-" and a is copied; "xx" gives one "-"; the empty match before b
  // gives another, b is copied, and the end of the text gives the last.
  EXPECT_EQ(Var::var_subst(Regex::compile("x*"), dash, "axxb"), "-a--b-");
  auto none = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  EXPECT_EQ(Var::var_subst(Regex::compile("x*"), none, "ab"), "ab");
  // No replacement: the search resumes one byte after the match's start.
  auto inner = [](std::string_view m) -> std::optional<std::string> {
    if (m == "<b>") return "B";
    return std::nullopt;
  };
  // The greedy pattern first takes the whole text, which inner declines. Going on from the match's
  // end would miss "<b>" and change nothing.
  EXPECT_EQ(Var::var_subst(Regex::compile("<[^ ]*>"), inner, "<a<b>"), "<aB");
}

// get_int32 uses the key as given. get_int32_extended tries the text as a literal first, then as a
// variable, bare or between percent signs.
TEST_F(VarTest, IntegerReads) {
  Var::set_string("hex", "0x10");
  Var::set_string("word", "abc");
  Var::set_int32("12", 5);
  Var::set_string("plain", "3");
  Var::assoc("bare", 9);
  EXPECT_EQ(Var::get_int32("%hex%"), 16);
  EXPECT_THROW(Var::get_int32("hex"), Not_found);  // no "%" are added
  EXPECT_THROW(Var::get_int32("%word%"), Failure);
  EXPECT_EQ(Var::get_int32_extended("12"), 12);  // the number wins over the variable
  EXPECT_EQ(Var::get_int32_extended("hex"), 16);
  EXPECT_EQ(Var::get_int32_extended("NAME1"), 8);
  EXPECT_EQ(Var::get_int32_extended("bare"), 9);
  EXPECT_EQ(Var::get_int32_extended("0xFFFFFFFF"), -1);

  Fixture::capture_stdout();
  EXPECT_THROW(Var::get_int32_extended("foo"), Not_found);
  EXPECT_EQ(Fixture::captured_stdout(), "ERROR: cannot convert foo or %foo% to an integer\n");

  // A text that is not a literal fails with the conversion's own failure.
  Var::state.variables.replace("w", std::string("zz"));
  Util::state.value_error_messages = false;
  Fixture::capture_stdout();
  try {
    Var::get_int32_extended("w");
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "int_of_string");
  }
  EXPECT_EQ(Fixture::captured_stdout(), "");

  // Only the low 32 bits are kept, so 0x100000005 becomes 5.
  Var::set_int("big", 0x1'0000'0005LL);
  EXPECT_EQ(Var::get_int32("%big%"), 5);
  EXPECT_EQ(Var::get_string_exact("%big%"), "5");
  EXPECT_THROW(Var::get_string_exact("%nope%"), Not_found);
}

// Entries of one name form a stack: the set calls overwrite the top, the add_local calls push and
// remove_local pops. Here 1, 2, "three" becomes 1, 2, 4, and the removals uncover 2, then 1, then
// nothing.
TEST_F(VarTest, LocalsHideAndUncover) {
  Var::set_int32("x", 1);
  Var::add_local_int32("x", 2);
  Var::add_local_string("x", "three");
  EXPECT_EQ(Var::get_string("%x%"), "three");
  Var::set_int32("x", 4);  // replaces only the newest entry
  Var::remove_local("x");
  EXPECT_EQ(Var::get_int32("%x%"), 2);
  Var::remove_local("x");
  EXPECT_EQ(Var::get_int32("%x%"), 1);
  Var::remove_local("x");
  EXPECT_FALSE(Var::state.variables.mem("%x%"));
  Var::remove_local("x");  // nothing left: no effect
  Var::add_local_string("y", "new");
  EXPECT_EQ(Var::get_string_exact("%y%"), "new");
}

// A push covers variables and arrays together, and pops undo the levels from the inside out.
// Clearing both tables at the inner level must not touch what the outer levels saved.
TEST_F(VarTest, PushPopRestoresBothTables) {
  Var::set_int32("g", 1);
  Var::state.arrays.replace("arr_0", std::string("a"));
  Var::var_push();
  Var::set_int32("g", 2);
  Var::add_local_int32("loc", 3);
  Var::state.arrays.replace("arr_0", std::string("b"));
  Var::var_push();
  Var::clear_var();
  Var::clear_arr();
  EXPECT_FALSE(Var::state.variables.mem("%g%"));
  Var::var_pop();
  EXPECT_EQ(Var::get_int32("%g%"), 2);
  EXPECT_EQ(Var::get_int32("%loc%"), 3);
  Var::var_pop();
  EXPECT_EQ(Var::get_int32("%g%"), 1);
  EXPECT_FALSE(Var::state.variables.mem("%loc%"));
  EXPECT_EQ(std::get<std::string>(*Var::state.arrays.find("arr_0")), "a");
  EXPECT_THROW(Var::var_pop(), Failure);
}

// Restoring x means bringing back its whole stack, 2 over 1, although both entries were removed
// after the push. y did not exist before the first push, so it has to vanish.
TEST_F(VarTest, PushPopUndoesExactlyWhatChangedAtEachLevel) {
  Var::set_int32("x", 1);
  Var::add_local_int32("x", 2);  // x holds 2 over 1
  Var::var_push();
  Var::remove_local("x");
  Var::remove_local("x");  // both gone
  Var::set_string("y", "new");
  Var::var_push();
  Var::set_int32("x", 5);
  Var::set_int32("y", 6);
  Var::var_pop();
  EXPECT_FALSE(Var::state.variables.mem("%x%"));
  EXPECT_EQ(Var::get_string_exact("%y%"), "new");
  Var::set_int32("x", 7);  // first touched at this level after the inner one ended
  Var::var_pop();
  EXPECT_EQ(Var::get_int32("%x%"), 2);
  Var::remove_local("x");
  EXPECT_EQ(Var::get_int32("%x%"), 1);
  EXPECT_FALSE(Var::state.variables.mem("%y%"));
}

TEST_F(VarTest, BuiltIns) {
  EXPECT_EQ(Var::get_int32("EXISTANCE5"), 460);
  EXPECT_EQ(Var::get_int32("UNHAPPY_BREAKING_POINT"), 184);
  EXPECT_EQ(Var::get_int32("%BIT0%"), 1);
  EXPECT_EQ(Var::get_int32("%BIT31%"), INT32_MIN);
  EXPECT_EQ(Var::get_string("%WNL%%MNL%%LNL%"), "\r\n\r\n");
  EXPECT_EQ(Var::get_string_exact("%REGISTRY_BG2_PATH%"), "");
  EXPECT_EQ(Var::get_string_exact("%REGISTRY_IWD1_PATH%"), "");
  EXPECT_EQ(Var::get_string_exact("%LURMO_OS%"), "unix");
  EXPECT_FALSE(Var::get_string_exact("%LURMO_ARCH%").empty());
  EXPECT_EQ(Var::get_string_exact("%LURMO_VER%"), "");
  Util::state.version_text = "23002";
  // This removes the built-ins as well; the registering calls below bring them back, now with the
  // new version text.
  Var::clear_var();
  EXPECT_THROW(Var::get_int32("NAME1"), Not_found);
  Var::all_the_assoc();
  Arch2::associate_these();
  EXPECT_EQ(Var::get_string_exact("%LURMO_VER%"), "23002");
  EXPECT_EQ(Var::get_int32("NAME1"), 8);
}

// Strings are printed between tildes, numbers without. add_local_int32 reports SET, while
// add_local_string reports LOCAL_SET.
TEST_F(VarTest, DebugAssignPrintsEachStep) {
  Var::state.debug_assign = true;
  Fixture::capture_stdout();
  Var::set_int32("a", -3);
  Var::set_string("s", "t");
  Var::add_local_int32("l", 4);
  Var::add_local_string("m", "u");
  Var::get_string("<%s%>");
  EXPECT_EQ(Fixture::captured_stdout(),
            "SET %a% = -3\nSET %s% = ~t~\nSET %l% = 4\nLOCAL_SET %m% = ~u~\nGET ~<%s%>~ = ~<t>~\n");
}

}  // namespace
