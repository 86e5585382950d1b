// The installer's own state as outside input, through the real binary: a
// small mod (copies, a patched game file, a 2DA append, new strings, a
// compiled D and BAF) is installed and uninstalled in a game folder with
// links standing where its state files go, or with its records tampered
// with, cut short or gone between the two runs. Each row checks the exit
// codes, the messages, the game folder after the uninstall and everything
// around it (root/outside stands for the rest of the disk).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>

#include "run_lurmo.hpp"
#include "support/file_helpers.hpp"
#include "support/game_builder.hpp"
#include "support/script_game.hpp"
#include "gamedata/tlk.hpp"

namespace {

namespace fs = std::filesystem;
using E2e::has;

struct Folders {
  std::string root, game, outside;
  std::string in_game(const std::string& name) const { return game + "/" + name; }
};

const std::string mod_script =
    "BACKUP ~mymod/backup~\n"
    "AUTHOR ~author@example.org~\n"
    "VERSION ~v1~\n"
    "BEGIN ~State~\n"
    "COPY ~mymod/new.txt~ ~override/mymod_new.txt~\n"
    "COPY ~override/old.itm~ ~override~\n"
    "  WRITE_ASCII 0 ~NEW~\n"
    "APPEND ~plain.2da~ ~ROW 1~\n"
    "COMPILE ~mymod/guard.d~ ~mymod/talk.baf~\n";

const std::string guard_d =
    "BEGIN ~guard~\n"
    "IF ~Global(\"met\",\"GLOBAL\",0)~ THEN BEGIN hello\n"
    "  SAY ~Halt!~\n"
    "  IF ~~ THEN REPLY ~one~ EXIT\n"
    "END\n";

const std::string talk_baf = "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,~Brand new~) END\n";

const std::string backup = "mymod/backup/0";
// Both are built from backup while the program starts, so they must stay below it in this file.
const std::string un = backup + "/UNINSTALL.0", maps = backup + "/MAPPINGS.0";
const std::string victim = "someone's file";

// The outside folder gets an old.itm of its own, named like the game file the mod patches but with
// other contents. Writing a backup through a link to it would therefore change its bytes and show
// up in outside_files().
void make_game(const Folders& f) {
  Fixture::Game_spec g = Fixture::default_game();
  Fixture::archive_common_ids(g);
  g.loose.push_back({"Override/old.itm", "OLD item bytes"});
  Fixture::build_game(f.game, g);
  Fixture::write_file(f.in_game("mymod/mymod.tp2"), mod_script);
  Fixture::write_file(f.in_game("mymod/new.txt"), "new file\n");
  Fixture::write_file(f.in_game("mymod/guard.d"), guard_d);
  Fixture::write_file(f.in_game("mymod/talk.baf"), talk_baf);
  Fixture::write_file(f.outside + "/victim.txt", victim);
  Fixture::write_file(f.outside + "/old.itm", victim);
}

// As "setup-mymod" the program keeps its debug log in SETUP-MYMOD.DEBUG.
E2e::Result lurmo(const Folders& f, const char* what, std::vector<std::string> extra, const std::string& argv0) {
  // The component number 0 follows the action word, so the same argument list serves install and
  // uninstall. Nothing here may wait for input; the time limit ends a run that does.
  std::vector<std::string> args = {"mymod/mymod.tp2", what, "0", "--tlkout", "dialog.tlk", "--no-exit-pause",
                                   "--noautoupdate"};
  args.insert(args.end(), extra.begin(), extra.end());
  E2e::Options o;
  if (!argv0.empty()) o.argv0 = argv0;
  o.cwd = f.game;
  o.time_limit = 60;
  return E2e::run(args, o);
}

// The game as a player sees it: everything but the installer's state (the
// logs, the backups), which the rows look at themselves. Strings added to
// the talk table stay when the component goes (nothing names them then):
// the table counts by the texts it held before.
std::map<std::string, std::string> game_files(const Folders& f, size_t strings = 3) {
  std::map<std::string, std::string> m;
  // The filters on the backup folder and the log compare the start of the name, so they drop a
  // link standing at mymod/backup as well as all that lies below it.
  for (auto& [k, v] : E2e::snapshot(f.game, 1 << 20, true))
    if (k.rfind("mymod/backup", 0) != 0 && k.rfind("Lurmo.log", 0) != 0 && k.find(".DEBUG") == std::string::npos &&
        k != "debug.txt")
      m[k] = v;
  std::string texts;
  const Tlk::tlk_table t = Tlk::load_tlk(f.in_game("Dialog.TLK"));
  for (size_t i = 0; i < t.size() && i < strings; ++i) texts += t[i].text + "\n";
  // Replaces the raw bytes stored by the loop with the joined texts. A changed or missing text
  // among the first ones still shows as a difference, while entries added after them do not.
  m["Dialog.TLK"] = texts;
  return m;
}
// Keys are relative to the root, so the game's files begin with "game/". All else under the root
// is kept, including files a row itself puts outside.
std::map<std::string, std::string> outside_files(const Folders& f) {
  std::map<std::string, std::string> m;
  for (auto& [k, v] : E2e::snapshot(f.root, 1 << 20, true))
    if (k.rfind("game/", 0) != 0 && k != "game") m[k] = v;
  return m;
}

// The names where two snapshots differ, for messages.
std::string differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  // Each name gets a space in front, and a changed file has no suffix. Swapping the arguments
  // swaps "(gone)" and "(new)", so callers that expect a certain text pass the earlier state
  // first.
  std::string out;
  for (const auto& [k, v] : a)
    if (auto it = b.find(k); it == b.end() || it->second != v) out += " " + k + (it == b.end() ? " (gone)" : "");
  // Names found only in the second snapshot come after all those of the first, in byte order with
  // capitals first: GUARD.dlg before mymod_new.txt. The expected texts in the rows must keep this
  // order.
  for (const auto& [k, v] : b)
    if (!a.count(k)) out += " " + k + " (new)";
  return out;
}

