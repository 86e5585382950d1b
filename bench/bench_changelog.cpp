// The quality bar of --change-log: a log of 1,000 components (10 scripts
// with a translation file each) whose records hold 50,000 lines, listed for
// ten targets that every component changed:
// - against the same for 2,000 components and 100,000 lines: the ratio
//   shows how the cost grows (linear: about 2);
// - against a plain loop that reads the same record files and splits their
//   lines into words: the ratio is the cost of the listing's own work.
// Every run checks that each script was parsed once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "driver/changelog.hpp"
#include "installer/state/tplog.hpp"
#include "mods.hpp"
#include "paired.hpp"
#include "scratch.hpp"
#include "tplang/parsewrappers.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int lines_per_component = 50;  // 40 MAPPINGS lines, 10 OTHER lines
constexpr int targets = 10;

using bench::Scratch;

// n components in 10 scripts in the folder dir, their records, and its
// Lurmo.log; names are relative to dir. Each component changes the ten targets (every tenth one
// the first target with a backup copy) and files of its own.
struct Installation {
  std::string dir;
  std::vector<std::string> record_files;
};

// The installation's folder becomes the current one (the log is read from
// there), its listings not taken from another's cache.
void enter(const Installation& inst) {
  fs::current_path(inst.dir);
  Case_ins::forget_cache();
}
void leave() {
  fs::current_path("..");
  Case_ins::forget_cache();
}

Installation make_installation(int n, const std::string& dir) {
  Installation inst{dir, {}};
  fs::create_directory(dir);
  enter(inst);
  const std::vector<Tp::log_entry> log = bench::write_mods(n, "", [&inst](const std::string& base, int s, int c) {
    const std::string folder = Util::sprintf("%s/backup/%d", base, c);
    Util::recursive_mkdir(folder, 0777);
    std::string maps, other;
    for (int t = 0; t < targets; ++t) {
      const std::string file = "target" + std::to_string(t) + ".itm";
      if (t == 0 && c % 10 == 0) {
        Util::write_file_atomic(folder + "/" + file, "old bytes");
        maps += "override/" + file + " " + folder + "/" + file + "\n";
      } else if (t < targets / 2) {
        maps += "override/" + file + "\n";
      } else {
        other += "override\\" + file + "\n";
      }
    }
    for (int k = targets / 2; k < 40; ++k) maps += Util::sprintf("override/own%d_%d_%d.itm\n", s, c, k);
    for (int k = targets / 2; k < 10; ++k) other += Util::sprintf("override/own%d_%d_%d.spl\n", s, c, k);
    inst.record_files.push_back(Util::sprintf("%s/MAPPINGS.%d", folder, c));
    inst.record_files.push_back(Util::sprintf("%s/OTHER.%d", folder, c));
    Util::write_file_atomic(inst.record_files[inst.record_files.size() - 2], maps);
    Util::write_file_atomic(inst.record_files.back(), other);
  });
  Tp::the_log = log;
  Tp::flags.quick_log = true;
  Load::game g;
  Tpstate::save_log(g);
  Tp::flags.quick_log = false;
  leave();
  return inst;
}

std::deque<std::string> target_names() {
  std::deque<std::string> t;
  for (int i = 0; i < targets; ++i) t.push_back("target" + std::to_string(i) + ".itm");
  return t;
}

// One --change-log run over the installation; aborts unless every script
// was parsed exactly once and every component listed for every target.
auto change_log_of(const Installation& inst, Main::Theout& out, Load::game& g) {
  return [&inst, &out, &g] {
    int parses = 0;
    Tpstate::script_reader read = [&parses](const std::string& p) {
      ++parses;
      return Parsewrappers::handle_tp2_filename(p);
    };
    enter(inst);
    Main::change_log(target_names(), out, g, read, Parsewrappers::get_tra_list_filename);
    flush_theout(out);
    leave();
    if (parses != 10 || Tp::the_log.size() * 2 != inst.record_files.size()) std::abort();
  };
}

void BM_change_log_2000_vs_1000(benchmark::State& state) {
  Scratch s("changelog");
  const Installation small = make_installation(1000, "small"), big = make_installation(2000, "big");
  Load::game g;
  Main::Theout out;
  Main::set_theout(out, false, "/dev/null");
  bench::paired(state, change_log_of(big, out, g), change_log_of(small, out, g));
  close_theout(out);
}
BENCHMARK(BM_change_log_2000_vs_1000)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_change_log_vs_reading_records(benchmark::State& state) {
  Scratch s("changelog");
  const Installation inst = make_installation(1000, "one");
  Load::game g;
  Main::Theout out;
  Main::set_theout(out, false, "/dev/null");
  size_t words = 0;
  auto yardstick = [&] {
    words = 0;
    enter(inst);
    for (const auto& f : inst.record_files) {
      const std::string text = Util::load_file(f);
      bool in_word = false;
      for (char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!blank && !in_word) ++words;
        in_word = !blank;
      }
    }
    leave();
    benchmark::DoNotOptimize(words);
  };
  bench::paired(state, change_log_of(inst, out, g), yardstick);
  close_theout(out);
  if (words != 1000 * lines_per_component + 100) state.SkipWithError("records not as built");
}
BENCHMARK(BM_change_log_vs_reading_records)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace
