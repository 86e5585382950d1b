// Fault injection: the file layer fails, or the process ends, at each
// change of a small component's install or uninstall in turn; whatever
// happens, an uninstall gives the game back byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/files.hpp"
#include "core/util.hpp"
#include "installer/state/tplog.hpp"
#include "installer/tpuninstall.hpp"
#include "tplang/parsewrappers.hpp"
#include "support/console_capture.hpp"
#include "support/install_env.hpp"

namespace {

using namespace Fixture;

std::vector<Change> small_component() {
  return {write_change("override/base.itm", "new item"), write_change("override/new.itm", "made"),
          move_change("override/chain.txt", "override/moved.txt"), strset_change(1, "uno"),
          drop_from_key_change("PLAIN.2DA"), write_change("override/base.itm", "newer item")};
}

// The number of file changes of a whole install and of its uninstall.
std::pair<int, int> count_changes() {
  Install_env env;
  capture_stdout();
  Install_env::fault_at(0);
  EXPECT_TRUE(env.install(0, small_component()));
  const int install = Install_env::changes();
  Install_env::fault_at(0);
  EXPECT_TRUE(Tpuninstall::uninstall(env.game(), Parsewrappers::handle_tp2_filename, Install_env::script, 0, true));
  const int uninstall = Install_env::changes();
  Install_env::no_fault();
  captured_stdout();
  return {install, uninstall};
}

TEST(Faults, FailureAtEachWriteRollsBack) {
  const int n = count_changes().first;
  ASSERT_GT(n, 20);
  for (int k = 1; k <= n; ++k) {
    SCOPED_TRACE(k);
    Install_env env;
    const Tree before = env.tree();
    capture_stdout();
    Install_env::fault_at(k);
    EXPECT_FALSE(env.install(0, small_component()));
    Install_env::no_fault();
    const std::string out = captured_stdout();
    EXPECT_EQ(tree_diff(before, env.tree()), "") << out;
    EXPECT_TRUE(Tp::the_log.empty());
  }
}

// Runs the install in a child process that ends at the k-th change.
void install_killed_at(Install_env& env, int k) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Install_env::fault_at(k, true);
    env.install(0, small_component());
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
}

TEST(Faults, KilledSafeExitInstallIsUninstalledByteExact) {
  const int n = count_changes().first;
  for (int k = 1; k <= n + 1; ++k) {
    SCOPED_TRACE(k);
    Install_env env;
    Tpstate::globals.safe_exit = true;
    const Tree before = env.tree();
    capture_stdout();
    install_killed_at(env, k);
    // The next run: the log as saved, the game as left.
    env.reload();
    if (Tpstate::already_installed(Install_env::script, 0)) {
      EXPECT_TRUE(env.uninstall(0));
    }
    Tpstate::save_log(env.game());
    const std::string out = captured_stdout();
    EXPECT_EQ(tree_diff(before, env.tree()), "") << out;
  }
}

TEST(Faults, KilledInstallLosesNoOriginalByte) {
  const int n = count_changes().first;
  for (int k = 1; k <= n; ++k) {
    SCOPED_TRACE(k);
    Install_env env;
    const Tree before = env.tree();
    capture_stdout();
    install_killed_at(env, k);
    captured_stdout();
    const Tree now = env.tree();
    const Tree backups = snapshot(env.dir() + "/" + Install_env::backup_root);
    for (const auto& [name, bytes] : before) {
      // The talk tables' old entries are kept as records, not as copies.
      if (name == "Dialog.TLK" || name == "DialogF.TLK") continue;
      // In place, moved (MOVE records say where), or copied to the backups.
      bool kept = false;
      for (const auto& [f, b] : now) kept = kept || b == bytes;
      for (const auto& [f, copy] : backups) kept = kept || copy == bytes;
      EXPECT_TRUE(kept) << name;
    }
    // No game file is left half-written: each one is old or new whole.
    for (const auto& [name, bytes] : now) {
      if (name.find(".lurmo-") != std::string::npos) continue;
      if (name == "Override/Base.itm") {
        EXPECT_TRUE(bytes == "base item" || bytes == "new item" || bytes == "newer item") << bytes;
      }
    }
  }
}

TEST(Faults, FailedUndoKeepsEntryAndRecordsForASecondTry) {
  const int n = count_changes().second;
  ASSERT_GT(n, 5);
  for (int k = 1; k <= n; ++k) {
    SCOPED_TRACE(k);
    Install_env env;
    const Tree before = env.tree();
    capture_stdout();
    ASSERT_TRUE(env.install(0, small_component()));
    // The talk tables are saved by the driver after the run, outside this.
    Install_env::fault_at(k);
    const bool first =
        Tpuninstall::uninstall(env.game(), Parsewrappers::handle_tp2_filename, Install_env::script, 0, true);
    Install_env::no_fault();
    env.save_tlks();
    if (!first) {
      EXPECT_TRUE(Tpstate::already_installed(Install_env::script, 0));
      EXPECT_TRUE(Util::is_directory("harness_backup/0"));
      EXPECT_EQ(Util::state.exit_code, 1);
      EXPECT_TRUE(env.uninstall(0));
      EXPECT_FALSE(Util::file_exists(Install_env::backup_root));
    }
    const std::string out = captured_stdout();
    EXPECT_EQ(tree_diff(before, env.tree()), "") << out;
    EXPECT_FALSE(Tpstate::already_installed(Install_env::script, 0));
  }
}

}  // namespace
