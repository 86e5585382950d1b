// What each production of the installer grammar builds: tables of snippets
// and the dump of their trees, through the GLR stage (the reference
// language). The TPA and TPP entry points spare the TP2 boilerplate.
#include <gtest/gtest.h>

#include "tp_test_support.hpp"
#include "tpgrammar_glr.hpp"

using namespace Tp_test;

namespace {

// One row of a table: a snippet in the installer language and the exact dump expected for its
// tree. The GLR tests compare the dump as it stands; the fast stage test reuses the same rows, so
// a change to a dump affects both stages.
struct Case {
  const char* text;
  const char* dump;
};

// Whole TP2 files. A dump of tp_file shows the backup directory, the author, then the lists of
// flags, languages and components. The flag list starts with NO_IF_EVAL_BUG(false) in each row,
// though no snippet asks for it, and LOAD x y leaves a second one in its place; the fast stage
// test depends on both facts. Several rows pin conversions: 0x10 is dumped as 16, ALLOW_MISSING
// turns a.itm into A.ITM, and a SUBCOMPONENT or GROUP without a condition gets One.
const Case files[] = {
    {"BACKUP ~b~ AUTHOR ~a~",
     "tp_file(\"\", \"b\", \"a\", [NO_IF_EVAL_BUG(false)], [], [])"},
    {"BACKUP ~b~ AUTHOR ~a~ VERSION ~1.0~ README a b",
     "tp_file(\"\", \"b\", \"a\", [NO_IF_EVAL_BUG(false), VERSION(~1.0~), README([\"a\", \"b\"])], [], [])"},
    {"BACKUP ~b~ AUTHOR ~a~ LOAD x y",
     "tp_file(\"\", \"b\", \"a\", [NO_IF_EVAL_BUG(false), NO_IF_EVAL_BUG(false)], [], [])"},
    {"BACKUP ~b~ AUTHOR ~a~ SCRIPT_STYLE iwd SCRIPT_STYLE bg ALLOW_MISSING a.itm b AUTO_TRA ~%s~ MENU_STYLE 0 ASK_EVERY_COMPONENT",
     "tp_file(\"\", \"b\", \"a\", [NO_IF_EVAL_BUG(false), SCRIPT_STYLE(enum2), SCRIPT_STYLE(enum1), ALLOW_MISSING([\"A.ITM\", \"B\"]), AUTO_TRA(\"%s\"), MENU_STYLE(\"0\"), ASK_EVERY_COMPONENT], [], [])"},
    {"BACKUP ~b~ AUTHOR ~a~ UNINSTALL_ORDER copy Move STRSET at",
     "tp_file(\"\", \"b\", \"a\", [NO_IF_EVAL_BUG(false), UNINSTALL_ORDER([\"COPY\", \"MOVE\", \"STRSET\", \"AT\"])], [], [])"},
    {"BACKUP ~b~ AUTHOR ~a~ QUICK_MENU ALWAYS_ASK 3 4 END ~Core~ BEGIN 0 1 2 END ~All~ BEGIN 0 1 2 3 4 END END",
     "tp_file(\"\", \"b\", \"a\", [NO_IF_EVAL_BUG(false), QUICK_MENU([menu_entry(~Core~, [0, 1, 2]), menu_entry(~All~, [0, 1, 2, 3, 4])], [3, 4])], [], [])"},
    {"BACKUP ~b~ AUTHOR ~a~ LANGUAGE English english ~english/setup.tra~ ~english/x.tra~ LANGUAGE D d",
     "tp_file(\"\", \"b\", \"a\", [NO_IF_EVAL_BUG(false)], [tp_lang(\"English\", \"english\", [Auto_Tra(\"english/setup.tra\"), Auto_Tra(\"english/x.tra\")]), tp_lang(\"D\", \"d\", [])], [])"},
    {"BACKUP ~b~ AUTHOR ~a~ BEGIN ~Name~ DESIGNATED 12 LABEL x COPY a b",
     "tp_file(\"\", \"b\", \"a\", [NO_IF_EVAL_BUG(false)], [], [tp_mod(~Name~, [COPY(copy_record(false, false, false, [(\"a\", \"b\")], [], [], true, false, false))], [DESIGNATED(12), LABEL(\"x\")])])"},
    {"BACKUP ~b~ AUTHOR ~a~ BEGIN ~N~ SUBCOMPONENT ~Group~ GROUP ~G~ FORCED_SUBCOMPONENT ~Group~ (x = 1) NO_LOG_RECORD INSTALL_BY_DEFAULT",
     "tp_file(\"\", \"b\", \"a\", [NO_IF_EVAL_BUG(false)], [], [tp_mod(~N~, [], [SUBCOMPONENT(~Group~, One, false), GROUP(~G~, One), SUBCOMPONENT(~Group~, EQUALS(String(x), String(1)), true), NO_LOG_RECORD, INSTALL_BY_DEFAULT])])"},
    {"BACKUP ~b~ AUTHOR ~a~ BEGIN ~N~ REQUIRE_COMPONENT a.tp2 0x10 ~m~ FORBID_COMPONENT b 2 @3 REQUIRE_PREDICATE x ~m~ DEPRECATED ~d~ GROUP ~G~ (1)",
     "tp_file(\"\", \"b\", \"a\", [NO_IF_EVAL_BUG(false)], [], [tp_mod(~N~, [], [REQUIRE_COMPONENT(\"a.tp2\", 16, ~m~), FORBID_COMPONENT(\"b\", 2, @3), REQUIRE_PREDICATE(String(x), ~m~), DEPRECATED(~d~), GROUP(~G~, String(1))])])"},
    {"BACKUP ~b~ AUTHOR ~a~ ALWAYS PRINT ~x~ END DEFINE_ACTION_MACRO m BEGIN LOCAL_SET a = 1 LOCAL_SPRINT b ~c~ LOCAL_TEXT_SPRINT d e END DEFINE_PATCH_MACRO p BEGIN END",
     "tp_file(\"\", \"b\", \"a\", [NO_IF_EVAL_BUG(false), ALWAYS([PRINT(~x~)]), DEFINE_ACTION_MACRO(\"m\", [LOCAL_SET(a, String(1)), LOCAL_SPRINT(b, ~c~), LOCAL_TEXT_SPRINT(d, e)], []), DEFINE_PATCH_MACRO(\"p\", [], [])], [], [])"},
};

// Lists of actions. Many rows check that shorthand is rewritten while the tree is built: ++x
// becomes PLUS(x, 1), LAF gives the same node as LAUNCH_ACTION_FUNCTION, and an INT_VAR or STR_VAR
// without a value takes the variable of its own name. ADD_PROJECTILE derives "fire" from
// mymod/proj/fire.pro. In ADD_KIT the operands S8 S9 come out as "S9", "S8", the $ in the ability
// text becomes an empty string, and the three SAY texts are taken into the record.
const Case actions[] = {
    {"ACTION_IF x BEGIN END",
     "[ACTION_IF(String(x), [], [])]"},
    {"ACTION_IF x THEN BEGIN END",
     "[ACTION_IF(String(x), [], [])]"},
    {"ACTION_IF a BEGIN PRINT ~1~ END ELSE ACTION_IF b BEGIN PRINT ~2~ END",
     "[ACTION_IF(String(a), [PRINT(~1~)], [ACTION_IF(String(b), [PRINT(~2~)], [])])]"},
    {"OUTER_SET x += 2",
     "[OUTER_SET(x, PLUS(String(x), String(2)))]"},
    {"OUTER_SET ++x",
     "[OUTER_SET(x, PLUS(String(x), String(1)))]"},
    {"OUTER_SET x |= 4",
     "[OUTER_SET(x, BOR(String(x), String(4)))]"},
    {"GET_FILE_ARRAY a f p GET_DIRECTORY_ARRAY a f p",
     "[GET_DIRECTORY_ARRAY(a, f, p, false), GET_DIRECTORY_ARRAY(a, f, p, true)]"},
    {"OUTER_INNER_PATCH ~abc~ BEGIN END",
     "[OUTER_INNER_PATCH(\"abc\", [])]"},
    {"AT_EXIT ~cmd~ EXACT AT_EXIT ~cmd~",
     "[AT_EXIT(\"cmd\", true), AT_EXIT(\"cmd\", false)]"},
    {"CLEAR_EVERYTHING SILENT VERBOSE ACTION_RERAISE",
     "[CLEAR_EVERYTHING, SILENT, VERBOSE, ACTION_RERAISE]"},
    {"COPY + ~a~ ~b~ COPY - ~a~ ~b~",
     "[COPY(copy_record(false, false, false, [(\"a\", \"b\")], [], [], false, false, false)), COPY(copy_record(false, false, false, [(\"a\", \"b\")], [], [], true, false, true))]"},
    {"COPY_EXISTING_REGEXP ~x.*~ ~override~ COPY_EXISTING_REGEXP NOGLOB ~x.*~ ~override~ COPY GLOB ~a*~ ~b~",
     "[COPY(copy_record(true, true, true, [(\"x.*\", \"override\")], [], [], true, false, false)), COPY(copy_record(true, true, false, [(\"x.*\", \"override\")], [], [], true, false, false)), COPY(copy_record(false, false, true, [(\"a*\", \"b\")], [], [], true, false, false))]"},
    {"COPY_RANDOM a b c",
     "[COPY_RANDOM([[\"a\", \"b\", \"c\"]], [], [])]"},
    {"COPY_RANDOM (a b) (c)",
     "[COPY_RANDOM([[\"a\", \"b\"], [\"c\"]], [], [])]"},
    {"MOVE + ~a~ ~b~ MOVE ~a~ ~b~ MOVE (d EXACT_MATCH p) e",
     "[MOVE([(\"a\", \"b\")], false), MOVE([(\"a\", \"b\")], true), MOVE([(str_reg(\"d\", true, \"p\"), \"e\")], true)]"},
    {"APPEND_COL ~x.2da~ ~c~ APPEND_COL ~x.2da~ ~c~ 3",
     "[APPEND_COL(\"x.2da\", \"c\", String(0), [], true, none), APPEND_COL(\"x.2da\", \"c\", String(3), [], true, none)]"},
    {"APPEND_OUTER ~f~ ~t~ KEEP_CRLF",
     "[APPEND(\"f\", \"t\", [], false, true, none)]"},
    {"ADD_PROJECTILE ~mymod/proj/fire.pro~",
     "[ADD_PROJECTILE(\"mymod/proj/fire.pro\", \"fire\")]"},
    {"ADD_KIT k a b c d e f S8 S9 j l m n ~1 1 $ 0~ SAY ~t1~ SAY ~t2~ SAY ~t3~",
     "[ADD_KIT(kit_record(\"k\", \"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"S9\", \"S8\", \"j\", \"l\", ~t1~, ~t2~, ~t3~, \"m\", [\"1\", \"1\", \"\", \"0\"], \"n\"))]"},
    {"ADD_SPELL f 1 2 s IF_EXISTING END",
     "[ADD_SPELL(\"f\", String(1), String(2), \"s\", [], [], -)]"},
    {"STRING_SET 10 ~a~ 11 ~b~ USING ~x.tra~",
     "[STRING_SET([(\"10\", ~a~), (\"11\", ~b~)], \"x.tra\")]"},
    {"ACTION_GET_STRREF_FS 10 x",
     "[ACTION_GET_STRREF(String(10), x, true, true)]"},
    {"LAF f INT_VAR x STR_VAR s END",
     "[LAUNCH_ACTION_FUNCTION(\"f\", [(x, String(x))], [(s, GET_VAR(s))], [])]"},
    {"LAUNCH_ACTION_FUNCTION f INT_VAR x = 1 STR_VAR s = ~t~ RET a = b END",
     "[LAUNCH_ACTION_FUNCTION(\"f\", [(x, String(1))], [(s, t)], [(a, b)])]"},
    {"DEFINE_ACTION_FUNCTION f INT_VAR i = 0 STR_VAR s = ~~ RET r BEGIN END",
     "[DEFINE_ACTION_FUNCTION(\"f\", [(i, String(0))], [(s, )], [r], [])]"},
    {"ACTION_DEFINE_ASSOCIATIVE_ARRAY a BEGIN x, y => z END",
     "[ACTION_DEFINE_ASSOCIATIVE_ARRAY(a, [([x, y], z)])]"},
    {"ACTION_MATCH v WITH 1 2 WHEN c BEGIN END ANY e BEGIN END DEFAULT END",
     "[ACTION_MATCH(String(v), [tp_case([String(1), String(2)], String(c), []), tp_case([], String(e), []), tp_case([], One, [])])]"},
    {"<<<<<<<< name.txt\nline1\n>>>>>>>>",
     "[INLINED_FILE(\"name.txt\", \"line1\n\")]"},
    {"PRINT ~a~ ^ ~b~ ^ ~c~ [SND] PRINT ~m~ ~f~ PRINT #12 PRINT @12 PRINT (AT ~v~)",
     "[PRINT(~abc~[SND]), PRINT(~m~/~f~), PRINT(#12), PRINT(@12), PRINT(@(v))]"},
    {"INCLUDE a b LOAD_TRA t MKDIR d",
     "[INCLUDE([\"a\", \"b\"]), LOAD_TRA([\"t\"]), MKDIR([\"d\"])]"},
    {"ACTION_FOR_EACH x IN a b BEGIN END ACTION_PHP_EACH a AS k => v BEGIN END",
     "[ACTION_FOR_EACH(x, [\"a\", \"b\"], []), ACTION_PHP_EACH(a, k, v, [])]"},
    {"ACTION_BASH_FOR d EXACT_MATCH p BEGIN END BIFF b BEGIN d p END",
     "[ACTION_BASH_FOR([str_reg(\"d\", true, \"p\")], []), BIFF(\"b\", [str_reg(\"d\", -, \"p\")])]"},
};

// Lists of patches. WRITE_ASCII_LIST 32 a b c unrolls into single writes of length 8, the last
// name first: c at 2*8+32 = 48, b at 40, a at 32; with no names it yields an empty list.
// READ_ASCII without a length reads 8 with its last flag true, while a length of (4) turns that
// flag false unless NULL follows. ITM_V10_HEADERS is a name for seven numbers, so its row and the
// row with the numbers written out must dump alike.
const Case patches[] = {
    {"READ_ASCII 16 name READ_ASCII 16 name (4) READ_ASCII 16 name (4) NULL READ_BYTE 0 x ELSE 5",
     "[READ_ASCII(String(16), name, -, String(8), true), READ_ASCII(String(16), name, -, String(4), false), READ_ASCII(String(16), name, -, String(4), true), READ_BYTE(String(0), x, String(5))]"},
    {"WRITE_ASCII_LIST 32 a b c",
     "[WRITE_ASCII(PLUS(TIMES(String(2), String(8)), String(32)), c, true, String(8)), WRITE_ASCII(PLUS(TIMES(String(1), String(8)), String(32)), b, true, String(8)), WRITE_ASCII(PLUS(TIMES(String(0), String(8)), String(32)), a, true, String(8))]"},
    {"WRITE_ASCII_LIST 32",
     "[]"},
    {"REPLACE_TEXTUALLY EXACT_MATCH from to (5)",
     "[REPLACE_TEXTUALLY(-, -, \"from\", \"to\", String(5))]"},
    {"REFACTOR_D_TRIGGER a b",
     "[REFACTOR_TRIGGER(a, b, false, false, \"d\")]"},
    {"GET_OFFSET_ARRAY arr ITM_V10_HEADERS",
     "[GET_OFFSET_ARRAY(arr, [String(100), String(4), String(104), String(2), String(0), String(0), String(56)])]"},
    {"GET_OFFSET_ARRAY arr 100 4 104 2 0 0 56",
     "[GET_OFFSET_ARRAY(arr, [String(100), String(4), String(104), String(2), String(0), String(0), String(56)])]"},
    {"GET_OFFSET_ARRAY2 arr 0 ITM_V10_HEAD_EFFECTS",
     "[GET_OFFSET_ARRAY2(arr, [String(0), String(106), String(4), String(30), String(2), String(32), String(2), String(48)])]"},
    {"ADD_STORE_ITEM x FIRST #1 #2 #3 f #4 ADD_STORE_ITEM + x AFTER y #1 #2 #3 f #4 inf",
     "[ADD_STORE_ITEM(true, \"x\", FIRST, String(1), String(2), String(3), \"f\", String(4), -), ADD_STORE_ITEM(false, \"x\", AFTER(y), String(1), String(2), String(3), \"f\", String(4), \"inf\")]"},
    {"ADD_MAP_NOTE #1 #2 word ~text~",
     "[ADD_MAP_NOTE(map_note(String(1), String(2), ~text~, \"word\"))]"},
    {"ADD_MEMORIZED_SPELL spell #1 type",
     "[ADD_MEMORIZED_SPELL(\"spell\", String(1), \"type\", String(1))]"},
    {"SET x += 5 x += 5 ++x SET --x x |= 1 x &= 2",
     "[SET(x, PLUS(String(x), String(5))), SET(x, PLUS(String(x), String(5))), SET(x, PLUS(String(x), String(1))), SET(x, MINUS(String(x), String(1))), SET(x, BOR(String(x), String(1))), SET(x, BAND(String(x), String(2)))]"},
    {"PATCH_IF c BEGIN END ELSE PATCH_IF d BEGIN END",
     "[PATCH_IF(String(c), [], [PATCH_IF(String(d), [], [])])]"},
    {"PATCH_MATCH v WITH 1 2 WHEN c BEGIN p = 1 END ANY e BEGIN q = 1 END DEFAULT r = 1 END",
     "[PATCH_MATCH(String(v), [tp_case([String(1), String(2)], String(c), [SET(p, String(1))]), tp_case([], String(e), [SET(q, String(1))]), tp_case([], One, [SET(r, String(1))])])]"},
    {"PATCH_TRY WITH DEFAULT END",
     "[PATCH_TRY([], [tp_case([], One, [])])]"},
    {"LAUNCH_PATCH_FUNCTION f END",
     "[LAUNCH_PATCH_FUNCTION(\"f\", true, [], [], [])]"},
    {"LPF f INT_VAR $a(i) $x($b(j)) END",
     "[LAUNCH_PATCH_FUNCTION(\"f\", true, [(Array(a, [i], false, true), String(Array(a, [i], false, true))), (Array(x, [Array(b, [j], true, false)], false, true), String(Array(x, [Array(b, [j], false, true)], false, true)))], [], [])]"},
    {"x = a + b * c  x = a OR b AND c  x = a BAND b = c  x = c ? x : y + 1",
     "[SET(x, PLUS(String(a), TIMES(String(b), String(c)))), SET(x, OR(String(a), AND(String(b), String(c)))), SET(x, BAND(String(a), EQUALS(String(b), String(c)))), SET(x, Cond(String(c), String(x), PLUS(String(y), String(1))))]"},
    {"x = a != b  x = a == b  x = a ** b  x = a ** (b c)  x = NOT a OR b  x = BYTE_AT a + b  x = a - b - c",
     "[SET(x, NOT(EQUALS(String(a), String(b)))), SET(x, EQUALS(String(a), String(b))), SET(x, TIMESTIMES(String(a), String(b), One)), SET(x, TIMESTIMES(String(a), String(b), String(c))), SET(x, OR(NOT(String(a)), String(b))), SET(x, PLUS(BYTE_AT(String(a)), String(b))), SET(x, MINUS(MINUS(String(a), String(b)), String(c)))]"},
    {"x = INSTALL_ORDER a 1 BEFORE b 2  x = INSTALL_ORDER b 2 AFTER a 1  x = ENGINE_IS ~bg2~ x = GAME_IS ~bg2~",
     "[SET(x, IS_INSTALLED_AFTER(b, String(2), a, String(1))), SET(x, IS_INSTALLED_AFTER(b, String(2), a, String(1))), SET(x, GAME_IS(\"bg2\", false)), SET(x, GAME_IS(\"bg2\", true))]"},
    {"x = INDEX_BUFFER (x)  x = INDEX (x y 5)  x = RINDEX (CASE_SENSITIVE EXACT_MATCH x y)",
     "[SET(x, INDEX(false, -, -, x, -, -)), SET(x, INDEX(false, -, -, x, String(5), y)), SET(x, INDEX(true, true, true, x, -, y))]"},
    {"x = VARIABLE_IS_SET $a(i)  SET $a(i) = $a(i)",
     "[SET(x, VARIABLE_IS_SET(Array(a, [i], false, false))), SET(Array(a, [i], false, true), String(Array(a, [i], true, false)))]"},
    {"x = STATE_WHICH_SAYS ~t~ FROM x  x = STATE_WHICH_SAYS 3 IN tra FROM x.DLG  x = MOD_IS_INSTALLED x 1 AND y",
     "[SET(x, STATE_WHICH_SAYS(~t~, -, \"x.dlg\")), SET(x, STATE_WHICH_SAYS(-, (String(3), \"tra\"), \"x.dlg\")), SET(x, AND(MOD_IS_INSTALLED(\"x\", String(1)), String(y)))]"},
    {"x = TRA_ENTRY_EXISTS (n a b)  x = RESOLVE_STR_REF (~t~)  x = FILE_SIZE f 12  x = IDS_OF_SYMBOL (a b)",
     "[SET(x, TRA_ENTRY_EXISTS(n, [a, b])), SET(x, RESOLVE_STR_REF(~t~)), SET(x, FILE_SIZE(f, 12)), SET(x, IDS_OF_SYMBOL(\"a\", \"b\"))]"},
    {"SPRINT x ~y~ SPRINT x EVALUATE_BUFFER y SPRINT x $a(b) SPRINTF x ~%d~ (1 2) SNPRINT 3 x ~y~",
     "[SPRINT(x, ~y~), SPRINT(x, EVALUATE_BUFFER(y)), SPRINT(x, Array(a, [b], true, false)), SPRINTF(x, ~%d~, [String(1), String(2)]), SNPRINT(String(3), x, ~y~)]"},
    {"INNER_ACTION BEGIN PRINT ~x~ END INNER_PATCH ~t~ BEGIN END INNER_PATCH_SAVE v ~t~ BEGIN END",
     "[INNER_ACTION([PRINT(~x~)]), INNER_PATCH(\"t\", []), INNER_PATCH_SAVE(v, \"t\", [])]"},
    {"ADD_CRE_ITEM i #0 #0 #0 none INV EQUIP TWOHANDED",
     "[ADD_CRE_ITEM(cre_item(\"i\", String(0), String(0), String(0), \"none\", \"INV\", true, false))]"},
};

}  // namespace

