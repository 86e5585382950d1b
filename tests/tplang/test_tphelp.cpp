/*
 * Checks the text that Tphelp gives for expressions and actions, and the parts the tree is built
 * from: node builders, the shared list, and kinds held boxed or inline. The text cases run source
 * through Tparser::tpa_file and print the first action, or the value of its OUTER_SET, so a
 * failure there can come from the parser as well as from the printer. Other trees are built by
 * hand with mk_pe, mk_action and mk_patch, which leaves the parser out.
 */
#include <gtest/gtest.h>

#include "tp_test_support.hpp"
#include "tplang/tphelp.hpp"

using namespace Tp;

namespace {

// The value of OUTER_SET x = <text>.
tp_pe value_of(const std::string& text) {
  auto l = Util::parse_file(true, Tp_test::src("OUTER_SET x = " + text), "t",
                            [](Util::lexbuf& b) { return Tparser::tpa_file(b); });
  // std::get throws if the first action is of another kind, so a snippet that parses differently
  // ends the test instead of comparing some other value.
  return std::get<Act::OUTER_SET>(l[0]->v).value;
}

// The text must yield at least one action; those after the first are ignored.
tp_action action_of(const std::string& text) {
  return Util::parse_file(true, Tp_test::src(text), "t", [](Util::lexbuf& b) { return Tparser::tpa_file(b); })[0];
}

}  // namespace

