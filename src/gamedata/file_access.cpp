#include "gamedata/file_access.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/case_ins.hpp"
#include "core/exn.hpp"
#include "core/util.hpp"

namespace Gamedata_files {

int open_read(const std::string& path) { return Case_ins::openfile(path, O_RDONLY).release(); }

uint64_t fd_size(int fd, const std::string& name) {
  struct stat st;
  if (::fstat(fd, &st) != 0) throw Sys_error::of_errno(name, errno);
  return static_cast<uint64_t>(st.st_size);
}

void pread_exact(int fd, char* buf, size_t n, uint64_t off, const std::string& name) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, buf + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw Sys_error::of_errno(name, errno);
    }
    if (r == 0) throw Failure(fmt::sprintf("read %d of %d bytes from [%s]", done, n, name));
    done += static_cast<size_t>(r);
  }
}

void make_parent_dirs(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (!Case_ins::is_dir_sep(path[i]) || Case_ins::is_dir_sep(path[i - 1])) continue;
    const std::string prefix = path.substr(0, i);
    if (!Case_ins::is_directory(prefix)) Case_ins::mkdir(prefix, 0777);
  }
}

}  // namespace Gamedata_files
