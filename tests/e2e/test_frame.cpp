// The frame of a run, seen from outside: banner, usage text, exit codes,
// the ENTER pause, --exit, the no-argument prompt and the output target.
#include <gtest/gtest.h>

#include <filesystem>

#include "gamedata/tlk.hpp"
#include "support/game_builder.hpp"
#include "support/tlk_builder.hpp"
#include "support/key_builder.hpp"
#include "run_lurmo.hpp"

namespace {

using E2e::count;
using E2e::run;

const std::string pause_text = "\nPress ENTER to exit.\n";

// A run in a game folder of its own.
struct In_game : ::testing::Test {
  Fixture::Temp_dir d;
  E2e::Options o;
  void SetUp() override {
    Fixture::build_game(d.path(), Fixture::default_game());
    o.cwd = d.path();
  }
};

TEST(Frame, BannerAndScriptStyle) {
  Fixture::Temp_dir d;
  E2e::Options o;
  o.cwd = d.path();
  auto r = run({"--nogame"}, o);
  EXPECT_EQ(r.status, 0);
  const std::string exe = LURMO_EXE;
  EXPECT_EQ(r.out, "[" + exe + "] Lurmo version 23002\n"
                   "This is a non-stable version. Unless you're sure about what you're doing, consider downgrading.\n"
                   "[" + exe + "] Using scripting style \"BG2\"\n");

  auto s = run({"--nogame", "--script-style", "iwd"}, o);
  EXPECT_NE(s.out.find("Using scripting style \"IWD1\""), std::string::npos) << s.out;
  auto bad = run({"--nogame", "--script-style", "xyz"}, o);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("unknown SCRIPT_STYLE"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("FATAL ERROR: Parsing.Parse_error"), std::string::npos) << bad.out;
}

TEST(Frame, UsageTextMatchesGolden) {
  auto r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, E2e::slurp(std::string(LURMO_SOURCE_DIR) + "/tests/e2e/golden/usage.txt"));
  // -help prints the same listing, also with options before it.
  auto h = run({"--nogame", "-help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.err, r.err);
}

TEST(Frame, ExitCodes) {
  Fixture::Temp_dir d;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_has, err_has;
  };
  const std::vector<Case> cases = {
      {{"--nogame"}, 0, "Using scripting style", ""},
      {{"--nogame", "--tlkin", "missing.tlk"}, 1, "\nFATAL ERROR: ", ""},
      {{"--list-biffs"}, 1, "\nFATAL ERROR: Failure(\"Unable to find CHITIN.KEY", ""},
      {{"--game-by-type", "bg9", "--nogame"}, 1, "FATAL ERROR: Failure(\"Unknown game: bg9\")", ""},
      {{"--modder", "NO_SUCH_CHECK", "warn", "--nogame"}, 1, "FATAL ERROR: ", ""},
      {{"--bogus"}, 2, "", ": unknown option `--bogus'.\n"},
      {{"--string", "x"}, 2, "", ": wrong argument `x'; option `--string' expects an integer.\n"},
      {{"--nogame", "--game"}, 2, "", ": option `--game' needs an argument.\n"},
      {{"--list-components", "a.tp2"}, 2, "", ": option `--list-components' needs an argument.\n"},
      {{"-5"}, 2, "", ": unknown option `-5'.\n"},
      {{"0-100000000"}, 2, "", ": state range 0-100000000 is too large (at most 65536 states).\n"},
      {{"99999999999"}, 2, "", "is out of range.\n"},
      {{"foo"}, 4, "Unknown argument: [foo]\n\n", "usage: Lurmo"},
      {{"--nogame", "a.txt"}, 4, "Unknown argument: [a.txt]\n\n", "usage: Lurmo"},
      {{"--exit", "--list-biffs", "--bogus-after"}, 2, "", "unknown option"},
      {{"--exit", "--list-biffs"}, 0, "", ""},
  };
  for (const auto& c : cases) {
    E2e::Options o;
    o.cwd = d.path();
    auto r = run(c.args, o);
    std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(r.status, c.status) << what << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << what << "\n" << r.out;
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << what << "\n" << r.err;
    // Option errors and unknown arguments end the run before any game is
    // loaded, and at once: no pause.
    if (c.status == 2 || c.status == 4 || c.args[0] == "--exit") {
      EXPECT_EQ(r.out.find("Using scripting style"), std::string::npos) << what;
      EXPECT_EQ(count(r.out, pause_text), 0u) << what;
    }
  }
}

TEST(Frame, PrintBacktraceShowsWhereTheErrorWasRaised) {
  Fixture::Temp_dir d;
  E2e::Options o;
  o.cwd = d.path();
  auto r = run({"--print-backtrace", "--list-biffs"}, o);
  EXPECT_EQ(r.status, 1);
  const std::string head = "\nFATAL ERROR: Failure(\"Unable to find CHITIN.KEY";
  const size_t at = r.out.find(head);
  ASSERT_NE(at, std::string::npos) << r.out;
  const size_t trace = r.out.find("\nRaised at ", at);
  ASSERT_NE(trace, std::string::npos) << r.out;
  // The frames name the program's own functions, from the one that raised
  // the error (not the exception's constructor) up to its entry point.
  const std::string frames = r.out.substr(trace);
  EXPECT_EQ(frames.rfind("\nRaised at Load::load_game()", 0), 0u) << frames;
  EXPECT_NE(frames.find("\nCalled from Main::main("), std::string::npos) << frames;
  EXPECT_NE(frames.find("\nCalled from main ("), std::string::npos) << frames;
  // Without the option the error is the same, with no trace.
  auto plain = run({"--list-biffs"}, o);
  EXPECT_EQ(plain.out.find("Raised at"), std::string::npos) << plain.out;
}

// Standard output into a file is buffered: text that cannot be written,
// found only when it is flushed at the end, still fails the run.
TEST(Frame, OutputThatCannotBeWrittenFailsTheRun) {
  E2e::Options o;
  o.stdout_path = "/dev/full";
  EXPECT_EQ(run({"--nogame", "--no-exit-pause"}, o).status, 1);
  o.stdout_path = "/dev/null";
  EXPECT_EQ(run({"--nogame", "--no-exit-pause"}, o).status, 0);
}

TEST(Frame, ExitPauseMatrix) {
  Fixture::Temp_dir d;
  Fixture::build_game(d.path(), Fixture::default_game());
  std::filesystem::create_directory(d / "adir");
  struct Case {
    std::string argv0;
    std::vector<std::string> args;
    int status;
    bool pause;
  };
  const std::string plain = LURMO_EXE;
  const std::vector<Case> cases = {
      {plain, {"--nogame"}, 0, false},
      {plain, {"--nogame", "--tlkin", "missing.tlk"}, 1, true},  // fatal error: exit code 1
      {plain, {"--nogame", "--tlkin", "missing.tlk", "--no-exit-pause"}, 1, false},
      // Setup mode, which finds no script to install here: exit code 1.
      {"/some/where/SETUP-FOO.EXE", {"--nogame"}, 1, true},
      {"mysetup.exe", {"--nogame"}, 1, true},  // "setup" anywhere in the name
      {"Setup-Foo", {"--nogame", "--no-exit-pause"}, 1, false},
      {plain, {"--tlkout", "adir"}, 1, true},  // the talk-table write check
      {plain, {"--tlkout", "adir", "--no-exit-pause"}, 1, false},
  };
  for (const auto& c : cases) {
    E2e::Options o;
    o.cwd = d.path();
    o.argv0 = c.argv0;
    o.input = "\n";
    auto r = run(c.args, o);
    EXPECT_EQ(r.status, c.status) << c.argv0 << " " << c.args.back() << "\n" << r.out;
    EXPECT_EQ(count(r.out, pause_text), c.pause ? 1u : 0u) << c.argv0 << " " << c.args.back() << "\n" << r.out;
    if (c.pause) {
      EXPECT_EQ(r.out.substr(r.out.size() - pause_text.size()), pause_text);
    }
  }
}

TEST_F(In_game, SetupNameWithoutArgumentsSkipsThePrompt) {
  o.argv0 = "SETUP-FOO.EXE";
  auto r = run({}, o);
  EXPECT_EQ(r.status, 1) << r.out;  // no SETUP-FOO.TP2 to install
  EXPECT_EQ(r.out.find("Enter arguments"), std::string::npos);
  EXPECT_NE(r.out.find("[SETUP-FOO.EXE] Using scripting style \"BG2\""), std::string::npos) << r.out;
  EXPECT_EQ(count(r.out, pause_text), 1u);
}

TEST_F(In_game, SetupModeUsesTheGameFoldersTalkTablesAndItsOwnLog) {
  Fixture::write_file(d / "m.tlk", Fixture::build_tlk(Fixture::tlk_of_texts({"merged"})));
  o.argv0 = "/mods/Setup-Foo.exe";
  Fixture::write_file(d / "foo.tp2", "BACKUP ~foo/backup~ AUTHOR ~me~\n");  // found as FOO.TP2
  // --tlkin, --tlkout and --log give way to the game folder's tables and
  // the program's own log.
  auto r = run({"--tlkin", "m.tlk", "--tlkmerge", "m.tlk", "--tlkout", "other.tlk", "--log", "mine.log"}, o);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(std::filesystem::exists(d / "other.tlk"));
  const Tlk::tlk_table t = Tlk::load_tlk(d / "Dialog.TLK");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text, "merged");
  EXPECT_EQ(t[1].text, "one");
  const std::string log = Fixture::read_file(d / "SETUP-FOO.DEBUG");
  EXPECT_EQ(log.rfind("Lurmo v 23002 Log\n\n", 0), 0u) << log;
  EXPECT_NE(log.find("[dialog.tlk] claims to be writeable.\n"), std::string::npos) << log;
  EXPECT_EQ(Fixture::read_file(d / "mine.log").find("Using scripting style"), std::string::npos);
  EXPECT_EQ(count(r.out, pause_text), 1u);

