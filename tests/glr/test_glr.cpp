#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "core/exn.hpp"
#include "glr/grammars.hpp"
#include "tplang/glr/glr.hpp"
#include "tplang/glr/parsetables.hpp"
#include "support/console_capture.hpp"

namespace {

using Useract::sval_t;
namespace Pt = Parsetables;

// Values are texts in an arena; a value is its index, and each index is one
// owned copy. The callbacks check that no copy is used after it was consumed
// or released, so the live set at the end shows leaks and double releases.
struct Values {
  const Pt::parse_tables& t;
  bool wrapUnit = false;  // write unit reductions as A(x)
  std::vector<std::string> text;
  std::vector<bool> live;
  std::vector<std::string> reductions;
  std::vector<std::pair<std::string, std::string>> merges;
  int dups = 0;
  std::function<sval_t(sval_t, sval_t)> merge;  // default: keep a joined text
  std::function<void()> onMerge;
  std::function<bool(int)> keep;

  explicit Values(const Pt::parse_tables& tables) : t(tables) {}

  sval_t make(std::string s) {
    text.push_back(std::move(s));
    live.push_back(true);
    return text.size() - 1;
  }
  const std::string& use(sval_t v) {
    if (v >= live.size() || !live[v]) ADD_FAILURE() << "value " << v << " used when not owned";
    else live[v] = false;
    return text.at(v);
  }
  std::vector<std::string> liveTexts() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < live.size(); ++i)
      if (live[i]) out.push_back(text[i]);
    return out;
  }
  // Tokens of a space-separated input; terminal names index the tables,
  // each value is the token's text with its position ("n1", "+2", ...).
  glrtest::VecLexer lexer(const std::string& input) {
    std::vector<std::pair<int, sval_t>> toks;
    size_t pos = 0;
    std::istringstream in(input);
    std::string w;
    while (in >> w) {
      int k = int(std::find(t.termNames.begin(), t.termNames.end(), w) - t.termNames.begin());
      toks.push_back({k, make(w + std::to_string(++pos))});
    }
    return glrtest::VecLexer(t.termNames, toks, make("$"));
  }

  Useract::tUserActions actions() {
    Useract::tUserActions u;
    u.reductionAction = [this](int prod, sval_t* v) {
      int len = t.rhsLen[prod];
      std::string s;
      if (prod == t.finalProd) {
        s = use(v[0]);
        use(v[1]);
      } else if (len == 1 && !wrapUnit) {
        s = use(v[0]);
      } else {
        std::string args;
        for (int i = 0; i < len; ++i) args += (i ? " " : "") + use(v[i]);
        s = len == 1 ? t.nontermNames[t.lhsIndex[prod]] + "(" + args + ")" : "(" + args + ")";
      }
      reductions.push_back(s);
      return make(s);
    };
    auto dup = [this](int, sval_t v) {
      ++dups;
      return make(text.at(v));
    };
    u.duplicateTerminalValue = dup;
    u.duplicateNontermValue = dup;
    u.deallocateTerminalValue = [this](int, sval_t v) { use(v); };
    u.deallocateNontermValue = [this](int, sval_t v) { use(v); };
    u.mergeAlternativeParses = [this](int, sval_t a, sval_t b) {
      if (onMerge) onMerge();
      merges.push_back({text.at(a), text.at(b)});
      if (merge) return merge(a, b);
      std::string s = "{" + use(a) + " | " + use(b) + "}";
      return make(s);
    };
    u.keepNontermValue = [this](int nt, sval_t v) {
      if (!keep || keep(nt)) return true;
      use(v);  // a refused value is the callback's to dispose of
      return false;
    };
    return u;
  }
};

struct Outcome {
  bool ok = false;
  std::string result;
  std::string printed;
};

Outcome parse(Values& vals, const std::string& input, bool report = true) {
  Outcome r;
  auto lex = vals.lexer(input);
  Fixture::capture_stdout();
  {
    auto g = Glr::makeGLR(vals.t, vals.actions());
    g->reportErrors = report;
    sval_t res = 0;
    r.ok = Glr::glrParse(*g, lex, res);
    if (r.ok) r.result = vals.text.at(res);
  }
  r.printed = Fixture::captured_stdout();
  return r;
}

