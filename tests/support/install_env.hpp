// A test harness for installing and uninstalling components without the
// component loop: a small game in a temporary folder (the current folder
// while the scope lives), a script "harness.tp2" whose components the
// uninstaller can read, and components made of changes that go through the
// same layers as the installer's actions (backup-layer writes, MOVE
// records, Dc::set_string), installed with the component loop's order of
// records, log entry and roll-back.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/load.hpp"
#include "installer/state/tpstate.hpp"
#include "support/file_helpers.hpp"
#include "support/value_env.hpp"

namespace Fixture {

// One change of a harness component.
using Change = std::function<void(Load::game&)>;
// Writes the file through the backup layer (as COPY does).
Change write_change(std::string path, std::string bytes);
// Appends text to the file's contents (written through the backup layer).
Change append_change(std::string path, std::string text);
// Records and performs a rename (as MOVE does).
Change move_change(std::string from, std::string to);
// STRING_SET of index to text, on both talk tables.
Change strset_change(int32_t index, std::string text);
// Rewrites chitin.key without the resource NAME.EXT (as DISABLE_FROM_KEY).
Change drop_from_key_change(std::string resource);
// Fails (a component whose later action fails).
Change fail_change();

// Every file under a folder (relative path -> bytes), some top-level names
// left out.
using Tree = std::map<std::string, std::string>;
Tree snapshot(const std::string& dir, const std::vector<std::string>& skip = {});
// The names whose bytes differ ("" when none), for failure messages.
std::string tree_diff(const Tree& a, const Tree& b);

class Install_env {
 public:
  // The default game (Fixture::default_game) with dialogf.tlk, both talk
  // tables of five entries, written once by our writer so that a table
  // saved after an undo can be compared byte for byte, and the loose files
  // Override/Base.itm, Data/Extra/Base.itm, "Override/My File.txt",
  // Override/Chain.txt and Override/Stack.txt ("base\n").
  Install_env();
  ~Install_env();
  Install_env(const Install_env&) = delete;
  Install_env& operator=(const Install_env&) = delete;

  Load::game& game() { return *Load::state.current_game; }
  const std::string& dir() const { return dir_.path(); }
  static constexpr const char* script = "harness.tp2";
  static constexpr const char* backup_root = "harness_backup";

  // Installs component n as the component loop does: backup folder, with
  // --safe-exit the log saved first with its entry, the changes, the
  // STRING_SET records, the talk tables saved (as the driver does at the end
  // of a run), the log entry. A failing change rolls the component back;
  // false then.
  bool install(int32_t n, const std::vector<Change>& changes);
  // Tpuninstall::uninstall of component n (interactive), then the talk
  // tables saved.
  bool uninstall(int32_t n);
  void save_tlks();
  // Arms the file layer's hook: the k-th change from now fails (Sys_error
  // "No space left on device"), or, with exit_at, ends the process there;
  // k = 0 only counts. changes() is the count so far.
  static void fault_at(int k, bool exit_at = false);
  static int changes();
  static void no_fault();
  // A new process's view: the log read again, the game loaded again.
  void reload();

  // The game's files and talk tables, without the backup folder, the log
  // and the script.
  Tree tree() const;

 private:
  Value_env values_;
  Temp_dir dir_;
  std::string old_cwd_;
  Tpstate::tpstate_globals globals_;
  std::unique_ptr<Load::game> old_game_;
};

}  // namespace Fixture