// Checks rows with EXPECT and prints the snippet on a mismatch, so one wrong tree does not hide
// the rows after it. The comparison is by the whole string: a change in the dump format breaks
// rows whose trees are still right.
TEST(Grammar, FilesFlagsAndComponents) {
  for (const Case& c : files) EXPECT_EQ(glr_tp2(c.text), c.dump) << c.text;
}

// The rows hold bare action lists, so glr_tpa is the entry and the dump is a bracketed list with
// no tp_file around it. A snippet with several actions also checks where one ends and the next
// begins.
TEST(Grammar, Actions) {
  for (const Case& c : actions) EXPECT_EQ(glr_tpa(c.text), c.dump) << c.text;
}

// Values have no entry of their own here, so expressions are reached through an assignment such as
// x = a + b * c. Those rows fix precedence by nesting: BAND takes EQUALS(b, c) as its right
// operand, AND binds tighter than OR, and BYTE_AT a + b adds b after the byte is taken.
// INSTALL_ORDER a 1 BEFORE b 2 is stored with its sides swapped, as b installed after a, so that
// both spellings share one node.
TEST(Grammar, PatchesAndValues) {
  for (const Case& c : patches) EXPECT_EQ(glr_tpp(c.text), c.dump) << c.text;
}

// The generator's output matches the installer language's table sizes: 386
// terminals and the six open cells (the lists, the one-text Lse and
// ADD_STORE_ITEM's last operand), each one shift and one reduce.
TEST(Grammar, TableShape) {
  // The tables are read as generated, without build_table; the counts, rule lengths and ambiguity
  // lists used here are filled in already.
  Parsetables::parse_tables t = Tpgrammar::tables();
  // The three counts are exact, so adding or removing a token, nonterminal or rule in the grammar
  // has to be matched here.
  EXPECT_EQ(t.termCount, 386);
  EXPECT_EQ(t.nontermCount, 103);
  EXPECT_EQ(t.prodCount, 577);
  // Six open cells at three entries each, a count and two actions, make 18.
  EXPECT_EQ(t.ambigListLen, 18);
  // No production may have more than 30 symbols on its right side.
  for (int p = 0; p < t.prodCount; ++p) EXPECT_LE(t.rhsLen[static_cast<size_t>(p)], 30);
  // k steps from the head of one list to the head of the next: 0, 3, 6, 9, 12, 15. The step of 3
  // holds because each list has exactly two actions, which the first check in the loop confirms.
  for (int k = 0; k < 18; k += 3) {
    EXPECT_EQ(t.ambigLists[static_cast<size_t>(k)], 2);
    // The sign tells the kinds apart: a shift is stored as a positive code and a reduction as a
    // negative one, with the shift first.
    EXPECT_GT(t.ambigLists[static_cast<size_t>(k) + 1], 0);
    EXPECT_LT(t.ambigLists[static_cast<size_t>(k) + 2], 0);
  }
}

