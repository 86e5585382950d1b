// Compiling BAF arguments and decompiling BCS arguments through the real
// binary, on a game whose IDS tables and one compiled script sit in its
// archive.
#include <gtest/gtest.h>

#include <filesystem>

#include "gamedata/tlk.hpp"
#include "run_lurmo.hpp"
#include "support/file_helpers.hpp"
#include "support/game_builder.hpp"
#include "support/script_game.hpp"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t IDS = 0x3F0, BCS = 0x3EF;

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

const std::string baf =
    "IF\n  See(NearestEnemyOf(Myself))\n  !Global(\"Seen\",\"LOCALS\",1)\nTHEN\n  RESPONSE #100\n"
    "    SetGlobal(\"Seen\",\"LOCALS\",1)\n    Attack(NearestEnemyOf(Myself))\nEND\n\n";
const std::string ob_empty = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";
const std::string ob_enemy = "OB\n0 0 0 0 0 0 0 1 12 0 0 0 \"\"OB\n";
const std::string bcs = "SC\nCR\nCO\nTR\n16412 0 0 0 0 \"\" \"\" " + ob_enemy + "TR\nTR\n16399 1 1 0 0 \"LOCALSSeen\" \"\" " +
                        ob_empty + "TR\nCO\nRS\nRE\n100AC\n30" + ob_empty + ob_empty + ob_empty +
                        "1 0 0 0 0\"LOCALSSeen\" \"\" AC\nAC\n3" + ob_empty + ob_enemy + ob_empty +
                        "0 0 0 0 0\"\" \"\" AC\nRE\nRS\nCR\nSC\n";

struct Scripts : ::testing::Test {
  Fixture::Temp_dir dir;
  E2e::Options in_work;
  std::string game, work;

  void SetUp() override {
    game = dir / "game";
    work = dir / "work";
    fs::create_directories(game);
    fs::create_directories(work);
    Fixture::Game_spec g = Fixture::default_game();
    for (const char* t : {"ACTION", "TRIGGER", "OBJECT", "EA", "GENERAL", "RACE", "CLASS", "SPECIFIC", "GENDER", "ALIGN"})
      g.archives[0].files.push_back(
          {t, IDS, Fixture::read_file(Fixture::ids_fixture_dir("common") + "/" + t + ".IDS"), 0});
    g.archives[0].files.push_back({"GAMESCR", BCS, bcs, 0});
    Fixture::build_game(game, g);
    in_work.cwd = work;
  }
  E2e::Result run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--game", game, "--no-exit-pause"});
    return E2e::run(args, in_work);
  }
};

TEST_F(Scripts, CompilesBafIntoTheOutputFolder) {
  Fixture::write_file(work + "/x.baf", baf);
  auto r = run({"x.baf"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Fixture::read_file(work + "/x.bcs"), bcs);

  fs::create_directories(work + "/outdir");
  Fixture::write_file(work + "/src/a.BAF", baf);
  r = run({"--out", "outdir", "src/a.BAF"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Fixture::read_file(work + "/outdir/a.bcs"), bcs);
}

TEST_F(Scripts, ABadSourceEndsTheRunAndWritesNothing) {
  Fixture::write_file(work + "/bad.baf", "IF\n  See(Myself)\nTHEN\n  RESPONSE #100\n    Fly()\nEND\n");
  Fixture::write_file(work + "/good.baf", baf);
  auto before = E2e::snapshot(work);
  auto r = run({"bad.baf", "good.baf"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(has(r.out, "[bad.baf] PARSE ERROR at line 5 column 1-9\nNear Text: )\n\t[Fly] not found in ACTION.IDS\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "ERROR: problem loading [bad.baf]: Parsing.Parse_error\n")) << r.out;
  EXPECT_EQ(E2e::snapshot(work), before);
}

TEST_F(Scripts, NewTextsGoIntoTheTalkTable) {
  Fixture::write_file(work + "/talk.baf",
                      "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,~Brand new~) "
                      "DisplayStringHead(Myself,~one~) END");
  auto r = run({"--tlkout", "dialog.tlk", "talk.baf"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string out = Fixture::read_file(work + "/talk.bcs");
  EXPECT_EQ(E2e::count(out, "AC\n269"), 2u) << out;
  EXPECT_TRUE(has(out, "3 0 0 0 0\"\" \"\" AC\n")) << out;  // the new string, after "zero" "one" "two"
  EXPECT_TRUE(has(out, "1 0 0 0 0\"\" \"\" AC\n")) << out;
  const Tlk::tlk_table t = Tlk::load_tlk(work + "/dialog.tlk");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[3].text, "Brand new");
}

TEST_F(Scripts, DecompilesFromAFileAndFromTheGame) {
  Fixture::write_file(work + "/mine.bcs", bcs);
  Fixture::write_file(work + "/broken.bcs", "SC\nCR\nCO\nTR\n16412 0 0 0 0 \"\" \"\" OB\n1 2 3\"\"OB\n");
  auto r = run({"mine.bcs", "broken.bcs", "gamescr.bcs"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Fixture::read_file(work + "/mine.baf"), baf);
  EXPECT_EQ(Fixture::read_file(work + "/gamescr.baf"), baf);
  EXPECT_TRUE(has(r.out, "[broken.bcs] PARSE ERROR at line 6")) << r.out;
  EXPECT_TRUE(has(r.out, "OB list has 3 entries")) << r.out;
  EXPECT_TRUE(has(r.out, "ERROR: problem handling [broken]: Parsing.Parse_error\n")) << r.out;
  EXPECT_FALSE(fs::exists(work + "/broken.baf"));

  r = run({"nowhere.bcs"});
  EXPECT_TRUE(has(r.out, "ERROR: problem handling [nowhere]: Failure(\"resource [nowhere.BCS] not found for "
                         "'decompile BCS command'\")\n"))
      << r.out;
}

}  // namespace
