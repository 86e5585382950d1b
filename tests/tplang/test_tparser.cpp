// The two-stage parse: which stage a file ends in, what each stage leaves
// behind, the ambiguity merges and the error reports of the GLR stage.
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

namespace {

const char* const head = "BACKUP ~b~ AUTHOR ~a~\n";

// The dump of a TP2 text through the two-stage parse.
std::string two_stage(const std::string& body) {
  return Tp_dump::dump(Tparser::parse_tp2_file(src(head + body, "t.tp2")));
}

// Whether the GLR stage built the tree: it alone puts NO_IF_EVAL_BUG first.
bool by_glr(const std::string& body) {
  return two_stage(body).find("[NO_IF_EVAL_BUG(false)") != std::string::npos;
}

// Standard output while f runs.
template <class F>
std::string printed(F f) {
  Fixture::capture_stdout();
  try {
    f();
  } catch (const Exn&) {
    return Fixture::captured_stdout() + "<failed>";
  }
  return Fixture::captured_stdout();
}

// Report text with the state numbers of the expected-token list masked.
std::string masked(const std::string& s) { return Regex::global_replace(Regex::compile("state [0-9]+"), "state N", s); }

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

}  // namespace

TEST(Tparser, MinimalFileThroughBothStages) {
  const std::string body = "BEGIN ~c~ COPY ~a~ ~b~ WRITE_LONG 0 1";
  const std::string fast = two_stage(body);
  const std::string glr = glr_tp2(head + body);
  EXPECT_EQ(fast, "tp_file(\"\", \"b\", \"a\", [], [], [tp_mod(~c~, [COPY(copy_record(false, false, false, "
                  "[(\"a\", \"b\")], [WRITE_LONG(String(0), String(1))], [], true, false, false))], [])])");
  // The only difference: the GLR stage puts NO_IF_EVAL_BUG first.
  EXPECT_EQ(glr, Regex::global_replace(Regex::literal("[], [], [tp_mod"), "[NO_IF_EVAL_BUG(false)], [], [tp_mod", fast));
}

TEST(Tparser, WhatSendsAFileToTheGlrStage) {
  const bool modder = Util::state.modder_output;
  const Modder::State settings = Modder::state;
  EXPECT_FALSE(by_glr("BEGIN ~c~ COPY a b"));
  EXPECT_FALSE(by_glr("MODDER"));
  const char* glr_only[] = {
      "BEGIN ~c~ ACTION_DEFINE_ASSOCIATIVE_ARRAY a BEGIN x, y => z END",  // a comma
      "BEGIN ~c~ LAF f END",                                               // a GLR-only alias
      "BEGIN ~c~ PRINT EXTEND",                                            // EXTEND is a plain word here
      "BEGIN ~c~ COPY a b ++x",                                            // ++
      "MODDER SETUP_TRA ~WARN~",                                           // MODDER with settings
      "BEGIN ~c~ COPY a b READ_BYTE 0 $v(1)",                              // a computed READ target
      "VERSION ~1~",
  };
  for (const char* b : glr_only) EXPECT_TRUE(by_glr(b)) << b;
  Util::state.modder_output = modder;
  Modder::state = settings;
}

TEST(Tparser, FastStageDifferences) {
  // LOAD keeps its names in the fast stage and is dropped by the GLR stage.
  EXPECT_EQ(two_stage("LOAD x y"), "tp_file(\"\", \"b\", \"a\", [LOAD([\"x\", \"y\"])], [], [])");
  EXPECT_EQ(glr_tp2(std::string(head) + "LOAD x y"),
            "tp_file(\"\", \"b\", \"a\", [NO_IF_EVAL_BUG(false), NO_IF_EVAL_BUG(false)], [], [])");
  // REPLACE_TEXTUALLY with a length: the fast stage keeps the match option
  // false and never fails; the GLR stage refuses EVALUATE_REGEXP.
  EXPECT_EQ(fast_tpp("REPLACE_TEXTUALLY EVALUATE_REGEXP a b (5)"),
            "[REPLACE_TEXTUALLY(-, false, \"a\", \"b\", String(5))]");
  EXPECT_NE(printed([] { glr_tpp("REPLACE_TEXTUALLY EVALUATE_REGEXP a b (5)"); }).find("cannot EVALUATE_REGEXP "),
            std::string::npos);
}

