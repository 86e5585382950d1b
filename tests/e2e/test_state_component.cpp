// Components that fail in their own way, run through the real binary in
// the game folder: a file that includes itself, code that calls itself, an
// ALWAYS block whose included file does not parse (when installing, and
// when it breaks after the install), new strings without --tlkout, scripts
// compiled with names the game has no table for, a requirement the game
// cannot answer in a component nobody asked for. Each row checks the exit
// code, the messages and the log, and after the row's uninstall the game
// tree byte for byte and nothing left beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "gamedata/tlk.hpp"
#include "run_lurmo.hpp"
#include "support/file_helpers.hpp"
#include "support/game_builder.hpp"
#include "support/script_game.hpp"

namespace {

namespace fs = std::filesystem;
using E2e::has;

const std::string head = "BACKUP ~m/backup~\nAUTHOR ~me~\n";

// A plain component before the one under test, so that a failure that
// ended the whole run would show.
const std::string plain = "BEGIN ~Plain~\nCOPY ~m/m.tp2~ ~override/plain.txt~\n";

// One case, used in field order: the mod is written, installed and checked, then the hook runs,
// then the uninstall. The rows are filled in by position, so a new field belongs at the end with a
// default, or every row has to change.
struct Row {
  const char* name;
  std::map<std::string, std::string> mod;  // files below the game folder
  std::vector<std::string> install;        // after the script
  int status;
  std::vector<std::string> says, never_says;
  // Joined and compared with all entries of the log, so an entry not listed here fails the row
  // too. An empty list means that nothing may be logged as installed.
  std::vector<std::string> logged;  // log lines that must be there afterwards, in order
  // Gets the path of the game folder. What it changes outside the mod's folder counts as a
  // difference at the end unless the uninstall takes it back.
  std::function<void(const std::string& game)> then = {};  // between install and uninstall
  std::vector<std::string> uninstall = {};                  // none when empty
  // Can be nonzero although the uninstall works, when another component of the mod reports an
  // error in the same run.
  int uninstall_status = 0;
  std::vector<std::string> uninstall_says = {};
  bool adds_strings = false;  // Dialog.TLK keeps the new strings
};

// Every file of the game that the program must give back: the mod's own
// folder and the log left out.
std::map<std::string, std::string> game_files(const std::string& game) {
  std::map<std::string, std::string> m;
  // Leaves out the mod's folder itself as well as everything below it. The prefix test alone would
  // keep an entry named just "m".
  for (auto& [k, v] : E2e::snapshot(game, UINTMAX_MAX, true))
    if (k.rfind("m/", 0) != 0 && k != "m" && k != "Lurmo.log") m[k] = v;
  return m;
}

// The argument order gives the words their meaning: a is the state before and b the one after, so
// a name only in a is "lost" and one only in b is "left". Equal maps give an empty string.
std::string differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string d;
  for (auto& [k, v] : a)
    if (!b.count(k)) d += " lost " + k;
    else if (b.at(k) != v) d += " changed " + k;
  for (auto& [k, v] : b)
    if (!a.count(k)) d += " left " + k;
  return d;
}

// The script and the pause switch go in front of the row's arguments: {"--force-uninstall", "0"}
// runs m/m.tp2 --no-exit-pause --force-uninstall 0.
E2e::Result lurmo(const std::string& game, std::vector<std::string> args) {
  args.insert(args.begin(), {"m/m.tp2", "--no-exit-pause"});
  E2e::Options o;
  o.cwd = game;
  o.time_limit = 120;
  return E2e::run(args, o);
}

