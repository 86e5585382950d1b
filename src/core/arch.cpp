#include "core/arch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/printf.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "core/case_ins.hpp"
#include "core/console.hpp"
#include "core/exn.hpp"
#include "core/files.hpp"
#include "core/util.hpp"

extern char** environ;

namespace Arch {

namespace {

// Whether s begins with word, letters compared without regard to case.
bool starts_with_ci(std::string_view s, std::string_view word) {
  if (s.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (Case_ins::fold(s[i]) != Case_ins::fold(word[i])) return false;
  return true;
}

std::string to_slashes(std::string_view path) {
  std::string r(path);
  std::replace(r.begin(), r.end(), '\\', '/');
  return r;
}

}  // namespace

std::string slash_to_backslash(std::string_view path) { return to_slashes(path); }
std::string backslash_to_slash(std::string_view path) { return to_slashes(path); }

std::string handle_view_command(std::string_view command, bool skip) {
  std::string r(command);
  bool matched = false;
  for (std::string_view word : {"NOTEPAD", "EXPLORER", "VIEW"}) {
    // The word must end there ("VIEWER.EXE x" is some other program), but
    // may be spelt as the program file ("notepad.exe x").
    if (!starts_with_ci(r, word)) continue;
    size_t end = word.size();
    if (starts_with_ci(std::string_view(r).substr(end), ".exe")) end += 4;
    if (r.size() > end && r[end] != ' ' && r[end] != '\t') continue;
    r.replace(0, end, view_command);
    matched = true;
  }
  if (skip && matched) return "";
  return r;
}

bool is_lurmo_executable(std::string_view name) {
  if (!starts_with_ci(name, "setup-") || name.size() == 6) return false;
  return name.find_first_of("./\\", 6) == std::string_view::npos;
}

namespace {

// Larger than any build of the program, debugging information included.
constexpr int64_t max_copy_size = int64_t(1) << 30;
constexpr std::string_view marker(copy_marker, sizeof copy_marker - 1);

// An open file that may be a copy, and its size.
struct Opened {
  Case_ins::Fd fd;
  int64_t size;
};

// name opened for reading when it passes every test but its content's:
// its exact spelling, a regular file (links are not followed, and what is
// checked is what was opened), executable, of a plausible size, ELF.
std::optional<Opened> open_copy(std::string_view name) {
  if (!is_lurmo_executable(name)) return std::nullopt;
  // Another spelling of the name is another file.
  if (Case_ins::fix_name(name) != name) return std::nullopt;
  // Links, folders, FIFOs and devices are not even opened.
  struct stat st0;
  if (Case_ins::is_symlink(name) || !Case_ins::stat_if_exists(name, st0) || !S_ISREG(st0.st_mode))
    return std::nullopt;
  Case_ins::Fd fd = Case_ins::openfile(name, O_RDONLY | O_NOFOLLOW);
  const struct stat st = Case_ins::fd_stat(fd.get(), name);
  if (!S_ISREG(st.st_mode) || !(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) return std::nullopt;
  if (st.st_size < 4 || st.st_size > max_copy_size) return std::nullopt;
  char head[4];
  if (Case_ins::read_upto(fd.get(), head, 4, name) != 4 || std::memcmp(head, "\x7f" "ELF", 4) != 0)
    return std::nullopt;
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) return std::nullopt;
  return Opened{std::move(fd), st.st_size};
}

// Reads the whole of an open file of known size in chunks, giving each to
// f; false when its size turns out to differ.
template <typename F>
bool read_chunks(int fd, int64_t size, std::string_view name, F&& f) {
  std::string chunk(1 << 20, '\0');
  int64_t done = 0;
  for (;;) {
    const size_t got = Case_ins::read_upto(fd, chunk.data(), chunk.size(), name);
    if (got == 0) break;
    done += int64_t(got);
    if (done > size) return false;
    f(std::string_view(chunk.data(), got));
  }
  return done == size;
}

}  // namespace

std::optional<std::string> read_copy(std::string_view name) {
  try {
    std::optional<Opened> o = open_copy(name);
    if (!o) return std::nullopt;
    std::string bytes;
    bytes.reserve(size_t(o->size));
    if (!read_chunks(o->fd.get(), o->size, name, [&](std::string_view c) { bytes += c; })) return std::nullopt;
    if (bytes.find(marker) == std::string::npos) return std::nullopt;
    return bytes;
  } catch (const Sys_error&) {
    return std::nullopt;
  }
}

std::optional<std::string> copy_digest(std::string_view name) {
  try {
    std::optional<Opened> o = open_copy(name);
    if (!o) return std::nullopt;
    Util::Md5 md5;
    // The marker may straddle two chunks: the end of the last one is kept.
    std::string tail;
    bool marked = false;
    const bool whole = read_chunks(o->fd.get(), o->size, name, [&](std::string_view c) {
      md5.update(c);
      if (marked) return;
      tail += c.substr(0, std::min(c.size(), marker.size()));
      marked = tail.find(marker) != std::string::npos || c.find(marker) != std::string_view::npos;
      tail.assign(c.substr(c.size() - std::min(c.size(), marker.size() - 1)));
    });
    if (!whole || !marked) return std::nullopt;
    return md5.hex();
  } catch (const Sys_error&) {
    return std::nullopt;
  }
}

namespace {
constexpr char self_exe[] = "/proc/self/exe";
}  // namespace

std::string read_own_executable() {
  Case_ins::Fd fd = Case_ins::openfile(self_exe, O_RDONLY);
  const int64_t size = int64_t(Case_ins::fd_size(fd.get(), self_exe));
  std::string bytes;
  bytes.reserve(size_t(size));
  if (!read_chunks(fd.get(), size, self_exe, [&](std::string_view c) { bytes += c; }))
    throw Sys_error(std::string(self_exe) + ": changed while being read");
  return bytes;
}

std::string own_digest() {
  Case_ins::Fd fd = Case_ins::openfile(self_exe, O_RDONLY);
  const int64_t size = int64_t(Case_ins::fd_size(fd.get(), self_exe));
  Util::Md5 md5;
  if (!read_chunks(fd.get(), size, self_exe, [&](std::string_view c) { md5.update(c); }))
    throw Sys_error(std::string(self_exe) + ": changed while being read");
  return md5.hex();
}

std::vector<std::string> environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  return env;
}

int exec(const std::string& program, const std::vector<std::string>& args,
         const std::vector<std::string>& env) {
  Case_ins::refuse_nul(program, "command");
  for (const auto& a : args) Case_ins::refuse_nul(a, "command argument");
  for (const auto& e : env) Case_ins::refuse_nul(e, "environment item");
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  Console::flush_std();
  ::execve(program.c_str(), argv.data(), envp.data());
  return errno;
}

// ---- Child processes ---------------------------------------------------------

pid_t spawn(const Child& c, int* err) {
  Case_ins::refuse_nul(c.program, "command");
  for (const auto& a : c.args) Case_ins::refuse_nul(a, "command argument");
  if (c.env)
    for (const auto& e : *c.env) Case_ins::refuse_nul(e, "environment item");
  auto failed = [&](int e) {
    if (err) *err = e;
    return pid_t(-1);
  };

  // A source that is itself one of the standard descriptors could be
  // overwritten by an earlier dup2 in the child; such sources are first
  // copied above 2 (close-on-exec, so the child never sees the copies).
  int src[3] = {c.stdin_fd, c.stdout_fd, c.stderr_fd};
  Case_ins::Fd copies[3];
  for (int i = 0; i < 3; ++i) {
    if (src[i] >= 0 && src[i] <= 2 && src[i] != i) {
      copies[i] = Case_ins::Fd(::fcntl(src[i], F_DUPFD_CLOEXEC, 3));
      if (copies[i].get() < 0) return failed(errno);
      src[i] = copies[i].get();
    }
  }

  std::vector<char*> argv;
  if (c.args.empty()) argv.push_back(const_cast<char*>(c.program.c_str()));
  for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (c.env) {
    for (const auto& e : *c.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }

  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);
  // dup2 onto the same number clears close-on-exec, as wanted.
  bool ok = true;
  for (int i = 0; i < 3; ++i) ok = ok && posix_spawn_file_actions_adddup2(&fa, src[i], i) == 0;
  ok = ok && posix_spawn_file_actions_addclosefrom_np(&fa, 3) == 0;

  sigset_t mask, dfl;
  sigemptyset(&mask);
  sigemptyset(&dfl);
  for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2,
                SIGTSTP, SIGTTIN, SIGTTOU})
    sigaddset(&dfl, s);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setsigdefault(&attr, &dfl);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (c.own_group) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);

  Console::flush_std();
  Case_ins::forget_cache();
  pid_t pid = -1;
  int rc = ok ? ::posix_spawn(&pid, c.program.c_str(), &fa, &attr, argv.data(), c.env ? envp.data() : environ)
              : EBADF;
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return failed(rc);
  return pid;
}

