// Runs the real lurmo binary for end-to-end tests: in a chosen folder,
// with standard input on a pipe fed with a given text, TERM set, and the
// output streams captured.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace E2e {

// The sanitizers slow the program down several times: the long tables of
// runs take fewer cases under them.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool under_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool under_sanitizer = true;
#else
inline constexpr bool under_sanitizer = false;
#endif
#else
inline constexpr bool under_sanitizer = false;
#endif

struct Result {
  int status = -1;  // exit code, or 128 + signal
  std::string out, err;
};

struct Options {
  std::string cwd = ".";
  std::string input;                 // fed to standard input, which then ends
  std::string term = "xterm";        // "" leaves TERM unset
  std::string argv0 = LURMO_EXE;     // the name the program sees as its own
  unsigned time_limit = 0;           // seconds until the run is killed (0: none)
  unsigned max_fds = 0;              // descriptor limit of the run (0: inherited)
  std::string stdout_path;           // standard output goes there instead (out stays empty)
  std::string exe = LURMO_EXE;       // the program run (a copy of lurmo elsewhere)
  std::vector<std::string> env;      // "NAME=value" items placed before the inherited ones
  int kill_after_ms = -1;            // SIGKILL this long after the start (-1: never)
};

inline std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline Result run(const std::vector<std::string>& args, const Options& o = {}) {
  ::signal(SIGPIPE, SIG_IGN);  // a program that stops reading its input is no test failure
  char out_name[] = "/tmp/lurmo-e2e-out-XXXXXX";
  char err_name[] = "/tmp/lurmo-e2e-err-XXXXXX";
  int out_fd = ::mkstemp(out_name), err_fd = ::mkstemp(err_name);
  int in[2];
  if (out_fd < 0 || err_fd < 0 || ::pipe(in) != 0) throw std::runtime_error("e2e: cannot set up streams");

  std::vector<std::string> env = o.env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("TERM=", 0) != 0) env.emplace_back(*e);
  if (!o.term.empty()) env.push_back("TERM=" + o.term);
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> all{o.argv0};
  all.insert(all.end(), args.begin(), args.end());
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    if (!o.stdout_path.empty()) {
      const int fd = ::open(o.stdout_path.c_str(), O_WRONLY);
      if (fd < 0) ::_exit(125);
      ::dup2(fd, out_fd);
    }
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    ::close(in[0]);
    ::close(in[1]);
    if (::chdir(o.cwd.c_str()) != 0) ::_exit(126);
    if (o.max_fds) {
      const struct rlimit lim{o.max_fds, o.max_fds};
      if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) ::_exit(126);
    }
    // A run that hangs ends by SIGALRM (status 128 + 14), not with the test.
    if (o.time_limit) ::alarm(o.time_limit);
    ::execve(o.exe.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  size_t done = 0;
  while (done < o.input.size()) {
    ssize_t n = ::write(in[1], o.input.data() + done, o.input.size() - done);
    if (n <= 0) break;  // the program stopped reading
    done += static_cast<size_t>(n);
  }
  ::close(in[1]);
  int st = 0;
  if (o.kill_after_ms >= 0) {
    // Polled, so that a run that ends first is never signalled (its pid
    // could be taken by then).
    const auto until = start + std::chrono::milliseconds(o.kill_after_ms);
    pid_t w = 0;
    while ((w = ::waitpid(pid, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) ::usleep(200);
    if (w == 0) ::kill(pid, SIGKILL);
    if (w == pid) pid = -1;
  }
  while (pid > 0 && ::waitpid(pid, &st, 0) < 0) {
  }
  ::close(out_fd);
  ::close(err_fd);
  Result r;
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = slurp(out_name);
  r.err = slurp(err_name);
  ::unlink(out_name);
  ::unlink(err_name);
  return r;
}

// Every regular file below dir (relative path -> bytes); a file larger than
// whole_up_to bytes (a sparse giant) by its size alone, a symbolic link by
// where it points, and with `folders` each folder too.
inline std::map<std::string, std::string> snapshot(const std::string& dir, uintmax_t whole_up_to = UINTMAX_MAX,
                                                   bool folders = false) {
  std::map<std::string, std::string> m;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    // Lexically: relative() would follow a link to where it points.
    const std::string rel = e.path().lexically_relative(dir).string();
    if (e.is_symlink())
      m[rel] = "link to " + std::filesystem::read_symlink(e.path()).string();
    else if (folders && e.is_directory())
      m[rel] = "folder";
    else if (e.is_regular_file())
      m[rel] = e.file_size() > whole_up_to ? "size " + std::to_string(e.file_size()) : slurp(e.path().string());
  }
  return m;
}

inline size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + piece.size())) ++n;
  return n;
}

inline bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

}  // namespace E2e
