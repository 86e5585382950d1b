#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/parsing.hpp"
#include "glr/grammars.hpp"  // run_on_small_stack
#include "lalr.hpp"
#include "tools/calc_words.hpp"
#include "tools/nest_words.hpp"

namespace {

using Test_grammar::calc_lexer;
using Test_grammar::nest_lexer;

std::vector<std::string> nest(const std::string& text) {
  auto lx = nest_lexer(text);
  return Nest::main(lx);
}

std::string calc(const std::string& text) {
  auto lx = calc_lexer(text);
  return Calc::main(lx);
}

TEST(Parsing, NestedParsesLeaveTheOuterValuesAlone) {
  // The actions read $1 and $3 after a parse with another grammar, and after
  // one with the same grammar that itself nests a parse.
  EXPECT_EQ(nest("7 calc:1_+_2_*_3 9 ;"), (std::vector<std::string>{"7(1+(2*3))9 at 17"}));
  EXPECT_EQ(nest("4 nest:1_;_5_calc:2_6_; 8 ;"),
            (std::vector<std::string>{"4[1;526 at 13;]8 at 0-27"}));
}

TEST(Parsing, NestedFailureIsOnlyTheInnerParses) {
  // The inner syntax error fails the action with a parse error, which the
  // outer parse recovers from through its error rule.
  Test_grammar::errors.clear();
  EXPECT_EQ(nest("1 ; 2 calc:1_+ 3 ; 4 ; 5 ;"), (std::vector<std::string>{"1", "error", "5"}));
  EXPECT_EQ(Test_grammar::errors, std::vector<std::string>{"syntax error"});
  EXPECT_THROW(Parsing::symbol_start_pos(), Failure);
}

TEST(Parsing, DeepNestingGrowsTheStacks) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "[ ";
  text += "5";
  for (int i = 0; i < 1000; ++i) text += " ]";
  auto lx = nest_lexer(text);
  EXPECT_EQ(Nest::depth(lx), 1005);

  // The driver loops instead of recursing: a nesting far deeper than a small
  // native stack could hold in frames parses, and so does its failure.
  const int deep = 100000;
  std::string open, close;
  for (int i = 0; i < deep; ++i) {
    open += "[ ";
    close += " ]";
  }
  int depth = 0;
  glrtest::run_on_small_stack([&] {
    auto big = nest_lexer(open + "1" + close);
    depth = Nest::depth(big);
    auto cut = nest_lexer(open + "1" + close.substr(2));
    Test_grammar::errors.clear();
    EXPECT_THROW(Nest::depth(cut), Parsing::Parse_error);
  });
  EXPECT_EQ(depth, deep + 1);
  EXPECT_EQ(Test_grammar::errors, std::vector<std::string>{"syntax error"});

  std::string expr = "1";
  std::string want = "1";
  for (int i = 0; i < 300; ++i) {
    expr = "( " + expr + " ) ^ 2";
    want = "(" + want + "^2)";
  }
  EXPECT_EQ(calc(expr), want);
}

TEST(Parsing, EmptyRuleTakesTheEndOfTheSymbolBelow) {
  // "mark" ends at 8; the empty opt after it starts and ends there.
  EXPECT_EQ(nest("1 ; mark     3 ;"), (std::vector<std::string>{"1", "mark opt 8-8"}));
  EXPECT_EQ(nest("mark 3 ;"), (std::vector<std::string>{"mark opt 4-4"}));
}

TEST(Parsing, LookaheadOfAFailedParse) {
  Test_grammar::errors.clear();
  EXPECT_FALSE(Parsing::is_current_lookahead(-1));
  EXPECT_THROW(calc("1 + * 2"), Parsing::Parse_error);
  EXPECT_EQ(Test_grammar::errors, std::vector<std::string>{"syntax error"});
  EXPECT_TRUE(Parsing::is_current_lookahead(Calc::T_TIMES));
  EXPECT_FALSE(Parsing::is_current_lookahead(Calc::T_PLUS));
  // A valued kind at the failure point.
  EXPECT_THROW(calc("1 2"), Parsing::Parse_error);
  EXPECT_TRUE(Parsing::is_current_lookahead(Calc::T_NUM));
  // A successful parse keeps the answer of the last failure.
  EXPECT_EQ(calc("3"), "3");
  EXPECT_TRUE(Parsing::is_current_lookahead(Calc::T_NUM));
}

