// Loading and saving a talk table of 100,000 strings.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/util.hpp"
#include "gamedata/tlk.hpp"

namespace {

constexpr int strings = 100000;

Tlk::tlk_table make_table() {
  Tlk::tlk_table t(strings);
  for (int i = 0; i < strings; ++i) {
    t[i].flags = 1;
    if (i % 7 == 0) t[i].sound = "SND" + std::to_string(i % 10000);
    t[i].text = "String number " + std::to_string(i) + std::string(static_cast<size_t>(20 + i % 80), 'x');
  }
  return t;
}

struct Scratch {
  std::string dir, path;
  Scratch() {
    char tmpl[] = "/tmp/lurmo-bench-tlk-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    path = dir + "/dialog.tlk";
    Util::state.log_channel.reset(std::fopen("/dev/null", "w"));
    Util::state.quiet = true;
  }
  ~Scratch() {
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
  }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

void BM_save_tlk(benchmark::State& state) {
  const Tlk::tlk_table t = make_table();
  for (auto _ : state) Tlk::save_tlk(scratch().path, t);
  state.SetItemsProcessed(state.iterations() * strings);
}
BENCHMARK(BM_save_tlk)->Unit(benchmark::kMillisecond);

void BM_load_tlk(benchmark::State& state) {
  Tlk::save_tlk(scratch().path, make_table());
  for (auto _ : state) benchmark::DoNotOptimize(Tlk::load_tlk(scratch().path));
  state.SetItemsProcessed(state.iterations() * strings);
}
BENCHMARK(BM_load_tlk)->Unit(benchmark::kMillisecond);

void BM_load_big_slow_tlk(benchmark::State& state) {
  Tlk::save_tlk(scratch().path, make_table());
  for (auto _ : state) benchmark::DoNotOptimize(Tlk::load_big_slow_tlk(scratch().path));
  state.SetItemsProcessed(state.iterations() * strings);
}
BENCHMARK(BM_load_big_slow_tlk)->Unit(benchmark::kMillisecond);

}  // namespace
