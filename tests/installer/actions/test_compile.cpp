// COMPILE of dialogue and script sources, EXTEND_TOP and EXTEND_BOTTOM,
// and the translation depth they leave behind.
#include <gtest/gtest.h>

#include "core/case_ins.hpp"
#include "core/var.hpp"
#include "gamedata/formats.hpp"
#include "script/dc.hpp"
#include "support/action_env.hpp"
#include "support/file_helpers.hpp"
#include "support/script_game.hpp"

namespace {

using Fixture::Action_env;
using Fixture::read_file;
using Fixture::write_file;
namespace Type = Formats::Type;

// One complete block, so the number of blocks in a compiled script tells how often this source was
// added.
const char* const baf = "IF\n  True()\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n";

// The ids are added to the spec in place, which has to happen before Action_env is built from it.
Fixture::Game_spec script_game() {
  Fixture::Game_spec spec = Fixture::default_game();
  Fixture::archive_common_ids(spec);
  return spec;
}

// Moves on by one character after a hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Compile, FolderOfDialoguesAndScripts) {
  Action_env e(script_game());
  write_file("mymod/src/talk.d", "BEGIN mytalk IF ~~ s0 SAY ~hello there~ IF ~~ EXIT END\n");
  write_file("mymod/src/act.baf", baf);
  write_file("mymod/src/notes.txt", "not compiled");
  write_file("mymod/src/sub/deep.baf", baf);
  e.run("COMPILE ~mymod/src~");
  EXPECT_NE(e.printed().find("Compiling 1 dialogue file and 1 script ..."), std::string::npos) << e.printed();
  EXPECT_EQ(read_file("Override/act.bcs").substr(0, 2), "SC");
  // Comparing the whole listing also proves that the text file and the subfolder's script left no
  // output. The dialogue is named after its BEGIN line, in upper case, and not after talk.d.
  EXPECT_EQ(Case_ins::list_dir("Override"), (std::vector<std::string>{"act.bcs", "MYTALK.dlg"}));
  EXPECT_EQ(read_file("Override/MYTALK.dlg").substr(0, 8), "DLG V1.0");
  EXPECT_FALSE(Case_ins::exists("override/deep.bcs"));
  // The new text waits to be added to the talk table.
  EXPECT_EQ(Dc::state.pending.size(), 1u);
}

TEST(Compile, FailuresKeepTheTranslationDepth) {
  Action_env e(script_game());
  write_file("mymod/bad.baf", "IF\n  NoSuchTrigger()\nTHEN\nEND\n");
  write_file("mymod/bad.d", "BEGIN x IF ~~ s0 SAY\n");
  write_file("mymod/src.baf", "IF broken");
  write_file("mymod/setup.tra", "@1 = ~one~\n");
  // Measured once before the loop, so a level left behind by one action would also fail the checks
  // of those after it. Three of the six actions name a translation file with USING.
  const size_t depth = Dc::state.trans_stack.size();
  for (const char* action : {"COMPILE ~mymod/bad.baf~ USING ~mymod/setup.tra~", "COMPILE ~mymod/bad.d~",
                             "COMPILE ~mymod/none.baf~", "EXTEND_TOP ~x.bcs~ ~mymod/src.baf~ USING ~mymod/setup.tra~",
                             "EXTEND_BOTTOM ~x.bcs~ ~mymod/none.baf~", "STRING_SET 7 @1 USING ~mymod/setup.tra~"}) {
    EXPECT_NE(e.run_failing(action), "") << action;
    EXPECT_EQ(Dc::state.trans_stack.size(), depth) << action;
    if (std::string(action).starts_with("COMPILE")) {
      // The text stops before the file name so that it fits all three COMPILE actions.
      EXPECT_NE(e.printed().find("ERROR: compiling [mymod/"), std::string::npos) << action;
    }
  }
}

TEST(Extend, MissingTargetHoldsOnlyTheNewBlocks) {
  Action_env e(script_game());
  write_file("mymod/add.baf", baf);
  e.run("EXTEND_BOTTOM ~newscr.bcs~ ~mymod/add.baf~");
  const std::string one = read_file("Override/newscr.bcs");
  EXPECT_EQ(count(one, "CR\n"), 2u);  // "CR" opens and closes each block
  e.run("EXTEND_TOP ~newscr.bcs~ ~mymod/add.baf~");
  // Two more markers mean one more block, so the first block was kept and not replaced.
  EXPECT_EQ(count(read_file("Override/newscr.bcs"), "CR\n"), 4u);
  EXPECT_NE(e.printed().find("Extended script [newscr.bcs] with [mymod/add.baf]"), std::string::npos);
}

TEST(Extend, UnreadableTargetFailsAndWritesNothing) {
  Fixture::Game_spec spec = script_game();
  // The target has the right opening line but no script after it, so the error comes from reading
  // its contents.
  spec.loose.push_back({"Override/broken.bcs", "SC\nthis is not a script"});
  Action_env e(spec);
  write_file("mymod/add.baf", baf);
  EXPECT_NE(e.run_failing("EXTEND_TOP ~broken.bcs~ ~mymod/add.baf~"), "");
  // Unchanged bytes show that a target that cannot be read is not overwritten with the new blocks
  // alone.
  EXPECT_EQ(read_file("Override/broken.bcs"), "SC\nthis is not a script");
}

TEST(Extend, RegexpWithoutMatchExtendsThePatternItself) {
  Action_env e(script_game());
  write_file("mymod/add.baf", baf);
  // No file matches, so the pattern text itself serves as the name of a missing target, which is
  // then created.
  e.run("EXTEND_TOP_REGEXP ~zz.*bcs~ ~mymod/add.baf~");
  EXPECT_TRUE(Case_ins::exists("override/zz.*bcs"));
}

}  // namespace
