/*
 * Compiles small D scripts and checks the dialogues that come out: their states, transitions,
 * string numbers and the messages printed on the way. Script text goes through parse to a list of
 * actions, Dc::dc runs them against the game g, and dlg reads the result from
 * Dc::compiler.dialogues. Where a test needs a dialogue the game already has, install compiles it,
 * writes it as a DLG file and empties the compiler, so the next compile has to load it from disk.
 * The compiler's state is global, so tests call Dc::clear_state between independent compiles.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/console_capture.hpp"
#include "core/context.hpp"
#include "core/modder.hpp"
#include "core/util.hpp"
#include "dialogue/dcompile.hpp"
#include "dialogue/dparser_support.hpp"
#include "support/file_helpers.hpp"

namespace {

using Dc::TLK_Index;
using Dlg::Absolute;
using Dlg::dialogue;
using Dlg::dlg_next;

Tlk::tlk_entry entry(std::string text) {
  Tlk::tlk_entry e;
  e.text = std::move(text);
  return e;
}

// A game whose DLG files live in a temporary override folder, dialog.tlk
// holding "zero", "one", "two".
struct DcompileTest : ::testing::Test {
  void SetUp() override {
    saved = std::move(Util::state);
    Util::state = Util::State{};
    // Set SHOW in the environment to see what the compiler prints.
    Util::state.quiet = getenv("SHOW") == nullptr;
    saved_modder = Modder::state;
    Dc::reset();
    Dc::clear_state();
    g.override_paths = {dir.path()};
    g.dialog = {entry("zero"), entry("one"), entry("two")};
    Load::create_dialog_search(g);
    // dialog.tlk fills numbers 0 to 2, so the first new string gets 3; tests that name TLK_Index 3
    // or 4 rely on this.
    Dc::state.next_index = 3;
  }
  void TearDown() override {
    Dc::clear_state();
    Dc::reset();
    Modder::state = saved_modder;
    Util::state = std::move(saved);
  }

  // Each action is paired with its file name because messages say which file an action came from,
  // as in "[f1.d]".
  std::vector<std::pair<std::string, Dc::d_action>> parse(const std::string& file, const std::string& text) {
    auto actions = Util::parse_file(true, Util::Source{Util::Named_text{file, text}}, "parsing .d files",
                                    [](Util::lexbuf& b) { return Dparser::parse_d_file(b); });
    std::vector<std::pair<std::string, Dc::d_action>> r;
    for (auto& a : actions) r.emplace_back(file, std::move(a));
    return r;
  }
  // Compiles the texts as D files given in this order.
  void compile_files(const std::vector<std::string>& texts) {
    std::vector<std::pair<std::string, Dc::d_action>> all;
    for (size_t i = 0; i < texts.size(); ++i)
      for (auto& p : parse("f" + std::to_string(i) + ".d", texts[i])) all.push_back(std::move(p));
    // All files go into one call, so an action may use a state or label that a later file adds.
    // Compiling file by file would break that.
    Dc::dc(g, all);
  }
  void compile(const std::string& text) { compile_files(std::vector<std::string>{text}); }
  // Compiles text and puts its dialogues into the game.
  void install(const std::string& text) {
    compile(text);
    for (auto& e : Dc::compiler.dialogues.entries())
      Fixture::write_file(g.override_paths[0] + "/" + e.key + ".DLG", Dlg::save_dlg(e.d));
    Dc::clear_state();
  }
  // The reference points into the compiler's table, so fetch it again after Dc::clear_state(). An
  // absent dialogue throws, which fails the test with its name.
  dialogue& dlg(const std::string& name) {
    dialogue* d = Dc::compiler.dialogues.find(name);
    if (!d) throw Failure("no dialogue " + name);
    return *d;
  }
  // Gives the message of the Failure that f throws, or "(none)" when f returns normally.
  // Exceptions of other types pass through to the caller.
  std::string failure(const std::function<void()>& f) {
    try {
      f();
    } catch (const Failure& e) {
      return e.message();
    }
    return "(none)";
  }
  // Runs f with printing switched on and returns what it printed. Whatever f throws is swallowed,
  // so a test that cares about the failure calls failure() inside f. Both ways out leave quiet set
  // to true.
  std::string said(const std::function<void()>& f) {
    Fixture::capture_stdout();
    Util::state.quiet = false;
    try {
      f();
    } catch (...) {
      Util::state.quiet = true;
      return Fixture::captured_stdout();
    }
    Util::state.quiet = true;
    return Fixture::captured_stdout();
  }

  Fixture::Temp_dir dir;
  Load::game g;
  Util::State saved;
  Modder::State saved_modder;
};

// Three states of dialogue FOO with three exit transitions each... the
// shape most edits start from.
const char* const foo3 =
    "BEGIN foo\n"
    "IF ~True()~ s0 SAY ~zero~ IF ~~ EXIT IF ~A()~ EXIT IF ~~ DO ~X()~ EXIT END\n"
    "IF ~~ s1 SAY ~one~ IF ~~ EXIT END\n"
    "IF ~~ s2 SAY ~new text~ IF ~~ GOTO s0 IF ~~ EXTERN bar 4 END\n";

TEST_F(DcompileTest, BeginBuildsADialogueWithResolvedTextsAndLabels) {
  // In foo3, s0 has three EXIT transitions, the second with trigger A() and the third with action
  // X(); s1 has one; s2 goes to s0 and to state 4 of bar. Later tests address these transitions by
  // number, counting from 0.
  compile(foo3);
  const dialogue& d = dlg("FOO");
  ASSERT_EQ(d.states.size(), 3u);
  EXPECT_EQ(d.states[0].resp_str, Dc::tlk_string(TLK_Index{0}));  // found in dialog.tlk
  EXPECT_EQ(d.states[2].resp_str, Dc::tlk_string(TLK_Index{3}));  // queued
  EXPECT_EQ(d.states[2].trans[0].next, dlg_next(Absolute{"FOO", 0}));
  // There is no dialogue BAR in this game; a target given by number is kept as it is.
  EXPECT_EQ(d.states[2].trans[1].next, dlg_next(Absolute{"BAR", 4}));
  ASSERT_EQ(Dc::state.pending.size(), 1u);
}

TEST_F(DcompileTest, NewStringsAreNumberedInSourceOrder) {
  compile_files({"BEGIN b IF ~~ s SAY ~b1~ IF ~~ EXIT END\nBEGIN a IF ~~ s SAY ~a1~ = ~a2~ IF ~~ REPLY ~a3~ EXIT END",
           "APPEND b IF ~~ t SAY ~b2~ IF ~~ EXIT END END"});
  std::vector<std::string> texts;
  for (const auto& l : Dc::state.pending) texts.push_back(l.male_text);
  // The order is that of the source text, not of dialogue names or of states: b is begun before a,
  // and b2 comes last because its file does, although it belongs to the same dialogue as b1.
  EXPECT_EQ(texts, (std::vector<std::string>{"b1", "a1", "a2", "a3", "b2"}));
}

TEST_F(DcompileTest, BeginTwiceFailsBeforeAnyOtherAction) {
  // The two BEGINs stand in different files and differ in case, yet they name one dialogue. The
  // message tells that the failure came while the creating actions were preprocessed, and it names
  // the second file.
  std::string out = said([&] {
    EXPECT_EQ(failure([&] { compile_files({"BEGIN foo", "APPEND foo IF ~~ x SAY ~x~ IF ~~ EXIT END END BEGIN FOO"}); }),
              "invalid D file");
  });
  EXPECT_NE(out.find("BEGIN FOO when FOO is already loaded/created"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR: preprocessing CREATE [f1.d]: Failure(\"invalid D file\")"), std::string::npos) << out;
}

TEST_F(DcompileTest, AppendEarlyStatesAreThereForEveryLabelOfTheRun) {
  install("BEGIN foo IF ~~ s0 SAY #1 IF ~~ EXIT END");
  compile_files({"EXTEND_BOTTOM foo early IF ~~ GOTO late END\nAPPEND foo IF ~~ late SAY #2 IF ~~ GOTO early END END",
           "APPEND_EARLY foo IF ~~ early SAY #0 IF ~~ EXIT END END"});
  // s0 stays state 0, early becomes 1 and late 2, although APPEND_EARLY stands in the last file.
  // That is why EXTEND_BOTTOM in the first file can find early, and why both labels resolve in
  // either direction.
  const dialogue& d = dlg("FOO");
  ASSERT_EQ(d.states.size(), 3u);
  EXPECT_EQ(d.states[1].symbolic_label, "early");
  ASSERT_EQ(d.states[1].trans.size(), 2u);
  EXPECT_EQ(d.states[1].trans[1].next, dlg_next(Absolute{"FOO", 2}));
  EXPECT_EQ(d.states[2].trans[0].next, dlg_next(Absolute{"FOO", 1}));
}

TEST_F(DcompileTest, LabelResolution) {
  install("BEGIN foo IF ~~ s0 SAY #1 IF ~~ EXIT END");
  // A number that names no label is the state number, with a warning.
  std::string out = said([&] { compile("APPEND foo IF ~~ s1 SAY #1 IF ~~ GOTO 7 END END"); });
  EXPECT_NE(out.find("WARNING: internal label [7] not found in processed DLG [FOO]"), std::string::npos) << out;
  EXPECT_TRUE(Util::state.component_warnings);
  EXPECT_EQ(dlg("FOO").states[1].trans[0].next, dlg_next(Absolute{"FOO", 7}));
  Dc::clear_state();
  out = said([&] {
    EXPECT_EQ(failure([&] { compile("APPEND foo IF ~~ s1 SAY #1 IF ~~ GOTO nowhere END END"); }),
              "cannot resolve label");
  });
  // A DLG loaded from disk knows its old states by number only, so s0 of the installed file is
  // listed as 0, while the state appended in this run keeps its label s1.
  EXPECT_NE(out.find("Cannot resolve internal symbolic label [nowhere] for DLG [FOO]\nKnown labels: 0 s1\n"),
            std::string::npos)
      << out;
  Dc::clear_state();
  out = said([&] {
    // With two states labelled d the GOTO has no single target, so the compile fails instead of
    // picking one.
    EXPECT_EQ(failure([&] { compile("APPEND foo IF ~~ d SAY #1 IF ~~ GOTO d END IF ~~ d SAY #1 IF ~~ EXIT END END"); }),
              "cannot resolve label");
  });
  EXPECT_NE(out.find("internal label [d] appears 2 times"), std::string::npos) << out;
  Dc::clear_state();
  // A symbolic label can only be looked up in a dialogue that exists. The game has no ELSEWHERE,
  // so this fails, where a plain number would have been kept.
  EXPECT_EQ(failure([&] { compile("APPEND foo IF ~~ x SAY #1 IF ~~ EXTERN elsewhere label END END"); }),
            "cannot resolve label");
}

TEST_F(DcompileTest, ADialogueOfTheGameThatCannotBeReadIsNotCompiled) {
  // The file begins like a DLG but is far too short, so it is found and then fails to load. The
  // missing file below gets a different message.
  Fixture::write_file(dir / "BAD.DLG", "DLG V1.0 and then nothing useful at all, cut short ....");
  said([&] {
    EXPECT_NE(failure([&] { compile("APPEND bad IF ~~ x SAY #1 IF ~~ EXIT END END"); }).find("cannot be read"),
              std::string::npos);
  });
  EXPECT_EQ(failure([&] { compile("APPEND missing IF ~~ x SAY #1 IF ~~ EXIT END END"); }),
            "resource [MISSING.DLG] not found for 'APPEND'");
  Dc::clear_state();
  // IF_FILE_EXISTS drops the action, and a transition into a missing dialogue.
  install("BEGIN foo IF ~~ s0 SAY #1 IF ~~ EXIT END");
  compile("APPEND IF_FILE_EXISTS missing IF ~~ x SAY #1 IF ~~ EXIT END END\n"
          "APPEND foo IF ~~ y SAY #1 IF ~~ EXTERN IF_FILE_EXISTS missing 0 IF ~~ EXIT END END");
  EXPECT_FALSE(Dc::compiler.dialogues.contains("MISSING"));
  // Of the two transitions of y only the plain EXIT is left, as the one into the missing dialogue
  // was dropped.
  EXPECT_EQ(dlg("FOO").states[1].trans.size(), 1u);
}

// The number after # counts transitions from the top for EXTEND_TOP and from the bottom for
// EXTEND_BOTTOM. With three transitions, #1 from the top inserts at index 1 and #1 from the bottom
// at index 2. #5 is more than the state has and here acts like #2: index 2 from the top, index 1
// from the bottom.
TEST_F(DcompileTest, ExtendPositions) {
  struct Case {
    const char* command;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"EXTEND_TOP foo s0 #1", {"", "T", "A()", ""}},
      {"EXTEND_BOTTOM foo s0 #1", {"", "A()", "T", ""}},
      {"EXTEND_TOP foo s0", {"T", "", "A()", ""}},
      {"EXTEND_BOTTOM foo s0", {"", "A()", "", "T"}},
      {"EXTEND_TOP foo s0 #5", {"", "A()", "T", ""}},
      {"EXTEND_BOTTOM foo s0 #5", {"", "T", "A()", ""}},
  };
  for (const auto& c : cases) {
    // foo3 begins with BEGIN foo, which fails while FOO is still held from the round before.
    Dc::clear_state();
    compile(std::string(foo3) + c.command + " IF ~T~ EXIT END");
    std::vector<std::string> order;
    // An absent trigger is listed as an empty string, so the untouched state reads "", "A()", "".
    for (const auto& t : dlg("FOO").states[0].trans) order.push_back(t.trans_trigger.value_or(""));
    EXPECT_EQ(order, c.order) << c.command;
  }
  Dc::clear_state();
  const std::string out = said([&] { compile(std::string(foo3) + "EXTEND_BOTTOM foo 9 IF ~T~ EXIT END"); });
  // A state that does not exist costs only a warning, and the compile goes on. The upper bound
  // printed is the number of states, one more than the last valid index.
  EXPECT_NE(out.find("WARNING: EXTEND_BOTTOM state #9 out of range 0-3, SKIPPED"), std::string::npos) << out;
}

TEST_F(DcompileTest, ReplaceKeepsTheWeightsOfTheDialogue) {
  // Here each weight equals its state's number, which the compiler calls trivial weights. In that
  // case REPLACE takes over trigger and text but keeps the old weight: state 3 stays at 3, not 7.
  install("BEGIN foo\nIF WEIGHT #0 ~A()~ s0 SAY #1 IF ~~ EXIT END\nIF WEIGHT #1 ~B()~ s1 SAY #1 IF ~~ EXIT END\n"
          "IF WEIGHT #2 ~C()~ s2 SAY #1 IF ~~ EXIT END\nIF WEIGHT #3 ~D()~ s3 SAY #1 IF ~~ EXIT END");
  std::string out = said([&] { compile("REPLACE foo IF WEIGHT #7 ~E()~ 3 SAY #2 IF ~~ EXIT END END"); });
  EXPECT_NE(out.find("WARNING: REPLACE ignoring specified WEIGHT for state 3 (7).  DLG has trivial weights, using "
                     "weight from DLG (3)."),
            std::string::npos)
      << out;
  const dialogue& d = dlg("FOO");
  EXPECT_EQ(d.states[3].state_trigger, "E()");
  EXPECT_EQ(d.states[3].state_trigger_no, 3);
  EXPECT_EQ(d.states[3].resp_str, Dc::tlk_string(TLK_Index{2}));
  Dc::clear_state();
  out = said([&] { compile("REPLACE foo IF ~E()~ 9 SAY #2 IF ~~ EXIT END END"); });
  EXPECT_NE(out.find("WARNING: REPLACE 9 out of range 0-4"), std::string::npos) << out;
}

TEST_F(DcompileTest, TriggerAndActionEdits) {
  // The edits run in the order written, each on the result of the one before. Transition 2 of s0
  // starts with X(), becomes Y() and X() on two lines, and the pattern then turns X() into ZX().
  // An empty BEGIN END list stands for all transitions, and number 9, which s0 does not have, is
  // passed over.
  compile(std::string(foo3) +
          "ADD_TRANS_TRIGGER foo s0 ~N()~ DO 1\n"
          "ADD_STATE_TRIGGER foo s1 ~S()~\n"
          "ADD_TRANS_ACTION foo BEGIN s0 END BEGIN 0 2 9 END ~Y()~ UNLESS ~y()~\n"
          "REPLACE_TRANS_ACTION foo BEGIN s0 END BEGIN END ~\\(X\\)()~ ~Z\\1()~\n"
          "REPLACE_STATE_TRIGGER foo s2 ~R()~ IF ~~\n"
          "SET_WEIGHT FoO s2 #5\n"
          "REPLACE_SAY foo s1 #2\n");
  const dialogue& d = dlg("FOO");
  const auto& t = d.states[0].trans;
  EXPECT_EQ(t[1].trans_trigger, "N()\r\nA()");
  EXPECT_EQ(t[0].trans_trigger, std::nullopt);
  // The new trigger goes in front with a line break after it, even when the old trigger was empty.
  EXPECT_EQ(d.states[1].state_trigger, "S()\r\n");
  EXPECT_EQ(t[0].action, "Y()");
  EXPECT_EQ(t[2].action, "Y()\r\nZX()");
  EXPECT_EQ(d.states[2].state_trigger, "R()");
  EXPECT_EQ(d.states[2].state_trigger_no, 5);
  EXPECT_EQ(d.states[1].resp_str, Dc::tlk_string(TLK_Index{2}));
}

// In each pair the flag tells whether the pattern is forbidden (true) or required (false).
// Patterns are searched anywhere in the text without regard to case, and an empty list passes.
TEST_F(DcompileTest, EveryConditionMustPass) {
  EXPECT_TRUE(Dc::passes({}, "x"));
  EXPECT_FALSE(Dc::passes({{true, "abc"}}, "xxABCxx"));
  EXPECT_TRUE(Dc::passes({{false, "abc"}}, "xxABCxx"));
  EXPECT_FALSE(Dc::passes({{false, "abc"}, {false, "def"}}, "abc"));
  EXPECT_FALSE(Dc::passes({{true, "abc"}, {false, "x"}}, "abcx"));
  EXPECT_TRUE(Dc::passes({{false, "abc"}, {true, "def"}}, "abc"));
}

TEST_F(DcompileTest, AlterTrans) {
  // Field names may be written in any case, with or without tildes. Fields that are not named keep
  // their old value.
  compile(std::string(foo3) +
          "ALTER_TRANS foo BEGIN s0 END BEGIN 0 END BEGIN ~EPILOGUE~ ~GOTO s2~ ~action~ ~Q()~ ~REPLY~ ~#2~ END\n"
          "ALTER_TRANS foo BEGIN s0 END BEGIN 1 END BEGIN ~EPILOGUE~ ~EXTERN foo 1~ ~trigger~ ~~ JOURNAL ~hi~ END\n"
          "ALTER_TRANS foo BEGIN s0 END BEGIN 2 END BEGIN EPILOGUE ~EXIT~ FLAGS ~0x100~ END\n");
  const auto& t = dlg("FOO").states[0].trans;
  EXPECT_EQ(t[0].next, dlg_next(Absolute{"FOO", 2}));
  EXPECT_EQ(t[0].action, "Q()");
  EXPECT_EQ(t[0].trans_str, Dc::tlk_string(TLK_Index{2}));
  EXPECT_EQ(t[1].next, dlg_next(Absolute{"FOO", 1}));
  EXPECT_EQ(t[1].trans_trigger, std::nullopt);
  // "new text" in foo3 took number 3, so "hi" gets 4.
  EXPECT_EQ(t[1].journal_str->second, Dc::tlk_string(TLK_Index{4}));
  EXPECT_EQ(t[2].next, dlg_next(Dlg::Exit{}));
  EXPECT_EQ(t[2].other_flags, 0x100u);
}

TEST_F(DcompileTest, TextReplacementOverDialoguesNamedByPattern) {
  // Patterns are matched against the game's index and its override folder.
  struct Cwd {
    // Taken before the directory is changed below; the destructor goes back even if the test
    // leaves early.
    std::string old = std::filesystem::current_path();
    ~Cwd() { std::filesystem::current_path(old); }
  } cwd;
  std::filesystem::create_directory(dir / "override");
  std::filesystem::current_path(dir.path());
  // This path is relative, so the working directory has to be the temporary folder both when
  // install writes the files and when the pattern is matched.
  g.override_paths = {"override"};
  install("BEGIN foobar IF ~~ s SAY #1 IF ~Old()~ DO ~Old()~ EXIT END\n"
          "BEGIN xfoo IF ~~ s SAY #1 IF ~~ DO ~Old()~ EXIT END");
  // Action and trigger of FOOBAR both start as Old(), so the different replacements show that each
  // command changes only its own kind of text.
  compile("REPLACE_ACTION_TEXT_REGEXP ~foo~ ~old~ ~New~\nREPLACE_TRIGGER_TEXT foobar ~old~ ~Newer~");
  EXPECT_EQ(dlg("FOOBAR").states[0].trans[0].action, "New()");
  EXPECT_EQ(dlg("FOOBAR").states[0].trans[0].trans_trigger, "Newer()");
  EXPECT_FALSE(Dc::compiler.dialogues.contains("XFOO"));  // the pattern is matched from the name's start
}

TEST_F(DcompileTest, APlainChainLinksItsLinesInOrder) {
  install("BEGIN a IF ~~ a0 SAY #1 IF ~~ EXIT END\nBEGIN b IF ~~ b0 SAY #1 IF ~~ EXIT END");
  compile("CHAIN IF ~Start()~ THEN a entry ~a1~ == b ~b1~ == a ~a2~ EXTERN x 5");
  const dialogue& a = dlg("A");
  const dialogue& b = dlg("B");
  // Each dialogue had one state, so the chain runs from state 1 of A to state 1 of B, then to
  // state 2 of A, and leaves for X. Only the entry state carries the chain's trigger.
  ASSERT_EQ(a.states.size(), 3u);
  ASSERT_EQ(b.states.size(), 2u);
  EXPECT_EQ(a.states[1].state_trigger, "Start()");
  EXPECT_EQ(a.states[1].trans[0].next, dlg_next(Absolute{"B", 1}));
  EXPECT_EQ(b.states[1].trans[0].next, dlg_next(Absolute{"A", 2}));
  EXPECT_EQ(a.states[2].trans[0].next, dlg_next(Absolute{"X", 5}));
  EXPECT_EQ(a.states[2].state_trigger, "");
}

TEST_F(DcompileTest, AConditionalLineGetsATransitionBesideTheNextPlainOne) {
  install("BEGIN a IF ~~ a0 SAY #1 IF ~~ EXIT END");
  compile("CHAIN a e ~one~ == a IF ~C()~ THEN ~two~ == a ~three~ EXIT");
  const dialogue& a = dlg("A");
  ASSERT_EQ(a.states.size(), 4u);
  // The lines become states 1, 2 and 3. State 1 can skip the conditional line by going straight to
  // 3, or take it through the transition guarded by C() to 2.
  const auto& t = a.states[1].trans;
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].trans_trigger, std::nullopt);
  EXPECT_EQ(t[0].next, dlg_next(Absolute{"A", 3}));
  EXPECT_EQ(t[1].trans_trigger, "C()");
  EXPECT_EQ(t[1].next, dlg_next(Absolute{"A", 2}));
}

TEST_F(DcompileTest, InterjectionsAddAGuardedTransitionToTheirPoint) {
  install("BEGIN d IF ~~ s SAY #1 IF ~~ DO ~Exit()~ EXIT IF ~~ DO ~Other()~ EXIT END\n"
          "BEGIN e IF ~~ e0 SAY #1 IF ~~ EXIT END");
  compile("INTERJECT d 0 V == e IF ~T()~ THEN ~line~ END d 0");
  const dialogue& d = dlg("D");
  ASSERT_EQ(d.states[0].trans.size(), 3u);
  // The two old transitions stay at 0 and 1, and the new one follows. Its trigger wants the
  // variable V at 0 and its action sets it to 1, so the line is not offered again once taken.
  const auto& g1 = d.states[0].trans[2];
  EXPECT_EQ(g1.trans_trigger, "Global(\"V\",\"GLOBAL\",0) T()");
  EXPECT_EQ(g1.action, "SetGlobal(\"V\",\"GLOBAL\",1)");
  EXPECT_EQ(g1.next, dlg_next(Absolute{"E", 1}));
  EXPECT_EQ(dlg("E").states[1].trans[0].next, dlg_next(Absolute{"D", 0}));
  Dc::clear_state();
  // I_C_T2: the exit's action moves to the interjection transition.
  compile("I_C_T2 d 0 W == e ~line~ END");
  const dialogue& d2 = dlg("D");
  // The guard takes the action of the first old transition only, joined with a plain newline.
  EXPECT_EQ(d2.states[0].trans[2].action, "SetGlobal(\"W\",\"GLOBAL\",1)\nExit()");
  // I_C_T2 gives the new line copies of the two transitions of D's state instead of a way back,
  // and neither copy keeps an action.
  const auto& copies = dlg("E").states[1].trans;
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].action, std::nullopt);
  EXPECT_EQ(copies[1].action, std::nullopt);
}

TEST_F(DcompileTest, IctThreeAddsOneGuardPerTail) {
  install("BEGIN d IF ~~ s SAY #1 IF ~~ EXIT END\nBEGIN e IF ~~ e0 SAY #1 IF ~~ EXIT END");
  compile("I_C_T3 d 0 V == e ~one~ == e ~two~ == e ~three~ END");
  const auto& t = dlg("D").states[0].trans;
  ASSERT_EQ(t.size(), 4u);
  // Tails of 1, 2 and 3 lines: the last guard leads to the first line of all.
  const auto& e = dlg("E");
  // Comparing texts instead of state numbers leaves open where the compiler puts the new states.
  // std::get throws if the transition does not lead to a resolved state.
  auto text_at = [&](const dlg_next& n) { return e.states[static_cast<size_t>(std::get<Absolute>(n).state)].resp_str; };
  // The three lines were numbered last and in order, so the first has the next free number less 3.
  const int32_t first_new = static_cast<int32_t>(Dc::state.next_index) - 3;
  EXPECT_EQ(text_at(t[1].next), Dc::tlk_string(TLK_Index{first_new + 2}));
  EXPECT_EQ(text_at(t[2].next), Dc::tlk_string(TLK_Index{first_new + 1}));
  EXPECT_EQ(text_at(t[3].next), Dc::tlk_string(TLK_Index{first_new}));
}

TEST_F(DcompileTest, LinesOfMissingSpeakersAreLeftOut) {
  install("BEGIN a IF ~~ a0 SAY #1 IF ~~ EXIT END");
  compile("CHAIN a e ~one~ == IF_FILE_EXISTS gone ~two~ == a ~three~ EXIT");
  const dialogue& a = dlg("A");
  // The line of GONE makes no state: A holds a0, "one" and "three", and "one" leads straight to
  // "three".
  ASSERT_EQ(a.states.size(), 3u);
  EXPECT_EQ(a.states[1].trans[0].next, dlg_next(Absolute{"A", 2}));
}

TEST_F(DcompileTest, CopiedTransitions) {
  install("BEGIN src IF ~~ s SAY #1 IF ~A()~ EXIT IF ~B()~ EXIT IF ~C()~ EXIT END");
  compile("APPEND src IF ~~ t SAY #1 IF ~X()~ EXIT COPY_TRANS src 0 IF ~Y()~ EXIT END END");
  std::vector<std::string> order;
  for (const auto& t : dlg("SRC").states[1].trans) order.push_back(*t.trans_trigger);
  // The copies stand where COPY_TRANS stood, between X() and Y().
  EXPECT_EQ(order, (std::vector<std::string>{"X()", "A()", "B()", "C()", "Y()"}));
  Dc::clear_state();
  // Late copies see the state as the actions left it, wherever the
  // placeholder is: APPEND_EARLY states, EXTEND transitions, chain endings.
  compile("APPEND_EARLY src IF ~~ early SAY #1 COPY_TRANS_LATE src 0 END END\n"
          "EXTEND_BOTTOM src 0 IF ~D()~ EXIT END\n"
          "EXTEND_BOTTOM src early COPY_TRANS_LATE src 0 END\n"
          "CHAIN src c ~x~ COPY_TRANS_LATE src 0");
  const dialogue& d = dlg("SRC");
  // State 0 ends with four transitions, A() to D(). The state early has two late placeholders, its
  // own and the one added by EXTEND_BOTTOM, hence 4 + 4 = 8; the chain's state has one.
  EXPECT_EQ(d.states[1].trans.size(), 8u);
  EXPECT_EQ(d.states[2].trans.size(), 4u);
  EXPECT_EQ(d.states[2].trans[3].trans_trigger, "D()");
  Dlg::dialogue copy = d;
  // The expanded dialogue must also be fit for writing to a DLG file.
  EXPECT_NO_THROW(Dlg::save_dlg(copy));
  Dc::clear_state();
  said([&] {
    EXPECT_EQ(failure([&] { compile("APPEND src IF ~~ t SAY #1 COPY_TRANS src 5 END END"); }),
              "COPY_TRANS out of range");
  });
  Dc::clear_state();
  // A state cannot copy late from itself, as its own list still holds the placeholder.
  EXPECT_NE(failure([&] { compile("APPEND src IF ~~ t SAY #1 COPY_TRANS_LATE src t END END"); }).find("its own"),
            std::string::npos);
}

TEST_F(DcompileTest, DialogueNamesInAnyCaseAreOneDialogue) {
  install("BEGIN foo IF ~~ s SAY #1 IF ~~ EXIT END");
  compile("SET_WEIGHT foo 0 #4\nAPPEND FOO IF ~~ t SAY #1 IF ~~ EXIT END END\n"
          "APPEND foo IF ~~ u SAY #1 IF ~~ EXIT END END\n"
          "APPEND Foo IF ~~ v SAY #1 IF ~~ EXIT END CHAIN2 foo w ~x~ END foo 0 END");
  // A table that kept the spellings apart would hold several partial FOOs. With a single entry the
  // states add up to s, t, u, v and w, and the weight set first survives the later appends.
  ASSERT_EQ(Dc::compiler.dialogues.entries().size(), 1u);
  const dialogue& d = dlg("FOO");
  EXPECT_EQ(d.states.size(), 5u);
  EXPECT_EQ(d.states[0].state_trigger_no, 4);
}

}  // namespace