TEST(Parsing, ParseErrorInAnActionRecoversThroughTheErrorToken) {
  // The failing statement is replaced by the error rule; the three tokens
  // after the error are discarded until one can be shifted, so the statement
  // right after the failing one is eaten by the recovery.
  Test_grammar::errors.clear();
  EXPECT_EQ(nest("1 ; -1 ; 2 ; 3 ;"), (std::vector<std::string>{"1", "error", "3"}));
  EXPECT_TRUE(Test_grammar::errors.empty());
  // Without anything that can follow the error token the parse fails.
  EXPECT_THROW(nest("-1 ;"), Parsing::Parse_error);
}

TEST(Parsing, SyntaxErrorStopsTheParse) {
  Test_grammar::errors.clear();
  EXPECT_THROW(nest("1 ; ; 2 ;"), Parsing::Parse_error);
  EXPECT_EQ(Test_grammar::errors, std::vector<std::string>{"syntax error"});
}

TEST(Parsing, PositionsAreKeptWhereTheGrammarReadsThem) {
  // Calc's actions name no position, so it keeps none: a query from code
  // outside the grammar (here its lexer) fails. Lalr declares %locations.
  auto lx = calc_lexer("1 + 2");
  lx.classify = [](std::string_view w) {
    if (w == "2") Parsing::symbol_end_pos();
    return Test_grammar::calc_word(w);
  };
  try {
    Calc::main(lx);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "Parsing: this grammar keeps no positions (declare %locations)");
  }

  // Where the last reduction ends as each word is read: nothing is reduced
  // before "=", which follows the reduction of "* c" (ending at 3); "d"
  // follows the shift of "=" into the slot last reduced from.
  std::vector<int> ends;
  Test_grammar::word_lexer<Lalr::token> words{
      "* c = d",
      [&](std::string_view w) {
        ends.push_back(Parsing::symbol_end());
        if (w == "*") return Lalr::token{Lalr::T_STAR};
        if (w == "=") return Lalr::token{Lalr::T_EQ};
        return Lalr::make_ID(std::string(w));
      },
      Lalr::token{Lalr::T_EOF}};
  EXPECT_EQ(Lalr::top(words), "assign(*c,d)");
  EXPECT_EQ(ends, (std::vector<int>{-1, -1, 3, 5}));
}

TEST(Parsing, TheTableRecordParsesAsTheEntryFunctions) {
  // yyparse over the yytables record (entry terminal i for the i-th start
  // symbol) runs the same parse as the compiled-in tables of the entry
  // functions, with and without positions, failures included.
  const std::string calc_text = "1 + 2 * ( 3 - 4 ) ^ 2";
  auto lx = calc_lexer(calc_text);
  EXPECT_EQ(std::get<std::string>(Parsing::yyparse(Calc::yytables, 1, lx)), calc(calc_text));
  const std::string nest_text = "1 ; mark 3 ; 4 calc:1_+_2 9 ; -1 ; 5 ; 6 ;";
  auto nx = nest_lexer(nest_text);
  using strings = std::vector<std::string>;
  EXPECT_EQ(std::get<strings>(Parsing::yyparse(Nest::yytables, 1, nx)), nest(nest_text));
  auto bad = calc_lexer("1 + * 2");
  EXPECT_THROW(Parsing::yyparse(Calc::yytables, 1, bad), Parsing::Parse_error);
  EXPECT_TRUE(Parsing::is_current_lookahead(Calc::T_TIMES));
}

TEST(Parsing, QueriesWithoutARunningParseFail) {
  EXPECT_THROW(Parsing::symbol_end_pos(), Failure);
  EXPECT_THROW(Parsing::rhs_start(1), Failure);
  EXPECT_THROW(Parsing::clear_parser(), Failure);
}

TEST(Parsing, LexerFailureEndsTheParseAndPopsItsEnvironment) {
  auto lx = calc_lexer("1 + 2");
  lx.classify = [](std::string_view w) -> Calc::token {
    if (w == "2") throw Failure("bad word");
    return Test_grammar::calc_word(w);
  };
  EXPECT_THROW(Calc::main(lx), Failure);
  EXPECT_THROW(Parsing::symbol_end_pos(), Failure);
}

}  // namespace
