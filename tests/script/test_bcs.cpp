/*
 * Checks the stored form of scripts: the exact bytes written for each style, what the reader
 * accepts or fills in, the reports for damaged text, and the warnings for missing resources given
 * while saving. Most tests go through Script_game, with save turning structures into bytes and
 * read turning bytes into structures. The table of joined strings is tested directly, since it
 * needs only a style and a number.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/modder.hpp"
#include "core/util.hpp"
#include "support/console_capture.hpp"
#include "script/bcs.hpp"
#include "support/file_helpers.hpp"
#include "support/script_game.hpp"

namespace {

using Fixture::Script_game;
using S = Load::script_style;

// One block: See(object) with every object field set, and an action with
// an actor, a point and both strings.
Bcs::bcs_script sample() {
  Bcs::object_param o;
  // The fields run from 2 to 18 without a repeat, so a field written in the wrong place or left
  // out shows up in the bytes.
  o.ea = 2, o.faction = 3, o.team = 4, o.general = 5, o.race = 6, o.subrace = 7, o.class_ = 8, o.specific = 9;
  o.gender = 10, o.alignment = 11, o.identifiers = {12, 13, 14, 15, 16};
  o.name = "nm", o.rect = {1, 2, 3, 4}, o.avclass = 17, o.classmsk = 18;
  Bcs::bcs_trigger t;
  t.id = 0x401C, t.negated = true, t.i1 = 1, t.i2 = 2, t.i3 = 3, t.s1 = "a", t.s2 = "b", t.obj = o, t.point = {5, 7};
  Bcs::bcs_action a;
  // Only o1 is set. The other two objects of the action stay empty and must still be written,
  // which is why each expected text contains the empty object twice.
  a.id = 3, a.o1 = o, a.i1 = 1, a.point = {5, 7}, a.i2 = 2, a.i3 = 3, a.s1 = "x", a.s2 = "y";
  return {Bcs::condition_response{{t}, {Bcs::response{100, {a}}}}};
}

TEST(Bcs, WriterLaysOutEachStyle) {
  // An empty object is written in full, with 12 numbers here, 13 in IWD2 and 14 in PST. An unset
  // rectangle is written as -1 four times, not as zeros.
  const std::string empty_bg = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";
  const std::string empty_iwd1 = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"\"OB\n";
  const std::string empty_iwd2 = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"\" 0 0 OB\n";
  const std::string empty_pst = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"\"OB\n";
  struct Row { S style; std::string trigger_head, object, empty; };
  // The object differs by style: BG1, BG2 and IWD1 leave out faction (3), team (4) and subrace
  // (7), IWD2 puts subrace behind alignment, and PST puts faction and team behind ea. The trigger
  // head is the id 0x401C as 16412, then i1, the negation, i2 and i3. Only PST adds the trigger's
  // point.
  for (const Row& r : std::initializer_list<Row>{
           {S::BG2, "16412 1 1 2 3 \"a\" \"b\" ", "OB\n2 5 6 8 9 10 11 12 13 14 15 16 \"nm\"OB\n", empty_bg},
           {S::BG1, "16412 1 1 2 3 \"a\" \"b\" ", "OB\n2 5 6 8 9 10 11 12 13 14 15 16 \"nm\"OB\n", empty_bg},
           {S::IWD1, "16412 1 1 2 3 \"a\" \"b\" ", "OB\n2 5 6 8 9 10 11 12 13 14 15 16 [1.2.3.4] \"nm\"OB\n",
            empty_iwd1},
           {S::IWD2, "16412 1 1 2 3 \"a\" \"b\" ",
            "OB\n2 5 6 8 9 10 11 7 12 13 14 15 16 [1.2.3.4] \"nm\" 17 18 OB\n", empty_iwd2},
           {S::PST, "16412 1 1 2 3 [5,7] \"a\" \"b\" ",
            "OB\n2 3 4 5 6 8 9 10 11 12 13 14 15 16 [1.2.3.4] \"nm\"OB\n", empty_pst},
       }) {
    SCOPED_TRACE(static_cast<int>(r.style));
    Script_game sg(r.style);
    // No space stands between a number and the keyword after it, as in 100AC. After the objects
    // the action holds i1, the two parts of the point, i2 and i3.
    const std::string want = "SC\nCR\nCO\nTR\n" + r.trigger_head + r.object + "TR\nCO\nRS\nRE\n100AC\n3" + r.object +
                             r.empty + r.empty + "1 5 7 2 3\"x\" \"y\" AC\nRE\nRS\nCR\nSC\n";
    const std::string bytes = sg.save(sample());
    EXPECT_EQ(bytes, want);
    // Read back and written again: the same bytes, whatever the layout.
    EXPECT_EQ(sg.save(sg.read(bytes)), want);
  }
}

TEST(Bcs, EmptyScriptsAndTheStyleNone) {
  Script_game sg(S::BG2);
  EXPECT_TRUE(sg.read("").empty());
  EXPECT_TRUE(sg.read("SC\n// nothing\nSC\n").empty());
  // The outer SC pair is written even without blocks, while the reader accepts both that and an
  // empty text.
  EXPECT_EQ(sg.save({}), "SC\nSC\n");
  Script_game none(S::NONE);
  try {
    none.save(sample());
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "No scripting style specified.");
  }
}

// How each style joins scope and name strings, at the ends of the ranges
// the styles list and at values outside them; without a style only the
// values every style joins are known.
TEST(Bcs, JoinedStringKinds) {
  struct Case {
    S style;
    int32_t value;
    int kind;
  };
  // PST shows how finely the kinds change: 0xE2 is 0, 0xE3 and 0xE8 are 1, 0xE9 and 0xF3 are 2,
  // and 0xF4 is 1 again. Action and trigger numbers are kept apart, so 0x1E joins but 0x401E does
  // not. Negative values, down to INT32_MIN, give 0.
  const Case cases[] = {
      {S::BG1, 0x1E, 1},    {S::BG2, 0x129, 1},   {S::BG2, 0x8D, 0},     {S::BG2, 0x4035, 1},
      {S::IWD1, 0x8D, 1},   {S::IWD1, 0xF3, 2},   {S::IWD1, 0x40A6, 2},  {S::IWD1, 0x121, 0},
      {S::IWD2, 0x121, 3},  {S::IWD2, 0x134, 1},  {S::IWD2, 0xF8, 2},    {S::PST, 0xE2, 0},
      {S::PST, 0xE3, 1},    {S::PST, 0xE8, 1},    {S::PST, 0xE9, 2},     {S::PST, 0xF3, 2},
      {S::PST, 0xF4, 1},    {S::PST, 0x4081, 1},  {S::PST, 0x4082, 2},   {S::PST, 0x4088, 2},
      {S::PST, 0x4089, 0},  {S::PST, 0x409C, 1},  {S::BG2, 0x1E + 0x4000, 0}, {S::BG2, -1, 0},
      {S::IWD2, 0x4100, 0}, {S::PST, INT32_MIN, 0}, {S::NONE, 0x14F, 1},   {S::NONE, 0x400F, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Bcs::is_concat_string(c.style, c.value), c.kind) << int(c.style) << " " << c.value;
  // Without a style an undecided value throws, even 0 or -1. Returning 0 would claim that the
  // strings are not joined.
  for (int32_t v : {0x129, 0xF3, 0, -1, 0x4100})
    EXPECT_THROW(Bcs::is_concat_string(S::NONE, v), Failure) << v;
}

TEST(Bcs, ReaderFillsWhatTheTextLeavesOut) {
  Script_game sg(S::PST);
  const std::string ob12 = "OB\n2 0 0 0 0 0 0 1 0 0 0 0 \"who\"OB\n";
  const std::string ob_a = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"second\"OB\n", ob_b = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"third\"OB\n";
  // The first trigger has 2 as its negation value, the second has only one number and an object,
  // and the action has four numbers instead of five and no strings. All objects use the 12-number
  // form although the style is PST.
  const std::string text = "SC\nCR\nCO\nTR\n16412 0 2 0 0 [5,7] \"\" \"\" " + ob12 + "TR\nTR\n16419 4 " + ob12 +
                           "TR\nCO\nRS\nRE\n100AC\n3" + ob12 + ob_a + ob_b + "1 2 3 4AC\nRE\nRS\nCR\nSC\n";
  const Bcs::bcs_script s = sg.read(text, "damaged.bcs");
  // The omission is reported with its place, but reading goes on and returns the script.
  EXPECT_NE(sg.printed().find("[damaged.bcs] PARSE ERROR at line"), std::string::npos) << sg.printed();
  EXPECT_NE(sg.printed().find("non-optional ACTION parameter omitted, defaulting to 0"), std::string::npos);
  ASSERT_EQ(s.size(), 1u);
  const Bcs::bcs_trigger& t = s[0].triggers[0];
  EXPECT_FALSE(t.negated);  // only 1 negates
  EXPECT_EQ(t.point, (Bcs::point{5, 7}));
  EXPECT_EQ(t.obj.ea, 2);
  EXPECT_EQ(t.obj.faction, 0);
  // The 1 is the eighth of the 12 numbers. Its meaning follows from the length of the list, so it
  // is an identifier here, while faction and team stay 0.
  EXPECT_EQ(t.obj.identifiers[0], 1);
  EXPECT_EQ(t.obj.name, "who");
  EXPECT_EQ(s[0].triggers[1].i1, 4);  // the short form: no strings, no negation
  const Bcs::bcs_action& a = s[0].responses[0].actions[0];
  // The numbers 1 2 3 4 fill i1, the point and i2, so i3 is the one that falls back to 0.
  EXPECT_EQ(a.i3, 0);
  // With no strings in the action, s1 and s2 come from the names of the second and third objects.
  EXPECT_EQ(a.s1, "second");
  EXPECT_EQ(a.s2, "third");
  // A 12-number object written in the PST style gets 14 numbers.
  EXPECT_NE(sg.save(s).find("OB\n2 0 0 0 0 0 0 0 0 1 0 0 0 0 [-1.-1.-1.-1] \"who\"OB\n"), std::string::npos);
}

TEST(Bcs, DamagedFilesNameTheFileAndThePlace) {
  const std::string ob = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";
  // Ends just before the object of the first trigger, so each row decides how that object or what
  // follows it is damaged.
  const std::string head = "SC\nCR\nCO\nTR\n16412 0 0 0 0 \"\" \"\" ";
  struct Row { std::string text, report; };
  // The length of a list decides what must follow it: 11 entries fit no style, and 13 need two
  // numbers after the name, of which only the 5 is given. The integer row is above 2147483647, the
  // largest 32-bit value.
  for (const Row& r : std::vector<Row>{
           {head + "OB\n0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nTR\n", "OB list has 11 entries"},
           {head + "OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 \"\" 5 OB\nTR\n", "OB list of 13 entries needs 2 numbers after its name"},
           {head + ob + "TX\n", "invalid keyword [TX]"},
           {head + ob, "syntax error"},
           {head + "OB\n0 0 0 0 0 0 0 0 0 0 0 99999999999 \"\"OB\n", "integer out of range [99999999999]"},
           {"SC\nCR\nCO\nTR\n16412 0 0 0 0 ~~~~~never closed", "unterminated ~~~~~ string"},
           {"SC\nCR\nCO\nTR\n16412 0 0 0 0 \"never closed", "invalid character [\"]"},
           {"SC\n\x01", "invalid character [\x01]"},
           {"SC\n/* open", "unterminated comment"},
       }) {
    SCOPED_TRACE(r.text);
    // A new game for each row keeps the messages of one row from satisfying the checks of the
    // next.
    Script_game sg(S::BG2);
    EXPECT_THROW(sg.read(r.text, "bad.bcs"), Parsing::Parse_error);
    EXPECT_NE(sg.printed().find("\n[bad.bcs] "), std::string::npos) << sg.printed();
    EXPECT_NE(sg.printed().find(r.report), std::string::npos) << sg.printed();
    EXPECT_NE(sg.printed().find("ERROR: parsing [bad.bcs]: Parsing.Parse_error\n"), std::string::npos);
  }
}

TEST(Bcs, MissingResourceChecks) {
  Util::State saved_util = std::move(Util::state);
  // Starts with an empty state, so that settings or warnings from other tests cannot affect the
  // output; the old one is moved back before the checks.
  Util::state = Util::State{};
  Modder::State saved = Modder::state;
  Modder::set_modder({{"MISSING_RESREF", "WARN", 10}});
  Fixture::Temp_dir dir;
  Fixture::write_file(dir / "HERE.VVC", "x");
  Script_game sg(S::BG2);
  sg.game().override_paths = {dir.path()};
  Bcs::bcs_action spell;
  // No spell number is given, so i1 is 0 and the warning names spell '0'. The same holds for the
  // trigger, 0x4031, which is 16433 in the report.
  spell.id = 31;
  Bcs::bcs_action effect;
  // The two strings of action 225 are looked up as different kinds of file: s1 as an area, s2 as
  // vvc or bam. HERE.VVC therefore does not satisfy the first.
  effect.id = 225, effect.s1 = "here", effect.s2 = "gone";
  Bcs::bcs_action fine;
  // Here the same name is looked up as an effect file, and HERE.VVC matches in spite of the letter
  // case, so no warning may appear.
  fine.id = 272, fine.s1 = "here";
  Bcs::bcs_trigger t;
  t.id = 0x4031;
  Fixture::capture_stdout();
  sg.save({Bcs::condition_response{{t}, {Bcs::response{100, {spell, effect, fine}}}}});
  const std::string out = Fixture::captured_stdout();
  Modder::state = saved;
  Util::state = std::move(saved_util);
  EXPECT_NE(out.find("POSSIBLE ERROR: spell '0' called for trigger 16433.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("POSSIBLE ERROR: spell '0' called for action 31.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("POSSIBLE ERROR: file here.are is not found in action 225.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("POSSIBLE ERROR: file gone.vvc/bam is not found in action 225.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("in action 272"), std::string::npos) << out;
}

}  // namespace
