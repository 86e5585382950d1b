// Global regular-expression replacement over a generated 1 MiB script text.
#include <benchmark/benchmark.h>

#include <string>

#include "core/regex.hpp"

namespace {

// Script-like lines: blocks of triggers and actions, about 1 MiB.
const std::string& text() {
  // Built once on the first call and shared by the benchmarks here, which call it ahead of their
  // timing loops, so generation is not timed.
  static const std::string t = [] {
    std::string s;
    unsigned n = 0;
    while (s.size() < (1u << 20)) {
      ++n;
      // Names repeat every 97 blocks: blocks 1 and 98 both use qv_var1.
      s += "IF\r\n  Global(\"qv_var" + std::to_string(n % 97) + "\",\"GLOBAL\",0)\r\n";
      s += "  See([ENEMY])\r\nTHEN\r\n  RESPONSE #100\r\n";
      s += "    SetGlobal(\"qv_var" + std::to_string(n % 97) + "\",\"GLOBAL\",1)\r\n";
      s += "    DisplayStringHead(Myself," + std::to_string(1000 + n) + ")\r\nEND\r\n\r\n";
    }
    return s;
  }();
  return t;
}

void run(benchmark::State& state, const Regex::regexp& re, const char* templ) {
  const std::string& s = text();
  size_t out = 0;
  for (auto _ : state) {
    std::string r = Regex::global_replace(re, templ, s);
    out = r.size();
    benchmark::DoNotOptimize(r.data());
  }
  // Throughput counts input bytes, whatever size the replacement yields; out_bytes reports the
  // last result's size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
  state.counters["out_bytes"] = static_cast<double>(out);
}

void BM_GlobalReplaceGroups(benchmark::State& state) {
  // Bare parentheses are literal and \( \) capture: SetGlobal("qv_var1","GLOBAL",1) becomes
  // SetGlobal("qv_var1","LOCALS",1), while the Global trigger lines stay as they are.
  run(state, Regex::compile("SetGlobal(\"\\([^\"]*\\)\",\"GLOBAL\",\\([0-9]+\\))"), "SetGlobal(\"\\1\",\"LOCALS\",\\2)");
}
BENCHMARK(BM_GlobalReplaceGroups);

void BM_GlobalReplaceCaseFoldLiteral(benchmark::State& state) {
  // The text spells it DisplayStringHead, so the lower-case literal matches only through case
  // folding, once per block.
  run(state, Regex::literal("displaystringhead", true), "DisplayStringNoName");
}
BENCHMARK(BM_GlobalReplaceCaseFoldLiteral);

void BM_GlobalReplaceManyMatches(benchmark::State& state) {
  // Four matches per block; each also swallows the next line's indentation.
  run(state, Regex::compile(")[\r\n\t ]+"), ")\r\n");
}
BENCHMARK(BM_GlobalReplaceManyMatches);

void BM_GlobalReplaceEmptyMatches(benchmark::State& state) {
  // Matches consume no text, so the output only grows.
  run(state, Regex::compile("^"), "  ");
}
BENCHMARK(BM_GlobalReplaceEmptyMatches);

void BM_SplitLines(benchmark::State& state) {
  const std::string& s = text();
  for (auto _ : state) {
    // The pieces are built and freed within each iteration, so their allocation is timed too.
    auto lines = Regex::split(Util::many_newlines_regexp(), s);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_SplitLines);

}  // namespace
