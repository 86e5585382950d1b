// The lexer of the LR driver's benchmark grammar (sums.y): one byte per
// token; positions are byte offsets on line 1. Shared by the benchmarks
// that use that grammar as their yardstick.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/exn.hpp"
#include "core/parsing.hpp"
#include "sums.hpp"  // generated from sums.y

namespace bench_sums {

class ByteLexer {
 public:
  explicit ByteLexer(std::string_view text) : text_(text) {}
  Sums::token lex() {
    start_ = pos_;
    if (pos_ >= text_.size()) return Sums::token{Sums::T_EOF};
    switch (text_[pos_++]) {
      case 'n': return Sums::token{Sums::T_N};
      case '+': return Sums::token{Sums::T_PLUS};
      case '(': return Sums::token{Sums::T_LPAREN};
      case ')': return Sums::token{Sums::T_RPAREN};
      default: throw Failure("bad byte");
    }
  }
  Parsing::position start_pos() const { return {"input", 1, 0, int(start_)}; }
  Parsing::position curr_pos() const { return {"input", 1, 0, int(pos_)}; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  size_t start_ = 0;
};

}  // namespace bench_sums
