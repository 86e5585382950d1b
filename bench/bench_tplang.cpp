// Throughput of the installer-language front end on a generated TP2 file of
// 1 MiB and 5 MiB (components that copy and patch items, with conditions,
// loops and macros): the lexer alone as the yardstick, the fast stage, and
// the GLR stage alone. The input holds no ambiguity, so the GLR engine runs
// its deterministic path throughout; MiB/s should stay flat between the two
// sizes, and the GLR stage within 3x of the fast one.
#include <benchmark/benchmark.h>

#include <string>

#include "core/context.hpp"
#include "tplang/tlexer.hpp"
#include "tplang/tparser.hpp"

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

}  // namespace

BENCHMARK(BM_Lexer)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastStage)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlrStage)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
