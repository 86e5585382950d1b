/*
 * Runs the Regex module against a table of first matches, then against focused tests for limits,
 * start positions, templates, replacement, splitting and quoting. Patterns are written with \( \)
 * and \| as operators and bare ( ) | { } as plain characters, so the C++ strings double their
 * backslashes. Two engines answer the same calls: PCRE2, and a matcher of the module's own for
 * loops whose body can match empty. One test therefore prints the answers of both engines as text
 * and compares them. Positions are byte offsets, and a match that fails is an empty optional,
 * while bad patterns, bad templates and exhausted limits raise Failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exn.hpp"
#include "core/regex.hpp"

using namespace std::string_literals;

namespace {

// One row: the first match of pat in text (search from 0). start -1 means no
// match; groups lists the whole match then each group, "~" for a group that
// took no part.
struct Row {
  const char* what;
  // Pattern and text are std::string, so rows written with the s suffix keep an embedded NUL and
  // the bytes after it.
  std::string pat;
  bool fold;
  std::string text;
  int start;
  // Holds one entry more than the pattern has groups. It stays empty in rows without a match,
  // where it is not read.
  std::vector<std::string> groups;
};

// Example of a row: \(ab\|c\)*d on "abcd" takes ab, then c, then d, so the whole match is "abcd"
// and group 1 keeps the last round, "c". A literal such as "\xff" "b" is split on purpose: a hex
// escape takes all hex digits that follow it, so "\xffb" would be one escape too large for a byte.
const std::vector<Row> rows = {
    {"groups", "\\(a\\)\\(b\\)", false, "xab", 1, {"ab", "a", "b"}},
    {"nested groups number by opening", "\\(a\\(b\\)\\)c", false, "abc", 0, {"abc", "ab", "b"}},
    {"group that took no part", "\\(a\\)?b", false, "b", 0, {"b", "~"}},
    {"repeated group keeps last round", "\\(ab\\|c\\)*d", false, "abcd", 0, {"abcd", "c"}},
    {"alternation", "ab\\|cd", false, "xcd", 1, {"cd"}},
    {"alternation is leftmost-first", "a\\|ab", false, "ab", 0, {"a"}},
    {"alternation inside a group", "x\\(a\\|bc\\)y", false, "xbcy", 0, {"xbcy", "bc"}},
    {"empty alternative", "a\\(\\|b\\)c", false, "ac", 0, {"ac", ""}},
    {"star", "a*", false, "aaab", 0, {"aaa"}},
    {"plus", "ca+t", false, "xcaaat", 1, {"caaat"}},
    {"stacked stars", "ba**", false, "baaa", 0, {"baaa"}},
    {"plus then question is greedy", "ba+?", false, "baaa", 0, {"baaa"}},
    {"question twice is greedy", "ba??", false, "ba", 0, {"ba"}},
    {"star then plus", "ba*+c", false, "bc", 0, {"bc"}},
    {"plus twice is plus", "ba++", false, "b", -1, {}},
    {"an empty round is rejected", "\\(\\)*", false, "", 0, {"", "~"}},
    {"an empty round after a full one is rejected", "\\(.*\\)+", false, "a", 0, {"a", "a"}},
    {"an empty round backtracks into its body", "\\(\\|.\\)+", false, "a", 0, {"a", "a"}},
    {"a group left unset by a rejected round does not match", "\\(\\)*\\1", false, "", -1, {}},
    {"a rejected round keeps the earlier rounds", "\\(a\\|b*\\)*c", false, "abc", 0, {"abc", "b"}},
    {"no round at all when each would be empty", "\\(a*\\)*", false, "b", 0, {"", "~"}},
    {"the first round of plus may be empty", "\\(a*\\)+", false, "b", 0, {"", ""}},
    {"plus twice is plus on a group too", "\\(\\)++", false, "", 0, {"", ""}},
    // Stacked operators over a group that can match empty apply one after
    // the other: the unchecked first round of + (or the body of ?) sets the
    // group, empty, where the loop stands; a * anywhere in the run leaves
    // only rejected empty rounds.
    {"plus then question sets the group of an empty round", "\\(\\)+?", false, "", 0, {"", ""}},
    {"question then plus sets the group of an empty round", "\\(\\)?+", false, "ab", 0, {"", ""}},
    {"an anchor group of an empty round is set at the loop", "x\\($\\)?+", false, "ax", 1, {"x", ""}},
    {"an anchor group that fails stays unset", "\\($\\)?+", false, "ab", 0, {"", "~"}},
    {"a stacked run inside a group", "\\(\\(\\)?+\\)", false, "", 0, {"", "", ""}},
    {"an empty alternative of a stacked run", "\\(x\\|\\)+?", false, "ab", 0, {"", ""}},
    {"a stacked run still takes the full rounds", "\\(x\\|\\)+?a", false, "xxa", 0, {"xxa", "x"}},
    {"a star in a stacked run rejects the empty round", "\\(\\)?*", false, "", 0, {"", "~"}},
    {"empty rounds of a reference are rejected", "\\(\\)\\(\\1\\)*", false, "", 0, {"", "", "~"}},
    {"a reference loop still repeats", "\\(ab\\)x\\1*", false, "abxababa", 0, {"abxabab", "ab"}},
    {"empty rounds under case folding", "\\(\\|A\\)+", true, "a", 0, {"a", "a"}},
    {"star on an anchor matches nothing", "x^*", false, "x", 0, {"x"}},
    {"plus on an anchor is the anchor", "a\\b+", false, "ab a", 3, {"a"}},
    {"operator with nothing before is literal", "*a", false, "x*a", 1, {"*a"}},
    {"operator after a group opening is literal", "\\(+a\\)", false, "+a", 0, {"+a", "+a"}},
    {"quantified group", "\\(ab\\)*c", false, "ababc", 0, {"ababc", "ab"}},
    {"class", "[a-c]+", false, "xabcd", 1, {"abc"}},
    {"class with ] first", "[]a]+", false, "x]a]b", 1, {"]a]"}},
    {"complement with ] first", "[^]a]+", false, "]]xy]", 2, {"xy"}},
    {"dash before ] is literal", "[a-]+", false, "x-a-", 1, {"-a-"}},
    {"reversed range is empty", "[z-a]", false, "az-", -1, {}},
    {"specials inside a class", "[.*\\]+", false, "ab.*\\", 2, {".*\\"}},
    {"complement matches LF", "[^a]", false, "a\n", 1, {"\n"}},
    {"dot skips LF", "a.c", false, "a\nc abc", 4, {"abc"}},
    {"dot takes NUL and high bytes", "a..b", false, "a\0\xff" "b"s, 0, {"a\0\xff" "b"s}},
    {"^ after LF", "^b", false, "ab\nb", 3, {"b"}},
    {"^ not mid-line", "^b", false, "ab", -1, {}},
    {"$ before LF", "a$", false, "ba\nc", 1, {"a"}},
    {"^$ after a final LF", "^$", false, "ab\n", 3, {""}},
    {"$ does not pass a CR", "b$", false, "b\r\n", -1, {}},
    {"CR before $", "b\r$", false, "b\r\n", 0, {"b\r"}},
    {"^ inside an alternative", "x\\|^b", false, "a\nb", 2, {"b"}},
    {"quantified anchor", "^*a", false, "ba", 1, {"a"}},
    {"word boundary", "\\bcat\\b", false, "concat cats cat", 12, {"cat"}},
    {"Latin-1 letters are word bytes", "\\bx", false, "\xe9x x", 3, {"x"}},
    {"back reference", "\\(a+\\)b\\1", false, "aabaa", 0, {"aabaa", "aa"}},
    {"reference to an unmatched group fails", "\\(a\\)\\|b\\1", false, "b", -1, {}},
    {"reference to a missing group fails", "a\\2", false, "a", -1, {}},
    {"back reference compares bytes exactly", "\\(a\\)\\1", true, "aA", -1, {}},
    {"ASCII fold", "abc", true, "xABC", 1, {"ABC"}},
    {"no fold when case-sensitive", "abc", false, "ABC", -1, {}},
    {"Latin-1 fold", "\xc9t\xe9", true, "\xe9T\xc9", 0, {"\xe9T\xc9"}},
    {"fold range in a class", "[\xe0-\xe5]+", true, "x\xc3\xe1", 1, {"\xc3\xe1"}},
    {"fold before complement", "[^a]", true, "Ab", 1, {"b"}},
    {"times/divide signs do not fold", "\xd7", true, "\xf7", -1, {}},
    {"sharp s and y-umlaut do not fold", "\xdf", true, "\xff", -1, {}},
    {"fold ASCII class", "[a-c]+", true, "AbC", 0, {"AbC"}},
    {"NUL in pattern and text", "a\0b"s, false, "xa\0b"s, 1, {"a\0b"s}},
    {"NUL in a class", "[\0]"s, false, "ab\0"s, 2, {"\0"s}},
    {"bare ( ) | { } are literal", "(a|b){2}", false, "x(a|b){2}", 1, {"(a|b){2}"}},
    {"other escapes are the character", "\\.\\n\\{", false, "a.n{", 1, {".n{"}},
    {"final lone backslash is literal", "a\\", false, "xa\\", 1, {"a\\"}},
    {"digit after a reference is literal", "\\(a\\)\\10", false, "aa0", 0, {"aa0", "a"}},
    {"empty pattern", "", false, "abc", 0, {""}},
};

TEST(Regex, BehaviourTable) {
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto re = Regex::compile(r.pat, r.fold);
    auto m = Regex::search_forward(re, r.text);
    // A negative start is settled here, because the checks below dereference the match.
    if (r.start < 0) {
      EXPECT_FALSE(m.has_value());
      continue;
    }
    // ASSERT leaves the whole test, not just the row, so the rows after a failing one are not run.
    // EXPECT would go on to dereference an empty optional.
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->start(), r.start);
    // groups() leaves out the whole match, hence the + 1: \(a\)\(b\) has two groups and its row
    // lists three strings. The loop below indexes r.groups by group number, so the sizes must
    // agree first.
    ASSERT_EQ(m->groups() + 1, static_cast<int>(r.groups.size()));
    for (int g = 0; g <= m->groups(); ++g) {
      // A group that took no part differs from one that matched nothing: "~" expects start -1 and
      // Not_found from group(), whereas "" expects a group that is set and has empty text.
      if (r.groups[g] == "~") {
        EXPECT_FALSE(m->matched(g)) << "group " << g;
        EXPECT_EQ(m->start(g), -1);
        EXPECT_THROW(m->group(g), Not_found);
      } else {
        EXPECT_EQ(m->group(g), r.groups[g]) << "group " << g;
      }
    }
  }
}

TEST(Regex, SyntaxErrorsAreFailuresNamingThePattern) {
  // "[]" and "[^" are unclosed classes: a ] directly after the opening is a member of the class
  // and does not end it. "a\)b" closes a group that was not opened.
  for (std::string bad : {"[abc", "x\\(a", "a\\)b", "[^", "[]", "\\(a\\|b"}) {
    SCOPED_TRACE(bad);
    try {
      Regex::compile(bad);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      // The message carries the pattern in brackets of its own, so "[abc" has to appear as
      // "[[abc]".
      EXPECT_NE(f.message().find("[" + bad + "]"), std::string::npos) << f.message();
    }
  }
  std::string deep;
  // A thousand nested openings must come back as a Failure, not end the process.
  for (int i = 0; i < 1000; ++i) deep += "\\(";
  EXPECT_THROW(Regex::compile(deep), Failure);
}

TEST(Regex, MatchLimitIsAFailureNamingThePattern) {
  // The first needs our own matcher (its loop body can match empty), the
  // second runs on PCRE2.
  std::string text = std::string(40, 'a') + "cb";
  // A b stands only at the very end, after the c, so an attempt at 0 fails however the 40 a's are
  // cut into rounds. For \(a\|aa\)* there are more than a hundred million such cuts, and the limit
  // is met before the search can move on to the b that would match.
  for (std::string pat : {"\\(a*\\)*b", "\\(a\\|aa\\)*b"}) {
    SCOPED_TRACE(pat);
    try {
      Regex::search_forward(Regex::compile(pat), text);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_NE(f.message().find(pat), std::string::npos) << f.message();
    }
  }
}

TEST(Regex, StackedOperatorsDoNotNestLoops) {
  // Nested loops over the same bytes would backtrack until the match limit.
  struct Case {
    std::string pat, text;
  };
  // The only "_" is the first byte. The run of dots takes the whole text and has to back off to
  // nothing before the "_" can match, which gives the end 1 checked below.
  for (const Case& c : {Case{".**_", "_" + std::string(21, 'a')}, Case{".??*+_", "_" + std::string(9, 'a')}}) {
    SCOPED_TRACE(c.pat);
    auto re = Regex::compile(c.pat);
    auto m = Regex::search_forward(re, c.text);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->end(), 1);
    // From the end of the text, the starts among the a's all have to fail before 0 is reached. The
    // replacement likewise has to find nothing in the tail after its first match, so both calls
    // depend on failing quickly.
    EXPECT_EQ(Regex::search_backward(re, c.text)->start(), 0);
    EXPECT_EQ(Regex::global_replace(re, "-", c.text), "-" + c.text.substr(1));
  }
}

TEST(Regex, DeepBacktrackingOverALongTextDoesNotCrash) {
  // The loop takes 300000 rounds of one byte each before the c, so a matcher that used native
  // stack for each round could run out of it.
  std::string text(300000, 'a');
  text += 'c';
  auto m = Regex::string_match(Regex::compile("\\(a\\|b\\)*c"), text);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->end(), static_cast<int>(text.size()));
  // The same depth in our own matcher: one round per byte.
  std::string ab;
  for (int i = 0; i < 150000; ++i) ab += "ab";
  ab += 'c';
  // b* can match empty, which sends this pattern to the own matcher. The rounds alternate between
  // a and b, 300000 in all, and the last one before the c is a b, so group 1 ends as "b".
  m = Regex::string_match(Regex::compile("\\(a\\|b*\\)*c"), ab);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->end(), static_cast<int>(ab.size()));
  EXPECT_EQ(m->group(1), "b");
}

// Every answer of the module for one pattern on one text, as text.
std::string all_answers(const Regex::regexp& re, const std::string& s) {
  // Writes start and end of the whole match and of the groups. An unset group shows start -1, so
  // the text tells it from a group that matched empty.
  auto show = [](const std::optional<Regex::match_result>& m) {
    if (!m) return std::string("none");
    std::string r;
    for (int g = 0; g <= m->groups(); ++g) r += std::to_string(m->start(g)) + "," + std::to_string(m->end(g)) + " ";
    return r;
  };
  std::string out;
  // The bound includes s.size(), since the end of the text is a valid position where an empty
  // match can be found: "ab" gives three lines.
  for (size_t p = 0; p <= s.size(); ++p)
    out += show(Regex::search_forward(re, s, p)) + "| " + show(Regex::string_match(re, s, p)) + "| " +
           show(Regex::search_backward(re, s, p)) + "\n";
  try {
    out += Regex::global_replace(re, "<\\0\\1>", s);
  } catch (const Failure&) {
    // The template names group 1, which fails when a match leaves it unset or the pattern has no
    // group. The failure becomes part of the answer, so both engines must fail on the same input.
    out += "(unmatched group)";
  }
  for (auto piece : Regex::split_delim(re, s)) out += "[" + std::string(piece) + "]";
  return out;
}

TEST(Regex, OwnMatcherAgreesWithPcre2WhereBothApply) {
  struct Case {
    std::string pat;
    bool fold;
    std::string text;
  };
  // No loop here has a body that can match empty. Such a pattern would go to the own matcher
  // through compile as well, and the test would compare that matcher with itself.
  const std::vector<Case> cases = {
      {"\\(ab\\|c\\)*d", false, "xabcdabd"},
      {"\\(a\\|\\(b\\)\\)*", false, "abaab"},
      {"\\(a+\\)b\\1", false, "aabaaabaa"},
      {"\\(a\\)\\|b\\1", false, "bab"},
      {"\\(a\\|b\\2\\)\\(x\\)*", false, "axbxa"},
      {"^a\\|b$", false, "ab\nba\n"},
      {"\\bx.\\b", false, "x1 xy \xe9x"},
      {"[^]a-c]+?", false, "]abxyz"},
      {"\\(\xc9t\\)\\1", true, "\xe9T\xe9T \xe9t\xc9t"},
      {"a?b+c*", true, "xABBcC"},
      {"x\\3", false, "xx"},
      {"", false, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pat + " / " + c.text);
    // detail::compile_backtracking forces the own matcher, whereas compile chooses the engine from
    // the pattern.
    EXPECT_EQ(all_answers(Regex::compile(c.pat, c.fold), c.text),
              all_answers(Regex::detail::compile_backtracking(c.pat, c.fold), c.text));
  }
}

TEST(Regex, SearchFromAPositionSeesTheBytesBeforeIt) {
  std::string s = "ab b\nb";
  // The b at 1 follows an a, so there is no word boundary even though the search starts there.
  // Treating position 1 as the start of the text would wrongly give 1; the right answer is the b
  // at 3, after the blank.
  EXPECT_EQ(Regex::search_forward(Regex::compile("\\bb"), s, 1)->start(), 3);
  EXPECT_EQ(Regex::search_forward(Regex::compile("^b"), s, 1)->start(), 5);
  // A start equal to the length is allowed and finds the empty match at 6. One further raises
  // Invalid_argument instead of reporting no match.
  EXPECT_EQ(Regex::search_forward(Regex::compile(""), s, s.size())->start(), 6);
  EXPECT_FALSE(Regex::search_forward(Regex::compile("a"), s, 1));
  EXPECT_THROW(Regex::search_forward(Regex::compile("a"), s, s.size() + 1), Invalid_argument);
}

TEST(Regex, BackwardSearchAndAnchoredMatch) {
  auto ab = Regex::compile("ab*");
  std::string s = "abxabb";
  // Without a position the search begins at the end and steps back, so it finds the "abb" at 3
  // before the "ab" at 0.
  EXPECT_EQ(Regex::search_backward(ab, s)->start(), 3);
  EXPECT_EQ(Regex::search_backward(ab, s, 2)->start(), 0);
  // The match may run past the start position.
  auto m = Regex::search_backward(ab, s, 3);
  EXPECT_EQ(m->start(), 3);
  EXPECT_EQ(m->text(), "abb");
  EXPECT_FALSE(Regex::search_backward(Regex::compile("x"), s, 1));
  EXPECT_THROW(Regex::search_backward(ab, s, 7), Invalid_argument);

  // string_match tries the given position only. There is a b at 1, and it does not go on to the
  // match at 3.
  EXPECT_FALSE(Regex::string_match(ab, s, 1));
  m = Regex::string_match(ab, s, 3);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->end(), 6);
  // Anchored but not to the end; leftmost-first even so.
  EXPECT_EQ(Regex::string_match(Regex::compile("a\\|ab"), "abc")->end(), 1);
  EXPECT_EQ(Regex::string_match(Regex::compile("x*"), "abc", 3)->end(), 3);
}

TEST(Regex, AnEmptyFirstRoundOfAStackedRunSetsItsGroupWhereTheMatchIsAnchored) {
  // Position 8 is the LF. The group is set there, empty, and not at 0 where the text begins.
  auto m = Regex::string_match(Regex::compile("\\(\\)?+"), "abcdefgh\nijkl", 8);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start(1), 8);
  EXPECT_EQ(m->end(1), 8);
  // The text has no word bytes, so \b fails at 3, but the star in its run lets the pattern pass
  // with no round. The group after it is then set, empty, at the end of the text.
  m = Regex::string_match(Regex::compile("\\b+*\\(\\)+??"), ")).", 3);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->start(1), 3);
  EXPECT_EQ(m->end(1), 3);
  // The group takes part, so a template may name it.
  EXPECT_EQ(Regex::global_replace(Regex::compile("\\(\\)?+."), "\\0\\n\\1\\1", "ab"), "a\\nb\\n");
}

TEST(Regex, Templates) {
  auto re = Regex::compile("\\(a\\)\\(b\\)");
  EXPECT_EQ(Regex::global_replace(re, "[\\2\\1\\0\\\\\\n\\1\\1]", "xaby"), "x[baab\\\\naa]y");
  auto nine = Regex::compile("\\(a\\)\\(b\\)\\(c\\)\\(d\\)\\(e\\)\\(f\\)\\(g\\)\\(h\\)\\(i\\)");
  EXPECT_EQ(Regex::replace_first(nine, "\\9\\8\\7\\6\\5\\4\\3\\2\\1-\\0", "abcdefghi"), "ihgfedcba-abcdefghi");

  auto opt = Regex::compile("\\(a\\)\\|b");
  EXPECT_EQ(Regex::global_replace(opt, "<\\1>", "a"), "<a>");
  // The b alternative leaves group 1 unset, and naming it is a Failure, not empty text. The next
  // line names a group the pattern does not have, with the same result.
  EXPECT_THROW(Regex::global_replace(opt, "<\\1>", "b"), Failure);
  EXPECT_THROW(Regex::global_replace(opt, "\\3", "a"), Failure);
  // A group left unset by a rejected empty round is unmatched too.
  EXPECT_THROW(Regex::global_replace(Regex::compile("\\(\\)*"), "\\1", ""), Failure);
  // A final lone backslash fails only when a match needs the template.
  EXPECT_THROW(Regex::global_replace(opt, "x\\", "a"), Failure);
  EXPECT_EQ(Regex::global_replace(opt, "x\\", "c"), "c");

  auto m = Regex::search_forward(re, "zab");
  EXPECT_EQ(Regex::expand_template("\\2-\\0", *m), "b-ab");
}

TEST(Regex, GlobalReplacement) {
  struct Case {
    std::string pat, templ, text, want;
  };
  // An empty match copies one byte and moves on, and it may stand right after a full match. For x*
  // on "xab", the x gives "-", the empty match at 1 gives another, then a, "-", b and a last "-"
  // at the end: "--a-b-". Inserted text is not searched again, so "aaa" with "bb" gives six b's
  // and ends.
  const std::vector<Case> cases = {
      {"x*", "-", "abc", "-a-b-c-"},
      {"x*", "-", "xab", "--a-b-"},
      {"b*", "-", "abc", "-a--c-"},
      {"a", "bb", "aaa", "bbbbbb"},
      {"\0"s, "0", "a\0b\0"s, "a0b0"},
      {"^", ">", "a\nb\n", ">a\n>b\n>"},
      {"$", "<", "a\nb", "a<\nb<"},
      {"q", "z", "", ""},
      {"", "-", "", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pat + " / " + c.text);
    EXPECT_EQ(Regex::global_replace(Regex::compile(c.pat), c.templ, c.text), c.want);
  }
  EXPECT_EQ(Regex::replace_first(Regex::compile("a"), "b", "aaa"), "baa");
  EXPECT_EQ(Regex::global_replace(Regex::compile("abc", true), "x", "ABCabcAbC"), "xxx");
}

TEST(Regex, SubstituteWithACallbackThatMatchesMeanwhile) {
  auto re = Regex::compile("<\\([a-z]*\\)>");
  // The callback uses patterns with more groups, which must not disturb the
  // outer match.
  auto inner = Regex::compile("\\(.\\)\\(.\\)\\(.\\)\\(.\\)\\(.\\)\\(.\\)\\(.\\)\\(.\\)\\(.\\)\\(.\\)\\(.\\)\\(.\\)");
  auto out = Regex::global_substitute(
      re,
      [&](const Regex::match_result& m) {
        std::string g(m.group(1));
        // The result is dropped; the call only runs another match while the outer substitution is
        // under way.
        Regex::global_replace(inner, "\\2", "abcdefghijklmnop");
        // Each letter is doubled through \0\0, so "<ab>" becomes "[aabb]", and the empty group of
        // "<>" gives "[]".
        return "[" + Regex::global_replace(Regex::compile("[a-z]"), "\\0\\0", g) + "]";
      },
      "x<ab>y<>z<c>");
  EXPECT_EQ(out, "x[aabb]y[]z[cc]");
  EXPECT_EQ(Regex::substitute_first(re, [](const Regex::match_result& m) { return std::to_string(m.start()); },
                                    "<a><b>"),
            "0<b>");
}

TEST(Regex, Splitting) {
  using V = std::vector<std::string_view>;
  auto comma = Regex::compile(",");
  // split drops the empty piece before a leading delimiter and after a final one, but keeps those
  // in between. By the same rule ",," leaves a single empty piece.
  EXPECT_EQ(Regex::split(comma, ",a,,b,"), (V{"a", "", "b"}));
  EXPECT_EQ(Regex::split(comma, ",,"), (V{""}));
  EXPECT_EQ(Regex::split(comma, ""), V{});
  // The limit counts pieces, not cuts: with 2 there is one cut, and the last piece keeps its
  // commas.
  EXPECT_EQ(Regex::split(comma, "a,b,c", 2), (V{"a", "b,c"}));
  // split_delim keeps the empty pieces at both ends, yet an empty text still gives no pieces at
  // all.
  EXPECT_EQ(Regex::split_delim(comma, ",a,,b,"), (V{"", "a", "", "b", ""}));
  EXPECT_EQ(Regex::split_delim(comma, ""), V{});
  EXPECT_EQ(Regex::split_delim(comma, "a"), (V{"a"}));
  // An empty delimiter match where the last piece ends is passed over.
  EXPECT_EQ(Regex::split(Regex::compile("x*"), "ab"), (V{"a", "b"}));
  EXPECT_EQ(Regex::split(Util::blanks_regexp(), "  a \tb "), (V{"a", "b"}));
  EXPECT_EQ(Regex::split(Util::many_newlines_regexp(), "\r\nl1\r\n\r\nl2\n"), (V{"l1", "l2"}));
  EXPECT_EQ(Regex::split(Util::whitespace_regexp(), "a\r\n b"), (V{"a", "b"}));
  // CR and LF are separate delimiters here, so a CR LF pair leaves an empty piece between them.
  EXPECT_EQ(Regex::split_delim(Util::eol_char_regexp(), "a\r\nb"), (V{"a", "", "b"}));
  EXPECT_EQ(Regex::search_forward(Util::word_regexp(), " \tword x")->text(), "word");

  using P = Regex::split_piece;
  // The flag is true for delimiter text. Unlike split, the delimiters are returned in their
  // places, the leading "12" among them.
  EXPECT_EQ(Regex::full_split(Regex::compile("[0-9]+"), "12a3b"),
            (std::vector<P>{{true, "12"}, {false, "a"}, {true, "3"}, {false, "b"}}));
}

TEST(Regex, QuoteAndLiteral) {
  EXPECT_EQ(Regex::quote("a.b*c"), "a\\.b\\*c");
  // The end of this text, \1 and \b, would be a back reference and a word boundary if it were read
  // as a pattern.
  std::string text = "x.y*z[q]\\^$+?()|{}\\1\\b";
  auto lit = Regex::literal(text);
  auto m = Regex::string_match(lit, text);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->end(), static_cast<int>(text.size()));
  // Only the dot is changed to A here, so a match would mean that the dot still stood for any
  // byte.
  EXPECT_FALSE(Regex::search_forward(lit, "xAy*z[q]\\^$+?()|{}\\1\\b"));
  EXPECT_EQ(Regex::global_replace(Regex::literal("a.c"), "X", "abc a.c"), "abc X");
  EXPECT_TRUE(Regex::search_forward(Regex::literal("A.C", true), "xa.c"));
}

TEST(Regex, CompiledPatternsAreSharedByTextAndCase) {
  // Equal addresses show that both calls share one compiled object. The case flag has to be part
  // of the lookup, as the same text folds in one and not in the other.
  EXPECT_EQ(&Regex::compile("a[bc]").impl(), &Regex::compile("a[bc]").impl());
  EXPECT_NE(&Regex::compile("a[bc]").impl(), &Regex::compile("a[bc]", true).impl());
  EXPECT_TRUE(Regex::compile_case_fold("x").case_fold());
  EXPECT_EQ(Regex::compile("\\(a\\)\\(b\\)").group_count(), 2);
}

}  // namespace
