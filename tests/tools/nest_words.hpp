// The words of the statement grammar of grammars/nest.y: ";" "[" "]" "mark",
// numbers, and calc:TEXT / nest:TEXT carrying a text for a nested parse of
// the expression or the statement grammar ('_' stands for a blank).
#pragma once

#include "nest.hpp"
#include "tools/grammar_support.hpp"

namespace Test_grammar {

inline Nest::token nest_word(std::string_view w) {
  if (w == ";") return Nest::token{Nest::T_SEMI};
  if (w == "[") return Nest::token{Nest::T_LBR};
  if (w == "]") return Nest::token{Nest::T_RBR};
  if (w == "mark") return Nest::token{Nest::T_MARK};
  if (is_number(w)) return Nest::make_NUM(std::stoi(std::string(w)));
  std::string text(w.substr(5));
  for (char& c : text)
    if (c == '_') c = ' ';
  if (w.substr(0, 5) == "calc:") return Nest::make_CALC(text);
  return Nest::make_INNER(text);
}

inline word_lexer<Nest::token> nest_lexer(std::string text) {
  return {std::move(text), nest_word, Nest::token{Nest::T_EOF}};
}

}  // namespace Test_grammar
