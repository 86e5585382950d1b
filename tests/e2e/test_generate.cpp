// The generators of installer text and --change-log through the real binary:
// --automate and --automate-file on a small game, --extract-kits on a game
// built from kit tables, --change-log after installing the fixture mod.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/bytes.hpp"
#include "run_lurmo.hpp"
#include "support/file_helpers.hpp"
#include "support/game_builder.hpp"
#include "support/kit_builder.hpp"
#include "support/res_builder.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the real binary on a throwaway game folder and compares its printed text and the files it
// leaves. A test first calls build, which lays out the game and points the shared options at it,
// then run. Several runs in one test act on the same folder, so a later one sees what an earlier
// one wrote.
bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

struct Generate : ::testing::Test {
  Fixture::Temp_dir dir;
  E2e::Options o;
  // Must come before run, because it sets the working folder against which relative arguments are
  // resolved. Each pair is a path inside the game and the file's bytes.
  void build(std::vector<std::pair<std::string, std::string>> loose) {
    Fixture::Game_spec g = Fixture::default_game();
    g.loose = std::move(loose);
    Fixture::build_game(dir.path(), g);
    o.cwd = dir.path();
    o.time_limit = 60;
  }
  E2e::Result run(const std::vector<std::string>& args) { return E2e::run(args, o); }
};

TEST_F(Generate, AutomateFoldersThenOneFile) {
  // NAME1 is string 2, NAME2 string 1, which --automate-min 1 leaves out.
  std::string itm = Fixture::build_itm({});
  // String 2 is above the minimum of 1 and yields ~two~; string 1 is not, so no SAY NAME2 is
  // expected.
  Util::put_u32(itm, 8, 2);
  Util::put_u32(itm, 12, 1);
  build({{"in/X.ITM", itm}, {"y.itm", itm}});
  auto r = run({"--automate-file", "y.itm", "--automate", "in", "--automate-min", "1", "--out", "out.txt"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(has(r.out, "not available")) << r.out;
  // The folder's COPY block comes first although --automate-file is given first, and the single
  // file adds just its SAY line.
  EXPECT_EQ(Fixture::read_file(dir / "out.txt"),
            "\nCOPY ~in/X.ITM~" + std::string(21, ' ') + "~override/X.ITM~" + std::string(14, ' ') + "\n"
            "  SAY NAME1 ~two~ \n"
            "  SAY NAME1 ~two~ \n");
}

TEST_F(Generate, ExtractKitsAboveTheNumberAndNothingForZero) {
  const std::vector<Fixture::Kit_spec> kits = {
      {1, "ALPHA", 0, 1, 2, "CLABFI05", "0x00004000", "2", "Al", {"1"}, {"3"}, {}},
      {2, "BETA", 2, 1, 0, "CLABFI05", "0x00000001", "5", "Be", {"0"}, {}, {}}};
  auto loose = Fixture::kit_tables(kits);
  // The GA_ entry leads from the kit's table to SPCL321.SPL, which must therefore be extracted
  // too.
  const std::string ability = "2DA V1.0\n****\n A\nABILITY1 GA_SPCL321\n";
  loose.push_back({"Override/CLABFI05.2DA", ability});
  loose.push_back({"Override/SPCL321.SPL", Fixture::build_spl({})});
  build(loose);
  fs::create_directory(dir / "kits");

  // Taken after kits is created, so equality also shows that the run with 0 left that folder
  // empty.
  auto before = E2e::snapshot(dir.path());
  auto r = run({"--extract-kits", "0", "--out", "kits"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(has(r.out, "ADD_KIT")) << r.out;
  EXPECT_FALSE(has(r.out, "Kit.extract")) << r.out;
  EXPECT_EQ(E2e::snapshot(dir.path()), before);

  // BETA has number 2 and is extracted; ALPHA has 1, which is not above the argument.
  r = run({"--extract-kits", "1", "--out", "kits"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "Kit.extract: Processing BETA\nADD_KIT ~BETA~\n")) << r.out;
  EXPECT_FALSE(has(r.out, "ALPHA")) << r.out;
  EXPECT_TRUE(has(r.out, "~kits/CLABFI05.2DA~\n")) << r.out;
  EXPECT_TRUE(has(r.out, "\nCOPY ~kits/SPCL321.SPL~")) << r.out;
  EXPECT_EQ(Fixture::read_file(dir / "kits/CLABFI05.2DA"), ability);
  EXPECT_TRUE(fs::exists(dir / "kits/SPCL321.SPL"));
}

TEST_F(Generate, ChangeLogAfterAnInstallation) {
  // Recognisable bytes, so that the final check can tell the saved copy from the mod's sword.
  build({{"Override/sw1h01.itm", "old sword"}});
  fs::copy(std::string(LURMO_FIXTURES) + "/mod", dir.path(), fs::copy_options::recursive);
  auto r = run({"mymod/mymod.tp2", "--language", "0", "--force-install", "0", "--tlkout", "dialog.tlk"});
  ASSERT_EQ(r.status, 0) << r.out;
  fs::create_directory(dir / "cl");
  r = run({"--change-log", "sw1h01.itm", "--change-log", "mymod_notes.itm", "--out", "cl"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "\n\n\nMods affecting MYMOD_NOTES.ITM:\n\n\n\nMods affecting SW1H01.ITM:\n"
                         "00000: ~MYMOD/MYMOD.TP2~ 0 0 // Replace the sword: v1\n"))
      << r.out;
  // The 00000 in the file name matches the label of the change-log row above.
  EXPECT_EQ(Fixture::read_file(dir / "cl/SW1H01.00000.ITM"), "old sword");
}

}  // namespace
