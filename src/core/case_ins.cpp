#include "core/case_ins.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/exn.hpp"
#include "core/util.hpp"

namespace Case_ins {

std::string fold(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = fold(c);
  return r;
}

bool equal_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

bool less_ci(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(fold(a[i])), y = static_cast<unsigned char>(fold(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

namespace {

// An open folder, closed on every path out (a failed allocation included).
struct Dir_closer {
  void operator()(DIR* d) const noexcept { ::closedir(d); }
};
using Dir_handle = std::unique_ptr<DIR, Dir_closer>;

// The name as shown in messages: a NUL byte as "\0".
std::string shown(std::string_view name) {
  std::string r;
  r.reserve(name.size());
  for (char c : name) {
    if (c == '\0')
      r += "\\0";
    else
      r += c;
  }
  return r;
}

[[noreturn]] void fail(std::string_view name, int err) { throw Sys_error::of_errno(shown(name), err); }
[[noreturn]] void fail_with(std::string_view name, std::string_view why) {
  throw Sys_error(shown(name) + ": " + std::string(why));
}

// ---- Folder cache ------------------------------------------------------------
//
// A folder's listing is trusted while the folder's mtime, device and inode
// stay the same. File-system timestamps are coarse (a clock tick or more,
// two seconds on FAT), so a listing read within a short while of the
// folder's last change could miss a change made later in the same tick;
// such a listing is read again on every look-up, and only a read can make
// it trusted: one made after the folder has been quiet for a while, or one
// made while the folder's newest change is one of this module's own (a
// change in the same tick as that one is the risk every change made here
// takes anyway). Changes made by this module update the listing in place.
constexpr int64_t quiet_ns = 2'000'000'000;

struct Dir_listing {
  struct timespec mtime {};
  dev_t dev = 0;
  ino_t ino = 0;
  bool trusted = false;
  // The folder's timestamp was last moved by a change of this module.
  bool own_change = false;
  // Folded name -> the entries of that folded spelling, in byte order.
  std::unordered_map<std::string, std::vector<std::string>> by_fold;
};

// The key of a folder in the cache: its path without "." components, so
// that "./override" and "override" share one listing.
std::string cache_key(std::string_view dir) {
  if (dir.find('.') == std::string_view::npos) return std::string(dir);
  std::string out;
  out.reserve(dir.size());
  const bool absolute = !dir.empty() && dir[0] == '/';
  size_t i = absolute ? 1 : 0;
  while (i <= dir.size()) {
    size_t j = dir.find('/', i);
    if (j == std::string_view::npos) j = dir.size();
    std::string_view part = dir.substr(i, j - i);
    if (!part.empty() && part != ".") {
      if (!out.empty()) out.push_back('/');
      out.append(part);
    }
    i = j + 1;
  }
  if (absolute) out.insert(out.begin(), '/');
  if (out.empty()) out = ".";
  return out;
}

struct Cache {
  std::unordered_map<std::string, Dir_listing> dirs;
  std::unordered_set<std::string> warned;
};
Cache& cache() {
  static Cache c;
  return c;
}

// The real paths of folders reached with no link on the way (so that the
// system's answer is the path as written below the start), by the path as
// written: the installer asks about the same few folders for every
// component and every record line. Only a rename or a removal made here,
// or a child process (forget_cache), can put something else in their
// place; those drop them all.
std::unordered_map<std::string, std::string>& real_folders() {
  static std::unordered_map<std::string, std::string> m;
  return m;
}
void forget_real_folders() { real_folders().clear(); }

int64_t ns_of(const struct timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }
bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
int64_t now_ns() {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return ns_of(t);
}

void add_name(Dir_listing& d, const std::string& name) {
  auto& v = d.by_fold[fold(name)];
  auto it = std::lower_bound(v.begin(), v.end(), name);
  if (it == v.end() || *it != name) v.insert(it, name);
}

void remove_name(Dir_listing& d, const std::string& name) {
  auto f = d.by_fold.find(fold(name));
  if (f == d.by_fold.end()) return;
  auto& v = f->second;
  v.erase(std::remove(v.begin(), v.end(), name), v.end());
  if (v.empty()) d.by_fold.erase(f);
}

// The listing of a folder (a resolved path, "." for the current one), or
// nullptr when it cannot be read (the reason in *err when asked for).
// `known` is the folder's stat taken just now, when the caller has it.
const Dir_listing* listing(const std::string& dir, int* err = nullptr, const struct stat* known = nullptr) {
  auto& dirs = cache().dirs;
  const std::string key = cache_key(dir);
  struct stat st;
  const bool found = known ? (st = *known, true) : ::stat(dir.c_str(), &st) == 0;
  if (!found || !S_ISDIR(st.st_mode)) {
    if (err) *err = found ? ENOTDIR : errno;
    dirs.erase(key);
    return nullptr;
  }
  bool own_change = false;
  auto it = dirs.find(key);
  if (it != dirs.end()) {
    Dir_listing& d = it->second;
    if (same_time(d.mtime, st.st_mtim) && d.dev == st.st_dev && d.ino == st.st_ino) {
      if (d.trusted) return &d;
      own_change = d.own_change;
    }
  }
  const int64_t read_at = now_ns();
  Dir_handle h(::opendir(dir.c_str()));
  if (!h) {
    if (err) *err = errno;
    dirs.erase(key);
    return nullptr;
  }
  Dir_listing d;
  d.mtime = st.st_mtim;
  d.dev = st.st_dev;
  d.ino = st.st_ino;
  d.trusted = own_change || read_at - ns_of(st.st_mtim) > quiet_ns;
  for (;;) {
    errno = 0;
    auto* e = ::readdir(h.get());
    if (!e) {
      if (errno != 0) {
        if (err) *err = errno;
        dirs.erase(key);
        return nullptr;
      }
      break;
    }
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    d.by_fold[fold(n)].push_back(std::move(n));
  }
  h.reset();
  for (auto& [k, v] : d.by_fold) std::sort(v.begin(), v.end());
  return &(dirs[key] = std::move(d));
}

// Splits a resolved path into its folder ("." when none) and last component.
std::pair<std::string, std::string> parent_and_base(const std::string& path) {
  auto p = path.rfind('/');
  if (p == std::string::npos) return {".", path};
  return {p == 0 ? "/" : path.substr(0, p), path.substr(p + 1)};
}

// A change this module makes in a folder. The cached listing is kept in
// step only when it was current just before the change (the folder's
// timestamp unchanged since it was read): the change is then the only one
// it misses. A listing already behind (a child process, another program)
// is dropped and read again, never given the new timestamp as if it had
// seen what it missed. Whether it is trusted stays as it was.
class Folder_change {
 public:
  // `known` is the folder's stat taken by the look-up just before, when the
  // caller has it: the change follows it with nothing in between.
  explicit Folder_change(std::string_view dir, const struct stat* known = nullptr) : dir_(cache_key(dir)) {
    auto& dirs = cache().dirs;
    auto it = dirs.find(dir_);
    if (it == dirs.end()) return;
    struct stat st;
    const Dir_listing& d = it->second;
    if ((known ? (st = *known, true) : ::stat(dir_.c_str(), &st) == 0) && same_time(d.mtime, st.st_mtim) &&
        d.dev == st.st_dev && d.ino == st.st_ino)
      current_ = true;
    else
      dirs.erase(it);
  }
  // After the change (made or not): base added to or removed from the
  // folder, or neither (a temporary file that comes and goes).
  enum Effect { none, added, removed };
  void done(Effect e = none, const std::string& base = std::string()) {
    auto& dirs = cache().dirs;
    auto it = dirs.find(dir_);
    if (it == dirs.end()) return;
    struct stat st;
    if (!current_ || ::stat(dir_.c_str(), &st) != 0) {
      dirs.erase(it);
      return;
    }
    // Nothing below allocates for a change of no effect (abort() relies on it).
    Dir_listing& d = it->second;
    if (e == added) add_name(d, base);
    if (e == removed) remove_name(d, base);
    if (!same_time(d.mtime, st.st_mtim)) d.own_change = true;
    d.mtime = st.st_mtim;
  }

 private:
  std::string dir_;
  bool current_ = false;
};

// A change to one entry: its folder and name.
struct Entry_change {
  std::string base;
  Folder_change folder;
  explicit Entry_change(const std::pair<std::string, std::string>& p, const struct stat* known = nullptr)
      : base(p.second), folder(p.first, known) {}
  explicit Entry_change(const std::string& path, const struct stat* known = nullptr)
      : Entry_change(parent_and_base(path), known) {}
  void done(Folder_change::Effect e) { folder.done(e, base); }
};

// "\" to "/", runs of separators to one, no trailing separator.
std::string normalize(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) fail_with(name, "file name holds a NUL byte");
  std::string r;
  r.reserve(name.size());
  for (char c : name) {
    if (is_dir_sep(c)) {
      if (!r.empty() && r.back() == '/') continue;
      r.push_back('/');
    } else {
      r.push_back(c);
    }
  }
  if (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

// A name resolved against the disk, with what the look-up learnt: whether
// something stands at the resolved path, and its lstat.
struct Resolved {
  std::string path;
  bool found = false;
  struct stat st {};
  // Nothing has the name, and its folder's stat was taken on the way.
  bool parent_known = false;
  struct stat parent {};
};

// Whether n is missing by the trusted listing of its folder, the folder
// unchanged since (one look at the folder, which exists, instead of one at
// a name that does not and then one at its folder). r is then filled in.
// A folder on the way that is missing the same way (its parent listed)
// leaves everything below it missing.
bool missing_from_listing(const std::string& n, Resolved& r) {
  if (n.find("/.") != std::string::npos || n[0] == '.') return false;  // no "." or ".." to mind
  auto& dirs = cache().dirs;
  size_t end = n.size();
  for (int depth = 0; depth < 2; ++depth) {
    const size_t p = n.rfind('/', end - 1);
    if (p == std::string::npos || p == 0) return false;
    const std::string_view base = std::string_view(n).substr(p + 1, end - p - 1);
    const std::string dir = n.substr(0, p);
    auto it = dirs.find(dir);
    if (it == dirs.end() || !it->second.trusted) {
      end = p;
      continue;
    }
    const Dir_listing& d = it->second;
    if (d.by_fold.count(fold(base))) return false;
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !same_time(d.mtime, st.st_mtim) ||
        d.dev != st.st_dev || d.ino != st.st_ino)
      return false;
    r.path = n;
    r.found = false;
    r.parent_known = end == n.size();
    r.parent = st;
    return true;
  }
  return false;
}

// A path that exists as given costs one lstat. Otherwise the deepest folder
// on the way that exists under its exact name is found by lstat from the
// end, and only the components after it are looked up in folder listings:
// the folders above it are never listed, however recently they changed.
Resolved resolve_full(std::string_view name) {
  Resolved r;
  const std::string n = normalize(name);
  if (n.empty()) return r;
  if (missing_from_listing(n, r)) return r;
  if (::lstat(n.c_str(), &r.st) == 0) {
    r.path = n;
    r.found = true;
    return r;
  }
  const size_t root = n[0] == '/' ? 1 : 0;
  size_t i = root;  // n[0, i) exists as given
  struct stat prefix_st;
  bool have_prefix_st = false;
  bool i_parent_known = false;  // the folder found is the name's own
  for (size_t p = n.rfind('/'); p != std::string::npos && p > 0; p = n.rfind('/', p - 1)) {
    if (::lstat(n.substr(0, p).c_str(), &prefix_st) == 0) {
      i = p + 1;
      have_prefix_st = S_ISDIR(prefix_st.st_mode);  // a link's lstat is not its folder's
      i_parent_known = have_prefix_st && p == n.rfind('/');
      break;
    }
  }
  std::string out = i > root ? n.substr(0, i - 1) : n.substr(0, root);
  bool missing = false;
  while (i < n.size()) {
    size_t j = n.find('/', i);
    if (j == std::string::npos) j = n.size();
    std::string comp = n.substr(i, j - i);
    i = j + 1;
    std::string dir = out.empty() ? "." : out;
    if (!out.empty() && out.back() != '/') out.push_back('/');
    if (missing || comp == "." || comp == "..") {
      out += comp;
      continue;
    }
    const Dir_listing* d = listing(dir, nullptr, have_prefix_st ? &prefix_st : nullptr);
    have_prefix_st = false;
    const std::vector<std::string>* cands = nullptr;
    if (d) {
      auto f = d->by_fold.find(fold(comp));
      if (f != d->by_fold.end()) cands = &f->second;
    }
    if (!cands) {
      missing = true;
      out += comp;
      continue;
    }
    if (std::find(cands->begin(), cands->end(), comp) != cands->end()) {
      out += comp;
      continue;
    }
    const std::string& pick = cands->front();
    if (cands->size() > 1) {
      std::string key = dir + "/" + fold(comp);
      if (cache().warned.insert(key).second)
        Util::log_and_print("WARNING: [%s] matches %d names in [%s]; using [%s]\n", comp,
                            static_cast<int>(cands->size()), dir, pick);
    }
    out += pick;
  }
  r.path = std::move(out);
  r.found = !missing && ::lstat(r.path.c_str(), &r.st) == 0;
  // Only the last component was looked for, in the folder lstat found.
  if (missing && i_parent_known) {
    r.parent_known = true;
    r.parent = prefix_st;
  }
  return r;
}

std::string resolve(std::string_view name) { return resolve_full(name).path; }

std::atomic<unsigned> temp_counter{0};

// This process's id as text, for the names of its temporaries: asked of
// the system once, and again only in the child of a fork.
std::atomic<pid_t> cached_pid{0};
void forget_pid() { cached_pid = 0; }
std::string pid_text() {
  pid_t p = cached_pid;
  if (p == 0) {
    static const bool registered = ::pthread_atfork(nullptr, nullptr, forget_pid) == 0;
    p = ::getpid();
    if (registered) cached_pid = p;
  }
  return std::to_string(p);
}

// Where the temporaries of this process in dir begin: ".lurmo-<pid>-".
std::string temp_prefix(const std::string& dir) {
  return (dir == "/" ? "/" : dir + "/") + ".lurmo-" + pid_text() + "-";
}

}  // namespace

std::string fix_name(std::string_view name) { return resolve(name); }

void refuse_nul(std::string_view text, std::string_view what) {
  if (text.find('\0') != std::string_view::npos) fail_with(text, std::string(what) + " holds a NUL byte");
}

void forget_cache() {
  cache().dirs.clear();
  forget_real_folders();
}

void forget_listing(std::string_view dir) {
  const std::string r = resolve(dir);
  cache().dirs.erase(cache_key(r.empty() ? "." : r));
}

// ---- Opening files -----------------------------------------------------------

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.release();
  }
  return *this;
}
Fd::~Fd() { close(); }
void Fd::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {
// open(2) of a name for reading: as given first, which is what resolve()
// answers for a name that exists so, else resolved. r is the path opened,
// or the one tried last.
int open_for_reading(std::string_view name, int flags, std::string& r) {
  r = normalize(name);
  int fd = ::open(r.c_str(), flags);
  if (fd >= 0) return fd;
  int err = errno;
  std::string resolved = resolve(name);
  if (resolved != r) {
    r = std::move(resolved);
    fd = ::open(r.c_str(), flags);
    err = errno;
  }
  errno = err;
  return fd;
}
}  // namespace

Fd openfile(std::string_view name, int flags, mode_t perm) {
  if ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC))) before_change(name);
  if ((flags & O_ACCMODE) == O_RDONLY && !(flags & O_CREAT)) {
    std::string r;
    // Without blocking: opening a FIFO for reading would wait for a writer.
    Fd fd(open_for_reading(name, flags | O_CLOEXEC | O_NONBLOCK, r));
    if (fd.get() < 0) fail(name, errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) fail(name, errno);
    if (!S_ISREG(st.st_mode)) fail_with(name, S_ISDIR(st.st_mode) ? "is a folder, not a file" : "not a regular file");
    // O_NONBLOCK stays: reads of a regular file never wait nor end early
    // because of it.
    return fd;
  }
  std::string r = resolve(name);
  std::optional<Entry_change> change;
  if (flags & O_CREAT) change.emplace(r);
  int fd = ::open(r.c_str(), flags | O_CLOEXEC, perm);
  const int err = errno;
  if (change) change->done(fd >= 0 ? Folder_change::added : Folder_change::none);
  if (fd < 0) fail(name, err);
  return Fd(fd);
}