TEST(Glr, AmbiguousSumMergesInWorklistOrder) {
  Pt::parse_tables t = glrtest::build(glrtest::ambiguous_sum());
  Values vals(t);
  std::unique_ptr<Glr::tGlrParser> g;
  std::string summary;
  vals.onMerge = [&] { summary = Glr::stackSummary(*g); };
  auto lex = vals.lexer("n + n + n");
  g = Glr::makeGLR(t, vals.actions());
  sval_t res = 0;
  ASSERT_TRUE(Glr::glrParse(*g, lex, res));
  g.reset();
  // The path starting further right ("n2 + n3", from column 2) is reduced
  // before both paths from column 0, which keep their queue order.
  EXPECT_EQ(vals.reductions,
            (std::vector<std::string>{"n1", "n3", "(n1 +2 n3)", "n5", "(n3 +4 n5)",
                                      "((n1 +2 n3) +4 n5)", "(n1 +2 (n3 +4 n5))",
                                      "{((n1 +2 n3) +4 n5) | (n1 +2 (n3 +4 n5))}"}));
  // The value already on the link comes first, the new one second, and the
  // merge's result is what the parse goes on with.
  ASSERT_EQ(vals.merges.size(), 1u);
  EXPECT_EQ(vals.merges[0].first, "((n1 +2 n3) +4 n5)");
  EXPECT_EQ(vals.merges[0].second, "(n1 +2 (n3 +4 n5))");
  EXPECT_EQ(vals.text.at(res), "{((n1 +2 n3) +4 n5) | (n1 +2 (n3 +4 n5))}");
  // The graph at the merge: two tops; the node of the second "+" has two
  // links, shared nodes are printed once.
  EXPECT_EQ(summary,
            " (0: 5[1]-(4[1]-(2[1]-0[3]|5[1]-4[2]-2[1]-(rep:0[3]))|(rep:4[2])))"
            " (1: 2[1]-(rep:0[3]))");
  // Every copy the engine held was consumed or released exactly once.
  EXPECT_EQ(vals.liveTexts(), (std::vector<std::string>{vals.text.at(res)}));
}

TEST(Glr, ConflictFreeEntriesStayOnTheFastPath) {
  Pt::parse_tables t = glrtest::build(glrtest::ambiguous_sum());
  for (const char* input : {"n", "n + n"}) {
    Values vals(t);
    Outcome r = parse(vals, input);
    ASSERT_TRUE(r.ok) << input;
    EXPECT_TRUE(vals.merges.empty());
    // Only the two values of the final reduction are duplicated.
    EXPECT_EQ(vals.dups, 2) << input;
    EXPECT_EQ(vals.liveTexts(), (std::vector<std::string>{r.result}));
  }
}

TEST(Glr, WorklistOrdersByStartColumnThenOrdinalThenInsertion) {
  struct Case {
    std::vector<int> ordinals;  // S', S, A, B
    bool bListedFirst;
    std::vector<std::string> reductions;
  };
  const std::string A = "A(n1)", B = "B(n1)", SA = "S(A(n1))", SB = "S(B(n1))";
  for (const Case& c : std::vector<Case>{
           {{0, 1, 2, 3}, false, {A, SA, B, SB}},
           {{0, 1, 2, 3}, true, {A, SA, B, SB}},
           {{0, 3, 1, 2}, false, {A, B, SA, SB}},
           {{0, 3, 2, 1}, false, {B, A, SB, SA}}}) {
    Pt::parse_tables t = glrtest::build(glrtest::two_readings(c.ordinals, c.bListedFirst));
    Values vals(t);
    vals.wrapUnit = true;
    Outcome r = parse(vals, "n");
    ASSERT_TRUE(r.ok);
    std::vector<std::string> got(vals.reductions.begin(), vals.reductions.end() - 1);
    EXPECT_EQ(got, c.reductions) << c.ordinals[2] << c.ordinals[3] << c.bListedFirst;
    ASSERT_EQ(vals.merges.size(), 1u);
    // The reading of S reduced first is the one on the link.
    std::vector<std::string> s;
    for (const std::string& x : c.reductions)
      if (x[0] == 'S') s.push_back(x);
    EXPECT_EQ(vals.merges[0], std::make_pair(s[0], s[1]));
    EXPECT_EQ(vals.liveTexts(), (std::vector<std::string>{r.result}));
  }
}

