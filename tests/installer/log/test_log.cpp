// The installation log: its text (both forms), reading it back, and the
// log questions that depend on the order of entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/files.hpp"
#include "core/util.hpp"
#include "installer/state/tplog.hpp"
#include "installer/state/tpstate.hpp"
#include "support/console_capture.hpp"
#include "support/file_helpers.hpp"
#include "support/value_env.hpp"
#include "tplang/parsewrappers.hpp"

namespace {

using namespace Fixture;
using Tp::log_status;

// Checks the installation log as text and as a list: writing it in the long and the quick form,
// saving and loading it, setting an unreadable one aside, and answering questions that depend on
// the order of entries. Log_env moves each of its tests into a temporary directory holding two
// scripts and a translation file, which the long form reads to name the components. The LogQueries
// tests need no files and work on global state directly. Tp::the_log, the quick-log flag and
// Tpstate::globals outlive a single test, so tests fill or restore what they use.
struct Log_env : ::testing::Test {
  Value_env values;
  Temp_dir dir;
  std::string old_cwd;
  Load::game g;
  // Taken when the fixture is constructed, before a test body can change the flag, so TearDown can
  // put the earlier value back.
  bool quick = Tp::flags.quick_log;
  void SetUp() override {
    old_cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    // File names looked up under the old directory don't hold in the new one, so the cache is
    // dropped after each change of directory, here and in TearDown.
    Case_ins::forget_cache();
    g.dialog = Tlk::tlk_table{Tlk::tlk_entry{0, "", 0, 0, "zero"}};
    // The line breaks inside the version, component and group names are there on purpose: a log
    // entry must stay on one line, so the version has to come out as "v1 2". Third answers to its
    // designated number 5, not to its position. The translation file of the second language is
    // never written.
    write_file("mod/setup-mod.tp2",
               "BACKUP ~mod/backup~ AUTHOR ~me~\n"
               "VERSION ~v1\r\n2~\n"
               "LANGUAGE ~English~ ~english~ ~mod/english/setup.tra~\n"
               "LANGUAGE ~Other~ ~other~ ~mod/missing.tra~\n"
               "BEGIN @1\n"
               "BEGIN ~Two\nlines~ SUBCOMPONENT ~Gr\noup~\n"
               "BEGIN ~Third~ DESIGNATED 5\n");
    write_file("mod/english/setup.tra", "@1 = ~First from tra~\n");
    write_file("plain.tp2", "BACKUP ~b~ AUTHOR ~a~\nBEGIN ~Plain~\n");
  }
  void TearDown() override {
    Tp::flags.quick_log = quick;
    // TearDown runs before the members are destroyed, so the process has left the temporary
    // directory by the time dir goes away.
    std::filesystem::current_path(old_cwd);
    Case_ins::forget_cache();
  }
  std::string text(const std::vector<Tp::log_entry>& entries, bool with_header = true) {
    // The caches are new for each call, so a text never depends on scripts read by an earlier one.
    Tpstate::script_cache scripts;
    Tpstate::tra_cache tras;
    return Tpstate::sprintf_log(g, Parsewrappers::handle_tp2_filename, Parsewrappers::get_tra_list_filename, entries,
                                scripts, tras, false, with_header);
  }
};

// The rows cover one script spelled in two letter cases, a cached name, a permanently uninstalled
// component, a script that doesn't exist, a component number its script lacks, and a component
// without a version.
const std::vector<Tp::log_entry> entries = {
    {"mod/setup-mod.tp2", 0, 0, std::nullopt, log_status::Installed},
    {"MOD/SETUP-MOD.TP2", 0, 1, std::string("cached"), log_status::Installed},
    {"mod/setup-mod.tp2", 1, 5, std::nullopt, log_status::Permanently_Uninstalled},
    {"gone.tp2", 0, 0, std::nullopt, log_status::Installed},
    {"plain.tp2", 0, 7, std::nullopt, log_status::Installed},
    {"plain.tp2", 0, 0, std::nullopt, log_status::Installed},
};

TEST_F(Log_env, LongFormExact) {
  capture_stdout();
  const std::string t = text(entries);
  captured_stdout();
  EXPECT_EQ(t,
            "// Log of Currently Installed Lurmo Mods\n"
            "// The top of the file is the 'oldest' mod\n"
            "// ~TP2_File~ #language_number #component_number // [Subcomponent Name -> ] Component Name [ : Version]\n"
            "~MOD/SETUP-MOD.TP2~ #0 #0 // First from tra: v1 2\n"
            "~MOD/SETUP-MOD.TP2~ #0 #1 // Gr oup -> Two lines: v1 2\n"
            "// Recently Uninstalled: ~MOD/SETUP-MOD.TP2~ #1 #5 // Third: v1 2\n"
            "~GONE.TP2~ #0 #0 // ??? -> ???: ???\n"
            "~PLAIN.TP2~ #0 #7 // ??? -> ???: ???\n"
            "~PLAIN.TP2~ #0 #0 // Plain\n");
  // Every path pops the translation table it pushed.
  EXPECT_EQ(Dc::state.trans_stack.size(), 1u);
}

TEST_F(Log_env, EachScriptAndTranslationIsReadOnce) {
  std::map<std::string, int> reads;
  Tpstate::script_cache scripts;
  Tpstate::tra_cache tras;
  std::vector<Tp::log_entry> l;
  // Fifty entries alternate between components 0 and 1, so both the script and its translation are
  // needed again and again.
  for (int i = 0; i < 50; ++i) l.push_back({"MOD/SETUP-MOD.TP2", 0, i % 2, std::nullopt, log_status::Installed});
  capture_stdout();
  Tpstate::sprintf_log(
      g, [&](const std::string& p) { ++reads[p]; return Parsewrappers::handle_tp2_filename(p); },
      [&](const std::string& p) { ++reads[p]; return Parsewrappers::get_tra_list_filename(p); }, l, scripts, tras,
      false, true);
  captured_stdout();
  // Comparing the whole map also catches a read of some other path, or of the same file under
  // another spelling.
  EXPECT_EQ(reads, (std::map<std::string, int>{{"MOD/SETUP-MOD.TP2", 1}, {"mod/english/setup.tra", 1}}));
}

TEST_F(Log_env, QuickFormAndTemporaryEntries) {
  Tp::flags.quick_log = true;
  std::vector<Tp::log_entry> l = entries;
  // A temporarily uninstalled entry should not reach a saved log: it is reported on the console
  // and left out of the text, while the other entries are still written.
  l.push_back({"plain.tp2", 0, 0, std::nullopt, log_status::Temporarily_Uninstalled});
  capture_stdout();
  const std::string t = text(l);
  EXPECT_EQ(captured_stdout(), "Internal Error: saving a log with temporarily uninstalled module ~PLAIN.TP2~ #0 #0\n");
  EXPECT_EQ(t,
            "// Log of Currently Installed Lurmo Mods\n"
            "// The top of the file is the 'oldest' mod\n"
            "// ~TP2_File~ #language_number #component_number\n"
            "~MOD/SETUP-MOD.TP2~ #0 #0\n"
            "~MOD/SETUP-MOD.TP2~ #0 #1\n"
            "// Recently Uninstalled: ~MOD/SETUP-MOD.TP2~ #1 #5\n"
            "~GONE.TP2~ #0 #0\n"
            "~PLAIN.TP2~ #0 #7\n"
            "~PLAIN.TP2~ #0 #0\n");
  EXPECT_EQ(text({}, true), t.substr(0, t.find("~MOD")));  // the three header lines alone
}

TEST_F(Log_env, SavedLogReadsBackAsTheSameEntries) {
  for (bool q : {false, true}) {
    Tp::flags.quick_log = q;
    Tp::the_log = entries;
    capture_stdout();
    Tpstate::save_log(g);
    Parsewrappers::load_log();
    captured_stdout();
    std::vector<std::tuple<std::string, int32_t, int32_t>> got, want;
    for (const auto& e : Tp::the_log) {
      got.emplace_back(e.path, e.language, e.component);
      // Uninstalled entries are written as comment lines, so loading skips them: of the six
      // entries, five come back.
      EXPECT_EQ(e.status, log_status::Installed);
    }
    // Paths are saved in upper case, so the expected ones are folded before they are compared.
    for (const auto& e : entries)
      if (e.status == log_status::Installed) want.emplace_back(Case_ins::fold(e.path), e.language, e.component);
    EXPECT_EQ(got, want) << q;
  }
}

TEST_F(Log_env, SaveReplacesAStaleTemporary) {
  write_file(".lurmo-999999999-0.tmp", "a log cut short");
  // Even an empty log is written with its header, which is what the check on the first nine
  // characters relies on.
  Tp::the_log = {};
  capture_stdout();
  Tpstate::save_log(g);
  captured_stdout();
  EXPECT_FALSE(Util::file_exists(".lurmo-999999999-0.tmp"));
  EXPECT_EQ(read_file("Lurmo.log").substr(0, 9), "// Log of");
}

TEST_F(Log_env, UnreadableLogIsKeptAside) {
  // "#zero" is not a number, so the log can't be parsed. The first name for setting it aside is
  // already taken, so it must go to the one ending in .1 without overwriting the older file.
  write_file("Lurmo.log", "~A.TP2~ #0 #zero\n");
  write_file("Lurmo.log.unreadable", "an older one");
  capture_stdout();
  Parsewrappers::load_log();
  const std::string out = captured_stdout();
  EXPECT_TRUE(Tp::the_log.empty());
  EXPECT_EQ(read_file("Lurmo.log.unreadable.1"), "~A.TP2~ #0 #zero\n");
  EXPECT_EQ(read_file("Lurmo.log.unreadable"), "an older one");
  EXPECT_NE(out.find("[Lurmo.log.unreadable.1]"), std::string::npos) << out;
}

TEST_F(Log_env, PrintLog) {
  // Unlike the saved log, this listing shows paths as they stand and includes temporarily
  // uninstalled entries. Numbers are padded to two places, and a name is added only when one is
  // cached.
  Tp::the_log = {entries[0], entries[1], {"X.TP2", 2, 13, std::nullopt, log_status::Temporarily_Uninstalled}};
  capture_stdout();
  Tpstate::print_log();
  EXPECT_EQ(captured_stdout(),
            "mod/setup-mod.tp2  0  0 Installed \n"
            "MOD/SETUP-MOD.TP2  0  1 Installed ~cached~\n"
            "X.TP2  2 13 Temporarily_Uninstalled \n");
}

TEST(LogQueries, SafeToHandle) {
  Value_env env;
  const auto I = log_status::Installed, T = log_status::Temporarily_Uninstalled,
             P = log_status::Permanently_Uninstalled;
  struct row {
    std::vector<std::pair<int32_t, log_status>> log;  // of M.TP2, oldest first
    bool safe_exit;
    int32_t n;
    bool safe;
  };
  // In the seventh row component 1 was removed and installed again, and 2 came after that, so 1 is
  // not safe. In the last row the newest entry of 1 is its removal, with nothing installed after
  // it, so the later install of 0 over the older entry doesn't matter.
  const row rows[] = {
      {{{0, I}, {1, I}, {2, I}}, true, 2, true},    // the newest
      {{{0, I}, {1, I}, {2, I}}, true, 0, false},   // something installed after it
      {{{0, I}, {1, I}, {2, I}}, false, 0, true},   // only --safe-exit asks
      {{{0, I}, {1, I}}, true, 9, true},            // not installed
      {{{0, I}, {1, I}, {2, P}}, true, 1, true},    // newer ones gone for good
      {{{0, I}, {1, I}, {2, T}}, true, 1, true},    // or for a while
      {{{0, I}, {1, P}, {1, I}, {2, I}}, true, 1, false},
      {{{1, I}, {0, I}, {1, P}}, true, 1, true},    // its newest entry comes first
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    Tp::the_log.clear();
    for (const auto& [c, s] : rows[i].log) Tp::the_log.push_back({"M.TP2", 0, c, std::nullopt, s});
    Tpstate::globals.safe_exit = rows[i].safe_exit;
    // "setup-m.tp2" must find the entries of M.TP2: the setup- prefix and the letter case don't
    // count.
    EXPECT_EQ(Tpstate::safe_to_handle("setup-m.tp2", rows[i].n), rows[i].safe) << i;
  }
  Tpstate::globals.safe_exit = false;
}

TEST(LogQueries, AnyInstalledAndLanguage) {
  Value_env env;
  Tp::the_log = {{"A.TP2", 3, 0, std::nullopt, log_status::Permanently_Uninstalled},
                       {"A.TP2", 1, 1, std::nullopt, log_status::Temporarily_Uninstalled},
                       {"A.TP2", 2, 2, std::nullopt, log_status::Installed},
                       {"B.TP2", 0, 0, std::nullopt, log_status::Permanently_Uninstalled}};
  // A leading directory is ignored as well, and one installed entry is enough despite the
  // uninstalled ones before it.
  EXPECT_TRUE(Tpstate::any_installed("x/setup-a.tp2"));
  EXPECT_FALSE(Tpstate::any_installed("b.tp2"));
  // The permanently uninstalled entry with language 3 is passed over, but the temporarily
  // uninstalled one counts, so its 1 wins over the 2 that comes later.
  EXPECT_EQ(Tpstate::installed_lang_index("a.tp2"), 1);
  EXPECT_EQ(Tpstate::installed_lang_index("b.tp2"), std::nullopt);
}

TEST(LogQueries, StringsPrintedAtExit) {
  Value_env env;
  auto saved = std::move(Tpstate::globals.strings_to_print_at_exit);
  // A vector that has been moved from has no promised contents, so it is cleared explicitly.
  Tpstate::globals.strings_to_print_at_exit.clear();
  Tpstate::append_to_strings_to_print_at_exit("SUCCESSFULLY INSTALLED", "A");
  Tpstate::append_to_strings_to_print_at_exit("SUCCESSFULLY INSTALLED", "B");
  Tpstate::append_to_strings_to_print_at_exit("NOT INSTALLED DUE TO ERRORS", "A");
  // A name is kept under its latest heading only: A leaves the success line, where B remains, and
  // the new heading goes in front.
  EXPECT_EQ(Tpstate::globals.strings_to_print_at_exit,
            (std::vector<std::pair<std::string, std::string>>{{"NOT INSTALLED DUE TO ERRORS", "A"},
                                                              {"SUCCESSFULLY INSTALLED", "B"}}));
  Tpstate::globals.strings_to_print_at_exit = std::move(saved);
}

}  // namespace
