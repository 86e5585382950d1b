// The single door to the file system. Game files and mod sources name files
// without regard to letter case and with "\" or "/" between folders; on a
// case-sensitive host every name is resolved here against what is on disk:
//
//  - "\" and "/" both separate folders; empty pieces ("a//b") are dropped;
//  - each component is matched exactly first, then case-insensitively
//    (ASCII and ISO 8859-1 letters) against the folder's entries; with
//    several case-insensitive matches and no exact one, the first in byte
//    order is taken and a warning is printed once per name;
//  - a component that matches nothing, and everything after it, is kept as
//    given, so writing reuses existing files and folders of any case and
//    creates only the missing parts, with the case the caller gave.
//
// Folder contents looked at during resolution are cached; an entry is
// re-read when the folder's modification time changes. A change made
// through this module updates a listing only when the listing was current
// just before it, so a change made behind this module's back is never
// taken for one of its own. Every child process drops the cache
// (forget_cache()): what it changes cannot be told from the timestamps.
//
// Names holding a NUL byte are refused (the system would cut them there).
// Files are opened for reading without blocking, and only regular files
// are read: a FIFO, a device or a folder named as a file is an error, not a
// wait for ever.
//
// A whole file that replaces an existing one is written to a temporary file
// in the target's folder and renamed into place, so readers never see a
// half-written file. A file of a new name is created in place (exclusively,
// never through a link) and removed again when the writing fails. New files
// get 0666 (0755 for executables) masked by the umask; a file that is
// replaced keeps its permission bits.
//
// Failures of the system are raised as Sys_error("<name>: <reason>"), the
// name being the one the caller gave.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/names.hpp"

namespace Case_ins {

// Upper-casing used for comparing file names: a-z and 0xE0-0xFE except 0xF7
// to 32 lower; every other byte unchanged.
inline char fold(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) return static_cast<char>(u - 32);
  return c;
}
std::string fold(std::string_view s);
bool equal_ci(std::string_view a, std::string_view b);
// Case-folded byte order, ties broken by plain byte order (total order).
bool less_ci(std::string_view a, std::string_view b);

// The name as it is to be used on this host: separators turned into "/" and
// every component that exists on disk in some case replaced by its spelling
// there. Fails only for a name holding a NUL byte.
std::string fix_name(std::string_view name);

// Raises Sys_error("<text>: <what> holds a NUL byte") when text holds one
// (the NUL shown as "\0"): the system would take only the text before it.
void refuse_nul(std::string_view text, std::string_view what);

// Drops every cached folder listing.
void forget_cache();
// Drops the cached listing of one folder: where many of its names are about
// to go, keeping it current would cost two looks at the folder for each.
void forget_listing(std::string_view dir);

// ---- Opening files ---------------------------------------------------------

struct File_closer {
  void operator()(std::FILE* f) const noexcept { if (f) std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, File_closer>;

// Open for reading (regular files only). On this host text and binary mode
// are the same; text readers that must see "\r\n" as "\n" convert
// themselves.
File open_in(std::string_view name);
File open_in_bin(std::string_view name);
// Open for writing in place (create or truncate), with permission bits for a
// new file. For records written line by line; whole files use Atomic_out.
File open_out(std::string_view name, mode_t perm = 0666);
File open_out_bin(std::string_view name, mode_t perm = 0666);
// Open with explicit open(2) flags and a mode; also for append logs.
File open_out_gen(std::string_view name, int flags, mode_t perm, const char* fmode);
File open_in_gen(std::string_view name, int flags);

// An owned file descriptor, closed when dropped.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  int release() { int f = fd_; fd_ = -1; return f; }
  void close();
 private:
  int fd_ = -1;
};
// open(2) with close-on-exec added; creating flags reuse an existing file of
// any case. Opened read-only, anything but a regular file is refused.
Fd openfile(std::string_view name, int flags, mode_t perm = 0666);
// An existing file opened for reading as openfile(name, O_RDONLY) opens
// it, and its fstat in st; an empty Fd when nothing is there (when
// file_size() would answer -1).
Fd open_if_exists(std::string_view name, struct stat& st);
// The null device, for the standard handles of a child process.
Fd open_null(int flags);

// Exactly n bytes from fd, looping over partial reads; a read that ends
// early fails with "read %d of %d bytes from [%s]" (done, n, name).
void read_exact(int fd, char* buf, size_t n, std::string_view name);
// The same at offset off, the file position left alone.
void pread_exact(int fd, char* buf, size_t n, uint64_t off, std::string_view name);
// Up to n bytes, fewer only at the end of the file; returns the count.
size_t read_upto(int fd, char* buf, size_t n, std::string_view name);
// All of bytes at fd's position, looping over partial writes; Sys_error
// naming `name` on failure.
void write_all(int fd, std::string_view bytes, std::string_view name);
// n bytes of in_fd from offset off to out_fd at its position, inside the
// system where it can (copy_file_range), else through one buffer of at most
// copy_buffer_limit bytes. A source that ends early fails as pread_exact
// does, naming in_name; a write failure names out_name.
void copy_range(int in_fd, uint64_t off, uint64_t n, std::string_view in_name, int out_fd,
                std::string_view out_name);
constexpr size_t copy_buffer_limit = 16u << 20;
// fstat(2) of an open file, and its size.
struct stat fd_stat(int fd, std::string_view name);
uint64_t fd_size(int fd, std::string_view name);

// What a write does with a symbolic link standing at its target: game files
// replace the file it points to; outputs replace the link itself, so a link
// planted in an output folder never redirects the write.
enum class Links { follow, replace };

// A name resolved once for writing: the backup of a file about to be
// replaced, the test whether it exists and the output share one look-up.
class Target {
 public:
  explicit Target(std::string_view name);
  const std::string& name() const { return name_; }  // as given
  const std::string& path() const { return path_; }  // resolved
  // Whether a file (or folder) is there, links followed, as exists() says.
  bool exists() const { return exists_; }
  // Whether a symbolic link has the name.
  bool is_link() const { return found_ && S_ISLNK(lst_.st_mode); }

