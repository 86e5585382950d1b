// The two-stage parse's reports: lexing and syntax errors, failures raised
// in reductions, and the ambiguity merges of the GLR stage.
#include <gtest/gtest.h>

#include <string>

#include "support/console_capture.hpp"
#include "core/regex.hpp"
#include "core/modder.hpp"
#include "core/util.hpp"
#include "dialogue/dlg.hpp"
#include "tp_test_support.hpp"
#include "tplang/parsewrappers.hpp"
#include "tplang/tpgrammar_support.hpp"

using namespace Tp_test;

// The bad character in each text comes straight after a token that carries a value: ~b~, @5 or
// [snd]. That value must be released exactly once even though the lexer throws while the parser
// holds it.
TEST(Tparser, LexingErrorAfterATokenWithAValue) {
  // The value of the token before the error belongs to the parser by then.
  for (const char* text : {"COPY ~a~ ~b~ \x7f", "PRINT @5 \\", "COPY a b SAY 0 ~x~ [snd] {"}) {
    std::string out = printed([&] { Tparser::parse_tpa_file(src(text)); });
    EXPECT_NE(out.find("LEXER ERROR"), std::string::npos) << text;
    // printed catches the Exn and appends <failed>, so this shows that the error left
    // parse_tpa_file and was not merely printed.
    EXPECT_NE(out.find("<failed>"), std::string::npos) << text;
  }
}

TEST(Tparser, SyntaxErrorReportedOnceByTheGlrStage) {
  // Both stages fail; only the GLR stage reports, once.
  std::string out = masked(printed([] { Tparser::parse_tp2_file(src("BACKUP ~b~\n  AUTHOR BEGIN ~c~\n", "bad.tp2")); }));
  // Masking covers only "state" followed by digits, so a grammar change may renumber states
  // freely, while the token number in "[2] ~~" is still compared. Column 14 is the last letter of
  // BEGIN: two blanks, AUTHOR up to 8, a blank, then 10 to 14.
  EXPECT_EQ(out,
            "In state N, I expected one of these tokens:\n"
            "  [2] ~~\n"
            "Parse error (state N) at BEGIN\n"
            "\n[bad.tp2] PARSE ERROR at line 2 column 1-14\nNear Text: BEGIN\n\tGLR parse error\n"
            "\n[bad.tp2]  ERROR at line 2 column 1-14\nNear Text: BEGIN\n\tParsing.Parse_error\n"
            "ERROR: parsing [bad.tp2]: Parsing.Parse_error\n<failed>");
  // Deeper in a file.
  out = masked(printed([] { Tparser::parse_tp2_file(src("BACKUP ~b~ AUTHOR ~a~\nBEGIN ~c~\n  COPY a b\n  WRITE_LONG 0\n  END\n", "bad.tp2")); }));
  // The follow-up blocks say " ERROR" and "ERROR: parsing", which this search doesn't match, so a
  // count of 1 means one stage reported.
  EXPECT_EQ(count(out, "PARSE ERROR"), 1u) << out;
  EXPECT_NE(out.find("Parse error (state N) at END\n\n[bad.tp2] PARSE ERROR at line 5 column 1-5\nNear Text: END\n"),
            std::string::npos)
      << out;
}

TEST(Tparser, FailuresRaisedInReductions) {
  struct Case {
    const char* text;
    const char* report;
  };
  // The inputs fail on their values, not their syntax: an unknown name, a path without an
  // extension, a word where a number belongs. 99999999999 is all digits but exceeds 2147483647,
  // and its report differs by construct: int_of_string under QUICK_MENU, Not An Integer under
  // DESIGNATED.
  const Case cases[] = {
      {"SCRIPT_STYLE IWD3", "\n[t.tp2] PARSE ERROR at line 2 column 1-17\nNear Text: \n\tunknown SCRIPT_STYLE\n"},
      {"UNINSTALL_ORDER copy foo", "ERROR: parsing [t.tp2]: Failure(\"foo not allowed in UNINSTALL_ORDER\")\n"},
      {"BEGIN ~c~ ADD_PROJECTILE ~mymod/proj/fire~",
       "ERROR: parsing [t.tp2]: Failure(\"Filename.chop_extension\")\n"},
      {"BEGIN ~c~ DESIGNATED x1", "\tNot An Integer\n"},
      {"BEGIN ~c~ COPY a b IF_SIZE_IS abc", "\tNot An Integer\n"},
      {"QUICK_MENU ALWAYS_ASK 99999999999 END END", "Failure(\"int_of_string\")"},
      {"BEGIN ~c~ DESIGNATED 99999999999", "\tNot An Integer\n"},
  };
  for (const Case& c : cases) {
    std::string out = printed([&] { Tparser::parse_tp2_file(src(head + std::string(c.text), "t.tp2")); });
    EXPECT_NE(out.find(c.report), std::string::npos) << c.text << "\n" << out;
    EXPECT_NE(out.find("<failed>"), std::string::npos) << c.text;
  }
}

