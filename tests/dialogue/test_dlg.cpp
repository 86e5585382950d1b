/*
 * Checks Dlg::load_dlg and Dlg::save_dlg against each other and against bytes put together by the
 * Dlg_spec builder. Dialogues built in memory are saved and either read back or inspected at fixed
 * offsets. Built files, some of them damaged on purpose, are loaded and compared field by field.
 * Loading also records references in the global Dlg::settings.xref, and warnings go through
 * Util::state, so the fixture resets both around each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/console_capture.hpp"
#include "core/bytes.hpp"
#include "core/util.hpp"
#include "dialogue/dlg.hpp"
#include "support/dlg_builder.hpp"

namespace {

using Dlg::Absolute;
using Dlg::dialogue;
using Dlg::dlg_state;
using Dlg::dlg_transition;
using Dlg::Exit;
using Dlg::journal_kind;
using Fixture::Dlg_spec;
using Dc::TLK_Index;

// Each test starts from a default Util::state, with quiet set, and an empty xref table. Without
// the clearing, references recorded by load_dlg in one test would still be there when the next one
// counts them.
struct DlgTest : ::testing::Test {
  void SetUp() override {
    saved = std::move(Util::state);
    Util::state = Util::State{};
    Util::state.quiet = true;
    Dlg::settings.xref.clear();
  }
  void TearDown() override {
    Util::state = std::move(saved);
    Dlg::settings.xref.clear();
  }
  Util::State saved;
};

dlg_transition trans_to(std::string dlg, int32_t state) {
  dlg_transition t;
  t.next = Absolute{std::move(dlg), state};
  return t;
}

// A dialogue that uses every field: weights out of state order, replies,
// journals of the three kinds, triggers, actions, extra flag bits, exits and
// targets in other dialogues.
dialogue sample() {
  dialogue d;
  d.name = "SAMPLE";
  d.flags = 1;
  dlg_state a;
  a.resp_str = TLK_Index{10};
  a.state_trigger = "Global(\"x\",\"GLOBAL\",1)";
  // The sorted order is b (0), then a (1). Using exactly these positions lets the dialogue read
  // back compare equal, because a saved file holds positions and not the weights themselves.
  a.state_trigger_no = 1;  // weights as read back: positions in the state-trigger table
  dlg_transition t1 = trans_to("SAMPLE", 1);
  t1.trans_str = TLK_Index{11};
  t1.trans_trigger = "True()";
  t1.action = "SetGlobal(\"x\",\"GLOBAL\",2)";
  t1.journal_str = std::make_pair(journal_kind::SOLVED_JOURNAL, Dc::tlk_string(TLK_Index{12}));
  // No target is set here, so this transition keeps the default one, which is an exit.
  dlg_transition t2;
  t2.other_flags = 0x200;
  t2.journal_str = std::make_pair(journal_kind::UNSOLVED_JOURNAL, Dc::tlk_string(TLK_Index{13}));
  a.trans = {t1, t2};
  dlg_state b;
  b.resp_str = TLK_Index{14};
  b.state_trigger = "NumTimesTalkedTo(0)";
  b.state_trigger_no = 0;
  dlg_transition t3 = trans_to("OTHER", 7);
  t3.journal_str = std::make_pair(journal_kind::JOURNAL, Dc::tlk_string(TLK_Index{15}));
  b.trans = {t3};
  dlg_state c;
  c.resp_str = TLK_Index{16};
  // Labels are the state positions written as text, which is what the comparison with a loaded
  // dialogue needs.
  a.symbolic_label = "0";
  b.symbolic_label = "1";
  c.symbolic_label = "2";
  d.states = {a, b, c};
  return d;
}

TEST_F(DlgTest, SavedFilesReadBackToTheSameDialogueAndTheSameBytes) {
  dialogue d = sample();
  const std::string bytes = Dlg::save_dlg(d);
  dialogue back = Dlg::load_dlg("sample.dlg", bytes);
  EXPECT_EQ(back, d);
  // Saving the loaded dialogue again also proves that the layout of the tables does not depend on
  // how the dialogue was made.
  EXPECT_EQ(Dlg::save_dlg(back), bytes);
  // Weights out of state order come back as they were.
  d.states[0].state_trigger_no = 7;
  // Only the rank of a weight survives saving. The weights 7 and 0 sort as state 1, then state 0,
  // so state 0 comes back with 1 instead of 7.
  back = Dlg::load_dlg("sample.dlg", Dlg::save_dlg(d));
  EXPECT_EQ(back.states[0].state_trigger_no, 1);
  EXPECT_EQ(back.states[1].state_trigger_no, 0);
}

TEST_F(DlgTest, ReadsTheFieldsOfAFileMadeElsewhere) {
  Dlg_spec s;
  s.flags = 5;
  Dlg_spec::State st;
  st.text = 3;
  st.trigger = "See(Player1)\r\r\n";
  Dlg_spec::Trans t;
  // The word is 0x157. Loading turns 1, 2 and 4 into the reply, trigger and action fields, and
  // 0x50 into the unsolved journal entry. The remaining 0x100 is kept in other_flags, so saving
  // can rebuild 0x157 from the parts.
  t.flags = 0x150 | 1 | 2 | 4;  // journal, unsolved, solved, reply, trigger, action
  t.reply = 4;
  t.journal = 5;
  t.trigger = "True()";
  t.action = "Kill(Myself)\r\r\r\n";
  t.target = "foo";
  t.target_state = 2;
  st.trans = {t};
  s.states = {st};
  dialogue d = Dlg::load_dlg("x.dlg", Fixture::build_dlg(s));
  ASSERT_EQ(d.states.size(), 1u);
  // The dialogue name is taken from the file name, without extension and in upper case. The target
  // name foo is raised to upper case in the same way.
  EXPECT_EQ(d.name, "X");
  EXPECT_EQ(d.flags, 5u);
  const dlg_state& r = d.states[0];
  EXPECT_EQ(r.resp_str, Dc::tlk_string(TLK_Index{3}));
  EXPECT_EQ(r.state_trigger, "See(Player1)\r\n");  // carriage-return runs collapse
  EXPECT_EQ(r.state_trigger_no, 0);
  const dlg_transition& x = r.trans[0];
  EXPECT_EQ(x.other_flags, 0x100u);  // with both journal bits only the unsolved one is taken
  EXPECT_EQ(x.journal_str->first, journal_kind::UNSOLVED_JOURNAL);
  EXPECT_EQ(x.trans_str, Dc::tlk_string(TLK_Index{4}));
  EXPECT_EQ(x.action, "Kill(Myself)\r\n");
  EXPECT_EQ(x.next, Dlg::dlg_next(Absolute{"FOO", 2}));
  // Written back, the flags word is the one read.
  const std::string out = Dlg::save_dlg(d);
  // The header takes 52 bytes and the single state 16, so the first transition starts at 68, and
  // its flags word comes first.
  EXPECT_EQ(Util::u32(out, 52 + 16), 0x150u | 1 | 2 | 4);
  // The reference from X 0.0 to FOO 2 is recorded for the "// from:" comments.
  ASSERT_EQ(Dlg::settings.xref.count(std::make_pair(std::string("FOO"), 2)), 1u);
  EXPECT_EQ((Dlg::settings.xref[{"FOO", 2}][0]), (Dlg::xref_source{"X", 0, 0}));
}

TEST_F(DlgTest, TheShortHeaderHasNoFlagsAndIsWrittenBackLong) {
  Dlg_spec s;
  s.short_header = true;
  Dlg_spec::State st;
  st.trans = {Dlg_spec::Trans{}};
  s.states = {st};
  // A short header ends at 0x30, the place where the long one holds its flags. In this file the
  // first state record begins there.
  std::string bytes = Fixture::build_dlg(s);
  // Whatever the bytes at 0x30 hold (here the first state's text, 0x30303030).
  Util::put_u32(bytes, 0x30, 0x30303030);
  dialogue d = Dlg::load_dlg("short", bytes);
  // Reading a flags word without regard to the header length would give 0x30303030 here.
  EXPECT_EQ(d.flags, 0u);
  EXPECT_EQ(d.states.size(), 1u);
  const std::string out = Dlg::save_dlg(d);
  // The word at 0x0C is the offset of the state table: 52 after the long header that saving always
  // writes, hence also the four extra bytes in the total size.
  EXPECT_EQ(Util::u32(out, 0x0C), 52u);
  EXPECT_EQ(out.size(), bytes.size() + 4);
}

TEST_F(DlgTest, StateTriggersAreWrittenInWeightOrder) {
  dialogue d;
  d.name = "W";
  // Weighted triggers come first in rising order, then the unweighted ones in state order. C()
  // with 1 precedes A() with 3, B() follows, and the state with an empty trigger gets no entry,
  // which leaves three.
  for (auto [trig, w] : std::vector<std::pair<std::string, std::optional<int32_t>>>{
           {"A()", 3}, {"B()", std::nullopt}, {"", std::nullopt}, {"C()", 1}}) {
    dlg_state s;
    s.state_trigger = trig;
    s.state_trigger_no = w;
    s.trans = {dlg_transition{}};
    d.states.push_back(s);
  }
  const std::string out = Dlg::save_dlg(d);
  // The header holds the offset of the state-trigger table at 0x18 and its number of entries at
  // 0x1C.
  const uint32_t strig = Util::u32(out, 0x18);
  ASSERT_EQ(Util::u32(out, 0x1C), 3u);
  // A table entry is eight bytes: the offset of the text in the file, then its length.
  auto text = [&](int k) { return out.substr(Util::u32(out, strig + 8 * k), Util::u32(out, strig + 8 * k + 4)); };
  EXPECT_EQ(text(0), "C()");
  EXPECT_EQ(text(1), "A()");
  EXPECT_EQ(text(2), "B()");
  // Each state points at its own entry; the state without trigger at none.
  EXPECT_EQ(Util::s32(out, 52 + 12), 1);
  // State records are 16 bytes apart and keep their trigger index at +12. State 1 is B(), the
  // third entry, so it holds 2.
  EXPECT_EQ(Util::s32(out, 52 + 16 + 12), 2);
  EXPECT_EQ(Util::s32(out, 52 + 32 + 12), -1);
  EXPECT_EQ(Util::s32(out, 52 + 48 + 12), 0);
}

TEST_F(DlgTest, TextsAreRewrittenAfterClosingParentheses) {
  // Blanks, tabs and line breaks after a closing parenthesis shrink to one CRLF, even when there
  // is just a space, as in C() D. With nothing between two calls, as in A()B(), no break is put
  // in.
  EXPECT_EQ(Dlg::convert_raw_text("A()  \nB()\t\r\n\nC() D"), "A()\r\nB()\r\nC()\r\nD");
  EXPECT_EQ(Dlg::convert_raw_text("A()B()"), "A()B()");
  EXPECT_EQ(Dlg::convert_raw_text_out("A() \r\n B()"), "A()\nB()");
  // Blank actions keep their table entry but not the flag bit.
  dialogue d;
  d.name = "B";
  dlg_state s;
  dlg_transition t;
  t.action = "  ";
  s.trans = {t};
  d.states = {s};
  const std::string out = Dlg::save_dlg(d);
  EXPECT_EQ(Util::u32(out, 52 + 16) & 4u, 0u);
  // The word at 0x2C is the number of action entries. It stays 1 although bit 4 of the
  // transition's flags is clear.
  EXPECT_EQ(Util::u32(out, 0x2C), 1u);
}

TEST_F(DlgTest, AnEmptyDialogueIsAHeaderOnly) {
  dialogue d;
  d.name = "E";
  const std::string out = Dlg::save_dlg(d);
  ASSERT_EQ(out.size(), 52u);
  // These five header words are table offsets. With no records or texts, each table starts and
  // ends right after the header.
  for (int off : {0x0C, 0x14, 0x18, 0x20, 0x28}) EXPECT_EQ(Util::u32(out, off), 52u) << off;
}

TEST_F(DlgTest, DialoguesThatCannotBeWrittenFail) {
  struct Case {
    const char* name;
    // Applied to a fresh sample() for every case, so each failure has a single cause. The changes
    // rely on the first state having at least one transition.
    std::function<void(dialogue&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"literal text", [](dialogue& d) { d.states[0].resp_str = Dc::local_string("hi"); }, "tlk_ify: ls"},
      {"translation", [](dialogue& d) { d.states[0].resp_str = Dc::Trans_String{1}; }, "tlk_ify: ts"},
      {"symbolic", [](dialogue& d) { d.states[0].trans[0].next = Dlg::Symbolic{"A", "b", false}; },
       "emit_dlg symbolic transition"},
      {"placeholder", [](dialogue& d) { d.states[0].trans[0].next = Dlg::Copy_Trans_Late{"A", "b", false}; },
       "unresolved COPY_TRANS"},
  };
  for (const auto& c : cases) {
    dialogue d = sample();
    c.damage(d);
    try {
      Dlg::save_dlg(d);
      // Reached only when save_dlg returns normally. The failure is recorded and the loop goes on,
      // so one bad case does not hide the others.
      ADD_FAILURE() << c.name;
    } catch (const Failure& f) {
      EXPECT_EQ(f.message(), c.message) << c.name;
    }
  }
}

TEST_F(DlgTest, LongTargetNamesAreCutWithAWarning) {
  dialogue d;
  d.name = "L";
  dlg_state s;
  s.trans = {trans_to("ABCDEFGHIJ", 0)};
  d.states = {s};
  Fixture::capture_stdout();
  // Warnings are printed only when quiet is off, and capturing has to start before the call that
  // prints.
  Util::state.quiet = false;
  const std::string out = Dlg::save_dlg(d);
  const std::string said = Fixture::captured_stdout();
  EXPECT_NE(said.find("longer than 8 characters"), std::string::npos) << said;
  // The target name is an eight-byte field at 0x14 of the transition, here at 52 + 16 + 20 = 88.
  // The last two letters, IJ, are dropped.
  EXPECT_EQ(out.substr(52 + 16 + 0x14, 8), "ABCDEFGH");
}

TEST_F(DlgTest, DamagedFilesGiveAWarningAndAnUnreadableEmptyDialogue) {
  struct Case {
    const char* name;
    std::function<std::string()> bytes;
  };
  auto one_state = [] {
    Dlg_spec s;
    Dlg_spec::State st;
    st.trans = {Dlg_spec::Trans{}};
    s.states = {st};
    return s;
  };
  // Several numbers are chosen so that 32-bit arithmetic would wrap: 0x10000000 states of 16 bytes
  // come to 2^32, which is 0 in 32 bits, and 0xFFFFFFF0 + 16 is 0 as well. A bounds check has to
  // reject them all the same.
  const Case cases[] = {
      {"wrong signature", [&] { auto s = one_state(); s.signature = "DLG V2.0"; return Fixture::build_dlg(s); }},
      {"too small", [] { return std::string("DLG V1.0\1\0\0\0"); }},
      {"state count past the end", [&] { auto s = one_state(); s.state_count = 0x10000000; return Fixture::build_dlg(s); }},
      {"state table past the end", [&] { auto s = one_state(); s.state_offset = 0xFFFFFFF0; return Fixture::build_dlg(s); }},
      {"transitions past the end", [&] { auto s = one_state(); s.states[0].first_trans = 0x7FFFFFFF; return Fixture::build_dlg(s); }},
      {"transition count past the end", [&] { auto s = one_state(); s.states[0].trans_count = 0xFFFFFFFF; return Fixture::build_dlg(s); }},
      {"transition table offset", [&] { auto s = one_state(); s.trans_offset = 0xFFFFFFFF; return Fixture::build_dlg(s); }},
  };
  for (const auto& c : cases) {
    // The flag stays set once a warning is given, so it is cleared for each case. Otherwise the
    // first case would satisfy the check for all the others.
    Util::state.component_warnings = false;
    dialogue d = Dlg::load_dlg("bad.dlg", c.bytes());
    EXPECT_TRUE(d.unreadable) << c.name;
    EXPECT_TRUE(d.states.empty()) << c.name;
    EXPECT_EQ(d.name, "BAD");
    EXPECT_TRUE(Util::state.component_warnings) << c.name;
    // The unreadable mark is what makes saving fail. A dialogue that merely has no states is
    // written as a bare header.
    EXPECT_THROW(Dlg::save_dlg(d), Failure) << c.name;
  }
}

TEST_F(DlgTest, TriggersOutsideTheFileReadAsEmptyTexts) {
  Dlg_spec s;
  Dlg_spec::State st;
  st.trigger = "X()";
  // The file has one state trigger, so index 99 names no entry. The state then loads with an empty
  // text and no weight.
  st.trigger_index = 99;
  Dlg_spec::Trans t;
  t.flags = 2 | 4 | 8;
  t.trigger = "Y()";
  t.action = "Z()";
  t.action_index = 0x40000000;
  st.trans = {t};
  s.states = {st};
  std::string bytes = Fixture::build_dlg(s);
  // The transition trigger's entry points past the end of the file.
  Util::put_u32(bytes, Util::u32(bytes, 0x20), 0xFFFFFF00);
  dialogue d = Dlg::load_dlg("t", bytes);
  // A bad text reference costs only that text. Bad state or transition tables, by contrast, make
  // the whole dialogue unreadable.
  ASSERT_FALSE(d.unreadable);
  EXPECT_EQ(d.states[0].state_trigger, "");
  EXPECT_EQ(d.states[0].state_trigger_no, std::nullopt);
  EXPECT_EQ(d.states[0].trans[0].trans_trigger, "");
  EXPECT_EQ(d.states[0].trans[0].action, "");
}

}  // namespace
