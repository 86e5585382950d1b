#include "gamedata/cbif.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "core/bytes.hpp"
#include "core/case_ins.hpp"
#include "core/util.hpp"
#include "gamedata/file_access.hpp"
#include "gamedata/formats.hpp"

namespace Cbif {

namespace {

// A claimed size above the inflate ratio times the input (and a little)
// is impossible and is refused before allocating.
using Formats::max_inflate_ratio;

bool inside(std::string_view data, int64_t offset, int64_t length) {
  return offset >= 0 && length >= 0 && static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) <= data.size();
}

// The failure for a zlib result code; returns for codes that are not one.
void zerr(int code, const std::string& file) {
  switch (code) {
    case Z_VERSION_ERROR: throw Error("zlib version mismatch!");
    case Z_MEM_ERROR: throw std::bad_alloc();
    case Z_DATA_ERROR: throw Error("invalid or incomplete deflate data");
    case Z_STREAM_ERROR: throw Error("invalid compression level");
    case Z_ERRNO: throw Sys_error::of_errno(file, errno);
    default: return;
  }
}

}  // namespace

std::string compress(int level, std::string_view data, int64_t offset, int64_t length) {
  if (level < 0 || level > 9 || !inside(data, offset, length)) throw Invalid_argument("Gz.compress");
  if (Util::state.debug_mode) Util::log_and_print("Begin compress\n");
  uLongf cap = static_cast<uLongf>(length + 12 + (length + 12) / 1000);
  std::string out;
  for (;;) {
    out.resize(cap);
    uLongf got = cap;
    int r = ::compress2(reinterpret_cast<Bytef*>(out.data()), &got,
                        reinterpret_cast<const Bytef*>(data.data() + offset), static_cast<uLong>(length), level);
    if (r == Z_OK) {
      out.resize(got);
      return out;
    }
    if (r != Z_BUF_ERROR) throw std::bad_alloc();
    cap *= 2;
  }
}

void uncompress_into(char* dst, size_t expected, const char* src, size_t length) {
  if (Util::state.debug_mode) Util::log_and_print("Begin uncompress\n");
  if (expected > max_inflate_ratio * (length + 1)) throw Error("wrong uncompressed size");
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
  char spare;  // one byte past the expected size tells "too small" from "cut short"
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src));
  z.avail_in = static_cast<uInt>(length);
  z.next_out = reinterpret_cast<Bytef*>(expected ? dst : &spare);
  z.avail_out = static_cast<uInt>(expected);
  int r = inflate(&z, Z_FINISH);
  if ((r == Z_BUF_ERROR || r == Z_OK) && z.avail_out == 0) {
    z.next_out = reinterpret_cast<Bytef*>(&spare);
    z.avail_out = 1;
    r = inflate(&z, Z_FINISH);
    if (z.avail_out == 0) r = Z_BUF_ERROR;  // more data than expected
    else if (r != Z_STREAM_END) r = Z_DATA_ERROR;
  } else if (r == Z_BUF_ERROR || r == Z_OK || r == Z_NEED_DICT) {
    r = Z_DATA_ERROR;  // the input ended inside the stream
  }
  const uint64_t got = z.total_out;
  inflateEnd(&z);
  if (r == Z_BUF_ERROR) throw Error("uncompress");
  if (r == Z_MEM_ERROR) throw std::bad_alloc();
  // Corrupt or cut-short data is an error, never a partly filled buffer.
  if (r != Z_STREAM_END) throw Error("invalid or incomplete deflate data");
  if (got != expected) throw Error("wrong uncompressed size");
}

std::string uncompress(std::string_view data, int64_t offset, int64_t length, int64_t expected) {
  if (!inside(data, offset, length) || expected < 0) throw Invalid_argument("Gz.uncompress");
  if (static_cast<uint64_t>(expected) > max_inflate_ratio * (static_cast<uint64_t>(length) + 1)) {
    if (Util::state.debug_mode) Util::log_and_print("Begin uncompress\n");
    throw Error("wrong uncompressed size");
  }
  std::string out(static_cast<size_t>(expected), '\0');
  uncompress_into(out.data(), out.size(), data.data() + offset, static_cast<size_t>(length));
  return out;
}

