/*
 * Checks file access that ignores letter case on a disk that keeps it. The tests build a tree
 * under one spelling with std::filesystem and the fixture helpers, reach it through Case_ins under
 * another, then look at the disk directly to see which names and bytes are really there. Changes
 * made around Case_ins stand for other programs touching the same folders, which the module's
 * cached listings have to notice. The fixture gives each test its own folder, a fixed umask and an
 * emptied cache, since the last two belong to the whole process.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/arch.hpp"
#include "core/case_ins.hpp"
#include "core/exn.hpp"
#include "core/util.hpp"
#include "support/file_helpers.hpp"
#include "support/console_capture.hpp"

namespace fs = std::filesystem;

namespace {

using Fixture::read_file;
using Fixture::write_file;

// A fresh folder per test; names are given relative to it.
struct CaseIns : ::testing::Test {
  void SetUp() override {
    // With mask 022 a request for 0666 gives 0644 and 0755 stays 0755, which the permission test
    // counts on whatever the developer's shell has set.
    old_mask = ::umask(022);
    // Listings outlive a single test, so one read earlier must not answer a lookup here.
    Case_ins::forget_cache();
  }
  // The mask is process-wide, so it has to be put back for tests outside this fixture.
  void TearDown() override { ::umask(old_mask); }
  // Joins by plain text and leaves backslashes, doubled separators and NUL bytes in rel untouched,
  // so Case_ins receives exactly the spelling under test.
  std::string at(const std::string& rel) const { return root + "/" + rel; }
  // Reads the disk without Case_ins, so a stale cache cannot hide a stray file. Directory order is
  // unspecified, hence the sort; it compares bytes, so "Outside.txt" comes before "a.txt".
  std::vector<std::string> names_in(const std::string& rel) const {
    std::vector<std::string> v;
    for (auto& e : fs::directory_iterator(at(rel))) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
  // Must stay declared before root: members are initialised in declaration order and root reads
  // tmp.path().
  Fixture::Temp_dir tmp;
  const std::string root = tmp.path();
  mode_t old_mask = 0;
};

TEST_F(CaseIns, MixedCaseTreeFoundFromAnySpellingAndSeparator) {
  fs::create_directories(at("Data/OverRide"));
  write_file(at("Data/OverRide/Sw1H01.itm"), "sword");
  const std::string want = at("Data/OverRide/Sw1H01.itm");
  // Each spelling has to lead to the one file on disk. In the fourth, the escapes stand for two
  // real backslashes, so repeated separators of both kinds must count as one.
  for (const std::string rel : {"DATA/OVERRIDE/SW1H01.ITM", "data/override/sw1h01.itm",
                                "data\\override\\SW1H01.itm", "Data//OverRide\\\\Sw1H01.itm",
                                "Data/OverRide/Sw1H01.itm"}) {
    SCOPED_TRACE(rel);
    EXPECT_EQ(Case_ins::fix_name(root + "/" + rel), want);
    // Here root and the name are joined by a backslash, so both separators occur in one path. The
    // size is 5 for "sword".
    EXPECT_EQ(Case_ins::file_size(root + "\\" + rel), 5);
    auto f = Case_ins::open_in_bin(root + "/" + rel);
    char buf[8] = {};
    // The buffer holds 8 bytes, so getting 5 shows that reading stopped at the end of the file and
    // not at a full buffer.
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f.get()), 5u);
  }
  EXPECT_TRUE(Case_ins::is_directory(at("DATA\\override")));
  // "." parts are skipped wherever they stand, before or between folders whose case differs.
  EXPECT_EQ(Case_ins::file_size(at("./data/./OVERRIDE/sw1h01.itm")), 5);
  // The folder is found but the last name differs by a digit, so a match of the parent alone must
  // not count.
  EXPECT_FALSE(Case_ins::exists(at("DATA/override/sw1h02.itm")));
  // The missing tail keeps the spelling it was given; the found part is
  // spelled as on disk.
  EXPECT_EQ(Case_ins::fix_name(at("DATA/override/NEW/X.Itm")), at("Data/OverRide/NEW/X.Itm"));
}

TEST_F(CaseIns, WritingReusesExistingFileOfAnyCaseAndCreatesNewAsGiven) {
  write_file(at("chitin.key"), "old");
  // The name resolves to the existing chitin.key. Had it been taken literally, the listing below
  // would show two files on a disk that keeps case.
  Case_ins::write_file_atomic(at("CHITIN.KEY"), "new contents");
  EXPECT_EQ(names_in(""), std::vector<std::string>{"chitin.key"});
  EXPECT_EQ(read_file(at("chitin.key")), "new contents");

  fs::create_directories(at("override"));
  // The existing parent is matched as "override" while the new last part keeps its own spelling,
  // "Sub". The next write goes through both in yet another case and adds New.TXT as given.
  Case_ins::mkdir(at("OVERRIDE/Sub"));
  Case_ins::write_file_atomic(at("Override\\SUB\\New.TXT"), "x");
  EXPECT_EQ(names_in(""), (std::vector<std::string>{"chitin.key", "override"}));
  EXPECT_EQ(names_in("override/Sub"), std::vector<std::string>{"New.TXT"});

  // Streams opened in place and renames reuse existing spellings too.
  { auto f = Case_ins::open_out_bin(at("override/sub/NEW.txt")); std::fputs("y", f.get()); }
  // "y" in place of "x" shows that the open reached New.TXT and emptied it first.
  EXPECT_EQ(read_file(at("override/Sub/New.TXT")), "y");
  write_file(at("other.bin"), "z");
  // Both names are resolved: the source to other.bin, the target to chitin.key, which is replaced
  // and keeps its old spelling.
  Case_ins::rename(at("OTHER.BIN"), at("CHITIN.key"));
  EXPECT_EQ(names_in(""), (std::vector<std::string>{"chitin.key", "override"}));
  EXPECT_EQ(read_file(at("chitin.key")), "z");
}

TEST_F(CaseIns, SeveralMatchesPickExactElseFirstInByteOrderWithOneWarning) {
  fs::create_directories(at("d"));
  // Three files whose names differ in case alone, each holding its own name.
  for (auto n : {"abc", "Abc", "ABC"}) write_file(at("d/") + n, n);
  Fixture::capture_stdout();
  // An exact match wins without a warning, even though two other files also match when case is
  // ignored.
  EXPECT_EQ(Case_ins::fix_name(at("d/abc")), at("d/abc"));
  EXPECT_EQ(Case_ins::fix_name(at("d/Abc")), at("d/Abc"));
  std::string exact_out = Fixture::captured_stdout();
  EXPECT_EQ(exact_out, "");
  Fixture::capture_stdout();
  // No file is spelled this way, so the first in byte order is taken. Capitals sort before small
  // letters, which gives ABC, Abc, abc and so ABC.
  EXPECT_EQ(Case_ins::fix_name(at("d/aBC")), at("d/ABC"));
  EXPECT_EQ(Case_ins::fix_name(at("d/abC")), at("d/ABC"));
  std::string out = Fixture::captured_stdout();
  EXPECT_NE(out.find("WARNING"), std::string::npos) << out;
  EXPECT_NE(out.find("[ABC]"), std::string::npos) << out;
  // The first and the last position of the word are the same, so it occurs once although two
  // lookups were ambiguous.
  EXPECT_EQ(out.find("WARNING"), out.rfind("WARNING")) << "warned once: " << out;
}

TEST_F(CaseIns, CachedListingsFollowChangesFromInsideAndOutside) {
  fs::create_directories(at("dir"));
  // The miss matters: it leaves a cached listing without foo, which the next lookup must not
  // trust.
  EXPECT_FALSE(Case_ins::exists(at("DIR/FOO")));  // reads and caches the listing of dir
  write_file(at("dir/foo"), "1");                   // behind the module's back, same instant
  // The file may have appeared within the same timestamp tick as the listing, so comparing folder
  // times alone could miss it.
  EXPECT_TRUE(Case_ins::exists(at("DIR/FOO")));
  Case_ins::unlink(at("DIR/FOO"));
  EXPECT_FALSE(Case_ins::exists(at("dir/Foo")));
  Case_ins::write_file_atomic(at("dir/Bar"), "2");
  EXPECT_EQ(Case_ins::fix_name(at("DIR/BAR")), at("dir/Bar"));
  // A rename has to update the cached names twice: the old one goes and the new one arrives. The
  // two lookups below check one half each.
  Case_ins::rename(at("dir/BAR"), at("dir/baz"));
  EXPECT_FALSE(Case_ins::exists(at("DIR/BAR")));
  EXPECT_EQ(Case_ins::fix_name(at("DIR/BAZ")), at("dir/baz"));
  // A folder removed and made again under another spelling.
  Case_ins::unlink(at("dir/baz"));
  // Removing the folder makes two things stale: its own listing and its entry in the parent's.
  // When it returns as "Dir", a lookup must yield the new spelling.
  Case_ins::rmdir(at("DIR"));
  fs::create_directories(at("Dir"));
  write_file(at("Dir/q"), "");
  EXPECT_EQ(Case_ins::fix_name(at("DIR/Q")), at("Dir/q"));
}

TEST_F(CaseIns, AtomicOutputLeavesNothingHalfWritten) {
  write_file(at("t.tlk"), "old");
  {
    // t.tlk exists, so the bytes go to a temporary beside it. Leaving the block without commit()
    // has the destructor remove that and keep the old file.
    Case_ins::Atomic_out o(at("T.TLK"));
    o.write("partial");
    // dropped without commit, e.g. by an exception
  }
  EXPECT_EQ(read_file(at("t.tlk")), "old");
  EXPECT_EQ(names_in(""), std::vector<std::string>{"t.tlk"}) << "no temporary left behind";
  {
    Case_ins::Atomic_out o(at("T.TLK"));
    o.write("brand ");
    // Successive writes add up to one content, "brand new", which shows under the real name after
    // commit().
    o.write("new");
    EXPECT_EQ(read_file(at("t.tlk")), "old") << "readers see the old file until commit";
    o.commit();
  }
  EXPECT_EQ(read_file(at("t.tlk")), "brand new");
  EXPECT_EQ(names_in(""), std::vector<std::string>{"t.tlk"});
  // A folder that does not exist: the error names the file as given.
  try {
    // The parent is missing, so no output can be opened. The error must carry the caller's path,
    // not that of a temporary the caller knows nothing about.
    Case_ins::write_file_atomic(at("nodir/X"), "x");
    FAIL();
  } catch (const Sys_error& e) {
    EXPECT_EQ(e.message(), at("nodir/X") + ": No such file or directory");
  }
}

// A new name is written in place, never as a temporary; an existing one
// only through a temporary renamed at commit. Either way a dropped output
// leaves the folder (and the folder cache) as it was.
TEST_F(CaseIns, NewFilesAreWrittenInPlaceAndGoAgainWhenDropped) {
  fs::create_directories(at("out"));
  // Nothing matches yet, so the last part comes back as given. This also caches an empty listing
  // that the following steps must correct.
  EXPECT_EQ(Case_ins::fix_name(at("OUT/A.ITM")), at("out/A.ITM"));  // caches the listing of out
  {
    Case_ins::Atomic_out o(at("out/a.itm"));
    o.write("part");
    EXPECT_EQ(names_in("out"), std::vector<std::string>{"a.itm"});
    // The file is listed as soon as the output opens, before commit: the earlier answer "A.ITM"
    // must now give way to "a.itm".
    EXPECT_EQ(Case_ins::fix_name(at("OUT/A.ITM")), at("out/a.itm"));
  }
  EXPECT_EQ(names_in("out"), std::vector<std::string>{});
  // Dropping the output has to take the name out of the cache as well as off the disk.
  EXPECT_FALSE(Case_ins::exists(at("OUT/A.ITM")));
  Case_ins::write_file_atomic(at("out/a.itm"), "whole");
  EXPECT_EQ(read_file(at("out/a.itm")), "whole");
  EXPECT_EQ(Case_ins::fix_name(at("OUT/A.ITM")), at("out/a.itm"));
  {
    // The same call as before, but the name now exists, so the output switches to a temporary and
    // the old contents stay readable until commit.
    Case_ins::Atomic_out o(at("OUT/A.ITM"));
    o.write("new");
    EXPECT_EQ(names_in("out").size(), 2u) << "a temporary beside the old file";
    EXPECT_EQ(read_file(at("out/a.itm")), "whole");
    o.commit();
  }
  EXPECT_EQ(names_in("out"), std::vector<std::string>{"a.itm"});
  EXPECT_EQ(read_file(at("out/a.itm")), "new");
  // Copies of archives ask for the temporary even for a new name: nothing
  // has the name before commit, nothing stays when dropped, and a name that
  // appeared meanwhile is replaced.
  {
    // With via_temp the final name stays free until commit, so a reader cannot meet a half-copied
    // archive under it.
    Case_ins::Atomic_out o(at("out/b.bif"), 0666, Case_ins::New_file::via_temp);
    o.write("b");
    EXPECT_FALSE(fs::exists(at("out/b.bif")));
    o.commit();
  }
  EXPECT_EQ(read_file(at("out/b.bif")), "b");
  {
    Case_ins::Atomic_out o(at("out/d.bif"), 0666, Case_ins::New_file::via_temp);
    o.write("dropped");
  }
  EXPECT_EQ(names_in("out"), (std::vector<std::string>{"a.itm", "b.bif"}));
  {
    Case_ins::Atomic_out o(at("out/e.bif"), 0666, Case_ins::New_file::via_temp);
    o.write("e");
    // Created after the output was opened, so the choice of a temporary was already made. The
    // rename at commit replaces this file and "e" wins over "planted".
    write_file(at("out/e.bif"), "planted");
    o.commit();
  }
  EXPECT_EQ(read_file(at("out/e.bif")), "e");
  EXPECT_EQ(Case_ins::fix_name(at("OUT/E.BIF")), at("out/e.bif"));
  EXPECT_EQ(names_in("out"), (std::vector<std::string>{"a.itm", "b.bif", "e.bif"}));
  // A dangling link counts as a name that exists: nothing is created where
  // it points.
  fs::create_symlink(at("elsewhere"), at("out/c.itm"));
  // Creating through the name would follow the link and make "elsewhere". Reading "c" back while
  // "elsewhere" is absent shows that the link itself was replaced.
  Case_ins::write_file_atomic(at("out/c.itm"), "c");
  EXPECT_FALSE(fs::exists(at("elsewhere")));
  EXPECT_EQ(read_file(at("out/c.itm")), "c");
}

// Copies inside the system where it can, through a buffer where it cannot
// (here a pipe), with the same bytes and the same short-source failure.
TEST_F(CaseIns, CopyRangeCopiesInsideTheSystemOrThroughABuffer) {
  // 70003 bytes, more than 64 KiB, with an ending unlike the rest so that a wrong offset or a lost
  // tail shows.
  const std::string data = std::string(70000, 'x') + "end";
  write_file(at("src"), data);
  Case_ins::Fd in = Case_ins::openfile(at("src"), O_RDONLY);
  {
    Case_ins::Atomic_out o(at("copy"));
    o.write("head:");
    // Copies the 69903 bytes from offset 100. The descriptor is written to directly, so "head:"
    // must already have reached it or the order in the file would be wrong.
    Case_ins::copy_range(in.get(), 100, data.size() - 100, "src", o.fd(), "copy");
    o.commit();
  }
  EXPECT_EQ(read_file(at("copy")), "head:" + data.substr(100));
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  // Only 1000 bytes, from offset 69003: nobody reads the pipe yet, so a copy larger than its
  // capacity would block for good.
  Case_ins::copy_range(in.get(), data.size() - 1000, 1000, "src", p[1], "pipe");
  ::close(p[1]);
  std::string got(2000, '\0');
  // Asks for 2000 bytes and gets 1000. The write end had to be closed first, because a pipe
  // reports its end only when no writer is left.
  got.resize(Case_ins::read_upto(p[0], got.data(), got.size(), "pipe"));
  ::close(p[0]);
  EXPECT_EQ(got, data.substr(data.size() - 1000));
  Case_ins::Atomic_out o(at("short"));
  try {
    // Three bytes remain from offset 70000. They are copied, and the next read finds 0 of the 7
    // still wanted, which is what the message counts.
    Case_ins::copy_range(in.get(), data.size() - 3, 10, "src", o.fd(), "short");
    ADD_FAILURE() << "copied past the end";
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "read 0 of 7 bytes from [src]");
  }
}

TEST_F(CaseIns, PermissionBits) {
  auto mode = [&](const std::string& rel) { return fs::status(at(rel)).permissions(); };
  using P = fs::perms;
  // Without a mode the request is 0666, which the mask turns into 0644.
  Case_ins::write_file_atomic(at("plain"), "x");
  EXPECT_EQ(mode("plain"), P(0644));
  Case_ins::write_file_atomic(at("tool"), "x", 0755);
  EXPECT_EQ(mode("tool"), P(0755));
  { auto f = Case_ins::open_out(at("log")); }
  EXPECT_EQ(mode("log"), P(0644));
  // A replaced file keeps its bits.
  write_file(at("secret"), "a");
  fs::permissions(at("secret"), P(0600));
  // The new contents take over the old file's 0600. With the default bits a private file would
  // become readable by everyone after one rewrite.
  Case_ins::write_file_atomic(at("SECRET"), "b");
  EXPECT_EQ(mode("secret"), P(0600));
}

TEST_F(CaseIns, ReplacingThroughALinkKeepsTheLink) {
  write_file(at("real.txt"), "a");
  // The target is relative and so is resolved from the link's own folder.
  fs::create_symlink("real.txt", at("link.txt"));
  // By default the write follows the link: real.txt gets the bytes and link.txt stays a link.
  Case_ins::write_file_atomic(at("LINK.TXT"), "b");
  EXPECT_TRUE(fs::is_symlink(at("link.txt")));
  EXPECT_EQ(read_file(at("real.txt")), "b");
  // An output replaces the link itself: what it pointed to stays as it was.
  Case_ins::Atomic_out out(at("LINK.TXT"), 0666, Case_ins::New_file::in_place, Case_ins::Links::replace);
  out.write("c");
  out.commit();
  EXPECT_FALSE(fs::is_symlink(at("link.txt")));
  EXPECT_EQ(read_file(at("link.txt")), "c");
  EXPECT_EQ(read_file(at("real.txt")), "b");
}

TEST_F(CaseIns, StateFilesReplaceALinkAtTheirName) {
  write_file(at("victim.txt"), "victim");
  // Plants a link to victim.txt at the name "state", lets open() make its file there, writes a
  // line, and checks that the link is gone and the victim untouched. Returns what the name then
  // holds.
  const auto written = [&](const std::function<Case_ins::File()>& open) {
    fs::remove(at("state"));
    fs::create_symlink("victim.txt", at("state"));
    Case_ins::File f = open();
    std::fputs("mine\n", f.get());
    // Closing flushes the buffered line, so it has to happen before the file is read back.
    f.reset();
    EXPECT_FALSE(fs::is_symlink(at("state")));
    EXPECT_EQ(read_file(at("victim.txt")), "victim");
    return read_file(at("state"));
  };
  EXPECT_EQ(written([&] { return Case_ins::open_fresh(at("STATE")); }), "mine\n");
  EXPECT_EQ(written([&] { return Case_ins::open_log(at("state"), false); }), "mine\n");
  // Appending must not follow the link either: the result is the new line alone, without "victim"
  // in front.
  EXPECT_EQ(written([&] { return Case_ins::open_log(at("state"), true); }), "mine\n");
  // A regular log is continued, or started afresh; a folder is refused.
  for (const bool append : {true, false}) {
    write_file(at("log.txt"), "old\n");
    Case_ins::File f = Case_ins::open_log(at("LOG.txt"), append);
    std::fputs("new\n", f.get());
    f.reset();
    EXPECT_EQ(read_file(at("log.txt")), append ? "old\nnew\n" : "new\n");
  }
  fs::create_directories(at("dir"));
  EXPECT_THROW(Case_ins::open_fresh(at("dir")), Sys_error);
  // Also shows that neither the replaced links nor the refused folder left a temporary behind.
  EXPECT_EQ(names_in("."), (std::vector<std::string>{"dir", "log.txt", "state", "victim.txt"}));
}

TEST_F(CaseIns, ResolvesInsideFollowsLinksAsAWriteWould) {
  fs::create_directories(at("game/Override"));
  fs::create_directories(at("outside"));
  // Counted from game/Override, two steps up reach the test root, so this link leads out of the
  // game folder.
  fs::create_directory_symlink("../../outside", at("game/Override/out"));
  // This one stays inside, so links as such are not refused; what counts is where they end.
  fs::create_directory_symlink("Override", at("game/ovr"));
  fs::create_symlink("../outside/x", at("game/dangling"));
  fs::create_symlink("../outside/victim", at("game/file_link"));
  write_file(at("outside/victim"), "v");
  const std::string game = at("game");
  struct Case {
    const char* name;
    bool inside;
  };
  // Parts that do not exist yet are allowed as long as the path stays inside. "missing/../../x"
  // climbs one level above the game folder, "dangling" points out although its target is absent,
  // and an empty name or "." means the folder itself, which does not count as inside it.
  for (const Case& c : std::vector<Case>{{"override/a.itm", true},
                                         {"OVERRIDE/new/deeper/a.itm", true},
                                         {"ovr/a.itm", true},
                                         {"override/../a.itm", true},
                                         {"../outside/victim", false},
                                         {"override/out/victim", false},
                                         {"override/out/missing/a", false},
                                         {"file_link", false},
                                         {"dangling", false},
                                         {"dangling/a", false},
                                         {"missing/../../x", false},
                                         {"", false},
                                         {".", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Case_ins::resolves_inside(game + "/" + c.name, game), c.inside);
  }
  EXPECT_FALSE(Case_ins::resolves_inside(std::string("game/a\0b", 9), game));
}

// A restore by a second name: the bytes of the backup under the game
// file's name and its permission bits, the backup kept, nothing left
// behind, and a second run over a restore already made changes nothing.
TEST_F(CaseIns, LinkOverPutsAFileInPlaceWithoutCopying) {
  write_file(at("backup/a.itm"), "original");
  write_file(at("Override/A.ITM"), "the mod's");
  ::chmod(at("Override/A.ITM").c_str(), 0600);
  // The target is found as A.ITM, so the mod's file is replaced under the spelling it has on disk.
  ASSERT_TRUE(Case_ins::link_over(at("backup/a.itm"), at("override/a.itm")));
  EXPECT_EQ(read_file(at("Override/A.ITM")), "original");
  EXPECT_EQ(read_file(at("backup/a.itm")), "original");
  // Permission bits belong to the file and not to a name, so while both names refer to one file
  // the backup shows 0600 too.
  EXPECT_EQ(Case_ins::stat(at("Override/A.ITM")).st_mode & 0777, 0600u);
  // Both names are already the same file now. In that case rename() succeeds but removes nothing,
  // so a temporary name would survive; the listing below checks that none does.
  ASSERT_TRUE(Case_ins::link_over(at("backup/a.itm"), at("override/a.itm")));
  EXPECT_EQ(names_in("Override"), std::vector<std::string>{"A.ITM"});
  // A name that did not exist is made.
  ASSERT_TRUE(Case_ins::link_over(at("backup/a.itm"), at("Override/new.itm")));
  EXPECT_EQ(read_file(at("Override/new.itm")), "original");
  // A missing backup is an exception, not a false result, and must not leave x.itm behind.
  EXPECT_THROW(Case_ins::link_over(at("backup/none.itm"), at("Override/x.itm")), Sys_error);
  EXPECT_EQ(names_in("Override"), (std::vector<std::string>{"A.ITM", "new.itm"}));
}

// One holder at a time, whoever asks; the lock goes with its descriptor.
TEST_F(CaseIns, FolderLockHasOneHolder) {
  Case_ins::Fd first = Case_ins::lock_folder(root);
  ASSERT_GE(first.get(), 0);
  // Being refused is reported as a negative descriptor. The same process is refused too, so the
  // lock belongs to the open descriptor and not to the process.
  EXPECT_LT(Case_ins::lock_folder(root).get(), 0);
  const pid_t pid = ::fork();
  // The child reports through its exit code, 0 when refused. _exit skips destructors and test
  // output, which would otherwise run a second time in the copy.
  if (pid == 0) ::_exit(Case_ins::lock_folder(root).get() < 0 ? 0 : 1);
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "another process is refused too";
  first.close();
  // The temporary descriptor closes at the end of the statement, so this lock is released again at
  // once.
  EXPECT_GE(Case_ins::lock_folder(root).get(), 0);
  EXPECT_EQ(names_in(""), std::vector<std::string>{}) << "no lock file";
  EXPECT_THROW(Case_ins::lock_folder(at("missing")), Sys_error);
}

TEST_F(CaseIns, ListingsAreSortedCaseFolded) {
  for (auto n : {"b", "a", "C", "A", "_x"}) write_file(at(n), "");
  fs::create_directories(at("Sub"));
  // "_x" comes last because names compare as capitals: "_" sorts after "Z" but before "a". Names
  // that are equal then fall back to byte order, so "A" precedes "a".
  EXPECT_EQ(Case_ins::list_dir(root), (std::vector<std::string>{"A", "a", "b", "C", "Sub", "_x"}));
  EXPECT_THROW(Case_ins::list_dir(at("missing")), Sys_error);
}

TEST_F(CaseIns, NamesHoldingANulByteAreRefused) {
  // "keep" and "dir" are the parts before the NUL in the names below. A call that handed such a
  // name to the system as a C string would be cut short there and hit these real entries.
  write_file(at("keep"), "kept");
  fs::create_directories(at("dir"));
  // The explicit length, 9 here and 5 below, keeps the NUL and what follows; without it the string
  // would end at "keep".
  const std::string bad = at(std::string("keep\0.txt", 9));
  const std::string bad_dir = at(std::string("dir\0x", 5));
  // Messages show the NUL as a backslash and a zero, so the whole name stays readable.
  const std::string bad_shown = at("keep\\0.txt"), bad_dir_shown = at("dir\\0x");
  struct Case {
    const char* what;
    const std::string& shown;
    std::function<void()> call;
  } cases[] = {
      {"fix_name", bad_shown, [&] { Case_ins::fix_name(bad); }},
      {"exists", bad_shown, [&] { Case_ins::exists(bad); }},
      {"file_size", bad_shown, [&] { Case_ins::file_size(bad); }},
      {"open_in", bad_shown, [&] { Case_ins::open_in(bad); }},
      {"open_out", bad_shown, [&] { Case_ins::open_out(bad); }},
      {"openfile", bad_shown, [&] { Case_ins::openfile(bad, O_RDONLY); }},
      {"write_file_atomic", bad_shown, [&] { Case_ins::write_file_atomic(bad, "overwritten"); }},
      {"unlink", bad_shown, [&] { Case_ins::unlink(bad); }},
      {"rename from", bad_shown, [&] { Case_ins::rename(bad, at("other")); }},
      {"rename to", bad_shown, [&] { Case_ins::rename(at("keep"), bad); }},
      {"mkdir", bad_dir_shown, [&] { Case_ins::mkdir(bad_dir); }},
      {"rmdir", bad_dir_shown, [&] { Case_ins::rmdir(bad_dir); }},
      {"list_dir", bad_dir_shown, [&] { Case_ins::list_dir(bad_dir); }},
  };
  // Each call must fail before it touches the disk, with the same message whatever the operation.
  // For rename, both the source and the target are tried.
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const Sys_error& e) {
      EXPECT_EQ(e.message(), c.shown + ": file name holds a NUL byte") << c.what;
    }
  }
  // Nothing was made, changed or removed under the name before the NUL.
  EXPECT_EQ(names_in(""), (std::vector<std::string>{"dir", "keep"}));
  EXPECT_EQ(read_file(at("keep")), "kept");
  EXPECT_EQ(names_in("dir"), std::vector<std::string>{});
}

TEST_F(CaseIns, OnlyRegularFilesAreOpenedForReading) {
  // Opening a pipe for reading normally waits for a writer, and there is none here.
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0644), 0);
  fs::create_directories(at("folder"));
  ::alarm(20);  // a blocking open would hang the test: fail it instead
  for (const char* rel : {"PIPE", "Folder"}) {
    EXPECT_THROW(Case_ins::open_in(at(rel)), Sys_error) << rel;
    EXPECT_THROW(Case_ins::openfile(at(rel), O_RDONLY), Sys_error) << rel;
  }
  ::alarm(0);
  try {
    Case_ins::open_in_bin(at("pipe"));
  } catch (const Sys_error& e) {
    EXPECT_EQ(e.message(), at("pipe") + ": not a regular file");
  }
  // A regular file read through a descriptor opened that way blocks as usual.
  write_file(at("f"), "abc");
  Case_ins::Fd fd = Case_ins::openfile(at("F"), O_RDONLY);
  char b[3];
  Case_ins::read_exact(fd.get(), b, 3, "f");
  EXPECT_EQ(std::string(b, 3), "abc");
  try {
    // Wants 3 bytes from offset 1 of "abc", where 2 are left. The offset is explicit, so it does
    // not matter that the read before moved the file position to the end.
    Case_ins::pread_exact(fd.get(), b, 3, 1, "f");
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "read 2 of 3 bytes from [f]");
  }
}

// A listing read long after the folder last changed is trusted while the
// folder's timestamp stays. Changes that the timestamp cannot tell (a child
// process that sets it back) or that a write of this module would cover up
// must still be seen.
TEST_F(CaseIns, CachedListingNeverCoversAnOutsideChange) {
  // Each case changes the folder in its own way after its listing was cached; old_time is the
  // folder's timestamp in whole seconds.
  struct Case {
    const char* what;
    std::function<void(const std::string& dir, const std::string& old_time)> outside;
  } cases[] = {
      {"child process that sets the timestamp back",
       [](const std::string& dir, const std::string& old_time) {
         // The folder is passed as $0, so its path needs no quoting inside the script. The file is
         // made first and the time set back after it, since creating the file moves the folder's
         // timestamp.
         pid_t pid = Arch::create_process_env(
             "/bin/sh", {"sh", "-c", "echo out > \"$0/Outside.txt\" && touch -d @" + old_time + " \"$0\"", dir},
             {"PATH=/usr/bin:/bin"}, 0, 1, 2);
         ASSERT_GT(pid, 0);
         int status = 0;
         // Waiting makes sure that both steps of the child are done before the lookup.
         ASSERT_EQ(::waitpid(pid, &status, 0), pid);
         ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
       }},
      {"change behind the module's back, then a write of its own",
       [](const std::string& dir, const std::string&) {
         write_file(dir + "/Outside.txt", "out\n");
         // This write changes the folder's timestamp itself. If the module simply took the new
         // time over for its old listing, Outside.txt would stay unseen.
         Case_ins::write_file_atomic(dir + "/a.txt", "rewritten");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(at("dir"));
    fs::create_directories(at("dir"));
    write_file(at("dir/a.txt"), "a");
    // Whole seconds, so that "touch -d @N" can set the very same time.
    const struct timespec old[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
    // Has to follow the creation of a.txt, which moves the folder's time to now. Ten minutes back
    // is old enough for the listing to be trusted.
    ASSERT_EQ(::utimensat(AT_FDCWD, at("dir").c_str(), old, 0), 0);
    EXPECT_TRUE(Case_ins::exists(at("DIR/A.TXT")));  // reads the listing of dir
    // old[1] is the modification time. The two entries come from separate clock calls and could
    // differ by a second, so this one is passed on.
    c.outside(at("dir"), std::to_string(old[1].tv_sec));
    EXPECT_TRUE(Case_ins::exists(at("DIR/OUTSIDE.TXT")));
    // With a stale listing this would create a second file, OUTSIDE.TXT, beside the first.
    Case_ins::write_file_atomic(at("dir/OUTSIDE.TXT"), "replaced");
    EXPECT_EQ(names_in("dir"), (std::vector<std::string>{"Outside.txt", "a.txt"}));
    EXPECT_EQ(read_file(at("dir/Outside.txt")), "replaced");
  }
}

TEST_F(CaseIns, RenameToAnotherCaseOfTheSameName) {
  write_file(at("readme.txt"), "r");
  EXPECT_TRUE(Case_ins::exists(at("README.TXT")));
  // The target matches the source itself when case is ignored. Reusing the existing spelling, as
  // other renames do, would turn this into no change, so here the given spelling must win.
  Case_ins::rename(at("readme.txt"), at("README.TXT"));
  EXPECT_EQ(names_in(""), std::vector<std::string>{"README.TXT"});
  EXPECT_EQ(Case_ins::fix_name(at("Readme.Txt")), at("README.TXT"));
  fs::create_directories(at("Sub"));
  write_file(at("Sub/x"), "x");
  Case_ins::rename(at("sub"), at("SUB"));
  EXPECT_EQ(names_in(""), (std::vector<std::string>{"README.TXT", "SUB"}));
  // After a folder changes case, names below it must resolve through the new spelling as well.
  EXPECT_EQ(Case_ins::fix_name(at("sub/X")), at("SUB/x"));
}

TEST_F(CaseIns, WholeFileNamedAsAFolderIsAnError) {
  fs::create_directories(at("there"));
  // A closing separator of either kind asks for a folder, whether or not one exists; the bare
  // "there" fails because a folder already has the name.
  for (const char* rel : {"newdir/", "newdir\\", "there/", "there"}) {
    EXPECT_THROW(Case_ins::write_file_atomic(at(rel), "x"), Sys_error) << rel;
  }
  // "newdir" must not have been made, either as a file or as a folder.
  EXPECT_EQ(names_in(""), std::vector<std::string>{"there"});
}

}  // namespace
