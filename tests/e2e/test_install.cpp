// Installer-script runs of the real program on a small game with the mod of
// tests/fixtures/mod: questions answered on standard input, the result lines,
// Lurmo.log and the game folder before and after.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/file_helpers.hpp"
#include "support/game_builder.hpp"
#include "run_lurmo.hpp"

namespace {

namespace fs = std::filesystem;
using E2e::run;

struct Install : ::testing::Test {
  Fixture::Temp_dir d;
  E2e::Options o;
  void SetUp() override {
    Fixture::Game_spec g = Fixture::default_game();
    g.loose.push_back({"Override/sw1h01.itm", "old sword"});
    Fixture::build_game(d.path(), g);
    fs::copy(std::string(LURMO_FIXTURES) + "/mod", d.path(), fs::copy_options::recursive);
    o.cwd = d.path();
    o.time_limit = 60;
  }
  E2e::Result lurmo(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), "mymod/mymod.tp2");
    o.input = input;
    return run(args, o);
  }
  std::string log() const { return Fixture::read_file(d / "Lurmo.log"); }
};

TEST_F(Install, Explore) {
  auto r = lurmo({"--tlkout", "dialog.tlk"}, "0\nN\nY\nI\nI\n2\nI\nN\n");
  std::cout << r.out << "\n----\n" << r.err << "\n---- log\n" << log();
  auto r2 = lurmo({"--force-install", "10", "--tlkout", "dialog.tlk"}, "");
  std::cout << r2.out << "\n----\n" << r2.err << "\n---- log\n" << log();
  auto r3 = lurmo({"--uninstall", "--tlkout", "dialog.tlk"}, "");
  std::cout << r3.out << "\n----\n" << r3.err << "\n---- log\n" << log();
  EXPECT_EQ(r.status, 0);
}

}  // namespace
