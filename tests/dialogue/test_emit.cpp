/*
 * Prints dialogues as D text, compiles D text to DLG bytes, and checks that the two directions
 * agree. The helper compile writes a source file, queues it, emits all dialogues and returns their
 * bytes, while emit prints one dialogue in memory. Strings created by a compile are added to the
 * game's talk table right away, so a later emit can look them up by number. Settings, compiler
 * data and the game are shared by the calls within a test, and several tests depend on that
 * carrying over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/util.hpp"
#include "dialogue/dcompile.hpp"
#include "dialogue/dlg.hpp"
#include "dialogue/parsewrappers.hpp"
#include "support/file_helpers.hpp"
#include "support/script_game.hpp"

namespace {

using Dc::TLK_Index;
using Dlg::dialogue;
using Dlg::dlg_state;
using Dlg::dlg_transition;

// A BG2-style game with the IDS tables of the fixtures, DLG files in a
// temporary override folder and the talk table "zero", "Hello", "two".
struct EmitTest : ::testing::Test {
  // The hooks are installed after the reset. The temporary folder then becomes the only override
  // path, so DLG files written to dir can be found by name.
  void SetUp() override {
    saved = std::move(Util::state);
    Util::state = Util::State{};
    Util::state.quiet = getenv("SHOW") == nullptr;
    saved_dlg = Dlg::settings;
    Dlg::settings = Dlg::Settings{};
    Dc::reset();
    Dc::clear_state();
    Parsewrappers::install_hooks();
    g().override_paths = {dir.path()};
    // New strings are numbered from the end of the talk table. With its three entries, the first
    // new text gets 3.
    Dc::state.next_index = static_cast<Tlk::strref>(g().dialog.size());
  }
  void TearDown() override {
    Dc::clear_state();
    Dc::reset();
    Dlg::settings = saved_dlg;
    Util::state = std::move(saved);
  }
  Load::game& g() { return sg.game(); }

  // Compiles the D text as a file; the bytes of every dialogue written.
  std::map<std::string, std::string> compile(const std::string& text, const std::string& name = "a.d") {
    Fixture::write_file(dir / name, text);
    // The game is made available only while the file is being loaded, and the pointer is cleared
    // before the dialogues are written.
    Dc::state.game_while_loading = &g();
    Parsewrappers::handle_d_filename(dir / name);
    Dc::state.game_while_loading = nullptr;
    Parsewrappers::emit_dlg_files(g(), out.path());
    std::map<std::string, std::string> r;
    for (const auto& f : std::filesystem::directory_iterator(out.path())) {
      // Each file is read and then deleted, so the map returned by the next call holds only what
      // that call wrote.
      r[f.path().stem().string()] = Fixture::read_file(f.path().string());
      std::filesystem::remove(f.path());
    }
    // The new strings join the talk table, as at the end of a run.
    Load::append_strings(g(), Dc::state.pending);
    // The table has grown by the strings just appended, so the next free number has to move along
    // with it.
    Dc::state.next_index = static_cast<Tlk::strref>(g().dialog.size());
    return r;
  }
  // With a null tra, texts are printed as # numbers. With a string given, the D text uses @
  // numbers and their definitions go into that string.
  std::string emit(const dialogue& d, std::string* tra = nullptr) {
    Dlg::emit_request r;
    r.male = &g().dialog;
    r.female = g().dialogf_ptr();
    r.tra = tra;
    r.reprint_action = Parsewrappers::reprint_d_action;
    r.game = &g();
    std::string out;
    Dlg::emit_d(d, "x.d", r, out);
    return out;
  }

  Fixture::Script_game sg{Load::script_style::BG2};
  Fixture::Temp_dir dir, out;
  Util::State saved;
  Dlg::Settings saved_dlg;
};

// References 1 and 2 are Hello and two in the fixture's talk table. The transition keeps its
// default target and so prints as EXIT.
dialogue one_state(uint32_t flags = 0) {
  dialogue d;
  d.name = "X";
  d.flags = flags;
  dlg_state s;
  s.resp_str = TLK_Index{1};
  dlg_transition t;
  t.trans_str = TLK_Index{2};
  s.trans = {t};
  d.states = {s};
  return d;
}

TEST_F(EmitTest, HeaderStateAndTextForms) {
  EXPECT_EQ(emit(one_state()),
            "BEGIN ~X~\n\nIF ~~ THEN BEGIN 0 // from:\n  SAY #1 /* ~Hello~ */\n"
            "  IF ~~ THEN REPLY #2 /* ~two~ */ EXIT\nEND\n");
  // The first 70 characters reach just past the opening of the first state, which is enough to
  // show the remark on the flags.
  EXPECT_EQ(emit(one_state(1)).substr(0, 70),
            "BEGIN ~X~ 1 // non-zero flags may indicate non-pausing dialogue\n\nIF ~~");
  Dlg::settings.comments = false;
  // Switching comments off removes the remark on the flags, the from list and the quoted texts in
  // one go.
  EXPECT_EQ(emit(one_state(1)), "BEGIN ~X~ 1\n\nIF ~~ THEN BEGIN 0\n  SAY #1\n  IF ~~ THEN REPLY #2 EXIT\nEND\n");
  Dlg::settings.comments = true;
  Dlg::settings.text = true;
  Dlg::settings.from = false;
  // The text setting swaps the two forms: the literal becomes the value and the number moves into
  // the comment.
  EXPECT_EQ(emit(one_state()),
            "BEGIN ~X~\n\nIF ~~ THEN BEGIN 0\n  SAY ~Hello~ /* #1 */\n  IF ~~ THEN REPLY ~two~ /* #2 */ EXIT\nEND\n");
}