namespace {
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}
}  // namespace

int wait_foreground(pid_t pid) {
  struct sigaction ign {}, old_int {}, old_quit {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGINT, &ign, &old_int);
  ::sigaction(SIGQUIT, &ign, &old_quit);
  int status = 0;
  pid_t w;
  while ((w = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  const int err = errno;
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  Case_ins::forget_cache();
  if (w < 0) throw Sys_error::of_errno("waitpid", err);
  return decode_status(status);
}

pid_t create_process_env(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, int stdin_fd, int stdout_fd,
                         int stderr_fd) {
  return spawn(Child{program, args, env, stdin_fd, stdout_fd, stderr_fd, true});
}

namespace {

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : int(left);
}

// Reads up to the first line feed (not kept) or the end of the output.
// False when the deadline passed first or nothing at all was written.
bool read_line(int fd, Clock::time_point deadline, std::string& line) {
  constexpr size_t max_line = 1 << 16;  // a banner is short; stop a flood
  char buf[512];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, ms_left(deadline));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;  // out of time
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    if (got == 0) return !line.empty();
    line.append(buf, size_t(got));
    size_t lf = line.find('\n');
    if (lf != std::string::npos) {
      line.resize(lf);
      return true;
    }
    if (line.size() >= max_line) return true;
  }
}

