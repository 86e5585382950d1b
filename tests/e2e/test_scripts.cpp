// Compiling BAF arguments and decompiling BCS arguments through the real
// binary, on a game whose IDS tables and one compiled script sit in its
// archive.
#include <gtest/gtest.h>

#include <filesystem>

#include "gamedata/formats.hpp"
#include "gamedata/tlk.hpp"
#include "game_run.hpp"
#include "support/file_helpers.hpp"
#include "support/game_builder.hpp"
#include "support/script_game.hpp"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t BCS = Formats::Type::bcs;

using E2e::has;

const std::string baf =
    "IF\n  See(NearestEnemyOf(Myself))\n  !Global(\"Seen\",\"LOCALS\",1)\nTHEN\n  RESPONSE #100\n"
    "    SetGlobal(\"Seen\",\"LOCALS\",1)\n    Attack(NearestEnemyOf(Myself))\nEND\n\n";
// An object that names nobody; it fills the slots that a trigger or action leaves unused.
const std::string ob_empty = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";
// The compiled form of NearestEnemyOf(Myself).
const std::string ob_enemy = "OB\n0 0 0 0 0 0 0 1 12 0 0 0 \"\"OB\n";
// The compiled form of baf, byte for byte. The two strings of Global and SetGlobal are joined with
// the area first: "Seen" and "LOCALS" become "LOCALSSeen". Each action has three object slots, and
// the target of Attack sits in the second.
const std::string bcs = "SC\nCR\nCO\nTR\n16412 0 0 0 0 \"\" \"\" " + ob_enemy + "TR\nTR\n16399 1 1 0 0 \"LOCALSSeen\" \"\" " +
                        ob_empty + "TR\nCO\nRS\nRE\n100AC\n30" + ob_empty + ob_empty + ob_empty +
                        "1 0 0 0 0\"LOCALSSeen\" \"\" AC\nAC\n3" + ob_empty + ob_enemy + ob_empty +
                        "0 0 0 0 0\"\" \"\" AC\nRE\nRS\nCR\nSC\n";

// Gives each test a game whose archive holds the compiled script as GAMESCR. It is not in the work
// folder, so a command that reads it must have gone through the game's archive.
struct Scripts : E2e::Game_and_work {
  void SetUp() override {
    Fixture::Game_spec g = Fixture::default_game();
    g.archives[0].files.push_back({"GAMESCR", BCS, bcs, 0});
    make_game(g);
  }
};

