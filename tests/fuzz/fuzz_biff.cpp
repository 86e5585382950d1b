// The archive readers on arbitrary bytes: plain and compressed BIFFs are
// opened and every resource (up to a limit) extracted and copied; CBF files
// are converted and the result opened. Failures must be exceptions.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "core/bytes.hpp"
#include "core/exn.hpp"
#include "fuzz_support.hpp"
#include "gamedata/biff.hpp"
#include "gamedata/cbif.hpp"
#include "gamedata/formats.hpp"

namespace {

// Set once at start-up and then only read; converted CBF files are written below it.
std::string work_dir;

// Little-endian fields one after the other.
std::string le(std::initializer_list<uint32_t> v) {
  std::string s;
  for (uint32_t x : v) Util::append_u32(s, x);
  return s;
}

// A plain archive: two files and one tileset of two 64-byte tiles.
std::string seed_plain() {
  const std::string f0 = "first file", f1 = std::string(300, 'b'), tiles = std::string(128, 't');
  std::string s = "BIFFV1  " + le({2, 1, 20});
  // Data begins after the 20-byte header, two file entries of 16 bytes and one tileset entry of
  // 20, at 72. The second file then starts at 82 and the tiles at 382, for 510 bytes in all.
  uint32_t data = 20 + 2 * 16 + 20;
  s += le({0, data, uint32_t(f0.size()), Formats::Type::itm});
  data += f0.size();
  s += le({1, data, uint32_t(f1.size()), Formats::Type::twoda});
  data += f1.size();
  // The tileset number sits in the bits above the file number, hence the shift.
  s += le({1 << Formats::tileset_shift, data, 2, 64, Formats::Type::tis});
  return s + f0 + f1 + tiles;
}

std::string seed_bifc(const std::string& plain, size_t block) {
  std::string s = "BIFCV1.0" + le({uint32_t(plain.size())});
  for (size_t pos = 0; pos < plain.size(); pos += block) {
    // The last block may be shorter: 510 bytes in blocks of 100 give five full ones and one of 10.
    const int64_t n = static_cast<int64_t>(std::min(block, plain.size() - pos));
    std::string z = Cbif::compress(6, plain, static_cast<int64_t>(pos), n);
    s += le({uint32_t(n), uint32_t(z.size())}) + z;
  }
  return s;
}

std::string seed_cbf(const std::string& plain) {
  std::string z = Cbif::compress(6, plain, 0, static_cast<int64_t>(plain.size()));
  // The name's length, 5, comes before it, and no zero byte follows.
  return "BIF V1.0" + le({5}) + "A.BIF" + le({uint32_t(plain.size()), uint32_t(z.size())}) + z;
}

void exercise(const std::string& path) {
  // A failure to open goes to the caller, before the sink is opened.
  Biff::biff b = Biff::load_biff(path);
  std::FILE* sink = std::fopen("/dev/null", "w");
  // The limit of 64 keeps one input with a huge table from taking too long.
  const size_t nf = std::min<size_t>(b.files.size(), 64), nt = std::min<size_t>(b.tilesets.size(), 64);
  for (size_t i = 0; i < nf; ++i) {
    // Each entry has its own try, so a damaged one does not keep the next from being read.
    try {
      std::string d = Biff::extract_file(b, static_cast<int>(i), true);
      FUZZ_CHECK(d.size() == b.files[i].size);
      Biff::copy_file(b, static_cast<int>(i), sink, false);
    } catch (const Exn&) {
    }
  }
  for (size_t i = 0; i < nt; ++i) {
    try {
      (void)Biff::extract_tis(b, static_cast<int>(i), true);
      Biff::copy_file(b, static_cast<int>(i), sink, true);
    } catch (const Exn&) {
    }
  }
  std::fclose(sink);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char t[] = "/tmp/lurmo-fuzz-XXXXXX";
  if (!::mkdtemp(t)) std::abort();
  work_dir = t;
  const std::string plain = seed_plain();
  fuzz_init({plain, seed_bifc(plain, 100), seed_bifc(plain, 1000), seed_cbf(plain)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  // The input as a file without touching the disk.
  int fd = ::memfd_create("fuzz-biff", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  // Opening this path gives a new file position at the start, despite the write above. The
  // descriptor must stay open until the readers are done, because the path depends on it.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    if (in.substr(0, 8) == "BIF V1.0") {
      const std::string out = work_dir + "/conv/out.bif";
      Cbif::cbf2bif(path, out);
      // Caught here so that the converted file is still removed when reading it fails.
      try {
        exercise(out);
      } catch (const Exn&) {
      }
      ::unlink(out.c_str());
    } else {
      exercise(path);
    }
  } catch (const Exn&) {
  }
  ::close(fd);
  return 0;
}