// Waits for the child until the deadline, then kills its process group.
void reap(pid_t pid, Clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(pause, std::chrono::milliseconds(ms_left(deadline) + 1)));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The version a copy of the program answers with in the first line of its
// output: the number after the last "version " (any case) that is followed
// by digits, else the line itself when it is only a number; -1 when there
// is none or it does not fit.
int parse_version(std::string_view line) {
  auto number = [](std::string_view d) {
    long long v = 0;
    for (char ch : d) {
      if (ch < '0' || ch > '9') break;
      v = v * 10 + (ch - '0');
      if (v > INT_MAX) return -1;
    }
    return int(v);
  };
  static constexpr std::string_view word = "version ";
  for (size_t i = line.size(); i-- > 0;) {
    if (!starts_with_ci(line.substr(i), word)) continue;
    size_t d = i + word.size();
    if (d >= line.size() || line[d] < '0' || line[d] > '9') continue;
    return number(line.substr(d));
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.empty() && line.find_first_not_of("0123456789") == std::string_view::npos) return number(line);
  return -1;
}

}  // namespace

int get_version(const std::string& exe, std::chrono::milliseconds time_limit) {
  const auto deadline = Clock::now() + time_limit;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  Case_ins::Fd out_r(out[0]), out_w(out[1]);
  // Standard input and error go to /dev/null: the child must not wait for
  // input, and unread error output must not fill a pipe and stall it.
  Case_ins::Fd null_in, null_out;
  try {
    null_in = Case_ins::open_null(O_RDONLY);
    null_out = Case_ins::open_null(O_WRONLY);
  } catch (const Sys_error&) {
    return -1;
  }

  pid_t pid = create_process_env(exe, {"Lurmo-Backup", "--game", "bar"}, {}, null_in.get(), out_w.get(),
                                 null_out.get());
  // The parent keeps no copy of the child's ends, so the end of the child's
  // output is seen as soon as the child ends.
  out_w.close();
  null_in.close();
  null_out.close();
  if (pid < 0) return -1;

  Util::write_console(fmt::sprintf("{%s} Queried (pid = %d)", exe, int(pid)));
  std::string line;
  int version = read_line(out_r.get(), deadline, line) ? parse_version(line) : -1;
  out_r.close();
  reap(pid, deadline);
  Case_ins::forget_cache();
  return version;
}

