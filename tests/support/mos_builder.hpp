// Builds MOS and MOSC files from field values, including damaged ones.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Fixture {

struct Mos_spec {
  int w = 0, h = 0;
  // One palette (entries as stored, byte 0 lowest) and one index per pixel
  // (the tile's rows top to bottom) for each tile, tiles in row order.
  std::vector<std::array<uint32_t, 256>> palettes;
  std::vector<std::string> pixels;
  std::string signature = "MOS V1  ";
  // Stored fields in place of the true ones.
  std::optional<uint16_t> cols, rows;
  uint32_t tile_size = 64;
  std::optional<size_t> cut_to;  // the file cut to this many bytes
};

// An image whose every tile uses `palette` and whose pixel (x, y) has the
// index index(x, y).
Mos_spec mos_of_indexes(int w, int h, const std::array<uint32_t, 256>& palette, int (*index)(int x, int y));

std::string build_mos(const Mos_spec& spec);
// "MOSC", 4 bytes, the stated length (the true one unless given), then the
// zlib stream of the MOS bytes.
std::string build_mosc(const std::string& mos, std::optional<uint32_t> stated = std::nullopt);

}  // namespace Fixture