TEST_F(EmitTest, TranslationNumbersLastForTheRun) {
  Dlg::settings.comments = false;
  std::string tra1, tra2;
  // This call has to come first, because it gives @1 to Hello and @2 to two. The second dialogue
  // then reuses @2 and continues at @3.
  const std::string d1 = emit(one_state(), &tra1);
  dialogue other = one_state();
  other.name = "Y";
  other.states[0].resp_str = TLK_Index{0};
  const std::string d2 = emit(other, &tra2);
  EXPECT_EQ(tra1, "@1   = ~Hello~\n@2   = ~two~\n");
  EXPECT_EQ(tra2, "@3   = ~zero~\n");  // #2 keeps @2 and is not written again
  EXPECT_NE(d2.find("SAY @3\n  IF ~~ THEN REPLY @2 EXIT"), std::string::npos) << d2;
}

TEST_F(EmitTest, WeightsOutOfOrderAreShownAndKept) {
  dialogue d = one_state();
  // State 0 has no trigger, state 1 gets weight 2 and state 2 gets weight 0. State 2 is thus
  // tested before state 1 although it stands later, and that is what the comment on state 1
  // reports.
  for (int32_t w : {2, 0}) {
    dlg_state s = d.states[0];
    s.state_trigger = "True()";
    s.state_trigger_no = w;
    d.states.push_back(s);
  }
  const std::string text = emit(d);
  EXPECT_NE(text.find("// WARNING: this file contains non-trivial WEIGHTs"), std::string::npos);
  EXPECT_NE(text.find("IF WEIGHT #2 /* Triggers after states #: 2 even though they appear after this state */\n~  True()\n~"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("IF WEIGHT #0 ~  True()\n~ THEN BEGIN 2"), std::string::npos) << text;
}

TEST_F(EmitTest, FollowedTargetsThatLeadBackToEachOtherEnd) {
  dialogue a = one_state();
  a.name = "A";
  a.states[0].trans[0].next = Dlg::Absolute{"B", 0};
  dialogue b = one_state();
  b.name = "B";
  b.states[0].trans[0].next = Dlg::Absolute{"A", 0};
  // The printer loads followed targets from the game, so both files must be in the override
  // folder: B because A leads to it, and A because B leads back.
  Fixture::write_file(dir / "B.DLG", Dlg::save_dlg(b));
  Fixture::write_file(dir / "A.DLG", Dlg::save_dlg(a));
  Dlg::emit_request r;
  r.male = &g().dialog;
  r.follow_externs = true;
  r.game = &g();
  std::string out;
  Dlg::emit_d(a, "a.d", r, out);
  // Followed states are printed inside a comment, so they can be read but do not compile. A
  // appears once more after B, and there the printing stops. Without such a limit the loop between
  // the two would never end.
  EXPECT_NE(out.find("IF /* ~~ THEN BEGIN B 0"), std::string::npos) << out;
  EXPECT_NE(out.find("IF /* ~~ THEN BEGIN A 0"), std::string::npos) << out;
  EXPECT_NE(out.find("EXTERN ~A~ 0\nEND */\n"), std::string::npos) << out;
}

TEST_F(EmitTest, ComparingADialogueWithItself) {
  std::string out;
  Dlg::emit_request r;
  r.male = &g().dialog;
  Dlg::dlg_compare(out, one_state(), one_state(), r);
  // Equal states are left out, but both block frames are printed even when they have nothing in
  // them.
  EXPECT_EQ(out, "REPLACE ~X~\n\n\nEND\nAPPEND ~X~\n\n\nEND\n");
  out.clear();
  dialogue n = one_state();
  n.states[0].resp_str = TLK_Index{0};
  // State 0 differs in its text and so goes into the REPLACE block. State 1 exists only in the
  // second dialogue and goes into the APPEND block.
  n.states.push_back(one_state().states[0]);
  Dlg::dlg_compare(out, one_state(), n, r);
  EXPECT_NE(out.find("REPLACE ~X~\n\n\nIF ~~ THEN BEGIN 0"), std::string::npos) << out;
  EXPECT_NE(out.find("APPEND ~X~\n\n\nIF ~~ THEN BEGIN 1"), std::string::npos) << out;
}

// Covers many features in one dialogue, with weights that run against the state order. It makes
// six states: hello, its second line, who, more and the two lines of the chain.
const char* const source =
    "BEGIN foo\n"
    "IF WEIGHT #1 ~Global(\"met\",\"GLOBAL\",0)~ THEN BEGIN hello SAY ~Hello~ = ~Second line~\n"
    "  IF ~~ THEN REPLY ~Who are you?~ DO ~SetGlobal(\"met\",\"GLOBAL\",1)~ GOTO who\n"
    "  + ~See(Player1)~ + ~Bye.~ JOURNAL ~A note~ EXIT\n"
    "  IF ~True()~ THEN FLAGS 0x200 EXTERN bar 0\n"
    "END\n"
    "IF WEIGHT #0 ~True()~ THEN BEGIN who SAY ~I am~ [SND01] ~I am (f)~\n"
    "  IF ~~ THEN UNSOLVED_JOURNAL ~quest~ DO ~DisplayStringHead(Myself,1)~ EXIT\n"
    "END\n"
    "APPEND foo IF ~~ THEN BEGIN more SAY #2 IF ~~ THEN GOTO hello END END\n"
    "CHAIN foo ch ~c1~ == foo ~c2~ EXIT\n";

TEST_F(EmitTest, DToDlgToDReachesAFixedPoint) {
  auto first = compile(source);
  ASSERT_EQ(first.size(), 1u);
  const dialogue d1 = Dlg::load_dlg("FOO", first["FOO"]);
  ASSERT_EQ(d1.states.size(), 6u);
  // The source text itself is not the yardstick, because labels such as hello come back as state
  // numbers. The comparison is between the first compiled form and what follows from it.
  const std::string text1 = emit(d1);
  auto second = compile(text1, "b.d");
  // The printed text refers to strings by number, and these are already in the talk table after
  // the first compile. That is why even the string references in the bytes match.
  EXPECT_EQ(second["FOO"], first["FOO"]) << text1;
  const std::string text2 = emit(Dlg::load_dlg("FOO", second["FOO"]));
  EXPECT_EQ(text2, text1);
}

// Every way a CHAIN can end, compiled and printed back: the transitions of
// the chain's last state (FOO 2), and the printed text compiles to the
// same bytes.
TEST_F(EmitTest, ChainEndings) {
  struct Row {
    const char* what;
    std::string ending;
    std::string last_state;  // as printed, without the text numbers
  };
  const Row rows[] = {
      {"bare END: no transitions", "END", "IF ~~ THEN BEGIN 2 // from: 1.0\n  SAY /* ~c2~ */\nEND\n"},
      {"bare END before the next command", "END\nAPPEND foo IF ~~ more SAY ~m~ IF ~~ EXIT END END",
       "IF ~~ THEN BEGIN 2 // from: 1.0\n  SAY /* ~c2~ */\nEND\n"},
      {"END with transitions", "END IF ~~ THEN REPLY ~r~ EXIT + ~A()~ + ~r2~ GOTO s",
       "IF ~~ THEN BEGIN 2 // from: 1.0\n  SAY /* ~c2~ */\n  IF ~~ THEN REPLY /* ~r~ */ EXIT\n"
       "  IF ~A()~ THEN REPLY /* ~r2~ */ GOTO 0\nEND\n"},
      {"END dialogue label", "END bar b", "IF ~~ THEN BEGIN 2 // from: 1.0\n  SAY /* ~c2~ */\n  IF ~~ THEN EXTERN ~BAR~ 0\nEND\n"},
      {"EXTERN", "EXTERN bar b", "IF ~~ THEN BEGIN 2 // from: 1.0\n  SAY /* ~c2~ */\n  IF ~~ THEN EXTERN ~BAR~ 0\nEND\n"},
      {"COPY_TRANS", "COPY_TRANS foo s",
       "IF ~~ THEN BEGIN 2 // from: 1.0\n  SAY /* ~c2~ */\n  IF ~~ THEN REPLY /* ~Hello~ */ EXIT\nEND\n"},
      {"EXIT", "EXIT", "IF ~~ THEN BEGIN 2 // from: 1.0\n  SAY /* ~c2~ */\n  IF ~~ THEN EXIT\nEND\n"},
  };
  // State s becomes FOO 0 and b becomes BAR 0, so the chain's two lines are FOO 1 and FOO 2. Its
  // last state is therefore reached from transition 1.0 in every row.
  const std::string head = "BEGIN foo IF ~~ s SAY ~zero~ IF ~~ REPLY #1 EXIT END\nBEGIN bar IF ~~ b SAY ~b~ IF ~~ EXIT END\n";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto first = compile(head + "CHAIN foo c ~c1~ == foo ~c2~ " + r.ending + "\n", "chain.d");
    ASSERT_EQ(first.count("FOO"), 1u);
    const std::string text = emit(Dlg::load_dlg("FOO", first["FOO"]));
    const size_t at = text.find("IF ~~ THEN BEGIN 2 ");
    ASSERT_NE(at, std::string::npos) << text;
    std::string state = text.substr(at, text.find("END\n", at) + 4 - at);
    // The numbers of new texts grow from row to row.
    for (size_t h; (h = state.find(" #")) != std::string::npos;) state.erase(h + 1, state.find(' ', h + 1) - h);
    EXPECT_EQ(state, r.last_state) << text;
    // The printed text must compile back as well, so a row checks both the form of the ending and
    // that nothing in it is lost.
    EXPECT_EQ(compile(text, "back.d")["FOO"], first["FOO"]) << text;
    Dc::clear_state();
  }
}

