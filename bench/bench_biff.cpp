// Extracting every resource of a generated 200 MiB plain BIFF and of the
// same archive in block-compressed form, next to reading the plain file once
// with read(). The archives are generated once per run in the temporary
// folder (TMPDIR or /tmp) and removed at exit; they stay in the page cache, so
// the figures are for warm files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "core/util.hpp"
#include "gamedata/biff.hpp"
#include "gamedata/cbif.hpp"
#include "gamedata/formats.hpp"

namespace {

// Bytes of resource data alone, 209,715,200. The header and table come on top, and the sum still
// fits the 32-bit offsets and sizes written below.
constexpr uint64_t target_bytes = 200ull << 20;
constexpr size_t bifc_block = 64 * 1024;

// A single write() may take only part of a large buffer, so the part taken is dropped and the rest
// sent again. A result of zero aborts too, since retrying it could loop forever.
void write_all(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t w = ::write(fd, s.data(), s.size());
    if (w <= 0) std::abort();
    s.remove_prefix(static_cast<size_t>(w));
  }
}

struct Archives {
  std::string dir, plain, bifc;
  uint64_t resource_bytes = 0;
  size_t files = 0;

  Archives() {
    const char* t = std::getenv("TMPDIR");
    // mkdtemp() overwrites the six X's in place, so the path is copied to dir only after the call.
    std::string d = std::string(t && *t ? t : "/tmp") + "/lurmo-bench-XXXXXX";
    if (!::mkdtemp(d.data())) std::abort();
    dir = d;
    plain = dir + "/plain.bif";
    bifc = dir + "/compressed.bif";
    Util::state.log_channel.reset(std::fopen("/dev/null", "w"));  // keep load messages off the console

    // Resource sizes from 1 KiB to 256 KiB, like game files of many kinds.
    std::vector<uint32_t> sizes;
    // A xorshift generator with a fixed seed, so every run builds the same archive. The state must
    // not be zero, or it would stay zero.
    uint32_t x = 12345;
    auto next = [&] {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      return x;
    };
    for (uint64_t sum = 0; sum < target_bytes;) {
      // Gives 1,024 to 262,143 bytes. The last resource is cut to what remains, so the sizes add
      // up to exactly target_bytes.
      uint32_t n = 1024 + next() % (255 * 1024);
      if (sum + n > target_bytes) n = static_cast<uint32_t>(target_bytes - sum);
      sizes.push_back(n);
      sum += n;
    }
    files = sizes.size();
    resource_bytes = target_bytes;

    std::string head = "BIFFV1  ";
    for (uint32_t v : {uint32_t(files), 0u, 20u}) Util::append_u32(head, v);
    // The header takes 8 + 3 * 4 = 20 bytes and each table entry 4 + 4 + 4 + 2 + 2 = 16, so with
    // two files the first resource would start at 52. The entries must be in the order in which
    // the data is appended.
    uint64_t off = 20 + 16 * files;
    for (size_t i = 0; i < files; ++i) {
      for (uint32_t v : {uint32_t(i), uint32_t(off), sizes[i]}) Util::append_u32(head, v);
      Util::append_u16(head, Formats::Type::itm);
      Util::append_u16(head, 0);
      off += sizes[i];
    }
    std::string all = head;
    // After the loop off is the end of the last resource, hence the size of the whole file, and
    // the appends below never reallocate.
    all.reserve(off);
    for (uint32_t n : sizes)
      for (uint32_t i = 0; i < n; ++i) {
        // Seven values in eight give a letter from a to h, the eighth a raw byte. For r = 0x310
        // the mask leaves 0x10, and 3 % 8 gives 'd'.
        uint32_t r = next();
        // Mostly a few letters (compressible like game data), sometimes noise.
        all.push_back(static_cast<char>((r & 0x70) ? 'a' + (r >> 8) % 8 : r >> 16));
      }
    int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    write_all(fd, all);
    ::close(fd);

    fd = ::open(bifc.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string sig = "BIFCV1.0";
    Util::append_u32(sig, static_cast<uint32_t>(all.size()));
    write_all(fd, sig);
    // The blocks cut the whole plain file, header and table included, without regard to resource
    // borders. Each is preceded by its plain and its packed length; the last may be short.
    for (size_t pos = 0; pos < all.size(); pos += bifc_block) {
      const int64_t n = static_cast<int64_t>(std::min(bifc_block, all.size() - pos));
      std::string z = Cbif::compress(6, all, static_cast<int64_t>(pos), n);
      std::string block;
      Util::append_u32(block, static_cast<uint32_t>(n));
      Util::append_u32(block, static_cast<uint32_t>(z.size()));
      write_all(fd, block);
      write_all(fd, z);
    }
    ::close(fd);
  }
  ~Archives() {
    ::unlink(plain.c_str());
    ::unlink(bifc.c_str());
    ::rmdir(dir.c_str());
  }
};

// Built on the first call and destroyed at normal exit. The benchmarks call it before their timed
// loops, so generation is not measured.
Archives& archives() {
  static Archives a;
  return a;
}

// Takes the bytes of one iteration, and belongs after the timed loop, when iterations() is the
// number of runs done.
void set_rate(benchmark::State& st, uint64_t bytes) {
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytes));
  st.counters["MiB/s"] =
      benchmark::Counter(static_cast<double>(st.iterations() * bytes) / (1 << 20), benchmark::Counter::kIsRate);
}

void BM_read_whole_file(benchmark::State& st) {
  Archives& a = archives();
  std::string buf;
  uint64_t size = 0;
  for (auto _ : st) {
    int fd = ::open(a.plain.c_str(), O_RDONLY);
    size = static_cast<uint64_t>(::lseek(fd, 0, SEEK_END));
    buf.resize(size);
    // pread() may return less than asked, so reading goes on from done. It takes its own offset,
    // so the seek to the end does no harm.
    for (uint64_t done = 0; done < size;) {
      ssize_t r = ::pread(fd, buf.data() + done, size - done, static_cast<off_t>(done));
      if (r <= 0) std::abort();
      done += static_cast<uint64_t>(r);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buf.data());
  }
  set_rate(st, size);
}

void extract_all(benchmark::State& st, const std::string& path) {
  Archives& a = archives();
  // Loaded once outside the timed loop, so the figures cover extraction without opening the
  // archive.
  Biff::biff b = Biff::load_biff(path);
  for (auto _ : st) {
    for (size_t i = 0; i < b.files.size(); ++i) {
      std::string d = Biff::extract_file(b, static_cast<int>(i), false);
      benchmark::DoNotOptimize(d.data());
    }
  }
  // Counts uncompressed resource bytes for both forms, which makes the plain and the compressed
  // rates directly comparable.
  set_rate(st, a.resource_bytes);
}

void BM_extract_every_resource_plain(benchmark::State& st) { extract_all(st, archives().plain); }
void BM_extract_every_resource_bifc(benchmark::State& st) { extract_all(st, archives().bifc); }

}  // namespace

BENCHMARK(BM_read_whole_file)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_extract_every_resource_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_extract_every_resource_bifc)->Unit(benchmark::kMillisecond);
