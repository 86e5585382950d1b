// A benchmark that measures a piece of work against its yardstick in the
// same run: each iteration runs both, in alternating order, and the counters
// give each one's median time per run and their ratio (work / yardstick), so
// that load from elsewhere on the machine falls on both alike.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

template <class Work, class Yardstick>
void paired(benchmark::State& state, Work&& work, Yardstick&& yardstick) {
  using clock = std::chrono::steady_clock;
  std::vector<double> a, b;
  auto timed = [](auto& f) {
    auto t0 = clock::now();
    f();
    return std::chrono::duration<double>(clock::now() - t0).count();
  };
  bool first = true;
  for (auto _ : state) {
    double ta, tb;
    if (first) {
      ta = timed(work);
      tb = timed(yardstick);
    } else {
      tb = timed(yardstick);
      ta = timed(work);
    }
    first = !first;
    a.push_back(ta);
    b.push_back(tb);
    state.SetIterationTime(ta + tb);
  }
  auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  double ma = median(a), mb = median(b);
  state.counters["work_ms"] = ma * 1e3;
  state.counters["yardstick_ms"] = mb * 1e3;
  state.counters["ratio"] = mb > 0 ? ma / mb : 0.0;
}

}  // namespace bench