TEST(Tparser, InclusionsAndCallsKeepWhereTheyStand) {
  // The first line sends the second text to the GLR stage; the sites must
  // not depend on the stage.
  for (const std::string first : {"PRINT ~x~", "ACTION_DEFINE_ASSOCIATIVE_ARRAY a BEGIN x, y => z END"}) {
    SCOPED_TRACE(first);
    const Tp::list<Tp::tp_action> a = Tparser::parse_tpa_file(src(
        first + "\n\nINCLUDE ~i.tpa~\nCOPY a b\n  PATCH_INCLUDE ~p.tpp~\nLAUNCH_ACTION_FUNCTION f END COMPILE ~x.d~\n", "s.tpa"));
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[0]->at.file, nullptr);
    const std::pair<size_t, int32_t> sites[] = {{1, 3}, {3, 6}, {4, 6}};
    for (auto [i, line] : sites) {
      ASSERT_NE(a[i]->at.file, nullptr) << i;
      EXPECT_EQ(*a[i]->at.file, "s.tpa") << i;
      EXPECT_EQ(a[i]->at.line, line) << i;
    }
    const auto& copy = std::get<Tp::Act::COPY>(a[2]->v);
    ASSERT_EQ(copy.c.patches.size(), 1u);
    EXPECT_EQ(copy.c.patches[0]->at.line, 5);
  }
}

TEST(Tparser, KindsOfFile) {
  Tp::list<Tp::tp_action> a = Tparser::parse_tpa_file(src("PRINT ~x~ COPY a b"));
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(Tparser::parse_tpp_file(src("", "t.tpp")).size(), 0u);
  // A TPA text is no TP2 file for either stage.
  std::string out = printed([] { Tparser::parse_tp2_file(src("PRINT ~x~", "t.tp2")); });
  EXPECT_NE(out.find("<failed>"), std::string::npos);
  EXPECT_EQ(count(out, "ERROR: parsing [t.tp2]"), 1u);
}

TEST(Tparser, LexingErrorAfterATokenWithAValue) {
  // The value of the token before the error belongs to the parser by then.
  for (const char* text : {"COPY ~a~ ~b~ \x7f", "PRINT @5 \\", "COPY a b SAY 0 ~x~ [snd] {"}) {
    std::string out = printed([&] { Tparser::parse_tpa_file(src(text)); });
    EXPECT_NE(out.find("LEXER ERROR"), std::string::npos) << text;
    EXPECT_NE(out.find("<failed>"), std::string::npos) << text;
  }
}

TEST(Tparser, SyntaxErrorReportedOnceByTheGlrStage) {
  // Both stages fail; only the GLR stage reports, once.
  std::string out = masked(printed([] { Tparser::parse_tp2_file(src("BACKUP ~b~\n  AUTHOR BEGIN ~c~\n", "bad.tp2")); }));
  EXPECT_EQ(out,
            "In state N, I expected one of these tokens:\n"
            "  [2] ~~\n"
            "Parse error (state N) at BEGIN\n"
            "\n[bad.tp2] PARSE ERROR at line 2 column 1-14\nNear Text: BEGIN\n\tGLR parse error\n"
            "\n[bad.tp2]  ERROR at line 2 column 1-14\nNear Text: BEGIN\n\tParsing.Parse_error\n"
            "ERROR: parsing [bad.tp2]: Parsing.Parse_error\n<failed>");
  // Deeper in a file.
  out = masked(printed([] { Tparser::parse_tp2_file(src("BACKUP ~b~ AUTHOR ~a~\nBEGIN ~c~\n  COPY a b\n  WRITE_LONG 0\n  END\n", "bad.tp2")); }));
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
  Util::pop_context();
  EXPECT_EQ(out,
            "\n[v.tpa] Patch_Exp ambiguity at line 1 column 0-0\nNear Text: b\n"
            "I can't decide which interpretation is correct:\n\"((1) + (2))\"\nor\n\"(a)\"\n"
            "Please add parenthesis to your code to ensure correct interpretation.\n\n");
}

