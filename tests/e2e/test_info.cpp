// The information commands and --process-script batch installs, run by the
// real program on a small game with the mod of tests/fixtures/mod.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/file_helpers.hpp"
#include "support/game_builder.hpp"
#include "run_lurmo.hpp"

namespace {

namespace fs = std::filesystem;

// Installs and lists components of the fixture mod through the real binary, then checks the
// printed text, the files in the game folder and the installation log. Each test starts from a
// fresh game with the mod copied in; batch writes a script file and passes it to lurmo, which adds
// the common options and runs the program. The log comes in two forms, with and without component
// names, and both expected headers are built from this shared text, which has no final line break
// so that either ending can follow.
const std::string head =
    "// Log of Currently Installed Lurmo Mods\n"
    "// The top of the file is the 'oldest' mod\n"
    "// ~TP2_File~ #language_number #component_number";
const std::string header = head + " // [Subcomponent Name -> ] Component Name [ : Version]\n";
// --process-script logs in the quick form.
const std::string quick_header = head + "\n";

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

struct Info : ::testing::Test {
  Fixture::Temp_dir d;
  E2e::Options o;
  void SetUp() override {
    Fixture::build_game(d.path(), Fixture::default_game());
    fs::copy(std::string(LURMO_FIXTURES) + "/mod", d.path(), fs::copy_options::recursive);
    o.cwd = d.path();
    o.time_limit = 60;
  }
  // Takes the arguments by value because it appends to them. --no-exit-pause suppresses the ENTER
  // pause that would otherwise follow a fatal error, as in the failure cases below.
  E2e::Result lurmo(std::vector<std::string> args) {
    args.insert(args.end(), {"--tlkout", "dialog.tlk", "--no-exit-pause"});
    return E2e::run(args, o);
  }
  E2e::Result batch(const std::string& lines) {
    Fixture::write_file(d / "batch.txt", lines);
    return lurmo({"--process-script", "batch.txt"});
  }
  std::string log() const { return Fixture::read_file(d / "Lurmo.log"); }
  bool exists(const std::string& name) const { return fs::exists(d / name); }
};

TEST_F(Info, ListComponentsInTheLanguageGiven) {
  auto r = lurmo({"--list-components", "mymod/mymod.tp2", "1", "--out", "list.txt"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Fixture::read_file(d / "list.txt"),
            "~MYMOD/MYMOD.TP2~ #1 #0 // Das Schwert ersetzen: v1\n"
            "~MYMOD/MYMOD.TP2~ #1 #1 // Gruss: v1\n"
            "~MYMOD/MYMOD.TP2~ #1 #10 // Text eins umbenennen: v1\n"
            "~MYMOD/MYMOD.TP2~ #1 #11 // Farbe -> Blau: v1\n"
            "~MYMOD/MYMOD.TP2~ #1 #12 // Farbe -> Rot: v1\n"
            "~MYMOD/MYMOD.TP2~ #1 #13 // Zusatzdatei: v1\n");
}

// Batch installs write the quick form; the command puts the names back.
TEST_F(Info, SaveComponentsNameAfterABatchInstall) {
  auto r = batch("mymod/batch.tp2 1 I 4 7\n");
  ASSERT_EQ(r.status, 0) << r.out;
  // Checked before the next command, which rewrites this same log with the names added.
  ASSERT_EQ(log(), quick_header + "~MYMOD/BATCH.TP2~ #1 #4\n~MYMOD/BATCH.TP2~ #1 #7\n");
  r = lurmo({"--save-components-name"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(log(), header +
                       "~MYMOD/BATCH.TP2~ #1 #4 // Text eins umbenennen: v2\n"
                       "~MYMOD/BATCH.TP2~ #1 #7 // Zusatzdatei: v2\n");
}

TEST_F(Info, ProcessScriptRunsEachPairInLineOrderAndPrintsThemLastFirst) {
  // Component 7 is installed by the first line so that the second has something to remove. The
  // CRLF endings and the blank line between them must not upset the reading.
  auto r = batch("mymod/batch.tp2 0 I 7\r\n\r\nmymod/batch.tp2 0 I 3 4 U 7\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "\nU 7\nI 4\nI 3\n")) << r.out;
  const size_t i3 = r.out.find("Installing [Replace the sword]"), i4 = r.out.find("Installing [Rename string one]"),
               u7 = r.out.find("Removing [Extra file]");
  // npos is the largest size_t, so the two comparisons plus the last test also fail if either
  // Installing message is absent.
  EXPECT_TRUE(i3 < i4 && i4 < u7 && u7 != std::string::npos) << r.out;
  EXPECT_TRUE(exists("Override/batch3.txt") && exists("Override/batch4.txt"));
  EXPECT_FALSE(exists("Override/batch7.txt"));
  // The removed component stays in the log as a comment line, ahead of the two installed after it.
  EXPECT_EQ(log(), quick_header +
                       "// Recently Uninstalled: ~MYMOD/BATCH.TP2~ #0 #7\n"
                       "~MYMOD/BATCH.TP2~ #0 #3\n"
                       "~MYMOD/BATCH.TP2~ #0 #4\n");
}

// Component 3 queues queued.tp2 and an AT_EXIT command: both run once line
// 1 is done (the script with that line's settings), before line 2; the
// script is never read as a batch line.
TEST_F(Info, ScriptsQueuedAndCommandsDeferredDuringALineRunAfterIt) {
  auto r = batch("mymod/batch.tp2 0 I 3\nmymod/batch.tp2 0 I 4\n");
  EXPECT_EQ(r.status, 0) << r.out;
  const size_t exec = r.out.find("Executing: [echo deferred >> batch-exit.txt]\n");
  EXPECT_TRUE(exec != std::string::npos && exec < r.out.find("\nI 4\n")) << r.out;
  EXPECT_EQ(Fixture::read_file(d / "batch-exit.txt"), "deferred\n");  // not again at the end
  EXPECT_EQ(log(), quick_header + "~MYMOD/BATCH.TP2~ #0 #3\n~MYMOD/QUEUED.TP2~ #0 #3\n~MYMOD/BATCH.TP2~ #0 #4\n") << r.out;
}

TEST_F(Info, ProcessScriptFailures) {
  struct row {
    const char* lines;  // nullptr: no batch file
    const char* message;
    const char* installed;  // what the lines before the bad one did
  };
  const row rows[] = {
      {nullptr, "cannot read the --process-script file [batch.txt]", ""},
      {"mymod/batch.tp2 0 3 I 4\n", "wrong installation script", ""},
      {"mymod/batch.tp2 0 I 4\nmymod/batch.tp2 zero I 3\nmymod/batch.tp2 0 I 7\n",
       "ERROR: line [mymod/batch.tp2 zero I 3] of [batch.txt]", "~MYMOD/BATCH.TP2~ #0 #4\n"},
  };
  for (const row& w : rows) {
    // The rows share one game folder, so the log and batch file of the previous row must go first.
    fs::remove(d / "Lurmo.log");
    fs::remove(d / "batch.txt");
    // The nullptr row bypasses batch, which would create the very file whose absence is tested.
    auto r = w.lines ? batch(w.lines) : lurmo({"--process-script", "batch.txt"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(has(r.out, w.message)) << r.out;
    EXPECT_TRUE(has(r.out, "FATAL ERROR")) << r.out;
    // An empty installed text expects no log content at all, not even the header; a log that does
    // not exist counts as empty.
    EXPECT_EQ(exists("Lurmo.log") ? log() : "", *w.installed ? quick_header + w.installed : "") << r.out;
  }
  // Component 7 would have left this file, had the line after the bad one been run.
  EXPECT_FALSE(exists("Override/batch7.txt"));
}

}  // namespace
