/*
 * Reads and writes BIFF archives, plain or made of compressed blocks (BIFC). load_biff tells the
 * two apart by signature and reads the file and tileset tables; the extract and copy functions
 * then look up an entry, check its range and fetch the bytes, directly or through a Stream. A
 * Stream is a short-lived view: the block list and the last inflated block live in the archive's
 * block_index, so reading changes the biff even though its tables stay as loaded. Sizes and
 * offsets from a file are checked before memory is allocated for them. save_biff goes the other
 * way, building a new archive and an index that includes it.
 */
#include "gamedata/biff.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "core/bytes.hpp"
#include "core/case_ins.hpp"
#include "core/exn.hpp"
#include "core/files.hpp"
#include "core/names.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "gamedata/cbif.hpp"
#include "gamedata/file_access.hpp"
#include "gamedata/formats.hpp"

namespace Biff {

namespace Files = Gamedata_files;

void close(biff& b) { b.fd.close(); }

namespace {

// Size of the stack buffers through which copy_file and save_biff move data, so that a large
// resource is never held whole in memory.
constexpr size_t copy_chunk = 10240;
constexpr uint32_t tile_size = 5120;  // of the tilesets an archive is built with

using Util::u16;
using Util::u32;

// The result is 24 bytes long, 8 of signature and four 32-bit numbers. extract_tis places the tile
// data right behind it, and save_biff drops the same 24 bytes when it archives a tileset.
std::string tis_header(uint32_t count, uint32_t size) {
  std::string h = "TIS V1  ";
  Util::append_u32(h, count);
  Util::append_u32(h, size);
  Util::append_u32(h, 24);
  Util::append_u32(h, 64);
  return h;
}

// The compressed stream of one open BIFC file.
struct Stream {
  int fd;
  // A reference, like idx: the name and the index must outlive the Stream.
  const std::string& name;
  uint64_t file_size;
  // Grows as scan moves forward and is kept between calls, so block headers already read are not
  // read again.
  block_index& idx;

  // Reads block headers until the blocks known cover `upto` or the file ends.
  void scan(uint64_t upto) {
    while (!idx.at_end && idx.end_position < upto) {
      const uint64_t off = idx.next_offset;
      // Ending exactly after a block is the regular end of the stream; one to seven bytes left
      // over are a cut-off header and fail below.
      if (off == file_size) {
        idx.at_end = true;
        break;
      }
      if (off + 8 > file_size)
        throw file_error("BIFC", name,
                         fmt::sprintf("block header at offset %d is cut short (file has %d bytes)", off, file_size));
      char h[8];
      Files::pread_exact(fd, h, 8, off, name);
      const std::string_view hv(h, 8);
      const uint32_t ulen = u32(hv, 0), clen = u32(hv, 4);
      if (off + 8 + clen > file_size)
        throw file_error("BIFC", name,
                         fmt::sprintf("block at offset %d holds %d bytes but the file ends at %d", off, uint64_t(clen),
                                      file_size));
      // Refuses an absurd size before a buffer is allocated for it. The + 1 keeps the limit above
      // zero for a block with no compressed bytes.
      if (ulen > Formats::max_inflate_ratio * (uint64_t(clen) + 1))
        throw file_error("BIFC", name,
                         fmt::sprintf("block at offset %d claims %d bytes from %d compressed bytes", off,
                                      uint64_t(ulen), uint64_t(clen)));
      // Empty blocks are left out of the list, so the positions in it strictly increase, as the
      // search in block_at needs. Their headers are still stepped over.
      if (ulen > 0) idx.blocks.push_back({off, idx.end_position, ulen, clen});
      idx.end_position += ulen;
      idx.next_offset = off + 8 + clen;
    }
  }

  // Makes sure [start, start + length) lies inside the stream.
  void ensure(uint64_t start, uint64_t length) {
    // An empty range passes wherever it starts, even past the end of the data.
    if (length == 0) return;
    // A sum that overflows becomes the largest value. The scan then runs to the end of the file
    // and the test below fails, instead of a wrapped end slipping through.
    const uint64_t end = Util::checked_add(start, length).value_or(UINT64_MAX);
    scan(end);
    if (idx.end_position < end)
      throw file_error("BIFC", name,
                       fmt::sprintf("bytes %u to %u lie past the end of the uncompressed data (%u bytes)", start,
                                    end, idx.end_position));
  }