Fd open_if_exists(std::string_view name, struct stat& st) {
  std::string r;
  Fd fd(open_for_reading(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK, r));
  if (fd.get() < 0) {
    const int err = errno;
    // What stat cannot see is missing, as file_size() says; a file that can
    // be seen but not opened is an error.
    if (err == ENOENT || err == ENOTDIR || ::stat(r.c_str(), &st) != 0) return Fd();
    fail(name, err);
  }
  if (::fstat(fd.get(), &st) != 0) fail(name, errno);
  if (!S_ISREG(st.st_mode)) fail_with(name, S_ISDIR(st.st_mode) ? "is a folder, not a file" : "not a regular file");
  return fd;
}

Fd open_null(int flags) {
  int fd = ::open("/dev/null", flags | O_CLOEXEC);
  if (fd < 0) fail("/dev/null", errno);
  return Fd(fd);
}

size_t read_upto(int fd, char* buf, size_t n, std::string_view name) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::read(fd, buf + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      fail(name, errno);
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

namespace {
[[noreturn]] void short_read(size_t done, size_t n, std::string_view name) {
  throw Failure(Util::sprintf("read %d of %d bytes from [%s]", done, n, shown(name)));
}
}  // namespace

void read_exact(int fd, char* buf, size_t n, std::string_view name) {
  size_t done = read_upto(fd, buf, n, name);
  if (done < n) short_read(done, n, name);
}

void pread_exact(int fd, char* buf, size_t n, uint64_t off, std::string_view name) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, buf + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      fail(name, errno);
    }
    if (r == 0) short_read(done, n, name);
    done += static_cast<size_t>(r);
  }
}

