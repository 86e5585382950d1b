#include "core/case_ins.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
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

[[noreturn]] void fail(std::string_view name, int err) { throw Sys_error::of_errno(std::string(name), err); }

// ---- Folder cache ------------------------------------------------------------
//
// A folder's listing is trusted while the folder's mtime, device and inode
// stay the same. File-system timestamps are coarse (a clock tick or more),
// so a listing read within a short while of the folder's last change could
// miss a change made in the same tick; such a listing is re-read on the next
// look-up until the folder has been quiet for a while. Changes made by this
// module update the listing in place.
constexpr int64_t quiet_ns = 2'000'000'000;

struct Dir_listing {
  struct timespec mtime {};
  dev_t dev = 0;
  ino_t ino = 0;
  bool trusted = false;
  // Folded name -> the entries of that folded spelling, in byte order.
  std::unordered_map<std::string, std::vector<std::string>> by_fold;
};

struct Cache {
  std::unordered_map<std::string, Dir_listing> dirs;
  std::unordered_set<std::string> warned;
};
Cache& cache() {
  static Cache c;
  return c;
}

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
// nullptr when it cannot be read.
const Dir_listing* listing(const std::string& dir) {
  auto& dirs = cache().dirs;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    dirs.erase(dir);
    return nullptr;
  }
  auto it = dirs.find(dir);
  if (it != dirs.end()) {
    Dir_listing& d = it->second;
    if (same_time(d.mtime, st.st_mtim) && d.dev == st.st_dev && d.ino == st.st_ino) {
      if (d.trusted) return &d;
      if (now_ns() - ns_of(st.st_mtim) > quiet_ns) {
        d.trusted = true;
        return &d;
      }
    }
  }
  Dir_handle h(::opendir(dir.c_str()));
  if (!h) {
    dirs.erase(dir);
    return nullptr;
  }
  Dir_listing d;
  d.mtime = st.st_mtim;
  d.dev = st.st_dev;
  d.ino = st.st_ino;
  d.trusted = now_ns() - ns_of(st.st_mtim) > quiet_ns;
  while (auto* e = ::readdir(h.get())) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    d.by_fold[fold(n)].push_back(std::move(n));
  }
  h.reset();
  for (auto& [k, v] : d.by_fold) std::sort(v.begin(), v.end());
  return &(dirs[dir] = std::move(d));
}

// Splits a resolved path into its folder ("." when none) and last component.
std::pair<std::string, std::string> parent_and_base(const std::string& path) {
  auto p = path.rfind('/');
  if (p == std::string::npos) return {".", path};
  return {p == 0 ? "/" : path.substr(0, p), path.substr(p + 1)};
}

// Keeps a cached listing in step with a change this module made.
void note(const std::string& path, bool added) {
  auto [dir, base] = parent_and_base(path);
  auto& dirs = cache().dirs;
  auto it = dirs.find(dir);
  if (it == dirs.end()) return;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) {
    dirs.erase(it);
    return;
  }
  if (added)
    add_name(it->second, base);
  else
    remove_name(it->second, base);
  it->second.mtime = st.st_mtim;
  it->second.trusted = true;
}
void note_added(const std::string& path) { note(path, true); }
void note_removed(const std::string& path) { note(path, false); }

// "\" to "/", runs of separators to one, no trailing separator.
std::string normalize(std::string_view name) {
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

std::string resolve(std::string_view name) {
  std::string n = normalize(name);
  if (n.empty()) return n;
  struct stat st;
  if (::lstat(n.c_str(), &st) == 0) return n;  // every component exact

  std::string out;
  size_t i = 0;
  if (n[0] == '/') {
    out = "/";
    i = 1;
  }
  bool missing = false;
  while (i < n.size()) {
    size_t j = n.find('/', i);
    if (j == std::string::npos) j = n.size();
    std::string comp = n.substr(i, j - i);
    i = j + 1;
    std::string dir = out.empty() ? "." : (out.size() > 1 && out.back() == '/' ? out.substr(0, out.size() - 1) : out);
    if (!out.empty() && out.back() != '/') out.push_back('/');
    if (missing || comp == "." || comp == "..") {
      out += comp;
      continue;
    }
    const Dir_listing* d = listing(dir);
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
  return out;
}

std::atomic<unsigned> temp_counter{0};

}  // namespace

std::string fix_name(std::string_view name) { return resolve(name); }

void forget_cache() { cache().dirs.clear(); }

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

Fd openfile(std::string_view name, int flags, mode_t perm) {
  std::string r = resolve(name);
  int fd = ::open(r.c_str(), flags | O_CLOEXEC, perm);
  if (fd < 0) fail(name, errno);
  if (flags & O_CREAT) note_added(r);
  return Fd(fd);
}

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

Atomic_out::Atomic_out(std::string_view name, mode_t perm) : name_(name), target_(resolve(name)), mode_(perm) {
  if (target_.empty()) fail(name, ENOENT);
  struct stat st;
  if (::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Replace what the link points to, not the link.
    if (char* real = ::realpath(target_.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
  }
  if (::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) fail(name, EISDIR);
    keep_mode_ = true;
    mode_ = st.st_mode & 07777;
  }
  auto [dir, base] = parent_and_base(target_);
  std::string prefix = (dir == "/" ? "/" : dir + "/") + ".lurmo-" + std::to_string(::getpid()) + "-";
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    temp_ = prefix + std::to_string(temp_counter++) + ".tmp";
    fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keep_mode_ ? 0600 : mode_);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    int err = errno;
    temp_.clear();
    fail(name, err);
  }
  if (keep_mode_ && ::fchmod(fd, mode_) != 0) {
    // Bits such as set-user-id may be refused; keep the plain ones.
    (void)::fchmod(fd, mode_ & 0777);
  }
  f_ = ::fdopen(fd, "wb");
  if (!f_) {
    int err = errno;
    ::close(fd);
    ::unlink(temp_.c_str());
    temp_.clear();
    fail(name, err);
  }
}