void replace_line(const std::string& file, const std::string& from, const std::string& to) {
  std::string text = Fixture::read_file(file);
  const size_t p = text.find(from);
  // Without this a row whose record has changed its wording would run untampered. The assertion
  // leaves only this helper, not the test that called it.
  ASSERT_NE(p, std::string::npos) << from << " in " << text;
  text.replace(p, from.size(), to);
  Fixture::write_file(file, text);
}
// No line end is added. Callers put one in the text, except where a line broken off in the middle
// is wanted.
void append(const std::string& file, const std::string& text) {
  Fixture::write_file(file, Fixture::read_file(file) + text);
}
// The file cut to its first `lines` lines.
void keep_lines(const std::string& file, int lines) {
  std::string text = Fixture::read_file(file);
  size_t p = 0;
  // Moves past one line end per round: for "a\nb\nc\n" and 2 lines, p becomes 2, then 4, and
  // "a\nb\n" is kept. The file must hold at least that many line ends. With 0 lines it is emptied
  // but still exists.
  for (int i = 0; i < lines; ++i) p = text.find('\n', p) + 1;
  Fixture::write_file(file, text.substr(0, p));
}
// A relative target is resolved from the folder that holds the link, so the number of ".." grows
// with the depth: one for game/Lurmo.log, four for a file in mymod/backup/0. Whatever stood at the
// place is removed first, a link itself rather than its target. The parent folder must already
// exist.
void link(const std::string& to, const std::string& at) {
  fs::remove_all(at);
  fs::create_symlink(to, at);
}

// What the uninstall does: removes the component; keeps it in the log
// (reported, and whatever can be restored restored). An install refused
// leaves nothing to undo.
enum class Undo { done, kept, nothing };

// Every file the mod changes, as differences() names them when none is
// restored.
const std::string all_left =
    " Override/old.itm Override/GUARD.dlg (new) Override/mymod_new.txt (new) Override/plain.2da (new) "
    "Override/talk.bcs (new)";

struct Row {
  const char* name;
  // Either may be empty, meaning the step is skipped. What before_install does counts as part of
  // the original game, since the snapshot comes after it; what after_install does inside the game
  // is compared with that original.
  std::function<void(const Folders&)> before_install, after_install;
  int install_status;
  int uninstall_status;
  std::vector<std::string> says;  // in the uninstall's output (or the install's, for a refused install)
  Undo undo;
  std::string left;  // the game's files that differ from the original afterwards
  // Given to both runs of the row, as is argv0, so install and uninstall use the same log names.
  std::vector<std::string> extra_args = {};
  std::string argv0 = {};
};

