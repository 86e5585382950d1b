// Builds creature files (CRE V1.0, V1.2, V9.0 and V2.2) from field values,
// including damaged ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Fixture {

struct Cre_spec {
  struct Known {
    std::string name;
    int level = 0;
    int type = 0;
  };
  struct Meminfo {
    int level = 0, count = 0, count_after = 0, type = 0;
    uint32_t first = 0, number = 0;  // into `memorised`
  };
  struct Memorised {
    std::string name;
    uint32_t flags = 1;
  };
  struct Item {
    std::string name;
    int expiry = 0, charges1 = 0, charges2 = 0, charges3 = 0;
    uint32_t flags = 0;
  };
  enum class Section { known, meminfo, memorised, effects, items, slots };

  std::string signature = "CRE V1.0";
  uint8_t effect_version = 0;  // 0: 48-byte effects, else 264
  std::vector<Known> known;
  std::vector<Meminfo> meminfo;
  std::vector<Memorised> memorised;
  std::vector<std::string> effects;  // raw records
  std::vector<Item> items;
  // Slot -> item index; the others are empty (0xFFFF).
  std::vector<std::pair<int, uint16_t>> slots;
  int last_slot = 37;  // N: 37 BG family, 45 PST, 48 IWD2
  uint16_t selected_weapon = 0, selected_ability = 0;
  // Order of the sections after the header.
  std::vector<Section> order{Section::known,   Section::meminfo, Section::memorised,
                             Section::effects, Section::items,   Section::slots};
  std::string tail;  // bytes after the last section
  // Stored values in place of the true ones (damage).
  std::optional<uint32_t> known_count, meminfo_count, effects_count, items_count;
  std::optional<uint32_t> items_offset, slots_offset, effects_offset;
};

// The fixed header size of a V1 signature (724, 888, 828).
size_t cre_header_size(const std::string& signature);
// A 48-byte (or 264-byte) effect with the opcode and parameters.
std::string cre_effect(bool v1, uint32_t opcode, int32_t param1, int32_t param2);
std::string build_cre(const Cre_spec& spec);

// "CRE V2.2": a 0x62E-byte header, then the class spell lists (`spells`,
// pointed at by the first bard-level field, the other spell fields pointing
// at its start), the items, the 51 slot words (slots 0-48, selected weapon,
// its ability) and the effects.
struct Cre22_spec {
  std::string spells;  // raw bytes
  std::vector<Cre_spec::Item> items;
  std::vector<std::pair<int, uint16_t>> slots;
  uint16_t selected_weapon = 0;
  std::vector<std::string> effects;  // raw 264-byte records
  bool slots_before_items = false;   // the slot table in front of the items
};
std::string build_cre22(const Cre22_spec& spec);

}  // namespace Fixture
