// The component loop's survey and QUICK_MENU match over a script of N
// components and a 10,000-entry log (half of it this script's), against a
// plain walk over the same log entries. Linear work shows as a ratio that
// stays put from N = 1,000 to N = 2,000.
#include <benchmark/benchmark.h>

#include "installer/menus.hpp"
#include "installer/tpwork.hpp"
#include "paired.hpp"
#include "tplang/tparser.hpp"

namespace {

Tp::tp_file script_of(int n) {
  std::string text = "BACKUP ~b~ AUTHOR ~a~\nQUICK_MENU ALWAYS_ASK 1 END\n";
  for (int k = 0; k < 10; ++k) {
    text += "~selection " + std::to_string(k) + "~ BEGIN";
    for (int i = 2 + k; i < n; i += 10) text += " " + std::to_string(i);
    text += " END\n";
  }
  text += "END\n";
  for (int i = 0; i < n; ++i) text += i == 0 ? "BEGIN ~zero~\n" : "BEGIN ~c" + std::to_string(i) + "~\n";
  Tp::tp_file f = Tparser::parse_tp2_file(Util::Named_text{"mod.tp2", text});
  f.tp_filename = "mod.tp2";
  return f;
}

void log_of(int n) {
  auto& log = Tp::the_log;
  log.clear();
  for (int i = 0; i < 10000; ++i)
    log.push_back({i % 2 ? "OTHER.TP2" : "MOD/SETUP-MOD.TP2", 0, (i / 2) % n, {}, Tp::log_status::Installed});
}

void BM_survey_and_quick_menu(benchmark::State& st) {
  const int n = int(st.range(0));
  const Tp::tp_file tp = script_of(n);
  log_of(n);
  Load::game g = Load::load_null_game();
  const auto& q = *Tpwork::quick_menu(tp);
  int64_t sink = 0;
  bench::paired(
      st,
      [&] {
        Tpwork::script_context c(g, "mod.tp2", tp);
        Tpwork::survey(c);
        for (const auto& sel : q.menus) sink += Tpwork::selection_matches(c, q, sel);
        sink += c.item_count;
      },
      [&] {
        // The yardstick: one pass that picks this script's numbers out of the log.
        std::vector<int32_t> mine;
        for (const auto& e : Tp::the_log)
          if (e.path.size() > 6 && e.path[0] == 'M') mine.push_back(e.component);
        sink += int64_t(mine.size());
      });
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_survey_and_quick_menu)->Arg(1000)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