// Whatever the fast stage accepts it builds as the GLR stage does, but for
// the differences it is known for: no leading NO_IF_EVAL_BUG flag, LOAD kept,
// REPLACE_TEXTUALLY's match option with a length, and the shift taken where
// both readings of an ambiguity complete.
TEST(Grammar, FastStageBuildsTheSameTrees) {
  // Turns a refusal by the fast stage into an empty string. That value cannot be mistaken for a
  // result, because even an empty list dumps as "[]". Only Exn counts as a refusal; an exception
  // of another type leaves the lambda and fails the test. parse is generic so that the three fast
  // entry points can be passed alike.
  auto fast_or_empty = [](auto parse, const char* text) {
    try {
      return parse(text);
    } catch (const Exn&) {
      return std::string();
    }
  };
  for (const Case& c : actions) {
    std::string f = fast_or_empty(fast_tpa, c.text);
    // An empty string means that the fast stage refused the snippet, which is no failure here:
    // only the trees it does build have to agree with the table.
    if (!f.empty()) {
      EXPECT_EQ(f, c.dump) << c.text;
    }
  }
  for (const Case& c : patches) {
    // The expected dump has "-, -" in spite of the EXACT_MATCH in the snippet, as the GLR stage
    // drops the option when a length follows. The fast stage keeps it, so that row cannot serve as
    // its expectation.
    if (std::string(c.text).find("REPLACE_TEXTUALLY") != std::string::npos) continue;
    std::string f = fast_or_empty(fast_tpp, c.text);
    if (!f.empty()) {
      EXPECT_EQ(f, c.dump) << c.text;
    }
  }
  // Spelled exactly as the dump prints it, since it is searched for and cut out as text.
  const std::string no_eval_bug = "NO_IF_EVAL_BUG(false)";
  for (const Case& c : files) {
    std::string f = fast_or_empty(fast_tp2, c.text);
    // In the LOAD row the expected dump shows a second NO_IF_EVAL_BUG(false) where the fast stage
    // keeps the LOAD, so removing the leading flag alone would not make the two equal.
    if (f.empty() || std::string(c.text).find("LOAD") != std::string::npos) continue;
    // Works on a copy, as the table row is constant and is still needed by the GLR test.
    std::string g = c.dump;
    // find gives the first occurrence, which is the leading flag. Each row of files contains it,
    // and a new row has to as well: with npos the erase below would throw.
    size_t p = g.find(no_eval_bug);
    // Takes the separator along when another flag follows: "[NO_IF_EVAL_BUG(false),
    // VERSION(~1.0~)]" has a comma after the flag, so two more characters go and
    // "[VERSION(~1.0~)]" is left. When the flag stands alone the next character is the bracket,
    // nothing extra is removed, and the list becomes "[]".
    g.erase(p, no_eval_bug.size() + (g[p + no_eval_bug.size()] == ',' ? 2 : 0));
    EXPECT_EQ(f, g) << c.text;
  }
}