 private:
  friend class Atomic_out;
  friend bool link_over(const Target& from, std::string_view to);
  friend bool add_name(const Target& file, const Target& name);
  std::string name_, path_;
  bool found_ = false;  // something, a dangling link included, has the name
  bool exists_ = false;
  struct stat lst_ {};  // lstat of path_ when found_
  bool parent_known_ = false;  // not found_, and path_'s folder stat'ed on the way
  struct stat parent_st_ {};
};

// A whole file being written. An existing target is replaced at commit():
// the bytes go to a temporary file beside it, renamed into place. A new
// name is created in place, unless `fresh` asks for the temporary too (for
// files that a later run would take for whole, such as converted archive
// copies: a file half-written when the process dies must never have their
// name; where the file system allows, such a file has no name at all until
// commit links it in). Dropped without commit(), the temporary or the new
// file is removed and an existing target is untouched.
enum class New_file { in_place, via_temp };

class Atomic_out {
 public:
  // perm is for a new target; an existing target keeps its bits.
  explicit Atomic_out(std::string_view name, mode_t perm = 0666, New_file fresh = New_file::in_place,
                      Links links = Links::follow);
  explicit Atomic_out(const Target& target, mode_t perm = 0666, New_file fresh = New_file::in_place,
                      Links links = Links::follow);
  Atomic_out(Atomic_out&& o) noexcept;
  Atomic_out& operator=(Atomic_out&& o) noexcept;
  Atomic_out(const Atomic_out&) = delete;
  Atomic_out& operator=(const Atomic_out&) = delete;
  ~Atomic_out();

  // Unbuffered: each call is one write to the file.
  void write(std::string_view bytes);
  // The file being written, for copies straight into it (copy_range).
  // Valid until commit.
  int fd() const { return fd_; }
  // Forces what was written to the disk (before commit, so that the rename
  // never puts a file in place whose bytes a crash could still lose).
  void sync();
  // Sets the permission bits the file will have once in place.
  void set_mode(mode_t perm);
  // Closes the file and (for a temporary) renames it into place; raises on
  // any write error, in which case the target is as it was before.
  void commit();
  // Drops what was written.
  void abort() noexcept;
  // Replaces everything written so far by bytes, over the space the file
  // holds already: a file written ahead as a reservation takes its real
  // contents without needing more of the disk (up to its size).
  void rewrite(std::string_view bytes);
  // `second` is another name of the file this replaces (a backup made by
  // add_name): dropped without commit, that name gets bytes of its own, so
  // that nothing written later through the old name can reach it.
  void keep_apart(std::string second) { second_ = std::move(second); }
  bool open() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }      // as given
  const std::string& target() const { return target_; }  // resolved

 private:
  // known_dir: the folder's stat, taken by the target's look-up just before.
  void open_temp(const struct stat* known_dir);
  bool open_unnamed();
  void commit_unnamed();
  std::string name_, target_, temp_;
  std::string dir_;  // the target's folder, where the temporary is
  int fd_ = -1;
  mode_t mode_ = 0;
  bool keep_mode_ = false;
  bool in_place_ = false;  // fd_ is the target itself, created by this object
  bool unnamed_ = false;   // fd_ is a file of dir_ with no name yet
  std::string second_;
};

// Gives the regular file `file` the new name `name` as well (a hard link),
// where `file` has no other name and nothing has `name`: a backup of a file
// about to be replaced whole, made without copying a byte. False, with
// nothing changed, where that cannot be (the caller copies then).
bool add_name(const Target& file, const Target& name);
// The file at name replaced by a copy of itself, so that it shares its
// bytes with no other name; left as it is when that cannot be (a full disk).
void give_own_bytes(const std::string& name) noexcept;