  // Under --nogame the command line's talk-table files stand.
  auto n = run({"--nogame", "--tlkin", "m.tlk", "--tlkmerge", "m.tlk", "--tlkout", "other.tlk"}, o);
  EXPECT_EQ(n.status, 0) << n.out;
  EXPECT_EQ(Tlk::load_tlk(d / "other.tlk").at(0).text, "merged");
}

TEST(Frame, PromptEndsWithFourOnEmptyAnswer) {
  Fixture::Temp_dir d;
  for (std::string input : {"", "\n", "   \t\n"}) {
    E2e::Options o;
    o.cwd = d.path();
    o.input = input;
    auto r = run({}, o);
    EXPECT_EQ(r.status, 4) << "[" << input << "]";
    EXPECT_NE(r.err.find("usage: Lurmo"), std::string::npos);
    EXPECT_NE(r.out.find("\nEnter arguments: "), std::string::npos);
    EXPECT_EQ(r.out.find("Press ENTER"), std::string::npos);
  }
}

TEST_F(In_game, PromptRunsTheProgramAgainWithoutAShell) {
  // Quotes group words; a shell would have split this name and run "touch".
  o.input = "--out \"my list.txt\" --list-biffs\n";
  auto r = run({}, o);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(count(r.out, "Lurmo version 23002"), 2u) << r.out;  // parent and child
  EXPECT_NE(Fixture::read_file(d / "my list.txt").find("AREA01.BIF"), std::string::npos);

  o.input = "--nogame; touch pwned\n";
  auto s = run({}, o);
  EXPECT_EQ(s.status, 2) << s.out;  // the child's status: "--nogame;" is no option
  EXPECT_NE(s.err.find("unknown option `--nogame;'"), std::string::npos) << s.err;
  EXPECT_FALSE(std::filesystem::exists(d / "pwned"));

  // The child reads the rest of standard input: here the answer to its pause.
  o.input = "--nogame --tlkin missing.tlk\n\n";
  auto t = run({}, o);
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(count(t.out, pause_text), 1u) << t.out;
}

