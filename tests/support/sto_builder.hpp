// Builds store files (STORV1.0, STORV9.0, and the 88-byte-record STORV1.1
// of PST) from field values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Fixture {

struct Sto_spec {
  struct Item {
    std::string name;
    int charges1 = 0, charges2 = 0, charges3 = 0;
    uint32_t flags = 0;
    uint32_t stock = 1;
    uint32_t infinite = 0;
  };
  enum class Section { sale, bought, drinks, cures };

  std::string signature = "STORV1.0";
  std::vector<Item> sale;
  std::vector<uint32_t> bought;  // item categories
  uint32_t drinks = 0, cures = 0;  // counts of 20- and 12-byte records
  // Order of the sections after the header.
  std::vector<Section> order{Section::sale, Section::bought, Section::drinks, Section::cures};
  // Stored offsets in place of the true ones.
  std::optional<uint32_t> sale_offset, bought_offset, drinks_offset, cures_offset;
  std::optional<uint32_t> sale_count;
};

// Header 156 bytes (V1.0), 240 (V9.0) or 156 (V1.1); records of 28 bytes,
// 88 for V1.1.
std::string build_sto(const Sto_spec& spec);

// The items for sale of a store built above, read back (name, stock), and
// the four section offsets.
struct Sto_view {
  std::vector<std::pair<std::string, uint32_t>> sale;
  uint32_t sale_offset, bought_offset, drinks_offset, cures_offset;
};
Sto_view read_sto(const std::string& bytes);

}  // namespace Fixture
