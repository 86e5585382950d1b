// Uninstalling one component: install -> uninstall round trips that must
// give back the game byte for byte, the COPY and MOVE steps on hand-written
// and damaged records, and the step order.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "installer/state/tplog.hpp"
#include "installer/tpuninstall.hpp"
#include "support/console_capture.hpp"
#include "support/install_env.hpp"
#include "tplang/parsewrappers.hpp"

namespace {

using namespace Fixture;

// One row: the changes are applied in order, in a single install of component 0, and undone by a
// single uninstall.
struct Round_trip {
  const char* name;
  std::vector<Change> changes;
};

TEST(Uninstall, RoundTripsGiveBackEveryByte) {
  // Several rows touch one file more than once. After "write twice" the backup must still hold the
  // game's own bytes, not "1". "one base name twice" needs separate backups for two files called
  // base.itm. "created then moved" must leave neither a.txt nor z.txt behind.
  const Round_trip rows[] = {
      {"overwrite", {write_change("override/base.itm", "new item")}},
      {"create", {write_change("override/new.itm", "made")}},
      {"write twice", {write_change("override/base.itm", "1"), write_change("override/base.itm", "2")}},
      {"one base name twice", {write_change("override/base.itm", "1"), write_change("data/extra/base.itm", "2")}},
      {"blank in the name", {write_change("override/my file.txt", "x"), write_change("override/new file.txt", "y")}},
      {"mixed case", {write_change("OVERRIDE\\BASE.ITM", "X"), write_change("Override/NeW.ItM", "Y")}},
      {"move chain",
       {move_change("override/chain.txt", "override/b.txt"), move_change("override/b.txt", "override/c.txt")}},
      {"created then moved", {write_change("override/a.txt", "a"), move_change("override/a.txt", "override/z.txt")}},
      {"string set on both tables",
       {strset_change(1, "uno"), strset_change(1, "again"), strset_change(3, "tres")}},
      {"chitin.key rewrite", {drop_from_key_change("PLAIN.2DA")}},
      {"everything",
       {write_change("override/base.itm", "1"), move_change("override/chain.txt", "override/c.txt"),
        strset_change(0, "cero"), drop_from_key_change("SW1H01.ITM"), write_change("override/base.itm", "2")}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Made inside the loop, so each row starts from a fresh game and an empty log.
    Install_env env;
    const Tree before = env.tree();
    capture_stdout();
    ASSERT_TRUE(env.install(0, r.changes));
    // Guards the comparison after the uninstall: an install that changed nothing would pass it
    // without testing anything.
    EXPECT_NE(env.tree(), before);
    EXPECT_TRUE(env.uninstall(0));
    const std::string out = captured_stdout();
    EXPECT_EQ(tree_diff(before, env.tree()), "") << out;
    EXPECT_FALSE(Util::file_exists(Install_env::backup_root)) << out;
    // The entry is not taken out of the log; it stays with the status changed.
    ASSERT_EQ(Tp::the_log.size(), 1u);
    EXPECT_EQ(Tp::the_log[0].status, Tp::log_status::Permanently_Uninstalled);
    EXPECT_EQ(Util::state.exit_code, 0);
  }
}

TEST(Uninstall, RestoredKeyIsSeenByLookups) {
  Install_env env;
  capture_stdout();
  ASSERT_TRUE(env.install(0, {drop_from_key_change("PLAIN.2DA")}));
  // Shows that the entry is really gone from the key in memory. The test reloads nothing after the
  // uninstall, so the lookup at the end works only if the uninstall brings that key up to date as
  // well as the file.
  EXPECT_THROW(Load::find_in_key(env.game(), "PLAIN", "2DA"), Not_found);
  ASSERT_TRUE(env.uninstall(0));
  captured_stdout();
  EXPECT_EQ(Load::load_resource("test", env.game(), true, "PLAIN", "2DA").bytes, "2DA V1.0\r\n*\r\n");
}

// Records written by hand, as older installs and killed ones leave them.
struct Records_env : Install_env {
  std::string dir = std::string(backup_root) + "/0";
  // Writes the records and adds the log entry without which uninstall would refuse the component.
  // For mappings, nullopt means that no MAPPINGS file exists, while an empty string gives an empty
  // file; the two lead to different ways of finding a backup.
  void records(const std::string& uninstall, const std::optional<std::string>& mappings) {
    write_file(dir + "/UNINSTALL.0", uninstall);
    if (mappings) write_file(dir + "/MAPPINGS.0", *mappings);
    Tp::the_log.push_back({"HARNESS.TP2", 0, 0, std::nullopt, Tp::log_status::Installed});
  }
  // For uninstalls that are expected to succeed; returns what was printed. Tests that expect a
  // failure call uninstall themselves.
  std::string run() {
    capture_stdout();
    EXPECT_TRUE(uninstall(0));
    return captured_stdout();
  }
};

TEST(Uninstall, UpperCasedBackslashPathsAndCrLfRecords) {
  Records_env env;
  write_file(env.dir + "/BASE.ITM", "base item");
  write_file("Override/Base.itm", "changed");
  write_file("Override/New.itm", "made");
  // A mapping line with two names says where the backup is, so BASE.ITM is restored. One with a
  // single name says the file did not exist before, so NEW.ITM is deleted. The carriage returns
  // must not become part of the names, and the names must match files on disk that are spelled in
  // another case.
  env.records("OVERRIDE\\BASE.ITM\r\nOVERRIDE\\NEW.ITM\r\n",
              "OVERRIDE\\BASE.ITM harness_backup/0/BASE.ITM\r\nOVERRIDE\\NEW.ITM\r\n");
  env.run();
  EXPECT_EQ(read_file("Override/Base.itm"), "base item");
  EXPECT_FALSE(Util::file_exists("override/new.itm"));
  EXPECT_FALSE(Util::file_exists(Install_env::backup_root));
}

TEST(Uninstall, LastLineWithoutLineFeedIsIgnored) {
  Records_env env;
  write_file("Override/New.itm", "made before the kill");
  // (Its MAPPINGS line comes after it: a stop there leaves none.)
  env.records("override/new.itm", std::string());
  // The cut-off line does not make the uninstall fail; the file it names is simply left where it
  // is.
  env.run();
  EXPECT_EQ(read_file("Override/New.itm"), "made before the kill");
  // And in MAPPINGS: the path has no complete mapping line, so it is left.
  Records_env env2;
  write_file("Override/New.itm", "kept");
  // Here the UNINSTALL line is complete and only the mapping is cut off. Taken at its word, a
  // mapping with one name would mean "created by the mod" and the file would be deleted; ignored,
  // it leaves the path without a record, which earns a warning.
  env2.records("override/new.itm\n", std::string("override/new.itm"));
  const std::string out = env2.run();
  EXPECT_EQ(read_file("Override/New.itm"), "kept");
  EXPECT_NE(out.find("WARNING: no backup record for [override/new.itm]"), std::string::npos) << out;
}

TEST(Uninstall, RecordNamesMustStayInTheGameAndBackupsInTheirFolder) {
  Install_env env;
  Temp_dir outside;
  // With this link, override/out/x.itm looks like a path inside the game but leads out of it, so
  // comparing names alone would not catch it.
  std::filesystem::create_directory_symlink(outside.path(), "Override/out");
  struct Case {
    Tpstate::record_kind kind;
    std::string line;
    std::string refused;  // "" when the line is taken
  };
  using K = Tpstate::record_kind;
  // Backups must lie directly in the component's own folder: another component's folder and a
  // subfolder are both refused. The path is resolved before it is judged, so
  // harness_backup/0/../0/a.itm passes, being harness_backup/0/a.itm. Case and backslashes make no
  // difference.
  const std::vector<Case> cases = {
      {K::names, "override/a.itm", ""},
      {K::names, "OVERRIDE\\A.ITM", ""},
      {K::names, "\"override/a b.itm\"", ""},
      {K::names, "../x.itm", "[../x.itm] lies outside the game folder"},
      {K::names, "override/../../x.itm", "lies outside the game folder"},
      {K::names, "/etc/passwd", "[/etc/passwd] lies outside the game folder"},
      {K::names, "C:\\x.itm", "lies outside the game folder"},
      {K::names, "override/out/x.itm", "[override/out/x.itm] lies outside the game folder"},
      {K::names, "\"unterminated", "unterminated quote"},
      {K::mappings, "override/a.itm harness_backup/0/a.itm", ""},
      {K::mappings, "override/a.itm HARNESS_BACKUP\\0\\a.itm", ""},
      {K::mappings, "override/a.itm", ""},
      {K::mappings, "override/a.itm harness_backup/1/a.itm", "backup [harness_backup/1/a.itm] lies outside [harness_backup/0]"},
      {K::mappings, "override/a.itm harness_backup/0/sub/a.itm", "lies outside [harness_backup/0]"},
      {K::mappings, "override/a.itm harness_backup/0/../0/a.itm", ""},
      {K::mappings, "override/a.itm ../x.itm", "backup [../x.itm] lies outside [harness_backup/0]"},
      {K::mappings, "../x.itm harness_backup/0/a.itm", "[../x.itm] lies outside the game folder"},
      // Lines of more than two names are skipped by the users; not looked at.
      {K::mappings, "override/a.itm harness_backup/0/a.itm ../c", ""},
      {K::moves, "override/a.itm override/b.itm", ""},
      {K::moves, "override/a.itm ../b.itm", "[../b.itm] lies outside the game folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string rec = std::string(Install_env::backup_root) + "/0/REC.0";
    write_file(rec, "first/line\n" + c.line + "\n");
    // A refused row sets the code to 1, which would otherwise still be there for the next accepted
    // one.
    Util::state.exit_code = 0;
    capture_stdout();
    const Tpstate::record_contents r = Tpstate::read_record(rec, "harness_backup/0", c.kind);
    const std::string out = captured_stdout();
    if (c.refused.empty()) {
      EXPECT_EQ(r.refused, 0) << out;
      EXPECT_EQ(r.lines.size(), 2u);
      EXPECT_EQ(Util::state.exit_code, 0);
    } else {
      EXPECT_EQ(r.refused, 1);
      ASSERT_EQ(r.lines.size(), 1u);
      // Each entry keeps the number of its line in the file, which the messages about it can then
      // name.
      EXPECT_EQ(r.lines[0].line, 1);
      EXPECT_NE(out.find("ERROR: [harness_backup/0/REC.0] line 2: "), std::string::npos) << out;
      EXPECT_NE(out.find(c.refused), std::string::npos) << out;
      EXPECT_EQ(Util::state.exit_code, 1);
    }
  }
  Util::state.exit_code = 0;
  // A record file that is a link is not read at all.
  write_file(outside / "REC.0", "override/a.itm\n");
  std::filesystem::create_symlink(outside / "REC.0", "harness_backup/0/LINK.0");
  EXPECT_THROW(Tpstate::read_record("harness_backup/0/LINK.0", "harness_backup/0", K::names), Failure);
}

TEST(Uninstall, WithoutMappingsTheDottedNameComesFirst) {
  Records_env env;
  // Without MAPPINGS the backup is looked for by name. The path with its slash turned into a dot,
  // override.base.itm, belongs to one file only, while base.itm could come from any folder; it
  // must not win when both exist.
  write_file(env.dir + "/override.base.itm", "the right one");
  write_file(env.dir + "/base.itm", "another file's");
  write_file("Override/Base.itm", "changed");
  // Neither override.created.itm nor created.itm is in the backup folder, so this file counts as
  // made by the mod and is deleted.
  write_file("Override/Created.itm", "made");
  env.records("override/base.itm\noverride/created.itm\n", std::nullopt);
  env.run();
  EXPECT_EQ(read_file("Override/Base.itm"), "the right one");
  EXPECT_FALSE(Util::file_exists("override/created.itm"));
}

TEST(Uninstall, StaleTemporariesOfDeadProcessesGo) {
  Records_env env;
  write_file(env.dir + "/BASE.ITM", "base item");
  // The first number in these names is a process id. 999999999 is far above what Linux hands out,
  // so its owner cannot be running. Process 1 is always alive, and the test's own id is taken from
  // getpid; temporaries of both must stay.
  write_file("Override/.lurmo-999999999-3.tmp", "half written");
  const std::string mine = ".lurmo-" + std::to_string(::getpid()) + "-3.tmp";
  write_file("Override/" + mine, "ours");
  write_file("Override/.lurmo-1-3.tmp", "a live process's");
  write_file(env.dir + "/.lurmo-999999999-4.tmp", "half a backup");
  // The record names a file in Override, so the undo works in that folder, where the temporaries
  // lie.
  env.records("override/base.itm\n", std::string("override/base.itm harness_backup/0/BASE.ITM\n"));
  env.run();
  EXPECT_FALSE(Util::file_exists("Override/.lurmo-999999999-3.tmp"));
  EXPECT_TRUE(Util::file_exists("Override/" + mine));
  EXPECT_TRUE(Util::file_exists("Override/.lurmo-1-3.tmp"));
  // The backup folder can only go once the half-written backup in it is gone too.
  EXPECT_FALSE(Util::file_exists(Install_env::backup_root));
}

TEST(Uninstall, FailedRestoreKeepsRecordsAndRaisesTheErrorFlag) {
  Install_env env;
  capture_stdout();
  ASSERT_TRUE(env.install(0, {write_change("override/base.itm", "new"), write_change("override/x.itm", "x")}));
  const Tree installed = env.tree();
  // The backup of base.itm goes missing.
  Case_ins::rename("harness_backup/0/Base.itm", "harness_backup/kept");
  // With the backup missing, base.itm cannot be given back, so the whole uninstall must report
  // failure even though the other file could be undone.
  EXPECT_FALSE(env.uninstall(0));
  std::string out = captured_stdout();
  EXPECT_NE(out.find("ERROR: cannot restore [override/base.itm]"), std::string::npos) << out;
  EXPECT_EQ(Util::state.exit_code, 1);
  // A failed restore counts as an error and not as a warning: the exit code is raised and this
  // flag stays down.
  EXPECT_FALSE(Util::state.component_warnings);
  EXPECT_TRUE(Tpstate::already_installed("harness.tp2", 0));
  // The records must outlive the failure, since the second attempt below has nothing else to work
  // from.
  EXPECT_TRUE(Util::file_exists("harness_backup/0/UNINSTALL.0"));
  // Put back, the second uninstall finishes the work.
  Case_ins::rename("harness_backup/kept", "harness_backup/0/Base.itm");
  capture_stdout();
  EXPECT_TRUE(env.uninstall(0));
  captured_stdout();
  EXPECT_EQ(read_file("Override/Base.itm"), "base item");
  // Only the final state is checked, so it makes no difference whether the failed run had already
  // removed x.itm. The second run must cope with either.
  EXPECT_FALSE(Util::file_exists("override/x.itm"));
  EXPECT_FALSE(Util::file_exists(Install_env::backup_root));
  (void)installed;
}

// Each row gives the MOVE record, the files as they stand before the undo, the expected result and
// the files afterwards. In a record line the first name is the old place and the second the new
// one, and lines are undone from the last to the first.
TEST(Uninstall, MoveUndoNewestFirstNeverOverAFile) {
  struct row {
    const char* name;
    std::string record;
    std::vector<std::pair<std::string, std::string>> files;  // before the undo
    bool ok;
    std::vector<std::pair<std::string, std::string>> after;  // "" = absent
  };
  // In "chain" the file is at c.txt. The last line brings it to b.txt and the first from there to
  // m1.txt; the other way round, b.txt would not be there yet when it is wanted. "already undone"
  // finds its file at the old place and counts as success, so an undo that was cut short can be
  // repeated.
  const row rows[] = {
      {"chain", "override/m1.txt override/b.txt\noverride/b.txt override/c.txt\n", {{"Override/c.txt", "m"}},
       true, {{"Override/m1.txt", "m"}, {"Override/b.txt", ""}, {"Override/c.txt", ""}}},
      {"already undone", "override/m1.txt override/b.txt\n", {{"Override/m1.txt", "m"}}, true,
       {{"Override/m1.txt", "m"}}},
      {"source in the way", "override/x.txt override/y.txt\noverride/m1.txt override/b.txt\n",
       {{"Override/b.txt", "moved"}, {"Override/m1.txt", "in the way"}, {"Override/y.txt", "y"}}, false,
       // the older line after the failure is still undone
       {{"Override/m1.txt", "in the way"}, {"Override/b.txt", "moved"}, {"Override/x.txt", "y"}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Records_env env;
    for (const auto& [f, b] : r.files) write_file(f, b);
    write_file(env.dir + "/MOVE.0", r.record);
    // Empty UNINSTALL and MAPPINGS files leave MOVE.0 as the only record with work in it. The call
    // also adds the log entry.
    env.records("", std::string(""));
    capture_stdout();
    EXPECT_EQ(env.uninstall(0), r.ok);
    const std::string out = captured_stdout();
    for (const auto& [f, b] : r.after) {
      if (b.empty())
        EXPECT_FALSE(Util::file_exists(f)) << f;
      else
        EXPECT_EQ(read_file(f), b) << f << out;
    }
    // The record goes once every line is undone and stays after a failure, so that the uninstall
    // can be tried again.
    EXPECT_EQ(Util::file_exists(env.dir + "/MOVE.0"), !r.ok);
    if (!r.ok) {
      EXPECT_NE(out.find("ERROR: cannot move [override/b.txt] back to [override/m1.txt]"), std::string::npos) << out;
    }
  }
}

TEST(Uninstall, StepOrder) {
  struct row {
    // Each inner list is one UNINSTALL_ORDER flag with its words, so a row can hold none, one or
    // several flags.
    std::vector<std::vector<std::string>> flags;
    std::vector<std::string> order;  // empty: fails with `error`
    bool warns;
    std::string error;
  };
  // Without a flag the order is MOVE, STRSET, COPY, AT. Steps that the flags leave out follow in
  // that same order, with a warning: {AT, COPY} becomes AT, COPY, MOVE, STRSET. Several flags are
  // joined, so {AT} and {COPY, STRSET, MOVE} name all four and nothing is warned about. Case is
  // ignored, which makes "copy" a duplicate of "COPY" even in a second flag.
  const row rows[] = {
      {{}, {"MOVE", "STRSET", "COPY", "AT"}, false, ""},
      {{{"AT", "COPY"}}, {"AT", "COPY", "MOVE", "STRSET"}, true, ""},
      {{{"at", "Copy"}}, {"AT", "COPY", "MOVE", "STRSET"}, true, ""},
      {{{"AT"}, {"COPY", "STRSET", "MOVE"}}, {"AT", "COPY", "STRSET", "MOVE"}, false, ""},
      {{{"COPY", "FOO"}}, {}, false, "FOO not allowed in UNINSTALL_ORDER"},
      {{{"COPY"}, {"copy"}}, {}, false, "COPY already had an UNINSTALL_ORDER"},
  };
  for (const auto& r : rows) {
    Value_env env;
    Tp::tp_file tp;
    for (const auto& words : r.flags) {
      Tp::list<std::string> l;
      for (const auto& w : words) l.push_back(w);
      tp.flags.push_back(Tp::Flag::UNINSTALL_ORDER{l});
    }
    capture_stdout();
    // An empty order marks a row that must throw, as a valid one always lists four steps.
    if (r.order.empty()) {
      try {
        Tpuninstall::validate_uninstall_order(tp);
        ADD_FAILURE() << r.error;
      } catch (const Failure& f) {
        EXPECT_EQ(f.message(), r.error);
      }
      captured_stdout();
      continue;
    }
    const auto q = Tpuninstall::validate_uninstall_order(tp);
    EXPECT_EQ(std::vector<std::string>(q.begin(), q.end()), r.order);
    EXPECT_EQ(captured_stdout(), r.warns ? "\nWARNING: some UNINSTALL_ORDER commands are not specified\n\n" : "");
  }
}

TEST(Uninstall, InterruptedInstallRecordsAreSetAside) {
  Install_env env;
  // Records for component 2 without a log entry for it: this is what an install looks like that
  // was stopped before it could be logged.
  write_file("harness_backup/2/UNINSTALL.2", "override/base.itm\n");
  write_file("harness_backup/2/MAPPINGS.2", "override/base.itm harness_backup/2/Base.itm\n");
  capture_stdout();
  ASSERT_TRUE(env.install(2, {write_change("override/new.itm", "x")}));
  const std::string out = captured_stdout();
  EXPECT_NE(out.find("WARNING: [harness_backup/2] holds the records of an installation"), std::string::npos) << out;
  // The old records are renamed with their contents unchanged, so what they say about the game's
  // files is not lost.
  EXPECT_EQ(read_file("harness_backup/2/UNINSTALL.2.interrupted-1"), "override/base.itm\n");
  EXPECT_EQ(read_file("harness_backup/2/MAPPINGS.2.interrupted-1"), "override/base.itm harness_backup/2/Base.itm\n");
  // The new record lists only the new install's file. Added to the old one, it would make a later
  // uninstall act on base.itm as well.
  EXPECT_EQ(read_file("harness_backup/2/UNINSTALL.2"), "override/new.itm\n");
}

// Two components installed one after the other, both over the same file,
// and a kill before the log listed either: the next run undoes the newer
// first, so the file is the game's own again, and says so for each.
TEST(Uninstall, UnloggedComponentsAreUndoneNewestFirst) {
  Install_env env;
  const Tree before = env.tree();
  capture_stdout();
  // Component 0 backs up the game's own base.itm and component 3 then backs up "zero's". Undoing 3
  // and then 0 gives "zero's" and then the original; the other order would leave "zero's" in the
  // game.
  ASSERT_TRUE(env.install(0, {write_change("override/base.itm", "zero's"), write_change("override/a.txt", "a")}));
  ASSERT_TRUE(env.install(3, {write_change("override/base.itm", "three's"), strset_change(1, "uno")}));
  // Emptying the log, saving it and reloading puts the game in the state that a kill before
  // logging leaves: the changes and records are on disk, and the log knows nothing of them.
  Tp::the_log.clear();
  Tpstate::save_log(env.game());
  env.reload();
  const Tp::tp_file tp = Parsewrappers::handle_tp2_filename(Install_env::script);
  Tpuninstall::restore_interrupted(env.game(), tp, Install_env::script, 0, true);
  // Component 3 also set a string, so the tables are saved before the files on disk are compared
  // with those from the start.
  env.save_tlks();
  const std::string out = captured_stdout();
  EXPECT_EQ(tree_diff(before, env.tree()), "") << out;
  EXPECT_FALSE(Util::file_exists(Install_env::backup_root)) << out;
  const size_t three = out.find("[harness.tp2] component 3 did not finish"),
               zero = out.find("[harness.tp2] component 0 did not finish");
  EXPECT_NE(three, std::string::npos) << out;
  EXPECT_LT(three, zero) << out;
  // These components were never logged, so undoing them leaves no uninstalled entries behind,
  // unlike an ordinary uninstall.
  EXPECT_TRUE(Tp::the_log.empty());
  EXPECT_EQ(Util::state.exit_code, 0);
}

TEST(Uninstall, FindBestFile) {
  Install_env env;
  write_file("mod/setup-mod.tp2", "x");
  // The first candidate is not at its path, but its bare file name is found in the game folder.
  // That wins over the second candidate, although the second exists exactly where it says.
  EXPECT_EQ(Tpuninstall::find_best_file({"gone/HARNESS.TP2", "mod/setup-mod.tp2"}), "HARNESS.TP2");
  // The file was written in lower case. It is found regardless of case, and the name comes back as
  // the caller spelled it.
  EXPECT_EQ(Tpuninstall::find_best_file({"MOD/SETUP-MOD.TP2"}), "MOD/SETUP-MOD.TP2");
  try {
    // Neither gone/x.tp2 nor plain x.tp2 exists, so there is nothing left to fall back on.
    Tpuninstall::find_best_file({"gone/x.tp2"});
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "TP2 not found!");
  }
}

}  // namespace
