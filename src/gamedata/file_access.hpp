// Archive files of the KEY, BIFF and TLK code: opened read-only through
// Case_ins and read by position.
#pragma once

#include <string>

#include "core/case_ins.hpp"

namespace Gamedata_files {

// Opens a file read-only (names resolved by Case_ins, regular files only);
// Sys_error naming it on failure.
Case_ins::Fd open_read(const std::string& path);
using Case_ins::fd_size;
using Case_ins::pread_exact;
// Creates the folders leading to `path` (not `path` itself), reusing folders
// that exist in another letter case.
void make_parent_dirs(const std::string& path);

}  // namespace Gamedata_files