TEST(Glr, ParseErrors) {
  Pt::parse_tables sum = glrtest::build(glrtest::ambiguous_sum());
  // Two readings that both shift end of input, into different states.
  Pt::parse_tables twoEnds = glrtest::build(
      {{"$", "n"},
       {"S' -> A $", "S' -> B $", "A -> n", "B -> n"},
       {"n:s1 A:2 B:3", "$:r2/r3", "$:s4", "$:s5", "", ""},
       {}});
  struct Case {
    const Pt::parse_tables* tables;
    const char* input;
    bool keepE;
    const char* printed;
    std::vector<std::string> left;  // values never given to the engine
  };
  for (const Case& c : std::vector<Case>{
           // The single parser dies: its state's expected terminals.
           {&sum, "n n", true,
            "In state 2, I expected one of these tokens:\n  [0] $\n  [2] +\n"
            "Parse error (state 2) at 'n'\n",
            {"n2", "$"}},
           // Every top dies after the conflict was followed.
           {&sum, "n + n + n n", true,
            "(expected-token info not available due to nondeterministic mode\n"
            "Parse error (state -1) at 'n'\n",
            {"n6", "$"}},
           // A fast-path reduction refused by keepNontermValue.
           {&sum, "n", false,
            "In state 2, I expected one of these tokens:\n  [0] $\n  [2] +\n"
            "Parse error (state 2) at '$'\n",
            {"$"}},
           {&twoEnds, "n", true, "parsing finished with 2 active parsers!\n", {}}}) {
    Values vals(*c.tables);
    if (!c.keepE) vals.keep = [](int) { return false; };
    Outcome r = parse(vals, c.input);
    EXPECT_FALSE(r.ok) << c.input;
    EXPECT_EQ(r.printed, c.printed) << c.input;
    EXPECT_EQ(vals.liveTexts(), c.left) << c.input;
    // The same failure without error output.
    Values quiet(*c.tables);
    if (!c.keepE) quiet.keep = [](int) { return false; };
    Outcome q = parse(quiet, c.input, false);
    EXPECT_FALSE(q.ok);
    if (c.tables == &sum) {
      EXPECT_EQ(q.printed, "") << c.input;
    }
  }
}

TEST(Glr, ProductionLengthLimit) {
  Pt::parse_tables t = glrtest::build(glrtest::ambiguous_sum());
  Values vals(t);
  t.rhsLen[1] = 30;
  EXPECT_NO_THROW(Glr::makeGLR(t, vals.actions()));
  t.rhsLen[1] = 31;
  Fixture::capture_stdout();
  try {
    Glr::makeGLR(t, vals.actions());
    ADD_FAILURE() << "accepted";
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "cannot continue");
  }
  EXPECT_EQ(Fixture::captured_stdout(),
            "Production 1 contains 31 right-hand side symbols,\n"
            "but the GLR core has been compiled with a limit of 30.\n"
            "Please adjust cMAX_RHSLEN and recompile the GLR core.\n");
}

// S -> A | B with A and B both 30 n's: the worklist reduces the longest
// allowed right-hand side twice and merges.
TEST(Glr, LongestProductionThroughTheWorklist) {
  std::string n30;
  for (int i = 0; i < 30; ++i) n30 += " n";
  glrtest::Grammar g{{"$", "n"}, {"S' -> S $", "S -> A", "S -> B", "A ->" + n30, "B ->" + n30},
                     {"n:s1 S:31 A:32 B:33"}, {}};
  for (int i = 1; i < 30; ++i) g.rows.push_back("n:s" + std::to_string(i + 1));
  g.rows.insert(g.rows.end(), {"$:r3/r4", "$:s34", "$:r1", "$:r2", ""});
  Pt::parse_tables t = glrtest::build(g);
  Values vals(t);
  Outcome r = parse(vals, n30);
  ASSERT_TRUE(r.ok) << r.printed;
  ASSERT_EQ(vals.merges.size(), 1u);
  EXPECT_EQ(vals.merges[0].first.substr(0, 8), "(n1 n2 n");
  EXPECT_EQ(vals.merges[0].first.substr(vals.merges[0].first.size() - 5), " n30)");
  EXPECT_EQ(vals.liveTexts(), (std::vector<std::string>{r.result}));
}

