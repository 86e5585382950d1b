// Pieces of the run frame and of the commands that are checked best
// without a process around them.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "core/console.hpp"
#include "core/util.hpp"
#include "driver/commands.hpp"
#include "driver/driver.hpp"
#include "gamedata/load.hpp"
#include "support/key_builder.hpp"
#include "support/console_capture.hpp"

namespace {

// Checks the exit sequence, the naming and splitting helpers and some commands by calling them
// directly. The exit tests share a fixture that enters a temporary folder, clears the global exit
// code and action list, and gives the console an empty list of lines, so that state from one test
// does not reach the next. They register actions or set state, call exit_sequence on a Run, then
// look at the code, the output and the files. The other tests pass in their own data and need no
// fixture.
struct In_temp : ::testing::Test {
  Fixture::Temp_dir dir;
  std::filesystem::path old = std::filesystem::current_path();
  void SetUp() override {
    std::filesystem::current_path(dir.path());
    Util::state.exit_code = 0;
    Util::state.exit_actions.clear();
    Console::inject_lines({});
  }
  void TearDown() override {
    std::filesystem::current_path(old);
    // The injected lines belong to the global console, so the normal source is set again for
    // whatever runs next.
    Console::reset_source();
  }
};

using ExitSequence = In_temp;

TEST_F(ExitSequence, ActionsRunNewestFirstAndAFailureDoesNotStopTheRest) {
  std::vector<std::string> ran;
  // Registered first and therefore run last, after the action that throws. Its entry in the list
  // shows that the failure did not end the sequence.
  Util::add_exit_computation([&] { ran.push_back("A"); });
  Util::add_exit_computation([] { throw Failure("broken"); });
  Util::add_exit_computation([&] { ran.push_back("C"); });
  // The command appends, so running it twice would leave two lines in the file instead of one.
  Util::add_exit_command("echo hi >> from-exit.txt", false);
  Util::add_exit_command("echo hi >> from-exit.txt", false);  // listed once: runs once
  Main::Run r;
  // The failing action makes the exit code 1, which would otherwise bring up the pause.
  r.opt.no_exit_pause = true;
  Fixture::capture_stdout();
  int code = Main::exit_sequence(r);
  std::string out = Fixture::captured_stdout();
  EXPECT_EQ(ran, (std::vector<std::string>{"C", "A"}));
  EXPECT_EQ(Fixture::read_file("from-exit.txt"), "hi\n");
  EXPECT_NE(out.find("Executing: [echo hi >> from-exit.txt]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nERROR: at exit: Failure(\"broken\")\n"), std::string::npos) << out;
  EXPECT_EQ(code, 1);  // a failure at exit is no success
  EXPECT_TRUE(Util::state.exit_actions.empty());
}

// A programming error at exit is no failure of the run's input: it is
// reported as fatal, and the exit steps after it still run.
TEST_F(ExitSequence, ProgrammingErrorAtExitIsFatal) {
  bool later = false;
  // Must be registered before the throwing action: with the newest run first, this one then comes
  // after the error.
  Util::add_exit_computation([&] { later = true; });
  Util::add_exit_computation([] { throw std::logic_error("broken invariant"); });
  Main::Run r;
  r.opt.no_exit_pause = true;
  Fixture::capture_stdout();
  int code = Main::exit_sequence(r);
  std::string out = Fixture::captured_stdout();
  EXPECT_TRUE(later);
  EXPECT_NE(out.find("\nFATAL ERROR: "), std::string::npos) << out;
  // The fatal report also contains "ERROR: ", so the search includes "at exit" to tell the two
  // reports apart.
  EXPECT_EQ(out.find("ERROR: at exit"), std::string::npos) << out;
  EXPECT_EQ(code, 1);
}

TEST_F(ExitSequence, PausesWhenAskedOrAfterAFailure) {
  struct Case {
    bool pause_at_exit, no_exit_pause;
    int code;
    bool pauses;
  };
  // A request or a nonzero code is enough for a pause, and no_exit_pause overrides both, as the
  // last case shows.
  for (const Case& c : {Case{false, false, 0, false}, Case{true, false, 0, true}, Case{false, false, 1, true},
                        Case{true, true, 1, false}}) {
    Util::state.exit_code = c.code;
    // One line is supplied. A pause uses it up, so the later read finds nothing; without a pause
    // it is still there.
    Console::inject_lines({"answer"});
    Main::Run r;
    r.pause_at_exit = c.pause_at_exit;
    r.opt.no_exit_pause = c.no_exit_pause;
    Fixture::capture_stdout();
    EXPECT_EQ(Main::exit_sequence(r), c.code);
    std::string out = Fixture::captured_stdout();
    EXPECT_EQ(out == "\nPress ENTER to exit.\n", c.pauses) << out;
    EXPECT_EQ(!Console::try_read_line().has_value(), c.pauses);  // the pause took the line
  }
}

TEST_F(ExitSequence, AddedSpellTableCleanUp) {
  struct Case {
    std::vector<std::string> others;
    bool kept;
  };
  // The table stays if a file is named spell.ids.installed, or starts with spell.ids. and ends
  // with .marker. Case does not matter and the part between may be empty, but both dots are
  // needed: spell.ids..marker counts and spell.ids.marker does not.
  const std::vector<Case> cases = {
      {{}, false},
      {{"spell.ids.installed"}, true},
      {{"SPELL.IDS.ABC.MARKER"}, true},
      {{"spell.ids..marker"}, true},
      {{"spell.ids.marker"}, false},
      {{"xspell.ids.a.marker"}, false},
  };
  for (const auto& c : cases) {
    // Starts from an empty folder, or a marker of an earlier case would keep the table.
    std::filesystem::remove_all("override");
    std::filesystem::create_directory("override");
    Fixture::write_file("override/add_spell.ids", "1 X\n");
    for (const auto& o : c.others) Fixture::write_file("override/" + o, "");
    Main::Run r;
    Main::exit_sequence(r);
    EXPECT_EQ(std::filesystem::exists("override/add_spell.ids"), c.kept) << (c.others.empty() ? "" : c.others[0]);
  }
}

TEST(RunFrame, Names) {
  // The name is cut at either kind of slash, loses its extension and is put in capitals.
  EXPECT_EQ(Main::base_name_of("C:\\mods\\setup-foo.exe"), "SETUP-FOO");
  EXPECT_EQ(Main::base_name_of("/usr/bin/lurmo"), "LURMO");
  EXPECT_EQ(Main::base_name_of("mysetup.exe"), "MYSETUP");
  EXPECT_TRUE(Main::is_stable_version("23100"));
  EXPECT_FALSE(Main::is_stable_version("23101"));
  EXPECT_FALSE(Main::is_stable_version("23002"));
  // Text that is not a number gives false instead of an error.
  EXPECT_FALSE(Main::is_stable_version("beta"));
}

TEST(RunFrame, SplitCommandLine) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Main::split_command_line(""), V{});
  EXPECT_EQ(Main::split_command_line("  \t "), V{});
  // A backslash is an ordinary character here, not an escape, so Windows paths come through whole.
  EXPECT_EQ(Main::split_command_line("--game  C:\\Games\\BG2 --yes"), (V{"--game", "C:\\Games\\BG2", "--yes"}));
  // Quoted and bare text that touch form one argument, so 'a b'c gives "a bc", and an empty pair
  // of quotes still gives an empty argument.
  EXPECT_EQ(Main::split_command_line("--out \"my list.txt\" 'a b'c \"\""), (V{"--out", "my list.txt", "a bc", ""}));
  EXPECT_EQ(Main::split_command_line("say \"it's\" 'x\"y'"), (V{"say", "it's", "x\"y"}));
  // Shell signs have no special meaning and stay in the words.
  EXPECT_EQ(Main::split_command_line("a; rm -rf x | y"), (V{"a;", "rm", "-rf", "x", "|", "y"}));
  // A quote that is not closed runs to the end of the line.
  EXPECT_EQ(Main::split_command_line("open \"to the end"), (V{"open", "to the end"}));
}