  // Position in idx.blocks of the block holding uncompressed byte pos.
  size_t block_at(uint64_t pos) const {
    // Finds the first block that starts after pos and steps back one. With blocks at 0, 100 and
    // 250, pos 100 finds the third block and returns 1. The caller must have ensured pos first:
    // with no block listed the subtraction would wrap.
    auto it = std::upper_bound(idx.blocks.begin(), idx.blocks.end(), pos,
                               [](uint64_t p, const block_index::block& b) { return p < b.position; });
    return static_cast<size_t>(it - idx.blocks.begin()) - 1;
  }

  // dst must have room for the block's whole ulen bytes. The compressed data starts 8 bytes after
  // file_offset, behind the two lengths of the header.
  void inflate(size_t i, char* dst) {
    const auto& b = idx.blocks[i];
    idx.scratch.resize(b.clen);
    Files::pread_exact(fd, idx.scratch.data(), b.clen, b.file_offset + 8, name);
    try {
      Cbif::uncompress_into(dst, b.ulen, idx.scratch.data(), b.clen);
    } catch (const Cbif::Error& e) {
      throw file_error("BIFC", name, fmt::sprintf("block at offset %d: %s", b.file_offset, e.message()));
    }
  }

  std::string_view cached(size_t i) {
    if (idx.cached_block != i) {
      // Marked empty before the buffer is overwritten: if inflate throws, the half-filled buffer
      // must not pass for the old block or the new one.
      idx.cached_block = SIZE_MAX;
      idx.cached.resize(idx.blocks[i].ulen);
      inflate(i, idx.cached.data());
      idx.cached_block = i;
    }
    // The view points into the shared buffer and holds only until another block is loaded into it.
    return idx.cached;
  }

  // Hands the pieces of [start, start + length) to f; only the blocks that
  // overlap the range are read and inflated.
  void read(uint64_t start, uint64_t length, const consumer& f) {
    ensure(start, length);
    if (length == 0) return;
    const uint64_t end = start + length;
    // With blocks of 100 bytes at 0 and 100, the range from 80 to 130 yields bytes 80 to 100 of
    // the first block and 0 to 30 of the second. A consumer must use or copy each piece before it
    // returns, as the next block overwrites it.
    for (size_t i = block_at(start); i < idx.blocks.size() && idx.blocks[i].position < end; ++i) {
      const auto& b = idx.blocks[i];
      const uint64_t from = std::max(start, b.position) - b.position;
      const uint64_t to = std::min(end, b.position + b.ulen) - b.position;
      f(cached(i).substr(from, to - from));
    }
  }