// Counts owned copies instead of tracking each one, for long inputs.
struct Counting {
  long live = 0, released = 0, merges = 0;
  std::function<sval_t(int, sval_t*)> reduce;
  const Pt::parse_tables* t = nullptr;
  Useract::tUserActions actions() {
    Useract::tUserActions u;
    u.reductionAction = [this](int prod, sval_t* v) {
      live += 1 - t->rhsLen[prod];
      return reduce(prod, v);
    };
    u.duplicateTerminalValue = u.duplicateNontermValue = [this](int, sval_t v) {
      ++live;
      return v;
    };
    u.deallocateTerminalValue = u.deallocateNontermValue = [this](int, sval_t) {
      --live;
      ++released;
    };
    u.mergeAlternativeParses = [this](int, sval_t a, sval_t) {
      --live;
      ++merges;
      return a;
    };
    u.keepNontermValue = [](int, sval_t) { return true; };
    return u;
  }
};

TEST(Glr, DeepInputNeedsNoDeepNativeStack) {
  // A 100,000-element right-recursive list: the stack holds every element
  // before the first reduction; with a stray token at the end the whole
  // stack is released when the parse fails.
  Pt::parse_tables list = glrtest::build(glrtest::right_list());
  for (bool bad : {false, true}) {
    const int n = 100000;
    std::vector<std::pair<int, sval_t>> toks(n, {1, 1});
    if (bad) toks.push_back({2, 1});
    Counting c;
    c.t = &list;
    c.live = long(toks.size()) + 1;
    c.reduce = [](int prod, sval_t* v) { return prod == 1 ? v[1] + 1 : prod == 2 ? 1 : v[0]; };
    glrtest::VecLexer lex(list.termNames, toks, 0);
    bool ok = false;
    sval_t res = 0;
    Fixture::capture_stdout();
    glrtest::run_on_small_stack([&] {
      auto g = Glr::makeGLR(list, c.actions());
      ok = Glr::glrParse(*g, lex, res);
    });
    std::string printed = Fixture::captured_stdout();
    EXPECT_EQ(ok, !bad);
    if (bad) {
      EXPECT_EQ(c.released, n);
      EXPECT_EQ(c.live, 2);  // the stray token and end of input were never shifted
      EXPECT_NE(printed.find("Parse error (state 1) at 'x'"), std::string::npos);
    } else {
      EXPECT_EQ(res, sval_t(n));
      EXPECT_EQ(c.live, 1);
    }
  }

  // 10,000 brackets around an ambiguous sum: the engine forks and merges at
  // the bottom of a deep stack; without the last bracket the parse fails at
  // end of input and the deep stack is released.
  Pt::parse_tables parens = glrtest::build(glrtest::ambiguous_parens());
  for (bool bad : {false, true}) {
    const int depth = 10000;
    std::vector<std::pair<int, sval_t>> toks(depth, {3, 1});
    for (int k : {1, 2, 1, 2, 1}) toks.push_back({k, 1});
    toks.insert(toks.end(), bad ? depth - 1 : depth, {4, 1});
    Counting c;
    c.t = &parens;
    c.live = long(toks.size()) + 1;
    c.reduce = [](int prod, sval_t* v) { return prod == 2 ? v[1] + 1 : prod == 3 ? 0 : v[0]; };
    glrtest::VecLexer lex(parens.termNames, toks, 0);
    bool ok = false;
    sval_t res = 0;
    Fixture::capture_stdout();
    glrtest::run_on_small_stack([&] {
      auto g = Glr::makeGLR(parens, c.actions());
      ok = Glr::glrParse(*g, lex, res);
    });
    Fixture::captured_stdout();
    EXPECT_EQ(ok, !bad);
    EXPECT_EQ(c.merges, 1);
    EXPECT_EQ(c.live, bad ? 1 : 1);  // end of input, or the result
    if (!bad) {
      EXPECT_EQ(res, sval_t(depth));
    }
  }
}

}  // namespace
