// Builds "KEY V1  " index files from field values, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file_helpers.hpp"  // write_file, read_file, Temp_dir: used with these fixtures

namespace Fixture {

struct Key_biff {
  std::string filename;  // written as given (e.g. "data\\area01.bif")
  uint32_t length = 0;
  uint16_t locations = 1;
};

struct Key_resource {
  std::string name;  // written in 8 bytes, cut or NUL-padded
  uint16_t type = 0;
  uint32_t file_index = 0;     // bits 0-13
  uint32_t tileset_index = 0;  // bits 14-19
  uint32_t bif_index = 0;      // bits 20-31
};

// The usual layout: header, BIFF entries, names (each NUL-terminated),
// resource entries. With resources_first the resource entries come right
// after the header and the BIFF entries and names after them.
std::string key_bytes(const std::vector<Key_biff>& biffs, const std::vector<Key_resource>& resources,
                      bool resources_first = false);

// Offsets of the header fields, for tests that damage a built file.
inline constexpr size_t key_biff_count = 8, key_res_count = 12, key_biff_offset = 16, key_res_offset = 20;

// Little-endian field writers for building or damaging fixtures.
void put32(std::string& s, size_t off, uint32_t v);
void put16(std::string& s, size_t off, uint16_t v);

}  // namespace Fixture