  // The same into dst; blocks wholly inside the range are inflated in place.
  void read_into(uint64_t start, uint64_t length, char* dst) {
    ensure(start, length);
    if (length == 0) return;
    const uint64_t end = start + length;
    for (size_t i = block_at(start); i < idx.blocks.size() && idx.blocks[i].position < end; ++i) {
      const auto b = idx.blocks[i];
      const uint64_t from = std::max(start, b.position);
      const uint64_t to = std::min(end, b.position + b.ulen);
      char* out = dst + (from - start);
      // A whole block goes straight to dst without passing through the cache. Partly wanted blocks
      // are cached, as the next read often needs the rest, and a block already cached is copied
      // rather than inflated again.
      if (from == b.position && to == b.position + b.ulen && idx.cached_block != i) {
        inflate(i, out);
      } else {
        auto v = cached(i);
        std::memcpy(out, v.data() + (from - b.position), to - from);
      }
    }
  }
};

// The Stream refers to members of b, so b must not be moved or destroyed while it is in use.
Stream stream_of(biff& b) { return Stream{b.fd.get(), b.filename, b.file_size, b.blocks}; }

// Reads the file and tileset tables whose bounds the 20-byte header gives;
// `fetch` reads a byte range of the (uncompressed) archive, failing when it
// lies outside.
template <typename Fetch>
void read_tables(biff& b, std::string_view header, Fetch fetch) {
  // Held in 64 bits, so that the sums and products below cannot wrap on 32-bit values from the
  // file.
  const uint64_t nf = u32(header, 8), nt = u32(header, 12), foff = u32(header, 16);
  // An index addresses no more entries than its locator bits hold; a larger
  // count is damage, refused before the tables are allocated.
  if (nf > Formats::max_file_index + 1u || nt > Formats::max_tileset_index + 1u)
    throw file_error(b.compressed ? "BIFC" : "BIFF", b.filename,
                     fmt::sprintf("%d file and %d tileset entries are more than an archive holds (at most %d and %d)",
                                  nf, nt, Formats::max_file_index + 1, Formats::max_tileset_index + 1));
  // File entries take 16 bytes and tileset entries 20, the tilesets directly after the files. Two
  // files and one tileset at offset 20 give an end of 72, so 52 bytes are fetched in one go.
  const uint64_t end = foff + 16 * nf + 20 * nt;
  std::string t = fetch(foff, end - foff);
  b.files.resize(nf);
  for (uint64_t i = 0; i < nf; ++i) {
    const uint64_t e = 16 * i;
    // The type that save_biff writes at byte 12 of the entry is not kept.
    b.files[i] = {u32(t, e), u32(t, e + 4), u32(t, e + 8)};
  }
  b.tilesets.resize(nt);
  for (uint64_t i = 0; i < nt; ++i) {
    const uint64_t e = 16 * nf + 20 * i;
    b.tilesets[i] = {u32(t, e), u32(t, e + 4), u32(t, e + 8), u32(t, e + 12), u16(t, e + 16)};
  }
}

// Allocates n bytes before reading, so a caller must have checked n against the file size.
std::string pread_string(const biff& b, uint64_t off, uint64_t n) {
  std::string s(n, '\0');
  Files::pread_exact(b.fd.get(), s.data(), n, off, b.filename);
  return s;
}

// Checks that a plain archive holds [off, off + n).
void check_plain_range(const biff& b, uint64_t off, uint64_t n, const char* what, int index) {
  // A sum that overflows counts as past the end.
  const std::optional<uint64_t> end = Util::checked_add(off, n);
  if (!end || *end > b.file_size)
    throw file_error("BIFF", b.filename,
                     fmt::sprintf("%s %d (%u bytes at offset %u) lies past the end of the file (%u bytes)", what,
                                  index, n, off, b.file_size));
}

// Resources are loaded whole only up to the program's file-size limit; a
// larger one is refused for itself, before anything is allocated.
void check_loadable(const biff& b, uint64_t n, const char* what, int index) {
  // Applies to the extract functions, which return the resource as one string; copy_file works in
  // chunks and has no such limit.
  if (n > static_cast<uint64_t>(Util::max_file_size))
    throw Too_large(file_error(b.compressed ? "BIFC" : "BIFF", b.filename,
                               fmt::sprintf("%s %d has %u bytes, more than can be loaded (%d)", what, index, n,
                                            Util::max_file_size))
                        .message());
}

// Tile count times tile size, checked.
uint64_t tileset_bytes(const biff& b, const biff_tileset& t, int index) {
  const std::optional<uint64_t> n = Util::checked_mul(t.tile_count, t.tile_size);
  if (!n)
    throw file_error(b.compressed ? "BIFC" : "BIFF", b.filename,
                     fmt::sprintf("tileset %d: %d tiles of %d bytes are too many", index, uint64_t(t.tile_count),
                                  uint64_t(t.tile_size)));
  return *n;
}

// An empty piece is skipped, so that fwrite is not handed a possibly null pointer.
void fwrite_all(std::FILE* out, std::string_view s) {
  if (!s.empty() && std::fwrite(s.data(), 1, s.size(), out) != s.size()) throw Sys_error::of_errno("write", errno);
}

}  // namespace

void load_normal_biff(biff& b) {
  Stats::time("unmarshal BIFF", [&] {
    if (b.file_size < 20)
      throw file_error("BIFF", b.filename, fmt::sprintf("header cut short (%d bytes)", b.file_size));
    std::string header = pread_string(b, 0, 20);
    read_tables(b, header, [&](uint64_t off, uint64_t n) {
      // Tested before pread_string allocates the table.
      if (off + n > b.file_size)
        throw file_error("BIFF", b.filename,
                         fmt::sprintf("%d file and %d tileset entries at offset %d run past the end of the file (%d "
                                      "bytes)",
                                      uint64_t(u32(header, 8)), uint64_t(u32(header, 12)), off, b.file_size));
      return pread_string(b, off, n);
    });
  });
  Util::log_or_print("[%s] %d bytes, %d files, %d tilesets\n", b.filename, b.file_size, b.files.size(),
                     b.tilesets.size());
}

void load_compressed_biff(biff& b) {
  Stats::time("unmarshal compressed BIFF", [&] {
    if (b.file_size < 12)
      throw file_error("BIFC", b.filename, fmt::sprintf("header cut short (%d bytes)", b.file_size));
    Stream s = stream_of(b);
    std::string header(20, '\0');
    // Unless the first block is exactly 20 bytes long, this leaves it in the cache, where a table
    // that follows directly finds it without inflating it again.
    s.read_into(0, 20, header.data());
    read_tables(b, header, [&](uint64_t off, uint64_t n) {
      s.ensure(off, n);  // before the allocation
      std::string t(n, '\0');
      s.read_into(off, n, t.data());
      return t;
    });
  });
  Util::log_or_print("[%s] %d bytes (compressed), %d files, %d tilesets\n", b.filename, b.file_size, b.files.size(),
                     b.tilesets.size());
}

biff load_biff(const std::string& path) {
  try {
    biff b;
    b.filename = path;
    b.fd = Files::open_read(path);
    b.file_size = Files::fd_size(b.fd.get(), path);
    // The signature read below needs these 8 bytes; the loaders then ask for their own, longer
    // minimum.
    if (b.file_size < 8) throw Failure("not a valid BIFF file (wrong sig)");
    std::string sig = pread_string(b, 0, 8);
    if (sig == "BIFCV1.0") {
      b.compressed = true;
      load_compressed_biff(b);
    } else if (sig == "BIFFV1  ") {
      load_normal_biff(b);
    } else {
      throw Failure("BIFF file signature unsupported: " + sig);
    }
    return b;
  } catch (const Exn& e) {
    Util::log_and_print("ERROR: BIFF [%s] cannot be loaded: %s\n", path, Util::printexc_to_string(e));
    throw;
  }
}

std::string read_compressed_biff(biff& b, uint64_t start, uint64_t length) {
  Stream s = stream_of(b);
  // Checked before the allocation, so a damaged length fails without claiming memory. read_into
  // checks again, but by then the headers are already known.
  s.ensure(start, length);
  std::string out(length, '\0');
  s.read_into(start, length, out.data());
  return out;
}

// The range is checked before the first piece is handed out. A block that fails to inflate later
// still throws after f has received the earlier pieces.
void read_compressed_biff_internal(biff& b, uint64_t start, uint64_t length, const consumer& f) {
  stream_of(b).read(start, length, f);
}

std::string read_compressed_biff(int fd, const std::string& name, uint64_t start, uint64_t length) {
  // The index lasts for this call only, so every call reads the block headers from the start of
  // the file again. For repeated reads the form that takes a biff is cheaper.
  block_index idx;
  Stream s{fd, name, Files::fd_size(fd, name), idx};
  s.ensure(start, length);
  std::string out(length, '\0');
  s.read_into(start, length, out.data());
  return out;
}

void read_compressed_biff_internal(int fd, const std::string& name, uint64_t start, uint64_t length,
                                   const consumer& f) {
  block_index idx;
  Stream{fd, name, Files::fd_size(fd, name), idx}.read(start, length, f);
}

// Returns quietly for a valid index and throws otherwise; quiet suppresses the message, not the
// failure.
void check_file(const biff& b, int index, bool quiet) {
  if (index >= 0 && static_cast<size_t>(index) < b.files.size()) return;
  if (!quiet)
    Util::log_and_print(
        "ERROR: BIFF [%s] has file entries 0--%d, cannot extract file at entry %d (this BIFF and your KEY file don't "
        "match)\n",
        b.filename, static_cast<int64_t>(b.files.size()) - 1, index);
  throw Failure("invalid biff file entry");
}

void check_tile(const biff& b, int index, bool quiet) {
  if (index >= 0 && static_cast<size_t>(index) < b.tilesets.size()) return;
  if (!quiet)
    Util::log_and_print(
        "ERROR: BIFF [%s] has tileset entries 0--%d, cannot extract tileset at entry %d (this BIFF and your KEY file "
        "don't match)\n",
        b.filename, static_cast<int64_t>(b.tilesets.size()) - 1, index);
  throw Failure("invalid biff tileset entry");
}

// A bad index is reported by the check itself; what fails after it is
// reported with the index that was asked for.
std::string extract_file(biff& b, int index, bool quiet) {
  check_file(b, index, quiet);
  try {
    const biff_file& f = b.files[index];
    // Comes before either read path, since both allocate the full size. For a compressed archive
    // the range itself is checked inside read_compressed_biff.
    check_loadable(b, f.size, "file", index);
    if (b.compressed) return read_compressed_biff(b, f.data_offset, f.size);
    check_plain_range(b, f.data_offset, f.size, "file", index);
    return pread_string(b, f.data_offset, f.size);
  } catch (const Exn&) {
    if (!quiet) Util::log_and_print("ERROR: BIFF [%s]: unable to extract file %d\n", b.filename, index);
    throw;
  }
}

// Rebuilds a complete tileset file: the table gives tile count and tile size, and the archive
// holds the bare tiles. Three tiles of 5120 bytes are 15360 bytes of data and a result of 15384.
std::string extract_tis(biff& b, int index, bool quiet) {
  check_tile(b, index, quiet);
  try {
    const biff_tileset& t = b.tilesets[index];
    const uint64_t n = tileset_bytes(b, t, index);
    // The header counts too, as it is part of the string returned.
    check_loadable(b, n + 24, "tileset", index);
    if (b.compressed)
      stream_of(b).ensure(t.data_offset, n);
    else
      check_plain_range(b, t.data_offset, n, "tileset", index);
    std::string out = tis_header(t.tile_count, t.tile_size);
    out.resize(24 + n);
    if (b.compressed)
      stream_of(b).read_into(t.data_offset, n, out.data() + 24);
    else
      Files::pread_exact(b.fd.get(), out.data() + 24, n, t.data_offset, b.filename);
    return out;
  } catch (const Exn&) {
    if (!quiet) Util::log_and_print("ERROR: BIFF [%s]: unable to extract tileset %d\n", b.filename, index);
    throw;
  }
}

// Streams an entry to out without loading it whole. Ranges are checked before the first write, so
// a bad entry leaves out untouched; a read or write error later on leaves it partly written. The
// caller keeps ownership of out.
void copy_file(biff& b, int index, std::FILE* out, bool tileset) {
  if (tileset)
    check_tile(b, index, false);
  else
    check_file(b, index, false);
  try {
    uint64_t off, n;
    if (tileset) {
      const biff_tileset& t = b.tilesets[index];
      off = t.data_offset;
      n = tileset_bytes(b, t, index);
      // Must come before the header is written; the check inside the read below would be too late
      // for that.
      if (b.compressed)
        stream_of(b).ensure(off, n);
      else
        check_plain_range(b, off, n, "tileset", index);
      fwrite_all(out, tis_header(t.tile_count, t.tile_size));
    } else {
      off = b.files[index].data_offset;
      n = b.files[index].size;
      if (!b.compressed) check_plain_range(b, off, n, "file", index);
    }
    if (b.compressed) {
      read_compressed_biff_internal(b, off, n, [&](std::string_view piece) { fwrite_all(out, piece); });
    } else {
      char buf[copy_chunk];
      for (uint64_t done = 0; done < n;) {
        const size_t k = static_cast<size_t>(std::min<uint64_t>(copy_chunk, n - done));
        Files::pread_exact(b.fd.get(), buf, k, off + done, b.filename);
        fwrite_all(out, std::string_view(buf, k));
        done += k;
      }
    }
  } catch (const Exn&) {
    Util::log_and_print("ERROR: BIFF [%s]: unable to extract-copy file %d\n", b.filename, index);
    throw;
  }
}

// Works in three passes: sort the paths into files and tilesets, lay out both tables with their
// data offsets, then write the table and the data in the same order. The returned index is a new
// one; k is not changed. Files that are missing, empty or of unknown type are left out, not
// treated as errors.
Key::key save_biff(const Key::key& k, const std::string& archive_path, const std::vector<std::string>& paths) {
  struct Source {
    uint64_t size;
    std::string path, name, ext;
    uint16_t type;
  };
  std::vector<Source> files, tiles;
  uint64_t total = 0;
  for (const auto& p : paths) {
    const int64_t size = Case_ins::file_size(p);
    if (size <= 0) continue;
    const auto [name, ext] = Names::split(Names::basename(p));
    uint16_t type;
    try {
      type = Key::key_of_ext(true, ext);
    } catch (const Not_found&) {
      Util::log_only("WARNING: Not including [%s]: unknown resource type\n", p);
      continue;
    }
    // Name and extension are folded, so that two files differing only in case count as the same
    // resource further down.
    Source s{static_cast<uint64_t>(size), p, Case_ins::fold(name), Case_ins::fold(ext), type};
    total += s.size;
    (type == Formats::Type::tis ? tiles : files).push_back(std::move(s));
  }
  Util::log_and_print("[%s] will contain %d resources totalling %d bytes\n", archive_path, files.size() + tiles.size(),
                      total);
  // Refuse before anything is written an archive that the index could not
  // address.
  if (files.size() > Formats::max_file_index + 1u || tiles.size() > Formats::max_tileset_index ||
      k.biffs.size() > Formats::max_bif_index)
    throw file_error("BIFF", archive_path,
                     fmt::sprintf("%d files, %d tilesets in BIFF %d cannot be indexed (at most %d files, %d tilesets, "
                                  "%d BIFFs)",
                                  files.size(), tiles.size(), k.biffs.size(), Formats::max_file_index + 1,
                                  Formats::max_tileset_index, Formats::max_bif_index + 1));

  const uint64_t nf = files.size(), nt = tiles.size();
  // The data starts right behind the tables: two files and one tileset give 20 + 32 + 20 = 72 as
  // the first data offset.
  const uint64_t table = 20 + 16 * nf + 20 * nt;
  std::string head(table, '\0');
  Util::write_bytes(head, 0, "BIFFV1  ");
  Util::put_u32(head, 8, static_cast<uint32_t>(nf));
  Util::put_u32(head, 12, static_cast<uint32_t>(nt));
  Util::put_u32(head, 16, 20);
  uint64_t data = table;
  std::vector<uint64_t> skip(nt, 0);  // bytes of TIS header dropped per tileset
  for (uint64_t i = 0; i < nf; ++i) {
    const uint64_t e = 20 + 16 * i;
    // The locator of a file is its position, counted from 0; the index entry added below carries
    // the same number.
    Util::put_u32(head, e, static_cast<uint32_t>(i));
    Util::put_u32(head, e + 4, static_cast<uint32_t>(data));
    Util::put_u32(head, e + 8, static_cast<uint32_t>(files[i].size));
    Util::put_u16(head, e + 12, files[i].type);
    data += files[i].size;
  }
  for (uint64_t i = 0; i < nt; ++i) {
    const Source& t = tiles[i];
    // Only a file this long can hold a whole header. One without the signature is stored from its
    // first byte.
    if (t.size >= 24) {
      const Case_ins::Fd fd = Files::open_read(t.path);
      char sig[8];
      Files::pread_exact(fd.get(), sig, 8, 0, t.path);
      if (std::memcmp(sig, "TIS V1  ", 8) == 0) skip[i] = 24;
    }
    const uint64_t stored = t.size - skip[i];
    const uint64_t e = 20 + 16 * nf + 20 * i;
    // Tilesets are counted from 1, which is why the limit above allows one fewer of them than of
    // files relative to the highest index.
    Util::put_u32(head, e, static_cast<uint32_t>((i + 1) << Formats::tileset_shift));
    Util::put_u32(head, e + 4, static_cast<uint32_t>(data));
    // A tileset file of 15384 bytes with a header stores 15360 bytes, giving 3 tiles.
    Util::put_u32(head, e + 8, static_cast<uint32_t>(stored / tile_size));
    Util::put_u32(head, e + 12, tile_size);
    Util::put_u16(head, e + 16, Formats::Type::tis);
    data += stored;
  }
  // This makes the 32-bit casts above valid: if the end of the data fits, so does every offset and
  // size before it. When it does not, the table is discarded with nothing written.
  if (data > 0xFFFFFFFFu)
    throw file_error("BIFF", archive_path, fmt::sprintf("%d bytes are too many for one archive", data));

  {
    Case_ins::Atomic_out out = Util::open_for_writing(archive_path, true);
    out.write(head);
    char buf[copy_chunk];
    auto append = [&](const Source& s, uint64_t from) {
      Util::log_only("[%s] incorporating [%s]\n", archive_path, s.path);
      const Case_ins::Fd fd = Files::open_read(s.path);
      // Copies up to the size measured at the start, because the offsets in the table rest on it.
      // A file that has since become shorter makes pread_exact fail.
      for (uint64_t done = from; done < s.size;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(copy_chunk, s.size - done));
        Files::pread_exact(fd.get(), buf, n, done, s.path);
        out.write(std::string_view(buf, n));
        done += n;
      }
    };
    // Files first, then tilesets, in list order: the offsets were added up in exactly this order.
    for (const auto& f : files) append(f, 0);
    for (uint64_t i = 0; i < nt; ++i) append(tiles[i], skip[i]);
    out.commit();
  }

