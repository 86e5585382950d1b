// Loading and saving a talk table of 100,000 strings, and the work of
// --tlkmerge with --tlkout: reading the table and a table of 50,000 strings,
// merging them and writing the result, paired with a plain read/write copy
// of the table's file (what cp does); BM_MergeAndSaveVsCopy reports the
// ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "paired.hpp"

#include "core/util.hpp"
#include "gamedata/tlk.hpp"

namespace {

constexpr int strings = 100000;

// Entry i is fixed by its index, so tables of different sizes share their leading strings. Text
// lengths vary with i: entry 0 is 15 characters plus 20 x's, entry 79 is 16 plus 99.
Tlk::tlk_table make_table(int n = strings) {
  Tlk::tlk_table t(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    t[i].flags = 1;
    if (i % 7 == 0) t[i].sound = "SND" + std::to_string(i % 10000);
    t[i].text = "String number " + std::to_string(i) + std::string(static_cast<size_t>(20 + i % 80), 'x');
  }
  return t;
}

// The destructor unlinks just these four names, and rmdir refuses a directory that isn't empty. A
// benchmark that writes another file must add it to the list, or the directory stays behind in
// /tmp.
struct Scratch {
  std::string dir, path;
  Scratch() {
    // A writable array, since mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/lurmo-bench-tlk-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    path = dir + "/dialog.tlk";
    Util::state.log_channel.reset(std::fopen("/dev/null", "w"));
    Util::state.quiet = true;
  }
  ~Scratch() {
    for (const char* f : {"/dialog.tlk", "/merge.tlk", "/out.tlk", "/copy.tlk"}) ::unlink((dir + f).c_str());
    ::rmdir(dir.c_str());
  }
};

Scratch& scratch() {
  // Created at the first call and removed at normal program exit, so the benchmarks share one
  // directory.
  static Scratch s;
  return s;
}

void BM_save_tlk(benchmark::State& state) {
  const Tlk::tlk_table t = make_table();
  for (auto _ : state) Tlk::save_tlk(scratch().path, t);
  state.SetItemsProcessed(state.iterations() * strings);
}
BENCHMARK(BM_save_tlk)->Unit(benchmark::kMillisecond);

void BM_load_tlk(benchmark::State& state) {
  // Writes its own input before the clock starts, so this benchmark also works when a filter runs
  // it alone.
  Tlk::save_tlk(scratch().path, make_table());
  for (auto _ : state) benchmark::DoNotOptimize(Tlk::load_tlk(scratch().path));
  state.SetItemsProcessed(state.iterations() * strings);
}
BENCHMARK(BM_load_tlk)->Unit(benchmark::kMillisecond);

void BM_load_big_slow_tlk(benchmark::State& state) {
  Tlk::save_tlk(scratch().path, make_table());
  for (auto _ : state) benchmark::DoNotOptimize(Tlk::load_big_slow_tlk(scratch().path));
  state.SetItemsProcessed(state.iterations() * strings);
}
BENCHMARK(BM_load_big_slow_tlk)->Unit(benchmark::kMillisecond);

// The yardstick: the file copied through one buffer, as cp does it.
bool copy_file(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = in >= 0 && out >= 0;
  std::vector<char> buf(128 * 1024);
  // A read of 0 is end of file and leaves ok as it was; a read error or a short write clears ok
  // and ends the loop.
  for (ssize_t n; ok && (n = ::read(in, buf.data(), buf.size())) != 0;)
    ok = n > 0 && ::write(out, buf.data(), static_cast<size_t>(n)) == n;
  if (in >= 0) ::close(in);
  // close comes first in the && so that it runs even after a failed copy, and its own failure
  // counts too.
  if (out >= 0) ok = ::close(out) == 0 && ok;
  return ok;
}

void BM_MergeAndSaveVsCopy(benchmark::State& state) {
  const std::string table = scratch().path, merge = scratch().dir + "/merge.tlk";
  const std::string out = scratch().dir + "/out.tlk", copy = scratch().dir + "/copy.tlk";
  Tlk::save_tlk(table, make_table());
  Tlk::save_tlk(merge, make_table(strings / 2));
  bool ok = true;
  bench::paired(
      state,
      [&] {
        // Loaded anew each round, because the merge changes t.
        Tlk::tlk_table t = Tlk::load_tlk(table);
        t.merge(Tlk::load_tlk(merge));
        Tlk::save_tlk(out, t);
      },
      [&] { ok &= copy_file(table, copy); });
  if (!ok) state.SkipWithError("copy failed");
}
BENCHMARK(BM_MergeAndSaveVsCopy)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
