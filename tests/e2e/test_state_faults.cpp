// Installs under faults, run through the real binary on a small mod of two
// components (copies over and beside game files, a patched game file, a 2DA
// append, new and replaced strings, a compiled D and BAF): a disk that is
// full at several points, a kill at the k-th call of the system calls that
// change files, with and without --safe-exit, and a second run while one
// holds the game folder. Every case ends with a later run of the same
// script and an uninstall; then the game is as it was byte for byte, no
// state of the mod is left, and nothing around the game has changed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "game_run.hpp"
#include "support/file_helpers.hpp"
#include "support/game_builder.hpp"

namespace {

namespace fs = std::filesystem;
using E2e::has;
using Tree = std::map<std::string, std::string>;

const char* const strace_exe = "/usr/bin/strace";

const std::string tp2 =
    "BACKUP ~fmod/backup~\n"
    "AUTHOR ~tester~\n"
    "\n"
    "BEGIN ~Files~\n"
    "COPY ~fmod/files/new.txt~ ~override~\n"
    "     ~fmod/files/notes.txt~ ~override~\n"
    "COPY_EXISTING ~base.itm~ ~override~\n"
    "  WRITE_BYTE 0 0x42\n"
    "APPEND ~table.2da~ ~ROW3 3 3~\n"
    "\n"
    "BEGIN ~Talk~\n"
    "COMPILE ~fmod/files/fguard.d~ ~fmod/files/fguard.baf~\n"
    "COPY_EXISTING ~sw1h01.itm~ ~override~\n"
    "  SAY 0 ~A new string~\n"
    "STRING_SET 1 ~one replaced~\n";

const std::string d_source =
    "BEGIN ~fguard~\n"
    "IF ~Global(\"met\",\"GLOBAL\",0)~ THEN BEGIN hello\n"
    "  SAY ~Halt!~\n"
    "  IF ~~ THEN REPLY ~A friend.~ DO ~SetGlobal(\"met\",\"GLOBAL\",1)~ EXIT\n"
    "END\n";

const std::string baf =
    "IF\n  See(NearestEnemyOf(Myself))\n  !Global(\"Seen\",\"LOCALS\",1)\nTHEN\n  RESPONSE #100\n"
    "    SetGlobal(\"Seen\",\"LOCALS\",1)\n    Attack(NearestEnemyOf(Myself))\nEND\n";

// The files an install run may leave beside the game that are no state of
// the mod: the log (after the uninstall it holds comments only) and the
// debug log asked for.
bool is_run_output(const std::string& rel) { return rel == "Lurmo.log" || rel == "faults.debug"; }

uint32_t get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + size_t(i)]);
  return v;
}

// Whether the talk table `now` holds every entry of `old` unchanged, with
// more after them: strings a mod added stay after its uninstall (what names
// them may be anywhere), the others are given back.
bool talk_table_grown_from(const std::string& old, const std::string& now) {
  constexpr size_t head = 18, entry = 26;
  if (old.size() < head || now.size() < head || old.compare(0, 10, now, 0, 10) != 0) return false;
  const uint32_t n = get32(old, 10), m = get32(now, 10);
  if (m < n || old.size() < head + entry * n || now.size() < head + entry * m) return false;
  const uint32_t old_text = get32(old, 14), now_text = get32(now, 14);
  for (uint32_t i = 0; i < n; ++i) {
    const size_t e = head + entry * i;
    if (old.compare(e, 18, now, e, 18) != 0) return false;  // flags, sound, volume, pitch
    const uint32_t oo = get32(old, e + 18), ol = get32(old, e + 22), no = get32(now, e + 18), nl = get32(now, e + 22);
    if (ol != nl || old_text + oo + ol > old.size() || now_text + no + nl > now.size() ||
        old.compare(old_text + oo, ol, now, now_text + no, nl) != 0)
      return false;
  }
  return true;
}

std::string diff(const Tree& a, const Tree& b) {
  std::string d;
  for (const auto& [k, v] : a)
    if (!b.count(k)) d += " lost " + k;
    else if (b.at(k) != v) d += " changed " + k;
  for (const auto& [k, v] : b)
    if (!a.count(k)) d += " new " + k;
  return d;
}

// The figures of the whole table, printed at the end.
struct Figures {
  int cases = 0, left_over = 0, outside = 0;
  ~Figures() {
    if (cases)
      std::cout << "[state faults] cases " << cases << ", with anything lost or left over " << left_over
                << ", writing outside the game " << outside << "\n";
  }
};
Figures figures;

struct State_faults : E2e::Game_and_work {
  std::string pristine;  // the game as built, copied for every case
  Tree original;         // its files

