// The words of the expression grammar of grammars/calc.y.
#pragma once

#include "calc.hpp"
#include "tools/grammar_support.hpp"

namespace Test_grammar {

// A word that is no operator becomes a NUM with its text unchecked, so "-" is T_MINUS but "-5" is
// a number.
inline Calc::token calc_word(std::string_view w) {
  static const std::pair<std::string_view, int> ops[] = {
      {"(", Calc::T_LPAREN}, {")", Calc::T_RPAREN}, {",", Calc::T_COMMA}, {"+", Calc::T_PLUS},
      {"-", Calc::T_MINUS},  {"*", Calc::T_TIMES},  {"/", Calc::T_DIV},   {"^", Calc::T_POW},
      {"<", Calc::T_LT},     {"=", Calc::T_EQ}};
  for (auto& [s, k] : ops)
    if (w == s) return Calc::token{k};
  return Calc::make_NUM(std::string(w));
}

// Only blanks split words: "1 + 2" gives three tokens, "1+2" a single NUM.
inline word_lexer<Calc::token> calc_lexer(std::string text) {
  return {std::move(text), calc_word, Calc::token{Calc::T_EOF}};
}

}  // namespace Test_grammar
