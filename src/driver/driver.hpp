// The frame of a program run: start-up (banner, option parsing, mode
// choice, game loading), the fixed order of the commands, the end of the
// run, and the exit sequence (timings, exit actions, clean-up, the ENTER
// pause).
#pragma once

#include <string>
#include <vector>

#include "core/case_ins.hpp"
#include "driver/options.hpp"
#include "driver/theout.hpp"

namespace Main {

// The state of one run.
struct Run {
  std::vector<std::string> args;  // the command line, program name first
  Options opt;
  Theout out;
  Myarg::table table;
  std::string base_name;  // SETUP-FOO for C:\mods\setup-foo.exe
  bool pause_at_exit = false;
  // Held from the first installer script to the end of the run (the talk
  // tables are saved last), so that two installs never mix their changes.
  Case_ins::Fd folder_lock;
};

// Runs the program on the command line args and gives the process's exit
// code. Ends of the run that leave at once (option errors, --exit, the
// prompt) give their code without the exit sequence.
int entry(const std::vector<std::string>& args);
// For the end of the process: the loaded game is left to the system, which
// takes back its memory as a whole, instead of being freed table by table.
void keep_game_at_exit();

// Start-up, the commands and the end of run. Throws Exit_now for the early
// ends.
void main(Run& r);

// Setup mode (the program's base name holds "SETUP"), run after parsing:
// pause at exit; unless --nogame, read and write dialog.tlk and dialogf.tlk
// of the current folder; log to <BASE>.DEBUG.
void auto_mode(Run& r);

// The commands in their fixed order, against the loaded game.
void run_commands(Run& r, Load::game& g);
// Saving the talk tables and releasing what the game layer holds.
void end_of_run(Run& r, Load::game& g);
// The new strings appended, the --tlkmerge tables merged, the talk tables
// saved: at the end of the run, and when an installer script failed.
void save_talk_tables(Run& r, Load::game& g);

// The exit sequence after main: timings, exit actions, the added-spell
// clean-up, closing the log, the pause. Gives the exit code.
int exit_sequence(Run& r);

// The base name: file name without folder and extension, upper-cased.
std::string base_name_of(const std::string& program);
// Whether a version number is a stable release (a multiple of 100).
bool is_stable_version(const std::string& version);
// A typed command line cut into arguments: blanks separate, double or
// single quotes group (and are removed); backslashes are plain characters.
std::vector<std::string> split_command_line(const std::string& line);
// Runs this program's own executable with the arguments (args[0] is the
// name it sees) without a shell, waits, and gives its exit status (128 +
// the signal when a signal ended it).
int run_self(const std::vector<std::string>& args);

}  // namespace Main