  void SetUp() override {
    Fixture::Game_spec g = Fixture::default_game();
    g.loose = {{"Override/notes.txt", "old notes\n"},
               {"Override/base.itm", "base item bytes"},
               {"Override/table.2da", "2DA V1.0\r\n0\r\n   A B\r\nROW1 1 1\r\nROW2 2 2\r\n"}};
    make_game(g);
    Fixture::write_file(game + "/fmod/fmod.tp2", tp2);
    Fixture::write_file(game + "/fmod/files/new.txt", "a new file\n");
    Fixture::write_file(game + "/fmod/files/notes.txt", "new notes\n");
    Fixture::write_file(game + "/fmod/files/fguard.d", d_source);
    Fixture::write_file(game + "/fmod/files/fguard.baf", baf);
    Fixture::write_file(work + "/outside.txt", "everything else on the disk\n");
    in_work.cwd = game;
    in_work.time_limit = 120;
    pristine = dir / "pristine";
    fs::copy(game, pristine, fs::copy_options::recursive);
    original = E2e::snapshot(pristine);
  }

  // The game folder afresh, at `at` (the case's game folder).
  void fresh_game(const std::string& at) {
    fs::remove_all(at);
    fs::copy(pristine, at, fs::copy_options::recursive);
    game = at;
    in_work.cwd = at;
  }

  // Everything in the test's folder but the game and our pristine copy.
  Tree around() const {
    Tree t = E2e::snapshot(dir.path());
    const std::string g = fs::relative(game, dir.path()).string() + "/";
    for (auto it = t.begin(); it != t.end();)
      if (it->first.rfind(g, 0) == 0 || it->first.rfind("pristine/", 0) == 0) it = t.erase(it);
      else ++it;
    return t;
  }

  std::vector<std::string> install_args(bool safe_exit) const {
    std::vector<std::string> a{"fmod/fmod.tp2", "--no-exit-pause", "--tlkout", "dialog.tlk", "--log", "faults.debug",
                               "--force-install", "0", "--force-install", "1"};
    if (safe_exit) a.push_back("--safe-exit");
    return a;
  }
  E2e::Result lurmo(const std::vector<std::string>& args) { return E2e::run(args, in_work); }
  // The run under strace with the options given before the program.
  E2e::Result traced(std::vector<std::string> strace_args, const std::vector<std::string>& args) {
    E2e::Options o = in_work;
    o.exe = strace_exe;
    o.argv0 = "strace";
    // The leak check of a sanitized build cannot run under a tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    o.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
    strace_args.insert(strace_args.end(), {"-f", "-qq", "--", LURMO_EXE});
    strace_args.insert(strace_args.end(), args.begin(), args.end());
    return E2e::run(strace_args, o);
  }
  // How many calls of the system calls `calls` a whole install makes.
  int count_calls(const std::string& calls, bool safe_exit) {
    fresh_game(dir / "game");
    const std::string trace = dir / "calls.txt";
    auto r = traced({"-o", trace, "-e", "trace=" + calls}, install_args(safe_exit));
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string t = Fixture::read_file(trace);
    fs::remove(trace);
    int n = 0;
    for (size_t p = 0; p < t.size(); p = t.find('\n', p) + 1) {
      const size_t e = t.find('\n', p);
      const std::string line = t.substr(p, e - p);
      if (!line.empty() && !has(line, "resumed>") && !has(line, "+++") && !has(line, "---")) ++n;
      if (e == std::string::npos) break;
    }
    return n;
  }

  // The end of every case: a later run of the same script installs both
  // components (unless `reinstall` is off), an uninstall removes them, and
  // the game is as it was.
  void later_run_and_uninstall(const std::string& what, const Tree& around_before, bool reinstall = true) {
    SCOPED_TRACE(what);
    E2e::Result again;
    if (reinstall) {
      again = lurmo(install_args(false));
      EXPECT_EQ(again.status, 0) << again.out;
      EXPECT_TRUE(has(again.out, "SUCCESSFULLY INSTALLED      Files")) << again.out;
      EXPECT_TRUE(has(again.out, "SUCCESSFULLY INSTALLED      Talk")) << again.out;
      // Half-installed files are never backed up as originals.
      EXPECT_FALSE(has(again.out, "holds the records of an installation")) << again.out;
    }
    auto u = lurmo({"fmod/fmod.tp2", "--no-exit-pause", "--tlkout", "dialog.tlk", "--uninstall"});
    EXPECT_EQ(u.status, 0) << u.out;
    Tree now = E2e::snapshot(game);
    const std::string log = now["Lurmo.log"];
    for (size_t p = 0; p < log.size(); p = log.find('\n', p) + 1) EXPECT_EQ(log.substr(p, 2), "//") << log;
    for (auto it = now.begin(); it != now.end();)
      if (is_run_output(it->first)) it = now.erase(it);
      else ++it;
    if (talk_table_grown_from(original["Dialog.TLK"], now["Dialog.TLK"])) now["Dialog.TLK"] = original["Dialog.TLK"];
    const std::string lost = diff(original, now), out = diff(around_before, around());
    EXPECT_EQ(lost, "") << again.out << u.out;
    EXPECT_EQ(out, "");
    ++figures.cases;
    if (!lost.empty()) ++figures.left_over;
    if (!out.empty()) ++figures.outside;
  }
};

