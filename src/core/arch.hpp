// Host layer: what is particular to the operating system, kept apart from
// the rest of the program. On this host there is no registry (every game is
// "not registered", answered by "."), no user-account control, and child
// processes are started without a shell from an argument vector.
#pragma once

#include <string>
#include <vector>

namespace Arch {

// The install folder of a game ("bg", "bg1", "bg2", "iwd", "iwd1", "iwd2",
// "pst", any case); "." when not registered. Fails with "Unknown game: %s".
std::string game_path_by_type(const std::string& code);

// "unix" on this host; mods choose helper programs by it (LURMO_OS).
std::string os_name();
// "amd64" on x86-64, "x86" on 32-bit x86, else the machine name (LURMO_ARCH).
std::string arch_name();

}  // namespace Arch
