// Installer-script runs of the driver: finding the mod's script in setup
// mode, running every queued script through the installer, and the result
// lines printed at the end of the run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "gamedata/load.hpp"
#include "tplang/tp.hpp"

namespace Main {

// <mod> of a base name: the text between its first and second "-" (a "-"
// at the very start skipped); empty without "-".
std::string mod_of_base(const std::string& base);
// The scripts setup mode tries, in order: <BASE>.TP2, <mod>.TP2,
// <mod>/<BASE>.TP2, <mod>/<mod>.TP2; with an empty <mod> only <BASE>.TP2.
std::vector<std::string> setup_candidates(const std::string& base);
// Puts the first candidate that exists at the front of the script list, or
// says none was found (exit code 1).
void try_it(Run& r, const std::vector<std::string>& candidates);
// Setup mode's search for the script: none when the command line names one.
void find_setup_script(Run& r);

// Takes the lock of the folder that the installer works in (the current
// folder: its log, its backups, the files the components write), for the
// rest of the run; a second installer run there refuses to start (exit
// code 1). Temporaries that killed runs left beside the log go then: no
// other run can be writing them.
void lock_game_folder(Run& r);

// The installer settings of the command line handed to the installer.
void apply_installer_options(const Options& o);
// Runs every queued installer script (step 38 of the command order). When
// a script fails, the talk tables are saved before the failure goes on.
void run_installer_scripts(Run& r, Load::game& g);

// Without --tlkout or --ftlkout, a run with installer scripts (or a
// --process-script batch) writes the talk tables it reads, as setup mode
// does, and says so: a component must never name a string that was not
// saved.
void default_talk_table_outputs(Run& r, const Load::game& g);

// The pieces of a script run, shared with the batch installs of
// --process-script:
// Runs the script at path, parsed, through run. A missing script is
// reported and passed over (exit code 1); a failure is reported with the
// path and goes on.
void run_script_file(const std::string& path, const std::function<void(const Tp::tp_file&)>& run);
// Runs the scripts of the installer-script queue, first in first out, also
// those queued while one runs.
void run_queue(Load::game& g);
// After a failed script: the talk tables are saved with what the
// components did to them (a failure to save is reported, not raised).
void keep_talk_tables(Run& r, Load::game& g);

// The installer's result lines, oldest first.
void print_results();

}  // namespace Main