TEST(Frame, DebugLogGetsTheTimings) {
  Fixture::Temp_dir d;
  E2e::Options o;
  o.cwd = d.path();
  auto r = run({"--nogame", "--log", "run.log", "--string", "0"}, o);
  EXPECT_EQ(r.status, 0);
  const std::string log = Fixture::read_file(d / "run.log");
  EXPECT_EQ(log.rfind("Lurmo v 23002 Log\n\n", 0), 0u) << log;
  EXPECT_NE(log.find("Using scripting style"), std::string::npos) << log;
  EXPECT_NE(log.find("\n\t\tLurmo Timings\n"), std::string::npos) << log;
}

TEST(Frame, UsagePagingStopsAtEndOfInput) {
  const std::string more = "\n\t\tPress Enter For More Options\n";
  E2e::Options o;
  o.term = "dumb";
  auto r = run({"--help"}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count(r.err, more), 1u);
  // With answers, it pauses before rows 11, 22, ... 121 of the 122 rows.
  o.input = std::string(20, '\n');
  auto s = run({"--help"}, o);
  EXPECT_EQ(count(s.err, more), 11u);
  o.term = "";  // TERM unset pauses too
  EXPECT_EQ(count(run({"--help"}, o).err, more), 11u);
  o.term = "xterm";
  EXPECT_EQ(count(run({"--help"}, o).err, more), 0u);
}

