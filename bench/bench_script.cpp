// Compiling a generated BAF source (BAF -> BCS text) and printing its BCS
// back (BCS -> BAF text), at 1 MiB and 10 MiB, over the full BG2 ACTION and
// TRIGGER tables. The yardstick is the LR driver's own benchmark grammar
// (grammars/sums.y) over as many tokens as the BAF source holds.
//
// Compiling is measured in two steps: BAF text to the script (the parse, name
// lookups and argument matching) and the script to BCS text (the writer).
// BM_CompileVsLr and BM_CompileWriteVsLr give the ratio of the compile of
// 10 MiB (and of compile and write) to the LR driver over the same number of
// tokens; BM_Report, run last, gives compile_10_vs_1, write_10_vs_1 and
// print_10_vs_1 (linear time: at most 11), and MiB/s of the BAF text.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/exn.hpp"
#include "core/util.hpp"
#include "gamedata/key.hpp"
#include "gamedata/load.hpp"
#include "script/bcs_print.hpp"
#include "script/ids.hpp"
#include "script/script_files.hpp"
#include "paired.hpp"
#include "sums_input.hpp"
#include "sums_lexer.hpp"

namespace {

// A BG2 game over the real tables; OBJECT and the bracket tables are there too.
Load::game& game() {
  static Load::game* g = [] {
    // Freed memory stays with the program, so that every iteration, at
    // either size, reuses it instead of having the system hand out and
    // clear new pages: the runs measure the code, not the page faults.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    Util::state.log_channel.reset(std::fopen("/dev/null", "w"));
    Util::state.quiet = true;
    auto x = std::make_unique<Load::game>();
    x->key = Key::null_key();
    x->game_path = "bench-script";
    x->ids_paths = {std::string(LURMO_FIXTURES) + "/ids/bg2", std::string(LURMO_FIXTURES) + "/ids/common"};
    x->script_style = Load::script_style::BG2;
    Load::state.current_game = std::move(x);
    return Load::state.current_game.get();
  }();
  return *g;
}

struct Rng {
  uint32_t s = 2463534242u;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  size_t below(size_t n) { return next() % n; }
};

const char* const objects[] = {"Myself",    "Player1", "NearestEnemyOf(Myself)", "LastSeenBy(Myself)", "[PC]",
                               "[ENEMY]",   "\"Bob\"", "Player2",                "LastAttackerOf(Player1)",
                               "[PC.HUMANOID]", "Myself", "Player1", "[ENEMY]"};

std::string args_for(const Bcs::ids_entry& e, Rng& r) {
  std::string s = e.symbol + "(";
  const bool joined = Bcs::is_concat_string(Load::script_style::BG2, e.value) != 0;
  int strings = 0;
  for (size_t i = 0; i < e.formals.size(); ++i) {
    if (i) s += ',';
    switch (e.formals[i].kind) {
      case Bcs::ids_arg_kind::object: s += objects[r.below(std::size(objects))]; break;
      case Bcs::ids_arg_kind::integer: s += std::to_string(r.below(100)); break;
      case Bcs::ids_arg_kind::point: s += "[" + std::to_string(r.below(4000)) + "." + std::to_string(r.below(4000)) + "]"; break;
      case Bcs::ids_arg_kind::string:
        if (joined && strings == 1)
          s += r.below(2) ? "\"GLOBAL\"" : "\"LOCALS\"";
        else
          s += "\"V" + std::to_string(r.below(1000)) + "\"";
        ++strings;
        break;
      case Bcs::ids_arg_kind::action: break;
    }
  }
  return s + ")";
}

// Usable entries: no action-kind formal; the commonest ones weighted up.
std::vector<const Bcs::ids_entry*> pool(const char* table, std::initializer_list<const char*> common) {
  const Bcs::ids_map& m = Bcs::get_ids_map(game(), table);
  std::vector<const Bcs::ids_entry*> r;
  for (const auto& e : m.entries()) {
    bool ok = !e.symbol.empty();
    for (const auto& f : e.formals) ok = ok && f.kind != Bcs::ids_arg_kind::action;
    if (ok && m.by_symbol(e.symbol) == &e) r.push_back(&e);
  }
  for (const char* c : common)
    if (const Bcs::ids_entry* e = m.by_symbol(c))
      for (int i = 0; i < 80; ++i) r.push_back(e);
  return r;
}

std::string make_baf(size_t bytes, size_t* blocks) {
  static const auto triggers = pool("TRIGGER", {"See", "Global", "True", "Dead", "HPLT", "Range", "Exists"});
  static const auto actions = pool("ACTION", {"SetGlobal", "Attack", "Wait", "NoAction", "Continue", "Wait"});
  Rng r;
  std::string s;
  s.reserve(bytes + 1024);
  *blocks = 0;
  while (s.size() < bytes) {
    s += "IF\n";
    for (size_t n = 1 + (r.below(6) == 0); n > 0; --n) {
      s += r.below(4) == 0 ? "  !" : "  ";
      s += args_for(*triggers[r.below(triggers.size())], r) + "\n";
    }
    s += "THEN\n  RESPONSE #100\n";
    for (size_t n = 1 + (r.below(5) == 0); n > 0; --n) s += "    " + args_for(*actions[r.below(actions.size())], r) + "\n";
    s += "END\n\n";
    ++*blocks;
  }
  return s;
}

// The tokens of a BAF text, as its lexer cuts it (no comments here).
size_t count_tokens(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\n') {
      ++i;
    } else if (c == '"') {
      i = s.find('"', i + 1) + 1;
      ++n;
    } else if (c == '#') {  // "#100"
      i += 1;
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
      ++n;
    } else if (std::isalnum(c) || c == '_' || c == '-') {
      while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '-' || s[i] == '#' || s[i] == '!'))
        ++i;
      ++n;
    } else {
      ++i;
      ++n;
    }
  }
  return n + 1;  // the end of input
}

