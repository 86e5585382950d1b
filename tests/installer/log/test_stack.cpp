// Stack uninstall and the re-install pass: components installed after the
// one to remove are taken off first and put back afterwards.
#include <gtest/gtest.h>

#include "core/files.hpp"
#include "core/util.hpp"
#include "installer/tpuninstall.hpp"
#include "installer/tpwork_process.hpp"
#include "installer/values/tphelp_engine.hpp"
#include "support/console_capture.hpp"
#include "support/install_env.hpp"
#include "tplang/parsewrappers.hpp"

namespace {

using namespace Fixture;
using Tp::log_status;

// A, B, C (components 1, 2, 3) each append a line to one file.
std::vector<Change> component(int32_t n) {
  // The letter follows from the number: n = 2 gives 'A' + 2 - 1, which is 'B'.
  return {append_change("override/stack.txt", std::string(1, char('A' + n - 1)) + "\n")};
}

// Starts each test with components 1, 2 and 3 installed in that order, so 3 is the newest and the
// shared file reads base, A, B, C. The constructor uses EXPECT_TRUE because the fatal ASSERT
// macros return from the function, which a constructor does not allow.
struct Stack_env : Install_env {
  Stack_env() {
    capture_stdout();
    for (int32_t n : {1, 2, 3}) EXPECT_TRUE(install(n, component(n)));
    captured_stdout();
  }
  // Reduces the log to component and status, in log order, so that a whole log can be compared in
  // one expectation.
  std::vector<std::pair<int32_t, log_status>> log() const {
    std::vector<std::pair<int32_t, log_status>> l;
    for (const auto& e : Tp::the_log) l.emplace_back(e.component, e.status);
    return l;
  }
  // The driver's end of a script: the pass, then the log list replaced.
  std::vector<int32_t> installed_by_pass;
  // Set to false, it makes the install callback report a failure although the component was really
  // installed.
  bool install_says = true;
  // Runs Tpwork::process over the current log with callbacks that install through the fixture,
  // then builds the new log from what it returns and what it collects. Tests call it after an
  // uninstall, to put back the components that came off temporarily.
  void reinstall_pass() {
    Tphelp::init_default_strings();  // the driver's prompts
    Tpwork::reinstaller r;
    r.game = &game();
    r.set_language = [](const Tp::tp_lang*, int32_t) {};
    // Every check passes, so the checks hold no component back from the install callback.
    r.checks = [](const Tp::tp_file&, const Tp::tp_mod&, int32_t, const std::string&) { return true; };
    r.install = [&](const Tp::tp_file&, const Tp::tp_mod&, int32_t n, const std::string&) {
      // Noted before the install runs, so the list gives the order of the attempts, including
      // those reported as failed.
      installed_by_pass.push_back(n);
      // The log is being processed while this callback runs. Whatever install does to it is undone
      // here, since the pass makes its own entries and a second one for the same component would
      // spoil the result.
      auto saved = Tp::the_log;
      const bool ok = install(n, component(n));
      Tp::the_log = std::move(saved);
      return ok && install_says;
    };
    std::vector<Tp::log_entry> collected;
    std::vector<Tp::log_entry> kept = Tpwork::process(Tp::the_log, r, collected);
    // Kept entries come first and collected ones after them, which leaves the re-installed
    // components as the newest in the log.
    kept.insert(kept.end(), collected.begin(), collected.end());
    Tp::the_log = std::move(kept);
  }
};

TEST(Stack, UninstallingTheOldestPutsTheOthersBack) {
  Stack_env env;
  EXPECT_EQ(read_file("Override/Stack.txt"), "base\nA\nB\nC\n");
  capture_stdout();
  EXPECT_TRUE(env.uninstall(1));
  std::string out = captured_stdout();
  // Component 3 lies on top of 2 and must come off first. If the line for 3 is missing, find gives
  // npos, which is less than nothing, so the check fails then too.
  EXPECT_LT(out.find("We must temporarily uninstall [HARNESS.TP2] component 3"),
            out.find("We must temporarily uninstall [HARNESS.TP2] component 2"))
      << out;
  EXPECT_EQ(read_file("Override/Stack.txt"), "base\n");
  EXPECT_EQ(env.log(), (std::vector<std::pair<int32_t, log_status>>{{1, log_status::Permanently_Uninstalled},
                                                                      {2, log_status::Temporarily_Uninstalled},
                                                                      {3, log_status::Temporarily_Uninstalled}}));
  capture_stdout();
  env.reinstall_pass();
  out = captured_stdout();
  // Put back in the reverse of the order they came off: 2 first, then 3, so that B again stands
  // before C in the file.
  EXPECT_EQ(env.installed_by_pass, (std::vector<int32_t>{2, 3}));
  EXPECT_NE(out.find("\nRe-Installing [HARNESS.TP2] component  2 \n"), std::string::npos) << out;
  EXPECT_EQ(read_file("Override/Stack.txt"), "base\nB\nC\n");
  EXPECT_EQ(env.log(), (std::vector<std::pair<int32_t, log_status>>{{1, log_status::Permanently_Uninstalled},
                                                                      {2, log_status::Installed},
                                                                      {3, log_status::Installed}}));
  // And the whole stack comes off again, byte for byte.
  capture_stdout();
  // Removing 2 takes 3 off for a while, and the pass puts it back. Only then is 3 an installed
  // component that the next call can remove.
  EXPECT_TRUE(env.uninstall(2));
  env.reinstall_pass();
  EXPECT_TRUE(env.uninstall(3));
  captured_stdout();
  EXPECT_EQ(read_file("Override/Stack.txt"), "base\n");
  EXPECT_FALSE(Util::file_exists(Install_env::backup_root));
}

// Component 3 is the last one installed, so nothing lies above it and no pass is needed
// afterwards.
TEST(Stack, NewestAloneNeedsNoStack) {
  Stack_env env;
  capture_stdout();
  EXPECT_TRUE(env.uninstall(3));
  const std::string out = captured_stdout();
  EXPECT_EQ(out.find("We must temporarily uninstall"), std::string::npos) << out;
  EXPECT_EQ(read_file("Override/Stack.txt"), "base\nA\nB\n");
}

TEST(Stack, SafeExitRefusesAndTouchesNothing) {
  Stack_env env;
  // Set only after the fixture has installed its three components. Removing 1 would need 3 and 2
  // off first, which this mode refuses before any of them is touched.
  Tpstate::globals.safe_exit = true;
  const Tree before = env.tree();
  const auto log = env.log();
  capture_stdout();
  try {
    env.uninstall(1);
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "Cannot perform stack uninstalls in --safe-exit mode");
  }
  captured_stdout();
  EXPECT_EQ(tree_diff(before, env.tree()), "");
  EXPECT_EQ(env.log(), log);
  // Component 3 would have been the first to come off, so its records show that the walk never
  // began.
  EXPECT_TRUE(Util::file_exists("harness_backup/3/UNINSTALL.3"));
}