TEST_F(EmitTest, DWithATranslationFileCompilesToTheSameDlg) {
  auto first = compile(source);
  std::string tra;
  const std::string text = emit(Dlg::load_dlg("FOO", first["FOO"]), &tra);
  EXPECT_NE(text.find("SAY @"), std::string::npos);
  Fixture::write_file(dir / "foo.tra", tra);
  // Opens a scope for the translations, so the entries loaded from foo.tra are gone again after
  // pop_trans.
  Dc::push_trans();
  Parsewrappers::handle_tra_filename(dir / "foo.tra");
  auto second = compile(text, "b.d");
  Dc::pop_trans();
  // Equal bytes mean that every @ text was matched to the number it already had in the talk table
  // and did not get a new one.
  EXPECT_EQ(second["FOO"], first["FOO"]) << text << tra;
  EXPECT_TRUE(Dc::state.pending.empty());
}

TEST_F(EmitTest, DlgBuffersPrintWithoutComments) {
  dialogue d = one_state();
  // This text does not parse as an action, so it is printed exactly as it is.
  d.states[0].trans[0].action = "not a script";
  const std::string text = Parsewrappers::handle_dlg_buffer(g(), "x", Dlg::save_dlg(d));
  EXPECT_EQ(text, "BEGIN ~X~\n\nIF ~~ THEN BEGIN 0\n  SAY #1\n  IF ~~ THEN REPLY #2 DO ~not a script~ EXIT\nEND\n");
  // Comments are left out for this one call, and the global setting is still on afterwards.
  EXPECT_TRUE(Dlg::settings.comments);
}