bool check_UAC() { return false; }

// ---- Game folders --------------------------------------------------------------

std::string game_path_by_type(const std::string& code) {
  const std::string c = Case_ins::fold(code);
  static const char* known[] = {"BG", "BG1", "BG2", "IWD", "IWD1", "IWD2", "PST"};
  for (const char* k : known)
    if (c == k) return ".";  // no registry on this host
  throw Failure(fmt::sprintf("Unknown game: %s", code));
}

const std::vector<std::string>& registry_game_folders() {
  static const std::vector<std::string> folders = {
      game_path_by_type("bg2"), game_path_by_type("bg"), game_path_by_type("iwd"),
      game_path_by_type("iwd2"), game_path_by_type("pst")};
  return folders;
}

// ---- Globbing --------------------------------------------------------------------

namespace {

bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// "*" any run of bytes, "?" any one byte, letters folded as in file names.
bool wild_match(std::string_view pat, std::string_view name) {
  size_t p = 0, n = 0, star = std::string_view::npos, retry = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == '*') {
      star = p++;
      retry = n;
    } else if (p < pat.size() &&
               (pat[p] == '?' || Case_ins::fold(pat[p]) == Case_ins::fold(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++retry;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

using Dir_id = std::pair<dev_t, ino_t>;

struct Globber {
  const std::string& pattern;  // as given, for messages
  const std::function<void(const std::string&)>& callback;
  std::vector<Dir_id> open_dirs;  // folders being listed, to stop at link loops

  // real: the on-disk folder that shown names ("" is the current folder);
  // rest: what is left of the pattern below it.
  void walk(const std::string& shown, const std::string& real, const std::string& rest);
  std::string disk_path(const std::string& real, std::string_view lit) const;
  std::vector<std::pair<std::string, Dir_id>> list(const std::string& dir, std::string_view comp,
                                                  bool folders);
};

std::string Globber::disk_path(const std::string& real, std::string_view lit) const {
  if (lit.empty()) return real.empty() ? "." : real;
  if (real.empty()) return Case_ins::fix_name(lit);
  std::string joined = real;
  if (!Case_ins::is_dir_sep(joined.back())) joined += '/';
  joined += lit;
  return Case_ins::fix_name(joined);
}

std::vector<std::pair<std::string, Dir_id>> Globber::list(const std::string& dir,
                                                         std::string_view comp, bool folders) {
  std::vector<std::string> names;
  try {
    names = Case_ins::list_dir(dir, true);
  } catch (const Sys_error& e) {
    // The system's reason, without the folder name that the message repeats.
    std::string_view why = e.message();
    if (why.substr(0, dir.size() + 2) == dir + ": ") why.remove_prefix(dir.size() + 2);
    throw Failure(Util::sprintf("cannot list folder %s for pattern %s: %s", dir, pattern, std::string(why)));
  }
  // On the games' home system "*.*" matches names without a dot too.
  if (comp == "*.*") comp = "*";
  std::vector<std::pair<std::string, Dir_id>> kept;
  const std::string prefix = Case_ins::is_dir_sep(dir.back()) ? dir : dir + "/";
  for (auto& n : names) {
    if (!wild_match(comp, n)) continue;
    struct stat st;
    if (!Case_ins::stat_if_exists(prefix + n, st)) continue;  // gone, or a dangling link
    if (bool(S_ISDIR(st.st_mode)) != folders) continue;
    kept.emplace_back(std::move(n), Dir_id{st.st_dev, st.st_ino});
  }
  return kept;
}

void Globber::walk(const std::string& shown, const std::string& real, const std::string& rest) {
  // Find the first component holding a wildcard; the first "**" met on the
  // way is taken out and remembered.
  std::string pat = rest;
  size_t deep_at = std::string::npos;  // where the "**" stood in rest
  size_t s = 0, e = 0;
  bool found = false;
  while (s < pat.size()) {
    if (Case_ins::is_dir_sep(pat[s])) {
      ++s;
      continue;
    }
    e = s;
    while (e < pat.size() && !Case_ins::is_dir_sep(pat[e])) ++e;
    std::string_view comp(pat.data() + s, e - s);
    if (has_wildcard(comp)) {
      if (comp == "**" && deep_at == std::string::npos) {
        deep_at = s;
        if (e == pat.size()) {
          pat.replace(s, 2, "*");
          e = s + 1;
        } else {
          pat.erase(s, e + 1 - s);
          continue;  // scan on from the same place
        }
      }
      found = true;
      break;
    }
    s = e;
  }

  if (!found) {
    // Nothing left to expand: the name stands if it exists.
    std::string_view lit(pat);
    if (lit.empty() || Case_ins::exists(disk_path(real, lit))) callback(shown + pat);
  } else {
    std::string_view lit(pat.data(), s);
    std::string_view comp(pat.data() + s, e - s);
    bool more = e < pat.size();
    std::string dir = disk_path(real, lit);
    std::string shown_dir = shown + std::string(lit);
    struct stat dst;
    bool have_id = Case_ins::stat_if_exists(dir, dst);
    if (have_id) open_dirs.emplace_back(dst.st_dev, dst.st_ino);
    try {
      for (auto& [name, id] : list(dir, comp, more)) {
        if (!more) {
          callback(shown_dir + name);
          continue;
        }
        if (std::find(open_dirs.begin(), open_dirs.end(), id) != open_dirs.end()) continue;
        std::string sub_real = dir;
        if (!Case_ins::is_dir_sep(sub_real.back())) sub_real += '/';
        sub_real += name;
        walk(shown_dir + name + pat[e], sub_real, pat.substr(e + 1));
      }
    } catch (...) {
      if (have_id) open_dirs.pop_back();
      throw;
    }
    if (have_id) open_dirs.pop_back();
  }

  if (deep_at != std::string::npos) {
    // One level deeper: "**" becomes "*" followed by "**" again.
    size_t after = deep_at + 2;
    char sep = after < rest.size() ? rest[after] : (deep_at > 0 ? rest[deep_at - 1] : '/');
    std::string deeper = rest.substr(0, deep_at) + "*" + sep + rest.substr(deep_at);
    walk(shown, real, deeper);
  }
}

}  // namespace

void glob(const std::string& pattern, const std::function<void(const std::string&)>& callback) {
  if (!has_wildcard(pattern)) {
    callback(pattern);
    return;
  }
  Globber g{pattern, callback, {}};
  g.walk("", "", pattern);
}

// ---- Host names ----------------------------------------------------------------------

std::string os_name() { return "unix"; }

std::string arch_name() {
  utsname u{};
  if (uname(&u) != 0) return "unknown";
  std::string m = u.machine;
  if (m == "x86_64" || m == "amd64") return "amd64";
  if (m.size() == 4 && m[0] == 'i' && m.substr(2) == "86") return "x86";
  return m;
}

}  // namespace Arch