bool ptrace_works() {
  if (::access(strace_exe, X_OK) != 0) return false;
  E2e::Options o;
  o.exe = strace_exe;
  o.argv0 = "strace";
  return E2e::run({"-qq", "-o", "/dev/null", "--", "/bin/true"}, o).status == 0;
}

// Points 1..n spread evenly, at most `most` of them, first and last included.
std::vector<int> spread(int n, int most) {
  std::vector<int> k;
  if (n <= most) {
    for (int i = 1; i <= n; ++i) k.push_back(i);
    return k;
  }
  for (int i = 0; i < most; ++i) {
    const int v = 1 + static_cast<int>(static_cast<long>(i) * (n - 1) / (most - 1));
    if (k.empty() || k.back() != v) k.push_back(v);
  }
  return k;
}

constexpr int points_per_call = E2e::under_sanitizer ? 6 : 16;

// A kill at the k-th call of one of the system calls that change files:
// the call never happens, and neither does anything after it.
TEST_F(State_faults, KillAtTheKthChange) {
  if (!ptrace_works()) GTEST_SKIP() << "strace cannot trace here";
  // Bytes written (backups, records, game files, logs), files put in place,
  // files and folders made.
  const char* const kinds[] = {"write", "rename,renameat,renameat2", "openat,open,mkdir,mkdirat"};
  for (const bool safe_exit : {false, true}) {
    for (const char* calls : kinds) {
      const int n = count_calls(calls, safe_exit);
      ASSERT_GT(n, 0) << calls;
      for (const int at : spread(n, points_per_call)) {
        const std::string what = std::string(safe_exit ? "--safe-exit, " : "") + "kill at " + calls + " call " +
                                 std::to_string(at) + " of " + std::to_string(n);
        SCOPED_TRACE(what);
        fresh_game(dir / "game");
        const Tree around_before = around();
        auto r = traced({"-o", "/dev/null", "-e", std::string("trace=") + calls, "-e",
                         std::string("inject=") + calls + ":signal=KILL:when=" + std::to_string(at)},
                        install_args(safe_exit));
        // Folder listings are read again when a folder's time stamp moved,
        // so the last few openat calls of the counted run may not come.
        EXPECT_TRUE(r.status == 128 + SIGKILL || (r.status == 0 && at > n - n / 10)) << r.status << r.out;
        // The later run: the install again, or at once the uninstall.
        later_run_and_uninstall(what, around_before, at % 2 == 0);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// A small disk of its own, mounted for the test, removed with it.
struct Small_disk {
  std::string at;
  bool mounted = false;
  Small_disk(const std::string& path, uintmax_t bytes) : at(path) {
    fs::create_directories(at);
    const std::string opts = "size=" + std::to_string(bytes);
    mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, opts.c_str()) == 0;
  }
  ~Small_disk() {
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
  }
  uintmax_t free_bytes() const {
    struct statvfs s {};
    ::statvfs(at.c_str(), &s);
    return uintmax_t(s.f_bavail) * s.f_frsize;
  }
};

// The disk is full after `room` more bytes: the debug log, a backup, a
// game file, the log or the talk table is the write that fails.
TEST_F(State_faults, FullDiskAtSeveralPoints) {
  uintmax_t game_size = 0;
  for (const auto& e : fs::recursive_directory_iterator(pristine))
    if (e.is_regular_file()) game_size += (e.file_size() + 4095) / 4096 * 4096 + 4096;
  const uintmax_t rooms[] = {0, 4096, 8192, 16384, 24576, 32768, 49152, 65536, 98304, 131072, 262144};
  for (const bool safe_exit : {false, true}) {
    for (const uintmax_t room : rooms) {
      const std::string what = std::string(safe_exit ? "--safe-exit, " : "") + "room for " + std::to_string(room) +
                               " bytes";
      SCOPED_TRACE(what);
      Small_disk disk(dir / "disk", game_size + 1024 * 1024);
      if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
      fresh_game(disk.at + "/game");
      // The rest of the disk taken by a file that is not the game's.
      const uintmax_t free = disk.free_bytes();
      {
        const int fd = ::open((disk.at + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        for (uintmax_t w = 0; w + room + 4096 <= free; w += 4096)
          if (::write(fd, block.data(), block.size()) != 4096) break;
        ::close(fd);
      }
      const Tree around_before = around();
      auto r = lurmo(install_args(safe_exit));
      EXPECT_TRUE(r.status == 0 || r.status == 1) << r.out;
      EXPECT_LE(E2e::count(r.out, "debug log [faults.debug] cannot be written"), 1u) << r.out;
      if (r.status != 0) {
        EXPECT_TRUE(has(r.out, "No space left on device")) << r.out;
      }
      if (has(r.out, "ERROR: the installation log [Lurmo.log] cannot be written")) {
        // Refused before anything changed.
        EXPECT_TRUE(has(r.out, "Nothing was changed")) << r.out;
        Tree now = E2e::snapshot(game);
        now.erase("faults.debug");
        EXPECT_EQ(diff(original, now), "") << r.out;
      } else {
        EXPECT_FALSE(has(r.out, "FATAL ERROR")) << r.out;
      }
      // Room made, then the later run and the uninstall.
      fs::remove(disk.at + "/filler");
      Tree around_now = around_before;
      around_now.erase("disk/filler");
      later_run_and_uninstall(what, around_now);
      if (HasFatalFailure()) return;
    }
  }
}

// A run of our own that waits at its first question, its input on a pipe.
struct Waiting_run {
  pid_t pid = -1;
  int input = -1;
  std::string out_path;
  Waiting_run(const std::string& cwd, const std::vector<std::string>& args, const std::string& out) : out_path(out) {
    int p[2];
    if (::pipe(p) != 0) return;
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid = ::fork();
    if (pid == 0) {
      ::dup2(p[0], 0);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::close(p[1]);
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      std::vector<std::string> all{LURMO_EXE};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(LURMO_EXE, argv.data());
      ::_exit(127);
    }
    ::close(p[0]);
    ::close(fd);
    input = p[1];
  }
  bool wait_for(const std::string& text) {
    for (int i = 0; i < 2000; ++i) {
      if (has(Fixture::read_file(out_path), text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  int finish(const std::string& answers) {
    if (::write(input, answers.data(), answers.size()) < 0) {
    }
    ::close(input);
    int st = 0;
    ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
};

TEST_F(State_faults, ASecondRunWhileOneHoldsTheLock) {
  fresh_game(dir / "game");
  const std::string refused = "ERROR: another Lurmo run is installing in [.]";
  const auto second_is_refused = [&](const std::string& what) {
    SCOPED_TRACE(what);
    const Tree before = E2e::snapshot(game), around_before = around();
    std::vector<std::string> args = install_args(false);
    args.erase(args.begin() + 4, args.begin() + 6);  // its debug log would replace the first run's
    auto r = lurmo(args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(has(r.out, refused)) << r.out;
    EXPECT_FALSE(has(r.out, "Installing [")) << r.out;
    EXPECT_EQ(diff(before, E2e::snapshot(game)), "");
    EXPECT_EQ(diff(around_before, around()), "");
    // A command that only reads needs no lock.
    auto list = lurmo({"--no-exit-pause", "--list-components", "fmod/fmod.tp2", "0"});
    EXPECT_EQ(list.status, 0) << list.out;
  };
  const Tree around_before = around();
  {
    // Held by another process: the lock is the folder's own.
    const int fd = ::open(game.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    second_is_refused("held by the test");
    ::close(fd);
  }
  {
    // Held by an install that waits for its answers.
    std::vector<std::string> args = install_args(false);
    args.resize(6);  // no forced components: the questions are asked
    Waiting_run first(game, args, dir / "first.out");
    ASSERT_TRUE(first.wait_for("Install Component [Files]")) << Fixture::read_file(dir / "first.out");
    second_is_refused("held by a waiting install");
    EXPECT_EQ(first.finish("I\nI\n"), 0) << Fixture::read_file(dir / "first.out");
    EXPECT_TRUE(has(Fixture::read_file(dir / "first.out"), "SUCCESSFULLY INSTALLED      Talk"));
    fs::remove(dir / "first.out");
  }
  {
    // A holder killed while it waits lets the lock go with its process,
    // and what it left beside the log goes with the next run.
    Waiting_run holder(game, {"fmod/fmod.tp2", "--no-exit-pause", "--tlkout", "dialog.tlk"}, dir / "holder.out");
    ASSERT_TRUE(holder.wait_for("[U]ninstall")) << Fixture::read_file(dir / "holder.out");
    ::kill(holder.pid, SIGKILL);
    EXPECT_EQ(holder.finish(""), 128 + SIGKILL);
    fs::remove(dir / "holder.out");
  }
  later_run_and_uninstall("after the lock", around_before);
}

}  // namespace