TEST(StateComponent, FailingComponentsLeaveTheGameAsItWas) {
  // Where Plain is installed beside a component that fails, it must stay in the log: the failure
  // costs its own component and a status of 1, not the run. The row whose ALWAYS file breaks later
  // installs with status 0, and its uninstall must still restore the files although the script no
  // longer parses. In the last row component 1 is not asked for, yet its requirement is examined
  // in both runs, so both end with status 1 while 0 and 2 are installed and removed normally.
  const std::vector<Row> rows = {
      {"a file that includes itself",
       {{"m/m.tp2", head + plain + "BEGIN ~Self~\nCOPY ~m/m.tp2~ ~override/self.txt~\nINCLUDE ~m/self.tpa~\n"},
        {"m/self.tpa", "PRINT ~again~\nINCLUDE ~m/self.tpa~\n"}},
       {"--force-install", "0", "--force-install", "1"},
       1,
       {"inclusion nested more than 100 deep in [m/self.tpa] included at [m/self.tpa] line 2 (a file that "
        "includes itself?)",
        "NOT INSTALLED DUE TO ERRORS Self"},
       {"FATAL ERROR"},
       {"~M/M.TP2~ #0 #0 // Plain\n"},
       {},
       {"--force-uninstall", "0"}},
      {"a patch file that includes itself",
       {{"m/m.tp2", head + plain + "BEGIN ~Self~\nCOPY ~m/m.tp2~ ~override/self.txt~ PATCH_INCLUDE ~m/self.tpp~\n"},
        {"m/self.tpp", "PATCH_INCLUDE ~m/self.tpp~\n"}},
       {"--force-install", "0", "--force-install", "1"},
       1,
       {"inclusion nested more than 100 deep in [m/self.tpp] included at [m/self.tpp] line 1",
        "NOT INSTALLED DUE TO ERRORS Self"},
       {"FATAL ERROR"},
       {"~M/M.TP2~ #0 #0 // Plain\n"},
       {},
       {"--force-uninstall", "0"}},
      {"an action function that calls itself",
       {{"m/m.tp2", head + plain +
                        "BEGIN ~Loop~\nCOPY ~m/m.tp2~ ~override/loop.txt~\nDEFINE_ACTION_FUNCTION f BEGIN\n"
                        "  LAUNCH_ACTION_FUNCTION f END\nEND\nLAUNCH_ACTION_FUNCTION f END\n"}},
       {"--force-install", "0", "--force-install", "1"},
       1,
       {"patches nested more than 1000 deep in [f] called at [m/m.tp2] line 8 (a function or macro",
        "NOT INSTALLED DUE TO ERRORS Loop"},
       {"FATAL ERROR"},
       {"~M/M.TP2~ #0 #0 // Plain\n"},
       {},
       {"--force-uninstall", "0"}},
      {"an ALWAYS block whose included file does not parse",
       {{"m/m.tp2", head + "ALWAYS INCLUDE ~m/always.tpa~ END\n" + plain},
        {"m/always.tpa", "COPY_EXISTING ~x~ ~y~ NOT_A_PATCH (\n"}},
       {"--force-install", "0"},
       1,
       {"[m/always.tpa] PARSE ERROR at line 1", "NOT INSTALLED DUE TO ERRORS Plain"},
       {"not fully uninstalled", "stays in the log"},
       {}},
      {"an installed component whose ALWAYS file breaks later",
       {{"m/m.tp2", head + "ALWAYS INCLUDE ~m/always.tpa~ END\n" + plain +
                        "BEGIN ~Sword~\nCOPY_EXISTING ~sw1h01.itm~ ~override~ WRITE_LONG 0 7\n"},
        {"m/always.tpa", "PRINT ~always~\n"}},
       {"--force-install", "0", "--force-install", "1"},
       0,
       {"SUCCESSFULLY INSTALLED      Sword"},
       {},
       {"~M/M.TP2~ #0 #0 // Plain\n~M/M.TP2~ #0 #1 // Sword\n"},
       [](const std::string& game) { Fixture::write_file(game + "/m/always.tpa", "COPY_EXISTING ~x~ ~y~ (\n"); },
       {"--force-uninstall", "0", "--force-uninstall", "1"},
       0,
       {"WARNING: the uninstall commands of [M/M.TP2] component 1 were not run: Parsing.Parse_error",
        "SUCCESSFULLY REMOVED [Sword] (component #1)", "SUCCESSFULLY REMOVED [Plain] (component #0)"}},
      {"new strings without --tlkout",
       {{"m/m.tp2", head + plain +
                        "BEGIN ~Strings~\nOUTER_SET x = RESOLVE_STR_REF(~A brand new string~)\n"
                        "COPY_EXISTING ~sw1h01.itm~ ~override~ WRITE_LONG 0 x\n"}},
       {"--force-install", "1"},
       0,
       {"No --tlkout given: new strings go into the game's [./Dialog.TLK]\n", "SUCCESSFULLY INSTALLED      Strings"},
       {"strings were not saved"},
       {"~M/M.TP2~ #0 #1 // Strings\n"},
       [](const std::string& game) {
         // The item names the string the talk table now holds.
         const Tlk::tlk_table t = Tlk::load_tlk(game + "/Dialog.TLK");
         // An ASSERT in this hook leaves only the hook, so the row's uninstall still runs. It also
         // protects the access to t[3] below.
         ASSERT_EQ(t.size(), 4u);
         EXPECT_EQ(t[3].text, "A brand new string");
         std::string item;
         // The file's name may come in either case, depending on which spelling was used when it
         // was written.
         for (auto& [k, v] : E2e::snapshot(game + "/Override"))
           if (k == "SW1H01.ITM" || k == "sw1h01.itm") item = v;
         // The number 3 as four bytes, lowest first. The length has to be given, because the
         // constructor would otherwise stop at the first zero byte and compare with a single
         // character.
         EXPECT_EQ(item.substr(0, 4), std::string("\3\0\0\0", 4));
       },
       {"--force-uninstall", "1"},
       0,
       {"SUCCESSFULLY REMOVED [Strings] (component #1)"},
       true},
      {"a D action naming a symbol of a table the game lacks",
       {{"m/m.tp2", head + plain + "BEGIN ~Dialogue~\nCOMPILE ~m/x.d~\n"},
        {"m/x.d", "BEGIN ~xdlg~\nIF ~True()~ THEN BEGIN a SAY #1\n"
                  "  IF ~~ THEN DO ~Spell(Myself,WIZARD_MAGIC_MISSILE)~ EXIT\nEND\n"}},
       {"--force-install", "1"},
       1,
       {"[Spell] argument [WIZARD_MAGIC_MISSILE] not found in [Spell.IDS]", "INSTALLED WITH WARNINGS     Dialogue"},
       {},
       {"~M/M.TP2~ #0 #1 // Dialogue\n"},
       {},
       {"--force-uninstall", "1"}},
      {"a BAF script that is compiled past a parse error",
       {{"m/m.tp2", head + plain + "BEGIN ~Script~\nCOMPILE ~m/x.baf~\n"},
        {"m/x.baf", "IF True() THEN RESPONSE #100 Spell(Myself,WIZARD_MAGIC_MISSILE) END\n"}},
       {"--force-install", "1"},
       1,
       {"[m/x.baf] PARSE ERROR at line 1", "INSTALLED WITH WARNINGS     Script"},
       {},
       {"~M/M.TP2~ #0 #1 // Script\n"},
       {},
       {"--force-uninstall", "1"}},
      {"a requirement the game cannot answer, in a component not asked for",
       {{"m/m.tp2", head + plain + "BEGIN ~Bgee~ REQUIRE_PREDICATE GAME_IS ~bgee~ ~not here~\n"
                                   "COPY ~m/m.tp2~ ~override/bgee.txt~\n" + "BEGIN ~Last~\nCOPY ~m/m.tp2~ ~override/last.txt~\n"}},
       {"--force-install", "0", "--force-install", "2"},
       1,
       {"ERROR: Failure(\"No rule to identify BGEE\")\nAutomatically Skipping [Bgee] because of error.\n",
        "\nSUCCESSFULLY INSTALLED      Plain\n\nSUCCESSFULLY INSTALLED      Last\n"},
       {"FATAL ERROR"},
       {"~M/M.TP2~ #0 #0 // Plain\n~M/M.TP2~ #0 #2 // Last\n"},
       {},
       {"--force-uninstall", "0", "--force-uninstall", "2"},
       // The requirement fails again in this run, and is reported again.
       1,
       {"Automatically Skipping [Bgee] because of error.\n", "SUCCESSFULLY REMOVED [Last] (component #2)"}},
  };
  int lost_or_left = 0;
  for (const Row& w : rows) {
    // Adds the row's name to every failure below, since all rows share the same lines.
    SCOPED_TRACE(w.name);
    Fixture::Temp_dir d;
    // The second folder lies beside the game and holds one file. The count at the end of the loop
    // shows whether a run has added or removed anything there.
    const std::string game = d / "game", outside = d / "outside";
    fs::create_directories(game);
    Fixture::write_file(outside + "/keep.txt", "not the game's");
    Fixture::Game_spec g = Fixture::default_game();
    // Adds the script tables that the D and BAF rows need. Spell.IDS is still absent, which is
    // what those rows are about.
    Fixture::archive_common_ids(g);
    Fixture::build_game(game, g);
    // Taken before the first run. The mod files written next do not disturb it, since game_files
    // leaves their folder out.
    const auto before = game_files(game);
    for (const auto& [path, text] : w.mod) Fixture::write_file(game + "/" + path, text);

    const E2e::Result r = lurmo(game, w.install);
    EXPECT_EQ(r.status, w.status) << r.out;
    for (const auto& s : w.says) EXPECT_TRUE(has(r.out, s)) << s << "\n" << r.out;
    for (const auto& s : w.never_says) EXPECT_FALSE(has(r.out, s)) << s << "\n" << r.out;
    // A run that installs nothing may leave no log, which counts as a log without entries.
    const std::string log = fs::exists(game + "/Lurmo.log") ? Fixture::read_file(game + "/Lurmo.log") : "";
    std::string entries;
    // Keeps each line that does not begin with "//", together with its newline. The header and the
    // comments about removed components drop out, so only what is still installed remains.
    for (size_t p = 0; p < log.size(); p = log.find('\n', p) + 1)
      if (log.compare(p, 2, "//") != 0) entries += log.substr(p, log.find('\n', p) + 1 - p);
    EXPECT_EQ(entries, [&] {
      std::string e;
      for (const auto& l : w.logged) e += l;
      return e;
    }()) << log;
    if (w.then) w.then(game);
    if (!w.uninstall.empty()) {
      const E2e::Result u = lurmo(game, w.uninstall);
      EXPECT_EQ(u.status, w.uninstall_status) << u.out;
      for (const auto& s : w.uninstall_says) EXPECT_TRUE(has(u.out, s)) << s << "\n" << u.out;
    }
    auto after = game_files(game);
    auto expected = before;
    // An uninstall does not take new strings out of the talk table, so for such a row the file is
    // left out on both sides. The game's other files must still match exactly.
    if (w.adds_strings) after.erase("Dialog.TLK"), expected.erase("Dialog.TLK");
    // Gathers all three checks in one text: the game tree, the backup folder, which must be gone,
    // and the folder beside the game. A row without an uninstall has to pass them after its failed
    // install alone.
    const std::string diff = differences(expected, after) + (fs::exists(game + "/m/backup") ? " left m/backup" : "") +
                             (E2e::snapshot(outside).size() == 1 ? "" : " changed outside");
    // An EXPECT, so that one bad row does not keep the others from running and the count below
    // covers them all.
    EXPECT_EQ(diff, "");
    if (!diff.empty()) ++lost_or_left;
  }
  // Printed on success too. The count covers only rows with files lost, changed or left over, not
  // those that failed on a status or a message.
  std::printf("state rows: %zu cases, %d with anything lost or left over\n", rows.size(), lost_or_left);
}

}  // namespace