TEST(Stack, FailedUndoOnTheWayEndsTheWalk) {
  Stack_env env;
  // B's backup of the file is gone: B cannot be undone.
  Util::my_unlink("harness_backup/2/Stack.txt");
  capture_stdout();
  // The walk goes 3, 2, 1. Undoing 3 works, 2 fails, and 1 is not tried, because its undo would
  // restore the file underneath B's change.
  EXPECT_FALSE(env.uninstall(1));
  const std::string out = captured_stdout();
  EXPECT_NE(out.find("ERROR: This Mod is too old (or too new)"), std::string::npos) << out;
  // C came off for a while; B and A stay.
  EXPECT_EQ(env.log(), (std::vector<std::pair<int32_t, log_status>>{{1, log_status::Installed},
                                                                      {2, log_status::Installed},
                                                                      {3, log_status::Temporarily_Uninstalled}}));
  EXPECT_EQ(Util::state.exit_code, 1);
  capture_stdout();
  // Only component 3 is marked as temporarily uninstalled, so the pass puts back C alone and the
  // file is as it was before the failed attempt.
  env.reinstall_pass();
  captured_stdout();
  EXPECT_EQ(read_file("Override/Stack.txt"), "base\nA\nB\nC\n");
}

TEST(Stack, ReinstallThatDoesNotInstallIsLoggedUninstalled) {
  Stack_env env;
  capture_stdout();
  EXPECT_TRUE(env.uninstall(2));
  // The log follows what the callback reports. Component 3, which came off only for a while,
  // therefore ends up permanently uninstalled like the target 2.
  env.install_says = false;
  env.reinstall_pass();
  captured_stdout();
  EXPECT_EQ(env.log(), (std::vector<std::pair<int32_t, log_status>>{{1, log_status::Installed},
                                                                      {2, log_status::Permanently_Uninstalled},
                                                                      {3, log_status::Permanently_Uninstalled}}));
}

TEST(Stack, LogInconsistencies) {
  Stack_env env;
  capture_stdout();
  // The fixture installs 1 to 3 only, so component 0 has no entry in the log.
  EXPECT_FALSE(env.uninstall(0));
  EXPECT_EQ(captured_stdout(), "uninstall: harness.tp2 0\n"
                               "Internal Error: trying to uninstall non-installed mod component [harness.tp2] 0\n");
  // A script that cannot be read any more keeps the target installed.
  Util::my_unlink(Install_env::script);
  capture_stdout();
  // Component 3 is the newest, so the failure comes from the target itself and not from one above
  // it.
  EXPECT_FALSE(env.uninstall(3));
  EXPECT_NE(captured_stdout().find("ERROR: This Mod is too old (or too new)"), std::string::npos);
  EXPECT_TRUE(Tpstate::already_installed("harness.tp2", 3));
}

}  // namespace