  Key::key n;
  n.biffs = k.biffs;
  Key::biff_entry be;
  // Taken from the finished file, so it has to follow the commit and the end of the writer's
  // scope.
  be.length = static_cast<uint32_t>(Case_ins::file_size(archive_path));
  be.filename = archive_path;
  // The index stores the path with backslashes: "data/new.bif" becomes "data\new.bif".
  for (auto& c : be.filename)
    if (c == ':' || c == '/' || c == '\\') c = '\\';
  be.locations = 1;
  // Read before the push, so it is the position the new archive is about to take.
  const int b = static_cast<int>(n.biffs.size());
  n.biffs.push_back(std::move(be));

  // New files go to the end of the copied list and are therefore met first by the backward walk.
  // If paths names the same resource twice, the later file wins.
  std::vector<Key::resource_entry> all = k.resources;
  for (uint64_t i = 0; i < nf; ++i) all.push_back({files[i].name, files[i].type, static_cast<int>(i), 0, b});
  // Newest first; a newly archived file hides an older entry of its name and type.
  n.resources.reserve(all.size() + nt);
  std::unordered_set<std::string> seen;
  seen.reserve(2 * all.size());
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    std::string s = it->name;
    // The zero byte keeps name and type apart; without it "A1" with type 2 and "A" with type 12
    // would give the same key.
    s.push_back('\0');
    s += std::to_string(it->type);
    if (seen.insert(std::move(s)).second)
      n.resources.push_back(std::move(*it));
    else
      Util::log_only("KEY: Duplicate: %s.%x\n", it->name, it->type);
  }
  // File position 0 and tileset number i + 1, matching the locator written into the archive's
  // tileset table.
  for (uint64_t i = 0; i < nt; ++i)
    n.resources.push_back({tiles[i].name, Formats::Type::tis, 0, static_cast<int>(i + 1), b});
  // Comes last, once the resource list is complete.
  Key::build_resfind(n);
  return n;
}

}  // namespace Biff
