// Builds ITM, SPL and EFF files from field values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Fixture {

// One 48-byte effect block of an ITM or SPL file.
struct Effect {
  int opcode = 0;
  int target = 2;  // 1 is "self"
  int power = 0;
  int32_t param1 = 0;
  int32_t param2 = 0;
  int timing = 0;
  int resist = 0;  // byte 13
  int32_t duration = 0;
  int prob1 = 100;  // upper probability byte
  int prob2 = 0;    // lower probability byte
  std::string resource;
  int32_t dice_count = 0;
  int32_t dice_sides = 0;
  int32_t save_type = 0;
  int32_t save_bonus = 0;
};
std::string effect_block(const Effect& e);

struct Ability {
  int range = 0;
  int speed = 0;
  int to_hit = 0;
  int dice_sides = 0;
  int dice_count = 0;
  int damage_bonus = 0;
  bool flag38 = false;  // the byte at offset 38 of the ability
  std::vector<Effect> effects;
};

struct Itm_spec {
  std::string signature = "ITM V1  ";
  uint32_t flags = 0;
  uint32_t price = 0;
  int32_t enchantment = 0;
  std::vector<Effect> equipped;
  std::vector<Ability> abilities;
  // Stored table offsets in place of the true ones.
  std::optional<uint32_t> ability_offset;
  std::optional<uint32_t> effect_offset;
};
// Header (114 bytes), abilities (56 bytes each), then the effect table: the
// equipped effects first, then each ability's effects in order.
std::string build_itm(const Itm_spec& spec);

// A spell: header (114 bytes) and its effect table, no abilities.
std::string build_spl(const std::vector<Effect>& effects);

// An "EFF V2.0" file of 272 bytes.
std::string build_eff(int32_t opcode, int32_t target, int32_t param1, int32_t param2);

}  // namespace Fixture