// Writes a whole file through Atomic_out.
void write_file_atomic(std::string_view name, std::string_view bytes, mode_t perm = 0666);

// ---- The installer's own state ----------------------------------------------
//
// Logs and record files are written as they go, so they cannot wait for a
// commit; they are still never written through a link that stands at their
// name (a game folder may come from anyone): the file is made afresh as a
// temporary beside the name and renamed into place at once, so the link,
// or an older file, is replaced.

// A new empty file at name, open for writing.
File open_fresh(std::string_view name, mode_t perm = 0666);
// The same as a descriptor, for records written whole line by line.
Fd open_fresh_fd(std::string_view name, mode_t perm = 0666);
// A log: continued when append is set and a regular file stands at name,
// else made afresh as open_fresh does.
File open_log(std::string_view name, bool append, mode_t perm = 0666);

// Whether name, resolved as a write would resolve it (links on the way and
// at its end followed as far as they exist), lies below the folder `top`
// (itself resolved the same way). A name that cannot be looked at counts
// as outside.
bool resolves_inside(std::string_view name, std::string_view top);

// ---- File system operations ------------------------------------------------

// stat(2) of the resolved name (symlinks followed); raises on failure.
struct stat stat(std::string_view name);
// The same without raising: false when the name cannot be looked at.
bool stat_if_exists(std::string_view name, struct stat& st);
// lstat(2) of the resolved name (a link itself, not followed); false when
// nothing has the name.
bool lstat_if_exists(std::string_view name, struct stat& st);
// lstat-free existence test; false on any failure.
bool exists(std::string_view name);
// Size in bytes, -1 on any failure.
int64_t file_size(std::string_view name);
bool is_directory(std::string_view name);
// The resolved name is itself a symbolic link (not followed); false when it
// does not exist.
bool is_symlink(std::string_view name);
// Raises Sys_error unless the file may be written to by this process.
void check_writable(std::string_view name);

void chmod(std::string_view name, mode_t perm);
void unlink(std::string_view name);
// Unlinks name when exists() says it is there (a dangling link is left);
// false when it is not. Raises as unlink() does.
bool unlink_if_exists(std::string_view name);
void mkdir(std::string_view name, mode_t perm = 0777);
void rmdir(std::string_view name);
// Renames; an existing destination of any case is replaced, and a
// destination that differs from the source only in letter case renames
// it to that spelling.
void rename(std::string_view from, std::string_view to);

// Puts the file `from` in place of `to` without copying a byte: a second
// name made beside `to` (a hard link) and renamed over it, so it needs no
// space on a full disk and `to` is never half-written. `from` keeps its
// name. False, with nothing changed, where the file system cannot link
// (another device, no links); the caller copies then.
bool link_over(std::string_view from, std::string_view to);
// The same for a `from` looked up already.
bool link_over(const Target& from, std::string_view to);

// An exclusive lock on a folder (the folder itself, so no lock file is left
// behind and none can be a planted link), held while the descriptor is
// open; the kernel lets it go when the process ends, however it ends. An
// empty Fd when another process holds it; Sys_error when the folder cannot
// be opened.
Fd lock_folder(std::string_view name);

// The entries of a folder without "." and "..", sorted by less_ci (from
// the folder cache); raises when the folder cannot be read, or, with
// missing_ok, answers nothing when it does not exist.
std::vector<std::string> list_dir(std::string_view name, bool missing_ok = false);
// The same for the entries whose names begin with prefix (letter case
// counts), read from the folder itself: the cache is left as it was.
std::vector<std::string> list_dir_starting(std::string_view name, std::string_view prefix,
                                           bool missing_ok = false);
// The entries of a folder that are symbolic links, sorted by less_ci, read
// from the folder itself (the types its listing gives, one look at an entry
// only where it gives none); raises as list_dir does.
std::vector<std::string> links_in(std::string_view name);
// Whether the folder exists and holds no entries; false when it cannot be
// read.
bool is_empty_dir(std::string_view name);
// Deletes the temporary files ".lurmo-<pid>-<k>.tmp" of dead processes in
// a folder (writes killed before their rename).
void remove_stale_temps(std::string_view folder);

// ---- Test hook ----------------------------------------------------------------

// Called before every change made through this module (bytes written, a
// file created or truncated, renamed or removed, a folder made or removed)
// with the name concerned. Tests set it to fail, or end the process, at the
// k-th change; the program never sets it.
using change_hook = void (*)(std::string_view name);
inline change_hook test_change_hook = nullptr;
inline void before_change(std::string_view name) {
  if (test_change_hook) test_change_hook(name);
}

// "/" and "\" both separate folders (the name helpers are in core/names.hpp).
using Names::is_dir_sep;

}  // namespace Case_ins