namespace {
// 0, or the errno of a write that failed.
int write_fully(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}
}  // namespace

void write_all(int fd, std::string_view bytes, std::string_view name) {
  before_change(name);
  if (const int err = write_fully(fd, bytes.data(), bytes.size())) fail(name, err);
}

void copy_range(int in_fd, uint64_t off, uint64_t n, std::string_view in_name, int out_fd,
                std::string_view out_name) {
  before_change(out_name);
  while (n > 0) {
    off64_t from = static_cast<off64_t>(off);
    const ssize_t r =
        ::copy_file_range(in_fd, &from, out_fd, nullptr, static_cast<size_t>(std::min<uint64_t>(n, 1u << 30)), 0);
    if (r > 0) {
      off += static_cast<uint64_t>(r);
      n -= static_cast<uint64_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    // Not between these two files (another file system, a device), or the
    // source ended: the buffered copy takes over and reports what fails.
    break;
  }
  if (n == 0) return;
  const size_t cap = static_cast<size_t>(std::min<uint64_t>(n, copy_buffer_limit));
  std::unique_ptr<char[]> buf(new char[cap]);
  while (n > 0) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(n, cap));
    pread_exact(in_fd, buf.get(), k, off, in_name);
    write_all(out_fd, std::string_view(buf.get(), k), out_name);
    off += k;
    n -= k;
  }
}

