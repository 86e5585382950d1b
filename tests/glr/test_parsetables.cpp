/*
 * Checks the path from byte-encoded tables, through decoded action and goto cells, to the plain LR
 * parser that runs on them. A described grammar still has its cells encoded and must go through
 * build_table before any lookup, while a built one is ready for use. The parser tests pass in a
 * lexer and a reduction callback that computes the values, so the result shows which reductions
 * ran and how they nested. Failures are compared by message, and parser errors also by what was
 * printed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exn.hpp"
#include "glr/grammars.hpp"
#include "tplang/glr/lrparse.hpp"
#include "tplang/glr/parsetables.hpp"

namespace {

using glrtest::encode;
using Useract::sval_t;
namespace Pt = Parsetables;

// Runs f and returns the text of the Failure it throws. The marker for a normal return differs
// from the expected messages, so a call that wrongly succeeds shows up as a mismatch. Other
// exception types pass through.
std::string failure_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.message();
  }
  return "<no failure>";
}

TEST(BuildTable, ByteLevelErrors) {
  struct Case {
    size_t bytes, slots;
    const char* message;
  };
  // A cell takes four bytes. The cases tell three errors apart: 7 is odd, 6 is even but no
  // multiple of four, and 8 bytes hold two cells, which fit neither three slots nor one.
  for (const Case& c : std::vector<Case>{{7, 2, "build_table internal 1"},
                                         {6, 1, "build_table internal 2"},
                                         {8, 3, "build_table internal 3"},
                                         {8, 1, "build_table internal 3"}}) {
    std::vector<int32_t> arr(c.slots);
    EXPECT_EQ(failure_of([&] { Pt::build_table(std::string(c.bytes, '\0'), arr); }), c.message)
        << c.bytes << " bytes into " << c.slots;
  }
  std::vector<int32_t> arr(3);
  // A negative number, one with only its low half set and the largest positive one: a lost sign,
  // swapped halves or a sign-extended low half would change at least one of them.
  Pt::build_table(encode({-2, 0xffff, 0x7fffffff}), arr);
  EXPECT_EQ(arr, (std::vector<int32_t>{-2, 0xffff, 0x7fffffff}));
}

TEST(BuildTable, FullTablesAreRequiredAndTheLastCellIsReadable) {
  Pt::parse_tables t = glrtest::describe(glrtest::expr());
  // The last state's last terminal and last nonterminal are looked up like
  // any other cell.
  Pt::parse_tables full = t;
  Pt::build_table(full);
  EXPECT_EQ(full.actionTable.size(), size_t(full.stateCount * full.termCount));
  EXPECT_EQ(Pt::getActionEntry(full, full.stateCount - 1, full.termCount - 1), -2);  // r1
  EXPECT_EQ(Pt::getGotoEntry(full, full.stateCount - 1, full.nontermCount - 1), Pt::cNO_GOTO);

  // Cutting four bytes leaves a whole number of cells, so only the comparison with the expected
  // table size can notice the loss. Both tables go through the same check.
  for (std::string Pt::parse_tables::*field :
       {&Pt::parse_tables::encodedActions, &Pt::parse_tables::encodedGotos}) {
    Pt::parse_tables shortTable = t;
    (shortTable.*field).resize((shortTable.*field).size() - 4);
    EXPECT_EQ(failure_of([&] { Pt::build_table(shortTable); }), "build_table internal 3");
  }
  Pt::parse_tables broken = t;
  broken.rhsLen.pop_back();
  EXPECT_EQ(failure_of([&] { Pt::build_table(broken); }),
            "build_table: inconsistent table record");
}

TEST(ParseTables, CodesAndSymbols) {
  Pt::parse_tables t = glrtest::build(glrtest::ambiguous_sum());
  int n = t.stateCount;
  // With n = 6 states, code 6 is the highest shift and leads to state 5. Code 7 is the first
  // conflict code and decodes to offset 0 in the conflict lists. Negative codes are reductions,
  // with -1 meaning production 0.
  EXPECT_TRUE(Pt::isShiftAction(t, n));
  EXPECT_EQ(Pt::decodeShift(n), n - 1);
  EXPECT_FALSE(Pt::isShiftAction(t, n + 1));
  EXPECT_EQ(Pt::decodeAmbigAction(t, n + 1), 0);
  EXPECT_EQ(Pt::getActionEntry(t, 5, 2), n + 1);  // the conflict cell
  // The list starts with its number of actions: two, namely 5, a shift to state 4, and -2, a
  // reduction by production 1.
  EXPECT_EQ(t.ambigLists, (std::vector<int32_t>{2, 5, -2}));
  EXPECT_TRUE(Pt::isReduceAction(-1));
  EXPECT_EQ(Pt::decodeReduce(-1), 0);
  EXPECT_TRUE(Pt::isErrorAction(Pt::getActionEntry(t, 2, 1)));
  EXPECT_EQ(Pt::symAsNonterm(-1), 0);
  EXPECT_EQ(Pt::symAsTerm(1), 0);
  EXPECT_TRUE(Pt::symIsTerm(1));
  EXPECT_TRUE(Pt::symIsNonterm(-1));
  // Terminals are stored as index plus one and nonterminals as minus index minus one, which leaves
  // 0 for the start state, entered by no symbol. State 4, for example, holds 3 and so is entered
  // on terminal 2.
  EXPECT_EQ(t.stateEntrySymbol, (std::vector<int32_t>{0, 2, -2, 1, 3, -2}));
  // A terminal outside the row is an index error, not a read of the next row.
  EXPECT_THROW(Pt::getActionEntry(t, 0, t.termCount), Invalid_argument);
  EXPECT_THROW(Pt::getGotoEntry(t, t.stateCount, 0), Invalid_argument);
}

// Values of the expression grammar as texts in an arena; a value is the
// text's index.
struct Texts {
  std::vector<std::string> arena;
  sval_t add(std::string s) {
    arena.push_back(std::move(s));
    return arena.size() - 1;
  }
  Lrparse::reduce_fn reduce() {
    // The callback keeps a pointer to this object, which must therefore outlive the parse. A
    // token's value is its offset and no arena index, so only production 3 reads one, and the
    // operator and bracket values are skipped.
    return [this](int prod, sval_t* v) -> sval_t {
      switch (prod) {
        case 0: return v[0];
        case 1: return add("(" + arena[v[0]] + "+" + arena[v[2]] + ")");
        case 2: return v[0];
        case 3: return add(std::to_string(v[0]));  // the token's offset
        case 4: return add("[" + arena[v[1]] + "]");
      }
      throw Failure("bad production index");
    };
  }
};

TEST(Lrparse, ParsesWithEveryPendingReduction) {
  Pt::parse_tables t = glrtest::build(glrtest::expr());
  struct Case {
    const char* input;
    const char* result;
  };
  // Results name each term by its offset. In the last input the terms stand at 0, 3, 5 and 8, and
  // the nesting shows that sums group to the left.
  for (const Case& c : std::vector<Case>{{"n", "0"},
                                         {"(n)", "[1]"},
                                         {"n+n", "(0+2)"},
                                         {"n+(n+n)+n", "((0+[(3+5)])+8)"}}) {
    Texts texts;
    glrtest::ByteLexer lex(c.input);
    sval_t v = Lrparse::parse(lex, t, texts.reduce());
    EXPECT_EQ(texts.arena.at(v), c.result) << c.input;
  }
}

TEST(Lrparse, Errors) {
  Pt::parse_tables expr = glrtest::build(glrtest::expr());
  Pt::parse_tables amb = glrtest::build(glrtest::ambiguous_sum());
  Pt::parse_tables noGoto = glrtest::describe(glrtest::expr());
  Pt::build_table(noGoto);
  // The cell can only be cleared after decoding. Once the first n is reduced in state 0, the
  // parser then finds no state to go to.
  noGoto.gotoTable[0 * noGoto.gotoRowLen + 2] = Pt::cNO_GOTO;  // T from state 0
  struct Case {
    const Pt::parse_tables* tables;
    const char* input;
    const char* message;
    const char* printed;
  };
  // A syntax error prints the state it stopped in before it throws. A conflict cell, which this
  // parser cannot follow, and a missing goto throw without printing.
  for (const Case& c : std::vector<Case>{
           {&expr, "", "parse error", "parse error in state 0\n"},
           {&expr, "nn", "parse error", "parse error in state 3\n"},
           {&expr, "n+)", "parse error", "parse error in state 7\n"},
           {&amb, "n+n+n", "bad action code", ""},
           {&noGoto, "n", "bad goto code", ""}}) {
    Texts texts;
    glrtest::ByteLexer lex(c.input);
    testing::internal::CaptureStdout();
    std::string msg = failure_of([&] { Lrparse::parse(lex, *c.tables, texts.reduce()); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.input;
    EXPECT_EQ(msg, c.message) << c.input;
  }
}

TEST(Lrparse, StacksGrowByDoublingAndKeepTheirContents) {
  Lrparse::tLrStacks st;
  EXPECT_EQ(st.capacity(), 10);
  for (int i = 0; i < 10; ++i) st.pushStateSval(i, sval_t(100 + i));
  EXPECT_EQ(st.capacity(), 10);
  // Ten entries fit exactly; the eleventh doubles the capacity and must carry the older entries
  // over.
  st.pushStateSval(10, 110);
  EXPECT_EQ(st.capacity(), 20);
  EXPECT_EQ(st.topState(), 10);
  for (int i = 0; i <= 10; ++i) {
    EXPECT_EQ(st.stateAt(i), i);
    EXPECT_EQ(st.svalAt(i), sval_t(100 + i));
  }
  st.reInit();
  EXPECT_EQ(st.length(), 0);
  EXPECT_EQ(st.capacity(), 10);
}

TEST(Lrparse, DeepInput) {
  Pt::parse_tables t = glrtest::build(glrtest::expr());
  std::string nested = std::string(10000, '(') + "n" + std::string(10000, ')');
  std::string sum = "n";
  for (int i = 0; i < 100000; ++i) sum += "+n";
  sval_t depth = 0, terms = 0;
  glrtest::run_on_small_stack([&] {
    // Count brackets and terms instead of building texts.
    auto count = [](sval_t* acc) {
      // The pointer acc is only tested for null, never written through. With null, n counts 0 and
      // each bracket pair adds 1, which gives the depth. Otherwise n counts 1 and sums add up, so
      // 100,000 plus signs give 100,001 terms.
      return [acc](int prod, sval_t* v) -> sval_t {
        if (prod == 4) return v[1] + 1;
        if (prod == 1) return v[0] + v[2];
        if (prod == 3) return acc ? 1 : 0;
        return v[0];
      };
    };
    glrtest::ByteLexer a(nested);
    depth = Lrparse::parse(a, t, count(nullptr));
    glrtest::ByteLexer b(sum);
    terms = Lrparse::parse(b, t, count(&terms));
  });
  EXPECT_EQ(depth, 10000u);
  EXPECT_EQ(terms, 100001u);
}

}  // namespace
