// The two-stage parse: which stage a file ends in, what each stage leaves
// behind, deep trees and the TP2 wrapper (the reports are in
// test_tparser_reports.cpp).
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
