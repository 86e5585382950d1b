// The failure rule, the kinds that clear state, inclusion, inlined files,
// folder listings, commands now and at exit, UNINSTALL, file requirements
// and definitions.
#include <gtest/gtest.h>

#include "core/case_ins.hpp"
#include "core/context.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/patches/tppatch.hpp"
#include "installer/state/tpstate.hpp"
#include "support/action_env.hpp"
#include "support/file_helpers.hpp"
#include "tplang/parsewrappers.hpp"

namespace {

using Fixture::Action_env;
using Fixture::write_file;

// Runs short action scripts and checks the messages, files and shared state they leave behind.
// Each test builds its own Action_env and hands it script text through run or run_failing; the
// second gives back the failure as text, or an empty string when the list went through. The
// results are then read from printed(), from the game folder and from the Var, Util, Tp and
// Tpstate globals. Several tests set a global flag halfway, so the order of the runs inside a test
// matters. The small helpers add the percent signs that variable names are stored with and pick
// the action side of the macro table.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool has_var(const std::string& name) { return Var::state.variables.mem("%" + name + "%"); }
std::string var(const std::string& name) { return Var::get_string_exact("%" + name + "%"); }

// The second argument of code_key tells the two macro kinds apart: false for action macros, true
// for patch macros. A patch macro of the same name is therefore not seen here.
bool has_macro(const std::string& name) { return Tpstate::globals.macros.count(Tppatch::code_key(name, false)) != 0; }

TEST(FailureRule, StopsOncePerLevelAndContinueGoesOn) {
  Action_env e;
  Util::add_inlined("inner.tpa", "COPY_EXISTING ~missing.itm~ ~override~\n");
  // The COPY_EXISTING inside the inlined file fails first, and the failure then passes through the
  // INCLUDE. MKDIR stands after it in the same list, so its folder shows whether the list went on.
  EXPECT_NE(e.run_failing("INCLUDE ~inner.tpa~\nMKDIR ~after~"), "");
  // The failing COPY and the INCLUDE around it: one line each.
  EXPECT_EQ(count(e.printed(), "Stopping installation because of error."), 2u);
  EXPECT_FALSE(Case_ins::exists("after"));

  Tp::flags.continue_on_error = true;
  // Cleared first, so that finding it true below proves that this run set it.
  Util::state.component_warnings = false;
  EXPECT_EQ(e.run_failing("INCLUDE ~inner.tpa~\nMKDIR ~after~"), "");
  // One warning and not two: the failure ends at the COPY_EXISTING, so the INCLUDE around it sees
  // a success. The zero count on the next line also shows that printed() holds only the latest
  // run, as the run before printed that text twice.
  EXPECT_EQ(count(e.printed(), "WARNING: Continuing despite ["), 1u);
  EXPECT_EQ(count(e.printed(), "Stopping installation"), 0u);
  EXPECT_TRUE(Util::state.component_warnings);
  EXPECT_TRUE(Case_ins::exists("after"));
}

TEST(ClearKinds, EverythingKeepsTheComponentVariablesAndTheLibrary) {
  Action_env e;
  Var::set_string("mine", "x");
  Var::set_string("arr_0", "y");
  Util::add_inlined("mod.txt", "z");
  e.run("DEFINE_ACTION_MACRO my_macro BEGIN END\nCLEAR_EVERYTHING");
  EXPECT_FALSE(has_var("mine"));
  // These five values describe the running component and have to outlast the clearing, or the
  // actions after it would lose them.
  EXPECT_EQ(var("TP2_AUTHOR"), "tester");
  EXPECT_EQ(var("LANGUAGE"), "english");
  EXPECT_EQ(var("TP2_FILE_NAME"), "setup-test.tp2");
  EXPECT_EQ(var("TP2_BASE_NAME"), "test");
  EXPECT_EQ(var("COMPONENT_NUMBER"), "0");
  EXPECT_TRUE(Var::state.variables.mem("%LURMO_OS%"));
  EXPECT_EQ(Util::find_inlined("mod.txt"), nullptr);
  // Clearing removes the inlined file added by the test but leaves the library's own, and likewise
  // for the macros below.
  EXPECT_NE(Util::find_inlined("g_macros.tpa"), nullptr);
  EXPECT_FALSE(has_macro("my_macro"));
  for (const auto& n : Tpaction::auto_include_names()) EXPECT_TRUE(has_macro("library_" + n)) << n;
  for (const char* line : {"Clearing the arrays.", "Clearing the variables.", "Clearing the inlined files.",
                           "Clearing the macros.", "Clearing the IDS map."})
    EXPECT_NE(e.printed().find(line), std::string::npos) << line;
}

TEST(ClearKinds, ClearMemoryOptionEmptiesAfterEveryAction) {
  Action_env e;
  write_file("listed/one.txt", "1");
  Tpstate::globals.clear_memory = true;
  e.run("GET_FILE_ARRAY files ~listed~ ~~");
  EXPECT_FALSE(has_var("files_0"));
  EXPECT_EQ(var("COMPONENT_NUMBER"), "0");
  EXPECT_TRUE(Tpstate::globals.clear_memory);
  // The same action with the option off does leave its array, so the absence above comes from the
  // clearing and not from an empty listing.
  Tpstate::globals.clear_memory = false;
  e.run("GET_FILE_ARRAY files ~listed~ ~~");
  EXPECT_EQ(var("files_0"), "listed/one.txt");
}

TEST(Include, ParsedOnceUntilReincluded) {
  Action_env e;
  Util::add_inlined("part.tpa", "MKDIR ~first~\n");
  e.run("INCLUDE ~part.tpa~");
  // The new text under the same name has no effect on the next INCLUDE, which runs what was parsed
  // the first time. REINCLUDE parses again, and its result replaces the kept one.
  Util::add_inlined("part.tpa", "MKDIR ~second~\n");
  e.run("INCLUDE ~part.tpa~");
  EXPECT_FALSE(Case_ins::exists("second"));
  e.run("REINCLUDE ~part.tpa~");
  EXPECT_TRUE(Case_ins::exists("second"));
  // The folder is removed so that its return can only come from the INCLUDE below, now running the
  // text that REINCLUDE parsed.
  Util::my_rmdir("second");
  e.run("INCLUDE ~part.tpa~");
  EXPECT_TRUE(Case_ins::exists("second"));
  EXPECT_NE(e.run_failing("INCLUDE ~nowhere.tpa~"), "");
}

TEST(InlinedFiles, DefinedWithoutSubstitutingTheContents) {
  Action_env e;
  Var::set_string("name", "def");
  // The file name is substituted, so inl/%name%.txt becomes inl/def.txt, while the body keeps its
  // %name% both when defined and when copied.
  e.run("<<<<<<<< inl/%name%.txt\nkeep %name% here\n>>>>>>>>\nCOPY ~inl/def.txt~ ~override~");
  EXPECT_EQ(Fixture::read_file("Override/def.txt"), "keep %name% here\n");
}

TEST(DirectoryArrays, EmptyPatternListsAllButDotEntries) {
  Action_env e;
  write_file("lst/b.txt", "");
  write_file("lst/A.txt", "");
  write_file("lst/sub/x", "");
  write_file("lst/.hidden", "");
  // The pattern ~^b~ finds lst/b.txt, so it is matched against the bare name and not against the
  // path with its folder.
  e.run("GET_FILE_ARRAY f ~lst~ ~~\nGET_DIRECTORY_ARRAY d ~lst~ ~~\nGET_FILE_ARRAY t ~lst~ ~^b~");
  // Hidden files are listed; the entries left out are "." and "..", as d_0 being lst/sub with no
  // d_1 shows.
  EXPECT_EQ(var("f_0"), "lst/.hidden");
  EXPECT_EQ(var("f_1"), "lst/A.txt");
  EXPECT_EQ(var("f_2"), "lst/b.txt");
  EXPECT_FALSE(has_var("f_3"));
  EXPECT_EQ(var("d_0"), "lst/sub");
  EXPECT_FALSE(has_var("d_1"));
  EXPECT_EQ(var("t_0"), "lst/b.txt");
  EXPECT_FALSE(has_var("t_1"));
}

TEST(Mkdir, MakesParentsAndNeverFails) {
  Action_env e;
  write_file("afile", "x");
  // afile is a plain file, so no folder can be made under it, yet the run passes. The printed 2
  // counts the arguments, not the folders made, which are three for a/b/c alone.
  e.run("MKDIR ~a/b/c~ ~afile/under~");
  EXPECT_TRUE(Util::is_directory("a/b/c"));
  EXPECT_NE(e.printed().find("Creating 2 directories"), std::string::npos);
}

TEST(Commands, AtExitDedupedAndScriptsQueued) {
  Action_env e;
  Var::set_string("x", "hello");
  e.run("AT_EXIT ~echo %x%~ EXACT\nAT_EXIT ~echo %x%~ EXACT\nAT_EXIT ~other/Mod.TP2~\nAT_INTERACTIVE_EXIT ~echo i~");
  // Two equal AT_EXIT commands leave one entry, and the .TP2 name goes to the tp2 queue instead,
  // which leaves two. The later command sits in front. %x% is replaced when the command is queued,
  // not when it runs, and the flag in the pair records EXACT.
  ASSERT_EQ(Util::state.exit_actions.size(), 2u);
  EXPECT_EQ(std::get<Util::Exit_command>(Util::state.exit_actions[1]), (Util::Exit_command{"echo hello", true}));
  EXPECT_EQ(std::get<Util::Exit_command>(Util::state.exit_actions[0]), (Util::Exit_command{"echo i", false}));
  EXPECT_EQ(Parsewrappers::queue.tp2_queue, std::deque<std::string>{"other/Mod.TP2"});
  // With interactive off, the interactive forms neither queue nor run anything, so the size stays
  // at 2.
  Tpstate::globals.interactive = false;
  e.run("AT_INTERACTIVE_EXIT ~echo not~\nAT_INTERACTIVE_NOW ~touch not_made~");
  EXPECT_EQ(Util::state.exit_actions.size(), 2u);
  EXPECT_FALSE(Case_ins::exists("not_made"));
}

TEST(Commands, AtNowRunsThroughTheShell) {
  Action_env e;
  e.run("AT_NOW ~mkdir made && touch made\\by_now~");  // the separator is this host's
  EXPECT_TRUE(Case_ins::exists("made/by_now"));
  e.run("AT_NOW ~echo x > exact.txt~ EXACT");
  EXPECT_EQ(Fixture::read_file("exact.txt"), "x\n");
  Tp::flags.skip_at_view = true;
  e.run("AT_NOW ~VIEW readme.txt~");
}

TEST(Uninstall, ThroughTheHook) {
  Action_env e;
  e.run("UNINSTALL ~setup-other.tp2~ 3");
  EXPECT_NE(e.printed().find("setup-other.tp2 component #3 not present, good."), std::string::npos);
  EXPECT_TRUE(e.uninstall_calls.empty());
  // The log entry has another case, a folder and a setup- prefix, and still matches other.tp2. The
  // hook receives the name as the script wrote it.
  Tp::the_log.push_back({"OTHER/SETUP-OTHER.TP2", 0, 3, std::nullopt, Tp::log_status::Installed});
  e.run("UNINSTALL ~other.tp2~ 3");
  ASSERT_EQ(e.uninstall_calls.size(), 1u);
  EXPECT_EQ(e.uninstall_calls[0], (std::pair<std::string, int32_t>{"other.tp2", 3}));
  e.uninstall_answer = false;
  EXPECT_EQ(e.run_failing("UNINSTALL ~other.tp2~ 3"), "Failure(\"unable to uninstall other.tp2 component #3\")");
  Tpstate::globals.safe_exit = true;
  // Safe-exit mode refuses only a component that is installed: number 4 is not in the log, so the
  // last run passes.
  EXPECT_EQ(e.run_failing("UNINSTALL ~other.tp2~ 3"), "Failure(\"cannot UNINSTALL when in --safe-exit mode.\")");
  EXPECT_EQ(e.run_failing("UNINSTALL ~other.tp2~ 4"), "");
}

TEST(FileRequirements, RequireAndForbid) {
  Action_env e;
  write_file("here.txt", "12345");
  e.run("REQUIRE_FILE ~here.txt~ ~needed~\nFORBID_FILE ~gone.txt~ ~bad~");
  EXPECT_NE(e.printed().find("[here.txt] found: 5 bytes"), std::string::npos);
  EXPECT_NE(e.printed().find("[gone.txt] not found (as desired)"), std::string::npos);
  // The failure carries the file name, while the script's own message is only printed.
  EXPECT_EQ(e.run_failing("REQUIRE_FILE ~gone.txt~ ~please install it~"), "Failure(\"gone.txt\")");
  EXPECT_NE(e.printed().find("\nplease install it\n"), std::string::npos);
  EXPECT_EQ(e.run_failing("FORBID_FILE ~here.txt~ ~remove it~"), "Failure(\"here.txt\")");
}

TEST(Definitions, ActionAndPatchMacrosOfOneNameCoexist) {
  Action_env e;
  e.run("DEFINE_ACTION_MACRO both BEGIN MKDIR ~one~ END\n"
        "DEFINE_PATCH_MACRO both BEGIN END\n"
        "DEFINE_ACTION_MACRO both BEGIN MKDIR ~two~ END\n"
        "LAUNCH_ACTION_MACRO both\n");
  EXPECT_FALSE(Case_ins::exists("one"));
  EXPECT_TRUE(Case_ins::exists("two"));
  // One entry under each key: the second action definition replaced the first, and the patch macro
  // defined between them did not disturb it.
  EXPECT_EQ(Tpstate::globals.macros.at(Tppatch::code_key("both", false)).size(), 1u);
  EXPECT_EQ(Tpstate::globals.macros.at(Tppatch::code_key("both", true)).size(), 1u);
}

TEST(Uninstall, AtUninstallDoesNothingAtInstall) {
  Action_env e;
  const auto before = e.snapshot();
  e.run("AT_UNINSTALL ~touch x~\nAT_UNINSTALL_EXIT ~touch y~");
  EXPECT_EQ(e.printed(), "");
  EXPECT_EQ(e.snapshot(), before);
  EXPECT_TRUE(Util::state.exit_actions.empty());
}

}  // namespace

namespace {

TEST(FailureRule, NestedActionsStopOncePerLevelAndMemoryClears) {
  Fixture::Action_env e;
  EXPECT_NE(e.run_failing("ACTION_IF 1 THEN BEGIN ACTION_IF 1 THEN BEGIN FAIL ~inner~ END END"), "");
  // One line each for FAIL, the inner ACTION_IF and the outer one.
  EXPECT_EQ(count(e.printed(), "Stopping installation because of error."), 3u);
  Tpstate::globals.clear_memory = true;
  // Each action starts with only the five component variables (and the
  // built-in ones) set.
  e.run("OUTER_SET mine = 5");
  EXPECT_FALSE(has_var("mine"));
  // mine was cleared after the run before, so the sum has an unknown name in it and fails.
  EXPECT_NE(e.run_failing("OUTER_SET other = mine + 1"), "");
  Tpstate::globals.clear_memory = false;
  EXPECT_EQ(var("TP2_BASE_NAME"), "test");
}

}  // namespace
