/*
 * Opens archives read-only and creates missing parent folders, both through Case_ins.
 */
#include "gamedata/file_access.hpp"

#include <fcntl.h>

namespace Gamedata_files {

Case_ins::Fd open_read(const std::string& path) { return Case_ins::openfile(path, O_RDONLY); }

void make_parent_dirs(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    // A run of separators counts once: "a//b/c" gives "a", then "a//b".
    if (!Case_ins::is_dir_sep(path[i]) || Case_ins::is_dir_sep(path[i - 1])) continue;
    const std::string prefix = path.substr(0, i);
    if (!Case_ins::is_directory(prefix)) Case_ins::mkdir(prefix, 0777);
  }
}

}  // namespace Gamedata_files
