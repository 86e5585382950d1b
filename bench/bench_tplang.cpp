// Throughput of the installer-language front end on a generated TP2 file of
// 1 MiB and 5 MiB (components that copy and patch items, with conditions,
// loops and macros): the lexer alone as the yardstick, the fast stage, and
// the GLR stage alone. The input holds no ambiguity, so the GLR engine runs
// its deterministic path throughout; MiB/s should stay flat between the two
// sizes, and the GLR stage within 3x of the fast one.
//
// The memory of a parse of a large script written like the big mods' ones
// (bench::big_tp2), against its size: the peak of the bytes held on the heap
// while the program parses it, and what its syntax tree keeps once the parse
// has returned. The heap is counted by the program's own operator new and
// delete below (the usable size of each block), so the figures do not depend
// on what the allocator keeps cached or on other benchmarks of the run.
// BENCH_TP2_OUT=<file> also writes that script, to compare with what the
// program itself takes for it: /usr/bin/time -v lurmo --list-languages <file>.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "core/context.hpp"
#include "core/files.hpp"
#include "mods.hpp"
#include "tplang/tlexer.hpp"
#include "tplang/tparser.hpp"

// The benchmarks run on one thread. Kept out of line, where the compiler
// would otherwise see free() given what operator new returned.
namespace heap {
size_t live = 0, peak = 0;
}  // namespace heap

[[gnu::noinline]] void* operator new(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  heap::live += malloc_usable_size(p);
  if (heap::live > heap::peak) heap::peak = heap::live;
  return p;
}
void* operator new[](size_t n) { return ::operator new(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (!p) return;
  heap::live -= malloc_usable_size(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, size_t) noexcept { ::operator delete(p); }

namespace {

std::string make_tp2(size_t bytes) {
  std::string s = "BACKUP ~mymod/backup~\nAUTHOR ~someone~\n"
                  "LANGUAGE ~English~ ~english~ ~mymod/english/setup.tra~\n";
  s.reserve(bytes + 1024);
  for (int n = 0; s.size() < bytes; ++n) {
    const std::string k = std::to_string(n);
    s += "\nBEGIN @" + k + " DESIGNATED " + k + "\n"
         "DEFINE_ACTION_MACRO add_" + k + " BEGIN\n  OUTER_SET total = total + " + k + " * 2\nEND\n"
         "COPY_EXISTING ~sw" + k + ".itm~ ~override~\n"
         "  SAY NAME1 ~Sword number " + k + "~\n"
         "  WRITE_LONG 0x34 (" + k + " * 10 + 5)\n"
         "  READ_SHORT 0x68 count\n"
         "  PATCH_IF (count > 0 AND count != 3) THEN BEGIN\n"
         "    FOR (i = 0; i < count; i += 1) BEGIN\n"
         "      WRITE_BYTE (0x72 + i * 0x38) 1\n"
         "    END\n"
         "  END ELSE BEGIN\n"
         "    WRITE_ASCII 0x3a ~SW" + k + "~ #8\n"
         "  END\n"
         "  BUT_ONLY_IF_IT_CHANGES\n"
         "ACTION_IF FILE_EXISTS_IN_GAME ~sw" + k + ".itm~ THEN BEGIN\n"
         "  PRINT ~found " + k + "~\n"
         "  LAUNCH_ACTION_MACRO add_" + k + "\n"
         "END ELSE BEGIN\n"
         "  COPY ~mymod/itm/sw" + k + ".itm~ ~override~ /* a fresh copy */\n"
         "END\n";
  }
  return s;
}

const std::string& input(int mib) {
  static std::string one = make_tp2(size_t(1) << 20), five = make_tp2(size_t(5) << 20);
  return mib == 1 ? one : five;
}

void BM_Lexer(benchmark::State& state) {
  const std::string& in = input(int(state.range(0)));
  for (auto _ : state) {
    Util::lexbuf b(Util::lexbuf::view_t{}, in);
    Util::push_context("bench.tp2", &b);
    size_t n = 0;
    while (Tlexer::initial(b).kind != Tlexer::EOF_) ++n;
    Util::pop_context();
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_FastStage(benchmark::State& state) {
  const std::string& in = input(int(state.range(0)));
  for (auto _ : state) {
    Tp::tp_file f = Util::parse_file(false, Util::Named_text{"bench.tp2", in}, "bench",
                                     [](Util::lexbuf& b) { return Toldparser::tp_file(b); });
    benchmark::DoNotOptimize(f.module_list.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_GlrStage(benchmark::State& state) {
  const std::string& in = input(int(state.range(0)));
  for (auto _ : state) {
    Tp::tp_file f = Util::parse_file(true, Util::Named_text{"bench.tp2", in}, "bench",
                                     [](Util::lexbuf& b) { return Tparser::tp_file(b); });
    benchmark::DoNotOptimize(f.module_list.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

// Built once, at the size of the first run (5 MiB).
const std::string& mod_style(int mib) {
  static const std::string s = bench::big_tp2(size_t(mib) << 20);
  return s;
}

// Peak heap bytes during the parse (the one the program makes: the fast
// stage, with the GLR stage after it were that to fail) and heap bytes its
// tree keeps, each over the input's size (the counters), and the parse's
// throughput; over the mod-style script, and over the denser one above.
void BM_TreeMemory(benchmark::State& state, const std::string& (*source)(int)) {
  const std::string& in = source(int(state.range(0)));
  if (const char* out = std::getenv("BENCH_TP2_OUT")) Util::write_file_atomic(out, in);
  const Util::Source src = Util::Named_text{"bench.tp2", in};
  double peak = 0, kept = 0;
  for (auto _ : state) {
    const size_t base = heap::live;
    heap::peak = base;
    std::optional<Tp::tp_file> f = Tparser::parse_tp2_file(src);
    peak = double(heap::peak - base);
    kept = double(heap::live - base);
    state.PauseTiming();
    benchmark::DoNotOptimize(f->module_list.size());
    f.reset();
    // Each parse starts from a heap handed back to the system, as in a
    // fresh process, not from the last tree's freed blocks, which the
    // allocator would otherwise sort out on the next parse's clock.
    malloc_trim(0);
    state.ResumeTiming();
  }
  state.counters["peak_per_input"] = peak / double(in.size());
  state.counters["tree_per_input"] = kept / double(in.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

}  // namespace

BENCHMARK_CAPTURE(BM_TreeMemory, mod_style, mod_style)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TreeMemory, dense, input)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lexer)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastStage)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlrStage)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
