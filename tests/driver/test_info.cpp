// The information commands about installer scripts and the log, and the
// lines of a --process-script batch file.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/case_ins.hpp"
#include "driver/info.hpp"
#include "support/console_capture.hpp"
#include "support/failure_of.hpp"
#include "support/file_helpers.hpp"
#include "support/value_env.hpp"

namespace {

using namespace Fixture;

// Runs the script and log commands on a small mod written into a temporary folder, and parses
// batch lines without the fixture. SetUp enters that folder because the commands get relative
// paths, and the file name cache is dropped on both sides of the change of folder. A fixture test
// fills the options, calls the command and compares the file it leaves behind, so the expected
// texts depend on the script and the two translation files written in SetUp.
struct Info : ::testing::Test {
  Value_env values;
  Temp_dir dir;
  std::filesystem::path old = std::filesystem::current_path();
  Load::game g;
  Main::Options o;
  // Taken when the fixture is built, before a test body can change the global flag, so TearDown
  // can put it back.
  bool quick = Tp::flags.quick_log;
  void SetUp() override {
    std::filesystem::current_path(dir.path());
    Case_ins::forget_cache();
    // The first two components get the numbers 0 and 1 from their position, while DESIGNATED moves
    // the third from 2 to 5.
    write_file("mod/mod.tp2",
               "BACKUP ~mod/backup~ AUTHOR ~me~ VERSION ~v3~\n"
               "LANGUAGE ~English~ ~english~ ~mod/english.tra~\n"
               "LANGUAGE ~Deutsch~ ~german~ ~mod/german.tra~\n"
               "BEGIN @1\n"
               "BEGIN @2 SUBCOMPONENT @9\n"
               "BEGIN @5 DESIGNATED 5\n");
    write_file("mod/english.tra", "@1 = ~One~ @2 = ~Two~ @5 = ~Five~ @9 = ~Group~");
    write_file("mod/german.tra", "@1 = ~Eins~ @2 = ~Zwei~ @5 = ~Fuenf~ @9 = ~Gruppe~");
  }
  void TearDown() override {
    Tp::flags.quick_log = quick;
    std::filesystem::current_path(old);
    Case_ins::forget_cache();
  }
};

TEST_F(Info, ListComponentsGivesTheLogLinesOfEveryNumberInTheLanguage) {
  // The language counts from 0, so 1 selects the Deutsch entry and gives both the #1 and the
  // German names.
  o.list_components = std::make_pair(std::string("mod/mod.tp2"), 1);
  Main::Theout out;
  Main::set_theout(out, false, "list.txt");
  Main::list_components(o, out, g);
  Main::close_theout(out);
  EXPECT_EQ(read_file("list.txt"),
            "~MOD/MOD.TP2~ #1 #0 // Eins: v3\n"
            "~MOD/MOD.TP2~ #1 #1 // Gruppe -> Zwei: v3\n"
            "~MOD/MOD.TP2~ #1 #5 // Fuenf: v3\n");
}

TEST_F(Info, SaveComponentsNameWritesTheLongForm) {
  // The two entries differ in language and letter case, and the comment between them names a
  // component that is not to reappear as an entry. The rewritten log keeps their order and
  // languages, writes the path in capitals and replaces the old trailing comment.
  write_file("Lurmo.log", "~mod/mod.tp2~ #0 #5\n// Recently Uninstalled: ~x.tp2~ #0 #0\n~MOD/MOD.TP2~ #1 #1 // old\n");
  o.save_components_name = true;
  // Set to true so that the last check can tell a restored flag from one the command left off.
  Tp::flags.quick_log = true;
  capture_stdout();
  Main::save_components_name(o, g);
  captured_stdout();
  EXPECT_EQ(read_file("Lurmo.log"),
            "// Log of Currently Installed Lurmo Mods\n"
            "// The top of the file is the 'oldest' mod\n"
            "// ~TP2_File~ #language_number #component_number // [Subcomponent Name -> ] Component Name [ : Version]\n"
            "~MOD/MOD.TP2~ #0 #5 // Five: v3\n"
            "~MOD/MOD.TP2~ #1 #1 // Gruppe -> Zwei: v3\n");
  EXPECT_TRUE(Tp::flags.quick_log);  // given back
}

TEST_F(Info, SaveComponentsNameLeavesALogThatCannotBeReadAsItWas) {
  o.save_components_name = true;
  // The first line is a valid entry, so a command that wrote before it had read the whole log
  // would lose the second line.
  const std::string bad = "~mod/mod.tp2~ #0 #5\nthis is no log line\n";
  write_file("Lurmo.log", bad);
  capture_stdout();
  EXPECT_THROW(Main::save_components_name(o, g), Exn);
  EXPECT_EQ(read_file("Lurmo.log"), bad);
  std::filesystem::remove("Lurmo.log");
  EXPECT_THROW(Main::save_components_name(o, g), Exn);
  captured_stdout();
  EXPECT_FALSE(std::filesystem::exists("Lurmo.log"));  // none is made up
}

TEST(BatchLine, Fields) {
  using P = Main::batch_line::pair;
  const Main::batch_line b = Main::parse_batch_line("\tmod/x.tp2  1 i 3\t4 U 7 I 0x10 -2");
  EXPECT_EQ(b.script, "mod/x.tp2");
  EXPECT_EQ(b.language, 1);
  EXPECT_EQ(b.pairs, (std::vector<P>{{true, 3}, {true, 4}, {false, 7}, {true, 16}, {true, -2}}));
  EXPECT_TRUE(Main::parse_batch_line("x.tp2 0").pairs.empty());

  const std::pair<const char*, const char*> bad[] = {
      {"x.tp2 0 3 I 4", "Failure(\"wrong installation script\")"},
      {"x.tp2", "Failure(\"[x.tp2] is not a script followed by a language number\")"},
      {"   ", "Failure(\"[   ] is not a script followed by a language number\")"},
      {"x.tp2 en I 3", "Failure(\"[x.tp2 en I 3] is not a script followed by a language number\")"},
      {"x.tp2 0 I 3 three", "Failure(\"[three] is neither I, U nor a component number\")"},
  };
  for (const auto& row : bad) {
    const std::string line = row.first;
    EXPECT_EQ(failure_of([&line] { Main::parse_batch_line(line); }), row.second) << line;
  }
}

}  // namespace
