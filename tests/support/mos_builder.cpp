/*
 * Makes a tiled image from an index function, serialises it with optional wrong fields, and can
 * wrap the result in a compressed container. Palettes and pixel strings run in parallel, one of
 * each per tile, and build_mos takes its tile count from the palettes.
 */
#include "mos_builder.hpp"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "core/bytes.hpp"

namespace Fixture {

// Tiles at the right and bottom edges are cut to the image. A 100 by 70 image gives tiles of
// 64x64, 36x64, 64x6 and 36x6, and index gets image coordinates, not tile ones.
Mos_spec mos_of_indexes(int w, int h, const std::array<uint32_t, 256>& palette, int (*index)(int x, int y)) {
  Mos_spec s;
  s.w = w;
  s.h = h;
  for (int ty = 0; ty * 64 < h; ++ty)
    for (int tx = 0; tx * 64 < w; ++tx) {
      s.palettes.push_back(palette);
      std::string px;
      for (int y = ty * 64; y < std::min(h, ty * 64 + 64); ++y)
        for (int x = tx * 64; x < std::min(w, tx * 64 + 64); ++x) px.push_back(static_cast<char>(index(x, y)));
      s.pixels.push_back(px);
    }
  return s;
}

std::string build_mos(const Mos_spec& s) {
  const size_t n = s.palettes.size();
  std::string out(24, '\0');
  Util::write_bytes(out, 0, s.signature.substr(0, 8));
  Util::put_u16(out, 8, static_cast<uint16_t>(s.w));
  Util::put_u16(out, 10, static_cast<uint16_t>(s.h));
  Util::put_u16(out, 12, s.cols.value_or(static_cast<uint16_t>((s.w + 63) / 64)));
  Util::put_u16(out, 14, s.rows.value_or(static_cast<uint16_t>((s.h + 63) / 64)));
  Util::put_u32(out, 16, s.tile_size);
  Util::put_u32(out, 20, 24);
  for (const auto& p : s.palettes)
    for (uint32_t e : p) Util::append_u32(out, e);
  uint32_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    Util::append_u32(out, at);
    // Offsets count from the start of the pixel data. Tiles of 4096 and 2304 bytes put the third
    // at 6400; a palette without pixels adds nothing.
    at += static_cast<uint32_t>(i < s.pixels.size() ? s.pixels[i].size() : 0);
  }
  for (const auto& px : s.pixels) out += px;
  if (s.cut_to) out.resize(std::min(out.size(), *s.cut_to));
  return out;
}

std::string build_mosc(const std::string& mos, std::optional<uint32_t> stated) {
  // cap goes in as the room available and comes back as the length used, hence the second resize.
  uLongf cap = compressBound(static_cast<uLong>(mos.size()));
  std::string z(cap, '\0');
  if (compress2(reinterpret_cast<Bytef*>(z.data()), &cap, reinterpret_cast<const Bytef*>(mos.data()),
                static_cast<uLong>(mos.size()), 6) != Z_OK)
    throw std::runtime_error("compress2");
  z.resize(cap);
  std::string out = "MOSCV1  ";
  Util::append_u32(out, stated.value_or(static_cast<uint32_t>(mos.size())));
  return out + z;
}

}  // namespace Fixture