struct stat fd_stat(int fd, std::string_view name) {
  struct stat st;
  if (::fstat(fd, &st) != 0) fail(name, errno);
  return st;
}

uint64_t fd_size(int fd, std::string_view name) { return static_cast<uint64_t>(fd_stat(fd, name).st_size); }

File open_out_gen(std::string_view name, int flags, mode_t perm, const char* fmode) {
  Fd fd = openfile(name, flags, perm);
  std::FILE* f = ::fdopen(fd.get(), fmode);
  if (!f) fail(name, errno);
  fd.release();
  return File(f);
}
File open_in_gen(std::string_view name, int flags) { return open_out_gen(name, flags, 0, "rb"); }
File open_in(std::string_view name) { return open_in_gen(name, O_RDONLY); }
File open_in_bin(std::string_view name) { return open_in_gen(name, O_RDONLY); }
File open_out(std::string_view name, mode_t perm) {
  return open_out_gen(name, O_WRONLY | O_CREAT | O_TRUNC, perm, "wb");
}
File open_out_bin(std::string_view name, mode_t perm) {
  return open_out_gen(name, O_WRONLY | O_CREAT | O_TRUNC, perm, "wb");
}

// ---- Atomic whole-file output --------------------------------------------------

Target::Target(std::string_view name) : name_(name) {
  Resolved r = resolve_full(name);
  path_ = std::move(r.path);
  found_ = r.found;
  lst_ = r.st;
  parent_known_ = r.parent_known;
  parent_st_ = r.parent;
  struct stat st;
  exists_ = found_ && (!S_ISLNK(lst_.st_mode) || ::stat(path_.c_str(), &st) == 0);
}

Atomic_out::Atomic_out(std::string_view name, mode_t perm, New_file fresh, Links links)
    : Atomic_out(Target(name), perm, fresh, links) {}

Atomic_out::Atomic_out(const Target& t, mode_t perm, New_file fresh, Links links)
    : name_(t.name_), target_(t.path_), mode_(perm) {
  // "dir/" names a folder: never a file named after it.
  if (target_.empty() || is_dir_sep(name_.back())) fail(name_, target_.empty() ? ENOENT : EISDIR);
  bool found = t.found_;
  struct stat st = t.lst_;
  before_change(name_);
  if (!found && fresh == New_file::in_place) {
    auto where = parent_and_base(target_);
    dir_ = where.first;
    // Exclusive and not through a link: a name that appeared meanwhile,
    // a planted link included, is replaced below like any existing file.
    Entry_change change(where, t.parent_known_ ? &t.parent_st_ : nullptr);
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_);
    const int err = errno;
    change.done(fd_ >= 0 ? Folder_change::added : Folder_change::none);
    if (fd_ >= 0) {
      in_place_ = true;
      return;
    }
    if (err != EEXIST) fail(name_, err);
    found = ::lstat(target_.c_str(), &st) == 0;
  }
  // A replaced link gives way to a new file with the bits of a new file.
  const bool replace_link = found && S_ISLNK(st.st_mode) && links == Links::replace;
  if (found && S_ISLNK(st.st_mode) && !replace_link) {
    // Replace what the link points to, not the link.
    if (char* real = ::realpath(target_.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
    found = ::stat(target_.c_str(), &st) == 0;
  }
  if (found && !replace_link) {
    if (S_ISDIR(st.st_mode)) fail(name_, EISDIR);
    keep_mode_ = true;
    mode_ = st.st_mode & 07777;
  }
  if (!found && fresh == New_file::via_temp && open_unnamed()) return;
  open_temp(!found && t.parent_known_ && fresh == New_file::via_temp ? &t.parent_st_ : nullptr);
}

namespace {
// A new temporary file ".lurmo-<pid>-<k>.tmp" in dir, its name in temp;
// -1 and errno when none can be made.
int make_temp(const std::string& dir, mode_t mode, std::string& temp, const struct stat* known = nullptr) {
  const std::string prefix = temp_prefix(dir);
  int fd = -1;
  Folder_change change(dir, known);
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    temp = prefix + std::to_string(temp_counter++) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  const int err = errno;
  change.done();
  if (fd < 0) temp.clear();
  errno = err;
  return fd;
}
}  // namespace

namespace {
// Whether a file without a name can be given one later: linkat() reaches
// it through /proc, which a chroot may lack.
bool can_name_unnamed() {
  static const bool yes = ::access("/proc/self/fd", X_OK) == 0;
  return yes;
}
// Gives the unnamed file fd the name `to`; -1 and errno (EEXIST when the
// name is taken) when it cannot.
int name_unnamed(int fd, const std::string& to) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW);
}
}  // namespace

