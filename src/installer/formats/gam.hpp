// Saved games ("GAMEV1.1" baldur.gam) edited as bytes: PATCH_GAM places a
// creature as a non-party character in every saved game and in the game's
// starting file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gamedata/load.hpp"

namespace Gam {

inline constexpr int64_t npc_size = 352;
// Header fields that hold offsets of sections.
inline constexpr int64_t party_offset = 0x20, party_count = 0x24, inventory_offset = 0x28, npc_offset = 0x30,
                         npc_count = 0x34, globals_offset = 0x38, journal_offset = 0x50;
inline constexpr int64_t header_size = 0x54;

struct npc {
  std::string cre;   // creature resource name
  std::string area;  // area resource name
  int32_t x = 0, y = 0;
};

// The saved game with the creature's record after its non-party records and
// the creature's data before its global variables; every offset at or after
// the inserted bytes moved. name names the file in failures.
std::string add_to_save(std::string_view gam, std::string_view creature, const npc& who, std::string_view name);
// The starting file with the record (naming the creature, no data embedded)
// after its non-party records.
std::string add_to_start(std::string_view gam, const npc& who, std::string_view name);

// PATCH_GAM: every folder of save/ and mpsave/, then the starting file into
// override/baldur.gam (with a backup, so uninstalling restores it).
void patch_gam(Load::game& g, std::string_view creature, const npc& who);

}  // namespace Gam
