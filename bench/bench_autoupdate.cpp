// Listing the copies of the program in a folder of n files, a tenth of
// them named like copies (shell scripts, each opened and refused after its
// first bytes), the rest other names. The yardstick is what the listing
// cannot avoid: the running program's own digest, and one look at every
// entry of the folder. A ratio that stays flat as n grows means a listing
// linear in the number of files.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/arch.hpp"
#include "core/case_ins.hpp"
#include "core/console.hpp"
#include "core/util.hpp"
#include "driver/autoupdate.hpp"
#include "paired.hpp"

namespace fs = std::filesystem;

namespace {

void listing(benchmark::State& state) {
  const int n = int(state.range(0));
  const fs::path dir = fs::temp_directory_path() / ("lurmo-bench-autoupdate-" + std::to_string(n));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (int i = 0; i < n; ++i) {
    const bool copy_form = i % 10 == 0;
    const fs::path p = dir / ((copy_form ? "setup-" : "file") + std::to_string(i) + (copy_form ? "" : ".itm"));
    std::ofstream(p) << (copy_form ? "#!/bin/sh\necho 'Lurmo version 1'\n" : "ITM V1  ");
    if (copy_form) fs::permissions(p, fs::perms(0755));
  }
  const fs::path saved = fs::current_path();
  fs::current_path(dir);
  Util::state.argv = {"bench_autoupdate"};
  Console::set_sink([](Console::Stream, std::string_view) {});
  size_t found = 0;
  bench::paired(
      state, [&] { found += Autoupdate::get_version_list().size(); },
      [&] {
        std::string d = Arch::own_digest();
        benchmark::DoNotOptimize(d);
        for (const std::string& name : Case_ins::list_dir(".")) {
          struct stat st;
          benchmark::DoNotOptimize(Case_ins::stat_if_exists(name, st));
        }
      });
  Console::set_sink({});
  fs::current_path(saved);
  fs::remove_all(dir);
  if (found != 0) state.SkipWithError("a file was taken for a copy");
  state.counters["files"] = n;
}

}  // namespace

BENCHMARK(listing)->Arg(200)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
