// Compiling a generated D file with chains and interjections into a game
// with a 100,000-string talk table, and printing the compiled dialogues
// back as D. Sizes of 20,000 and 40,000 states show whether time and memory
// grow linearly; the yardstick is copying the same D text.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/context.hpp"
#include "core/util.hpp"
#include "dialogue/dcompile.hpp"
#include "dialogue/dparser_support.hpp"
#include "dialogue/parsewrappers.hpp"

namespace {

// Also the first index given to new strings in compile(), and the modulus that keeps the reused
// texts of make_d() inside the table.
constexpr int strings = 100000;

// Holds the game that all compilations share. The constructor fills g and then moves it into
// Load::settings, so afterwards it must be reached through game(), not through g.
struct Bench_game {
  std::string dir;
  Load::game g;
  Bench_game() {
    char tmpl[] = "/tmp/lurmo-bench-dlg-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    Util::state.log_channel = std::fopen("/dev/null", "w");
    Util::state.quiet = true;
    // Just the triggers and the action that make_d() writes. A new one in the generated text needs
    // its line here.
    const std::pair<const char*, const char*> ids[] = {
        {"TRIGGER.IDS", "IDS V1.0\n0x400F Global(S:Name*,S:Area*,I:Value*)\n0x4023 True()\n"},
        {"ACTION.IDS", "IDS V1.0\n30 SetGlobal(S:Name*,S:Area*,I:Value*)\n"},
    };
    for (auto [name, text] : ids) {
      std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
      if (!f) std::abort();
      std::fputs(text, f);
      std::fclose(f);
    }
    g.ids_paths = {dir};
    g.game_path = dir;
    g.script_style = Load::script_style::BG2;
    g.dialog.resize(strings);
    // make_d() repeats this exact wording for its odd states, which is how those texts come to be
    // in the table already.
    for (int i = 0; i < strings; ++i) {
      g.dialog[i].flags = 1;
      g.dialog[i].text = "String number " + std::to_string(i);
    }
    // Called once the table is full and before g is moved away.
    Load::create_dialog_search(g);
    Load::settings.current_game = std::make_unique<Load::game>(std::move(g));
    Parsewrappers::install_hooks();
  }
  ~Bench_game() {
    // rmdir() removes only an empty folder, so both files have to go first.
    for (const char* n : {"/TRIGGER.IDS", "/ACTION.IDS"}) ::unlink((dir + n).c_str());
    ::rmdir(dir.c_str());
  }
  Load::game& game() { return *Load::settings.current_game; }
};

Bench_game& bench_game() {
  static Bench_game b;
  return b;
}

// About `total` states: s plain states of BIG (each with a trigger, a
// reply, an action and two targets), a three-line chain for every tenth and
// a two-line interjection for every tenth. Half the texts are in the talk
// table already.
std::string make_d(int total) {
  // A tenth of s in three-line chains and a tenth in two-line interjections add s / 2 states at
  // one per line, so s is two thirds of the total. For 20,000 this gives 13,333 + 4,002 + 2,668 =
  // 20,003, and the 100 states of the other dialogue come on top.
  const int s = total * 2 / 3;
  std::string d = "BEGIN ~big~\n";
  for (int i = 0; i < s; ++i) {
    const std::string text = i % 2 ? "String number " + std::to_string(i * 7 % strings) : "New line " + std::to_string(i);
    // The reply leads to the next state, and the modulus sends the last one back to s0, so no GOTO
    // lacks its target.
    d += "IF ~Global(\"v\",\"GLOBAL\"," + std::to_string(i % 5) + ")~ THEN BEGIN s" + std::to_string(i) + "\n  SAY ~" +
         text + "~\n  IF ~~ THEN REPLY ~Reply " + std::to_string(i) + "~ DO ~SetGlobal(\"v\",\"GLOBAL\",1)~ GOTO s" +
         std::to_string((i + 1) % s) + "\n  IF ~True()~ THEN EXTERN ~other~ o" + std::to_string(i % 100) + "\nEND\n";
  }
  d += "BEGIN ~other~\n";
  // The count must match the i % 100 in the EXTERN targets above.
  for (int i = 0; i < 100; ++i)
    d += "IF ~~ THEN BEGIN o" + std::to_string(i) + " SAY ~Other " + std::to_string(i) + "~ IF ~~ THEN EXIT END\n";
  for (int i = 0; i < s; i += 10) {
    // One number serves the chain label, the state it ends in, the state interjected into and the
    // V name, which keeps labels and V names unique.
    const std::string n = std::to_string(i);
    d += "CHAIN ~big~ c" + n + " ~Chain a" + n + "~ == ~other~ ~Chain b" + n + "~ == ~big~ ~Chain c" + n +
         "~ EXTERN ~big~ s" + n + "\n";
    d += "INTERJECT ~big~ s" + n + " V" + n + " == ~other~ ~Inter x" + n + "~ == ~big~ ~Inter y" + n + "~ END ~big~ s" +
         std::to_string((i + 1) % s) + "\n";
  }
  return d;
}

// Bytes in allocated heap chunks; glibc counts blocks taken by mmap apart. The difference of two
// readings shows what is still held, not the peak.
size_t heap_in_use() { return mallinfo2().uordblks; }

// Parses and compiles the text; the DLG bytes of every dialogue.
std::vector<std::string> compile(const std::string& text, size_t* heap) {
  Load::game& g = bench_game().game();
  // The compiler's state is global, so it is cleared before each run to start every iteration
  // alike. New strings are then numbered from the end of the talk table.
  Dc::reset();
  Dc::clear_state();
  Dc::state.next_index = strings;
  const size_t before = heap_in_use();
  // Set only while the parser runs, and back to null before compilation, which gets the game as an
  // argument.
  Dc::state.game_while_loading = &g;
  auto actions = Util::parse_file(true, Util::Source{Util::Named_text{"bench.d", text}}, "parsing .d files",
                                  [](Util::lexbuf& b) { return Dparser::parse_d_file(b); });
  Dc::state.game_while_loading = nullptr;
  std::vector<std::pair<std::string, Dc::d_action>> list;
  list.reserve(actions.size());
  for (auto& a : actions) list.emplace_back("bench.d", std::move(a));
  actions.clear();
  Dc::dc(g, list);
  // Read while the action list and the compiler's state are still alive and before the output is
  // built, so the figure is what a finished compilation holds.
  if (heap) *heap = heap_in_use() - before;
  std::vector<std::string> out;
  for (auto& e : Dc::compiler.dialogues.entries()) out.push_back(Dlg::save_dlg(e.d));
  Dc::clear_state();
  return out;
}

void BM_compile_d(benchmark::State& state) {
  const int total = static_cast<int>(state.range(0));
  const std::string text = make_d(total);
  size_t heap = 0;
  size_t states = 0;
  for (auto _ : state) {
    auto dlgs = compile(text, &heap);
    states = 0;
    // Reloading the bytes to count the states is inside the timed loop, as is saving them in
    // compile().
    for (const auto& b : dlgs) states += Dlg::load_dlg("x", b).states.size();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(states));
  state.counters["states"] = static_cast<double>(states);
  state.counters["heap_MB"] = static_cast<double>(heap) / 1e6;
  state.counters["new_strings"] = static_cast<double>(Dc::state.pending.size());
  state.counters["warnings"] = Util::state.component_warnings ? 1 : 0;
}
BENCHMARK(BM_compile_d)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_decompile_dlg(benchmark::State& state) {
  const int total = static_cast<int>(state.range(0));
  // Compiled once before the timed loop; the null pointer skips the heap figure.
  const std::vector<std::string> dlgs = compile(make_d(total), nullptr);
  Load::game& g = bench_game().game();
  size_t states = 0;
  for (auto _ : state) {
    states = 0;
    for (const auto& b : dlgs) {
      Dlg::dialogue d = Dlg::load_dlg("x", b);
      states += d.states.size();
      std::string out;
      Dlg::emit_request r;
      // The request only points to the talk table and the game, so both must outlive the call.
      r.male = &g.dialog;
      r.game = &g;
      Dlg::emit_d(d, "x.d", r, out);
      benchmark::DoNotOptimize(out.data());
    }
    // Cleared after the whole pass, not after each dialogue, so that the next iteration starts
    // without entries from this one.
    Dlg::settings.xref.clear();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(states));
}
BENCHMARK(BM_decompile_dlg)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The yardstick: copying the D text of the same size.
void BM_copy_d_text(benchmark::State& state) {
  const std::string text = make_d(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The new string is filled with zeros before the copy, so an iteration costs an allocation and
    // two passes over the memory.
    std::string copy(text.size(), '\0');
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_copy_d_text)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
