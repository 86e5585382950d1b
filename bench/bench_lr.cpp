// Throughput of the table-driven LR driver (Parsing::yyparse) over the
// lrgen-generated tables of a conflict-free expression grammar
// (grammars/sums.y), on generated inputs of 1 MiB and 5 MiB; MiB/s should
// stay flat between the two sizes.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "core/parsing.hpp"
#include "sums_input.hpp"
#include "sums_lexer.hpp"

namespace {

void BM_Parsing(benchmark::State& state) {
  std::string input = bench_sums::makeInput(size_t(state.range(0)) << 20);
  const long want = bench_sums::countTerms(input);
  for (auto _ : state) {
    bench_sums::ByteLexer lex(input);
    int res = Sums::main(lex);
    if (res != want) state.SkipWithError("wrong result");
    benchmark::DoNotOptimize(res);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

BENCHMARK(BM_Parsing)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
