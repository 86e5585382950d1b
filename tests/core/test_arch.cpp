/*
 * Exercises the Arch functions against real files, pipes and child processes on a POSIX system:
 * rewriting view commands, recognising copies of the program, starting children, reading a version
 * banner and globbing. Tests that write files do so in a Temp_dir of their own, which is removed
 * when the test ends. The ArchGlob fixture builds a fresh tree before each of its tests, and those
 * tests compare whole result lists, so the order of the names is checked as well as their
 * presence. Most other tests run a table of cases and print the failing input.
 */
#include "core/arch.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/exn.hpp"
#include "core/files.hpp"
#include "support/file_helpers.hpp"

namespace fs = std::filesystem;

namespace {

// Owns a fresh folder and deletes it on destruction. Do not copy one: the first copy to go would
// remove the folder while the other still points at it.
struct Temp_dir {
  fs::path path;
  Temp_dir() {
    std::string t = (fs::temp_directory_path() / "arch-test-XXXXXX").string();
    // mkdtemp replaces the X characters in the string it is given, so it needs a writable buffer,
    // and path may be set only afterwards.
    if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
    path = t;
  }
  ~Temp_dir() {
    std::error_code ec;
    // Access to the top folder is restored first, since its entries cannot be removed without it.
    // Both calls report through ec because an exception leaving a destructor would end the test
    // program.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
  std::string str() const { return path.string(); }
};

// Creates missing parent folders too, so a test can name a deep path directly.
void write_file(const fs::path& p, const std::string& text, bool exec = false) {
  fs::create_directories(p.parent_path());
  // The unnamed stream is closed at the end of this statement. A script must be closed before it
  // is run, because Linux refuses to execute a file that is open for writing.
  std::ofstream(p, std::ios::binary) << text;
  if (exec) fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
}

using Fixture::read_file;

// Collects the names in the order the callback receives them; nothing is sorted here, so the
// expectations also pin down the order.
std::vector<std::string> glob_all(const std::string& pattern) {
  std::vector<std::string> r;
  Arch::glob(pattern, [&](const std::string& n) { r.push_back(n); });
  return r;
}

}  // namespace

// Each row is run with the second argument false and then true. A recognised first word is
// replaced by xdg-open in the one case, and the whole command becomes empty in the other. The word
// must stand at the very start, matches in any case, and the text after it is kept as it is, down
// to a tab.
TEST(Arch, ViewCommand) {
  struct Case {
    const char* in;
    const char* plain;
    const char* skipped;
  } cases[] = {
      {"view readme.txt", "xdg-open readme.txt", ""},
      {"VIEW mymod/readme.txt", "xdg-open mymod/readme.txt", ""},
      {"Notepad a.txt", "xdg-open a.txt", ""},
      {"explorer http://example.org", "xdg-open http://example.org", ""},
      {"VIEW", "xdg-open", ""},
      // Not a view command: unchanged, even with skip.
      {"mymod/tool.sh", "mymod/tool.sh", "mymod/tool.sh"},
      {" view x", " view x", " view x"},
      {"viewer.exe x", "viewer.exe x", "viewer.exe x"},
      // The program file's own name counts as the word.
      {"notepad.exe readme.txt", "xdg-open readme.txt", ""},
      {"explorer.exe mymod", "xdg-open mymod", ""},
      {"View.EXE", "xdg-open", ""},
      {"NOTEPAD.EXE\tx", "xdg-open\tx", ""},
      {"notepad.exes x", "notepad.exes x", "notepad.exes x"},
      {"notepad.ex x", "notepad.ex x", "notepad.ex x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Arch::handle_view_command(c.in, false), c.plain) << c.in;
    EXPECT_EQ(Arch::handle_view_command(c.in, true), c.skipped) << c.in;
  }
}

// The prefix setup- matches in any case and needs at least one character after it, so setup- alone
// is refused. In setup-exe there is no dot, so exe is just part of the name.
TEST(Arch, IsLurmoExecutable) {
  struct Case {
    const char* name;
    bool yes;
  } cases[] = {
      // The whole name counts: no extension, no folder.
      {"setup-mymod", true},     {"SETUP-MyMod", true},     {"Setup-a-b_c", true},
      {"setup-exe", true},       {"setup-", false},         {"SETUP-MyMod.EXE", false},
      {"setup-x.exe.bak", false}, {"setup-x.tp2", false},   {"SETUP-X.DEBUG", false},
      {"mysetup-x", false},      {"setupx", false},         {"setup-x/y", false},
      {"setup-x\\y", false},     {"./setup-x", false},      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Arch::is_lurmo_executable(c.name), c.yes) << c.name;
}

// The refused files each miss one condition: being a regular file, executable, starting as ELF,
// holding the whole marker, or having a fitting name. In the straddle file the marker starts at
// offset 1048566, ten bytes before the 1 MiB boundary.
TEST(Arch, ACopyIsKnownByNameFormKindModeAndContent) {
  Temp_dir t;
  Fixture::Cwd cwd(t.str());
  const std::string marker = Arch::copy_marker;
  // The literal is split after \x7f because E is a hexadecimal digit and would be taken into the
  // escape. The explicit length covers the seven header bytes.
  const std::string elf = std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(100, '\0');
  // Text after the marker shows that it may stand anywhere in the file, not just at the end.
  const std::string copy = elf + marker + "tail";
  // The marker across the boundary of the pieces copies are read in.
  const std::string straddle = elf + std::string((1 << 20) - elf.size() - 10, 'x') + marker;
  // The mode is set after writing because the mode a new file gets depends on the umask; this call
  // replaces it with exactly the one given.
  auto put = [&](const std::string& name, const std::string& bytes, fs::perms mode) {
    write_file(t.path / name, bytes);
    fs::permissions(t.path / name, mode);
  };
  put("setup-ok", copy, fs::perms(0755));
  put("setup-straddle", straddle, fs::perms(0700));
  // The marker lacks its last byte here, so a partial match must not count.
  put("setup-nomark", elf + std::string(marker, 0, marker.size() - 1), fs::perms(0755));
  put("setup-script", "#!/bin/sh\n" + marker, fs::perms(0755));
  put("setup-noexec", copy, fs::perms(0644));
  put("setup-ok.exe", copy, fs::perms(0755));
  // Three bytes, one short of the ELF magic: a file too small for the check must be refused, not
  // raise an error.
  put("setup-tiny", "\x7f" "EL", fs::perms(0755));
  // The link leads to a valid copy, so its refusal can come only from its being a link.
  fs::create_symlink("setup-ok", t.path / "setup-link");
  fs::create_directory(t.path / "setup-dir");
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here. Code
  // that opened it that way before checking the kind of file would hang the test.
  ASSERT_EQ(::mkfifo((t.path / "setup-fifo").c_str(), 0755), 0);
  struct Case {
    const char* name;
    const std::string* bytes;  // null: not a copy
  } cases[] = {
      {"setup-ok", &copy},      {"setup-straddle", &straddle}, {"setup-nomark", nullptr},
      {"setup-script", nullptr}, {"setup-noexec", nullptr},     {"setup-ok.exe", nullptr},
      {"setup-tiny", nullptr},  {"setup-link", nullptr},       {"setup-dir", nullptr},
      {"setup-fifo", nullptr},  {"Setup-OK", nullptr},         {"setup-absent", nullptr},
      {"./setup-ok", nullptr},
  };
  for (const auto& c : cases) {
    // Both functions must agree on what counts as a copy. The two assertions below stop the test
    // before an empty optional could be dereferenced.
    const auto bytes = Arch::read_copy(c.name);
    const auto digest = Arch::copy_digest(c.name);
    ASSERT_EQ(bytes.has_value(), c.bytes != nullptr) << c.name;
    ASSERT_EQ(digest.has_value(), c.bytes != nullptr) << c.name;
    if (c.bytes) {
      // Compared with == inside EXPECT_TRUE so that a mismatch does not print both contents, which
      // run to about a megabyte for the straddle file.
      EXPECT_TRUE(*bytes == *c.bytes) << c.name;
      EXPECT_EQ(*digest, Util::md5_hex(*c.bytes)) << c.name;
    }
  }
  // This program is a build of the program: it holds the marker.
  const std::string own = Arch::read_own_executable();
  EXPECT_NE(own.find(marker), std::string::npos);
  EXPECT_EQ(Arch::own_digest(), Util::md5_hex(own));
}

TEST(Arch, ExecReturnsOnlyWhenItFails) {
  // A successful exec would end the test program: only the failures.
  EXPECT_EQ(Arch::exec("./no-such-program", {"./no-such-program"}, {}), ENOENT);
  // The device exists but cannot be executed, which sets this error apart from the missing file
  // above.
  EXPECT_EQ(Arch::exec("/dev/null", {"x"}, {}), EACCES);
  // A C string ends at its first zero byte, so this argument would reach the program as a. The
  // program itself exists, so without the exception the exec would succeed and replace the test
  // program.
  EXPECT_THROW(Arch::exec("/bin/true", {std::string("a\0b", 3)}, {}), Sys_error);
}

// Known game names are accepted in any case and all give the current folder here; an unknown one
// throws a Failure that names it.
TEST(Arch, GameFoldersAndConstants) {
  EXPECT_EQ(Arch::game_path_by_type("BG2"), Arch::game_path_by_type("bg2"));
  for (const char* g : {"bg", "bg1", "bg2", "iwd", "iwd1", "IWD2", "pst"})
    EXPECT_EQ(Arch::game_path_by_type(g), ".") << g;
  try {
    Arch::game_path_by_type("bg3");
    FAIL() << "bg3 accepted";
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "Unknown game: bg3");
  }
  EXPECT_EQ(Arch::backslash_to_slash("a\\b/c\\"), "a/b/c/");
  // Despite its name, this function also yields forward slashes here: the backslash is turned and
  // the existing slash in x/y stays.
  EXPECT_EQ(Arch::slash_to_backslash("mymod\\tool.sh x/y"), "mymod/tool.sh x/y");
}

// ---- Child processes ---------------------------------------------------------

TEST(Arch, CreateProcessEnvRedirectsAndPassesArgvAndEnv) {
  Temp_dir t;
  int in[2];
  // Not close-on-exec: the child must still get no copy of the write end,
  // or its "cat" would wait for ever.
  ASSERT_EQ(::pipe(in), 0);
  // The output files are close-on-exec, yet the child must still be able to write to them: dup2
  // clears that flag on the descriptor it creates.
  int out = ::open((t.path / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err = ::open((t.path / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(out, 0);
  ASSERT_GE(err, 0);
  // Arguments arrive one by one (no shell splits "a b"); the environment is
  // exactly the one given.
  pid_t pid = Arch::create_process_env(
      "/bin/sh",
      {"sh", "-c", "printf '%s|' \"$@\"; echo \"[$FOO][${HOME:-}]\"; cat; echo oops >&2", "x",
       "a b", "c"},
      {"FOO=bar baz"}, in[0], out, err);
  ASSERT_GT(pid, 0);
  ::close(in[0]);
  // Six bytes fit in the pipe's buffer, so this write cannot block even if the child has not
  // started reading. Closing the write end afterwards gives the child's cat its end of file.
  ASSERT_EQ(::write(in[1], "input\n", 6), 6);
  ::close(in[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(out);
  ::close(err);
  // The x is the shell's $0 and is not part of $@, so printf repeats its format for a b and c
  // alone. The empty second bracket shows that HOME was not inherited, and the last line is what
  // cat read from the pipe.
  EXPECT_EQ(read_file(t.path / "out"), "a b|c|[bar baz][]\ninput\n");
  EXPECT_EQ(read_file(t.path / "err"), "oops\n");

  // A program that cannot be started is reported to the caller as -1, not as a child that exits
  // with an error.
  EXPECT_EQ(Arch::create_process_env((t.path / "missing").string(), {"missing"}, {}, 0, 1, 2), -1);
  // A NUL byte anywhere in the command is refused, not cut there.
  const std::string nul("x\0y", 3);
  EXPECT_THROW(Arch::create_process_env("/bin/sh", {"sh", "-c", "true" + nul}, {}, 0, 1, 2), Sys_error);
  EXPECT_THROW(Arch::create_process_env("/bin/sh" + nul, {"sh"}, {}, 0, 1, 2), Sys_error);
  EXPECT_THROW(Arch::create_process_env("/bin/sh", {"sh"}, {"A=" + nul}, 0, 1, 2), Sys_error);
}

TEST(Arch, CreateProcessEnvWithStandardDescriptorsAsSources) {
  // The child's output goes to what the parent holds as descriptor 0, and
  // its error to descriptor 1 swapped in: a naive dup2 order would clobber
  // one source before it is used.
  Temp_dir t;
  int a = ::open((t.path / "a").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int b = ::open((t.path / "b").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int null_in = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Descriptors 0 and 1 of the test program itself are about to be replaced. Keep assertions out
  // of the stretch up to their restoration: a failed ASSERT returns at once and would leave them
  // redirected. Flushing stdout first keeps buffered test output out of file b.
  int saved0 = ::dup(0), saved1 = ::dup(1);
  ::fflush(stdout);
  ::dup2(a, 0);
  ::dup2(b, 1);
  // Standard output is taken from descriptor 0, which is file a, and standard error from
  // descriptor 1, which is file b. Copying 0 onto 1 first would lose b, and both lines would end
  // up in a.
  pid_t pid = Arch::create_process_env("/bin/sh", {"sh", "-c", "echo out; echo err >&2"}, {},
                                       null_in, 0, 1);
  ::dup2(saved0, 0);
  ::dup2(saved1, 1);
  ::close(saved0);
  ::close(saved1);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  for (int fd : {a, b, null_in}) ::close(fd);
  EXPECT_EQ(read_file(t.path / "a"), "out\n");
  EXPECT_EQ(read_file(t.path / "b"), "err\n");
}

// Each body becomes a shell script whose first output line is parsed. A number counts after the
// word version in any case, or when it is the whole line; anything else gives -1, including no
// output and 99999999999, which does not fit in a 32-bit int. The last two rows answer with a
// different number if the arguments, environment or standard input are wrong.
TEST(Arch, GetVersionReadsTheBanner) {
  Temp_dir t;
  struct Case {
    const char* body;
    int version;
  } cases[] = {
      {"echo '[setup-x.exe] Lurmo version 246'", 246},
      {"echo 'LURMO VERSION 7 (beta)'", 7},
      {"echo 'version 12 then version 34 end'", 34},  // the last one counts
      {"printf 'version 5'", 5},                     // no line feed before the end
      {"echo 'no number here'; echo 'version 9'", -1},  // only the first line is read
      {"echo 'version x1'", -1},
      {"echo 123", 123},  // a first line that is only a number
      {"printf '77\\r\\n'", 77},
      {"echo '12 monkeys'", -1},
      {"echo ''", -1},
      {"echo 'version 99999999999'", -1},
      {"exit 3", -1},
      // Arguments, environment and standard input as documented.
      {"[ \"$1 $2\" = '--game bar' ] && [ -z \"${HOME:-}\" ] && echo version 1 || echo version 2", 1},
      {"if read x; then echo version 3; else echo version 4; fi", 4},
  };
  int i = 0;
  for (const auto& c : cases) {
    // A running number gives each case a file of its own, so no script is overwritten.
    fs::path p = t.path / ("setup-" + std::to_string(i++) + ".sh");
    write_file(p, std::string("#!/bin/sh\n") + c.body + "\n", true);
    EXPECT_EQ(Arch::get_version(p.string()), c.version) << c.body;
  }
  EXPECT_EQ(Arch::get_version((t.path / "absent").string()), -1);
  // The text would parse as version 8 if the file were merely read, so -1 shows that it has to be
  // run.
  write_file(t.path / "plain.txt", "version 8\n");  // not executable
  EXPECT_EQ(Arch::get_version((t.path / "plain.txt").string()), -1);
}

TEST(Arch, GetVersionStopsAChildThatHangs) {
  Temp_dir t;
  using namespace std::chrono;
  // Silent for ever (the sleeping grandchild must not keep it alive), and
  // answering but never ending.
  write_file(t.path / "mute.sh", "#!/bin/sh\nsleep 30\n", true);
  write_file(t.path / "late.sh", "#!/bin/sh\necho 'Lurmo version 42'\nsleep 30\n", true);
  for (auto [name, want] : {std::pair{"mute.sh", -1}, std::pair{"late.sh", 42}}) {
    auto start = steady_clock::now();
    // With a limit of 300 ms, mute.sh has printed nothing and gives -1, while the line late.sh
    // printed before the limit still counts although the script has not ended.
    EXPECT_EQ(Arch::get_version((t.path / name).string(), milliseconds(300)), want) << name;
    // Five seconds leaves room for a slow machine but is far below the 30 second sleep, so waiting
    // for the child to end would be noticed.
    EXPECT_LT(steady_clock::now() - start, seconds(5)) << name;
  }
}

// ---- Globbing --------------------------------------------------------------------

class ArchGlob : public ::testing::Test {
 protected:
  Temp_dir t;
  std::string r;  // the tree's root with a trailing "/"
  void SetUp() override {
    r = t.str() + "/";
    // The names mix upper and lower case so that case-folded and byte order differ: a.tra comes
    // before B.tra only when case is folded.
    for (const char* f : {"b.tra", "A.tra", "c.txt", "Sub/x.tra", "Sub/deep/y.tra", "zed/z.tra",
                          "zed/notes/readme", "ext/README", "ext/B.tra", "ext/a.tra", "ext/.hidden",
                          "ext/x.tar.gz"})
      write_file(t.path / f, "x");
    fs::create_directory(t.path / "empty");
    // A link back up must not send "**" round for ever.
    fs::create_directory_symlink("..", t.path / "zed" / "up");
  }
  // Puts the root in front of each name and keeps the order given, which must be the order glob
  // reports.
  std::vector<std::string> under(std::initializer_list<const char*> names) {
    std::vector<std::string> v;
    for (const char* n : names) v.push_back(r + n);
    return v;
  }
};

// Folders are visited in case-folded order too, so ext comes before Sub, although S sorts before e
// by byte value.
TEST_F(ArchGlob, SingleLevelByteOrderAndCase) {
  EXPECT_EQ(glob_all(r + "*.tra"), under({"A.tra", "b.tra"}));
  // The pattern matches in any case, but the result carries the name as it is on disk.
  EXPECT_EQ(glob_all(r + "*.TRA"), under({"A.tra", "b.tra"}));
  EXPECT_EQ(glob_all(r + "?.t*"), under({"A.tra", "b.tra", "c.txt"}));
  EXPECT_EQ(glob_all(r + "*"), under({"A.tra", "b.tra", "c.txt"}));  // files only
  EXPECT_EQ(glob_all(r + "*/*.tra"), under({"ext/a.tra", "ext/B.tra", "Sub/x.tra", "zed/z.tra"}));
  // A component with wildcards is replaced by the name found, here Sub, while the separator is
  // kept as the pattern wrote it.
  EXPECT_EQ(glob_all(r + "s?b\\*.tra"), under({"Sub\\x.tra"}));  // either separator
  EXPECT_EQ(glob_all(r + "*/x.tra"), under({"Sub/x.tra"}));     // only names that exist
  EXPECT_EQ(glob_all(r + "*.none"), std::vector<std::string>{});
  // A missing folder gives an empty result; a folder that exists but cannot be read is a Failure,
  // as tested further down.
  EXPECT_EQ(glob_all(r + "missing/*.tra"), std::vector<std::string>{});
}

TEST_F(ArchGlob, StarDotStarMatchesEveryNameInCaseFoldedOrder) {
  // As list_dir orders them: case folded, so "a.tra" before "B.tra".
  const auto all = under({"ext/.hidden", "ext/a.tra", "ext/B.tra", "ext/README", "ext/x.tar.gz"});
  EXPECT_EQ(glob_all(r + "ext/*.*"), all);
  EXPECT_EQ(glob_all(r + "ext/*"), all);
  EXPECT_EQ(glob_all(r + "ext/*.tra"), under({"ext/a.tra", "ext/B.tra"}));
  EXPECT_EQ(glob_all(r + "ext/*.*.*"), under({"ext/x.tar.gz"}));  // only "*.*" is special
  // A folder part without wildcards is returned as the pattern spells it, so EXT stays in the
  // results although the folder on disk is ext.
  EXPECT_EQ(glob_all(r + "EXT\\*.*"),
            under({"EXT\\.hidden", "EXT\\a.tra", "EXT\\B.tra", "EXT\\README", "EXT\\x.tar.gz"}));
  // The special meaning of *.* holds for folders as well: ext has no dot and still matches.
  EXPECT_EQ(glob_all(r + "*.*/README"), under({"ext/README"}));
}

TEST_F(ArchGlob, RecursiveComponent) {
  // The ** stands for zero or more folders, so files directly under the root match as well.
  EXPECT_EQ(glob_all(r + "**/*.tra"), under({"A.tra", "b.tra", "ext/a.tra", "ext/B.tra", "Sub/x.tra",
                                             "Sub/deep/y.tra", "zed/z.tra"}));
  // A folder's own files come before those of its subfolders: zed/z.tra precedes zed/notes/readme
  // although notes sorts before z.tra. No name appears a second time through the link zed/up.
  EXPECT_EQ(glob_all(r + "**"),
            under({"A.tra", "b.tra", "c.txt", "ext/.hidden", "ext/a.tra", "ext/B.tra", "ext/README",
                   "ext/x.tar.gz", "Sub/x.tra", "Sub/deep/y.tra", "zed/z.tra", "zed/notes/readme"}));
  EXPECT_EQ(glob_all(r + "**/y.tra"), under({"Sub/deep/y.tra"}));
  EXPECT_EQ(glob_all(r + "Sub/**/*.tra"), under({"Sub/x.tra", "Sub/deep/y.tra"}));
  EXPECT_EQ(glob_all(r + "**/n*/*"), under({"zed/notes/readme"}));
  EXPECT_EQ(glob_all(r + "empty/**"), std::vector<std::string>{});
}

TEST_F(ArchGlob, PatternWithoutWildcardIsPassedOn) {
  // Neither the folder nor the file exists: without a wildcard the disk does not decide, and the
  // name reaches the callback unchanged.
  EXPECT_EQ(glob_all(r + "nothing/here.tra"), under({"nothing/here.tra"}));
}

// Results stay relative, with no folder or dot put in front, and the backslashes of the pattern
// are also used below **.
TEST_F(ArchGlob, RelativePatterns) {
  Fixture::Cwd cwd(t.str());
  EXPECT_EQ(glob_all("*.tra"), (std::vector<std::string>{"A.tra", "b.tra"}));
  EXPECT_EQ(glob_all("Sub\\**\\*.tra"), (std::vector<std::string>{"Sub\\x.tra", "Sub\\deep\\y.tra"}));
}

// The pattern's spelling is kept for literal folders, and the disk's for what wildcards find: in
// the second case sub comes from the pattern and deep from the disk.
TEST_F(ArchGlob, FolderPartInAnyCase) {
  EXPECT_EQ(glob_all(r + "SUB/DEEP/*.TRA"), under({"SUB/DEEP/y.tra"}));
  EXPECT_EQ(glob_all(r + "sub/**/*.tra"), under({"sub/x.tra", "sub/deep/y.tra"}));
}

TEST_F(ArchGlob, FolderThatCannotBeReadFails) {
  // The message must name both the folder and the pattern, so that the user can tell which glob
  // failed.
  auto expect_failure = [&](const std::string& folder) {
    try {
      glob_all(r + folder + "/*.tra");
      ADD_FAILURE() << folder << ": no failure";
    } catch (const Failure& f) {
      EXPECT_NE(f.message().find(folder), std::string::npos) << f.message();
      EXPECT_NE(f.message().find("*.tra"), std::string::npos) << f.message();
    }
  };
  // A link to itself cannot be resolved by any user, so this case also works when the tests run as
  // root.
  fs::create_directory_symlink("loop", t.path / "loop");
  expect_failure("loop");
  if (::geteuid() != 0) {  // permissions do not bind root
    fs::permissions(t.path / "Sub", fs::perms::none);
    expect_failure("Sub");
    // Access must be given back here, because the Temp_dir destructor restores it for the top
    // folder only and could not empty this one.
    fs::permissions(t.path / "Sub", fs::perms::owner_all);
  }
}

TEST_F(ArchGlob, LongPathsAreListed) {
  // Far past the 200 characters that once stopped the program.
  std::string rel;
  // Six components of 60 letters and a slash make 366 characters, while each name stays well under
  // the usual limit of 255 for a single one.
  for (int i = 0; i < 6; ++i) rel += std::string(60, char('a' + i)) + "/";
  write_file(t.path / rel / "long.tra", "x");
  // The pointer from c_str() stays valid because the temporary string lives until the whole
  // expression ends, and under has copied the text by then.
  EXPECT_EQ(glob_all(r + std::string(60, 'a') + "/**/*.tra"), under({(rel + "long.tra").c_str()}));
}
