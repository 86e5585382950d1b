// Throughput of the GLR engine's deterministic fast path and of the plain LR
// driver on a conflict-free expression grammar (E -> E + T | T ;
// T -> n | ( E )), over generated inputs of 1 MiB and 5 MiB; MiB/s should
// stay flat between the two sizes.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/glr/grammars.hpp"
#include "tplang/glr/glr.hpp"
#include "tplang/glr/lrparse.hpp"

namespace {

using Useract::sval_t;

// Sums with brackets nested up to 8 deep: "n+(n+(n+n)+n)+n+...".
std::string makeInput(size_t bytes) {
  std::string s = "n";
  uint32_t seed = 12345;
  int open = 0;
  while (s.size() + 32 < bytes) {
    seed = seed * 1103515245u + 12345u;
    unsigned r = (seed >> 16) % 8;
    s += '+';
    if (r < 2 && open < 8) {
      s += "(n";
      ++open;
    } else {
      s += 'n';
      if (r == 7 && open > 0) {
        s += ')';
        --open;
      }
    }
  }
  while (open-- > 0) s += ')';
  return s;
}

const Parsetables::parse_tables& tables() {
  static const Parsetables::parse_tables t = glrtest::build(glrtest::expr());
  return t;
}

// Counts the n's: plain integer values, nothing to own.
sval_t reduce(int prod, sval_t* v) {
  switch (prod) {
    case 1: return v[0] + v[2];
    case 3: return 1;
    case 4: return v[1];
    default: return v[0];
  }
}

void BM_GlrFastPath(benchmark::State& state) {
  std::string input = makeInput(size_t(state.range(0)) << 20);
  Useract::tUserActions u = Useract::defaultUserActions();
  u.reductionAction = reduce;
  for (auto _ : state) {
    glrtest::ByteLexer lex(input);
    auto g = Glr::makeGLR(tables(), u);
    sval_t res = 0;
    bool ok = Glr::glrParse(*g, lex, res);
    if (!ok) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(res);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_Lrparse(benchmark::State& state) {
  std::string input = makeInput(size_t(state.range(0)) << 20);
  Lrparse::reduce_fn fn = reduce;
  for (auto _ : state) {
    glrtest::ByteLexer lex(input);
    sval_t res = Lrparse::parse(lex, tables(), fn);
    benchmark::DoNotOptimize(res);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

BENCHMARK(BM_GlrFastPath)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lrparse)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
