// The LR driver's lexer of the benchmark grammar (sums.y) over the shared
// scanner: one byte per token; positions are byte offsets on line 1. Used by
// the benchmarks that take that grammar as their yardstick.
#pragma once

#include <string_view>

#include "core/parsing.hpp"
#include "sums.hpp"  // generated from sums.y
#include "sums_input.hpp"

namespace bench_sums {

class ByteLexer {
 public:
  explicit ByteLexer(std::string_view text) : scan_(text) {}
  Sums::token lex() {
    switch (scan_.next()) {
      case sym::end: return Sums::token{Sums::T_EOF};
      case sym::n: return Sums::token{Sums::T_N};
      case sym::plus: return Sums::token{Sums::T_PLUS};
      case sym::lparen: return Sums::token{Sums::T_LPAREN};
      case sym::rparen: return Sums::token{Sums::T_RPAREN};
      default: return Sums::token{-1};  // the driver refuses the kind
    }
  }
  Parsing::position start_pos() const { return {"input", 1, 0, int(scan_.start())}; }
  Parsing::position curr_pos() const { return {"input", 1, 0, int(scan_.pos())}; }

 private:
  Scanner scan_;
};

}  // namespace bench_sums