// Each row builds a new game, sets its links, takes snapshots, installs, tampers with the records,
// takes a second snapshot of the outside and uninstalls. The game is compared with its state
// before the install, the outside with its state just before each run.
TEST(StateRecords, LinksAndTamperedRecordsNeverReachOutsideTheGame) {
  const std::string outside_line = "lies outside the game folder: the line is not acted upon";
  const std::vector<Row> rows = {
      {"untouched", {}, {}, 0, 0, {"SUCCESSFULLY REMOVED"}, Undo::done, ""},
      // Links standing where state files go, before the install.
      {"Lurmo.log is a link", [](const Folders& f) { link("../outside/victim.txt", f.in_game("Lurmo.log")); }, {}, 0,
       0, {"SUCCESSFULLY REMOVED"}, Undo::done, ""},
      {"the debug log is a link",
       [](const Folders& f) { link("../outside/victim.txt", f.in_game("SETUP-MYMOD.DEBUG")); }, {}, 0, 0,
       {"SUCCESSFULLY REMOVED"}, Undo::done, "", {}, "setup-mymod"},
      {"the --log file is a link", [](const Folders& f) { link("../outside/victim.txt", f.in_game("debug.txt")); }, {},
       0, 0, {"SUCCESSFULLY REMOVED"}, Undo::done, "", {"--log", "debug.txt"}},
      {"the backup root is a link",
       [](const Folders& f) {
         // The target is a real folder, so the link resolves and the refusal cannot come from a
         // dangling link.
         fs::create_directories(f.outside + "/bk");
         link("../../outside/bk", f.in_game("mymod/backup"));
       },
       {}, 1, 0, {"[mymod/backup] is a symbolic link"}, Undo::nothing, ""},
      {"the component folder is a link",
       [](const Folders& f) {
         fs::create_directories(f.outside + "/bk0");
         fs::create_directories(f.in_game("mymod/backup"));
         link("../../../outside/bk0", f.in_game(backup));
       },
       {}, 1, 0, {"[mymod/backup/0] is a symbolic link"}, Undo::nothing, ""},
      {"every record file is a link",
       [](const Folders& f) {
         fs::create_directories(f.in_game(backup));
         // Seven kinds with two names each give 14 links to the one victim file. The install is
         // expected to succeed and leave that file alone, so the records have to take the place of
         // the links instead of being written through them.
         for (const char* kind : {"UNINSTALL", "MAPPINGS", "MOVE", "OTHER", "UNSETSTR", "ARGS", "READLN"})
           for (const char* twin : {"", ".TEXT"})
             link("../../../../outside/victim.txt", f.in_game(backup + "/" + kind + ".0" + twin));
       },
       {}, 0, 0, {"SUCCESSFULLY REMOVED"}, Undo::done, ""},
      {"a backup copy's name is a link",
       [](const Folders& f) {
         fs::create_directories(f.in_game(backup));
         link("../../../../outside/old.itm", f.in_game(backup + "/old.itm"));
       },
       {}, 0, 0, {"SUCCESSFULLY REMOVED"}, Undo::done, ""},
      // Records tampered with after the install.
      {"UNINSTALL names a file outside", {},
       [](const Folders& f) { append(f.in_game(un), "../outside/victim.txt\n"); }, 0, 1,
       {"ERROR: [mymod/backup/0/UNINSTALL.0] line 6: [../outside/victim.txt] " + outside_line}, Undo::kept, ""},
      {"UNINSTALL names an absolute file", {},
       [](const Folders& f) { append(f.in_game(un), f.outside + "/victim.txt\n"); }, 0, 1, {outside_line},
       Undo::kept, ""},
      {"UNINSTALL names a file through a link in the game",
       [](const Folders& f) { link("../../outside", f.in_game("Override/out")); },
       [](const Folders& f) { append(f.in_game(un), "override/out/victim.txt\n"); },
       0, 1, {"[override/out/victim.txt] " + outside_line}, Undo::kept, ""},
      {"MAPPINGS restores from a backup outside", {},
       [](const Folders& f) {
         // Only the backup's path is changed. The program is expected to fall back on the copy in
         // the component folder, so old.itm comes back although the component stays in the log.
         replace_line(f.in_game(maps), "override/old.itm mymod/backup/0/old.itm",
                      "override/old.itm ../outside/victim.txt");
       },
       0, 1,
       {"backup [../outside/victim.txt] lies outside [mymod/backup/0]",
        "WARNING: no backup record for [override/old.itm] in [mymod/backup/0/MAPPINGS.0]: restored from "
        "[mymod/backup/0/old.itm]"},
       Undo::kept, ""},
      {"MAPPINGS restores over a file outside", {},
       [](const Folders& f) {
         // The name goes into both records, so they still agree on the files; records that
         // disagree are the subject of the row with UNINSTALL emptied.
         append(f.in_game(maps), "../outside/victim.txt mymod/backup/0/old.itm\n");
         append(f.in_game(un), "../outside/victim.txt\n");
       },
       0, 1, {"MAPPINGS.0] line 6: [../outside/victim.txt] " + outside_line}, Undo::kept, ""},
      {"MOVE moves files outside", {},
       [](const Folders& f) {
         // The mod moves nothing, so this record is made from scratch. Unlike a bad line in
         // UNINSTALL, it is expected to stop the undo entirely, with all five files left.
         Fixture::write_file(f.in_game(backup + "/MOVE.0"), "../outside/victim.txt override/mymod_new.txt\n");
       },
       0, 1, {"MOVE.0] line 1: [../outside/victim.txt] " + outside_line}, Undo::kept, all_left},
      {"UNINSTALL is a link out of the game", {},
       [](const Folders& f) {
         // Copied before link() deletes the original. The target holds the true records, so the
         // link is the only thing wrong.
         fs::copy_file(f.in_game(un), f.outside + "/UNINSTALL.0");
         link("../../../../outside/UNINSTALL.0", f.in_game(un));
       },
       0, 1, {"[mymod/backup/0/UNINSTALL.0] is a symbolic link"}, Undo::kept, all_left},
      {"the component folder is a link out of the game", {},
       [](const Folders& f) {
         fs::rename(f.in_game(backup), f.outside + "/bk0");
         link("../../../outside/bk0", f.in_game(backup));
       },
       0, 1, {"[mymod/backup/0] is a symbolic link"}, Undo::kept, all_left},
      // Records cut short or gone.
      {"UNINSTALL deleted", {}, [](const Folders& f) { fs::remove(f.in_game(un)); }, 0, 1,
       {"ERROR: [mymod/backup/0/UNINSTALL.0] is missing"}, Undo::kept, ""},
      {"UNINSTALL emptied", {}, [](const Folders& f) { keep_lines(f.in_game(un), 0); }, 0, 1,
       {"line 1 names [override/mymod_new.txt], which [mymod/backup/0/UNINSTALL.0] does not"}, Undo::kept, ""},
      {"UNINSTALL cut after two lines", {}, [](const Folders& f) { keep_lines(f.in_game(un), 2); }, 0, 1,
       {"is cut short"}, Undo::kept, ""},
      {"UNINSTALL cut inside a line", {},
       [](const Folders& f) {
         // Leaves one whole line and the start of a second without its line end.
         keep_lines(f.in_game(un), 1);
         append(f.in_game(un), "overr");
       },
       0, 1, {"is cut short"}, Undo::kept, ""},
      {"MAPPINGS cut after the patched file", {}, [](const Folders& f) { keep_lines(f.in_game(maps), 2); }, 0, 1,
       {"WARNING: no backup record for [override/GUARD.dlg] in [mymod/backup/0/MAPPINGS.0]: left as it is"},
       Undo::kept, " Override/GUARD.dlg (new) Override/plain.2da (new) Override/talk.bcs (new)"},
      {"MAPPINGS deleted", {}, [](const Folders& f) { fs::remove(f.in_game(maps)); }, 0, 0, {"SUCCESSFULLY REMOVED"},
       Undo::done, ""},
      {"a backup copy deleted", {}, [](const Folders& f) { fs::remove(f.in_game(backup + "/old.itm")); }, 0, 1,
       {"backup [mymod/backup/0/old.itm] missing"}, Undo::kept, " Override/old.itm"},
      {"the component folder gone", {}, [](const Folders& f) { fs::remove_all(f.in_game(backup)); }, 0, 1,
       {"the backup folder [mymod/backup/0] is missing"}, Undo::kept, all_left},
      {"the backup root gone", {}, [](const Folders& f) { fs::remove_all(f.in_game("mymod/backup")); }, 0, 1,
       {"the backup folder [mymod/backup/0] is missing"}, Undo::kept, all_left},
  };
  int lost_or_left = 0, wrote_outside = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new folder for each row, so what one row damages cannot reach the next.
    Fixture::Temp_dir root;
    const Folders f{root.path(), root / "game", root / "outside"};
    fs::create_directories(f.game);
    fs::create_directories(f.outside);
    make_game(f);
    if (row.before_install) row.before_install(f);
    // Taken after the row's links are set, so they belong to the state the uninstall has to return
    // to.
    const auto original = game_files(f);
    const auto around = outside_files(f);

    const E2e::Result in = lurmo(f, "--force-install", row.extra_args, row.argv0);
    // A wrong status here ends the whole test, later rows included, because the checks below
    // depend on how the install went.
    ASSERT_EQ(in.status, row.install_status) << in.out;
    const bool installed = row.install_status == 0;
    if (installed) {
      EXPECT_NE(game_files(f, 5), original) << "the install changed nothing";
      EXPECT_TRUE(has(in.out, "SUCCESSFULLY INSTALLED")) << in.out;
    } else {
      for (const auto& s : row.says) EXPECT_TRUE(has(in.out, s)) << s << "\n" << in.out;
      EXPECT_EQ(differences(game_files(f), original), "");
    }
    // Has to come before after_install, which may itself put files outside the game.
    EXPECT_EQ(differences(around, outside_files(f)), "") << "the install changed something outside the game";
    if (row.after_install) row.after_install(f);
    const auto tampered = game_files(f);
    // A second baseline, since some rows have just moved or copied records outside; only what the
    // uninstall changes may count.
    const auto around_tampered = outside_files(f);

    const E2e::Result out = lurmo(f, "--force-uninstall", row.extra_args, row.argv0);
    EXPECT_EQ(out.status, row.uninstall_status) << in.out << out.out;
    if (installed) {
      for (const auto& s : row.says) EXPECT_TRUE(has(out.out, s)) << s << "\n" << out.out;
    }
    // The line end before the entry ties it to the start of a line, so an entry behind a comment
    // sign does not count as installed. A missing log counts as removed too.
    const bool removed = !fs::exists(f.in_game("Lurmo.log")) ||
                         !has(Fixture::read_file(f.in_game("Lurmo.log")), "\n~MYMOD/MYMOD.TP2~ #0 #0");
    const auto after = game_files(f);
    EXPECT_EQ(differences(original, after), row.left);
    switch (row.undo) {
      case Undo::done:
        EXPECT_TRUE(removed) << out.out;
        // symlink_status does not follow links, so even a dangling link left at this place fails
        // the check.
        EXPECT_FALSE(fs::exists(fs::symlink_status(f.in_game(backup)))) << "backups left";
        break;
      case Undo::kept:
        EXPECT_FALSE(has(out.out, "SUCCESSFULLY REMOVED")) << out.out;
        EXPECT_FALSE(removed) << "a component with damaged records left the log";
        break;
      case Undo::nothing:
        EXPECT_TRUE(removed);
        break;
    }
    // A file that does not exist is no link, so the names a row does not use pass.
    for (const char* state : {"Lurmo.log", "SETUP-MYMOD.DEBUG", "debug.txt"})
      EXPECT_FALSE(fs::is_symlink(fs::symlink_status(f.in_game(state)))) << state << " is still a link";
    const auto around_after = outside_files(f);
    const bool outside_same = around_after == around_tampered;
    EXPECT_EQ(differences(around_tampered, around_after), "") << "something outside the game changed";
    // Counts rows that expect leftovers too, so the printed figure is not zero when all is well:
    // seven rows have a non-empty left.
    lost_or_left += after != original;
    wrote_outside += !outside_same;
  }
  std::cout << "state rows: " << rows.size() << ", with anything lost or left over: " << lost_or_left
            << ", writing outside the game: " << wrote_outside << "\n";
}

}  // namespace
