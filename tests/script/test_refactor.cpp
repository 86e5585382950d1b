/*
 * Rewrites trigger lists by a find and replace rule and compares the printed result, first on bare
 * lists, then inside BAF and D texts, where everything outside the trigger lists must stay as it
 * was. One test also compiles a rewritten script and a hand-written equivalent and compares the
 * results. The rule is a setting shared by the whole Refactorbaf module, so a test sets it before
 * it calls refactor, baf_file or d_file.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/exn.hpp"
#include "script/refactor.hpp"
#include "script/bcs.hpp"
#include "support/log_capture.hpp"
#include "support/script_game.hpp"

namespace {

using Refactorbaf::refactor_element;

// TearDown drops the rule because it would otherwise outlive the test, and
// BafTextOutsideListsUnchanged begins by expecting that no rule is set.
struct Refactor : ::testing::Test {
  Fixture::Log_capture log;
  void SetUp() override { Refactorbaf::install_parse_triggers(); }
  void TearDown() override { Refactorbaf::set_refactor(std::nullopt); }
  // The list printed back after the rule find -> replace (regular
  // expression, case-sensitive).
  std::string run(const std::string& find, const std::string& replace, const std::string& list) {
    // In the find text bare parentheses are literal, while \( and \) form a group that \1 inserts:
    // X(\([0-9]\)) with Z(\1) turns X(1) into Z(1).
    Refactorbaf::set_refactor(Refactorbaf::request{find, replace, true, false});
    return Refactorbaf::print_tl(Refactorbaf::refactor(Refactorbafparser::trigger_list(list)));
  }
};

TEST_F(Refactor, Algebra) {
  // A replacement is a conjunction, so a negated match follows De Morgan and is then spread into
  // OR groups. With X -> A and (B or C), !X is !A or (!B and !C), which becomes (!C or !A) and (!B
  // or !A): the two OR(2) groups expected in the fourth case.
  struct Case {
    const char *find, *replace, *list, *expected;
  } cases[] = {
      // Untouched lists keep their elements; spacing, OR counts and the
      // spelling of TriggerOverride are made anew.
      {"Foo()", "Bar()", "See(Player1)\n  OR(2) A() triggeroverride(Player2,B())", " See(Player1) OR(2)  A() TriggerOverride(Player2,B())"},
      {"X()", "A() B()", "C() X() D()", " C() A() B() D()"},
      {"X()", "A() B()", "!X()", " OR(2)  !B() !A()"},
      {"X()", "A() OR(2) B() C()", "!X()", " OR(2)  !C() !A() OR(2)  !B() !A()"},
      {"X()", "", "!X() Y()", "  Y()"},
      {"X()", "", "X() Y()", " Y()"},
      // In an OR group: (A and B) or Y -> (Y or B) and (Y or A); the
      // negated replacement stands where the matched member stood.
      {"X()", "A() B()", "OR(2) X() Y()", " OR(2)  Y() B() OR(2)  Y() A()"},
      {"X()", "A() B()", "OR(2) !X() Y()", " OR(3)  !A() !B() Y()"},
      {"X()", "", "OR(2) X() Y()", " Y()"},
      // Both members found: rewritten one per pass.
      {"X(\\([0-9]\\))", "Z(\\1)", "OR(2) X(1) X(2)", " OR(2)  Z(1) Z(2)"},
      // The replacement holds the searched trigger: no loop, no spacer left.
      {"X()", "X() Y()", "X() !X()", " X() Y() OR(2)  !Y() !X()"},
      {"X()", "!X()", "OR(2) X() Q()", " OR(2)  Q() !X()"},
      // Override objects go to every trigger of the replacement.
      {"X()", "A() !B()", "TriggerOverride(Player2,X())", " TriggerOverride(Player2,A()) !TriggerOverride(Player2,B())"},
      // A match must cover the whole trigger text.
      {"X", "Y()", "X() XX()", " X() XX()"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.find, c.replace, c.list), c.expected) << c.list << " / " << c.replace;
}

TEST_F(Refactor, Failures) {
  try {
    // The object Player2 of the list would have to go around a trigger that already names Player1,
    // and overrides cannot be nested, so this fails. The try block is there because the message is
    // checked too.
    run("X()", "TriggerOverride(Player1,A())", "TriggerOverride(Player2,X())");
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_NE(std::string(f.what()).find("TriggerOverride to a trigger that already uses TriggerOverride"),
              std::string::npos);
  }
  // A group inside a group cannot be rewritten.
  Refactorbaf::set_refactor(Refactorbaf::request{"X()", "Y()", true, true});
  // The nested group is put together by hand, since trigger_list refuses such a text itself, as
  // the first of the reading errors below shows.
  refactor_element inner{refactor_element::Or, "", std::nullopt, {{refactor_element::Trigger, "X()", std::nullopt, {}, false}}, false};
  refactor_element outer{refactor_element::Or, "", std::nullopt, {inner, {refactor_element::Trigger, "Q()", std::nullopt, {}, false}}, false};
  EXPECT_THROW(Refactorbaf::refactor({outer}), Failure);
  // The reading errors.
  EXPECT_THROW(Refactorbafparser::trigger_list("OR(2) A() OR(2) B() C()"), Parsing::Parse_error);
  // The count announces three members but the list ends after two.
  EXPECT_THROW(Refactorbafparser::trigger_list("OR(3) A() B()"), Parsing::Parse_error);
  EXPECT_THROW(Refactorbafparser::trigger_list("A(()"), Failure);
  EXPECT_THROW(Refactorbafparser::trigger_list("A())"), Failure);
  const std::string l = log.text();
  EXPECT_NE(l.find("Can't nest OR()"), std::string::npos);
  EXPECT_NE(l.find("Unfinished OR()"), std::string::npos);
}

TEST_F(Refactor, ExactAndCaseFolded) {
  // Here the find text is taken literally and letter case is ignored, so see(player1) matches
  // See(Player1), while See(.*) is left alone.
  Refactorbaf::set_refactor(Refactorbaf::request{"see(player1)", "True()", false, true});
  EXPECT_EQ(Refactorbaf::print_tl(Refactorbaf::refactor(Refactorbafparser::trigger_list("See(Player1) See(.*)"))),
            " True() See(.*)");
}

TEST_F(Refactor, BafTextOutsideListsUnchanged) {
  const std::string baf =
      "// IF X() THEN in a comment\r\n"
      "IF\r\n  X()  // trailing\r\n  Global(\"THEN\",\"LOCALS\",0)\r\nTHEN\r\n  RESPONSE #100\r\n    Say(\"IF X() THEN\")\r\nEND\r\n"
      "\r\nif\n  Y()\nthen\n  RESPONSE #100\n    NoAction()\nEND\n";
  EXPECT_EQ(Refactorbafparser::baf_file(baf), baf);  // no rule
  Refactorbaf::set_refactor(Refactorbaf::request{"X()", "A() B()", true, true});
  // A rewritten list is printed on one line between IF and THEN, so its line ends and its trailing
  // comment are gone. The quoted THEN does not end the list, and the second block, which has no
  // match, keeps its own lines.
  EXPECT_EQ(Refactorbafparser::baf_file(baf),
            "// IF X() THEN in a comment\r\n"
            "IF  A() B() Global(\"THEN\",\"LOCALS\",0) THEN\r\n  RESPONSE #100\r\n    Say(\"IF X() THEN\")\r\nEND\r\n"
            "\r\nif\n  Y()\nthen\n  RESPONSE #100\n    NoAction()\nEND\n");
}

TEST_F(Refactor, RewrittenBafCompilesLikeTheHandWrittenForm) {
  Fixture::Script_game sg(Load::script_style::BG2);
  const std::string before =
      "IF\n  OR(2) See(Player1) Dead(\"x\")\n  !See(Player2)\n  TriggerOverride(Myself,See(Player2))\nTHEN\n"
      "  RESPONSE #100\n    NoAction()\nEND\n";
  // The group carries the object over, so Player1 and Player2 each stay with their own trigger.
  // Myself is no match, but the See(Player2) inside its override is.
  Refactorbaf::set_refactor(Refactorbaf::request{"See(\\(Player[0-9]\\))", "See(\\1) Global(\"g\",\"GLOBAL\",1)", true, false});
  const std::string after = Refactorbafparser::baf_file(before);
  // The triggers stand in the order the rewriting yields them, since the compiled results are
  // compared whole: the OR group doubles, the negated trigger becomes an OR of two negations, and
  // the override is repeated around both new triggers.
  const std::string by_hand =
      "IF\n OR(2) Dead(\"x\") Global(\"g\",\"GLOBAL\",1) OR(2) Dead(\"x\") See(Player1)\n"
      "  OR(2) !Global(\"g\",\"GLOBAL\",1) !See(Player2)\n"
      "  TriggerOverride(Myself,See(Player2)) TriggerOverride(Myself,Global(\"g\",\"GLOBAL\",1))\nTHEN\n"
      "  RESPONSE #100\n    NoAction()\nEND\n";
  std::string compiled_after, compiled_by_hand;
  ASSERT_NO_THROW(compiled_by_hand = sg.save(sg.compile(by_hand))) << sg.printed();
  ASSERT_NO_THROW(compiled_after = sg.save(sg.compile(after))) << sg.printed() << after;
  EXPECT_EQ(compiled_after, compiled_by_hand);
}

TEST_F(Refactor, DTriggerStrings) {
  const std::string d =
      "BEGIN foo // IF ~X()~\n"
      "IF ~X()~ THEN BEGIN a SAY ~X()~\n"
      "  + ~X()~ + ~reply X()~ EXIT\n"
      "  ++ ~X()~ EXIT\n"
      "  IF ~!X()~ THEN REPLY ~ok~ EXIT\n"
      "END\n"
      "IF WEIGHT #2 ~Y()~ THEN BEGIN b SAY ~b~ IF ~~ THEN EXIT END\n";
  // The replacement contains ~, which would end a string delimited by ~, so the rewritten strings
  // come out between % signs. Strings without a match keep their delimiters. The text after ++ is
  // a reply and not a trigger, so it is left alone.
  Refactorbaf::set_refactor(Refactorbaf::request{"X()", "Global(\"~\",\"A\",1)", true, true});
  EXPECT_EQ(Refactordparser::d_file(d),
            "BEGIN foo // IF ~X()~\n"
            "IF % Global(\"~\",\"A\",1)% THEN BEGIN a SAY ~X()~\n"
            "  + % Global(\"~\",\"A\",1)% + ~reply X()~ EXIT\n"
            "  ++ ~X()~ EXIT\n"
            "  IF % !Global(\"~\",\"A\",1)% THEN REPLY ~ok~ EXIT\n"
            "END\n"
            "IF WEIGHT #2 ~Y()~ THEN BEGIN b SAY ~b~ IF ~~ THEN EXIT END\n");
}

}  // namespace
