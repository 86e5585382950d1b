// Undoing installed components from their record files: restoring the game
// files they changed, moving back what they moved, putting back replaced
// talk-table strings, running their uninstall commands; and uninstalling a
// logged component with everything installed after it (the stack).
//
// Every undo step keeps its records until it has fully succeeded, so an
// undo that fails (or is killed) can simply be run again to finish it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "gamedata/load.hpp"
#include "tplang/tp.hpp"

namespace Tpuninstall {

// Reads another installer script (Parsewrappers::handle_tp2_filename).
using script_reader = std::function<Tp::tp_file(const std::string&)>;

// The step names ("MOVE", "STRSET", "COPY", "AT") in the order the script's
// UNINSTALL_ORDER asks, the others after them in the default order. Failure
// on an unknown or repeated word.
std::deque<std::string> validate_uninstall_order(const Tp::tp_file& tp);

// Undoes component n of tp (path names it in messages; lang_dir becomes
// LANGUAGE). True when every step succeeded; a failure is printed, raises
// the error flag (exit code 1) and leaves the records of the failed step
// for a later undo.
bool uninstall_tp2_component(Load::game& g, const Tp::tp_file& tp, const std::string& path, int32_t n,
                             bool interactive, const std::string& lang_dir);

// Writes the game's list of replaced strings to the UNSETSTR record at path
// when it is not empty, then empties the list. False when the record could
// not be written: the list is kept then, for another try.
bool record_strset_uninstall_info(Load::game& g, const std::string& path);
// The STRSET step on one UNSETSTR record; false when it failed (records kept).
bool uninstall_strset(Load::game& g, const std::string& path);
// Runs the uninstall commands of the script's ALWAYS flags and of m.
void handle_at_uninstall(const Tp::tp_file& tp, const Tp::tp_mod& m, bool run_plain, bool run_interactive,
                         Load::game& g);

// Uninstalls a logged component, the components installed after it first
// (temporarily). True when it was removed. Raises "Cannot perform stack
// uninstalls in --safe-exit mode" before anything is removed.
bool uninstall(Load::game& g, const script_reader& reader, const std::string& script, int32_t n,
               bool interactive);
// The same with the current game, the script parser and the interactive
// flag of the installer state: the UNINSTALL action's form.
bool uninstall(const std::string& script, int32_t n);

// Makes a temporary removal permanent: runs the interactive uninstall
// commands and drops the ARGS and READLN records.
void temp_to_perm_uninstalled(const std::string& script, int32_t n, const script_reader& reader, Load::game& g);

// The first name that exists (or whose base name exists in the current
// folder); Failure "TP2 not found!".
std::string find_best_file(const std::vector<std::string>& names);

// The roll-back of a component whose installation failed; the component is
// never logged. A finished roll-back takes the component's folder with it
// (the answers too); when the undo does not finish, its records stay, with
// an ERROR saying so, for the next run to finish. True when it finished.
bool roll_back(Load::game& g, const Tp::tp_file& tp, const std::string& path, int32_t n, bool interactive,
               const std::string& lang_dir);

// Before a script's components are handled: every component of its backup
// folder with records but no log entry (an installation killed before the
// log listed it) is undone from those records, newest first, saying so, so
// that its half-installed files are never taken for originals. An undo that
// does not finish keeps its records for the next run, as a failed roll-back
// does.
void restore_interrupted(Load::game& g, const Tp::tp_file& tp, const std::string& path, int32_t lang_index,
                         bool interactive);

// Before component n of a script is installed: a non-empty UNINSTALL record
// in its folder that the log does not account for (an interrupted install
// without --safe-exit) is moved aside with its sister records, warning, so
// that the new install does not truncate them.
void set_aside_unlogged_records(const std::string& backup_root, const std::string& script, int32_t n);

}  // namespace Tpuninstall
