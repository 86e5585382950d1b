// The built-in library at work in tests: a game folder (Action_env) whose
// inlined files are the library's, with the nine automatic texts included
// as before a component; and builders of the files its patches edit that
// the other builders do not make (spells with abilities, world maps).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/action_env.hpp"
#include "support/res_builder.hpp"

namespace Fixture {

class Library_env : public Action_env {
 public:
  explicit Library_env(const Game_spec& spec = default_game());
  ~Library_env();
  // Writes override/<name>, runs the patch text on it through
  // COPY_EXISTING and answers the file afterwards.
  std::string patch(const std::string& name, const std::string& bytes, const std::string& patches);
};

// The default game with these files in its override folder.
Game_spec game_with(std::vector<std::pair<std::string, std::string>> override_files);

// A spell: header (0x72 bytes), abilities of 0x28 bytes, then the effect
// table, each ability's effects in order.
std::string build_spl_abilities(const std::vector<std::vector<Effect>>& abilities);
// build_itm with the type byte of every ability set to `type`.
std::string build_itm_typed(const Itm_spec& spec, const std::vector<int>& types);

struct Wmp_area {
  std::string name;
  // North, west, south, east: first link index and count.
  std::vector<std::pair<uint16_t, uint16_t>> groups{{0, 0}, {0, 0}, {0, 0}, {0, 0}};
};
struct Wmp_link {
  uint32_t target = 0;
  std::string entrance;
};
// "WMAPV1.0" of one map: header, map entry, areas, links.
std::string build_wmp(const std::vector<Wmp_area>& areas, const std::vector<Wmp_link>& links);

}  // namespace Fixture
