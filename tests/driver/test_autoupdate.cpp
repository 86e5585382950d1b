// Auto-update inside the test process: which files count as copies, how
// often copies are asked for their version, and what the older copy's side
// writes when it may not restart. The hand-over between real processes is
// tested end to end (tests/e2e/test_autoupdate.cpp).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/arch.hpp"
#include "core/case_ins.hpp"
#include "core/console.hpp"
#include "core/util.hpp"
#include "driver/autoupdate.hpp"
#include "driver/options.hpp"
#include "support/console_capture.hpp"
#include "support/fake_copy.hpp"
#include "support/file_helpers.hpp"

namespace fs = std::filesystem;
using namespace Fixture;
using std::chrono::milliseconds;

namespace {

size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) ++n;
  return n;
}

// Every entry of a folder: regular files by their bytes and mode, links by
// their target.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink())
      m[name] = "link " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      m[name] = std::to_string(int(fs::status(e.path()).permissions())) + " " + read_file(e.path().string());
    else
      m[name] = "other";
  }
  return m;
}

// While it lives, no file may grow past a few bytes: a write that fails
// whoever runs the test (root included).
class File_size_limit {
 public:
  File_size_limit() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = saved_;
    lim.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~File_size_limit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

// Each test runs in a fresh game folder, the program known by a name that
// is not of the copy form unless a test says otherwise.
class AutoupdateTest : public ::testing::Test {
 protected:
  Temp_dir root;
  const std::string game = root / "game";
  std::optional<Fixture::Cwd> cwd;

  void SetUp() override {
    fs::create_directory(game);
    cwd.emplace(game);
    Util::state.argv = {"driver_autoupdate"};
    Autoupdate::settings.query_time_limit = milliseconds(500);
    Case_ins::forget_cache();
  }
  void TearDown() override {
    cwd.reset();
    Case_ins::forget_cache();
    Autoupdate::settings = {};
    Util::state.argv.clear();
    ::unsetenv("lurmoautoupdate");
  }
  std::string record(const std::string& name) const { return root / (name + ".rec"); }
  void fake(const std::string& name, const Fake_copy& c, fs::perms mode = fs::perms(0755)) {
    write_fake_copy(game + "/" + name, c);
    fs::permissions(game + "/" + name, mode);
  }
  // Files that must never be taken for copies, each of which would answer
  // (and leave a record) if it were run.
  void decoys() {
    const Fake_copy d{1, false, record("decoy")};
    fake("setup-x.exe", d);
    fake("setup-y.tp2", d);
    fake("SETUP-Z.DEBUG", d);
    fake("setup-w.exe.bak", d);
    fake("setup-noexec", d, fs::perms(0644));
    write_file(game + "/setup-sh",
               "#!/bin/sh\necho run >> '" + record("decoy") + "'\necho 'Lurmo version 1'\n# " +
                   std::string(Arch::copy_marker) + "\n");
    fs::permissions(game + "/setup-sh", fs::perms(0755));
    fs::create_symlink("setup-c", game + "/setup-link");
    fs::create_directory(game + "/setup-dir");
    write_file(game + "/readme.txt", "not a copy");
  }
};

TEST_F(AutoupdateTest, ListsOnlyCopiesAndAsksEachContentOnce) {
  fake("setup-c", {23100, false, record("c")});
  fake("setup-c2", {23100, false, record("c")});  // the same bytes
  fake("setup-old", {22000, false, record("old")});
  fake("setup-m", {0, true, record("m")});  // never answers
  decoys();
  const auto before = snapshot(game);

  capture_stdout();
  const auto start = std::chrono::steady_clock::now();
  const std::vector<Autoupdate::Copy> list = Autoupdate::get_version_list();
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string out = captured_stdout();

  std::vector<std::pair<std::string, int>> got;
  for (const auto& c : list) got.emplace_back(c.name, c.version);
  // Highest first; equal versions in reverse listing order.
  const std::vector<std::pair<std::string, int>> want{
      {"setup-c2", 23100}, {"setup-c", 23100}, {"setup-old", 22000}, {"setup-m", -1}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(count(out, "Queried (pid = "), 3u) << out;
  EXPECT_EQ(count(out, " version = 23100\n"), 1u) << out;
  EXPECT_EQ(count(out, " version = -1\n"), 1u) << out;
  EXPECT_NE(out.find("{./setup-old} Queried (pid = "), std::string::npos) << out;

  // The query: a fixed argument vector, an empty environment.
  const auto runs = read_fake_runs(record("c"));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{"Lurmo-Backup", "--game", "bar"}));
  EXPECT_TRUE(runs[0].env.empty());
  // The silent copy was stopped at the time limit.
  EXPECT_EQ(read_fake_runs(record("m")).size(), 1u);
  EXPECT_GE(took, milliseconds(500));
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_TRUE(read_fake_runs(record("decoy")).empty());
  EXPECT_EQ(read_file(record("decoy")), "");
  EXPECT_EQ(snapshot(game), before);
}

