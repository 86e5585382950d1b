// Installer-script runs of the real program on a small game with the mod of
// tests/fixtures/mod: questions answered on standard input, the result lines,
// Lurmo.log and the game folder before and after.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

#include "support/file_helpers.hpp"
#include "support/game_builder.hpp"
#include "run_lurmo.hpp"

namespace {

namespace fs = std::filesystem;
using E2e::run;

// Expected logs in these tests are this text plus the entries, and most are compared whole. A
// changed word or newline in the program's header therefore has to be changed here too.
const std::string header =
    "// Log of Currently Installed Lurmo Mods\n"
    "// The top of the file is the 'oldest' mod\n"
    "// ~TP2_File~ #language_number #component_number // [Subcomponent Name -> ] Component Name [ : Version]\n";

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The output without what changes from build to build: the program's path
// and version, and the non-stable notice.
std::string masked(std::string out) {
  const std::string exe = LURMO_EXE;
  // Each pass searches again from the front, so the loop ends only because the program's path does
  // not occur inside the word put in its place.
  for (size_t p; (p = out.find(exe)) != std::string::npos;) out.replace(p, exe.size(), "LURMO");
  const std::string notice =
      "This is a non-stable version. Unless you're sure about what you're doing, consider downgrading.\n";
  if (size_t p = out.find(notice); p != std::string::npos) out.erase(p, notice.size());
  // The rest of the line is replaced and its newline kept: "Lurmo version 12 x\n" becomes "Lurmo
  // version N\n". Without a newline, e is npos and replace stops at the end of the text.
  if (size_t p = out.find("Lurmo version "); p != std::string::npos) {
    const size_t e = out.find('\n', p);
    out.replace(p, e - p, "Lurmo version N");
  }
  return out;
}

// Compares with a golden file; LURMO_UPDATE_GOLDEN=1 rewrites it instead.
void expect_golden(const std::string& name, const std::string& text) {
  const std::string path = std::string(LURMO_SOURCE_DIR) + "/tests/e2e/golden/" + name;
  // The variable only has to be set: any value rewrites the file, even 0. The comparison below
  // still runs and then reads back what was just written.
  if (std::getenv("LURMO_UPDATE_GOLDEN")) Fixture::write_file(path, text);
  EXPECT_EQ(text, E2e::slurp(path)) << "golden " << name;
}

// GoogleTest builds a new object for each test, so no test sees another's game folder. Within one
// test the folder and the options live on from run to run: a changed argv0 or kill_after_ms also
// applies to the next run until it is set back.
struct Install : ::testing::Test {
  Fixture::Temp_dir d;
  E2e::Options o;
  // The game as it was before the program ran, which an uninstall must bring back. A test that
  // adds game files of its own has to take it again.
  std::map<std::string, std::string> before;
  void SetUp() override {
    Fixture::Game_spec g = Fixture::default_game();
    // A loose file that component 0 overwrites. Uninstalling must therefore put old content back,
    // not just delete what was added.
    g.loose.push_back({"Override/sw1h01.itm", "old sword"});
    Fixture::build_game(d.path(), g);
    fs::copy(std::string(LURMO_FIXTURES) + "/mod", d.path(), fs::copy_options::recursive);
    o.cwd = d.path();
    o.time_limit = 60;
    // Taken last, once the game is built and the mod is copied in, so that later differences come
    // from the program's runs.
    before = game_files();
  }
  // Runs the script followed by args and the talk table option: {"--yes"} becomes mymod/mymod.tp2
  // --yes --tlkout dialog.tlk. An empty script adds no name, for setup mode or for tests that list
  // their scripts in args. The input is set on every call, so answers from an earlier run are
  // never offered again.
  E2e::Result lurmo(std::vector<std::string> args, const std::string& input = "",
                    const std::string& script = "mymod/mymod.tp2") {
    if (!script.empty()) args.insert(args.begin(), script);
    args.insert(args.end(), {"--tlkout", "dialog.tlk"});
    o.input = input;
    return run(args, o);
  }
  std::string log() const { return Fixture::read_file(d / "Lurmo.log"); }
  std::string file(const std::string& name) const { return Fixture::read_file(d / name); }
  // The game's files: the mod's own folder (with its backups) and the log
  // left out.
  std::map<std::string, std::string> game_files() const {
    auto all = E2e::snapshot(d.path());
    std::map<std::string, std::string> game;
    // rfind with position 0 is a starts-with test, so only names that begin with the mod's folder
    // are dropped. The .DEBUG files are written by the program itself and are not part of the
    // game.
    for (auto& [k, v] : all)
      if (k.rfind("mymod/", 0) != 0 && k != "Lurmo.log" && k.find(".DEBUG") == std::string::npos) game[k] = v;
    return game;
  }
};

// The answers are consumed strictly in order, so one question more or fewer shifts all that
// follow. In the Colour group the 2 picks the second entry, Red, which is why the log shows #12
// and not Blue's #11.
TEST_F(Install, InteractiveAnswers) {
  // Language, readme, the GROUP question, components 0 and 1 (and its
  // READLN), 10, the Colour group (Red), 13.
  auto r = lurmo({}, "0\nN\nY\nI\nI\nAnn\nI\n2\nI\n");
  EXPECT_EQ(r.status, 0) << r.out;
  expect_golden("install_interactive.txt", masked(r.out));
  EXPECT_EQ(log(), header +
                       "~MYMOD/MYMOD.TP2~ #0 #0 // Replace the sword: v1\n"
                       "~MYMOD/MYMOD.TP2~ #0 #1 // Greeting: v1\n"
                       "~MYMOD/MYMOD.TP2~ #0 #10 // Rename string one: v1\n"
                       "~MYMOD/MYMOD.TP2~ #0 #12 // Colour -> Red: v1\n"
                       "~MYMOD/MYMOD.TP2~ #0 #13 // Extra file: v1\n");
  auto after = game_files();
  // A missing file reads as an empty string through the map's operator[], so it fails the
  // comparison instead of stopping the test.
  EXPECT_EQ(after["Override/sw1h01.itm"], "new sword bytes\n");
  EXPECT_EQ(after["Override/mymod_colour.txt"], "red\n");
  EXPECT_EQ(after["Override/mymod_notes.txt"], "notes\n");
  EXPECT_NE(after["Dialog.TLK"], before["Dialog.TLK"]);  // STRING_SET saved
  // The typed answer is kept with component 1's backup. The reinstall test below depends on such a
  // record to repeat the installation without asking.
  EXPECT_TRUE(has(file("mymod/backup/1/READLN.1.TEXT"), "Ann"));
}

// One line of input is still supplied, for the READLN of component 1.
TEST_F(Install, YesAnswersEverythingWithoutPause) {
  auto r = lurmo({"--yes", "--language", "0"}, "Ann\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(has(r.out, "Press ENTER")) << r.out;
  EXPECT_FALSE(has(r.out, "readme")) << r.out;
  // Blue (#11) comes before Red (#12) and is taken first, so Red is refused as a second choice
  // from the same group.
  EXPECT_TRUE(has(r.out, "Skipping [Red] because another subcomponent of [Colour] is already installed.\n"));
  // One long piece, so that the order of the results and the blank lines between them are checked
  // as well. Red has no result line.
  EXPECT_TRUE(has(r.out, "\nSUCCESSFULLY INSTALLED      Replace the sword\n\nSUCCESSFULLY INSTALLED      Greeting\n\n"
                         "SUCCESSFULLY INSTALLED      Rename string one\n\nSUCCESSFULLY INSTALLED      Blue\n\n"
                         "SUCCESSFULLY INSTALLED      Extra file\n"))
      << r.out;
}

TEST_F(Install, LanguageOutOfRangeShowsTheMenu) {
  // The mod has languages 0 and 1, so 7 is refused and the menu appears. The "x" is no number and
  // brings the menu up again; the "1" then picks Deutsch.
  auto r = lurmo({"--language", "7", "--force-install", "0"}, "x\n1\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(E2e::count(r.out, "\nChoose your language:\n 0 [English]\n 1 [Deutsch]\n"), 2u) << r.out;
  // The German translation also replaces the built-in "Installing".
  EXPECT_TRUE(has(r.out, "\nInstalliere [Das Schwert ersetzen] [v1]\n")) << r.out;
  // The entry records the language chosen in the menu, #1, not the 7 from the command line, and
  // the component's name is in that language.
  EXPECT_EQ(log(), header + "~MYMOD/MYMOD.TP2~ #1 #0 // Das Schwert ersetzen: v1\n");
}

TEST_F(Install, ForcedInstallThenForcedUninstall) {
  auto r = lurmo({"--language", "0", "--force-install", "0", "--force-install", "11"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(has(r.out, "Press ENTER"));
  EXPECT_EQ(log(), header + "~MYMOD/MYMOD.TP2~ #0 #0 // Replace the sword: v1\n"
                            "~MYMOD/MYMOD.TP2~ #0 #11 // Colour -> Blue: v1\n");
  // The game with only component 0 installed, made from the current state by dropping the one file
  // that Blue added. It must be taken before the uninstall below.
  const auto with_0 = [&] {
    auto s = game_files();
    s.erase("Override/mymod_colour.txt");
    return s;
  }();
  auto u = lurmo({"--force-uninstall", "11"});
  EXPECT_EQ(u.status, 0) << u.out;
  EXPECT_TRUE(has(u.out, "\nSUCCESSFULLY REMOVED [Blue] (component #11)\n")) << u.out;
  // The removed component's entry is not deleted but turned into a comment, while the entry of
  // component 0 stays as it was.
  EXPECT_EQ(log(), header + "~MYMOD/MYMOD.TP2~ #0 #0 // Replace the sword: v1\n"
                            "// Recently Uninstalled: ~MYMOD/MYMOD.TP2~ #0 #11 // Colour -> Blue: v1\n");
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print the contents of every game file on
  // a failure.
  EXPECT_TRUE(game_files() == with_0);
}

TEST_F(Install, ReinstallOfAMiddleComponentPutsTheNewerOnesBack) {
  // The order 10, 1, 11 matters: it puts component 1 in the middle of the log although its number
  // is the lowest. These runs are ASSERTs because the rest of the test means nothing without all
  // three.
  ASSERT_EQ(lurmo({"--language", "0", "--force-install", "10"}).status, 0);
  ASSERT_EQ(lurmo({"--force-install", "1"}, "Ann\n").status, 0);
  ASSERT_EQ(lurmo({"--force-install", "11"}).status, 0);
  // 10 again: 11 and 1 come off first; 11 is put back when the loop reaches
  // it, 1 (passed already) after the loop, with its recorded answer.
  auto r = lurmo({"--force-install", "10"});
  EXPECT_EQ(r.status, 0) << r.out;
  // Components come off newest first, 11 before 1, since each may have changed files on top of the
  // older ones.
  EXPECT_TRUE(has(r.out, "We must temporarily uninstall [MYMOD/MYMOD.TP2] component 11\n"
                         "Will uninstall   1 files for [MYMOD/MYMOD.TP2] component 11.\n"
                         "Uninstalled      1 files for [MYMOD/MYMOD.TP2] component 11.\n"
                         "We must temporarily uninstall [MYMOD/MYMOD.TP2] component 1\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "\nRe-Installing [MYMOD/MYMOD.TP2] component  1 \n")) << r.out;
  // This run gets no input at all, so the name can only come from the answer recorded at the first
  // installation.
  EXPECT_TRUE(has(r.out, "\nHello, Ann!\n")) << r.out;
  // The order was 10, 1, 11 and is now 10, 11, 1, because 1 went back on last. The components
  // reinstalled within the loop, 10 and 11, leave a comment line each; component 1 leaves none.
  EXPECT_EQ(log(), header +
                       "// Recently Uninstalled: ~MYMOD/MYMOD.TP2~ #0 #10 // Rename string one: v1\n"
                       "// Recently Uninstalled: ~MYMOD/MYMOD.TP2~ #0 #11 // Colour -> Blue: v1\n"
                       "~MYMOD/MYMOD.TP2~ #0 #10 // Rename string one: v1\n"
                       "~MYMOD/MYMOD.TP2~ #0 #11 // Colour -> Blue: v1\n"
                       "~MYMOD/MYMOD.TP2~ #0 #1 // Greeting: v1\n");
  EXPECT_EQ(file("Override/mymod_hello.txt"), "hello\n");
}

TEST_F(Install, UninstallOfEverythingRestoresTheGame) {
  ASSERT_EQ(lurmo({"--yes", "--language", "0"}, "Ann\n").status, 0);
  // Guards against an empty success: had the install changed nothing, the comparison after the
  // uninstall would prove nothing.
  ASSERT_FALSE(game_files() == before);
  auto r = lurmo({"--uninstall"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(game_files() == before);
  // Only comment lines are left: nothing is installed.
  const std::string l = log();
  ASSERT_EQ(l.substr(0, header.size()), header);
  // p moves to the character after each newline. The log ends with a newline, so the last step
  // lands on l.size() and ends the loop.
  for (size_t p = 0; p < l.size(); p = l.find('\n', p) + 1) EXPECT_EQ(l.substr(p, 2), "//") << l;
}

TEST_F(Install, FailingComponentIsRolledBack) {
  // After the error the question is asked again.
  auto r = lurmo({}, "I\nI\nN\n", "mymod/fail.tp2");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(has(r.out, "\nERROR Installing [Broken], rolling back to previous state\n")) << r.out;
  EXPECT_TRUE(has(r.out, "\nSUCCESSFULLY INSTALLED      Fine\n\nNOT INSTALLED DUE TO ERRORS Broken\n")) << r.out;
  EXPECT_TRUE(has(r.out, "Press ENTER to exit."));
  auto after = game_files();
  EXPECT_EQ(after.count("Override/mymod_broken.txt"), 0u);
  // erase does two jobs: its result shows that Fine's file was there, and its removal lets the
  // rest be compared with the untouched game.
  EXPECT_EQ(after.erase("Override/mymod_fine.txt"), 1u);
  EXPECT_TRUE(after == before);
  EXPECT_EQ(log(), header + "~MYMOD/FAIL.TP2~ #0 #0 // Fine\n");

  // With --yes nobody can answer the repeated question, so the failed component is skipped, and
  // the run still ends with status 1.
  auto y = lurmo({"--yes"}, "", "mymod/fail.tp2");
  EXPECT_EQ(y.status, 1);
  EXPECT_TRUE(has(y.out, "Automatically Skipping [Broken] because of error.\n")) << y.out;
}

// Macros of both kinds written among the file flags, and functions of both
// kinds defined by an ALWAYS block, one name each: every component finds
// each by its kind.
TEST_F(Install, DefinitionsAmongTheFileFlagsServeEveryComponent) {
  // Both components run this same text, which starts each of the four definitions once. The patch
  // kinds need something to patch, so they run on an empty text.
  const std::string uses =
      "LAUNCH_ACTION_MACRO m1\nLAUNCH_ACTION_FUNCTION f1 END\n"
      "OUTER_PATCH ~~ BEGIN LAUNCH_PATCH_MACRO m1 LAUNCH_PATCH_FUNCTION f1 END END\n";
  // The action and patch definitions share the names m1 and f1 on purpose. A lookup by name alone
  // would lose one of each pair, and its line would be missing from the output.
  Fixture::write_file(d / "flags/flags.tp2",
                      "BACKUP ~flags/backup~ AUTHOR ~a~\n"
                      "DEFINE_ACTION_MACRO m1 BEGIN PRINT ~action macro m1~ END\n"
                      "DEFINE_PATCH_MACRO m1 BEGIN PATCH_PRINT ~patch macro m1~ END\n"
                      "ALWAYS\n"
                      "  DEFINE_ACTION_FUNCTION f1 BEGIN PRINT ~action function f1~ END\n"
                      "  DEFINE_PATCH_FUNCTION f1 BEGIN PATCH_PRINT ~patch function f1~ END\n"
                      "END\n"
                      "BEGIN ~first~\n" +
                          uses + "BEGIN ~second~\n" + uses);
  auto r = lurmo({"--yes"}, "", "flags/flags.tp2");
  EXPECT_EQ(r.status, 0) << r.out;
  for (const std::string component : {"first", "second"}) {
    const size_t from = r.out.find("Installing [" + component + "]");
    ASSERT_NE(from, std::string::npos) << r.out;
    // A component's part of the output ends where the next one starts. The last has no successor,
    // so its part ends at the result lines, which come after all installations.
    size_t to = r.out.find("Installing [", from + 1);
    if (to == std::string::npos) to = r.out.find("SUCCESSFULLY INSTALLED", from);
    const std::string part = r.out.substr(from, to - from);
    for (const char* line : {"\naction macro m1\n", "\naction function f1\n", "\npatch macro m1\n", "\npatch function f1\n"})
      EXPECT_TRUE(has(part, line)) << component << ": " << line << "\n" << part;
  }
  EXPECT_TRUE(has(r.out, "SUCCESSFULLY INSTALLED      first\n")) << r.out;
  EXPECT_TRUE(has(r.out, "SUCCESSFULLY INSTALLED      second\n")) << r.out;
}

TEST_F(Install, EndOfInputEndsTheRunAtEveryQuestion) {
  struct row {
    const char* question;
    std::string input;
    const char* last_prompt;
    // Otherwise a piece the log must contain: what was finished before the input ran out. In the
    // READLN row component 0 is already installed when component 1 asks for the name, so its "#0
    // #0 " entry must be there.
    const char* logged;  // null: the log is not written
  };
  // Each input answers every question before the one named in the row and stops there, so the last
  // prompt printed must be that question.
  const row rows[] = {
      {"language", "", "Choose your language:", nullptr},
      {"readme", "0\n", "display the readme?", nullptr},
      {"GROUP", "0\nN\n", "components from [Extras]?", nullptr},
      {"component", "0\nN\nY\n", "Install Component [Replace the sword]?", ""},
      {"READLN", "0\nN\nY\nI\nI\n", "What is your name?", "#0 #0 "},
      {"SUBCOMPONENT", "0\nN\nY\nI\nI\nAnn\nI\n", "choose one:", "#0 #10 "},
  };
  for (const row& w : rows) {
    fs::remove(d / "Lurmo.log");
    auto r = lurmo({"--force-uninstall", "0", "--force-uninstall", "1", "--force-uninstall", "10"}, "");
    auto e = lurmo({}, w.input);
    EXPECT_EQ(e.status, 1) << w.question << "\n" << e.out;
    EXPECT_TRUE(has(e.out, "FATAL ERROR: Failure(\"no more input\")")) << w.question << "\n" << e.out;
    EXPECT_TRUE(has(e.out, w.last_prompt)) << w.question;
    // The first three rows stop before any component is offered, and no log may appear. From the
    // first component question on, the log exists with its header.
    if (!w.logged) {
      EXPECT_FALSE(fs::exists(d / "Lurmo.log")) << w.question;
    } else {
      EXPECT_TRUE(has(log(), header)) << w.question;
      EXPECT_TRUE(has(log(), w.logged)) << w.question << "\n" << log();
    }
  }
}

TEST_F(Install, SetupModeFindsTheScriptFromItsName) {
  // The run below passes no script, so mymod has to be found from the program's name alone. The
  // setting holds until it is replaced further down.
  o.argv0 = d / "setup-mymod";
  auto r = lurmo({"--yes", "--language", "0", "--no-exit-pause"}, "Ann\n", "");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(log(), "~MYMOD/MYMOD.TP2~ #0 #13 // Extra file: v1\n")) << log();
  EXPECT_TRUE(fs::exists(d / "SETUP-MYMOD.DEBUG"));

  o.argv0 = d / "setup-other";
  auto n = lurmo({"--no-exit-pause"}, "", "");
  EXPECT_EQ(n.status, 1) << n.out;
  EXPECT_TRUE(has(n.out, "\n\n** ERROR ** [SETUP-OTHER.TP2] not found.\n")) << n.out;
}

TEST_F(Install, MissingQueuedScriptIsReportedAndTheNextRuns) {
  // The script parameter is empty because both scripts are named in args. The missing one still
  // makes the status 1 although the second script installs its component.
  auto r = lurmo({"missing.tp2", "mymod/fail.tp2", "--force-install", "0"}, "", "");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(has(r.out, "ERROR: installer script [missing.tp2] not found\n")) << r.out;
  EXPECT_TRUE(has(r.out, "SUCCESSFULLY INSTALLED      Fine")) << r.out;
}

TEST_F(Install, AskEveryAsksAboutEachComponentInsteadOfTheMenu) {
  // Five components outside any GROUP: without --ask-every the menu about
  // the components not yet installed comes first ("A": ask about each).
  auto menu = lurmo({}, "A\nI\nN\nI\nN\nI\n", "mymod/every.tp2");
  EXPECT_EQ(menu.status, 0) << menu.out;
  const std::string offer =
      "\nThe mymod/every.tp2 mod has 5 distinct optional components.\nTo save time, you can choose what to do with them at a "
      "high level rather\nthan being asked about each one.\n\nWhat should be done with all components that are NOT "
      "YET installed?\n[I]nstall them, [S]kip them, [A]sk about each one? ";
  ASSERT_TRUE(has(menu.out, offer)) << menu.out;
  const std::string logged = header +
                             "~MYMOD/EVERY.TP2~ #0 #0 // First\n"
                             "~MYMOD/EVERY.TP2~ #0 #2 // Third\n"
                             "~MYMOD/EVERY.TP2~ #0 #4 // Fifth\n";
  EXPECT_EQ(log(), logged);

  fs::remove(d / "Lurmo.log");
  fs::remove_all(d / "mymod/every-backup");
  // The first run is undone by hand: i takes 1, 3 and 5, the numbers in the file names written by
  // components 0, 2 and 4. The assertion below shows that nothing else was left, so the second run
  // starts from the same game.
  for (int i = 1; i <= 5; i += 2) fs::remove(d / ("Override/every" + std::to_string(i) + ".txt"));
  ASSERT_TRUE(game_files() == before);
  // The same answers without the menu's: the questions are the same, the
  // offer is gone.
  auto every = lurmo({"--ask-every"}, "I\nN\nI\nN\nI\n", "mymod/every.tp2");
  EXPECT_EQ(every.status, 0) << every.out;
  expect_golden("install_ask_every.txt", masked(every.out));
  std::string expected = masked(menu.out);
  // Cutting the menu out of the first run's output gives what the second run must print, character
  // for character. The ASSERT above makes sure the offer is there to be found.
  expected.erase(expected.find(offer), offer.size());
  EXPECT_EQ(masked(every.out), expected);
  EXPECT_EQ(log(), logged);
}

// The sanitizers slow the program down several times.
constexpr int kill_runs = E2e::under_sanitizer ? 5 : 20;

TEST_F(Install, KilledSafeExitInstallIsUndoneExactly) {
  // 2,000 files, the first 500 over game files.
  for (int i = 0; i < 2000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "many%04d.txt", i);
    // Sizes run from 400 to 1,099 bytes and the letters from a to z: file 701 holds 401 times the
    // letter z.
    Fixture::write_file(d / ("mymod/many/" + std::string(name)), std::string(400 + i % 700, 'a' + i % 26));
    if (i < 500) Fixture::write_file(d / ("Override/" + std::string(name)), "old " + std::to_string(i));
  }
  // The snapshot from SetUp lacks the 500 game files just written and would report them as new.
  before = game_files();
  // Gives an empty string when the game equals the snapshot, otherwise the names only, so that a
  // failure among thousands of files stays readable.
  const auto differences = [&] {
    auto now = game_files();
    std::string diff;
    for (auto& [k, v] : before)
      if (!now.count(k)) diff += " lost " + k;
      else if (now[k] != v) diff += " changed " + k;
    for (auto& [k, v] : now)
      if (!before.count(k)) diff += " new " + k;
    return diff;
  };
  // Every run starts afresh: no log, no backups.
  const auto uninstall_and_reset = [&](const std::string& what) {
    auto u = lurmo({"--force-uninstall", "0"}, "", "mymod/many.tp2");
    EXPECT_EQ(u.status, 0) << what << "\n" << u.out;
    const std::string diff = differences();
    EXPECT_EQ(diff, "") << what << "\n" << u.out;
    fs::remove(d / "Lurmo.log");
    fs::remove_all(d / "mymod/many-backup");
    return diff.empty();
  };

  const auto t0 = std::chrono::steady_clock::now();
  // An undisturbed run comes first: it proves that the install works and its duration sets the
  // scale for the kills.
  auto full = lurmo({"--safe-exit", "--force-install", "0"}, "", "mymod/many.tp2");
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(full.status, 0) << full.out;
  ASSERT_TRUE(has(full.out, "SUCCESSFULLY INSTALLED      Many files")) << full.out;
  // Of the 2,000 files, 500 replace existing ones, so only 1,500 names are added.
  ASSERT_EQ(game_files().size(), before.size() + 1500);
  ASSERT_TRUE(uninstall_and_reset("after the whole install"));

  // One kill in each of kill_runs equal slices of the install's duration.
  std::mt19937 random(20);
  for (int run = 0; run < kill_runs; ++run) {
    // With 20 runs, run 3 and a draw of 0.5, at is 3.5 / 20 = 0.175. If the full install took
    // 2,000 ms, the kill comes after 350 ms.
    const double at = (run + std::uniform_real_distribution<double>(0, 1)(random)) / kill_runs;
    const int delay = static_cast<int>(at * static_cast<double>(took));
    o.kill_after_ms = delay;
    auto k = lurmo({"--safe-exit", "--force-install", "0"}, "", "mymod/many.tp2");
    // The uninstall uses the same options and would be killed too if this were not switched off
    // first.
    o.kill_after_ms = -1;
    // The status of the killed run is only reported, not checked, since an install may finish
    // before its kill and must be undone all the same. The first failure ends the loop, because
    // later runs would start from a damaged game.
    if (!uninstall_and_reset("killed after " + std::to_string(delay) + " of " + std::to_string(took) +
                             " ms, status " + std::to_string(k.status)))
      break;
  }
}

}  // namespace