// A new file meant to replace nothing, written with no name at all until
// commit gives it one: a kill or a crash on the way leaves nothing behind
// under any name, and the name costs one link where a temporary costs a
// creation and a rename. Not every file system has such files.
bool Atomic_out::open_unnamed() {
  if (!can_name_unnamed()) return false;
  dir_ = parent_and_base(target_).first;
  const int fd = ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_);
  if (fd < 0) return false;
  fd_ = fd;
  unnamed_ = true;
  return true;
}

void Atomic_out::open_temp(const struct stat* known_dir) {
  dir_ = parent_and_base(target_).first;
  const int fd = make_temp(dir_, keep_mode_ ? 0600 : mode_, temp_, known_dir);
  if (fd < 0) fail(name_, errno);
  if (keep_mode_ && ::fchmod(fd, mode_) != 0) {
    // Bits such as set-user-id may be refused; keep the plain ones.
    (void)::fchmod(fd, mode_ & 0777);
  }
  fd_ = fd;
}

Atomic_out::Atomic_out(Atomic_out&& o) noexcept
    : name_(std::move(o.name_)),
      target_(std::move(o.target_)),
      temp_(std::move(o.temp_)),
      dir_(std::move(o.dir_)),
      fd_(o.fd_),
      mode_(o.mode_),
      keep_mode_(o.keep_mode_),
      in_place_(o.in_place_),
      unnamed_(o.unnamed_),
      second_(std::move(o.second_)) {
  o.fd_ = -1;
  o.temp_.clear();
  o.in_place_ = false;
  o.unnamed_ = false;
  o.second_.clear();
}

Atomic_out& Atomic_out::operator=(Atomic_out&& o) noexcept {
  if (this != &o) {
    abort();
    name_ = std::move(o.name_);
    target_ = std::move(o.target_);
    temp_ = std::move(o.temp_);
    dir_ = std::move(o.dir_);
    fd_ = o.fd_;
    mode_ = o.mode_;
    keep_mode_ = o.keep_mode_;
    in_place_ = o.in_place_;
    unnamed_ = o.unnamed_;
    second_ = std::move(o.second_);
    o.fd_ = -1;
    o.temp_.clear();
    o.in_place_ = false;
    o.unnamed_ = false;
    o.second_.clear();
  }
  return *this;
}

Atomic_out::~Atomic_out() { abort(); }

void Atomic_out::write(std::string_view bytes) {
  if (fd_ < 0) throw Sys_error(name_ + ": file already closed");
  before_change(name_);
  if (const int err = write_fully(fd_, bytes.data(), bytes.size())) {
    abort();
    fail(name_, err);
  }
}

void Atomic_out::sync() {
  if (fd_ < 0) throw Sys_error(name_ + ": file already closed");
  if (::fsync(fd_) != 0) {
    const int err = errno;
    abort();
    fail(name_, err);
  }
}

void Atomic_out::rewrite(std::string_view bytes) {
  if (fd_ < 0) throw Sys_error(name_ + ": file already closed");
  before_change(name_);
  int err = ::lseek(fd_, 0, SEEK_SET) == 0 ? write_fully(fd_, bytes.data(), bytes.size()) : errno;
  if (!err && ::ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) err = errno;
  if (err) {
    abort();
    fail(name_, err);
  }
}

void Atomic_out::set_mode(mode_t perm) {
  if (fd_ < 0) throw Sys_error(name_ + ": file already closed");
  if (::fchmod(fd_, perm) != 0) {
    const int err = errno;
    abort();
    fail(name_, err);
  }
  mode_ = perm;
}

void Atomic_out::commit() {
  if (fd_ < 0) throw Sys_error(name_ + ": file already closed");
  before_change(name_);
  if (unnamed_) {
    commit_unnamed();
    return;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    abort();
    fail(name_, err);
  }
  if (in_place_) {
    in_place_ = false;
    return;
  }
  Entry_change change(target_);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    change.done(Folder_change::none);
    abort();
    fail(name_, err);
  }
  change.done(Folder_change::added);
  temp_.clear();
  second_.clear();
}

// The unnamed file takes the target's name; a name that appeared meanwhile
// is replaced, as a temporary's rename would, through a temporary name.
void Atomic_out::commit_unnamed() {
  Entry_change change(target_);
  int rc = name_unnamed(fd_, target_);
  int err = errno;
  if (rc != 0 && err == EEXIST) {
    const std::string prefix = temp_prefix(dir_);
    for (int tries = 0; tries < 100; ++tries) {
      temp_ = prefix + std::to_string(temp_counter++) + ".tmp";
      if (name_unnamed(fd_, temp_) == 0) break;
      temp_.clear();
      if (errno != EEXIST) break;
    }
    rc = temp_.empty() ? -1 : ::rename(temp_.c_str(), target_.c_str());
    err = temp_.empty() ? EEXIST : errno;
    if (rc == 0) temp_.clear();
  }
  change.done(rc == 0 ? Folder_change::added : Folder_change::none);
  if (rc != 0) {
    abort();
    fail(name_, err);
  }
  unnamed_ = false;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    // A write that only the close reports: the named file goes again.
    err = errno;
    Entry_change gone(target_);
    ::unlink(target_.c_str());
    gone.done(Folder_change::removed);
    fail(name_, err);
  }
}

