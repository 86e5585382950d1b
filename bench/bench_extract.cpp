// Extracting every resource of a game archive to files with the program
// itself (lurmo --biff-get '.*' --out DIR), against a yardstick that does
// the same file work, each pair run back to back in every iteration:
//
//  - plain archive: `cp -r` of a folder holding the same files;
//  - block-compressed archive (BIFC, 8 KiB blocks): a loop that reads each
//    block once, inflates it with the program's own whole-block inflation
//    and writes each file with one write;
//  - plain archive with the output folder inside a folder of 20,000
//    entries that has just changed, against `cp -r` into the same place.
//
// The archive holds 2,048 resources of 100 KiB. The time shown is the
// program's; the counters give the yardstick's time and the ratio of the
// two. bench/extract.sh runs five repetitions and prints the ratios. The
// files are generated once per run in a temporary folder (TMPDIR or /tmp)
// and stay in the page cache, so the figures are for warm files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/arch.hpp"
#include "core/bytes.hpp"
#include "core/exn.hpp"
#include "gamedata/cbif.hpp"
#include "support/game_builder.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int resources = 2048;
constexpr size_t resource_size = 100 * 1024;
constexpr size_t block_size = 8 * 1024;
constexpr int crowd_entries = 20000;

std::string file_name(int i) {
  std::string n = std::to_string(i);
  return "R" + std::string(5 - n.size(), '0') + n + ".ITM";
}

// The games and the yardstick's source folder, built in a temporary folder
// that is also the current folder of the runs (names are relative, as a
// user gives them).
struct Scratch {
  Fixture::Temp_dir tmp;
  std::vector<uint64_t> offsets;  // of each resource in the uncompressed archive

  Scratch() {
    if (::chdir(tmp.path().c_str()) != 0) std::abort();
    Fixture::Game_archive a;
    a.key_path = "data\\res.bif";
    a.disk_path = "data/res.bif";
    a.block_size = block_size;
    for (int i = 0; i < resources; ++i) {
      a.files.push_back({file_name(i).substr(0, 6), Formats::Type::itm, Fixture::filler(resource_size, i + 1), 0});
      Fixture::write_file("src/" + file_name(i), a.files.back().data);
    }
    Fixture::Game_spec g;
    g.archives = {a};
    Fixture::build_game("plain", g);
    g.archives[0].form = Fixture::Archive_form::bifc;
    Fixture::build_game("bifc", g);
    const uint64_t data = 20 + 16 * uint64_t(resources);
    for (int i = 0; i < resources; ++i) offsets.push_back(data + i * resource_size);
    fs::create_directories("crowd");
    for (int i = 0; i < crowd_entries; ++i) Fixture::write_file("crowd/entry" + std::to_string(i), "");
  }
  ~Scratch() {
    if (::chdir("/") != 0) std::abort();
  }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Runs a program to its end, output discarded; its time in seconds, or a
// negative value when it failed.
double run(const std::vector<std::string>& args) {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  Arch::Child c;
  c.program = args[0];
  c.args = args;
  c.stdout_fd = c.stderr_fd = null;
  const auto t0 = Clock::now();
  const pid_t pid = Arch::spawn(c);
  int status = -1;
  if (pid > 0) ::waitpid(pid, &status, 0);
  const double t = since(t0);
  ::close(null);
  return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

double lurmo_biff_get(const std::string& game, const std::string& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  return run({LURMO_EXE, "--game", game, "--biff-get", ".*", "--out", out});
}

double cp_r(const std::string& out) {
  fs::remove_all(out);
  return run({"/bin/cp", "-r", "src", out});
}

void write_whole(const std::string& path, const char* p, size_t n) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 || ::write(fd, p, n) != static_cast<ssize_t>(n) || ::close(fd) != 0) std::abort();
}

void pread_all(int fd, char* p, size_t n, uint64_t off) {
  if (::pread(fd, p, n, static_cast<off_t>(off)) != static_cast<ssize_t>(n)) std::abort();
}

