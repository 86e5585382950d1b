// Action lists run on a game folder, for tests: a game built by
// Fixture::build_game in a temporary folder that is the current folder
// while the environment lives, a component backup folder, the five
// component variables, stand-in library texts, a fake UNINSTALL hook over a
// log list, and fresh settings of every module actions read and write.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/files.hpp"
#include "installer/actions/tpaction.hpp"
#include "installer/state/tpstate.hpp"
#include "support/file_helpers.hpp"
#include "support/game_builder.hpp"
#include "support/value_env.hpp"

namespace Fixture {

class Action_env {
 public:
  // The game is built and loaded (the current game while the environment
  // lives); the backup of component `component` goes
  // to backup/<component>.
  explicit Action_env(const Game_spec& spec = default_game(), int component = 0);
  ~Action_env();
  Action_env(const Action_env&) = delete;
  Action_env& operator=(const Action_env&) = delete;

  Load::game& game() { return *game_; }
  Tpaction::context& context() { return ctx_; }
  Tp::tp_file& script() { return tp_; }
  const std::string& dir() const { return dir_.path(); }
  std::string backup_root() const { return "backup"; }
  int component() const { return component_; }

  // Parses a TPA text and runs its actions in order, console output
  // captured; a failure propagates (after the action's own messages).
  void run(const std::string& tpa);
  // The same, answering the failure's text, or "" on success.
  std::string run_failing(const std::string& tpa);
  // Console output of the last run.
  const std::string& printed() const { return printed_; }

  // The fake UNINSTALL hook: the calls it saw, and its answer.
  std::vector<std::pair<std::string, int32_t>> uninstall_calls;
  bool uninstall_answer = true;

  // Every regular file under the game folder (the backup folder left out),
  // path relative to it -> bytes.
  std::map<std::string, std::string> snapshot() const;

 private:
  Value_env values_;
  Temp_dir dir_;
  std::string cwd_;
  int component_;
  Tp::installer_flags flags_;
  Tpstate::tpstate_globals globals_;
  std::unique_ptr<Load::game> saved_game_;  // the current game before this one
  Load::game* game_ = nullptr;
  Tp::tp_file tp_;
  Tpaction::context ctx_;
  std::string printed_;
};

// Undoes the records of component n under root, newest first: moves are
// moved back, backed-up files restored and files that did not exist
// deleted. Closes the component's record files first.
void undo_records(const std::string& root, int n);

}  // namespace Fixture
