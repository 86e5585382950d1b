// Helpers of the test grammars: an error function that records its message,
// and a lexer over words separated by blanks.
#pragma once

#include <cctype>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/exn.hpp"
#include "core/parsing.hpp"

namespace Test_grammar {

inline std::vector<std::string> errors;

[[noreturn]] inline void syntax_error(const std::string& msg) {
  errors.push_back(msg);
  throw Parsing::Parse_error();
}

// Words of `text`, each turned into a token by `classify`; `eof` at the end.
// Positions are byte offsets on line 1 of a file named "input".
template <class Token>
struct word_lexer {
  std::string text;
  std::function<Token(std::string_view)> classify;
  Token eof;
  size_t pos = 0;
  size_t start = 0;
  int calls = 0;

  Token lex() {
    ++calls;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    start = pos;
    if (pos == text.size()) return eof;
    while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    return classify(std::string_view(text).substr(start, pos - start));
  }
  Parsing::position start_pos() const { return {"input", 1, 0, static_cast<int>(start)}; }
  Parsing::position curr_pos() const { return {"input", 1, 0, static_cast<int>(pos)}; }
};

inline bool is_number(std::string_view w) {
  size_t i = (!w.empty() && w[0] == '-') ? 1 : 0;
  if (i == w.size()) return false;
  for (; i < w.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(w[i]))) return false;
  return true;
}

}  // namespace Test_grammar