TEST_F(EmitTest, DBuffersMustDefineOneDialogue) {
  // The buffer uses a string number, so the result does not depend on new strings. The bytes are
  // returned directly and no file is written.
  const std::string bytes = Parsewrappers::handle_d_buffer(g(), "x.d", "BEGIN x IF ~~ s SAY #1 IF ~~ EXIT END");
  EXPECT_EQ(Dlg::load_dlg("x", bytes).states.size(), 1u);
  // Two dialogues, or a mere addition to one, are both refused, since neither determines a single
  // result.
  for (const char* bad : {"BEGIN x BEGIN y", "APPEND x IF ~~ s SAY #1 IF ~~ EXIT END END"}) {
    try {
      Parsewrappers::handle_d_buffer(g(), "x.d", bad);
      ADD_FAILURE() << bad;
    } catch (const Failure& f) {
      EXPECT_EQ(f.message(), "COMPILE_D_TO_DLG -- must simply define a DLG") << bad;
    }
    // Nothing may stay behind after the refusal, or a later emit_dlg_files could write dialogues
    // from the rejected buffer.
    EXPECT_TRUE(Dc::compiler.dialogues.entries().empty());
    EXPECT_TRUE(Dc::compiler.pending.empty());
  }
}

TEST_F(EmitTest, LaterDFilesAreCompiledFirst) {
  Fixture::write_file(dir / "one.d", "BEGIN foo IF ~~ s SAY ~first~ IF ~~ EXIT END");
  Fixture::write_file(dir / "two.d", "BEGIN bar IF ~~ s SAY ~second~ IF ~~ EXIT END");
  Parsewrappers::handle_d_filename(dir / "one.d");
  Parsewrappers::handle_d_filename(dir / "two.d");
  // Loading a file only queues its actions. They are carried out by emit_dlg_files.
  ASSERT_EQ(Dc::compiler.pending.size(), 2u);
  // New files are put at the front of the queue, so two.d comes before one.d.
  EXPECT_EQ(Dc::compiler.pending[0].first, dir / "two.d");
  // A file that fails leaves no compiler state behind.
  Fixture::write_file(dir / "bad.d", "BEGIN");
  EXPECT_THROW(Parsewrappers::handle_d_filename(dir / "bad.d"), Parsing::Parse_error);
  // The failure also drops the two good files queued before it, which is why the call below has
  // nothing to write.
  EXPECT_TRUE(Dc::compiler.pending.empty());
  // Nothing pending: nothing written.
  Parsewrappers::emit_dlg_files(g(), out.path());
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

}  // namespace
