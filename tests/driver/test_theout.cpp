// The output target: where text goes and the stem of derived output files.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/exn.hpp"
#include "driver/theout.hpp"
#include "support/key_builder.hpp"
#include "support/console_capture.hpp"

namespace {

// Checks how an output target behaves: which stem it gives to derived files, when its file is
// opened, and what happens if that fails. The fixture enters a temporary folder because the paths
// are relative. set_theout accepts a path without opening it, the first write opens the file, and
// the tests close the target before they read the file back.
struct In_temp : ::testing::Test {
  Fixture::Temp_dir dir;
  std::filesystem::path old = std::filesystem::current_path();
  void SetUp() override { std::filesystem::current_path(dir.path()); }
  void TearDown() override { std::filesystem::current_path(old); }
};

using Theout = In_temp;

TEST_F(Theout, StemOfDerivedFiles) {
  // The folder must exist first, since the target outdir is to be taken as a folder and not as a
  // file name.
  std::filesystem::create_directory("outdir");
  struct Case {
    std::vector<std::pair<bool, std::string>> settings;  // (append, path) in order
    std::string source;
    std::string stem;
  };
  // A listed extension is removed without regard to case, so .tra matches "Tra" while .baf stays.
  // A folder as target replaces the folder of the source, and list.d supplies the stem itself. The
  // last setting counts: b.txt replaces outdir and has no listed extension, so the stem comes from
  // the source again.
  const std::vector<Case> cases = {
      {{}, "dlg/foo.d", "dlg/foo"},
      {{}, "dlg/foo.tra", "dlg/foo"},
      {{}, "dlg/foo.baf", "dlg/foo.baf"},
      {{{false, "outdir"}}, "dlg/foo.d", "outdir/foo"},
      {{{true, "outdir/"}}, "dlg\\foo.D", "outdir/foo"},
      {{{false, "outdir"}}, "dlg/foo", "outdir/foo"},
      {{{false, "list.d"}}, "dlg/foo.d", "list"},
      {{{false, "outdir"}, {false, "b.txt"}}, "dlg/foo.d", "dlg/foo"},
  };
  for (const auto& c : cases) {
    Main::Theout t;
    for (const auto& [append, path] : c.settings) Main::set_theout(t, append, path);
    EXPECT_EQ(Main::handle_out_boringness(t, c.source, {"d", "Tra"}), c.stem) << c.source;
  }
}

TEST_F(Theout, FileOpensOnFirstWrite) {
  // Longer than the new text, so a file that was overwritten but not cut would show the rest of
  // the old one.
  Fixture::write_file("list.txt", "an older and longer text\n");
  {
    Main::Theout t;
    Main::set_theout(t, false, "list.txt");
    EXPECT_EQ(Fixture::read_file("list.txt"), "an older and longer text\n");  // not yet opened
    Main::print_theout(t, "%s %d\n", "one", 1);
    Main::close_theout(t);
  }
  EXPECT_EQ(Fixture::read_file("list.txt"), "one 1\n");
  {
    Main::Theout t;
    // With true the earlier line is kept and the new one follows it.
    Main::set_theout(t, true, "list.txt");
    Main::output_theout(t, "two\n");
    Main::close_theout(t);
  }
  EXPECT_EQ(Fixture::read_file("list.txt"), "one 1\ntwo\n");

  Main::Theout bad;
  Main::set_theout(bad, false, "nodir/x.txt");  // accepted until something is written
  EXPECT_THROW(Main::output_theout(bad, "x"), Sys_error);
}

TEST_F(Theout, TargetThatCannotBeOpenedNeverFallsBackToStandardOutput) {
  // An empty path is a target that cannot be opened, not a missing target that would mean standard
  // output.
  for (const char* path : {"nodir/x.txt", ""}) {
    Main::Theout t;
    Main::set_theout(t, false, path);
    Fixture::capture_stdout();
    EXPECT_THROW(Main::output_theout(t, "first\n"), Sys_error) << path;
    // A command that reports a failed write and goes on writes again.
    EXPECT_THROW(Main::output_theout(t, "second\n"), Sys_error) << path;
    // Flushing fails as well, although no text was accepted, so the error is not lost after the
    // failed writes.
    EXPECT_THROW(Main::flush_theout(t), Sys_error) << path;
    EXPECT_EQ(Fixture::captured_stdout(), "") << path;
  }
}

}  // namespace
