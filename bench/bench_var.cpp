// %name% substitution over a large generated text with many references,
// known and unknown, plus stray percent signs.
#include <benchmark/benchmark.h>

#include <random>

#include "core/var.hpp"

namespace {

// The fixed seed gives the same text for the same size, so both benchmarks rewrite identical input
// at 1 MiB. Half the draws on average are plain words.
std::string make_text(size_t size) {
  std::mt19937 rng(7);
  std::string t;
  // The last piece may overshoot size by up to 13 bytes ("COPY_EXISTING " has 14), which the spare
  // 64 cover.
  t.reserve(size + 64);
  static const char* words[] = {"SAY ", "~text~ ", "COPY_EXISTING ", "override ", "50% ", "\n"};
  while (t.size() < size) {
    switch (rng() % 4) {
      case 0: t += "%v" + std::to_string(rng() % 200) + "%"; break;       // defined
      case 1: t += "%missing" + std::to_string(rng() % 50) + "%"; break;  // unknown
      default: t += words[rng() % 6]; break;
    }
  }
  return t;
}

// Must cover the 200 names make_text draws. Odd ones are integers, even ones strings: v3 is 3000,
// v4 is "value_4".
void define_vars() {
  for (int i = 0; i < 200; ++i) {
    if (i % 2) Var::set_int32("v" + std::to_string(i), i * 1000);
    else Var::set_string("v" + std::to_string(i), "value_" + std::to_string(i));
  }
}

void BM_get_string(benchmark::State& st) {
  define_vars();
  const std::string text = make_text(size_t(st.range(0)));
  for (auto _ : st) benchmark::DoNotOptimize(Var::get_string(text));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_get_string)->Arg(1 << 20)->Arg(8 << 10);

// The same rewrite through the general pattern path, for comparison.
void BM_var_subst_regex(benchmark::State& st) {
  define_vars();
  const std::string text = make_text(size_t(st.range(0)));
  // Checks that the name exists first, so an unknown one gives nullopt and never reaches
  // get_string_exact.
  auto decide = [](std::string_view m) -> std::optional<std::string> {
    if (!Var::state.variables.mem(m)) return std::nullopt;
    return Var::get_string_exact(m);
  };
  // var_regexp() is called inside the loop, so its cost is timed too.
  for (auto _ : st) benchmark::DoNotOptimize(Var::var_subst(Var::var_regexp(), decide, text));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_var_subst_regex)->Arg(1 << 20);

}  // namespace
