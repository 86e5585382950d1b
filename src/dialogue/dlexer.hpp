// The lexer of D source, translation files, the installation log and the
// record-file text forms: one token set for the D grammar's five entries.
#pragma once

#include <string_view>

#include "core/context.hpp"
#include "core/parsing.hpp"
#include "dparser.hpp"

namespace Dlexer {

// Reads tokens from buf, keeping the current parse context's line and
// column (the context must be pushed for buf).
class lexer {
 public:
  explicit lexer(Util::lexbuf& buf);
  Dparser::token lex();
  Parsing::position start_pos() const;
  Parsing::position curr_pos() const;

 private:
  Dparser::token next();
  void skip_comment();
  void skip_line();
  Dparser::token widestring();
  Dparser::token number_token(int kind);
  Util::lexbuf& b_;
  std::string_view fname_;
  int start_line_ = 1;
};

// The token of a word when it is a keyword, else -1.
int keyword(std::string_view word);

}  // namespace Dlexer
