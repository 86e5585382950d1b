/*
 * Checks the file layer of Util on a real disk: loading, copying, deleting, making folders,
 * running shell commands, and keeping backups with their record files. Tests built on the Files
 * fixture run in a temporary folder with a new Util::state, so relative names such as bk/7 do not
 * meet those of another test. Backup tests call set_backup_dir first, write through
 * open_for_writing and commit, and then compare the records with the copies. Failures are checked
 * as exceptions where the caller must stop and as log lines where the call carries on.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/context.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "support/file_helpers.hpp"
#include "support/console_capture.hpp"

namespace fs = std::filesystem;

namespace {

using Fixture::read_file;
using Fixture::write_file;

// Runs in a fresh current folder (the backup code uses relative names), with
// a debug log captured in a temporary file.
struct Files : ::testing::Test {
  // The order matters: root must be the current folder before a relative name is used, and the old
  // state must be moved out before a new State takes its place. The hook set last does nothing,
  // but it has to exist, since open_for_writing throws when none is set.
  void SetUp() override {
    old_cwd = fs::current_path();
    fs::current_path(root);
    saved = std::move(Util::state);
    Util::state = Util::State{};
    Util::state.log_channel.reset(std::tmpfile());
    Util::clear_backup_dir();
    Case_ins::forget_cache();
    Util::set_modder_check_file_exists([](const std::string&) {});
  }
  // Runs while tmp still exists, as members are destroyed only after TearDown, so the process has
  // left root before the object that owns it goes.
  void TearDown() override {
    Util::clear_backup_dir();
    Util::state = std::move(saved);
    fs::current_path(old_cwd);
  }
  std::string log() const { return Fixture::stream_contents(Util::state.log_channel.get()); }
  Fixture::Temp_dir tmp;
  // Must stay below tmp: members are initialised in the order they are declared, and this one
  // calls tmp.path().
  const std::string root = tmp.path();
  fs::path old_cwd;
  Util::State saved;
};

TEST_F(Files, LoadFile) {
  // The length is given because a plain literal would end at the NUL; the five bytes must come
  // back unchanged, with CR LF kept.
  write_file("Bin.Dat", std::string("a\0b\r\n", 5));
  EXPECT_EQ(Util::load_file("BIN.DAT"), std::string("a\0b\r\n", 5));
  EXPECT_NE(log().find("[BIN.DAT] loaded, 5 bytes\n"), std::string::npos);

  write_file("empty", "");
  Util::state.modder_output = true;
  Fixture::capture_stdout();
  EXPECT_EQ(Util::load_file("empty"), "");
  Fixture::captured_stdout();
  EXPECT_NE(log().find("WARNING: [empty] is a 0 byte file\n"), std::string::npos);

  Fixture::capture_stdout();
  try {
    Util::load_file("missing.txt");
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "error loading missing.txt");
  }
  Fixture::captured_stdout();
  std::string l = log();
  EXPECT_NE(l.find("ERROR: [missing.txt] has reported size -1\nERROR: error loading [missing.txt]\n"),
            std::string::npos)
      << l;

  // The size limit is 2 GiB - 1 (a sparse file costs no disk space).
  write_file("huge.bin", "");
  // 2147483648 is 2 to the power 31, one byte over the limit, so this is the smallest size that
  // must be refused.
  fs::resize_file("huge.bin", 2147483648ull);
  Fixture::capture_stdout();
  try {
    Util::load_file("huge.bin");
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "error loading huge.bin");
  }
  EXPECT_EQ(Fixture::captured_stdout(),
            "ERROR: [huge.bin] has size 2147483648: TOO BIG FOR LURMO (max 2147483647)\n"
            "ERROR: error loading [huge.bin]\n");
  fs::remove("huge.bin");

  // An inlined file is served from the table, even over a file on disk.
  Util::add_inlined("Bin.Dat", "from table");
  EXPECT_EQ(Util::load_file("Bin.Dat"), "from table");
  Util::clear_inlined();
}

// Special files in every role where the file layer reads one: refused at
// once with an error naming the file, never a wait for a writer.
TEST_F(Files, FifoInEachReadingRoleIsRefused) {
  // Nobody opens the other end of this pipe, so a plain blocking open for reading would wait
  // without end.
  ASSERT_EQ(::mkfifo("pipe", 0644), 0);
  fs::create_directories("bk");
  Fixture::capture_stdout();
  struct Case {
    const char* role;
    std::function<void()> call;
  } cases[] = {
      {"load_file", [] { Util::load_file("pipe"); }},
      {"copy_large_file source", [] { Util::copy_large_file("pipe", "copy", "test"); }},
      {"parse_file", [] { Util::parse_file(true, std::string("pipe"), "t", [](Util::lexbuf&) {}); }},
      {"backup through open_for_writing",
       [] {
         // Backup is switched on inside this case, so the three cases above it run with no backup
         // folder set. Here the pipe is read as the old contents to be saved.
         Util::set_backup_dir("bk", 1);
         Util::open_for_writing("pipe", true);
       }},
      {"record file", [] { Util::read_record_lines("pipe"); }},
  };
  ::alarm(20);  // a blocking open would hang the test: fail it instead
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.role << ": accepted";
    } catch (const Sys_error& e) {
      EXPECT_EQ(e.message(), "pipe: not a regular file") << c.role;
    }
  }
  ::alarm(0);
  Fixture::captured_stdout();
  EXPECT_FALSE(fs::exists("copy"));
  EXPECT_TRUE(fs::is_fifo("pipe"));
}

// Each bad name has the name of an existing file before its NUL. A system call stops at the NUL,
// so without the check keep would be loaded, short overwritten and precious deleted. The lengths
// count the NUL: "keep\0.txt" is 4 + 1 + 4 = 9.
TEST_F(Files, NamesHoldingANulByteAreRefused) {
  write_file("keep", "kept");
  write_file("precious", "p");
  write_file("short", "s");
  Fixture::capture_stdout();
  EXPECT_THROW(Util::load_file(std::string("keep\0.txt", 9)), Sys_error);
  EXPECT_THROW(Util::copy_large_file("keep", std::string("short\0.bak", 10), "test"), Sys_error);
  EXPECT_THROW(Util::write_file_atomic(std::string("short\0.longer", 13), "overwritten"), Sys_error);
  Util::my_unlink(std::string("precious\0.bak", 13));  // only logged
  Fixture::captured_stdout();
  EXPECT_NE(log().find("Unable to Unlink [precious"), std::string::npos) << log();
  EXPECT_NE(log().find("file name holds a NUL byte"), std::string::npos) << log();
  EXPECT_EQ(read_file("keep"), "kept");
  EXPECT_EQ(read_file("precious"), "p");
  EXPECT_EQ(read_file("short"), "s");
}

TEST_F(Files, CopyLargeFile) {
  // Since 7 is odd, i * 7 taken as a byte runs through all 256 values before it repeats. The data
  // thus holds NUL, CR and LF, and a misplaced piece shows unless the shift is a multiple of 256.
  std::string big(25000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  write_file("src.bif", big);
  write_file("dst.bif", "old");
  Util::copy_large_file("SRC.BIF", "DST.BIF", "test");
  EXPECT_EQ(read_file("dst.bif"), big);
  EXPECT_NE(log().find("SRC.BIF copied to DST.BIF, 25000 bytes\n"), std::string::npos);

  // A failed copy leaves the destination as it was.
  Fixture::capture_stdout();
  EXPECT_THROW(Util::copy_large_file("nope", "dst.bif", "test"), Failure);
  EXPECT_NE(Fixture::captured_stdout().find("ERROR: error copying [nope]\n"), std::string::npos);
  EXPECT_EQ(read_file("dst.bif"), big);

  // Copies of programs stay runnable; other copies are never executable.
  mode_t old = ::umask(022);
  // The umask belongs to the whole process, so it is fixed at 022 only for these copies and then
  // put back; the expected modes would otherwise depend on who runs the test.
  write_file("tool.sh", "#!/bin/sh\n");
  fs::permissions("tool.sh", fs::perms(0755));
  Util::copy_large_file("tool.sh", "tool2.sh", "test");
  Util::copy_large_file("src.bif", "new.bif", "test");
  ::umask(old);
  EXPECT_EQ(fs::status("tool2.sh").permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status("new.bif").permissions(), fs::perms(0644));
}

TEST_F(Files, BackupRecordsEachFileOnceWithItsOriginalContents) {
  fs::create_directories("override");
  write_file("override/sw1h01.itm", "v1");
  Util::set_backup_dir("bk", 7);
  for (auto n : {"UNINSTALL.7", "MAPPINGS.7", "MOVE.7", "OTHER.7"}) EXPECT_TRUE(fs::exists(std::string("bk/7/") + n)) << n;

  // The first pass saves v1 before v2 replaces it. The second finds the file already recorded and
  // saves nothing; otherwise the backup would hold v2 and v1 would be lost.
  for (auto v : {"v2", "v3"}) {
    auto o = Util::open_for_writing("override/sw1h01.itm", true);
    o.write(v);
    o.commit();
  }
  // Same file under another spelling: still the same key.
  Util::backup_if_extant("OVERRIDE\\SW1H01.ITM");
  // A file that did not exist.
  Util::open_for_writing("override/new.itm", true).commit();

  EXPECT_EQ(read_file("override/sw1h01.itm"), "v3");
  EXPECT_EQ(read_file("bk/7/sw1h01.itm"), "v1");
  EXPECT_EQ(read_file("bk/7/UNINSTALL.7"), "override/sw1h01.itm\noverride/new.itm\n");
  // A line with a single name means there was no file before, so there is no copy to point to.
  EXPECT_EQ(read_file("bk/7/MAPPINGS.7"), "override/sw1h01.itm bk/7/sw1h01.itm\noverride/new.itm\n");
}

// A file replaced whole is backed up as itself, under a second name, and
// the write puts a new file in its place: the backup keeps the old bytes
// however the new file changes. Where no new file comes (the write
// dropped, or its temporary not made), the backup gets bytes of its own;
// a file with another name elsewhere is copied as before.
TEST_F(Files, BackupOfAReplacedFileIsTheOldFileItself) {
  fs::create_directories("override");
  write_file("override/a.itm", "old a");
  write_file("override/b.itm", "old b");
  write_file("override/c.itm", "old c");
  // With a second link elsewhere, a backup that was just another name for c.itm would share its
  // bytes with elsewhere.itm, and a change there would reach the backup. This case needs a true
  // copy.
  fs::create_hard_link("override/c.itm", "elsewhere.itm");
  struct stat before {}, after {}, bk {};
  ASSERT_EQ(::stat("override/a.itm", &before), 0);
  Util::set_backup_dir("bk", 3);
  {
    auto o = Util::open_for_writing("override/a.itm", true);
    o.write("new a");
    o.commit();
  }
  ASSERT_EQ(::stat("bk/3/a.itm", &bk), 0);
  EXPECT_EQ(bk.st_ino, before.st_ino);
  ASSERT_EQ(::stat("override/a.itm", &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 1u);
  write_file("override/a.itm", "changed in place");
  EXPECT_EQ(read_file("bk/3/a.itm"), "old a");

  { Util::open_for_writing("override/b.itm", true).write("dropped"); }
  // The writer went out of scope without a commit, so the target keeps its old file. The backup
  // must by now have bytes of its own, or the next write would change both.
  EXPECT_EQ(read_file("override/b.itm"), "old b");
  write_file("override/b.itm", "changed in place");
  EXPECT_EQ(read_file("bk/3/b.itm"), "old b");

  {
    auto o = Util::open_for_writing("override/c.itm", true);
    o.write("new c");
    o.commit();
  }
  ASSERT_EQ(::stat("bk/3/c.itm", &bk), 0);
  EXPECT_EQ(bk.st_nlink, 1u);
  EXPECT_EQ(read_file("bk/3/c.itm"), "old c");
  EXPECT_EQ(read_file("elsewhere.itm"), "old c");
  EXPECT_EQ(read_file("bk/3/MAPPINGS.3"),
            "override/a.itm bk/3/a.itm\noverride/b.itm bk/3/b.itm\noverride/c.itm bk/3/c.itm\n");
  EXPECT_NE(log().find("override/a.itm copied to bk/3/a.itm, 5 bytes\n"), std::string::npos) << log();
}

TEST_F(Files, SpellIdsEditsLeaveAFlagFileThatUninstallingRemoves) {
  fs::create_directories("override");
  write_file("override/spell.ids", "old");
  Util::set_backup_dir("bk", 5);
  auto o = Util::open_for_writing("Override/Spell.ids", false);
  o.write("new");
  o.commit();
  EXPECT_EQ(read_file("override/spell.ids.installed"), "spell.ids edits installed\n");
  // The flag file is recorded first, as a file that did not exist.
  EXPECT_EQ(read_file("bk/5/UNINSTALL.5"), "override/spell.ids.installed\nOverride/Spell.ids\n");
  EXPECT_EQ(read_file("bk/5/MAPPINGS.5"), "override/spell.ids.installed\nOverride/Spell.ids bk/5/Spell.ids\n");
  EXPECT_EQ(read_file("bk/5/Spell.ids"), "old");

  // Once the flag exists, a later component records only spell.ids.
  Util::set_backup_dir("bk", 6);
  // Component 6 keeps its own list of saved files, so spell.ids is saved again although component
  // 5 has a copy. It saves "new", the contents that component 6 found.
  Util::backup_if_extant("OVERRIDE\\SPELL.IDS");
  EXPECT_EQ(read_file("bk/6/UNINSTALL.6"), "OVERRIDE\\SPELL.IDS\n");
  EXPECT_EQ(read_file("bk/6/SPELL.IDS"), "new");
}

TEST_F(Files, BackupNamesNeverOverwriteEarlierCopies) {
  fs::create_directories("a");
  fs::create_directories("b");
  fs::create_directories("my dir");
  write_file("a/x.itm", "A");
  write_file("b/X.ITM", "B");
  write_file("a.x.itm", "dotted");
  write_file("my dir/x.itm", "spaced");
  Util::set_backup_dir("bk", 0);
  // a/x.itm -> bk/0/x.itm; b/X.ITM -> bk/0/b.X.ITM; "a.x.itm" would take
  // bk/0/a.x.itm... then "my dir/x.itm" -> bk/0/my dir.x.itm.
  for (auto n : {"a/x.itm", "b/X.ITM", "a.x.itm", "my dir/x.itm"}) Util::backup_if_extant(n);
  auto lines = Util::read_record_lines("bk/0/MAPPINGS.0");
  ASSERT_EQ(lines.size(), 4u);
  std::map<std::string, std::string> map;
  for (auto& l : lines) {
    auto f = Util::parse_record_line(l);
    ASSERT_EQ(f.size(), 2u) << l;
    map[f[0]] = f[1];
  }
  EXPECT_EQ(read_file(map["a/x.itm"]), "A");
  EXPECT_EQ(read_file(map["b/X.ITM"]), "B");
  EXPECT_EQ(read_file(map["a.x.itm"]), "dotted");
  EXPECT_EQ(read_file(map["my dir/x.itm"]), "spaced");
  std::set<std::string> distinct;
  // Folding first makes two copies whose names differ only in case count as one, so a size of 4
  // means that none of them clash.
  for (auto& [k, v] : map) distinct.insert(Case_ins::fold(v));
  EXPECT_EQ(distinct.size(), 4u);
  // One-name records read back whole, quoted or not.
  auto un = Util::read_record_lines("bk/0/UNINSTALL.0");
  ASSERT_EQ(un.size(), 4u);
  EXPECT_EQ(Util::parse_record_name(un[3]), "my dir/x.itm");
}

TEST_F(Files, FailedBackupBlocksTheWriteAndRecordsNothing) {
  write_file("game.key", "orig");
  Util::set_backup_dir("bk", 1);
  fs::remove_all("bk/1");  // the copy cannot be made; the records stay open
  Fixture::capture_stdout();
  EXPECT_THROW(Util::open_for_writing("game.key", true), Sys_error);
  std::string out = Fixture::captured_stdout();
  EXPECT_NE(out.find("ERROR: error copying [game.key]\n"), std::string::npos) << out;
  EXPECT_EQ(read_file("game.key"), "orig");
  // No key may stay behind: a file listed here counts as saved, so a later write would go ahead
  // with no copy made.
  EXPECT_TRUE(Util::backup.backed_up_files.empty());
  // The record files lost their names with the folder and cannot be read back by name; an offset
  // of 0 on the open descriptor shows that nothing was written.
  EXPECT_EQ(::lseek(Util::backup.uninstall_channel.file.get(), 0, SEEK_CUR), 0);
  EXPECT_EQ(::lseek(Util::backup.mappings_channel.file.get(), 0, SEEK_CUR), 0);
}

TEST_F(Files, SetBackupDirFailuresAreErrors) {
  write_file("blocker", "");
  Fixture::capture_stdout();
  try {
    Util::set_backup_dir("blocker/sub", 2);
    FAIL();
  } catch (const Failure& e) {
    EXPECT_NE(e.message().find("blocker/sub/2"), std::string::npos) << e.message();
  }
  Fixture::captured_stdout();
  // A failure must leave nothing half set, or later writes could act as if a backup folder were in
  // use.
  EXPECT_FALSE(Util::backup.backup_dir);
  EXPECT_FALSE(Util::backup.uninstall_channel);

  fs::create_directories("bk/3/MOVE.3");  // a folder where a record file goes
  try {
    Util::set_backup_dir("bk", 3);
    FAIL();
  } catch (const Failure& e) {
    EXPECT_NE(e.message().find("[bk/3/MOVE.3]"), std::string::npos) << e.message();
  }
  EXPECT_FALSE(Util::backup.backup_dir);
  EXPECT_FALSE(Util::backup.uninstall_channel);
  EXPECT_FALSE(Util::backup.mappings_channel);
}

TEST_F(Files, WritingWithoutBackupAndTheCheckHook) {
  std::vector<std::string> checked;
  Util::set_modder_check_file_exists([&](const std::string& n) { checked.push_back(n); });
  Util::set_backup_dir("bk", 4);
  // With false as the first argument no backup is made: the name goes to OTHER.4 and not to
  // UNINSTALL.4, but the hook still sees it. The record is quoted because the name holds a blank.
  Util::open_for_writing_internal(false, "plain file.txt", false).commit();
  EXPECT_EQ(checked, std::vector<std::string>{"plain file.txt"});
  EXPECT_EQ(read_file("bk/4/OTHER.4"), "\"plain file.txt\"\n");
  EXPECT_EQ(read_file("bk/4/UNINSTALL.4"), "");

  // This also lets go of the lambda above, which refers to the local checked and must not outlive
  // it.
  Util::set_modder_check_file_exists(nullptr);
  try {
    Util::open_for_writing("x", true);
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "Util.modder_check_file_exists not initialized");
  }
  EXPECT_FALSE(fs::exists("x"));
}

// Fields are quoted when they hold a blank, a tab or a quote, or are empty; an unquoted empty
// field would vanish between blanks. Inside quotes a quote is doubled, so say "hi".txt becomes
// "say ""hi"".txt", while a backslash stays as it is.
TEST(RecordLines, FormatAndParse) {
  struct Row { std::vector<std::string> fields; const char* line; };
  for (const Row& r : std::initializer_list<Row>{
           {{"override/a.itm", "bk/0/a.itm"}, "override/a.itm bk/0/a.itm"},
           {{"my dir\\a b.itm", "bk/0/a b.itm"}, "\"my dir\\a b.itm\" \"bk/0/a b.itm\""},
           {{"say \"hi\".txt"}, "\"say \"\"hi\"\".txt\""},
           {{"tab\there", ""}, "\"tab\there\" \"\""},
       }) {
    EXPECT_EQ(Util::format_record_line(r.fields), r.line);
    EXPECT_EQ(Util::parse_record_line(r.line), r.fields) << r.line;
  }
  // Older records: plain fields split at runs of blanks, CR from editors.
  EXPECT_EQ(Util::parse_record_line("  a.itm \t bk/a.itm \r"), (std::vector<std::string>{"a.itm", "bk/a.itm"}));
  EXPECT_EQ(Util::parse_record_line("only.itm"), std::vector<std::string>{"only.itm"});
  // An unquoted line read as one name keeps its blanks and loses only the final CR, where
  // parse_record_line would split it into four fields.
  EXPECT_EQ(Util::parse_record_name("old name with blanks.itm\r"), "old name with blanks.itm");
  EXPECT_EQ(Util::parse_record_name("\"q \"\"x\"\"\""), "q \"x\"");
  for (auto bad : {"\"open", "\"a\"b c", "x \"y"}) EXPECT_THROW(Util::parse_record_line(bad), Failure) << bad;
  EXPECT_THROW(Util::format_record_line({"a\nb"}), Failure);
}

TEST_F(Files, ExecCommand) {
  Fixture::capture_stdout();
  EXPECT_EQ(Util::exec_command("exit 3", false), 3);
  // The shell kills itself here; an end by signal is reported as 128 plus the signal number, so
  // 137.
  EXPECT_EQ(Util::exec_command("kill -9 $$", false), 128 + 9);
  EXPECT_EQ(Util::exec_command("test -d /", true), 0);
  Util::state.log_extern = true;
  // The console gets the bytes as they come, CRs and error output included. The log gets them
  // filtered: the CR after "b 10%" starts text that is dropped up to the line feed, so 20% and
  // done are missing, and CR LF becomes a plain LF.
  EXPECT_EQ(Util::exec_command("printf 'a\\r\\nb 10%%\\r20%%\\rdone\\n'; echo err >&2; exit 5", true), 5);
  std::string out = Fixture::captured_stdout();
  EXPECT_EQ(out, "a\r\nb 10%\r20%\rdone\nerr\n");
  EXPECT_EQ(log(), "a\nb 10%\nerr\n");
}

TEST_F(Files, ExecCommandFolderSeparators) {
  // What reaches the shell: folder separators of the host unless exact.
  struct Case {
    const char* cmd;
    bool exact;
    const char* got;
  } cases[] = {
      {"printf '%s' mymod\\readme.txt > out", false, "mymod/readme.txt"},
      {"printf '%s' 'a\\b c\\d' > out", false, "a/b c/d"},
      {"printf '%s' mymod/readme.txt > out", false, "mymod/readme.txt"},
      {"printf '%s' 'mymod\\readme.txt' > out", true, "mymod\\readme.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Util::exec_command(c.cmd, c.exact), 0) << c.cmd;
    EXPECT_EQ(read_file("out"), c.got) << c.cmd;
  }
  // A command holding a NUL byte is refused, not cut short and run.
  try {
    // The count is 9 + 1 + 16 = 26, the NUL included. A C string would end after "touch ran", and
    // the file ran would then appear.
    Util::exec_command(std::string("touch ran\0; rm -f precious", 26), true);
    ADD_FAILURE() << "accepted";
  } catch (const Sys_error& e) {
    EXPECT_EQ(e.message(), "touch ran\\0; rm -f precious: command holds a NUL byte");
  }
  EXPECT_FALSE(fs::exists("ran"));
}

// A CR makes the filter drop text up to the next LF, and it must remember this between calls. In
// row three, "p\r1" gives p, "2\r3" gives nothing, and "\nq\r\n" gives LF, q, LF.
TEST(CrFilter, StateCarriesAcrossPieces) {
  struct Row { std::vector<const char*> pieces; const char* out; };
  for (const Row& r : std::initializer_list<Row>{
           {{"x\r", "\ny"}, "x\ny"},
           {{"x\r", "y\n", "z"}, "x\nz"},
           {{"p\r1", "2\r3", "\nq\r\n"}, "p\nq\n"},
           {{"\r\r\n"}, "\n"},
       }) {
    Util::Cr_filter f;
    std::string got;
    for (auto p : r.pieces) got += f.feed(p);
    EXPECT_EQ(got, r.out);
  }
}

TEST_F(Files, RecursiveMkdirAndRemoval) {
  fs::create_directories("Mods");
  // Both kinds of slash separate, a doubled one counts once, and the existing Mods is used for
  // "mods" while the new folders keep the spelling given.
  Util::recursive_mkdir("mods\\Sub/deep//er", 0777);
  EXPECT_TRUE(fs::is_directory("Mods/Sub/deep/er"));
  EXPECT_FALSE(fs::exists("mods"));
  Util::recursive_mkdir(root + "/Mods/Sub", 0777);  // absolute, all there: silent

  write_file("file", "");
  Fixture::capture_stdout();
  Util::recursive_mkdir("file/x/y", 0777);
  std::string out = Fixture::captured_stdout();
  EXPECT_NE(out.find("on file/x: util\n"), std::string::npos) << out;
  EXPECT_NE(out.find("on file/x/y: util\n"), std::string::npos) << out;

  Util::my_rmdir("MODS/SUB/DEEP/ER");
  EXPECT_FALSE(fs::exists("Mods/Sub/deep/er"));
  Util::my_unlink("nothing");
  Util::my_rmdir("Mods");
  std::string l = log();
  EXPECT_NE(l.find("Unable to Unlink [nothing]: Sys_error(\"nothing: No such file or directory\")\n"),
            std::string::npos);
  EXPECT_NE(l.find("Unable to Rmdir [Mods]: "), std::string::npos);
  EXPECT_TRUE(Util::is_directory("mods/sub"));
  EXPECT_EQ(Util::file_size("mods/nothing"), -1);
}

TEST_F(Files, ListAndExactReads) {
  write_file("b", "");
  write_file("A", "");
  // Names come in byte order, so capital A stands before b although b was created first. A missing
  // folder gives an empty list and no exception.
  EXPECT_EQ(Util::list_of_files_in_directory("."), (std::vector<std::string>{".", "..", "A", "b"}));
  EXPECT_TRUE(Util::list_of_files_in_directory("none").empty());

  write_file("short", "abc");
  Case_ins::Fd fd = Case_ins::openfile("short", O_RDONLY);
  std::string buf(10, '\0');
  try {
    Util::my_read(10, fd.get(), buf, "short");
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "read 3 of 10 bytes from [short]");
  }
  EXPECT_THROW(Util::my_read(11, fd.get(), buf, "short"), Invalid_argument);
}

TEST(TextHelpers, SmallOnes) {
  struct Row { const char* in; const char* out; };
  // Spaces go from both ends; tabs stay and shield the spaces between them. A single space is kept
  // as it is, while two spaces become an empty string.
  for (const Row& r : std::initializer_list<Row>{{"  a b  ", "a b"}, {"\ta \t", "\ta \t"}, {" ", " "},
                                                 {"  ", ""}, {"", ""}, {"x ", "x"}})
    EXPECT_EQ(Util::remove_trailing_space(r.in), r.out) << "[" << r.in << "]";
  // strip takes off the first and last characters whatever they are, so it needs at least two.
  EXPECT_EQ(Util::strip("~abc~"), "abc");
  EXPECT_EQ(Util::strip("\"\""), "");
  EXPECT_THROW(Util::strip("x"), Invalid_argument);
  EXPECT_EQ(Util::collapse_cr("a\r\r\r\nb\rc\r\r"), "a\r\nb\rc\r");
  EXPECT_EQ(Util::value_of_option(std::optional<int>(4)), 4);
  try {
    Util::value_of_option(std::optional<int>());
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "value_of_option None");
  }
  EXPECT_TRUE(Util::bool_xor(true, false));
  EXPECT_FALSE(Util::bool_xor(true, true));
}

}  // namespace
