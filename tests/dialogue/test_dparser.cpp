/*
 * Parses D texts held in memory and inspects the list of actions that comes back, one variant
 * alternative per command. Later tests do the same for translation, log, record and argument
 * files, which have their own entry functions but go through the same Util::parse_file. Several
 * results depend on global data: the counter for chain labels, the queued actions, the collected
 * strings and the translation table. The fixture therefore resets that data before and after each
 * test. Messages are checked by capturing standard output with quiet switched off.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_capture.hpp"
#include "core/context.hpp"
#include "core/util.hpp"
#include "dialogue/dcompile.hpp"
#include "dialogue/dparser_support.hpp"

namespace {

using namespace Dc::Act;
using Dc::d_action;
using Dc::Local_String;
using Dc::TLK_Index;
using Dc::tlk_string;
using Dlg::Symbolic;

// Dc::reset runs on both sides of a test, so nothing queued by a parse reaches the next one. The
// string collection lives in Dlg::settings and is emptied by hand in TearDown.
struct DparserTest : ::testing::Test {
  void SetUp() override {
    saved = std::move(Util::state);
    Util::state = Util::State{};
    // Output is silenced unless the environment variable SHOW is set, which lets a maintainer
    // watch the messages of a run.
    Util::state.quiet = getenv("SHOW") == nullptr;
    Dc::reset();
  }
  void TearDown() override {
    Util::state = std::move(saved);
    Dc::reset();
    Dlg::settings.collect_strings = false;
    Dlg::settings.collected.clear();
    Dlg::settings.collected_set.clear();
  }
  // Goes through parse_file instead of calling the parser directly, so that error reporting and
  // cleanup after a failure are exercised too. The name t.d is the one that appears in messages.
  std::vector<d_action> parse(const std::string& text) {
    return Util::parse_file(true, Util::Source{Util::Named_text{"t.d", text}}, "parsing .d files",
                            [](Util::lexbuf& b) { return Dparser::parse_d_file(b); });
  }
  Util::State saved;
};

tlk_string lit(const std::string& s) { return Dc::local_string(s); }

TEST_F(DparserTest, ABeginHeaderAloneCreatesAnEmptyDialogue) {
  auto a = parse("BEGIN ~foo~");
  ASSERT_EQ(a.size(), 1u);
  const auto& c = std::get<CREATE>(a[0]);
  EXPECT_EQ(c.d.name, "FOO");
  EXPECT_TRUE(c.d.states.empty());
  // The optional number after the name becomes the dialogue's flags.
  EXPECT_EQ(std::get<CREATE>(parse("BEGIN foo 3")[0]).d.flags, 3u);
}

TEST_F(DparserTest, SeveralSayTextsMakeAChainOfStates) {
  // Labels for the extra states come from a running counter. It is read before parsing, so the
  // expected names are built from its value and no fixed start is assumed.
  const int before = Dc::compiler.chain_label_counter;
  auto a = parse("BEGIN foo\nIF WEIGHT #4 ~True()~ THEN BEGIN start SAY ~one~ = ~two~ = ~three~\n"
                 "  IF ~~ THEN REPLY ~r~ EXIT\nEND");
  const auto& st = std::get<CREATE>(a[0]).d.states;
  ASSERT_EQ(st.size(), 3u);
  const std::string l1 = "!chain_" + std::to_string(before + 1), l2 = "!chain_" + std::to_string(before + 2);
  EXPECT_EQ(st[0].symbolic_label, "start");
  EXPECT_EQ(st[0].state_trigger, "True()");
  EXPECT_EQ(st[0].state_trigger_no, 4);
  EXPECT_EQ(st[0].resp_str, lit("one"));
  // A state split off by = is reached through one plain transition from the state before it. The
  // written transitions belong to the last state, while the trigger and weight stay on the first.
  ASSERT_EQ(st[0].trans.size(), 1u);
  EXPECT_EQ(st[0].trans[0].next, Dlg::dlg_next(Symbolic{"FOO", l1, false}));
  EXPECT_EQ(st[1].symbolic_label, l1);
  EXPECT_EQ(st[1].state_trigger, "");
  EXPECT_EQ(st[1].state_trigger_no, std::nullopt);
  EXPECT_EQ(st[1].trans[0].next, Dlg::dlg_next(Symbolic{"FOO", l2, false}));
  EXPECT_EQ(st[2].symbolic_label, l2);
  ASSERT_EQ(st[2].trans.size(), 1u);
  EXPECT_EQ(st[2].trans[0].trans_str, lit("r"));
  EXPECT_EQ(st[2].trans[0].next, Dlg::dlg_next(Dlg::Exit{}));
}

TEST_F(DparserTest, TransitionFeatures) {
  auto a = parse("APPEND foo IF ~~ s SAY #1\n"
                 "  IF ~~ THEN REPLY ~a~ REPLY ~b~ DO ~X()~ DO ~Y()~ JOURNAL #5 SOLVED_JOURNAL #6 FLAGS 0x10 GOTO s\n"
                 "  + ~~ + ~c~ EXTERN bar 3\n"
                 "  + ~See(Player1)~ + ~c~ [snd] + t\n"
                 "  COPY_TRANS SAFE baz 2\n"
                 "  IF ~~ EXTERN IF_FILE_EXISTS qux x\n"
                 "END END");
  const auto& x = std::get<APPEND>(a[0]);
  EXPECT_EQ(x.name, "FOO");
  const auto& t = x.states[0].trans;
  ASSERT_EQ(t.size(), 5u);
  // When a feature is repeated, the last REPLY and the last journal entry win. Actions are joined
  // instead, with the later one in front: DO ~X()~ DO ~Y()~ gives Y()X().
  EXPECT_EQ(t[0].trans_str, lit("b"));
  EXPECT_EQ(t[0].action, "Y()X()");
  EXPECT_EQ(t[0].journal_str->first, Dlg::journal_kind::SOLVED_JOURNAL);
  EXPECT_EQ(t[0].journal_str->second, tlk_string(TLK_Index{6}));
  EXPECT_EQ(t[0].other_flags, 16u);
  // An empty trigger text is stored as no trigger, in the IF form as well as in the short + form.
  EXPECT_EQ(t[0].trans_trigger, std::nullopt);
  // GOTO is stored as a symbolic target that carries the name of the enclosing dialogue. It has
  // the same shape as an EXTERN target, and the number in EXTERN bar 3 is likewise kept as the
  // label text 3.
  EXPECT_EQ(t[0].next, Dlg::dlg_next(Symbolic{"FOO", "s", false}));
  EXPECT_EQ(t[1].trans_trigger, std::nullopt);
  EXPECT_EQ(t[1].trans_str, lit("c"));
  EXPECT_EQ(t[1].next, Dlg::dlg_next(Symbolic{"BAR", "3", false}));
  EXPECT_EQ(t[2].trans_trigger, "See(Player1)");
  // With a single text and sound given, both are used for the male and the female version.
  EXPECT_EQ(t[2].trans_str, tlk_string(Local_String{{"c", "snd", "c", "snd"}}));
  EXPECT_EQ(t[2].next, Dlg::dlg_next(Symbolic{"FOO", "t", false}));
  // The last member is true because of SAFE here, and because of IF_FILE_EXISTS in the next
  // transition.
  EXPECT_EQ(t[3].next, Dlg::dlg_next(Dlg::Copy_Trans{"BAZ", "2", true}));
  EXPECT_EQ(t[4].next, Dlg::dlg_next(Symbolic{"QUX", "x", true}));
}

TEST_F(DparserTest, TextReferenceForms) {
  Dc::add_trans_strings({{3, lit("three")}});
  auto a = parse("REPLACE_SAY foo 1 ~m~ [ms] ~f~ [fs]\nREPLACE_SAY foo 2 ~a~ ^ \"b\" ^ %c%\n"
                 "REPLACE_SAY foo 3 @3\nREPLACE_SAY foo 4 #-1");
  ASSERT_EQ(a.size(), 4u);
  // The four members are male text, male sound, female text and female sound.
  EXPECT_EQ(std::get<REPLACE_SAY>(a[0]).text, tlk_string(Local_String{{"m", "ms", "f", "fs"}}));
  // The ^ operator joins the pieces while parsing, whichever of the three quoting styles they use,
  // so a single literal is left.
  EXPECT_EQ(std::get<REPLACE_SAY>(a[1]).text, lit("abc"));
  // Without a game loaded a reference stays as written.
  EXPECT_EQ(std::get<REPLACE_SAY>(a[2]).text, tlk_string(Dc::Trans_String{3}));
  EXPECT_EQ(std::get<REPLACE_SAY>(a[3]).text, tlk_string(TLK_Index{-1}));
}

TEST_F(DparserTest, LiteralTextsAreCollectedOnceWhenAsked) {
  Dlg::settings.collect_strings = true;
  parse("REPLACE_SAY foo 1 ~a~ REPLACE_SAY foo 2 ~b~ REPLACE_SAY foo 3 ~a~");
  // The text a occurs twice but is kept once. The list follows the order of first use.
  ASSERT_EQ(Dlg::settings.collected.size(), 2u);
  EXPECT_EQ(Dlg::settings.collected[0].male_text, "a");
  EXPECT_EQ(Dlg::settings.collected[1].male_text, "b");
}

TEST_F(DparserTest, AppendiAndChain2BlocksComeAfterTheFilesActions) {
  auto a = parse("BEGIN foo\n"
                 "APPENDI bar IF ~~ b1 SAY ~x~ IF ~~ GOTO b2 END END\n"
                 "CHAIN2 baz c1 ~one~ == ~two~ = ~three~ == ~four~ END qux q\n"
                 "IF ~~ f1 SAY ~y~ IF ~~ GOTO f2 END\n"
                 "APPEND more IF ~~ m SAY ~z~ IF ~~ EXIT END END");
  ASSERT_EQ(a.size(), 4u);
  const auto& c = std::get<CREATE>(a[0]);
  ASSERT_EQ(c.d.states.size(), 1u);
  // The BAR and BAZ blocks stand between BEGIN foo and this state. The state still joins FOO, and
  // its GOTO resolves there, so the two blocks do not change the current dialogue.
  EXPECT_EQ(c.d.states[0].trans[0].next, Dlg::dlg_next(Symbolic{"FOO", "f2", false}));
  EXPECT_EQ(std::get<APPEND>(a[1]).name, "MORE");
  // Pending actions, newest first.
  const auto& ch = std::get<CHAIN>(a[2]).c;
  // CHAIN2 stands after APPENDI in the text, so it is the first of the two queued actions and
  // APPENDI is the last.
  EXPECT_EQ(ch.entry_dlg, "BAZ");
  ASSERT_EQ(ch.lines.size(), 4u);
  // In CHAIN2, == switches between the chain's own dialogue and the enclosing one, while = keeps
  // the speaker. Starting from BAZ, the marks ==, = and == give FOO, FOO and BAZ.
  EXPECT_EQ(ch.lines[0].first, "BAZ");
  EXPECT_EQ(ch.lines[1].first, "FOO");
  EXPECT_EQ(ch.lines[2].first, "FOO");
  EXPECT_EQ(ch.lines[3].first, "BAZ");
  EXPECT_EQ(ch.dest_dlg, "QUX");
  const auto& ap = std::get<APPEND>(a[3]);
  EXPECT_EQ(ap.name, "BAR");
  // Inside the APPENDI block, GOTO refers to BAR and not to the dialogue around it.
  EXPECT_EQ(ap.states[0].trans[0].next, Dlg::dlg_next(Symbolic{"BAR", "b2", false}));
}

TEST_F(DparserTest, AFailedFileLeavesNothingForTheNext) {
  // The stray $ comes after the APPENDI block, so an action is already queued when the parse
  // fails. If it were not dropped, the next file would return two actions instead of one.
  EXPECT_THROW(parse("BEGIN foo IF ~~ s SAY ~x~ IF ~~ EXIT END\n"
                     "APPENDI bar IF ~~ b SAY ~y~ IF ~~ EXIT END END\n"
                     "IF ~~ t SAY ~z~ IF ~~ EXIT END $"),
               Parsing::Parse_error);
  auto a = parse("BEGIN other");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<CREATE>(a[0]));
}

TEST_F(DparserTest, EditingCommands) {
  auto a = parse("EXTEND_TOP foo a b #2 IF ~~ EXIT END\n"
                 "EXTEND_BOTTOM foo c IF ~~ EXIT END\n"
                 "ADD_TRANS_TRIGGER foo 1 ~X()~ 2 DO 0 1 IF ~Y~\n"
                 "ADD_TRANS_ACTION foo BEGIN 1 2 END BEGIN 0 END ~Z()~ UNLESS ~W~\n"
                 "REPLACE_TRANS_TRIGGER foo BEGIN 1 END BEGIN END ~a~ ~b~\n"
                 "R_S_T foo 3 ~T()~ 4\n"
                 "ADD_STATE_TRIGGER foo 5 ~S()~\n"
                 "SET_WEIGHT foo 5 #9\n"
                 "R_A_T foo ~a~ ~b~ bar baz IF ~c~\n"
                 "REPLACE_TRIGGER_TEXT_REGEXP ~f.*~ ~a~ ~b~\n"
                 "ALTER_TRANS foo BEGIN 1 END BEGIN 0 END BEGIN trigger ~X()~ \"EPILOGUE\" ~EXTERN bar 3~ "
                 "REPLY ~#12~ FLAGS ~0x10~ END");
  ASSERT_EQ(a.size(), 11u);
  const auto& e = std::get<EXTEND>(a[0]);
  EXPECT_TRUE(e.top);
  EXPECT_EQ(e.labels, (std::vector<std::string>{"a", "b"}));
  // The #2 after the labels is the insert position. It is 0 when left out, as in the next command.
  EXPECT_EQ(e.position, 2);
  EXPECT_FALSE(std::get<EXTEND>(a[1]).top);
  EXPECT_EQ(std::get<EXTEND>(a[1]).position, 0);
  const auto& att = std::get<ADD_TRANS_TRIGGER>(a[2]);
  EXPECT_EQ(att.labels, (std::vector<std::string>{"1", "2"}));
  // ADD_TRANS_TRIGGER keeps its transition numbers as text, whereas ADD_TRANS_ACTION below has
  // them as integers.
  EXPECT_EQ(att.numbers, (std::vector<std::string>{"0", "1"}));
  ASSERT_EQ(att.conds.size(), 1u);
  const auto& ata = std::get<ADD_TRANS_ACTION>(a[3]);
  EXPECT_EQ(ata.numbers, (std::vector<int32_t>{0}));
  EXPECT_TRUE(ata.conds[0].unless);
  EXPECT_TRUE(std::get<REPLACE_TRANS>(a[4]).trigger);
  // An empty BEGIN END list is accepted and gives an empty vector.
  EXPECT_TRUE(std::get<REPLACE_TRANS>(a[4]).numbers.empty());
  // Replacing and adding a state trigger share one action type, told apart by add. Labels may
  // stand before and after the trigger text, and both groups end up in one list.
  EXPECT_FALSE(std::get<STATE_TRIGGER>(a[5]).add);
  EXPECT_EQ(std::get<STATE_TRIGGER>(a[5]).labels, (std::vector<std::string>{"3", "4"}));
  EXPECT_TRUE(std::get<STATE_TRIGGER>(a[6]).add);
  EXPECT_EQ(std::get<SET_WEIGHT>(a[7]).name, "FOO");
  EXPECT_EQ(std::get<SET_WEIGHT>(a[7]).weight, 9);
  // The first dialogue stands before the two texts and the further ones after them. All are
  // collected in written order and raised to upper case.
  EXPECT_EQ(std::get<REPLACE_ACTION_TEXT>(a[8]).names, (std::vector<std::string>{"FOO", "BAR", "BAZ"}));
  // The REGEXP form takes a pattern for the dialogue names in place of a name, and pattern records
  // that.
  EXPECT_TRUE(std::get<REPLACE_TRIGGER_TEXT>(a[9]).pattern);
  const auto& alt = std::get<ALTER_TRANS>(a[10]);
  ASSERT_EQ(alt.changes.size(), 4u);
  // The keyword is kept as written, in lower case here. It may also be quoted, as EPILOGUE is.
  EXPECT_EQ(alt.changes[0].first, "trigger");
  EXPECT_EQ(alt.changes[1].second, Dc::alter_value(std::string("EXTERN bar 3")));
  EXPECT_EQ(alt.changes[2].second, Dc::alter_value(std::string("#12")));
  // FLAGS values are converted to decimal text, so 0x10 becomes 16. The other values here stay as
  // they were written.
  EXPECT_EQ(alt.changes[3].second, Dc::alter_value(std::string("16")));
}

TEST_F(DparserTest, AlterTransValuesThatCannotBeCheckedWarn) {
  Fixture::capture_stdout();
  Util::state.quiet = false;
  // Two blanks after GOTO and a FLAGS value that is no number cannot be verified. This gives
  // warnings and marks the component, but the action is still built.
  auto a = parse("ALTER_TRANS foo BEGIN 1 END BEGIN END BEGIN EPILOGUE ~GOTO  12~ FLAGS ~x~ END");
  const std::string said = Fixture::captured_stdout();
  EXPECT_NE(said.find("WARNING: can not verify EPILOGUE parameter for ALTER_TRANS stuff list near line 1"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("can not verify FLAGS"), std::string::npos);
  EXPECT_TRUE(Util::state.component_warnings);
  // The doubtful value is passed on unchanged, with both blanks.
  EXPECT_EQ(std::get<ALTER_TRANS>(a[0]).changes[0].second, Dc::alter_value(std::string("GOTO  12")));
  Util::state.quiet = true;
  try {
    // An unknown keyword, unlike a doubtful value, ends the parse with a Failure.
    parse("ALTER_TRANS foo BEGIN 1 END BEGIN END BEGIN SPEAKER ~x~ END");
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "Unknown ALTER_TRANS command: SPEAKER");
  }
}

TEST_F(DparserTest, ChainsAndInterjections) {
  auto a = parse("CHAIN IF WEIGHT #2 ~Global(\"x\",\"GLOBAL\",1)~ THEN foo start\n"
                 "  IF ~A()~ THEN ~one~ = ~two~ DO ~X()~\n"
                 "  == bar ~three~\n"
                 "  BRANCH ~B()~ BEGIN == baz IF ~C()~ ~four~ == IF_FILE_EXISTS qux ~five~ END\n"
                 "EXTERN end 4\n"
                 "INTERJECT foo 3 MyVar == bar ~six~ END foo 9\n"
                 "I_C_T2 foo 5 Other == bar ~seven~ END\n"
                 "INTERJECT_COPY_TRANS3 SAFE IF_FILE_EXISTS foo 6 Third == bar ~eight~ END");
  ASSERT_EQ(a.size(), 4u);
  const auto& c = std::get<CHAIN3>(a[0]).c;
  EXPECT_EQ(c.dialogue, "FOO");
  EXPECT_EQ(c.label, "start");
  EXPECT_EQ(c.entry_weight, 2);
  EXPECT_EQ(c.entry_trigger, "Global(\"x\",\"GLOBAL\",1)");
  ASSERT_EQ(c.lines.size(), 5u);
  // The first line has no speaker mark and so belongs to the dialogue named in the chain's header.
  EXPECT_EQ(c.lines[0].speaker, "FOO");
  EXPECT_EQ(c.lines[0].trigger, "A()");
  EXPECT_EQ(c.lines[1].trigger, "A()");  // takes the earlier line's trigger
  EXPECT_EQ(c.lines[1].action, "X()");
  EXPECT_EQ(c.lines[2].speaker, "BAR");
  // A trigger is carried over = but not over ==, so BAR's line starts without one.
  EXPECT_EQ(c.lines[2].trigger, std::nullopt);
  EXPECT_EQ(c.lines[3].speaker, "BAZ");
  // The BRANCH condition is put in front of each line's own trigger. With B() outside and C() on
  // the line the result is B() C(), and a line without a trigger gets B() alone.
  EXPECT_EQ(c.lines[3].trigger, "B() C()");
  EXPECT_EQ(c.lines[4].speaker, "QUX");
  EXPECT_TRUE(c.lines[4].if_exists);
  EXPECT_EQ(c.lines[4].trigger, "B()");
  // Serial numbers rise with the order of the lines.
  EXPECT_LT(c.lines[0].serial, c.lines[1].serial);
  EXPECT_EQ(c.ending.size(), 1u);
  EXPECT_EQ(c.ending[0].next, Dlg::dlg_next(Symbolic{"END", "4", false}));
  EXPECT_FALSE(c.guard_var);

  const auto& i = std::get<CHAIN3>(a[1]).c;
  // The variable name is what sets an interjection apart from a plain chain, whose guard_var is
  // empty.
  EXPECT_EQ(i.guard_var, "MyVar");
  EXPECT_EQ(i.lines.size(), 1u);
  EXPECT_FALSE(i.first_keeps_action);

  const auto& i2 = std::get<CHAIN3>(a[2]).c;
  // The three interjection commands yield the same CHAIN3 action and differ in flags: version 2
  // sets first_keeps_action, version 3 sets once_per_tail, and plain INTERJECT does not set
  // first_keeps_action.
  EXPECT_TRUE(i2.first_keeps_action);
  EXPECT_FALSE(i2.once_per_tail);
  // The copying forms name no ending of their own. They end in a placeholder for the transitions
  // of the very state they interject into, FOO 5.
  EXPECT_EQ(i2.ending[0].next, Dlg::dlg_next(Dlg::Copy_Trans{"FOO", "5", false}));

  const auto& i3 = std::get<CHAIN3>(a[3]).c;
  EXPECT_FALSE(i3.first_keeps_action);
  EXPECT_TRUE(i3.once_per_tail);
  EXPECT_TRUE(i3.if_exists);
  // SAFE ends up in the placeholder, while IF_FILE_EXISTS is recorded in if_exists on the chain
  // itself.
  EXPECT_EQ(i3.ending[0].next, Dlg::dlg_next(Dlg::Copy_Trans{"FOO", "6", true}));
}

TEST_F(DparserTest, SyntaxErrorsNameTheFileLineAndColumn) {
  Fixture::capture_stdout();
  Util::state.quiet = false;
  // After the SAY text a transition has to begin with IF, + or COPY_TRANS, so the bare GOTO on the
  // third line is the offending token.
  EXPECT_THROW(parse("BEGIN foo\nIF ~~ THEN BEGIN s\n  SAY ~x~ GOTO"), Parsing::Parse_error);
  const std::string said = Fixture::captured_stdout();
  EXPECT_NE(said.find("[t.d] PARSE ERROR at line 3 column"), std::string::npos) << said;
  EXPECT_NE(said.find("Near Text: GOTO"), std::string::npos) << said;
  EXPECT_NE(said.find("ERROR: parsing [t.d]"), std::string::npos) << said;
}

// ---- Translation files, the log, record files ------------------------------------

template <class F>
auto parse_with(const std::string& text, F f) {
  // The return type follows from f, which lets one helper serve all the entry functions below. The
  // name t.tra is used for every kind of text.
  return Util::parse_file(true, Util::Source{Util::Named_text{"t.tra", text}}, "test", f);
}

TEST_F(DparserTest, TranslationFilesTakeEveryTextForm) {
  // Number 1 is defined beforehand to show that @5 = @1 still comes back as a reference and is not
  // replaced by the text.
  Dc::add_trans_strings({{1, lit("one")}});
  auto l = parse_with("// header\n@1 = ~a~\n@2 = ~m~ [ms] ~f~ [fs] /* c */\n@3 = #12\n@4 = ~x~ ^ ~y~\n"
                      "@5 = @1\n@6 = (AT var)\n@7 = ~~~~~long ~ text~~~~~",
                      Dparser::parse_tra_file);
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[0], (std::pair<int32_t, tlk_string>{1, lit("a")}));
  EXPECT_EQ(l[1].second, tlk_string(Local_String{{"m", "ms", "f", "fs"}}));
  EXPECT_EQ(l[2].second, tlk_string(TLK_Index{12}));
  EXPECT_EQ(l[3].second, lit("xy"));
  EXPECT_EQ(l[4].second, tlk_string(Dc::Trans_String{1}));
  // The AT form makes a reference that holds a variable name in place of a number.
  EXPECT_EQ(l[5].second, tlk_string(Dc::Trans_String{std::string("var")}));
  EXPECT_EQ(l[6].second, lit("long ~ text"));
  // An empty text is valid and gives no entries, but an entry without = is a parse error.
  EXPECT_TRUE(parse_with("", Dparser::parse_tra_file).empty());
  EXPECT_THROW(parse_with("@1 ~a~", Dparser::parse_tra_file), Parsing::Parse_error);
}