TEST(Commands, ValueMatcherWidth) {
  // The length is passed because the last byte is zero; without it the string would stop one byte
  // short.
  const std::string b = std::string("\x07\x2c\x01\x70\x11\x01\x00", 7);
  struct Case {
    int value, offset;
    bool match;
  };
  // The width follows the value looked for: 300 and its low byte 0x2c both match at offset 1. The
  // value must also fit: at offset 6 one byte is left, too few for 300. Offsets -1 and 7 lie
  // outside the seven bytes and give false.
  for (const Case& c : {Case{7, 0, true}, Case{300, 1, true}, Case{0x2c, 1, true}, Case{70000, 3, true},
                        Case{70000, 4, false}, Case{300, 6, false}, Case{7, 7, false}, Case{7, -1, false},
                        Case{-1, 0, false}}) {
    EXPECT_EQ(Main::value_matches(b, c.value, c.offset), c.match) << c.value << " at " << c.offset;
  }
}

TEST(Commands, BytePatch) {
  struct Case {
    std::string source, target, body;
  };
  const std::string head = "COPY ~a~ ~b~\n// patches to turn [a] into [b]\n";
  // Growing from 10 to 12 bytes inserts 0x2 bytes at 0xa. The new zero byte at 0xa gets no write,
  // so just 0xb is patched. Shrinking deletes the tail. The character follows the hex value for
  // 0x41 and 0x7f, but not for 0x20, 0x80 or 0xff.
  const std::vector<Case> cases = {
      {"same", "same", ""},
      {std::string(10, 'x'), std::string(10, 'x') + std::string("\0B", 2),
       "\t//[a] is 10 bytes while [b] is 12 bytes\n\tINSERT_BYTES 0xa 0x2\n\tWRITE_BYTE 0xb 66 // 0x42 == B\n"},
      {std::string(12, 'x'), std::string(10, 'x'), "\t//[a] is 12 bytes while [b] is 10 bytes\n\tDELETE_BYTES 0xa 0x2\n"},
      {"abcd", "abcA", "\tWRITE_BYTE 0x3 65 // 0x41 == A\n"},
      {"abcd", "abc ", "\tWRITE_BYTE 0x3 32 // 0x20\n"},
      {"abcd", "abc\x7f", "\tWRITE_BYTE 0x3 127 // 0x7f == \x7f\n"},
      {"abcd", "abc\x80", "\tWRITE_BYTE 0x3 128 // 0x80\n"},
      {"abcd", "abc\xff", "\tWRITE_BYTE 0x3 255 // 0xff\n"},
  };
  for (const auto& c : cases) {
    Fixture::Temp_dir d;
    Main::Theout t;
    Main::set_theout(t, false, d / "out.txt");
    Main::print_byte_patch(t, "COPY ~a~ ~b~\n", "a", c.source, "b", c.target);
    Main::close_theout(t);
    EXPECT_EQ(Fixture::read_file(d / "out.txt"), head + c.body) << c.body;
  }
}

