// A game for the script tools: no archives, the hand-written IDS tables of
// tests/fixtures/ids (the style's own folder first, then the common one, or
// any folders given), a small dialog.tlk, and the script style chosen. The newest
// one is the current game while it lives.
#pragma once

#include <string>
#include <vector>

#include "gamedata/load.hpp"
#include "script/bcs.hpp"
#include "support/game_builder.hpp"

namespace Fixture {

class Script_game {
 public:
  explicit Script_game(Load::script_style style, std::vector<std::string> ids_dirs = {});
  ~Script_game();
  Script_game(const Script_game&) = delete;
  Script_game& operator=(const Script_game&) = delete;

  Load::game& game() { return *game_; }

  // Parses as the driver does (reports on); the console output of the last
  // call is in printed().
  Bcs::bcs_script compile(const std::string& baf, const std::string& name = "test.baf");
  Bcs::bcs_script read(const std::string& bcs, const std::string& name = "test.bcs");
  std::string save(const Bcs::bcs_script& s);
  std::string print(const Bcs::bcs_script& s, bool comments = false);
  const std::string& printed() const { return printed_; }

 private:
  std::unique_ptr<Load::game> saved_;
  Load::game* game_ = nullptr;
  std::string printed_;
};

// The folder of the hand-written IDS tables of a style.
std::string ids_fixture_dir(const std::string& sub);

// Puts the common hand-written IDS tables (ACTION, TRIGGER, OBJECT and the
// object tables) into the game's first archive, for end-to-end runs.
void archive_common_ids(Game_spec& g);

}  // namespace Fixture