TEST_F(AutoupdateTest, TheRunningProgramIsListedUnderItsOwnName) {
  fake("setup-c", {23100, false, ""});
  for (const auto& [argv0, listed] : {std::pair{"/elsewhere/setup-own", true}, std::pair{"setup-own.exe", false},
                                      std::pair{"lurmo", false}}) {
    Util::state.argv = {argv0};
    capture_stdout();
    const auto list = Autoupdate::get_version_list();
    captured_stdout();
    ASSERT_EQ(list.size(), listed ? 2u : 1u) << argv0;
    EXPECT_EQ(list[0].name, "setup-c");
    if (listed) {
      EXPECT_EQ(list[1].name, "setup-own");
      EXPECT_EQ(list[1].version, 23002);
    }
  }
}

TEST_F(AutoupdateTest, TwoHundredFilesTenContentsTenQueries) {
  // 20 copies, two of each of 10 versions, among 180 other files.
  for (int v = 0; v < 10; ++v)
    for (int k = 0; k < 2; ++k) fake("setup-v" + std::to_string(v) + "k" + std::to_string(k), {23000 + v, false, record("q")});
  const Fake_copy d{1, false, record("decoy")};
  for (int i = 0; i < 180; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      case 0: fake("setup-" + n + ".tp2", d); break;
      case 1: write_file(game + "/setup-" + n, "#!/bin/sh\necho run >> '" + record("decoy") + "'\n"); break;
      case 2: write_file(game + "/file" + n + ".itm", "ITM V1  "); break;
      default: fake("setup-" + n + ".exe", d);
    }
  }
  capture_stdout();
  const auto list = Autoupdate::get_version_list();
  const std::string out = captured_stdout();
  EXPECT_EQ(list.size(), 20u);
  EXPECT_EQ(count(out, "Queried (pid = "), 10u);
  EXPECT_EQ(read_fake_runs(record("q")).size(), 10u);
  EXPECT_EQ(read_file(record("decoy")), "");
  for (size_t i = 0; i + 1 < list.size(); ++i) EXPECT_GE(list[i].version, list[i + 1].version);
}

