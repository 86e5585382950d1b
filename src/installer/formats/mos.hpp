// MOS images ("MOS V1  ", and MOSC, their zlib-compressed form): tiled
// palette images decoded into a plain pixel matrix and encoded back with a
// palette of at most 256 entries per 64 x 64 tile, near colours merged when a
// tile holds too many. EXTEND_MOS enlarges an image with them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Mos {

// A pixel: a colour of four bytes in palette-entry order (byte 0 lowest), or
// transparent.
using pixel = uint64_t;
inline constexpr pixel transparent = pixel(1) << 32;
inline constexpr pixel colour(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return pixel(b0) | pixel(b1) << 8 | pixel(b2) << 16 | pixel(b3) << 24;
}
// The palette entry that stands for transparent when it is entry 0.
inline constexpr uint32_t transparent_entry = 0x0000FF00;  // bytes 0, 255, 0, 0

// W columns of H pixels; (x, y) with x the column.
struct mos_image {
  int w = 0, h = 0;
  std::vector<pixel> px;  // row-major
  mos_image() = default;
  mos_image(int w_, int h_, pixel fill = colour(0, 0, 0, 0))
      : w(w_), h(h_), px(static_cast<size_t>(w_) * static_cast<size_t>(h_), fill) {}
  pixel& at(int x, int y) { return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]; }
  pixel at(int x, int y) const { return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]; }
  bool operator==(const mos_image&) const = default;
};

inline constexpr int tile_size = 64;
inline constexpr int max_side = 65535;  // W and H are 16-bit fields

// The MOS bytes of a MOS or MOSC file (a MOSC is inflated into `inflated`,
// which `mos` then views) and the image's size.
struct sized {
  std::string inflated;
  std::string_view mos;
  int w = 0, h = 0;
};
// name only names the file in failures.
sized size_of_str(std::string_view bytes, std::string_view name = {});
mos_image mos_of_str(std::string_view bytes, std::string_view name = {});
std::string str_of_mos(const mos_image& image);

// One tile's colour reduction. `counts` holds each distinct value of the tile
// with its number of pixels, `of_pixel` each pixel's index into it. Values
// are merged into their nearest colour, least frequent first, until fewer
// than 255 distinct values remain; returns, per index of `counts`, the index
// it now stands for (itself when it survived). Transparent is never merged.
std::vector<uint32_t> reduce_palette(std::span<const std::pair<pixel, uint32_t>> counts);

// EXTEND_MOS on the bytes of a MOS or MOSC file: mode is upper-cased already.
std::string extend_mos(std::string_view bytes, const std::string& mode, int32_t size, std::string_view name = {});

}  // namespace Mos
