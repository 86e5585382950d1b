// Positioned reads on open archive files, shared by the KEY and BIFF code.
// Everything else goes through Case_ins.
#pragma once

#include <cstdint>
#include <string>

namespace Gamedata_files {

// Opens a file read-only (names resolved by Case_ins); Sys_error naming it on
// failure.
int open_read(const std::string& path);
// Size of an open file.
uint64_t fd_size(int fd, const std::string& name);
// Reads exactly n bytes at offset off; a short read fails with
// "read %d of %d bytes from [%s]".
void pread_exact(int fd, char* buf, size_t n, uint64_t off, const std::string& name);
// Creates the folders leading to `path` (not `path` itself), reusing folders
// that exist in another letter case.
void make_parent_dirs(const std::string& path);

}  // namespace Gamedata_files
