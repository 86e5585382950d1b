// Diffing and patching two generated script texts of 1 and 2 MiB that
// differ in 1% of their lines. The doubled size shows whether the diff
// grows linearly for such inputs; the yardstick is copying the same text
// line by line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "core/util.hpp"
#include "script/diff.hpp"

namespace {

struct Texts {
  std::string a, b;
};

Texts make_texts(size_t bytes) {
  std::mt19937 rng(42);
  Texts t;
  std::string block;
  int n = 0;
  while (t.a.size() < bytes) {
    block = "IF\n  Global(\"v" + std::to_string(rng() % 5000) + "\",\"GLOBAL\"," + std::to_string(n % 7) +
            ")\n  See(Player1)\nTHEN\n  RESPONSE #100\n    SetGlobal(\"v" + std::to_string(n) +
            "\",\"GLOBAL\",1)\n    Continue()\nEND\n\n";
    t.a += block;
    // One line in a hundred changed: one block of nine lines in eleven has
    // one of its lines altered.
    if (n % 11 == 0) {
      const size_t at = block.find("    Continue()");
      block.replace(at, 14, "    ActionOverride(Player1,Wait(" + std::to_string(n) + "))");
    }
    t.b += block;
    ++n;
  }
  return t;
}

const Texts& texts(size_t mib) {
  static Texts one = make_texts(1 << 20), two = make_texts(2 << 20);
  return mib == 1 ? one : two;
}

void BM_DiffAndPatch(benchmark::State& state) {
  Util::state.log_channel.reset(std::fopen("/dev/null", "w"));
  const Texts& t = texts(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    const std::string p = Diff::get_patch(t.a, t.b, 3);
    auto r = Diff::do_patch(t.a, p, false);
    if (r.text != t.b || r.failed) state.SkipWithError("patch did not give the new text");
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (t.a.size() + t.b.size())));
}
BENCHMARK(BM_DiffAndPatch)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_CopyLines(benchmark::State& state) {
  const Texts& t = texts(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::string out;
    size_t p = 0;
    while (p < t.a.size()) {
      size_t e = t.a.find('\n', p) + 1;
      out.append(t.a, p, e - p);
      p = e;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.a.size()));
}
BENCHMARK(BM_CopyLines)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