TEST_F(AutoupdateTest, OlderCopiesGetTheNewestBytesUnknownOnesAreLeftAlone) {
  Util::state.argv = {"./setup-own"};
  fake("setup-b", {22000, false, ""}, fs::perms(0700));
  fake("setup-c", {23100, false, record("c")});
  fake("setup-m", {0, true, ""});
  decoys();
  // A second name of setup-b's old file: replacing setup-b must not touch it.
  fs::create_hard_link(game + "/setup-b", root / "b-link");
  const std::string old_b = read_file(game + "/setup-b");
  auto before = snapshot(game);

  capture_stdout();
  Autoupdate::verify_latest(false);
  const std::string out = captured_stdout();

  EXPECT_NE(out.find("Newest Lurmo is version 23100, updating!\nLurmo files in version order:\n"
                     "  [setup-c] version 23100\n  [setup-own] version 23002\n  [setup-b] version 22000\n"
                     "  [setup-m] version -1\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(count(out, "\tCopying "), 1u) << out;
  EXPECT_NE(out.find("\tCopying [setup-c] -> [setup-b]: true\n"), std::string::npos) << out;
  EXPECT_EQ(read_file(game + "/setup-b"), read_file(game + "/setup-c"));
  EXPECT_EQ(fs::status(game + "/setup-b").permissions(), fs::perms(0755));
  EXPECT_EQ(read_file(root / "b-link"), old_b);
  // Only setup-b changed; no temporary file is left; nothing was started.
  before["setup-b"] = snapshot(game)["setup-b"];
  EXPECT_EQ(snapshot(game), before);
  EXPECT_EQ(read_fake_runs(record("c")).size(), 1u);
}

TEST_F(AutoupdateTest, NothingHappensWhenAllCopiesAgree) {
  fake("setup-a", {23100, false, ""});
  fake("setup-b", {23100, false, ""});
  const auto before = snapshot(game);
  capture_stdout();
  Autoupdate::verify_latest(true);
  const std::string out = captured_stdout();
  EXPECT_EQ(out.find("Newest"), std::string::npos) << out;
  EXPECT_EQ(snapshot(game), before);
}

TEST_F(AutoupdateTest, ACopyThatCannotBeWrittenEndsItsLineInFalse) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  fake("setup-b", {22000, false, ""});
  fake("setup-c", {23100, false, ""});
  fs::permissions(game, fs::perms(0555));
  const auto before = snapshot(game);
  capture_stdout();
  Autoupdate::verify_latest(false);
  const std::string out = captured_stdout();
  fs::permissions(game, fs::perms(0755));
  EXPECT_NE(out.find("\tCopying [setup-c] -> [setup-b]: false\n"), std::string::npos) << out;
  EXPECT_EQ(snapshot(game), before);
}

TEST_F(AutoupdateTest, AFailedWriteLeavesTheCopyAsItWas) {
  fake("setup-b", {22000, false, ""});
  fake("setup-c", {23100, false, ""});
  const auto before = snapshot(game);
  capture_stdout();
  {
    File_size_limit limit;
    Autoupdate::verify_latest(false);
  }
  const std::string out = captured_stdout();
  EXPECT_NE(out.find("\tCopying [setup-c] -> [setup-b]: false\n"), std::string::npos) << out;
  EXPECT_EQ(snapshot(game), before);
}

TEST_F(AutoupdateTest, SelfGivesUpWhenItCannotWriteTheCopy) {
  // The restart would start what was not written: exit code 3 instead,
  // after the notice (lurmoautoupdatesilent is 0); with TERM=xterm there
  // is no wait for a line.
  fake("setup-b", {22000, false, record("b")});
  const auto before = snapshot(game);
  const char* term = std::getenv("TERM");
  const std::string saved_term = term ? term : "";
  ::setenv("TERM", "xterm", 1);
  ::setenv("lurmoautoupdate", "setup-b", 1);
  ::setenv("lurmoautoupdatesilent", "0", 1);
  Console::inject_lines({"not to be read"});
  capture_stdout();
  int status = -1;
  try {
    File_size_limit limit;
    Autoupdate::self();
  } catch (const Main::Exit_now& e) {
    status = e.status;
  }
  const std::string out = captured_stdout();
  EXPECT_EQ(Console::try_read_line(), std::optional<std::string>("not to be read"));
  Console::reset_source();
  if (term)
    ::setenv("TERM", saved_term.c_str(), 1);
  else
    ::unsetenv("TERM");
  ::unsetenv("lurmoautoupdatesilent");
  EXPECT_EQ(status, 3);
  EXPECT_NE(out.find("Auto-Updating on behalf of [setup-b]\n\tCopying [driver_autoupdate] -> [setup-b]: \nERROR: cannot update [setup-b]: "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Please RE-RUN setup-b\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("(done)"), std::string::npos) << out;
  EXPECT_EQ(snapshot(game), before);
  EXPECT_EQ(read_file(record("b")), "");
}

TEST_F(AutoupdateTest, SelfWithoutAHandOverVariableIsAnOrdinaryRun) {
  ::unsetenv("lurmoautoupdate");
  EXPECT_THROW(Autoupdate::self(), Not_found);
  ::setenv("lurmoautoupdate", "", 1);
  EXPECT_THROW(Autoupdate::self(), Not_found);
  // A value that names no copy ends the run; nothing is written.
  fake("setup-b", {22000, false, ""});
  decoys();
  const auto before = snapshot(game);
  for (const char* v : {"../game/setup-b", "/etc/passwd", "setup-x.exe", "setup-sh", "setup-link", "SETUP-B",
                        "setup-none", "setup-dir"}) {
    ::setenv("lurmoautoupdate", v, 1);
    capture_stdout();
    try {
      Autoupdate::self();
      ADD_FAILURE() << v << " returned";
    } catch (const Main::Exit_now& e) {
      EXPECT_EQ(e.status, 3) << v;
    }
    const std::string out = captured_stdout();
    EXPECT_NE(out.find("ERROR: lurmoautoupdate [" + std::string(v) + "] does not name a copy"), std::string::npos)
        << out;
    EXPECT_EQ(snapshot(game), before) << v;
  }
}

}  // namespace
