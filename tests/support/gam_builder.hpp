// Builds "GAMEV1.1" saved games from field values, and reads them back
// section by section through their offsets, so that a test sees every
// offset that an edit left wrong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Fixture {

struct Gam_character {
  uint16_t party_order = 0xFFFF;
  std::string name;  // the 8-byte name field at 12
  std::string area;
  int x = 0, y = 0;
  std::string creature = {};  // embedded data; empty: offset and size 0
  std::string quick_slots = {};  // the 8 bytes at 140 and 6 at 180, as one text of 14 (empty: zeros)
  bool operator==(const Gam_character&) const = default;
};

struct Gam_spec {
  std::string signature = "GAMEV1.1";
  std::vector<Gam_character> party, npcs;
  std::vector<std::string> inventory;  // 20-byte items (texts padded)
  std::vector<std::string> globals;    // 84-byte variables (names)
  std::vector<int32_t> journal;        // 12-byte entries (text references)
  // Sections after the header: party table, party creatures, inventory,
  // non-party table, non-party creatures, globals, journal; or the
  // non-party table and its creatures first.
  bool party_after_npcs = false;
  bool operator==(const Gam_spec&) const = default;
};

inline constexpr size_t gam_header_size = 0xB4;

std::string build_gam(const Gam_spec& spec);
// Every table and section read at its offset with its count; a section
// outside the file fails the calling test (and reads as empty).
Gam_spec read_gam(std::string_view bytes);

}  // namespace Fixture