TEST(Commands, NewStringsNeedTlkout) {
  Load::game g;
  // Two entries exist, so the first string added gets number 2.
  g.dialog = Tlk::tlk_table(2);
  std::vector<Tlk::lse> queue = {{"new", "", "new", ""}};
  Main::Options o;
  // The second output name alone is not enough: the string is counted in the message but not
  // added.
  o.ftlkout = "dialogf.tlk";
  Fixture::capture_stdout();
  Main::save_new_strings(o, g, queue);
  EXPECT_EQ(Fixture::captured_stdout(),
            "You did not specify '--tlkout dialog.tlk', so 1 strings were not saved.\n");
  EXPECT_EQ(g.dialog.size(), 2u);
  EXPECT_FALSE(g.dialog_modified);

  o.tlkout = "dialog.tlk";
  Fixture::capture_stdout();
  // The same queue is passed again, so this works because the refused call left the string in it.
  Main::save_new_strings(o, g, queue);
  Fixture::captured_stdout();
  // Ends the test on a wrong size, since the next line reads entry 2.
  ASSERT_EQ(g.dialog.size(), 3u);
  EXPECT_EQ(g.dialog[2].text, "new");
  EXPECT_TRUE(g.dialog_modified);
  EXPECT_TRUE(queue.empty());
}

}  // namespace