struct Input {
  std::string baf, bcs;
  size_t blocks = 0, tokens = 0;
};
const Input& input(int mib) {
  static std::map<int, Input> inputs;
  auto it = inputs.find(mib);
  if (it != inputs.end()) return it->second;
  Input in;
  in.baf = make_baf(size_t(mib) << 20, &in.blocks);
  in.tokens = count_tokens(in.baf);
  Bcs::save_bcs(game(), in.bcs, Parsewrappers::handle_script_buffer("bench.baf", in.baf));
  return inputs.emplace(mib, std::move(in)).first->second;
}

// Seconds per iteration of each measured run, for BM_Report.
std::map<std::string, double> seconds;

template <typename F>
void timed(benchmark::State& state, const std::string& name, F&& f) {
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  seconds[name] = total / double(state.iterations());
}

void BM_CompileBaf(benchmark::State& state) {
  const int mib = int(state.range(0));
  const Input& in = input(mib);
  timed(state, "compile" + std::to_string(mib), [&] {
    Bcs::bcs_script s = Parsewrappers::handle_script_buffer("bench.baf", in.baf);
    benchmark::DoNotOptimize(s);
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.baf.size()));
  state.counters["blocks"] = double(in.blocks);
  state.counters["tokens"] = double(in.tokens);
}
BENCHMARK(BM_CompileBaf)->Arg(1)->Arg(10)->MinTime(2)->Unit(benchmark::kMillisecond);

void BM_WriteBcs(benchmark::State& state) {
  const int mib = int(state.range(0));
  const Input& in = input(mib);
  const Bcs::bcs_script s = Parsewrappers::handle_script_buffer("bench.baf", in.baf);
  timed(state, "write" + std::to_string(mib), [&] {
    std::string out;
    Bcs::save_bcs(game(), out, s);
    benchmark::DoNotOptimize(out);
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.baf.size()));
}
BENCHMARK(BM_WriteBcs)->Arg(1)->Arg(10)->MinTime(2)->Unit(benchmark::kMillisecond);

void BM_PrintBcs(benchmark::State& state) {
  const int mib = int(state.range(0));
  const Input& in = input(mib);
  timed(state, "print" + std::to_string(mib), [&] {
    std::string out;
    Bcs::print_script_text(game(), out, {}, Parsewrappers::handle_script_buffer("bench.bcs", in.bcs));
    benchmark::DoNotOptimize(out);
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.bcs.size()));
}
BENCHMARK(BM_PrintBcs)->Arg(1)->Arg(10)->MinTime(2)->Unit(benchmark::kMillisecond);

// Compiling the 10 MiB source against the LR driver over as many tokens,
// run in turn (bench::paired): the counter "ratio" is compile / LR driver.
void BM_CompileVsLr(benchmark::State& state) {
  const Input& in = input(10);
  const std::string sums = bench_sums::makeInput(in.tokens);
  bench::paired(
      state,
      [&] {
        Bcs::bcs_script s = Parsewrappers::handle_script_buffer("bench.baf", in.baf);
        benchmark::DoNotOptimize(s);
      },
      [&] {
        bench_sums::ByteLexer lex(sums);
        benchmark::DoNotOptimize(Sums::main(lex));
      });
  state.counters["tokens"] = double(in.tokens);
}
BENCHMARK(BM_CompileVsLr)->MinTime(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same with the BCS text written: BAF text to BCS text.
void BM_CompileWriteVsLr(benchmark::State& state) {
  const Input& in = input(10);
  const std::string sums = bench_sums::makeInput(in.tokens);
  bench::paired(
      state,
      [&] {
        std::string out;
        Bcs::save_bcs(game(), out, Parsewrappers::handle_script_buffer("bench.baf", in.baf));
        benchmark::DoNotOptimize(out);
      },
      [&] {
        bench_sums::ByteLexer lex(sums);
        benchmark::DoNotOptimize(Sums::main(lex));
      });
}
BENCHMARK(BM_CompileWriteVsLr)->MinTime(4)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Report(benchmark::State& state) {
  for (auto _ : state) {
  }
  const double mib10 = double(input(10).baf.size()) / double(1 << 20);
  state.counters["compile_10_vs_1"] = seconds["compile10"] / seconds["compile1"];
  state.counters["write_10_vs_1"] = seconds["write10"] / seconds["write1"];
  state.counters["compile_write_10_vs_1"] =
      (seconds["compile10"] + seconds["write10"]) / (seconds["compile1"] + seconds["write1"]);
  state.counters["print_10_vs_1"] = seconds["print10"] / seconds["print1"];
  state.counters["compile_MiB/s"] = mib10 / seconds["compile10"];
  state.counters["compile_write_MiB/s"] = mib10 / (seconds["compile10"] + seconds["write10"]);
  state.counters["print_MiB/s"] = double(input(10).bcs.size()) / double(1 << 20) / seconds["print10"];
}
BENCHMARK(BM_Report)->Iterations(1);

}  // namespace