TEST(Tphelp, Values) {
  struct Case {
    const char* text;
    const char* printed;
  };
  // The printed form shows the tree, not the source. Both != and INSTALL_ORDER come out as other
  // operators, INDEX_BUFFER gains its default flags, the second argument of FILE_MD5 is left out,
  // and a literal such as ~t~ in a string reference prints as __.
  const Case cases[] = {
      {"1 + 2 * 3", "((1) + ((2) * (3)))"},
      {"2 ** 8", "((2) ** (8))"},
      {"2 ** (8 3)", "((2) ** ((8) / (3)))"},
      {"a != b", "(NOT ((a) = (b)))"},
      {"INDEX_BUFFER (needle)", "(INDEX (CASE_INSENSITIVE EVALUATE_REGEXP needle))"},
      {"RINDEX (CASE_SENSITIVE EXACT_MATCH n h 3)", "(RINDEX (CASE_SENSITIVE EXACT_MATCH n (3) h))"},
      {"~a~ STRING_EQUAL_CASE b", "(a STRING_EQUAL_CASE b)"},
      {"a STRING_CONTAINS_REGEXP b", "(a STRING_CONTAINS_REGEXP b)"},
      {"c ? x : y", "((c) ? (x) : (y))"},
      {"MOD_IS_INSTALLED m.tp2 3", "(MOD_IS_INSTALLED ~m.tp2~ (3))"},
      {"INSTALL_ORDER a 1 BEFORE b 2", "(b (2) IS_INSTALLED_AFTER a (1))"},
      {"ENGINE_IS bg2 OR GAME_IS ~tob~", "((ENGINE_IS ~bg2~) OR (GAME_IS ~tob~))"},
      {"STATE_WHICH_SAYS ~t~ FROM d", "(STATE_WHICH_SAYS __ FROM d.dlg)"},
      {"STATE_WHICH_SAYS 2 IN t FROM d", "(STATE_WHICH_SAYS (2) IN t FROM d.dlg)"},
      {"TRA_ENTRY_EXISTS (n)", "(TRA_ENTRY_EXISTS (n ))"},
      {"TRA_ENTRY_EXISTS (n a b)", "(TRA_ENTRY_EXISTS (n a b))"},
      {"RESOLVE_STR_REF (~x~)", "(RESOLVE_STR_REF (__))"},
      {"FILE_MD5 f d", "(FILE_MD5 f)"},
      {"FILE_SIZE f 10", "(FILE_SIZE f 10)"},
      {"RANDOM (1 6) + BYTE_AT 3", "((RANDOM((1) (6))) + (BYTE_AT (3)))"},
      {"VARIABLE_IS_SET $a(1 2)", "(VARIABLE_IS_SET $a( 1 2))"},
      {"EVALUATE_BUFFER x", "(EVALUATE_BUFFER x)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tphelp::pe_to_str(value_of(c.text)), c.printed) << c.text;
  // The parsed cases above fill either the string or the number with its IN part. With both filled
  // the printer has no form to choose, and the test pins the marker it returns instead.
  Pe::STATE_WHICH_SAYS both{get_lse("t"), std::pair<tp_pe, std::string>{get_pe_int("1"), "x"}, "d.dlg"};
  EXPECT_EQ(Tphelp::pe_to_str(mk_pe(both)), "(INTERNAL ERROR)");
  EXPECT_EQ(Tphelp::pe_to_str(mk_pe(Pe::Int32{-5})), "(-5)");
}

TEST(Tphelp, ActionNames) {
  struct Case {
    const char* text;
    const char* name;
  };
  // A name stands for the kind of node, not the keyword: COPY_EXISTING reports COPY, and MAKE_BIFF
  // reports BIFF.
  const Case cases[] = {
      {"CLEAR_MEMORY", "CLEAR_MEMORY"},
      {"COPY_EXISTING a b", "COPY"},
      {"GET_FILE_ARRAY a b c", "GET_FILE_ARRAY"},
      {"GET_DIRECTORY_ARRAY a b c", "GET_DIRECTORY_ARRAY"},
      {"ADD_SCHOOL x ~y~", "ADD_SCHOOL"},
      {"ADD_SECTYPE x ~y~", "ADD_SECTYPE"},
      {"ALTER_TLK_RANGE 1 2 BEGIN END", "TP_ALTER_TLK_*"},
      {"<<<<<<<< f\nx>>>>>>>>", "<<<<<<<<"},
      {"MAKE_BIFF b BEGIN END", "BIFF"},
      {"OUTER_PATCH ~t~ BEGIN END", "OUTER_INNER_PATCH"},
      {"ACTION_GET_STRREF 1 x", "ACTION_GET_STRREF"},
  };
  for (const Case& c : cases) EXPECT_EQ(Tphelp::action_to_str(action_of(c.text)), c.name) << c.text;
  EXPECT_EQ(Tphelp::action_to_str(mk_action(Act::ADD_2DA{"other.2da", get_pe_string("x"), get_lse("y")})), "ADD_2DA");
  EXPECT_EQ(Tphelp::action_to_str(mk_action(Act::SET_COL{})), "SET_COL");
}

TEST(Tp, BuildersAndFlags) {
  EXPECT_EQ(Tp_dump::dump(get_lse("")), "~~");
  EXPECT_EQ(Tp_dump::dump(make_lse_internal("m", "ms", "f", "")), "~m~[ms]/~f~");
  // The number is kept as its digits in a String node, which is why the dump does not show an
  // integer.
  EXPECT_EQ(Tp_dump::dump(get_pe_int("0")), "String(0)");
  EXPECT_EQ(Tp_dump::dump(get_pe_tlk_string("x")), "x");
  installer_flags f;
  EXPECT_EQ(f.forced_language, -1);
  EXPECT_TRUE(f.force_install_list.empty());
  EXPECT_FALSE(f.forced_mode);
  EXPECT_TRUE(f.if_eval_bug);
  EXPECT_EQ(f.log_name, "Lurmo.log");
}

TEST(Tp, SharedListsAndNodes) {
  // A list copied and then grown leaves the copy as it was.
  list<int32_t> a{1, 2};
  list<int32_t> b = a;
  b.push_back(3);
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(b.size(), 3u);
  // Items that own memory, through every way a cell grows: in place, moved
  // to a larger cell while no other handle shares it, copied while one
  // does, and copied when a shorter view appends (it must not write over
  // what the longer one sees).
  list<std::string> s;
  // Strings of 20 characters exceed the inline buffer of the common standard libraries, so a wrong
  // move or a double release touches heap memory and can show up.
  for (int i = 0; i < 9; ++i) s.push_back(std::string(20, char('a' + i)));
  list<std::string> t = s;
  t.push_back("t");
  // By now t has appended at index 9, while s still ends at 9 items. Appending to u, a copy of s,
  // aims at that same index, so t[9] must still read "t" afterwards.
  list<std::string> u = s;
  u.push_back("u");
  ASSERT_EQ(s.size(), 9u);
  ASSERT_EQ(t.size(), 10u);
  ASSERT_EQ(u.size(), 10u);
  EXPECT_EQ(s.back(), std::string(20, 'i'));
  EXPECT_EQ(t[9], "t");
  EXPECT_EQ(u[9], "u");
  EXPECT_EQ(t[0], std::string(20, 'a'));
  EXPECT_EQ(list<std::string>(std::vector<std::string>{"v", "w"}).back(), "w");
  // A chain of 1,000,000 nodes goes without deep recursion.
  tp_pe p = get_pe_int("1");
  for (int i = 0; i < 1000000; ++i) p = mk_pe(Pe::NOT{p});
  // Drops the last handle to the outermost node, so the whole chain is released here. A destructor
  // calling itself once per node could exhaust the stack.
  p = tp_pe();
  EXPECT_FALSE(p);
}

TEST(Tp, BoxedKindsReadAsThemselves) {
  // SAY is held in a box, WRITE_BYTE inline: both are found, visited and
  // dumped as their kind.
  const tp_patch say = mk_patch(Patch::SAY{get_pe_int("8"), get_lse("x")});
  const tp_patch write = mk_patch(Patch::WRITE_BYTE{get_pe_int("1"), get_pe_int("2")});
  ASSERT_NE(get_kind_if<Patch::SAY>(&say->v), nullptr);
  EXPECT_EQ(get_kind_if<Patch::WRITE_BYTE>(&say->v), nullptr);
  EXPECT_EQ(Tphelp::pe_to_str(get_kind<Patch::SAY>(say->v).off), "(8)");
  ASSERT_NE(get_kind_if<Patch::WRITE_BYTE>(&write->v), nullptr);
  // The visitor receives a const reference, so decay_t strips that before the comparison. It would
  // yield false for SAY if the box were passed instead of its content.
  auto is_say = [](const auto& k) { return std::is_same_v<std::decay_t<decltype(k)>, Patch::SAY>; };
  EXPECT_TRUE(visit_kind(is_say, say->v));
  EXPECT_FALSE(visit_kind(is_say, write->v));
  EXPECT_EQ(Tp_dump::dump(list<tp_patch>(std::vector<tp_patch>{say})), "[SAY(String(8), ~x~)]");
  // Asking for the wrong kind throws the same exception as std::get on a variant, whereas
  // get_kind_if answers with null.
  EXPECT_THROW(get_kind<Patch::SAY>(write->v), std::bad_variant_access);
}
