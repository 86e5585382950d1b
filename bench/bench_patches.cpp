// Patch interpreter hot paths, each against a yardstick in the same run:
// - 100,000 WRITE_LONG/READ_LONG over a 50 MiB buffer against the same
//   patches over a 64 KiB buffer: equal times mean no patch copies the buffer;
// - REPLACE_TEXTUALLY over 50 MiB against Regex::global_replace of the same text;
// - 100,000 LAUNCH_PATCH_FUNCTION calls with 5,000 variables set against the
//   same calls with 50: equal times mean a call does not copy the table.
#include <benchmark/benchmark.h>

#include <string>

#include "core/context.hpp"
#include "core/regex.hpp"
#include "core/var.hpp"
#include "installer/patches/tppatch.hpp"
#include "installer/state/tpstate.hpp"
#include "paired.hpp"
#include "tplang/tparser.hpp"

namespace {

using Tp::get_pe_int;

Tp::tp_pe num(int32_t n) { return Tp::mk_pe(Tp::Pe::Int32{n}); }

// count patches, writes and reads in turn, at offsets spread over size bytes.
Tp::list<Tp::tp_patch> long_patches(int count, size_t size) {
  std::vector<Tp::tp_patch> ps;
  ps.reserve(size_t(count));
  const Tp::tp_pe_str target = Tp::get_pe_string("x");
  for (int i = 0; i < count; ++i) {
    const int32_t off = int32_t((uint64_t(i) * 7919u * 4u) % (size - 4));
    if (i % 2 == 0) ps.push_back(Tp::mk_patch(Tp::Patch::WRITE_LONG{num(off), num(i)}));
    else ps.push_back(Tp::mk_patch(Tp::Patch::READ_LONG{num(off), target, {}}));
  }
  return Tp::list<Tp::tp_patch>(std::move(ps));
}

void BM_write_read_long(benchmark::State& st) {
  Load::game g = Load::load_null_game();
  std::string big(50u << 20, '\0'), small(64u << 10, '\0');
  const auto on_big = long_patches(100000, big.size());
  const auto on_small = long_patches(100000, small.size());
  Tppatch::context c;
  c.file = "bench.bin";
  c.game = &g;
  bench::paired(
      st, [&] { Tppatch::process_patch2(c, big, on_big); }, [&] { Tppatch::process_patch2(c, small, on_small); });
}
BENCHMARK(BM_write_read_long)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

std::string text_of(size_t size) {
  std::string t;
  t.reserve(size + 64);
  uint32_t r = 1;
  while (t.size() < size) {
    r = r * 1103515245u + 12345u;
    t += (r >> 16) % 7 == 0 ? "SAY NAME1 ~old text~\r\n" : "WRITE_LONG 0x34 5 // other line\r\n";
  }
  return t;
}

void BM_replace_textually(benchmark::State& st) {
  Load::game g = Load::load_null_game();
  const std::string text = text_of(50u << 20);
  const Tp::list<Tp::tp_patch> ps{Tp::mk_patch(Tp::Patch::REPLACE_TEXTUALLY{{}, {}, "old \\(te\\)xt", "new \\1", {}})};
  const Regex::regexp re = Regex::compile("old \\(te\\)xt", true);
  Tppatch::context c;
  c.file = "bench.txt";
  c.game = &g;
  bench::paired(
      st,
      [&] {
        std::string b = text;
        Tppatch::process_patch2(c, b, ps);
        benchmark::DoNotOptimize(b);
      },
      [&] {
        std::string b = text;
        b = Regex::global_replace(re, "new \\1", b);
        benchmark::DoNotOptimize(b);
      });
}
BENCHMARK(BM_replace_textually)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_launch_patch_function(benchmark::State& st) {
  Load::game g = Load::load_null_game();
  // The definition, as the action interpreter stores it.
  const auto defs = Tparser::parse_tpp_file(Util::Named_text{
      "bench.tpp", "INNER_ACTION BEGIN DEFINE_PATCH_FUNCTION f INT_VAR a = 0 RET r BEGIN SET r = a + 1 END END\n"});
  const auto& inner = std::get<Tp::Patch::INNER_ACTION>(defs[0]->v);
  Tpstate::globals.functions[Tppatch::code_key("f", true)].push_back(inner.actions[0]);
  const auto calls = Tparser::parse_tpp_file(Util::Named_text{"bench.tpp", "LPF f INT_VAR a = 1 RET x = r END\n"});
  std::vector<Tp::tp_patch> many(100000, calls[0]);
  const Tp::list<Tp::tp_patch> ps(std::move(many));
  Tppatch::context c;
  c.file = "bench";
  c.game = &g;
  auto with_vars = [&](int n) {
    Var::clear_var();
    for (int i = 0; i < n; ++i) Var::set_int32("v" + std::to_string(i), i);
    std::string b;
    Tppatch::process_patch2(c, b, ps);
  };
  bench::paired(st, [&] { with_vars(5000); }, [&] { with_vars(50); });
}
BENCHMARK(BM_launch_patch_function)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
