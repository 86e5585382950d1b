// Throughput of the GLR engine's deterministic fast path and of the plain LR
// driver on a conflict-free expression grammar (E -> E + T | T ;
// T -> n | ( E )), over generated inputs of 1 MiB and 5 MiB; MiB/s should
// stay flat between the two sizes. The fast path runs on hand-written tables
// with plain integer values, and on the lrgen-generated tables of the same
// grammar (grammars/sums.y) with the generated counted values.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "glr/grammars.hpp"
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

void BM_GlrFastPath(benchmark::State& state) {
  std::string input = bench_sums::makeInput(size_t(state.range(0)) << 20);
  Useract::tUserActions u = glrtest::defaultUserActions();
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
  std::string input = bench_sums::makeInput(size_t(state.range(0)) << 20);
  Lrparse::reduce_fn fn = reduce;
  for (auto _ : state) {
    glrtest::ByteLexer lex(input);
    sval_t res = Lrparse::parse(lex, tables(), fn);
    benchmark::DoNotOptimize(res);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

// The same bytes as terminals of the generated tables.
class SumsLexer : public Lexerint::tLexerInt {
 public:
  explicit SumsLexer(std::string_view text) : text_(text) { getToken(); }
  void getToken() override {
    sval = 0;
    if (pos_ >= text_.size()) {
      tokType = Sums::glr::T_EOF;
      return;
    }
    switch (text_[pos_++]) {
      case 'n': tokType = Sums::glr::T_N; break;
      case '+': tokType = Sums::glr::T_PLUS; break;
      case '(': tokType = Sums::glr::T_LPAREN; break;
      case ')': tokType = Sums::glr::T_RPAREN; break;
      default: throw std::runtime_error("bad byte");
    }
  }
  std::string tokenDesc() override { return "token"; }
  std::string tokenKindDesc(int kind) override { return std::to_string(kind); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

const Parsetables::parse_tables& sumsTables() {
  static const Parsetables::parse_tables t = [] {
    Parsetables::parse_tables x = Sums::glr::tables();
    Parsetables::build_table(x);
    return x;
  }();
  return t;
}

void BM_GlrFastPathGenerated(benchmark::State& state) {
  std::string input = bench_sums::makeInput(size_t(state.range(0)) << 20);
  const long want = bench_sums::countTerms(input);
  Useract::tUserActions u = Sums::glr::user_actions();
  for (auto _ : state) {
    SumsLexer lex(input);
    auto g = Glr::makeGLR(sumsTables(), u);
    sval_t res = 0;
    if (!Glr::glrParse(*g, lex, res)) state.SkipWithError("parse failed");
    else if (Sums::glr::result(res) != want) state.SkipWithError("wrong result");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

BENCHMARK(BM_GlrFastPath)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlrFastPathGenerated)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lrparse)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