TEST(Tparser, Ambiguities) {
  // Two readings of a STRING_SET list meet again: the first is kept.
  std::string out;
  std::string tree;
  out = printed([&] { tree = glr_tpa("STRING_SET 10 ~a~ ~b~ 11 ~c~ ~d~"); });
  EXPECT_NE(out.find("WARNING: possible ambiguity (merge String_Lse_List_Rev) at t.tpa.1."), std::string::npos) << out;
  // A group title with one more text: the merge of another nonterminal.
  out = printed([&] { tree = glr_tp2(std::string(head) + "BEGIN ~c~ SUBCOMPONENT ~g~ ~h~ COPY a b"); });
  EXPECT_EQ(out, "WARNING: no action to merge nonterm Tp_Mod_Flag\n");
  EXPECT_NE(tree.find("SUBCOMPONENT(~g~, String(h), false)"), std::string::npos) << tree;
  // Readings where one dies: no warning, the survivor is the tree.
  out = printed([&] { tree = glr_tpa("COPY ~a~ ~b~ x = 1"); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(tree, "[COPY(copy_record(false, false, false, [(\"a\", \"b\")], [SET(x, String(1))], [], true, false, false))]");
  out = printed([&] { tree = glr_tpp("SAY 0 ~a~ ~b~ = 5"); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(tree, "[SAY(String(0), ~a~), SET(b, String(5))]");
  out = printed([&] { tree = glr_tpp("WRITE_ASCII_LIST 0 a b c = 5"); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(tree,
            "[WRITE_ASCII(PLUS(TIMES(String(1), String(8)), String(0)), b, true, String(8)), "
            "WRITE_ASCII(PLUS(TIMES(String(0), String(8)), String(0)), a, true, String(8)), SET(c, String(5))]");
  // A file without ambiguity prints nothing.
  EXPECT_EQ(printed([] { glr_tpa("COPY a b SAY 1 ~x~ PRINT ~y~"); }), "");
}

TEST(Tparser, FastStageEffectsWaitForItsSuccess) {
  const bool saved = Util::state.modder_output;
  Util::state.modder_output = true;
  // The fast stage meets the warning, then gives up at LAF: the warning
  // comes once, from the GLR stage.
  std::string out = printed([] {
    Tparser::parse_tpa_file(src("ADD_SPELL f 1 2 s IF_EVAL 1 LAF g END"));
  });
  EXPECT_EQ(count(out, "ignoring non-empty constraint list on ADD_SPELL"), 1u) << out;
  out = printed([] { Tparser::parse_tpa_file(src("ADD_SPELL f 1 2 s IF_EVAL 1")); });
  EXPECT_EQ(count(out, "ignoring non-empty constraint list on ADD_SPELL"), 1u) << out;
  Util::state.modder_output = saved;

  // Collected strings: recorded when the stage that keeps its tree runs.
  // Collected strings: recorded by the stage whose tree is kept, once.
  Dlg::settings.collect_strings = true;
  Dlg::settings.collected.clear();
  Dlg::settings.collected_set.clear();
  Parsewrappers::install_tp_hooks();
  Tparser::parse_tpa_file(src("PRINT ~one~ PRINT ~two~ PRINT #3 PRINT @4"));
  EXPECT_EQ(Dlg::settings.collected.size(), 2u);
  // The probe below stands in for the collection, which stays on.
  int recorded = 0;
  Tpg::collect_string = [&](const Tp::tlk_string&) { ++recorded; };
  Tparser::parse_tpa_file(src("PRINT ~three~ LAF f END"));  // the fast stage gives up at LAF
  EXPECT_EQ(recorded, 1);
  recorded = 0;
  printed([] { Tparser::parse_tpa_file(src("PRINT ~four~ PRINT ~five~ ,")); });  // both stages fail
  EXPECT_EQ(recorded, 1);  // the GLR stage reduced ~four~ before its error
  Tpg::collect_string = nullptr;
  Dlg::settings.collect_strings = false;
}

TEST(Tparser, DeepTreesBuildAndGo) {
  // A 10,000-deep ELSE chain and a 100,000-entry list, through both stages.
  std::string chain;
  for (int i = 0; i < 10000; ++i) chain += "ACTION_IF a BEGIN END ELSE ";
  chain += "PRINT ~x~";
  for (bool fast : {true, false}) {
    Tpg::stage = Tpg::Stage{};
    Tp::list<Tp::tp_action> l =
        fast ? Util::parse_file(false, src(chain), "t", [](Util::lexbuf& b) { return Toldparser::tph_file(b); })
             : Util::parse_file(true, src(chain), "t", [](Util::lexbuf& b) { return Tparser::tpa_file(b); });
    ASSERT_EQ(l.size(), 1u);
    const Tp::tp_action* a = &l[0];
    int depth = 0;
    while (auto* k = std::get_if<Tp::Act::ACTION_IF>(&(*a)->v)) {
      a = &k->else_[0];
      ++depth;
    }
    EXPECT_EQ(depth, 10000);
  }
  std::string many = "ACTION_DEFINE_ARRAY a BEGIN";
  for (int i = 0; i < 100000; ++i) many += " s" + std::to_string(i);
  many += " END";
  Tp::list<Tp::tp_action> l = Tparser::parse_tpa_file(src(many));
  EXPECT_EQ(std::get<Tp::Act::ACTION_DEFINE_ARRAY>(l[0]->v).values.size(), 100000u);
  EXPECT_EQ(Util::parse_file(true, src(many), "t", [](Util::lexbuf& b) { return Tparser::tpa_file(b); }).size(), 1u);
  // A list whose consumer is also reduced by a reading that dies one token
  // later, at every entry: the live reading keeps appending in place.
  std::string inc = "COPY a b PATCH_INCLUDE";
  for (int i = 0; i < 100000; ++i) inc += " f" + std::to_string(i);
  inc += " x = 1";
  l = Util::parse_file(true, src(inc), "t", [](Util::lexbuf& b) { return Tparser::tpa_file(b); });
  EXPECT_EQ(std::get<Tp::Act::COPY>(l[0]->v).c.patches.size(), 2u);
  // A deep expression, left-nested.
  std::string e = "OUTER_SET x = 1";
  for (int i = 0; i < 20000; ++i) e += " + 1";
  EXPECT_EQ(Tparser::parse_tpa_file(src(e)).size(), 1u);
}

TEST(Tparser, Tp2Wrapper) {
  Tp::tp_file f = Parsewrappers::handle_tp2_filename(std::string(LURMO_FIXTURES) + "/tp2/minimal.tp2");
  EXPECT_EQ(f.tp_filename, std::string(LURMO_FIXTURES) + "/tp2/minimal.tp2");
  ASSERT_EQ(f.languages.size(), 2u);
  EXPECT_EQ(f.languages[1].lang_name, "Deutsch");
  ASSERT_EQ(f.module_list.size(), 1u);
  Parsewrappers::enqueue_tp2_filename("a.tp2");
  Parsewrappers::enqueue_tp2_filename("b.tp2");
  EXPECT_EQ(Parsewrappers::queue.tp2_queue.front(), "a.tp2");
  EXPECT_EQ(Parsewrappers::queue.tp2_queue.back(), "b.tp2");
  Parsewrappers::queue.tp2_queue.clear();
}
