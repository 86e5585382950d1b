// Throughput of the GLR engine's deterministic fast path and of the plain LR
// driver over GLR tables (Lrparse) on a conflict-free expression grammar
// (E -> E + T | T ; T -> n | ( E )), over generated inputs of 1 MiB and
// 5 MiB; MiB/s should stay flat between the two sizes. Both run on
// hand-written tables with plain integer values, and on the lrgen-generated
// tables of the same grammar (grammars/sums.y) with the generated counted
// values. The *Vs* benchmarks run the engine and Lrparse in one benchmark
// on the same tables, values and lexer, and report the ratio of their times.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "glr/grammars.hpp"
#include "paired.hpp"
#include "sums_glr.hpp"  // generated from grammars/sums.y
#include "sums_input.hpp"
#include "tplang/glr/glr.hpp"
#include "tplang/glr/lrparse.hpp"

namespace {

using Useract::sval_t;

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

[[gnu::noinline]] sval_t glrHand(const std::string& input) {
  Useract::tUserActions u = glrtest::defaultUserActions();
  u.reductionAction = reduce;
  glrtest::ByteLexer lex(input);
  auto g = Glr::makeGLR(tables(), u);
  sval_t res = 0;
  if (!Glr::glrParse(*g, lex, res)) return 0;
  return res;
}

[[gnu::noinline]] sval_t lrparseHand(const std::string& input) {
  static const Lrparse::reduce_fn fn = reduce;
  glrtest::ByteLexer lex(input);
  return Lrparse::parse(lex, tables(), fn);
}

void BM_GlrFastPath(benchmark::State& state) {
  std::string input = bench_sums::makeInput(size_t(state.range(0)) << 20);
  const long want = bench_sums::countTerms(input);
  for (auto _ : state)
    if (long(glrHand(input)) != want) state.SkipWithError("wrong result");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_Lrparse(benchmark::State& state) {
  std::string input = bench_sums::makeInput(size_t(state.range(0)) << 20);
  const long want = bench_sums::countTerms(input);
  for (auto _ : state)
    if (long(lrparseHand(input)) != want) state.SkipWithError("wrong result");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

// The same bytes as terminals of the generated tables.
class SumsLexer : public Lexerint::tLexerInt {
 public:
  explicit SumsLexer(std::string_view text) : scan_(text) { getToken(); }
  void getToken() override {
    sval = 0;
    switch (scan_.next()) {
      case bench_sums::sym::end: tokType = Sums::glr::T_EOF; break;
      case bench_sums::sym::n: tokType = Sums::glr::T_N; break;
      case bench_sums::sym::plus: tokType = Sums::glr::T_PLUS; break;
      case bench_sums::sym::lparen: tokType = Sums::glr::T_LPAREN; break;
      case bench_sums::sym::rparen: tokType = Sums::glr::T_RPAREN; break;
      default: throw Failure("bad byte");
    }
  }
  std::string tokenDesc() override { return "token"; }
  std::string tokenKindDesc(int kind) override { return std::to_string(kind); }

 private:
  bench_sums::Scanner scan_;
};

const Parsetables::parse_tables& sumsTables() {
  static const Parsetables::parse_tables t = [] {
    Parsetables::parse_tables x = Sums::glr::tables();
    Parsetables::build_table(x);
    return x;
  }();
  return t;
}

[[gnu::noinline]] long glrGenerated(const std::string& input) {
  SumsLexer lex(input);
  auto g = Glr::makeGLR(sumsTables(), Sums::glr::user_actions());
  sval_t res = 0;
  if (!Glr::glrParse(*g, lex, res)) return -1;
  return Sums::glr::result(res);
}

[[gnu::noinline]] long lrparseGenerated(const std::string& input) {
  static const Lrparse::reduce_fn fn = Sums::glr::reduce;
  SumsLexer lex(input);
  return Sums::glr::result(Lrparse::parse(lex, sumsTables(), fn));
}

void BM_GlrFastPathGenerated(benchmark::State& state) {
  std::string input = bench_sums::makeInput(size_t(state.range(0)) << 20);
  const long want = bench_sums::countTerms(input);
  for (auto _ : state)
    if (glrGenerated(input) != want) state.SkipWithError("wrong result");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_LrparseGenerated(benchmark::State& state) {
  std::string input = bench_sums::makeInput(size_t(state.range(0)) << 20);
  const long want = bench_sums::countTerms(input);
  for (auto _ : state)
    if (lrparseGenerated(input) != want) state.SkipWithError("wrong result");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

// The fast path against the deterministic driver; ratio = GLR / Lrparse.
void BM_GlrVsLrparse(benchmark::State& state) {
  std::string input = bench_sums::makeInput(size_t(1) << 20);
  const long want = bench_sums::countTerms(input);
  bool ok = true;
  bench::paired(
      state, [&] { ok &= long(glrHand(input)) == want; }, [&] { ok &= long(lrparseHand(input)) == want; });
  if (!ok) state.SkipWithError("wrong result");
}

void BM_GlrVsLrparseGenerated(benchmark::State& state) {
  std::string input = bench_sums::makeInput(size_t(1) << 20);
  const long want = bench_sums::countTerms(input);
  bool ok = true;
  bench::paired(
      state, [&] { ok &= glrGenerated(input) == want; }, [&] { ok &= lrparseGenerated(input) == want; });
  if (!ok) state.SkipWithError("wrong result");
}

BENCHMARK(BM_GlrFastPath)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlrFastPathGenerated)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lrparse)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LrparseGenerated)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlrVsLrparse)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlrVsLrparseGenerated)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