void give_own_bytes(const std::string& name) noexcept {
  try {
    struct stat st;
    Fd in(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    Atomic_out own(name);
    copy_range(in.get(), 0, static_cast<uint64_t>(st.st_size), name, own.fd(), name);
    own.commit();
  } catch (...) {
  }
}

void Atomic_out::abort() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  unnamed_ = false;
  if (!second_.empty()) {
    const std::string second = std::move(second_);
    second_.clear();
    give_own_bytes(second);
  }
  if (in_place_) {
    // The file made here goes again; its folder is read afresh next time
    // (forgetting a listing cannot fail).
    ::unlink(target_.c_str());
    cache().dirs.erase(cache_key(dir_));
    in_place_ = false;
  }
  if (!temp_.empty()) {
    Folder_change change(dir_);  // dir_ is a copy here: no allocation fails
    ::unlink(temp_.c_str());
    change.done();
  }
  temp_.clear();
}

void write_file_atomic(std::string_view name, std::string_view bytes, mode_t perm) {
  Atomic_out o(name, perm);
  o.write(bytes);
  o.commit();
}

// ---- The installer's own state --------------------------------------------------

File open_fresh(std::string_view name, mode_t perm) {
  Fd fd = open_fresh_fd(name, perm);
  std::FILE* f = ::fdopen(fd.get(), "wb");
  if (!f) fail(name, errno);
  fd.release();
  return File(f);
}

Fd open_fresh_fd(std::string_view name, mode_t perm) {
  before_change(name);
  const Resolved r = resolve_full(name);
  const std::string& target = r.path;
  if (target.empty() || is_dir_sep(name.back())) fail(name, target.empty() ? ENOENT : EISDIR);
  if (r.found && S_ISDIR(r.st.st_mode)) fail(name, EISDIR);
  Fd fd;
  if (!r.found) {
    // Nothing at the name: made there, exclusively and not through a link.
    // Either way the name holds an empty file once this returns, so a kill
    // leaves the same behind as the temporary's rename would.
    Entry_change change(target, r.parent_known ? &r.parent : nullptr);
    fd = Fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perm));
    const int err = errno;
    change.done(fd.get() >= 0 ? Folder_change::added : Folder_change::none);
    // A name that appeared meanwhile is replaced below like any other.
    if (fd.get() < 0 && err != EEXIST) fail(name, err);
  }
  if (fd.get() < 0) {
    std::string temp;
    fd = Fd(make_temp(parent_and_base(target).first, perm, temp));
    if (fd.get() < 0) fail(name, errno);
    Entry_change change(target);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
      const int err = errno;
      ::unlink(temp.c_str());
      change.done(Folder_change::none);
      fail(name, err);
    }
    change.done(Folder_change::added);
  }
  return fd;
}

