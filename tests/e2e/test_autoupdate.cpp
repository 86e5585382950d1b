// Auto-update between real processes: copies of the lurmo binary and fake
// copies (tests/support/fake_copy.*) in a game folder, beside decoys that
// look like copies in one way or another and must never be run or written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/arch.hpp"
#include "e2e/run_lurmo.hpp"
#include "support/fake_copy.hpp"
#include "support/file_helpers.hpp"

namespace fs = std::filesystem;
using namespace Fixture;

namespace {

class AutoupdateE2e : public ::testing::Test {
 protected:
  Temp_dir root;
  const std::string game = root / "game";

  void SetUp() override { fs::create_directory(game); }
  std::string at(const std::string& name) const { return game + "/" + name; }
  std::string record(const std::string& name) const { return root / (name + ".rec"); }
  void real(const std::string& name) {
    fs::copy_file(LURMO_EXE, at(name), fs::copy_options::overwrite_existing);
    fs::permissions(at(name), fs::perms(0755));
  }
  void fake(const std::string& name, const Fake_copy& c) { write_fake_copy(at(name), c); }
  // setup-d.exe to setup-h.exe.bak: the PE program, the shell script, the
  // link to the real binary, the script-named and the backup-named copies.
  void decoys() {
    std::string pe = "MZ\x90";
    pe.resize(512, '\0');
    pe += "PE";
    pe += Arch::copy_marker;
    write_file(at("setup-d.exe"), pe);
    fs::permissions(at("setup-d.exe"), fs::perms(0755));
    write_file(at("setup-e"), "#!/bin/sh\necho run >> '" + record("decoy") + "'\necho 'Lurmo version 99999'\n# " +
                                  std::string(Arch::copy_marker) + "\n");
    fs::permissions(at("setup-e"), fs::perms(0755));
    fs::create_symlink(LURMO_EXE, at("setup-f"));
    fake("setup-g.tp2", {99999, false, record("decoy")});
    fake("setup-h.exe.bak", {99999, false, record("decoy")});
  }
  std::map<std::string, std::string> decoy_state() {
    auto all = E2e::snapshot(game, 4 << 20);
    std::map<std::string, std::string> d;
    for (const char* n : {"setup-d.exe", "setup-e", "setup-f", "setup-g.tp2", "setup-h.exe.bak"}) d[n] = all[n];
    return d;
  }
  E2e::Result run(const std::string& exe, const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    E2e::Options o;
    o.cwd = game;
    o.exe = at(exe);
    o.argv0 = "./" + exe;
    o.env = std::move(env);
    o.time_limit = 120;
    return E2e::run(args, o);
  }
};

TEST_F(AutoupdateE2e, AnOlderCopyUpdatesTheOthersAndHandsOverToTheNewest) {
  real("setup-a");
  real("setup-b");
  fake("setup-c", {23100, false, record("c")});
  decoys();
  const std::string c_bytes = read_file(at("setup-c"));
  const auto decoys_before = decoy_state();

  const E2e::Result r = run("setup-a", {"--update-all", "--no-exit-pause"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // setup-b held setup-a's bytes, so only setup-c was asked.
  EXPECT_EQ(E2e::count(r.out, "Queried (pid = "), 1u) << r.out;
  EXPECT_NE(r.out.find("{./setup-c} Queried (pid = "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Newest Lurmo is version 23100, updating!\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\tCopying [setup-c] -> [setup-b]: true\n"), std::string::npos) << r.out;
  EXPECT_EQ(E2e::count(r.out, "\tCopying "), 1u) << r.out;

  EXPECT_EQ(read_file(at("setup-b")), c_bytes);
  EXPECT_EQ(read_file(at("setup-a")), read_file(LURMO_EXE));  // updated later by the newer copy
  EXPECT_EQ(decoy_state(), decoys_before);
  EXPECT_EQ(read_file(record("decoy")), "");
  // No temporary file is left behind.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(game)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"setup-a", "setup-b", "setup-c", "setup-d.exe", "setup-e", "setup-f",
                                             "setup-g.tp2", "setup-h.exe.bak"}));

  // setup-c: the version query, then the hand-over with the command line
  // and the two variables ahead of the environment.
  const auto runs = read_fake_runs(record("c"));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{"Lurmo-Backup", "--game", "bar"}));
  EXPECT_EQ(runs[1].args, (std::vector<std::string>{"./setup-c", "--update-all", "--no-exit-pause"}));
  ASSERT_GE(runs[1].env.size(), 3u);
  EXPECT_EQ(runs[1].env[0], "lurmoautoupdate=setup-a");
  EXPECT_EQ(runs[1].env[1], "lurmoautoupdatesilent=1");
  EXPECT_EQ(std::count_if(runs[1].env.begin(), runs[1].env.end(),
                          [](const std::string& e) { return e.rfind("lurmoautoupdate", 0) == 0; }),
            2);
}

