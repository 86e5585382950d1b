// Value evaluation: a 30-node expression over variables and buffer bytes
// evaluated at the top level (timer included) against the same arithmetic
// in plain C++ and against the bare timer; INDEX_BUFFER over a large
// buffer against the regex module's own forward search.
#include <benchmark/benchmark.h>

#include <random>

#include "core/regex.hpp"
#include "core/stats.hpp"
#include "core/var.hpp"
#include "installer/values/tppe.hpp"
#include "tplang/tparser.hpp"

namespace {

Tp::tp_pe value(const std::string& text) {
  auto p = Tparser::parse_tpp_file(Util::Named_text{"b.tpp", "SET x = " + text + "\n"});
  return std::get<Tp::Patch::SET>(p[0]->v).value;
}

// 30 nodes: 8 byte reads (with their offsets), 4 variables, 10 operators.
const char* const expr30 =
    "((BYTE_AT 0 + BYTE_AT 1) * a - (SHORT_AT 2 BAND 0xFF)) + ((LONG_AT 4 / b) BXOR (c BLSL 3)) + "
    "((BYTE_AT 8 > d) ? SBYTE_AT 9 : SSHORT_AT 10)";

const std::string buffer = [] {
  std::string b(64, '\0');
  for (size_t i = 0; i < b.size(); ++i) b[i] = char(i * 37 + 11);
  return b;
}();

void set_vars() {
  Var::set_int32("a", 3);
  Var::set_int32("b", 7);
  Var::set_int32("c", 5);
  Var::set_int32("d", 100);
}

void BM_eval_pe_30_nodes(benchmark::State& st) {
  set_vars();
  Load::game g = Load::load_null_game();
  const Tp::tp_pe v = value(expr30);
  for (auto _ : st) benchmark::DoNotOptimize(Tppe::eval_pe(buffer, g, v));
}
BENCHMARK(BM_eval_pe_30_nodes);

// The yardstick: the same arithmetic written out, the variables looked up.
void BM_plain_cpp_30_nodes(benchmark::State& st) {
  set_vars();
  auto var = [](const char* n) { return Var::get_int32(std::string("%") + n + "%"); };
  const auto* b = reinterpret_cast<const unsigned char*>(buffer.data());
  for (auto _ : st) {
    benchmark::DoNotOptimize(b);
    int32_t l4 = int32_t(b[4] | b[5] << 8 | b[6] << 16 | uint32_t(b[7]) << 24);
    int32_t r = ((b[0] + b[1]) * var("a") - ((b[2] | b[3] << 8) & 0xFF)) + ((l4 / var("b")) ^ (var("c") << 3)) +
                (b[8] > var("d") ? int8_t(b[9]) : int16_t(b[10] | b[11] << 8));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_plain_cpp_30_nodes);

// What the named timer adds to each top-level evaluation.
void BM_timer_alone(benchmark::State& st) {
  static const std::string name = "eval_pe";
  for (auto _ : st) benchmark::DoNotOptimize(Stats::time(name, [] { return 1; }));
}
BENCHMARK(BM_timer_alone);

std::string big_text() {
  std::mt19937 rng(3);
  std::string t(50u << 20, 'a');
  for (auto& c : t) c = char('a' + rng() % 26);
  t.replace(t.size() - 10, 6, "NEEDLE");
  return t;
}

void BM_index_buffer_50MiB(benchmark::State& st) {
  const std::string text = big_text();
  Load::game g = Load::load_null_game();
  const Tp::tp_pe v = value("INDEX_BUFFER (CASE_SENSITIVE ~NEEDLE~)");
  for (auto _ : st) benchmark::DoNotOptimize(Tppe::eval_pe(text, g, v));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_index_buffer_50MiB)->Unit(benchmark::kMillisecond);

void BM_search_forward_50MiB(benchmark::State& st) {
  const std::string text = big_text();
  for (auto _ : st) {
    const Regex::regexp re = Regex::compile("NEEDLE", false);
    benchmark::DoNotOptimize(Regex::search_forward(re, text));
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_search_forward_50MiB)->Unit(benchmark::kMillisecond);

}  // namespace
