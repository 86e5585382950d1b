// Throughput of the table-driven LR driver (Parsing::yyparse) over the
// lrgen-generated tables of a conflict-free expression grammar
// (grammars/sums.y), on generated inputs of 1 MiB and 5 MiB; MiB/s should
// stay flat between the two sizes.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "core/parsing.hpp"
#include "sums.hpp"  // generated from grammars/sums.y
#include "sums_input.hpp"

namespace {

// One byte per token; positions are byte offsets on line 1.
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

void BM_Parsing(benchmark::State& state) {
  std::string input = bench_sums::makeInput(size_t(state.range(0)) << 20);
  const long want = bench_sums::countTerms(input);
  for (auto _ : state) {
    ByteLexer lex(input);
    int res = Sums::main(lex);
    if (res != want) state.SkipWithError("wrong result");
    benchmark::DoNotOptimize(res);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

BENCHMARK(BM_Parsing)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
