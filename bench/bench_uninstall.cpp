// The quality bars of installing with backups and uninstalling, and of the
// installation log:
// - a component overwriting 5,000 existing 16 KiB files (each backed up),
//   then its uninstall, against `cp` copying the same files twice over
//   existing copies (BENCH_DIR=/dev/shm leaves the disk out);
// - saving and reading a log of 2,000 components (10 scripts) against the
//   same for 1,000: the ratio shows how the cost grows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "installer/state/tplog.hpp"
#include "installer/tpuninstall.hpp"
#include "mods.hpp"
#include "paired.hpp"
#include "scratch.hpp"
#include "tplang/parsewrappers.hpp"

namespace {

namespace fs = std::filesystem;

#ifndef BENCH_ROUNDS
#define BENCH_ROUNDS 4
#endif

using bench::Scratch;

void BM_install_uninstall_vs_cp(benchmark::State& state) {
  Scratch s("uninstall");
  constexpr int files = 5000;
  const std::string old_bytes(16384, 'o'), new_bytes(16384, 'n');
  fs::create_directory("override");
  std::vector<std::string> names;
  for (int i = 0; i < files; ++i) {
    names.push_back("override/file" + std::to_string(i) + ".itm");
    Util::write_file_atomic(names.back(), old_bytes);
  }
  Tp::tp_file tp;
  tp.tp_filename = "bench.tp2";
  tp.backup = "backup";
  tp.module_list.push_back(Tp::tp_mod{});
  Load::game g;
  auto work = [&] {
    Util::set_backup_dir(tp.backup, 0);
    for (const auto& n : names) {
      Case_ins::Atomic_out out = Util::open_for_writing(n, true);
      out.write(new_bytes);
      out.commit();
    }
    Util::clear_backup_dir();
    if (!Tpuninstall::uninstall_tp2_component(g, tp, "bench.tp2", 0, true, "")) std::abort();
  };
  // cp over copies that exist already, as the work replaces existing files
  // (ext4 flushes a file's data when it is replaced or truncated).
  if (Util::exec_command("cp -r override copya && cp -r override copyb", true) != 0) std::abort();
  auto yardstick = [&] {
    if (Util::exec_command("cp -r override/. copya/ && cp -r copya/. copyb/", true) != 0) std::abort();
  };
  bench::paired(state, work, yardstick);
  if (Util::load_file(names[0]) != old_bytes) state.SkipWithError("not restored");
}
BENCHMARK(BM_install_uninstall_vs_cp)->UseManualTime()->Iterations(BENCH_ROUNDS)->Unit(benchmark::kMillisecond);

// The scripts of n components and a log of every component, in dir.
std::vector<Tp::log_entry> make_mods(int n, const std::string& dir) {
  fs::create_directory(dir);
  return bench::write_mods(n, dir + "/", [](const std::string&, int, int) {});
}

void BM_log_2000_vs_1000(benchmark::State& state) {
  Scratch s("uninstall");
  const auto small = make_mods(1000, "small"), big = make_mods(2000, "big");
  Load::game g;
  auto save_and_read = [&](const std::vector<Tp::log_entry>& log) {
    return [&] {
      Tp::the_log = log;
      Tpstate::save_log(g);
      Parsewrappers::load_log();
      if (Tp::the_log.size() != log.size()) std::abort();
    };
  };
  bench::paired(state, save_and_read(big), save_and_read(small));
}
BENCHMARK(BM_log_2000_vs_1000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
