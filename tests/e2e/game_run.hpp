// A built game folder and a separate working folder: the program runs in
// the working folder with --game naming the game, as a mod author's
// command line would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_lurmo.hpp"
#include "support/file_helpers.hpp"
#include "support/game_builder.hpp"
#include "support/script_game.hpp"

namespace E2e {

struct Game_and_work : ::testing::Test {
  Fixture::Temp_dir dir;
  Options in_work;
  std::string game, work;

  // Builds `g`, with the common IDS tables in its archive, as the game.
  void make_game(Fixture::Game_spec g) {
    game = dir / "game";
    work = dir / "work";
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(work);
    Fixture::archive_common_ids(g);
    Fixture::build_game(game, g);
    in_work.cwd = work;
  }
  Result run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--game", game, "--no-exit-pause"});
    return E2e::run(args, in_work);
  }
  std::string at(const std::string& name) { return Fixture::read_file(work + "/" + name); }
};

}  // namespace E2e
