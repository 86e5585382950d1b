// Builds "TLK V1  " files from field values, including damaged ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Fixture {

struct Tlk_spec {
  struct Entry {
    int flags = 0;
    std::string sound;
    int32_t volume = 0;
    int32_t pitch = 0;
    std::string text;
    // Stored text offset / length in place of the true ones.
    std::optional<uint32_t> offset;
    std::optional<uint32_t> length;
  };
  std::vector<Entry> entries;
  std::string signature = "TLK V1  ";
  int language = 0;
  std::optional<uint32_t> count;        // stored entry count in place of the true one
  std::optional<uint32_t> data_offset;  // stored string-data offset in place of 18 + 26 n
};

// A spec of entries with the given texts (flags 1, no sound).
Tlk_spec tlk_of_texts(const std::vector<std::string>& texts);
// The file's bytes: header, entries, then the texts in entry order.
std::string build_tlk(const Tlk_spec& spec);

}  // namespace Fixture