TEST_F(In_game, OutAndAppend) {
  auto plain = run({"--list-biffs"}, o);
  ASSERT_EQ(plain.status, 0) << plain.out;
  ASSERT_NE(plain.out.find("[DATA"), std::string::npos) << plain.out;
  const std::string listing = plain.out.substr(plain.out.find("[DATA"), plain.out.find("\n", plain.out.find("[DATA")) -
                                                                           plain.out.find("[DATA") + 1);
  ASSERT_NE(listing.find("AREA01.BIF"), std::string::npos) << plain.out;

  Fixture::write_file(d / "list.txt", std::string(500, 'x'));
  auto r = run({"--list-biffs", "--out", "list.txt"}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Fixture::read_file(d / "list.txt"), listing);  // the old, longer content is gone
  EXPECT_EQ(r.out.find("AREA01.BIF"), std::string::npos);

  run({"--list-biffs", "--append", "list.txt"}, o);
  run({"--list-biffs", "--append", "list.txt"}, o);
  EXPECT_EQ(Fixture::read_file(d / "list.txt"), listing + listing + listing);

  // A folder leaves the listings on standard output.
  std::filesystem::create_directory(d / "outdir");
  EXPECT_NE(run({"--list-biffs", "--out", "outdir"}, o).out.find(listing), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(d / "outdir"));

  // The last file named wins; a folder named later leaves the channel alone.
  run({"--list-biffs", "--out", "a.txt", "--out", "b.txt", "--out", "outdir"}, o);
  EXPECT_FALSE(std::filesystem::exists(d / "a.txt"));
  EXPECT_EQ(Fixture::read_file(d / "b.txt"), listing);

  // A target that cannot be created fails at the first write.
  auto bad = run({"--list-biffs", "--out", "nodir/list.txt"}, o);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("FATAL ERROR: Sys_error(\"nodir/list.txt: No such file or directory\")"), std::string::npos)
      << bad.out;
  EXPECT_EQ(run({"--nogame", "--out", "nodir/list.txt"}, o).status, 0);  // nothing written, nothing opened
}

}  // namespace
