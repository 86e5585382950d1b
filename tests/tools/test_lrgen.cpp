/*
 * Checks the parser generator from two sides. The LrgenRun tests start the lrgen executable
 * through the shell, in a temporary directory, and judge it by exit status, stderr text and the
 * files it leaves. The other tests use parsers and tables generated from the test grammars
 * beforehand: the LR ones are fed by word lexers and compared by the value they return, the GLR
 * ones are inspected as tables or run through Glr::glrParse. A GLR run needs tables that went
 * through build_table and a lexer already standing on its first token.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ambig_glr.hpp"  // generated from grammars/ambig.y
#include "lalr.hpp"       // generated from grammars/lalr.y
#include "order_glr.hpp"  // generated from grammars/order.y
#include "support/file_helpers.hpp"
#include "tools/calc_words.hpp"
#include "tplang/glr/glr.hpp"

namespace fs = std::filesystem;

namespace {

using Fixture::read_file;
using Fixture::write_file;

struct run_result {
  int status;
  std::string err;
};

// gtest makes a new fixture object for each TEST_F, so each test has its own Temp_dir object.
// Within a test the directory is shared, and a later run to the same output stem overwrites the
// files of the earlier one.
class LrgenRun : public ::testing::Test {
 protected:
  Fixture::Temp_dir tmp;
  fs::path dir = tmp.path();

  // Builds one shell command line from args, with stderr redirected to a file that the shell
  // truncates first, so err holds the messages of this run alone. stdout is not captured.
  run_result lrgen(const std::string& args) {
    std::string cmd = std::string(LRGEN_EXE) + " " + args + " 2>" + (dir / "stderr").string();
    int st = std::system(cmd.c_str());
    // system() gives a wait status, not an exit code, so the code has to be taken out with
    // WEXITSTATUS. A shell ended by a signal yields -1, which matches none of the codes 0, 1 and 2
    // that the tests expect.
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_file(dir / "stderr")};
  }
  std::string grammar(const std::string& name) { return std::string(LRGEN_GRAMMARS) + "/" + name; }
};

std::string calc(const std::string& text) {
  auto lx = Test_grammar::calc_lexer(text);
  return Calc::main(lx);
}

TEST(Lrgen, LalrGrammarThatIsNotSlrParses) {
  auto lx = Test_grammar::word_lexer<Lalr::token>{
      "* * a = * b",
      [](std::string_view w) {
        if (w == "*") return Lalr::token{Lalr::T_STAR};
        if (w == "=") return Lalr::token{Lalr::T_EQ};
        return Lalr::make_ID(std::string(w));
      },
      Lalr::token{Lalr::T_EOF}};
  EXPECT_EQ(Lalr::top(lx), "assign(**a,*b)");
  // The same lexer serves the second parse: besides the new text, pos has to go back to 0, or
  // reading would go on from the offset where the first input ended.
  lx.text = "* c";
  lx.pos = 0;
  EXPECT_EQ(Lalr::top(lx), "value(*c)");
}

TEST(Lrgen, PrecedenceAndAssociativityGroupExpressions) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"1 + 2 * 3", "(1+(2*3))"},
      {"1 * 2 + 3", "((1*2)+3)"},
      {"1 - 2 - 3", "((1-2)-3)"},
      {"1 / 2 * 3", "((1/2)*3)"},
      {"2 ^ 3 ^ 4", "(2^(3^4))"},
      {"2 * 3 ^ 4", "(2*(3^4))"},
      {"- 1 ^ 2", "((-1)^2)"},   // %prec UMINUS binds tighter than ^
      {"- 1 - 2", "((-1)-2)"},
      {"1 < 2 + 3", "(1<(2+3))"},
      {"( 1 + 2 ) * 3", "((1+2)*3)"},
  };
  for (auto& c : cases) EXPECT_EQ(calc(c.in), c.out) << c.in;
  // LT is nonassociative: a chain is a syntax error.
  EXPECT_THROW(calc("1 < 2 < 3"), Parsing::Parse_error);
}

TEST(Lrgen, EntryPointsShareOneTable) {
  auto lx = Test_grammar::calc_lexer("1 + 2 , 3 , 4 * 5");
  EXPECT_EQ(Calc::list(lx), (std::vector<std::string>{"(1+2)", "3", "(4*5)"}));
  // The other entry does not accept a list.
  EXPECT_THROW(calc("1 , 2"), Parsing::Parse_error);
  EXPECT_EQ(calc("1 + 2"), "(1+2)");
}

TEST_F(LrgenRun, ReduceReduceConflictOfAnLr1GrammarIsReported) {
  auto r = lrgen("--yacc " + (dir / "lr1").string() + " " + grammar("lr1.y"));
  // Status 1 stands for a grammar that was refused; a bad command line gives 2, as the --parts
  // cases further down show.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("0 shift/reduce and 2 reduce/reduce conflicts, expected 0 and 0"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("reduce/reduce conflict on D between rule 6 (x -> C) and rule 7 (y -> C)"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("reduce/reduce conflict on E"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "lr1.cpp"));

  // Declared, the same conflicts are accepted and land in the report.
  std::string text = read_file(grammar("lr1.y"));
  write_file(dir / "lr1.y", "%expect-rr 2\n" + text);
  r = lrgen("--yacc " + (dir / "lr1").string() + " --report " + (dir / "lr1.report").string() + " " +
            (dir / "lr1.y").string());
  EXPECT_EQ(r.status, 0) << r.err;
  std::string rep = read_file(dir / "lr1.report");
  EXPECT_NE(rep.find("reduce/reduce conflict on D"), std::string::npos) << rep;
  EXPECT_NE(rep.find("0 shift/reduce and 2 reduce/reduce conflicts"), std::string::npos) << rep;
  EXPECT_TRUE(fs::exists(dir / "lr1.cpp"));
}

TEST_F(LrgenRun, ShiftReduceConflictsAndPrecedenceDecisionsAreReported) {
  auto r = lrgen("--yacc " + (dir / "ifelse").string() + " --report " + (dir / "r").string() + " " +
                 grammar("ifelse.y"));
  EXPECT_EQ(r.status, 0) << r.err;
  std::string rep = read_file(dir / "r");
  EXPECT_NE(rep.find("shift/reduce conflict on ELSE"), std::string::npos) << rep;
  EXPECT_NE(rep.find("chose shift"), std::string::npos) << rep;
  EXPECT_NE(rep.find("1 shift/reduce and 0 reduce/reduce conflicts"), std::string::npos) << rep;

  // Without the declaration the build fails.
  std::string text = read_file(grammar("ifelse.y"));
  // The 9 is the length of "%expect 1". Should the grammar lose that text, find returns npos and
  // replace throws std::out_of_range, so the test cannot go on with an unchanged grammar.
  text.replace(text.find("%expect 1"), 9, "");
  write_file(dir / "ifelse.y", text);
  r = lrgen("--yacc " + (dir / "ifelse").string() + " " + (dir / "ifelse.y").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("1 shift/reduce and 0 reduce/reduce conflicts, expected 0 and 0"), std::string::npos);

  r = lrgen("--yacc " + (dir / "calc").string() + " --report " + (dir / "c").string() + " " + grammar("calc.y"));
  EXPECT_EQ(r.status, 0) << r.err;
  rep = read_file(dir / "c");
  // The search stops at "(to state" so that the state number stays out of the test. The rule
  // numbers in the lines below are part of the expected text, so a change to the rules of calc.y
  // can change these strings.
  EXPECT_NE(rep.find("on TIMES between shift (to state"), std::string::npos) << rep;
  EXPECT_NE(rep.find("and rule 7 (expr -> expr PLUS expr): shift (higher precedence)"), std::string::npos);
  EXPECT_NE(rep.find("and rule 7 (expr -> expr PLUS expr): reduce (left associative)"), std::string::npos);
  EXPECT_NE(rep.find("and rule 11 (expr -> expr POW expr): shift (right associative)"), std::string::npos);
  EXPECT_NE(rep.find("and rule 12 (expr -> expr LT expr): error (nonassociative)"), std::string::npos);
}

TEST_F(LrgenRun, OutputIsTheSameOnEveryRun) {
  for (const char* g : {"calc.y", "nest.y", "lr1.y"}) {
    std::string args = "--yacc " + (dir / "out").string() + " --report " + (dir / "rep").string() + " ";
    std::string text = read_file(grammar(g));
    if (std::string(g) == "lr1.y") {
      write_file(dir / "lr1.y", "%expect-rr 2\n" + text);
      args += (dir / "lr1.y").string();
    } else {
      args += grammar(g);
    }
    ASSERT_EQ(lrgen(args).status, 0) << g;
    // The outputs are read into memory before the second run writes over them. Both runs use the
    // same stem, since #line directives in the output name the file and another stem would differ
    // for that reason alone.
    std::string h1 = read_file(dir / "out.hpp"), c1 = read_file(dir / "out.cpp"), r1 = read_file(dir / "rep");
    ASSERT_EQ(lrgen(args).status, 0) << g;
    EXPECT_EQ(h1, read_file(dir / "out.hpp")) << g;
    EXPECT_EQ(c1, read_file(dir / "out.cpp")) << g;
    EXPECT_EQ(r1, read_file(dir / "rep")) << g;
  }
}

TEST_F(LrgenRun, GrammarFaultsNameTheFileAndLine) {
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"%namespace N\n%token A\n%%\ns : A b ;\n", "g.y:4: symbol b is used but is not defined"},
      {"%namespace N\n%token <int> A\n%type <int> s\n%%\ns : A { $$ = $2; } ;\n", "g.y:5: $2 is outside the rule"},
      {"%namespace N\n%token A\n%%\ns : A { $$ = 1; } ;\n", "g.y:4: $$ used but s has no type"},
      {"%namespace N\n%token A B\n%type <int> s\n%%\ns : A { $$ = $1; } ;\n", "g.y:5: $1 refers to A, which has no type"},
      {"%namespace N\n%token A\n%%\ns : A error ;\n", "g.y:4: a grammar that uses the error token names its end-of-input token with %eof"},
      {"%namespace N\n%token A\n%token A\n%%\ns : A ;\n", "g.y:3: token A declared twice"},
      {"%namespace N\n%token A\n%%\ns : A %prec A ;\n", "g.y:4: %prec A: the token has no precedence"},
      {"%namespace N\n%token A\n%%\ns : A\n", "missing ';' at the end of the rules of s"},
      {"%namespace N\n%token A\n%%\ns : A { x ;\n", "g.y:4: unterminated code block"},
      {"%namespace N\n%token <int> A\n%type <long> s\n%%\ns : A ;\n", "g.y:5: rule of s needs an action: $1 has another type"},
      {"%token A\n%%\ns : A ;\n", "the grammar needs a %namespace"},
  };
  for (auto& c : cases) {
    write_file(dir / "g.y", c.text);
    auto r = lrgen("--yacc " + (dir / "g").string() + " " + (dir / "g.y").string());
    EXPECT_EQ(r.status, 1) << c.text;
    // Messages are looked for as a substring, which lets a directory stand before g.y. The number
    // after it counts lines from 1: in the first case b stands after three newlines, hence g.y:4.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.text << "\n" << r.err;
    EXPECT_FALSE(fs::exists(dir / "g.cpp")) << c.text;
  }
}

TEST_F(LrgenRun, ActionsKeepCharacterLiteralsAndDigitSeparatorsApart) {
  // u8'a' is a character literal, 1'000 a number; the braces and dollars in
  // literals belong to the code, not to the grammar.
  const std::string action = "$$ = 1'000 + (u8'a' == 'a') + (c == '}') + sizeof(\"$1 }\");";
  // The second alternative A A shows whether the first block ended where it should: if the scanner
  // took the quote in 1'000 for the start of a literal, or counted the brace in '}', the rest of
  // the rule would be misread.
  write_file(dir / "g.y", "%namespace N\n%token <int> A\n%type <int> s\n%%\ns : A { char c = 'x'; " + action +
                              " }\n  | A A { $$ = $2; } ;\n");
  auto r = lrgen("--yacc " + (dir / "g").string() + " " + (dir / "g.y").string());
  ASSERT_EQ(r.status, 0) << r.err;
  std::string code = read_file(dir / "g.cpp");
  // $$ becomes yyres, while the $1 inside the string literal stays as it is.
  EXPECT_NE(code.find("yyres = 1'000 + (u8'a' == 'a') + (c == '}') + sizeof(\"$1 }\");"), std::string::npos) << code;
  EXPECT_NE(code.find("// s: A A"), std::string::npos);
}

// Words of the ambiguous grammar of grammars/ambig.y for the GLR engine.
class ambig_lexer : public Lexerint::tLexerInt {
 public:
  explicit ambig_lexer(std::vector<std::string> w) : words_(std::move(w)) {}
  // Publishes one token through tokType and sval. At the end of the words next_ stays put, so
  // further calls go on giving T_EOF.
  void getToken() override {
    if (next_ == words_.size()) {
      tokType = Ambig::T_EOF;
      sval = 0;
      return;
    }
    const std::string& w = words_[next_++];
    sval = 0;
    if (w == "+") tokType = Ambig::T_PLUS;
    else if (w == "*") tokType = Ambig::T_TIMES;
    else {
      tokType = Ambig::T_NUM;
      sval = Ambig::sval_NUM(w);
    }
  }
  std::string tokenDesc() override { return "token"; }
  std::string tokenKindDesc(int k) override { return std::to_string(k); }

 private:
  std::vector<std::string> words_;
  size_t next_ = 0;
};

// build_table runs once, on first use, inside the initialiser of the static. The returned
// reference stays valid for the rest of the tests, so the parsers made from it can share one
// table.
const Parsetables::parse_tables& ambig_tables() {
  static Parsetables::parse_tables t = [] {
    auto x = Ambig::tables();
    Parsetables::build_table(x);
    return x;
  }();
  return t;
}

TEST(LrgenGlr, TablesAreFullAndConsistent) {
  Parsetables::parse_tables t = Ambig::tables();
  EXPECT_EQ(t.termCount, 4);
  EXPECT_EQ(t.nontermCount, 3);
  EXPECT_EQ(t.prodCount, 5);
  // Every cell is stored: rows x columns, four bytes each.
  EXPECT_EQ(t.encodedActions.size(), size_t(t.stateCount) * 4 * 4);
  EXPECT_EQ(t.encodedGotos.size(), size_t(t.stateCount) * 3 * 4);
  EXPECT_EQ(t.termNames, (std::vector<std::string>{"EOF", "PLUS", "TIMES", "NUM"}));
  EXPECT_EQ(t.nontermNames, (std::vector<std::string>{"__EarlyStartSymbol", "top", "e"}));
  // Production 0 belongs to the start symbol and has 2 symbols (top and the end of input); then
  // come top -> e with 1, the two binary rules with 3 and the number with 1.
  EXPECT_EQ(t.rhsLen, (std::vector<int32_t>{2, 1, 3, 3, 1}));
  EXPECT_EQ(t.lhsIndex, (std::vector<int32_t>{0, 1, 2, 2, 2}));
  EXPECT_EQ(t.finalProd, 0);
  // top -> e puts e before top; nothing constrains the start symbol (end of
  // input follows top), so declaration order puts it first.
  EXPECT_EQ(t.nontermOrdinal, (std::vector<int32_t>{0, 2, 1}));
  Parsetables::build_table(t);
  // Entry symbols are stored shifted by one, terminal k as k + 1, which leaves 0 for the start
  // state that no symbol leads into.
  EXPECT_EQ(t.stateEntrySymbol[0], 0);
  // The three open cells each hold one shift and one reduction.
  EXPECT_EQ(t.ambigListLen, 9);
  int lists = 0;
  for (int s = 0; s < t.stateCount; ++s)
    for (int a = 0; a < t.termCount; ++a) {
      int32_t code = Parsetables::getActionEntry(t, s, a);
      // Codes above stateCount stand for an ambiguity list; plain cells lie at or below it and are
      // passed over.
      if (code <= t.stateCount) continue;
      ++lists;
      int i = Parsetables::decodeAmbigAction(t, code);
      EXPECT_EQ(t.ambigLists[size_t(i)], 2);
      EXPECT_TRUE(Parsetables::isShiftAction(t, t.ambigLists[size_t(i) + 1]));
      EXPECT_TRUE(Parsetables::isReduceAction(t.ambigLists[size_t(i) + 2]));
    }
  EXPECT_EQ(lists, 3);
  // A shift enters a state whose entry symbol is the shifted terminal.
  int32_t code = Parsetables::getActionEntry(t, 0, Ambig::T_NUM);
  ASSERT_TRUE(Parsetables::isShiftAction(t, code));
  EXPECT_EQ(t.stateEntrySymbol[size_t(Parsetables::decodeShift(code))], Ambig::T_NUM + 1);
}

TEST(LrgenGlr, ReductionOrderPutsCoveredNonterminalsFirst) {
  Parsetables::parse_tables t = Order::tables();
  ASSERT_EQ(t.nontermNames, (std::vector<std::string>{"__EarlyStartSymbol", "s", "u", "p", "w", "q"}));
  // q before p (p -> w q, w nullable), p before s (s -> p u, u nullable);
  // among the free ones the first declared goes first.
  EXPECT_EQ(t.nontermOrdinal, (std::vector<int32_t>{0, 5, 1, 4, 2, 3}));
}

TEST(LrgenGlr, AmbiguousInputMergesBothReadings) {
  std::vector<std::string> merged;
  Useract::tUserActions u = Ambig::user_actions();
  // Called when two readings meet over the same nonterminal. Both texts are copied out before
  // fresh is released, and the returned on_link is the value that lives on, so it must not be
  // released here.
  u.mergeAlternativeParses = [&](int nt, Useract::sval_t on_link, Useract::sval_t fresh) {
    EXPECT_EQ(nt, Ambig::N_e);
    merged.push_back(Ambig::yyglr::peek<std::string>(on_link) + " " + Ambig::yyglr::peek<std::string>(fresh));
    Ambig::release_nonterm(nt, fresh);
    return on_link;
  };
  auto g = Glr::makeGLR(ambig_tables(), u);
  ambig_lexer lx({"1", "+", "2", "+", "3"});
  // glrParse starts from the current token, so the first one is fetched here.
  lx.getToken();
  Useract::sval_t result = 0;
  ASSERT_TRUE(Glr::glrParse(*g, lx, result));
  ASSERT_EQ(merged.size(), 1u);
  std::string kept = Ambig::result(result);
  EXPECT_TRUE(merged[0] == "((1+2)+3) (1+(2+3))" || merged[0] == "(1+(2+3)) ((1+2)+3)") << merged[0];
  // The kept reading comes first in merged[0], since the callback wrote on_link first and returned
  // it. With "((1+2)+3)" kept, the first 9 characters of the record must be that text.
  EXPECT_EQ(merged[0].substr(0, kept.size()), kept);

  // Precedence still settles TIMES over TIMES: one reading, no merge.
  merged.clear();
  auto g2 = Glr::makeGLR(ambig_tables(), u);
  ambig_lexer lx2({"1", "*", "2", "*", "3"});
  lx2.getToken();
  ASSERT_TRUE(Glr::glrParse(*g2, lx2, result));
  EXPECT_TRUE(merged.empty());
  EXPECT_EQ(Ambig::result(result), "((1*2)*3)");
}

TEST_F(LrgenRun, GlrTablesRefuseReduceReduceConflicts) {
  std::string text = read_file(grammar("lr1.y"));
  write_file(dir / "lr1.y", "%expect-rr 2\n" + text);
  auto r = lrgen("--glr " + (dir / "lr1").string() + " " + (dir / "lr1.y").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("2 reduce/reduce conflicts, which the GLR tables cannot hold"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "lr1.cpp"));

  // The GLR output is as stable as the LR output.
  std::string args = "--glr " + (dir / "out").string() + " " + grammar("ambig.y");
  ASSERT_EQ(lrgen(args).status, 0);
  std::string h = read_file(dir / "out.hpp"), c = read_file(dir / "out.cpp");
  ASSERT_EQ(lrgen(args).status, 0);
  EXPECT_EQ(h, read_file(dir / "out.hpp"));
  EXPECT_EQ(c, read_file(dir / "out.cpp"));
}

TEST_F(LrgenRun, SplitActionsAreTheActionsOfOneFile) {
  // Lines of a file without its #line directives, which name the file.
  auto code = [](const std::string& text) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
      size_t j = text.find('\n', i);
      if (j == std::string::npos) j = text.size();
      std::string l = text.substr(i, j - i);
      if (l.rfind("#line ", 0) != 0) lines.push_back(l);
      i = j + 1;
    }
    return lines;
  };
  // Gives the tail of v from first on, or an empty vector if first is missing. Two empty tails
  // would compare equal, which is why the marker is asserted to be in one before the comparison.
  auto from = [](const std::vector<std::string>& v, const std::string& first) {
    auto it = std::find(v.begin(), v.end(), first);
    return std::vector<std::string>(it, v.end());
  };
  ASSERT_EQ(lrgen("--glr " + (dir / "one").string() + " " + grammar("ambig.y")).status, 0);
  ASSERT_EQ(lrgen("--glr " + (dir / "split").string() + " --parts 3 " + grammar("ambig.y")).status, 0);
  const auto one = code(read_file(dir / "one.cpp")), split = code(read_file(dir / "split.cpp"));
  // The tables stay in the main file, unchanged.
  const std::string tables = "const int32_t yyaction_cells[] = {";
  ASSERT_NE(std::find(one.begin(), one.end(), tables), one.end());
  EXPECT_EQ(from(one, tables), from(split, tables));
  // Every action of the one file is in exactly one part, in order.
  std::vector<std::string> actions, parts;
  bool in = false;
  for (const auto& l : one) {
    // Collecting starts at the first action other than yyact_0 and, once on, lasts until the
    // yyactions table. The parenthesis in "yyact_0(" limits the exception to that one function.
    if (l.rfind("sval_t yyact_", 0) == 0 && l.rfind("sval_t yyact_0(", 0) != 0) in = true;
    if (l.rfind("sval_t (*const yyactions", 0) == 0) break;
    if (in && !l.empty()) actions.push_back(l);
  }
  for (int k = 1; k <= 3; ++k) {
    const auto part = code(read_file(dir / ("split_act" + std::to_string(k) + ".cpp")));
    bool body = false;
    for (const auto& l : part) {
      if (l.rfind("sval_t yyact_", 0) == 0) body = true;
      if (l.rfind("}  // namespace", 0) == 0) body = false;
      if (body && !l.empty()) parts.push_back(l);
    }
    EXPECT_NE(std::find(part.begin(), part.end(), "namespace Ambig::yyact {"), part.end()) << k;
  }
  ASSERT_FALSE(actions.empty());
  // The rule comments sit between the functions in both.
  std::erase_if(actions, [](const std::string& l) { return l.rfind("// ", 0) == 0; });
  std::erase_if(parts, [](const std::string& l) { return l.rfind("// ", 0) == 0; });
  EXPECT_EQ(actions, parts);
  EXPECT_FALSE(fs::exists(dir / "split_act4.cpp"));

  // Bad values of --parts are faults of the command line, not of the grammar: the status is 2 and,
  // as checked below, no bad.cpp appears.
  for (const char* bad : {"0", "x", "-1", "100"})
    EXPECT_EQ(lrgen("--glr " + (dir / "bad").string() + " --parts " + bad + " " + grammar("ambig.y")).status, 2)
        << bad;
  EXPECT_EQ(lrgen("--glr " + (dir / "bad").string() + " " + grammar("ambig.y") + " --parts").status, 2);
  EXPECT_FALSE(fs::exists(dir / "bad.cpp"));
}

}  // namespace

// Stands outside the unnamed namespace but still sees LrgenRun, because both are in the same
// source file.
TEST_F(LrgenRun, DeclaredTableSizesAndLongestRuleAreChecked) {
  const std::string text = read_file(grammar("ambig.y"));
  auto run_with = [&](const std::string& decl) {
    write_file(dir / "ambig.y", decl + "\n" + text);
    return lrgen("--glr " + (dir / "ambig_glr").string() + " " + (dir / "ambig.y").string());
  };
  // 4 terminals; __EarlyStartSymbol, top and e; production 0 and four rules.
  auto r = run_with("%expect-size 4 3 5\n%max-rhs 3");
  EXPECT_EQ(r.status, 0) << r.err;
  r = run_with("%expect-size 4 3 6");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("4 terminals, 3 nonterminals and 5 productions, expected 4, 3 and 6"), std::string::npos)
      << r.err;
  // The limit is inclusive: 3 passed above for the three-symbol rules of e, 2 does not.
  r = run_with("%max-rhs 2");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a rule of e has 3 symbols, more than the 2 of %max-rhs"), std::string::npos) << r.err;
}
