// Builds BIFF archives from field values, for tests: the plain "BIFFV1  "
// form, its block-compressed "BIFCV1.0" form and the one-stream CBF form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/formats.hpp"
#include "key_builder.hpp"

namespace Fixture {

struct Biff_file {
  std::string data;
  uint16_t type = Formats::Type::itm;
};

struct Biff_tileset {
  std::string data;  // tile_count x tile_size bytes, normally
  uint32_t tile_count = 0;
  uint32_t tile_size = 5120;
  uint16_t type = Formats::Type::tis;
};

// Header, `gap` zero bytes, the file table, the tileset table, then the data
// of the files and tilesets in table order. Locators: file i gets i, tileset
// i gets (i + 1) << 14.
std::string biff_bytes(const std::vector<Biff_file>& files, const std::vector<Biff_tileset>& tilesets = {},
                       uint32_t gap = 0);

// Offsets into a plain archive built with gap 0.
inline constexpr size_t biff_nf = 8, biff_nt = 12, biff_file_offset = 16;
inline size_t biff_file_entry(size_t i) { return 20 + 16 * i; }
inline size_t biff_tileset_entry(size_t nf, size_t i) { return 20 + 16 * nf + 20 * i; }

// The archive cut into blocks of block_size uncompressed bytes, each
// compressed at `level`.
std::string bifc_bytes(std::string_view biff, size_t block_size = 4096, int level = 6);
// Where each block of a built BIFC starts (offset of its 8-byte header).
std::vector<size_t> bifc_block_offsets(std::string_view bifc);

// A CBF file holding the archive as one zlib stream.
std::string cbf_bytes(std::string_view biff, std::string_view stored_name = "DATA\\AREA01.CBF");

// Deterministic filler bytes (compressible but not uniform).
std::string filler(size_t n, uint32_t seed);

}  // namespace Fixture
