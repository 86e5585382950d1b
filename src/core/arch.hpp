// Host layer: what is particular to the operating system, kept apart from
// the rest of the program. On this host there is no registry (every game is
// "not registered", answered by "."), no user-account control, and child
// processes are started without a shell from an argument vector.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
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

// Turns the installer language's view commands (a leading NOTEPAD, EXPLORER
// or VIEW word, any case, followed by a blank or the end) into
// view_command. With skip, a command that was such a view command becomes
// "" (nothing is run); other commands are returned unchanged.
std::string handle_view_command(std::string_view command, bool skip);

// Starts program (no PATH search, no shell) with the argument vector args
// (args[0] is the name the child sees as its own; program when args is
// empty), exactly the environment env ("NAME=value" items), and the three
// descriptors as its standard input, output and error; no other descriptor
// is passed on. The child runs in the current folder in a process group of
// its own. Returns its pid, or -1
// when it cannot be started.
pid_t create_process_env(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, int stdin_fd, int stdout_fd,
                         int stderr_fd);

// Whether a file name is a copy of this program: it begins "setup-" and has
// "exe" somewhere after that (any case; "setup-x.exe.bak" counts).
bool is_lurmo_executable(std::string_view name);

// The version of another copy of the program: runs exe as "Lurmo-Backup
// --game bar" with an empty environment and standard input on /dev/null,
// prints "{exe} Queried (pid = N)" and reads the number after "version" in
// the first line of its output. -1 when it cannot be started, writes no
// such line, or gives no answer within time_limit (the child is then
// killed). The child is always waited for.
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
//  - a pattern without wildcards is passed on as it is; names found by
//    expansion exist (folders when more of the pattern follows, other files
//    at the end), "." and ".." are never listed, and each folder's matches
//    come in byte order of their names;
//  - the folder part before the first wildcard is resolved the way every
//    file name is (any letter case); a folder that does not exist yields no
//    names, one that cannot be read raises Failure naming it and the pattern.
// Names are the pattern's own folder part followed by the names found,
// joined with the separators the pattern used.
void glob(const std::string& pattern, const std::function<void(const std::string&)>& callback);

// "unix" on this host; mods choose helper programs by it (LURMO_OS).
std::string os_name();
// "amd64" on x86-64, "x86" on 32-bit x86, else the machine name (LURMO_ARCH).
std::string arch_name();

}  // namespace Arch