// Pins the two shapes of report. A Parse_error gives a block with the reason and then a general
// one; a Failure carries its reason in the exception and gives only the general block.
TEST(Tparser, ReductionFailureReportsInFull) {
  struct Case {
    const char* text;
    const char* out;
  };
  const Case cases[] = {
      {"SCRIPT_STYLE IWD3",
       "\n[t.tp2] PARSE ERROR at line 2 column 1-17\nNear Text: \n\tunknown SCRIPT_STYLE\n"
       "\n[t.tp2]  ERROR at line 2 column 1-17\nNear Text: \n\tParsing.Parse_error\n"
       "ERROR: parsing [t.tp2]: Parsing.Parse_error\n<failed>"},
      {"UNINSTALL_ORDER copy foo",
       "\n[t.tp2]  ERROR at line 2 column 1-24\nNear Text: \n\tFailure(\"foo not allowed in UNINSTALL_ORDER\")\n"
       "ERROR: parsing [t.tp2]: Failure(\"foo not allowed in UNINSTALL_ORDER\")\n<failed>"},
      {"BEGIN ~c~ ADD_PROJECTILE ~mymod/proj/fire~",
       "\n[t.tp2]  ERROR at line 2 column 1-42\nNear Text: \n\tFailure(\"Filename.chop_extension\")\n"
       "ERROR: parsing [t.tp2]: Failure(\"Filename.chop_extension\")\n<failed>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(printed([&] { Tparser::parse_tp2_file(src(head + std::string(c.text), "t.tp2")); }), c.out) << c.text;
}

TEST(Tparser, ValueAmbiguityReport) {
  // No parse runs here: the buffer and context are set by hand because the merge takes the file
  // name, position and nearby text of its report from them.
  Util::lexbuf buf(std::string("x = a b"));
  Util::push_context("v.tpa", &buf);
  buf.curr_pos = 6;  // the token b, read as the first of its line
  buf.start_token();
  buf.curr_pos = 7;
  Util::str_adj(buf);
  std::string out = printed([] {
    Trealparser::merge_Patch_Exp(Tp::mk_pe(Tp::Pe::PLUS{Tp::get_pe_int("1"), Tp::get_pe_int("2")}),
                                 Tp::get_pe_int("a"));
  });
  // Reached even if the merge throws an Exn, since printed catches it, so the pushed context
  // doesn't outlive buf.
  Util::pop_context();
  EXPECT_EQ(out,
            "\n[v.tpa] Patch_Exp ambiguity at line 1 column 0-0\nNear Text: b\n"
            "I can't decide which interpretation is correct:\n\"((1) + (2))\"\nor\n\"(a)\"\n"
            "Please add parenthesis to your code to ensure correct interpretation.\n\n");
}

TEST(Tparser, Ambiguities) {
  // Two readings of a STRING_SET list meet again: the first is kept.
  std::string out;
  // Assigned inside the lambdas, because printed returns only the output. After a failed parse it
  // would still hold the previous tree.
  std::string tree;
  out = printed([&] { tree = glr_tpa("STRING_SET 10 ~a~ ~b~ 11 ~c~ ~d~"); });
  EXPECT_NE(out.find("WARNING: possible ambiguity (merge String_Lse_List_Rev) at t.tpa.1."), std::string::npos) << out;
  // A group title with one more text: the merge of another nonterminal.
  out = printed([&] { tree = glr_tp2(std::string(head) + "BEGIN ~c~ SUBCOMPONENT ~g~ ~h~ COPY a b"); });
  EXPECT_EQ(out, "WARNING: no action to merge nonterm Tp_Mod_Flag\n");
  // The second text, ~h~, ends up as the condition String(h), not as part of the title.
  EXPECT_NE(tree.find("SUBCOMPONENT(~g~, String(h), false)"), std::string::npos) << tree;
  // Readings where one dies: no warning, the survivor is the tree.
  out = printed([&] { tree = glr_tpa("COPY ~a~ ~b~ x = 1"); });
  // Empty output also rules out a failed parse, which would have left <failed> here.
  EXPECT_EQ(out, "");
  // Up to the = sign, x could still begin another pair of files to copy; the sign leaves only the
  // assignment.
  EXPECT_EQ(tree, "[COPY(copy_record(false, false, false, [(\"a\", \"b\")], [SET(x, String(1))], [], true, false, false))]");
  out = printed([&] { tree = glr_tpp("SAY 0 ~a~ ~b~ = 5"); });
  EXPECT_EQ(out, "");
  // Likewise ~b~ could be a second text for SAY until = makes it the target of a SET.
  EXPECT_EQ(tree, "[SAY(String(0), ~a~), SET(b, String(5))]");
  out = printed([&] { tree = glr_tpp("WRITE_ASCII_LIST 0 a b c = 5"); });
  EXPECT_EQ(out, "");
  // The list becomes one WRITE_ASCII per name, at index * 8 + 0 with length 8: a at 0, b at 8. The
  // tree holds them last first, and c goes to the assignment.
  EXPECT_EQ(tree,
            "[WRITE_ASCII(PLUS(TIMES(String(1), String(8)), String(0)), b, true, String(8)), "
            "WRITE_ASCII(PLUS(TIMES(String(0), String(8)), String(0)), a, true, String(8)), SET(c, String(5))]");
  // A file without ambiguity prints nothing.
  EXPECT_EQ(printed([] { glr_tpa("COPY a b SAY 1 ~x~ PRINT ~y~"); }), "");
}
