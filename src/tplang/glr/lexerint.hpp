// The lexer interface the table-driven parsers read tokens through. A
// concrete lexer derives from tLexerInt, supplies getToken, tokenDesc and
// tokenKindDesc, and is primed (its first token read) before a parse starts.
#pragma once

#include <cstdint>
#include <string>

#include "tplang/glr/useract.hpp"

namespace Lexerint {

class tLexerInt {
 public:
  // Terminal index of the current token; 0 is end of input.
  int tokType = 0;
  // Semantic value of the current token. Once the parser shifts the token
  // the value is the parser's (it ends up in a reduction or is released
  // through the user actions); a token that is never shifted keeps its value.
  Useract::sval_t sval = 0;

  virtual ~tLexerInt() = default;

  int getTokType() const { return tokType; }
  Useract::sval_t getSval() const { return sval; }
  std::intptr_t getIntSval() const { return Useract::int_of_sval(sval); }
  void setIntSval(std::intptr_t n) { sval = Useract::sval_of_int(n); }
  bool atEOF() const { return tokType == 0; }

  // Advance: set tokType and sval for the next token.
  virtual void getToken() = 0;
  // Text describing the current token (used in parse-error messages).
  virtual std::string tokenDesc() = 0;
  // Name of a terminal (used in the expected-token list).
  virtual std::string tokenKindDesc(int kind) = 0;
};

}  // namespace Lexerint