File open_log(std::string_view name, bool append, mode_t perm) {
  if (append) {
    before_change(name);
    // O_NOFOLLOW: a link at the name is replaced below, not continued.
    Fd fd(::open(resolve(name).c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    const int err = errno;
    if (fd.get() >= 0) {
      struct stat st;
      if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        std::FILE* f = ::fdopen(fd.get(), "ab");
        if (!f) fail(name, errno);
        fd.release();
        return File(f);
      }
    } else if (err != ENOENT && err != ELOOP) {
      fail(name, err);
    }
  }
  return open_fresh(name, perm);
}

namespace {
// The real path of name: the longest prefix that exists with its links
// followed, the rest as written. None when that cannot be told (a link that
// leads nowhere, a ".." after a missing folder, a folder that cannot be
// looked at).
std::optional<std::string> system_real_path(std::string p) {
  if (p.empty()) p = ".";
  std::string rest;
  for (;;) {
    if (char* r = ::realpath(p.c_str(), nullptr)) {
      std::string s = r;
      std::free(r);
      if (!rest.empty()) s += (s == "/" ? "" : "/") + rest;
      return s;
    }
    if (errno != ENOENT) return std::nullopt;
    struct stat st;
    if (::lstat(p.c_str(), &st) == 0) return std::nullopt;  // a dangling link
    const size_t pos = p.rfind('/');
    std::string last = pos == std::string::npos ? p : p.substr(pos + 1);
    if (last == "." || last == "..") return std::nullopt;
    rest = rest.empty() ? std::move(last) : last + "/" + rest;
    p = pos == std::string::npos ? "." : pos == 0 ? "/" : p.substr(0, pos);
  }
}
// system_real_path(p), from the folders known already and one lstat per
// component beyond them; names with links, "." or ".." on the way get the
// system's answer.
std::optional<std::string> real_path(std::string p) {
  if (p.empty()) p = ".";
  const bool absolute = p[0] == '/';
  std::vector<std::string_view> comps;
  if (p != ".") {
    for (size_t i = absolute ? 1 : 0; i < p.size();) {
      size_t j = p.find('/', i);
      if (j == std::string::npos) j = p.size();
      const std::string_view c = std::string_view(p).substr(i, j - i);
      if (c == "." || c == "..") return system_real_path(std::move(p));
      if (!c.empty()) comps.push_back(c);
      i = j + 1;
    }
  }
  auto& known = real_folders();
  const std::string start = absolute ? "/" : ".";
  auto it = known.find(start);
  if (it == known.end()) {
    std::optional<std::string> r = system_real_path(start);
    if (!r) return r;
    it = known.emplace(start, std::move(*r)).first;
  }
  std::string real = it->second, written = absolute ? "/" : "";
  auto append = [](std::string& to, std::string_view c) {
    if (!to.empty() && to.back() != '/') to += '/';
    to.append(c);
  };
  for (size_t k = 0; k < comps.size(); ++k) {
    append(written, comps[k]);
    if (auto f = known.find(written); f != known.end()) {
      real = f->second;
      continue;
    }
    struct stat st;
    if (::lstat(written.c_str(), &st) != 0) {
      if (errno != ENOENT) return std::nullopt;
      for (; k < comps.size(); ++k) append(real, comps[k]);
      return real;
    }
    if (S_ISLNK(st.st_mode)) return system_real_path(std::move(p));
    append(real, comps[k]);
    if (S_ISDIR(st.st_mode)) known.emplace(written, real);
  }
  return real;
}
}  // namespace

bool resolves_inside(std::string_view name, std::string_view top) {
  if (name.find('\0') != std::string_view::npos) return false;
  // The look-up's lstat of the name serves for its last component: a name
  // there that is no link lies where its folder really is.
  const Resolved r = resolve_full(name);
  std::optional<std::string> n;
  const size_t cut = r.path.rfind('/');
  const std::string_view base = cut == std::string::npos ? std::string_view() : std::string_view(r.path).substr(cut + 1);
  if (r.found && !S_ISLNK(r.st.st_mode) && cut != std::string::npos && cut > 0 && base != "." && base != ".." &&
      !base.empty()) {
    n = real_path(r.path.substr(0, cut));
    if (n) {
      if (n->back() != '/') n->push_back('/');
      n->append(base);
    }
  } else {
    n = real_path(r.path);
  }
  const std::optional<std::string> t = real_path(top == "." ? std::string(".") : resolve(top));
  if (!n || !t) return false;
  if (*t == "/") return n->size() > 1 && (*n)[0] == '/';
  return n->size() > t->size() + 1 && n->compare(0, t->size(), *t) == 0 && (*n)[t->size()] == '/';
}

// ---- File system operations ----------------------------------------------------

struct stat stat(std::string_view name) {
  struct stat st;
  if (::stat(resolve(name).c_str(), &st) != 0) fail(name, errno);
  return st;
}

bool stat_if_exists(std::string_view name, struct stat& st) {
  Resolved r = resolve_full(name);
  // Where lstat finds nothing, stat finds nothing either.
  if (!r.found) return false;
  if (!S_ISLNK(r.st.st_mode)) {
    st = r.st;
    return true;
  }
  return ::stat(r.path.c_str(), &st) == 0;
}

bool lstat_if_exists(std::string_view name, struct stat& st) {
  const Resolved r = resolve_full(name);
  if (r.found) st = r.st;
  return r.found;
}

bool exists(std::string_view name) {
  struct stat st;
  return stat_if_exists(name, st);
}

int64_t file_size(std::string_view name) {
  struct stat st;
  return stat_if_exists(name, st) ? static_cast<int64_t>(st.st_size) : -1;
}

bool is_directory(std::string_view name) {
  struct stat st;
  return stat_if_exists(name, st) && S_ISDIR(st.st_mode);
}

bool is_symlink(std::string_view name) {
  const Resolved r = resolve_full(name);
  return r.found && S_ISLNK(r.st.st_mode);
}

void check_writable(std::string_view name) {
  if (::access(resolve(name).c_str(), W_OK) != 0) fail(name, errno);
}

void chmod(std::string_view name, mode_t perm) {
  before_change(name);
  if (::chmod(resolve(name).c_str(), perm) != 0) fail(name, errno);
}

void unlink(std::string_view name) {
  before_change(name);
  std::string r = resolve(name);
  Entry_change change(r);
  const int rc = ::unlink(r.c_str());
  const int err = errno;
  change.done(rc == 0 ? Folder_change::removed : Folder_change::none);
  if (rc != 0) fail(name, err);
}

bool unlink_if_exists(std::string_view name) {
  const Resolved r = resolve_full(name);
  struct stat st;
  if (!r.found || (S_ISLNK(r.st.st_mode) && ::stat(r.path.c_str(), &st) != 0)) return false;
  before_change(name);
  Entry_change change(r.path);
  const int rc = ::unlink(r.path.c_str());
  const int err = errno;
  change.done(rc == 0 ? Folder_change::removed : Folder_change::none);
  if (rc != 0) fail(name, err);
  return true;
}

void mkdir(std::string_view name, mode_t perm) {
  before_change(name);
  const Resolved res = resolve_full(name);
  const std::string& r = res.path;
  Entry_change change(r, res.parent_known ? &res.parent : nullptr);
  const int rc = ::mkdir(r.c_str(), perm);
  const int err = errno;
  change.done(rc == 0 ? Folder_change::added : Folder_change::none);
  if (rc != 0) fail(name, err);
  // A folder just made is empty: its listing needs no reading, and its
  // time stamp is this change's.
  struct stat st;
  if (::lstat(r.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    Dir_listing& d = cache().dirs[cache_key(r)];
    d = Dir_listing();
    d.mtime = st.st_mtim;
    d.dev = st.st_dev;
    d.ino = st.st_ino;
    d.trusted = true;
    d.own_change = true;
  }
}

void rmdir(std::string_view name) {
  before_change(name);
  forget_real_folders();
  std::string r = resolve(name);
  Entry_change change(r);
  const int rc = ::rmdir(r.c_str());
  const int err = errno;
  change.done(rc == 0 ? Folder_change::removed : Folder_change::none);
  if (rc != 0) fail(name, err);
  cache().dirs.erase(cache_key(r));
}

void rename(std::string_view from, std::string_view to) {
  before_change(to);
  forget_real_folders();
  std::string rf = resolve(from), rt = resolve(to);
  if (rt == rf) {
    // The destination found the source itself: a change of letter case
    // only, to the last component as given.
    std::string given = parent_and_base(normalize(to)).second;
    auto [dir, base] = parent_and_base(rt);
    if (given != base) rt = (dir == "." ? std::string() : dir == "/" ? dir : dir + "/") + given;
  }
  Entry_change out(rf), in(rt);
  const int rc = ::rename(rf.c_str(), rt.c_str());
  const int err = errno;
  out.done(rc == 0 ? Folder_change::removed : Folder_change::none);
  in.done(rc == 0 ? Folder_change::added : Folder_change::none);
  if (rc != 0) fail(from, err);
  cache().dirs.erase(cache_key(rf));
}

namespace {
bool link_resolved_over(const Resolved& f, std::string_view to) {
  const Resolved t = resolve_full(to);
  const std::string &rf = f.path, &rt = t.path;
  // Already one file (an earlier undo got this far): a rename between two
  // names of one file would do nothing and leave the new name behind. The
  // look-ups' lstats serve, but for a link at `from`, which is followed.
  struct stat a, b = t.st;
  const bool replaces = t.found && S_ISREG(b.st_mode);
  const bool from_known = replaces && (f.found && !S_ISLNK(f.st.st_mode) ? (a = f.st, true) : ::stat(rf.c_str(), &a) == 0);
  if (from_known && a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
  const std::string dir = parent_and_base(rt).first;
  const std::string prefix = temp_prefix(dir);
  std::string temp;
  int rc = -1, err = 0;
  {
    Folder_change change(dir);
    for (int tries = 0; rc != 0 && tries < 100; ++tries) {
      temp = prefix + std::to_string(temp_counter++) + ".tmp";
      rc = ::link(rf.c_str(), temp.c_str());
      err = errno;
      if (rc != 0 && err != EEXIST) break;
    }
    change.done();
  }
  if (rc != 0) {
    if (err == EXDEV || err == EPERM || err == EMLINK || err == ENOTSUP || err == EOPNOTSUPP) return false;
    fail(to, err);
  }
  // The file keeps the permission bits of the one it replaces, as a
  // rewrite would (nothing to do when they are its own already).
  if (replaces && !(from_known && (a.st_mode & 07777) == (b.st_mode & 07777)))
    (void)::chmod(temp.c_str(), b.st_mode & 07777);
  Entry_change in(rt);
  rc = ::rename(temp.c_str(), rt.c_str());
  err = errno;
  in.done(rc == 0 ? Folder_change::added : Folder_change::none);
  if (rc != 0) {
    (void)::unlink(temp.c_str());
    fail(to, err);
  }
  return true;
}
}  // namespace

bool link_over(std::string_view from, std::string_view to) {
  before_change(to);
  return link_resolved_over(resolve_full(from), to);
}

bool link_over(const Target& from, std::string_view to) {
  before_change(to);
  Resolved f;
  f.path = from.path_;
  f.found = from.found_;
  f.st = from.lst_;
  return link_resolved_over(f, to);
}

bool add_name(const Target& file, const Target& name) {
  if (!file.found_ || !S_ISREG(file.lst_.st_mode) || file.lst_.st_nlink != 1 || name.found_) return false;
  before_change(name.name_);
  Entry_change change(name.path_, name.parent_known_ ? &name.parent_st_ : nullptr);
  const int rc = ::link(file.path_.c_str(), name.path_.c_str());
  change.done(rc == 0 ? Folder_change::added : Folder_change::none);
  return rc == 0;
}

Fd lock_folder(std::string_view name) {
  const std::string r = resolve(name);
  Fd fd(::open(r.empty() ? "." : r.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) fail(name, errno);
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Fd();
    fail(name, errno);
  }
  return fd;
}

namespace {
// The names of a folder, sorted by less_ci.
std::vector<std::string> names_in(std::string_view name, bool missing_ok) {
  std::string r = resolve(name);
  int err = 0;
  const Dir_listing* d = listing(r.empty() ? "." : r, &err);
  if (!d) {
    if (missing_ok && (err == ENOENT || err == ENOTDIR)) return {};
    fail(name, err);
  }
  std::vector<std::string> out;
  for (const auto& [k, v] : d->by_fold)
    for (const auto& n : v) out.push_back(n);
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return less_ci(a, b); });
  return out;
}
}  // namespace

std::vector<std::string> list_dir(std::string_view name, bool missing_ok) { return names_in(name, missing_ok); }

namespace {
// The entries of a folder that keep(folder, entry) takes, sorted by
// less_ci, read from the folder itself, not through the cache: to find a
// few names in a large folder, filling the cache with all of them would
// cost more, and every later change there would pay to keep that listing
// current. With missing_ok a folder that is not there has none.
template <class Keep>
std::vector<std::string> scan_folder(std::string_view name, bool missing_ok, Keep keep) {
  const std::string r = resolve(name);
  const std::string dir = r.empty() ? "." : r;
  Dir_handle h(::opendir(dir.c_str()));
  if (!h) {
    if (missing_ok && (errno == ENOENT || errno == ENOTDIR)) return {};
    fail(name, errno);
  }
  std::vector<std::string> out;
  for (;;) {
    errno = 0;
    auto* e = ::readdir(h.get());
    if (!e) {
      if (errno != 0) fail(name, errno);
      break;
    }
    const std::string_view n = e->d_name;
    if (n != "." && n != ".." && keep(dir, *e)) out.emplace_back(n);
  }
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return less_ci(a, b); });
  return out;
}
}  // namespace

