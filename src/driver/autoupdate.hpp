// Auto-update: mods ship copies of the program named setup-<mod>, so a
// game folder holds copies of several ages. Every copy in the current
// folder is kept at the newest version found there: the newest bytes are
// written over the older copies, and an older running copy hands its run
// over to the newest one (verify_latest), which writes itself over the
// older copy's file and starts that file again (self).
//
// Only files that prove to be copies (Arch::read_copy) are listed, asked
// for their version, written or started; a copy whose version cannot be
// told is listed and left alone. Copies are replaced through a synced
// temporary file renamed over the old one and read back, never deleted
// first, and started as ./<name> with an argument vector, never through a
// shell or the PATH.
//
// The wire format of the hand-over is the environment: the older copy
// starts the newer one with "lurmoautoupdate=<its own name>" and
// "lurmoautoupdatesilent=<1|0>" placed before its own environment.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace Autoupdate {

struct Settings {
  // Cleared by --noselfupdatemsg; passed on as lurmoautoupdatesilent, so
  // clearing it makes a newer copy whose restart fails print the RE-RUN
  // notice.
  bool selfupdate_msg = true;
  // How long a copy may take to tell its version.
  std::chrono::milliseconds query_time_limit = std::chrono::seconds(10);
};
inline Settings settings;

struct Copy {
  std::string name;
  int version;  // -1 when the copy did not tell it
};

// The copies in the current folder with their versions, highest first (a
// stable sort of the folder's copies in reverse listing order followed by
// the running program when its own name has the copy form). Each distinct
// content is asked once, printing " version = N" after the query line.
// Fails when the running program's own file cannot be read; a folder that
// cannot be listed gives what was found so far.
std::vector<Copy> get_version_list();

// The older copy's side, for setup mode and --update-all: writes the
// newest copy's bytes over every copy of another known version (each
// "Copying" line ends in true or false), then, when the running copy is
// older than the newest and restart_allowed, replaces the process by the
// newest copy with the hand-over environment (no return). Returns when
// nothing is to be done or restarting is not allowed; raises (an Exn) when
// the own file or the newest copy cannot be read, or when starting the
// newest copy fails.
void verify_latest(bool restart_allowed);

// The newer copy's side, at start-up. Raises Not_found, to be ignored,
// when lurmoautoupdate is unset or empty. Otherwise it never returns: it
// writes its own bytes over the named copy (unless they are there already),
// reads them back, and replaces the process by that copy without the
// hand-over variables. Every failure ends the run with exit code 3
// (Main::Exit_now) and an ERROR line: a name that is not a copy in the
// current folder at once; a failed write or restart after the RE-RUN
// notice, unless lurmoautoupdatesilent is set and not "0".
void self();

}  // namespace Autoupdate
