// Host layer: what is particular to the operating system, kept apart from
// the rest of the program. On this host there is no registry (every game is
// "not registered", answered by "."), no user-account control, and child
// processes are started without a shell from an argument vector.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Arch {

// The host command that opens a file with the program registered for it.
inline constexpr char view_command[] = "xdg-open";

// The separator written into folder paths stored in game files (BIFF paths
// in the KEY index). The games read "\" on every host, so it stays "\".
inline constexpr char path_separator[] = "\\";

// Matches a line of a game's .ini file naming a CD or hard-disk folder
// ("CD1=...", "HD0=...") and captures the folder after "=".
inline constexpr char cd_path_regexp[] = "^[CH]D[0-9]+.*=\\([^\r\n]*\\)";

// Separator conversions. Host paths and command lines use "/", so both give
// the host's form: every "\" becomes "/" (commands that must keep their
// backslashes are run with the exact flag and never come here).
std::string slash_to_backslash(std::string_view path);
std::string backslash_to_slash(std::string_view path);

// Turns the installer language's view commands into view_command: a
// leading NOTEPAD, EXPLORER or VIEW word (any case) followed by a blank, the
// end, or ".exe" (any case, taken with the word). With skip, a command that
// was such a view command becomes "" (nothing is run); other commands are
// returned unchanged.
std::string handle_view_command(std::string_view command, bool skip);

// ---- Child processes ---------------------------------------------------------
//
// Every child process is started by spawn() and so under one policy: it
// gets the three descriptors given as its standard input, output and error
// and no other descriptor of the parent (a stray copy of a pipe end would
// keep the parent waiting for an end of input that never comes); signals
// are blocked for none and at their default action (what the parent
// ignores is not the child's business); it runs in the current folder.
// The parent's standard streams are flushed first, and the folder cache
// of Case_ins is dropped at the start and again when the child is waited
// for: a child may change any folder, in ways timestamps cannot show.

struct Child {
  std::string program;            // run as given: no PATH search, no shell
  std::vector<std::string> args;  // args[0] is the child's own name (program when empty)
  std::optional<std::vector<std::string>> env;  // exactly these "NAME=value" items, else the parent's
  int stdin_fd = 0, stdout_fd = 1, stderr_fd = 2;
  // A process group of its own, so that the whole child (a script and
  // what it starts) can be stopped at once; otherwise it shares the
  // console's, and so the user's Ctrl-C.
  bool own_group = false;
};

// Starts a child; its pid, or -1 when it cannot be started (the reason in
// *err when asked for). A program, argument or environment item holding a
// NUL byte raises Sys_error.
pid_t spawn(const Child& c, int* err = nullptr);
// Waits for a child started in the console's process group and returns its
// exit status (128 + signal when a signal ended it). Meanwhile the parent
// ignores Ctrl-C and Ctrl-\, which the child gets, as a shell does.
int wait_foreground(pid_t pid);

// spawn() of program with args and exactly the environment env, in a
// process group of its own; -1 when it cannot be started.
pid_t create_process_env(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, int stdin_fd, int stdout_fd,
                         int stderr_fd);

// ---- Copies of this program ----------------------------------------------
//
// Mods ship copies of the program named setup-<mod>; auto-update lists,
// queries and rewrites them. A name alone never makes a file a copy: the
// file must also prove to be one (read_copy), so that no other program or
// file is ever run or written.

// A byte string every build of the program holds, and nothing else is
// likely to: the positive sign that a file is a copy.
inline constexpr char copy_marker[] = "\x7f" "LURMO-COPY-MARKER 6b1e0d94-3c5a-4f27-9e81-5d2f7a0c4b63";

// Whether a file name has the form of a copy: "setup-" (any case) and a
// non-empty rest without "." (so no setup-x.exe, setup-x.tp2, SETUP-X.DEBUG),
// with no folder separator.
bool is_lurmo_executable(std::string_view name);

// The bytes of name when it is a copy of the program in the current
// folder: a bare name of copy form, a regular file (a symbolic link is not
// followed), executable, ELF, holding copy_marker. Nothing otherwise (the
// file is then not read past its first bytes).
std::optional<std::string> read_copy(std::string_view name);
// The MD5 digest (hex) of name when it is such a copy, read in pieces.
std::optional<std::string> copy_digest(std::string_view name);
// This process's own executable, whatever name it was started under, and
// its digest.
std::string read_own_executable();
std::string own_digest();

// The process's environment, "NAME=value" items in order.
std::vector<std::string> environment();
// Replaces the process by program (run as given: no PATH search, no shell)
// with exactly args and env. Returns only when that fails, with the
// reason's errno.
int exec(const std::string& program, const std::vector<std::string>& args,
         const std::vector<std::string>& env);

// The version of another copy of the program: runs exe as "Lurmo-Backup
// --game bar" with an empty environment and standard input on /dev/null,
// prints "{exe} Queried (pid = N)" and reads the first line of its output:
// the number after the last "version " in it, or the line itself when it
// is only a number. -1 when it cannot be started, writes no such line, or
// gives no answer within time_limit (the child is then killed). The child
// is always waited for.
int get_version(const std::string& exe,
                std::chrono::milliseconds time_limit = std::chrono::seconds(10));

// Whether user-account control is on; never on this host.
bool check_UAC();

// The install folder of a game ("bg", "bg1", "bg2", "iwd", "iwd1", "iwd2",
// "pst", any case); "." when not registered. Fails with "Unknown game: %s".
std::string game_path_by_type(const std::string& code);

// The folders of BG2Main.Exe, BGMain.Exe, IDMain.Exe, IWD2.Exe and
// Torment.Exe, in this order, where the game loader looks for the KEY
// index. There are no fixed install folders to add on this host.
const std::vector<std::string>& registry_game_folders();

// Calls callback with every file name matching pattern, in order:
//  - "/" and "\" both separate components; "*" and "?" match any run of
//    bytes / any one byte, letters compared without regard to case;
//  - a component "**" matches zero or more folder levels (a trailing "**"
//    every file below);
//  - a component "*.*" matches every name, with an extension or without,
//    as on the games' home system;
//  - a pattern without wildcards is passed on as it is; names found by
//    expansion exist (folders when more of the pattern follows, other files
//    at the end), "." and ".." are never listed, and each folder's matches
//    come in the order of Case_ins::list_dir (case-folded byte order);
//  - folders are resolved and listed through Case_ins (any letter case,
//    its cache and its warning for several matches); a folder that does not
//    exist yields no names, one that cannot be read raises Failure naming it
//    and the pattern.
// Names are the pattern's own folder part followed by the names found,
// joined with the separators the pattern used.
void glob(const std::string& pattern, const std::function<void(const std::string&)>& callback);

// "unix" on this host; mods choose helper programs by it (LURMO_OS).
std::string os_name();
// "amd64" on x86-64, "x86" on 32-bit x86, else the machine name (LURMO_ARCH).
std::string arch_name();

}  // namespace Arch