TEST_F(DparserTest, LogAndRecordFiles) {
  // What follows // is skipped, so the first record has no comment. Only a quoted text after the
  // two numbers, as in the second, is kept as one.
  auto log = parse_with("// Log of Currently Installed Lurmo Mods\n~A/A.TP2~ #0 #1 // x -> y\n"
                        "~B.TP2~ #2 #3 ~cached~\n~C.TP2~ #0 #4\n",
                        Dparser::parse_log_file);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].path, "A/A.TP2");
  EXPECT_EQ(log[0].component, 1);
  EXPECT_FALSE(log[0].comment);
  EXPECT_EQ(log[1].comment, "cached");
  EXPECT_EQ(log[2].language, 0);
  // Both numbers, language and then component, are required.
  EXPECT_THROW(parse_with("~A~ #0", Dparser::parse_log_file), Parsing::Parse_error);

  auto u = parse_with("#5 ~~~~~old~text~~~~~ [SND] #1 #2 #3 ~~~~~f~~~~~ [] #4 #5 #6\n", Dparser::parse_unsetstr_file);
  ASSERT_EQ(u.size(), 1u);
  EXPECT_EQ(u[0].index, 5);
  // The record has the text first, then the sound and three numbers. In the entry, the first
  // number goes before the sound and the text comes last.
  EXPECT_EQ(u[0].male, (Tlk::tlk_entry{1, "SND", 2, 3, "old~text"}));
  EXPECT_EQ(u[0].female, (Tlk::tlk_entry{4, "", 5, 6, "f"}));

  auto args = parse_with("~~~~~a ~b~ c~~~~~\nword\n", Dparser::parse_args_file);
  // Five tildes allow single ones inside an argument, and a bare word counts as one argument too.
  EXPECT_EQ(args, (std::vector<std::string>{"a ~b~ c", "word"}));
}

}  // namespace