// The yardstick of the BIFC pair: walks the blocks in order, reading each
// block's payload together with the next block's header, inflates each block
// that holds resource bytes once (in place when a resource holds it whole)
// and writes each resource with one write.
double inflate_loop(const std::string& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  const Scratch& s = scratch();
  const auto t0 = Clock::now();
  const int fd = ::open("bifc/data/res.bif", O_RDONLY | O_CLOEXEC);
  const uint64_t file_size = static_cast<uint64_t>(::lseek(fd, 0, SEEK_END));
  std::string res(resource_size, '\0'), block(block_size, '\0'), comp;
  char head[8];
  pread_all(fd, head, 8, 12);
  uint64_t off = 12, pos = 0;  // the current block: file offset, uncompressed position
  size_t held = SIZE_MAX;      // the block whose bytes are in `block`
  for (int r = 0, b = 0; r < resources; ++b) {
    const uint32_t ulen = Util::u32(std::string_view(head, 8), 0), clen = Util::u32(std::string_view(head, 8), 4);
    const uint64_t next = off + 8 + clen;
    const size_t want = clen + (next + 8 <= file_size ? 8 : 0);
    comp.resize(want);
    pread_all(fd, comp.data(), want, off + 8);
    if (want > clen) std::memcpy(head, comp.data() + clen, 8);
    // Every resource that this block holds bytes of.
    while (r < resources && s.offsets[r] < pos + ulen) {
      const uint64_t start = s.offsets[r], end = start + resource_size;
      if (pos >= start && pos + ulen <= end) {
        Cbif::uncompress_into(res.data() + (pos - start), ulen, comp.data(), clen);
      } else {
        if (held != size_t(b)) Cbif::uncompress_into(block.data(), ulen, comp.data(), clen);
        held = b;
        const uint64_t from = std::max(start, pos), to = std::min(end, pos + ulen);
        std::memcpy(res.data() + (from - start), block.data() + (from - pos), to - from);
      }
      if (end > pos + ulen) break;  // continues in the next block
      write_whole(out + "/" + file_name(r), res.data(), res.size());
      ++r;
    }
    off = next;
    pos += ulen;
  }
  ::close(fd);
  return since(t0);
}

// One pair per iteration; the program's time is the benchmark's.
template <typename Work, typename Yardstick>
void paired(benchmark::State& st, Work work, Yardstick yardstick) {
  scratch();
  double total_work = 0, total_yard = 0;
  for (auto _ : st) {
    const double w = work(), y = yardstick();
    if (w < 0 || y < 0) {
      st.SkipWithError("a run failed");
      return;
    }
    st.SetIterationTime(w);
    total_work += w;
    total_yard += y;
  }
  st.counters["yardstick_ms"] = benchmark::Counter(total_yard * 1000, benchmark::Counter::kAvgIterations);
  st.counters["ratio"] = total_work / total_yard;
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * resources * resource_size));
}

void BM_plain_to_files_vs_cp_r(benchmark::State& st) {
  paired(st, [] { return lurmo_biff_get("plain", "out"); }, [] { return cp_r("out-cp"); });
}

void BM_bifc_to_files_vs_inflate_loop(benchmark::State& st) {
  paired(st, [] { return lurmo_biff_get("bifc", "out"); }, [] { return inflate_loop("out-loop"); });
}

void BM_plain_into_changed_crowd_vs_cp_r(benchmark::State& st) {
  paired(
      st,
      [] {
        // The crowded folder has changed just now, as when a user's
        // downloads folder takes the output.
        fs::remove("crowd/touched");
        Fixture::write_file("crowd/touched", "");
        return lurmo_biff_get("plain", "crowd/out");
      },
      [] { return cp_r("crowd/out-cp"); });
}

}  // namespace

BENCHMARK(BM_plain_to_files_vs_cp_r)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bifc_to_files_vs_inflate_loop)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_into_changed_crowd_vs_cp_r)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