std::vector<std::string> list_dir_starting(std::string_view name, std::string_view prefix, bool missing_ok) {
  return scan_folder(name, missing_ok, [&](const std::string&, const struct dirent& e) {
    return std::string_view(e.d_name).compare(0, prefix.size(), prefix) == 0;
  });
}

std::vector<std::string> links_in(std::string_view name) {
  return scan_folder(name, false, [](const std::string& dir, const struct dirent& e) {
    if (e.d_type != DT_UNKNOWN) return e.d_type == DT_LNK;
    struct stat st;
    const std::string path = dir + "/" + e.d_name;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  });
}

bool is_empty_dir(std::string_view name) {
  std::string r = resolve(name);
  const Dir_listing* d = listing(r.empty() ? "." : r);
  return d && d->by_fold.empty();
}

void remove_stale_temps(std::string_view folder) {
  std::vector<std::string> names;
  try {
    names = list_dir_starting(folder, ".lurmo-", true);
  } catch (const Exn&) {
    return;
  }
  const std::string me = pid_text();
  for (const auto& name : names) {
    // ".lurmo-<pid>-<k>.tmp"
    if (name.rfind(".lurmo-", 0) != 0 || name.size() < 12 || name.substr(name.size() - 4) != ".tmp") continue;
    const size_t dash = name.find('-', 7);
    if (dash == std::string::npos) continue;
    const std::string pid = name.substr(7, dash - 7);
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        pid == me || exists("/proc/" + pid))
      continue;
    try {
      unlink(std::string(folder) + "/" + name);
    } catch (const Exn&) {
    }
  }
}

}  // namespace Case_ins