namespace {

void fread_check(int fd, char* buf, size_t n, const std::string& name) {
  if (Case_ins::read_upto(fd, buf, n, name) != n)
    throw Error(fmt::sprintf("Failed to read %d bytes from file %.256s", n, name));
}

uint32_t fread_uint(int fd, const std::string& name) {
  char b[4];
  fread_check(fd, b, 4, name);
  return Util::u32(std::string_view(b, 4), 0);
}

// Inflates the one zlib stream that the rest of `src` holds into `dst`,
// writing at most `limit` bytes; returns a zlib code (0 at the stream's end).
int inf(int src, Case_ins::Atomic_out& dst, uint64_t limit, bool& too_long, uint64_t& written) {
  constexpr size_t chunk = 16384;
  z_stream s;
  std::memset(&s, 0, sizeof s);
  int ret = inflateInit(&s);
  if (ret != Z_OK) return ret;
  unsigned char in[chunk], out[chunk];
  written = 0;
  do {
    ssize_t n;
    do n = ::read(src, in, chunk);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      inflateEnd(&s);
      return Z_ERRNO;
    }
    if (n == 0) {  // input ended inside the stream
      inflateEnd(&s);
      return Z_DATA_ERROR;
    }
    s.avail_in = static_cast<uInt>(n);
    s.next_in = in;
    do {
      s.avail_out = chunk;
      s.next_out = out;
      ret = inflate(&s, Z_NO_FLUSH);
      if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
      if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
        inflateEnd(&s);
        return ret == Z_STREAM_ERROR ? Z_DATA_ERROR : ret;
      }
      size_t have = chunk - s.avail_out;
      written += have;
      if (written > limit) {
        too_long = true;
        inflateEnd(&s);
        return Z_DATA_ERROR;
      }
      dst.write(std::string_view(reinterpret_cast<char*>(out), have));
    } while (s.avail_out == 0);
  } while (ret != Z_STREAM_END);
  inflateEnd(&s);
  return Z_OK;
}

}  // namespace

int64_t cbf2bif(const std::string& cbf_path, const std::string& bif_path) {
  Case_ins::Fd in;
  try {
    in = Case_ins::openfile(cbf_path, O_RDONLY);
  } catch (const Sys_error&) {
    throw Error(fmt::sprintf("failure opening file: %.256s", cbf_path));
  }
  // Written under a temporary name: a failed conversion leaves no archive
  // that a later run would take for a good one. The converted copy goes
  // wherever the caller wants it (normally the game's cache folder): create
  // the folders it needs.
  std::optional<Case_ins::Atomic_out> out;
  try {
    Gamedata_files::make_parent_dirs(bif_path);
    out.emplace(bif_path);
  } catch (const Sys_error&) {
    throw Error(fmt::sprintf("failure opening file: %.256s", bif_path));
  }
  char sig[8];
  fread_check(in.get(), sig, 8, cbf_path);
  if (std::memcmp(sig, "BIF V1.0", 8) != 0) throw Error(fmt::sprintf("incorrect CBF header for file %.256s", cbf_path));
  uint32_t n = fread_uint(in.get(), cbf_path);
  if (n == 0 || n > Formats::max_cbf_name) throw Error(fmt::sprintf("corrupt CBF file %.256s", cbf_path));
  if (::lseek(in.get(), n, SEEK_CUR) < 0)
    throw Error(fmt::sprintf("failure seeking %d bytes into file %.256s", n, cbf_path));
  uint32_t usize = fread_uint(in.get(), cbf_path);
  (void)fread_uint(in.get(), cbf_path);  // compressed size, not needed
  bool too_long = false;
  uint64_t written = 0;
  int r = inf(in.get(), *out, usize, too_long, written);
  if (too_long) throw Error(fmt::sprintf("corrupt CBF file %.256s", cbf_path));
  // A stream that ends cleanly but short of its stated size is damaged too.
  if (r == Z_OK && written != usize) throw Error(fmt::sprintf("corrupt CBF file %.256s", cbf_path));
  if (r == Z_DATA_ERROR) throw Error(fmt::sprintf("invalid or incomplete deflate data: %.256s", cbf_path));
  zerr(r, cbf_path);
  in.close();
  try {
    out->commit();
  } catch (const Sys_error&) {
    throw Error(fmt::sprintf("failure closing file %.256s", bif_path));
  }
  return usize;
}

}  // namespace Cbif
