// A small game installation in a temporary folder, built from field values:
// the KEY index, archives in their three forms, loose files (override, .ini)
// and the talk tables. Names are written with mixed case, as installations
// copied from other systems have them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "biff_builder.hpp"
#include "key_builder.hpp"
#include "tlk_builder.hpp"

namespace Fixture {

struct Game_resource {
  std::string name;   // as stored in the index (any case)
  uint16_t type = 0;  // resource type code
  std::string data;   // for a tileset: the tile data, tile_count x 5120 bytes
  uint32_t tile_count = 0;
};

enum class Archive_form { plain, bifc, cbf };

struct Game_archive {
  std::string key_path;   // as stored in the index, e.g. "data\\area01.bif"
  std::string disk_path;  // the file under the game folder, e.g. "Data/Area01.bif"
  Archive_form form = Archive_form::plain;
  std::vector<Game_resource> files;
  std::vector<Game_resource> tilesets;
  size_t block_size = 1000;  // uncompressed bytes per block of the BIFC form
};

struct Game_spec {
  std::string key_name = "Chitin.KEY";
  std::vector<Game_archive> archives;
  std::vector<std::pair<std::string, std::string>> loose;  // relative path, bytes
  std::string dialog_name = "Dialog.TLK";
  Tlk_spec dialog;
  std::string dialogf_name = "DialogF.TLK";
  std::optional<Tlk_spec> dialogf;
};

// Chitin.KEY; Data/Area01.bif holding SW1H01.ITM, PLAIN.2DA and FLYTHR01.MVE
// (so the game is of the BG2 style) and a tileset AR0100.TIS of 2 tiles;
// an empty Override/; Dialog.TLK of the texts "zero", "one", "two".
Game_spec default_game();

// Writes the game into the folder `dir` (which exists).
void build_game(const std::string& dir, const Game_spec& spec);

}  // namespace Fixture