TEST_F(Scripts, CompilesBafIntoTheOutputFolder) {
  Fixture::write_file(work + "/x.baf", baf);
  auto r = run({"x.baf"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Fixture::read_file(work + "/x.bcs"), bcs);

  fs::create_directories(work + "/outdir");
  // A source in a subfolder with an upper-case extension: the result is outdir/a.bcs, so the
  // source's folder is dropped and the extension is recognised in either case.
  Fixture::write_file(work + "/src/a.BAF", baf);
  r = run({"--out", "outdir", "src/a.BAF"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Fixture::read_file(work + "/outdir/a.bcs"), bcs);
}

TEST_F(Scripts, ABadSourceEndsTheRunAndWritesNothing) {
  Fixture::write_file(work + "/bad.baf", "IF\n  See(Myself)\nTHEN\n  RESPONSE #100\n    Fly()\nEND\n");
  Fixture::write_file(work + "/good.baf", baf);
  // Taken after both sources are written, so that equality at the end means no output at all. That
  // includes good.baf, which is valid but stands behind the bad file.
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
  // The text "one" is in the table already, so its number 1 is used again. That is why the table
  // grows from three entries to four and not to five.
  EXPECT_TRUE(has(out, "1 0 0 0 0\"\" \"\" AC\n")) << out;
  const Tlk::tlk_table t = Tlk::load_tlk(work + "/dialog.tlk");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[3].text, "Brand new");
}

TEST_F(Scripts, DecompilesFromAFileAndFromTheGame) {
  Fixture::write_file(work + "/mine.bcs", bcs);
  // An object with three numbers where the format has twelve, placed between two good files on the
  // command line below.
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

namespace {

// The inlined file named `name` in a command's output.
std::string inlined(const std::string& out, const std::string& name) {
  const std::string head = "<<<<<<<< " + name + "\n";
  const size_t a = out.find(head);
  // A missing file gives a marker instead of an empty string, so that a test expecting an empty
  // patch cannot pass because there was no patch at all.
  if (a == std::string::npos) return "<no " + name + ">";
  const size_t b = out.find(">>>>>>>>\n", a);
  return out.substr(a + head.size(), b - a - head.size());
}

// Differs from baf only in the number, 2 for 1, in the trigger and in SetGlobal.
const std::string baf2 =
    "IF\n  See(NearestEnemyOf(Myself))\n  !Global(\"Seen\",\"LOCALS\",2)\nTHEN\n  RESPONSE #100\n"
    "    SetGlobal(\"Seen\",\"LOCALS\",2)\n    Attack(NearestEnemyOf(Myself))\nEND\n\n";

TEST_F(Scripts, ScriptComparisonPatchTurnsTheOldSourceIntoTheNew) {
  Fixture::write_file(work + "/new.baf", baf2);
  ASSERT_EQ(run({"new.baf"}).status, 0);
  // Against the game's copy, then against a file.
  auto r = run({"--bcmp-to", "gamescr.bcs"});
  EXPECT_TRUE(has(r.out, "COPY_EXISTING ~gamescr.bcs~ ~override~\n\tDECOMPILE_BCS_TO_BAF\n"
                         "\tAPPLY_BCS_PATCH ~.../gamescr.bcs.patch~\n\tCOMPILE_BAF_TO_BCS\n"))
      << r.out;
  // No file of that name is in the work folder, so there is no second version to differ from the
  // game's: the patch is printed but has nothing in it.
  EXPECT_EQ(inlined(r.out, ".../gamescr.bcs.patch"), "");
  // A BS script is copied from the scripts folder.
  fs::create_directories(game + "/override");
  // The game gets the old script and the work folder the new one under the same name, so the patch
  // must remove the line with the 1.
  Fixture::write_file(game + "/override/ai.bs", bcs);
  Fixture::write_file(work + "/ai.bs", Fixture::read_file(work + "/new.bcs"));
  r = run({"--bcmp-to", "./ai.bs"});
  EXPECT_TRUE(has(r.out, "COPY ~scripts/ai.bs~ ~scripts~\n\tDECOMPILE_BCS_TO_BAF\n")) << r.out;
  EXPECT_TRUE(has(inlined(r.out, "..././ai.bs.patch"), "-  !Global(\"Seen\",\"LOCALS\",1)\n")) << r.out;
  Fixture::write_file(work + "/old.bcs", bcs);
  r = run({"--bcmp-from", "old.bcs", "--bcmp-to", "new.bcs"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "// TP2 patch to turn old.bcs into new.bcs.\tFor example using:\nCOPY ~old.bcs~ ~new.bcs~\n"))
      << r.out;
  // The patch is taken from the program's own output and applied below, which checks that the
  // comparing and the patching side agree on the format.
  Fixture::write_file(work + "/p.patch", inlined(r.out, ".../new.bcs.patch"));
  Fixture::write_file(work + "/old.baf", baf);
  r = run({"--bcmp-orig", "old.baf", "--bcmp-patch", "p.patch"});
  EXPECT_TRUE(has(r.out, "Saving new file to old.baf.new\n")) << r.out;
  EXPECT_EQ(Fixture::read_file(work + "/old.baf.new"), baf2);
  // Twice: every chunk is there already.
  r = run({"--bcmp-orig", "old.baf.new", "--bcmp-patch", "p.patch"});
  // The changed lines, 3 and 6, lie so close together that they share one chunk, hence the count
  // of 1.
  EXPECT_TRUE(has(r.out, "WARNING: 1 chunks in patch file p.patch already applied.\n")) << r.out;
  EXPECT_TRUE(has(r.out, "File old.baf.new unchanged by patch p.patch.\n")) << r.out;
  // A text it does not fit.
  Fixture::write_file(work + "/other.baf", "IF\n  True()\nTHEN\nEND\n");
  r = run({"--bcmp-orig", "other.baf", "--bcmp-patch", "p.patch"});
  // A patch that does not fit is reported but leaves the status at 0, so callers have to look at
  // the messages or for the missing .new file.
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has(r.out, "ERROR: Cannot apply patch p.patch (1 bad chunks).\n")) << r.out;
  EXPECT_TRUE(has(r.out, "Failed to patch file [other.baf] with patch [p.patch] : Failure(\"Cannot Apply Patch\")\n"))
      << r.out;
  EXPECT_FALSE(fs::exists(work + "/other.baf.new"));
}

TEST_F(Scripts, TextAndLineComparisons) {
  Fixture::write_file(work + "/a.txt", "one\r\ntwo\r\nthree\r\n");
  Fixture::write_file(work + "/b.txt", "one\r\n2\r\nthree\r\nfour\r\n");
  auto r = run({"--textcmp-from", "a.txt", "--textcmp-to", "b.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string p = inlined(r.out, ".../b.txt.patch");
  EXPECT_EQ(p, "@@ -1,3 +1,4 @@\n one\n-two\n+2\n three\n+four\n");
  EXPECT_TRUE(has(r.out, "// TP2 patch to turn a.txt into b.txt.\tFor example using:\nCOPY ~a.txt~ ~b.txt~\n"
                         "\tAPPLY_BCS_PATCH ~.../b.txt.patch~\n"))
      << r.out;
  Fixture::write_file(work + "/p.patch", p);
  r = run({"--bcmp-orig", "a.txt", "--bcmp-patch", "p.patch"});
  // The patched text has plain newlines although a.txt was written with carriage returns.
  EXPECT_EQ(Fixture::read_file(work + "/a.txt.new"), "one\n2\nthree\nfour\n");

  r = run({"--rcmp-from", "a.txt", "--rcmp-to", "b.txt"});
  EXPECT_TRUE(has(r.out, "\nREPLACE_TEXTUALLY CASE_SENSITIVE EXACT_MATCH ~two~ ~2~\n\n")) << r.out;
  EXPECT_TRUE(has(r.out, "WARNING: compare_rt: the new text has 1 more lines; they are not compared\n")) << r.out;
  r = run({"--rcmp-from", "a.txt", "--rcmp-to", "nosuch.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.out, "'--rcmp'")) << r.out;
}

}  // namespace
