// Value evaluation on a buffer: arithmetic to the bit, operand order and
// short-circuits, text as number, strings, the INDEX family, variables and
// array elements, and the shared settings every evaluation must leave as
// they were.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <variant>

#include "support/console_capture.hpp"
#include "core/modder.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/values/random.hpp"
#include "installer/values/tppe.hpp"
#include "support/value_env.hpp"

namespace {

using Fixture::parse_value;

// A value's result, or its failure as the program prints it; with what the
// console received.
struct outcome {
  std::string result;
  std::string printed;
};

// Failures and numbers share one result column here: a thrown Exn is turned into its printed form,
// so a table row can expect "3" or "Failure(...)" in the same way. The null game is enough because
// the expressions passed in need no installed game.
outcome run(const std::string& expr, const std::string& buf = "") {
  Load::game g = Load::load_null_game();
  // Parsing comes before the capture and outside the try. The printed text therefore holds only
  // what evaluation wrote, and a parse failure escapes instead of posing as a result.
  Tp::tp_pe v = parse_value(expr);
  Fixture::capture_stdout();
  outcome o;
  try {
    o.result = std::to_string(Tppe::eval_pe(buf, g, v));
  } catch (const Exn& e) {
    o.result = Util::printexc_to_string(e);
  }
  o.printed = Fixture::captured_stdout();
  return o;
}

struct ValueTest : ::testing::Test {
  // GoogleTest builds a fresh fixture object for each test, so env is constructed before the body
  // runs and destroyed after it.
  Fixture::Value_env env;
};

// Bytes 01 FF 80 00 10 20 30 40.
const std::string buf8("\x01\xFF\x80\x00\x10\x20\x30\x40", 8);

// Results wrap to 32 bits and shift counts are taken modulo 32: 33 acts as 1, so 1 BLSL 33 is 2,
// and -1 acts as 31. Division truncates toward zero, hence -3 for -7 / 2. Reads are little-endian:
// SHORT_AT 1 takes FF 80 as 0x80FF = 33023, and SSHORT_AT subtracts 65536 to give -32513. LONG_AT
// 5 fails because it needs offsets 5 to 8 while the last byte is at 7.
TEST_F(ValueTest, ArithmeticAndBufferReads) {
  struct row {
    const char* expr;
    const char* want;
  };
  const row rows[] = {
      {"5 / 0", "0"},
      {"(0 - 7) / 2", "-3"},
      {"2147483647 + 1", "-2147483648"},
      {"(0 - 2147483647 - 1) / (0 - 1)", "-2147483648"},
      {"ABS (0 - 2147483647 - 1)", "-2147483648"},
      {"65536 * 65536 + 3", "3"},
      {"1 BLSL 33", "2"},
      {"1 BLSL (0 - 1)", "-2147483648"},
      {"(0 - 1) BLSR 28", "15"},
      {"(0 - 16) BASR 2", "-4"},
      {"BNOT 0", "-1"},
      {"6 BAND 3", "2"},
      {"6 BOR 3", "7"},
      {"6 BXOR 3", "5"},
      {"2 ** 10", "1024"},
      {"16 ** (1 2)", "4"},
      {"2 ** (0 - 1)", "0"},
      {"2 ** 31", "-2147483648"},
      {"2 ** 32", "0"},
      {"2 ** 64", "0"},     // beyond 2^63
      {"0 ** (0 - 1)", "0"},  // infinity
      {"(0 - 1) ** (1 2)", "0"},  // NaN
      {"3 > 2", "1"},
      {"(0 - 1) < 0", "1"},
      {"2 >= 3", "0"},
      {"3 = 3", "1"},
      {"NOT 7", "0"},
      {"1 ? 10 : 20", "10"},
      {"0 ? 10 : 20", "20"},
      {"RANDOM (5 5)", "5"},
      {"RANDOM (6 5)", "0"},
      {"RANDOM (0 2147483647)", "Invalid_argument(\"Random.int\")"},
      {"BUFFER_LENGTH", "8"},
      {"BYTE_AT 1", "255"},
      {"SBYTE_AT 1", "-1"},
      {"SHORT_AT 1", "33023"},
      {"SSHORT_AT 1", "-32513"},
      {"LONG_AT 4", "1076895760"},
      {"SLONG_AT 0", "8453889"},
      {"LONG_AT 5", "Failure(\"Read out of bounds\")"},
      {"BYTE_AT 8", "Failure(\"Read out of bounds\")"},
      {"BYTE_AT (0 - 1)", "Failure(\"Read out of bounds\")"},
  };
  for (const auto& r : rows) EXPECT_EQ(run(r.expr, buf8).result, r.want) << r.expr;
  // The console line carries the width, offset and file size, which the raised Failure leaves out,
  // so it is checked separately from the result.
  EXPECT_EQ(run("BYTE_AT 8", buf8).printed, "ERROR: illegal 1-byte read from offset 8 of 8-byte file\n");
}

TEST_F(ValueTest, OperandOrderAndShortCircuits) {
  // Two failing reads: the one evaluated first is reported.
  struct row {
    const char* expr;
    const char* first_offset;
  };
  // The left operand is evaluated first for +, - and /, the right one first for =, <, BAND and
  // BLSL. Both reads are out of range, so the offset in the message shows which ran: 11 is the
  // left, 12 the right.
  const row rows[] = {
      {"(BYTE_AT 11) + (BYTE_AT 12)", "11"}, {"(BYTE_AT 11) - (BYTE_AT 12)", "11"},
      {"(BYTE_AT 11) / (BYTE_AT 12)", "11"}, {"(BYTE_AT 11) = (BYTE_AT 12)", "12"},
      {"(BYTE_AT 11) < (BYTE_AT 12)", "12"}, {"(BYTE_AT 11) BAND (BYTE_AT 12)", "12"},
      {"(BYTE_AT 11) BLSL (BYTE_AT 12)", "12"},
  };
  for (const auto& r : rows) {
    // The trailing " of" pins the whole number, so offset 11 cannot match a longer number that
    // starts with 11.
    const std::string want = std::string("offset ") + r.first_offset + " of";
    const outcome o = run(r.expr, buf8);
    EXPECT_NE(o.printed.find(want), std::string::npos) << r.expr << ": " << o.printed;
    // The search resumes one past the first hit, and finding nothing more proves that the second
    // operand was never read. With no first hit, npos + 1 wraps to 0 and the search runs from the
    // start.
    EXPECT_EQ(o.printed.find("offset", o.printed.find("offset") + 1), std::string::npos) << r.expr;
  }
  // A right operand that would fail is not evaluated when it is not needed.
  for (const char* e : {"0 AND BYTE_AT 99", "1 OR BYTE_AT 99", "1 ? 2 : BYTE_AT 99", "0 ? BYTE_AT 99 : 2"}) {
    const outcome o = run(e, buf8);
    // This only tells a number from a failure: the text of the out-of-bounds Failure contains none
    // of the digits 0, 1 and 2.
    EXPECT_NE(o.result.find_first_of("012"), std::string::npos) << e;
    EXPECT_EQ(o.printed, "") << e;
  }
  // Here the left side is true, so the right side decides and its failure must come through.
  EXPECT_EQ(run("1 AND BYTE_AT 99", buf8).result, "Failure(\"Read out of bounds\")");
  // AND yields a plain 1, not the value of either operand.
  EXPECT_EQ(run("5 AND 7").result, "1");
}

TEST_F(ValueTest, TextAsNumber) {
  Var::set_string("foo", "12");
  Var::set_int32("bar", 7);
  struct row {
    const char* text;
    const char* want;
  };
  // Decimal text is accepted up to 2147483648, which wraps to the lowest int32, and hex up to
  // 0xFFFFFFFF, which wraps to -1. A name resolves with or without percent signs, whether the
  // variable was set as text or as a number.
  const row rows[] = {
      {"0x10", "16"},
      {"1_000", "1000"},
      {"2147483648", "-2147483648"},
      {"0xFFFFFFFF", "-1"},
      {"-0x10", "-16"},
      {"foo", "12"},
      {"%foo%", "12"},
      {"bar", "7"},
  };
  for (const auto& r : rows) EXPECT_EQ(run(std::string("~") + r.text + "~").result, r.want) << r.text;
  // The first two are one past the accepted decimal and hex limits. The others show that a plus
  // sign, a leading space and an unset name are refused.
  for (const char* bad : {"2147483649", "0x100000000", "+5", " 5", "nothing"}) {
    const outcome o = run(std::string("~") + bad + "~");
    EXPECT_EQ(o.result, "Not_found") << bad;
    // In the format, %% prints one percent sign, so for "nothing" the message names both nothing
    // and %nothing%, the two spellings of the variable.
    EXPECT_EQ(o.printed, fmt::sprintf("ERROR: cannot convert %s or %%%s%% to an integer\n", bad, bad)) << bad;
  }
}

TEST_F(ValueTest, StringTests) {
  Var::set_string("who", "abc");
  struct row {
    const char* expr;
    const char* want;
  };
  // The COMPARE forms give 0 for equal strings and the EQUAL forms give 1. Variables are
  // substituted first, so the length of ~%who%de~ is that of "abcde", 5.
  const row rows[] = {
      {"~abc~ STRING_COMPARE ~abd~", "-1"},
      {"~abd~ STRING_COMPARE ~abc~", "1"},
      {"~%who%~ STRING_COMPARE ~abc~", "0"},
      {"~ABC~ STRING_EQUAL_CASE ~abc~", "1"},
      {"~ABC~ STRING_EQUAL ~abc~", "0"},
      {"~ABC~ STRING_COMPARE_CASE ~abd~", "-1"},
      // 0 on a match: MATCHES needs it at the first byte, CONTAINS anywhere.
      {"~abc~ STRING_MATCHES_REGEXP ~b~", "1"},
      {"~abc~ STRING_CONTAINS_REGEXP ~b~", "0"},
      {"~abc~ STRING_MATCHES_REGEXP ~A~", "0"},
      {"~abc~ STRING_CONTAINS_REGEXP ~x~", "1"},
      {"STRING_LENGTH ~%who%de~", "5"},
      {"IS_AN_INT ~0x1F~", "1"},
      {"IS_AN_INT ~who~", "0"},
      {"VARIABLE_IS_SET ~who~", "1"},
      {"VARIABLE_IS_SET ~nobody~", "0"},
  };
  for (const auto& r : rows) EXPECT_EQ(run(r.expr).result, r.want) << r.expr;
  // Asking whether text is a number must not print the conversion error that using it as a number
  // would, and the message switch must be on again afterwards.
  EXPECT_EQ(run("IS_AN_INT ~who~").printed, "");
  EXPECT_TRUE(Util::state.value_error_messages);
}

TEST_F(ValueTest, IndexFamily) {
  // The dot shows how the value is used after substitution. As a pattern, "b." matches any byte
  // after b; with EXACT_MATCH it needs a real dot, so "abxb." answers 3 and not 1.
  Var::set_string("n", "b.");
  struct row {
    const char* expr;
    const char* want;
  };
  const row rows[] = {
      {"INDEX (~b~ ~abcabc~)", "1"},
      {"INDEX (~b~ ~abcabc~ 2)", "4"},
      {"INDEX (~z~ ~abcabc~)", "-1"},
      {"INDEX (~b~ ~abcabc~ 7)", "-1"},
      {"INDEX (~b~ ~abcabc~ (0 - 1))", "-1"},
      {"RINDEX (~b~ ~abcabc~)", "4"},
      {"RINDEX (~b~ ~abcabc~ 3)", "1"},
      {"INDEX (~B~ ~abcabc~)", "1"},
      {"INDEX (CASE_SENSITIVE ~B~ ~abcabc~)", "-1"},
      {"INDEX (~%n%~ ~ab.cbd~)", "1"},
      {"INDEX (EXACT_MATCH ~%n%~ ~abxb.~)", "3"},
      {"INDEX (EXACT_MATCH ~[a]~ ~x[a]~)", "1"},
      {"INDEX (~\\(~ ~abc~)", "-1"},  // a bad pattern answers -1
      // BUFFER_LENGTH inside the start is the haystack's.
      {"RINDEX (~c~ ~abcabc~ BUFFER_LENGTH - 2)", "2"},
      {"INDEX_BUFFER (~\\x40~)", "-1"},
      {"INDEX_BUFFER (EXACT_MATCH ~0~)", "6"},
      {"RINDEX_BUFFER (~[0-9]~)", "7"},
      {"INDEX_BUFFER (~x~ BUFFER_LENGTH + 1)", "-1"},
  };
  // The buffer has 8 bytes and the haystack "abcabc" has 6. BUFFER_LENGTH - 2 is thus 4 for the
  // haystack and RINDEX finds the c at 2; the buffer's length would give 6 and find the c at 5.
  for (const auto& r : rows) EXPECT_EQ(run(r.expr, "ab12cd09").result, r.want) << r.expr;
}

TEST_F(ValueTest, StringForms) {
  using namespace Tp;
  // The two flags at the end of an Array choose its form: the first reads the variable that the
  // built name refers to, the second records the index list in the array registry. With both false
  // the result is just the joined name.
  auto mk = [](Pestr::Array a) { return tp_pe_str(new pe_str_node(std::move(a))); };
  auto getvar = [](tp_pe_str s) { return tp_pe_str(new pe_str_node(Pestr::GET_VAR{std::move(s)})); };
  auto upper = [](tp_pe_str s) { return tp_pe_str(new pe_str_node(Pestr::UPPERCASE{std::move(s)})); };
  Var::set_string("x", "two");
  Var::set_string("a_1_two", "hello");
  EXPECT_EQ(Tppe::eval_pe_str(getvar(Fixture::str("x"))), "two");
  EXPECT_EQ(Tppe::eval_pe_str(getvar(Fixture::str("missing"))), "missing");  // the name itself
  // The byte outside ASCII passes through unchanged.
  EXPECT_EQ(Tppe::eval_pe_str(upper(Fixture::str("aBc\xE9"))), "ABC\xE9");

  list<tp_pe_str> idx{Fixture::str("1"), Fixture::str("%x%")};
  EXPECT_EQ(Tppe::eval_pe_str(mk({Fixture::str("a"), idx, false, false})), "a_1_two");
  EXPECT_EQ(Tppe::eval_pe_str(mk({Fixture::str("a"), idx, true, false})), "hello");
  // A dereference of a missing element keeps the name.
  EXPECT_EQ(Tppe::eval_pe_str(mk({Fixture::str("b"), idx, true, false})), "b_1_two");
  // Building or reading an element registers nothing; only the form used next does.
  EXPECT_TRUE(Var::state.array_registry.empty());

  // Three identical registrations must leave one entry, and a different index list adds a second
  // after it.
  for (int i = 0; i < 3; ++i) Tppe::eval_pe_str(mk({Fixture::str("a"), idx, false, true}));
  Tppe::eval_pe_str(mk({Fixture::str("a"), {Fixture::str("2")}, false, true}));
  const auto& lists = Var::state.array_registry.at("a").lists;
  // This must be an ASSERT, since the lines below index both entries.
  ASSERT_EQ(lists.size(), 2u);
  // The list keeps the evaluated index "two", not the source text "%x%".
  EXPECT_EQ(lists[0], (std::vector<std::string>{"1", "two"}));
  EXPECT_EQ(lists[1], (std::vector<std::string>{"2"}));
}

TEST_F(ValueTest, MissingEvaluateWarning) {
  using namespace Tp;
  // Modder::state is global, so the changed setting is put back before the test ends.
  const Modder::State saved = Modder::state;
  Modder::set_modder({{"MISSING_EVAL", "WARN", 10}});
  Var::set_string("i", "7");
  auto element = [](const char* index) {
    return tp_pe_str(new pe_str_node(Pestr::Array{Fixture::str("a"), {Fixture::str(index)}, false, false}));
  };
  Fixture::capture_stdout();
  Tppe::eval_pe_str(element("%i%"));  // substituted before the check: no warning
  Tppe::eval_pe_str(element("i"));    // names a set variable
  // No variable has this name, so the index is taken as plain text and the single expected warning
  // belongs to the call before.
  Tppe::eval_pe_str(element("j"));
  const std::string out = Fixture::captured_stdout();
  Modder::state = saved;
  EXPECT_EQ(out,
            "\nWARNING: possible missing EVALUATE_BUFFER in\n[array parameter at $\"a\"(\"i\")]\n");
}

TEST_F(ValueTest, StringOfValue) {
  Load::game g = Load::load_null_game();
  Var::set_string("w", "word");
  Fixture::capture_stdout();
  EXPECT_EQ(Tppe::string_of_pe("", g, parse_value("3 + 4")), "7");
  // Text that is no number falls back to its string value, with variables substituted.
  EXPECT_EQ(Tppe::string_of_pe("", g, parse_value("~x%w%~")), "xword");
  // An addition has no string form to fall back to, so the conversion failure is raised.
  EXPECT_THROW(Tppe::string_of_pe("", g, parse_value("~nope~ + 1")), Not_found);
  const std::string out = Fixture::captured_stdout();
  // Only the evaluation whose failure is raised reports it.
  EXPECT_EQ(out, "ERROR: cannot convert nope or %nope% to an integer\n");
  EXPECT_TRUE(Util::state.value_error_messages);
}

TEST_F(ValueTest, DebugValueLogsTopLevelOnly) {
  Tp::flags.debug_value = true;
  // The sum is evaluated through nested calls, yet only the outermost prints. The parentheses show
  // the parsed grouping: 2 * 3 is 6, plus 1 is 7.
  EXPECT_EQ(run("1 + 2 * 3").printed, "Value [((1) + ((2) * (3)))] = 7\n");
}

TEST_F(ValueTest, DeepNestingFailsClearly) {
  std::string deep;
  // Each NOT adds one level of nesting, so the evaluator must stop with a Failure instead of
  // running out of stack.
  for (int i = 0; i < 100000; ++i) deep += "NOT ";
  deep += "0";
  Load::game g = Load::load_null_game();
  Tp::tp_pe v;
  try {
    v = parse_value(deep);
  } catch (const Exn&) {
    // GTEST_SKIP returns from the test, so the evaluation below runs only with a parsed value.
    GTEST_SKIP() << "the parser refuses this depth";
  }
  try {
    Tppe::eval_pe("", g, v);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& e) {
    EXPECT_NE(Util::printexc_to_string(e).find("nested more than"), std::string::npos);
  }
  // The depth count is whole again afterwards.
  EXPECT_EQ(Tppe::eval_pe("", g, parse_value("NOT NOT 5")), 1);
}

TEST(Random, UnbiasedAndRepeatable) {
  Tppe::Random a, b;
  // Default-constructed generators start from the same state, so their sequences agree draw by
  // draw.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(a.below(1000), b.below(1000));
  Tppe::Random c;
  int counts[3] = {};
  // The result indexes counts directly, so below(3) has to stay within 0 to 2.
  for (int i = 0; i < 30000; ++i) ++counts[c.below(3)];
  // 30000 draws over 3 values give 10000 each on average. The standard deviation is about 82, so
  // 500 leaves about six of them.
  for (int n : counts) EXPECT_NEAR(n, 10000, 500);
  // c has already made 30000 draws, so matching the fresh d shows that seeding replaces the whole
  // state.
  c.seed(7);
  Tppe::Random d;
  d.seed(7);
  // The bound 2^31 does not fit a signed int, hence the unsigned shift.
  EXPECT_EQ(c.below(1u << 31), d.below(1u << 31));
}

}  // namespace