Atomic_out::Atomic_out(Atomic_out&& o) noexcept
    : name_(std::move(o.name_)),
      target_(std::move(o.target_)),
      temp_(std::move(o.temp_)),
      f_(o.f_),
      mode_(o.mode_),
      keep_mode_(o.keep_mode_) {
  o.f_ = nullptr;
  o.temp_.clear();
}

Atomic_out& Atomic_out::operator=(Atomic_out&& o) noexcept {
  if (this != &o) {
    abort();
    name_ = std::move(o.name_);
    target_ = std::move(o.target_);
    temp_ = std::move(o.temp_);
    f_ = o.f_;
    mode_ = o.mode_;
    keep_mode_ = o.keep_mode_;
    o.f_ = nullptr;
    o.temp_.clear();
  }
  return *this;
}

Atomic_out::~Atomic_out() { abort(); }

void Atomic_out::write(std::string_view bytes) {
  if (!f_) throw Sys_error(name_ + ": file already closed");
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size()) {
    int err = errno;
    abort();
    fail(name_, err);
  }
}

void Atomic_out::commit() {
  if (!f_) throw Sys_error(name_ + ": file already closed");
  std::FILE* f = f_;
  f_ = nullptr;
  bool bad = std::ferror(f) != 0;
  int err = 0;
  if (std::fflush(f) != 0) bad = true, err = errno;
  if (std::fclose(f) != 0 && !bad) bad = true, err = errno;
  if (bad) {
    abort();
    fail(name_, err ? err : EIO);
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    err = errno;
    abort();
    fail(name_, err);
  }
  temp_.clear();
  note_added(target_);
}

void Atomic_out::abort() noexcept {
  if (f_) std::fclose(f_);
  f_ = nullptr;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

void write_file_atomic(std::string_view name, std::string_view bytes, mode_t perm) {
  Atomic_out o(name, perm);
  o.write(bytes);
  o.commit();
}

// ---- File system operations ----------------------------------------------------

struct stat stat(std::string_view name) {
  struct stat st;
  if (::stat(resolve(name).c_str(), &st) != 0) fail(name, errno);
  return st;
}

bool exists(std::string_view name) {
  struct stat st;
  return ::stat(resolve(name).c_str(), &st) == 0;
}

int64_t file_size(std::string_view name) {
  struct stat st;
  return ::stat(resolve(name).c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool is_directory(std::string_view name) {
  struct stat st;
  return ::stat(resolve(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void chmod(std::string_view name, mode_t perm) {
  if (::chmod(resolve(name).c_str(), perm) != 0) fail(name, errno);
}

void unlink(std::string_view name) {
  std::string r = resolve(name);
  if (::unlink(r.c_str()) != 0) fail(name, errno);
  note_removed(r);
}

void mkdir(std::string_view name, mode_t perm) {
  std::string r = resolve(name);
  if (::mkdir(r.c_str(), perm) != 0) fail(name, errno);
  note_added(r);
}

void rmdir(std::string_view name) {
  std::string r = resolve(name);
  if (::rmdir(r.c_str()) != 0) fail(name, errno);
  note_removed(r);
  cache().dirs.erase(r);
}

void rename(std::string_view from, std::string_view to) {
  std::string rf = resolve(from), rt = resolve(to);
  if (::rename(rf.c_str(), rt.c_str()) != 0) fail(from, errno);
  note_removed(rf);
  note_added(rt);
  cache().dirs.erase(rf);
}

std::vector<std::string> list_dir(std::string_view name) {
  std::string r = resolve(name);
  Dir_handle h(::opendir(r.empty() ? "." : r.c_str()));
  if (!h) fail(name, errno);
  std::vector<std::string> out;
  errno = 0;
  while (auto* e = ::readdir(h.get())) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(std::move(n));
    errno = 0;
  }
  int err = errno;
  h.reset();
  if (err) fail(name, err);
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return less_ci(a, b); });
  return out;
}

}  // namespace Case_ins
