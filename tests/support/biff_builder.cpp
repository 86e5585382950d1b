/*
 * Assembles archive images in memory: biff_bytes lays out the plain form, and bifc_bytes and
 * cbf_bytes wrap an image they are given in zlib data made by deflate. Sizes and offsets are
 * written with put32, and bifc_block_offsets reads them back with get32.
 */
#include "biff_builder.hpp"

#include <zlib.h>

#include <stdexcept>

namespace Fixture {

namespace {

// compressBound gives the worst-case size, so the buffer cannot be too small; compress2 then
// replaces cap with the length really written, to which the result is cut.
std::string deflate(std::string_view in, int level) {
  uLongf cap = compressBound(static_cast<uLong>(in.size()));
  std::string out(cap, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &cap, reinterpret_cast<const Bytef*>(in.data()),
                static_cast<uLong>(in.size()), level) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(cap);
  return out;
}

// Little-endian: starts at the highest byte and shifts down. All four bytes at off must lie inside
// s.
uint32_t get32(std::string_view s, size_t off) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[off + i]);
  return v;
}

}  // namespace

std::string biff_bytes(const std::vector<Biff_file>& files, const std::vector<Biff_tileset>& tilesets, uint32_t gap) {
  const size_t nf = files.size(), nt = tilesets.size();
  const size_t foff = 20 + gap;
  // Running offset of the next data block, starting where the tables end: one file, one tileset
  // and gap 0 give 20 + 16 + 20 = 56.
  size_t data = foff + 16 * nf + 20 * nt;
  std::string s(data, '\0');
  s.replace(0, 8, "BIFFV1  ");
  put32(s, 8, static_cast<uint32_t>(nf));
  put32(s, 12, static_cast<uint32_t>(nt));
  put32(s, 16, static_cast<uint32_t>(foff));
  for (size_t i = 0; i < nf; ++i) {
    const size_t e = foff + 16 * i;
    put32(s, e, static_cast<uint32_t>(i));
    put32(s, e + 4, static_cast<uint32_t>(data));
    put32(s, e + 8, static_cast<uint32_t>(files[i].data.size()));
    put16(s, e + 12, files[i].type);
    data += files[i].data.size();
  }
  for (size_t i = 0; i < nt; ++i) {
    const size_t e = foff + 16 * nf + 20 * i;
    // The first tileset gets 0x4000, clear of the file locators as long as there are at most 16384
    // files.
    put32(s, e, static_cast<uint32_t>((i + 1) << 14));
    put32(s, e + 4, static_cast<uint32_t>(data));
    put32(s, e + 8, tilesets[i].tile_count);
    put32(s, e + 12, tilesets[i].tile_size);
    put16(s, e + 16, tilesets[i].type);
    data += tilesets[i].data.size();
  }
  s.reserve(data);
  // Must append in the order the loops above advanced `data`, or the stored offsets point at the
  // wrong bytes.
  for (const auto& f : files) s += f.data;
  for (const auto& t : tilesets) s += t.data;
  return s;
}

std::string bifc_bytes(std::string_view biff, size_t block_size, int level) {
  std::string s = "BIFCV1.0";
  put32(s, 8, static_cast<uint32_t>(biff.size()));
  // 10000 bytes in blocks of 4096 give pieces of 4096, 4096 and 1808. An empty archive gives the
  // 12-byte header alone; block_size must not be 0, or pos never advances.
  for (size_t pos = 0; pos < biff.size(); pos += block_size) {
    std::string_view piece = biff.substr(pos, block_size);
    std::string z = deflate(piece, level);
    const size_t h = s.size();
    put32(s, h, static_cast<uint32_t>(piece.size()));
    put32(s, h + 4, static_cast<uint32_t>(z.size()));
    s += z;
  }
  return s;
}

std::vector<size_t> bifc_block_offsets(std::string_view bifc) {
  std::vector<size_t> r;
  // Blocks start after the 8-byte signature and the total size; each step skips a block's two size
  // words and its compressed bytes.
  for (size_t off = 12; off + 8 <= bifc.size(); off += 8 + get32(bifc, off + 4)) r.push_back(off);
  return r;
}

std::string cbf_bytes(std::string_view biff, std::string_view stored_name) {
  std::string s = "BIF V1.0";
  put32(s, 8, static_cast<uint32_t>(stored_name.size()));
  s += stored_name;
  std::string z = deflate(biff, 6);
  // The name has no terminator, so the sizes move with its length: the 15-character default puts
  // them at 27 and 31.
  const size_t h = s.size();
  put32(s, h, static_cast<uint32_t>(biff.size()));
  put32(s, h + 4, static_cast<uint32_t>(z.size()));
  s += z;
  return s;
}

std::string filler(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Mostly a few letters so it compresses like game data, sometimes noise.
    s[i] = static_cast<char>((x & 0x70) ? 'a' + (x >> 8) % 8 : x >> 16);
  }
  return s;
}

}  // namespace Fixture