TEST_F(AutoupdateE2e, AProgramOfAnotherNameUpdatesTheCopiesAndHandsNothingOver) {
  fake("setup-b", {22000, false, record("b")});
  fake("setup-c", {23100, false, record("c")});
  E2e::Options o;
  o.cwd = game;
  o.time_limit = 120;
  const E2e::Result r = E2e::run({"--update-all"}, o);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\tCopying [setup-c] -> [setup-b]: true\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(at("setup-b")), read_file(at("setup-c")));
  EXPECT_EQ(read_fake_runs(record("c")).size(), 1u);  // the query only
  EXPECT_EQ(read_fake_runs(record("b")).size(), 1u);
}

TEST_F(AutoupdateE2e, NoSelfUpdateMsgAsksForTheNotice) {
  real("setup-a");
  fake("setup-c", {23100, false, record("c")});
  const E2e::Result r = run("setup-a", {"--update-all", "--noselfupdatemsg"});
  EXPECT_EQ(r.status, 0) << r.out;
  const auto runs = read_fake_runs(record("c"));
  ASSERT_EQ(runs.size(), 2u);
  ASSERT_GE(runs[1].env.size(), 2u);
  EXPECT_EQ(runs[1].env[1], "lurmoautoupdatesilent=0");
}

TEST_F(AutoupdateE2e, TheNewerCopyUpdatesOnlyANamedCopyAndRestartsItOnce) {
  real("setup-a");
  decoys();
  write_file(root / "x", read_file(LURMO_EXE));  // a real copy, but outside the folder
  fs::permissions(root / "x", fs::perms(0755));
  const std::string real_bytes = read_file(LURMO_EXE);
  struct Case {
    std::string value;
    int status;
    size_t banners;  // program starts: 2 when the named copy was started again
  } cases[] = {
      {"setup-b", 0, 2}, {"setup-a", 0, 2},  // itself: nothing to write, one restart
      {"", 0, 1},                            // not set
      {"../x", 3, 1},    {"/etc/passwd", 3, 1}, {"setup-d.exe", 3, 1}, {"setup-e", 3, 1},
      {"setup-f", 3, 1}, {"setup-g.tp2", 3, 1}, {"setup-h.exe.bak", 3, 1}, {"setup-none", 3, 1},
  };
  for (const Case& c : cases) {
    fake("setup-b", {22000, false, record("b")});
    // Files the size of the real binary by their size: they are only ever
    // replaced whole, and reading them each time would be slow.
    auto before = E2e::snapshot(root.path(), 4 << 20);
    const E2e::Result r = run("setup-a", {"--exit"}, {"lurmoautoupdate=" + c.value, "lurmoautoupdatesilent=1"});
    EXPECT_EQ(r.status, c.status) << c.value << "\n" << r.out << r.err;
    EXPECT_EQ(E2e::count(r.out, "Lurmo version 23002\n"), c.banners) << c.value << "\n" << r.out;
    auto after = E2e::snapshot(root.path(), 4 << 20);
    if (c.value == "setup-b") {
      EXPECT_NE(r.out.find("Auto-Updating on behalf of [setup-b] (done)"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("[./setup-b] Lurmo version 23002\n"), std::string::npos) << r.out;
      EXPECT_EQ(read_file(at("setup-b")), real_bytes);
      after["game/setup-b"] = before["game/setup-b"];
    }
    if (c.status == 3) {
      EXPECT_NE(r.out.find("ERROR: lurmoautoupdate [" + c.value + "] does not name a copy of Lurmo in this folder"),
                std::string::npos)
          << r.out;
    }
    EXPECT_EQ(after, before) << c.value;
    EXPECT_EQ(read_file(record("decoy")), "") << c.value;
    EXPECT_EQ(read_file(record("b")), "") << c.value;  // never run as it was
  }
}

TEST_F(AutoupdateE2e, AFailedWriteEndsWithExitCode3AndNoRestart) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  real("setup-a");
  fake("setup-b", {22000, false, record("b")});
  fs::permissions(game, fs::perms(0555));
  const auto before = E2e::snapshot(game);
  const E2e::Result r = run("setup-a", {"--exit"}, {"lurmoautoupdate=setup-b", "lurmoautoupdatesilent=0"});
  fs::permissions(game, fs::perms(0755));
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("Please RE-RUN setup-b\n"), std::string::npos) << r.out;
  EXPECT_EQ(E2e::snapshot(game), before);
  EXPECT_EQ(read_file(record("b")), "");
}

}  // namespace
