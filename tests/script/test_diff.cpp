#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "script/diff.hpp"
#include "support/log_capture.hpp"

namespace {

// A script-like text of n lines drawn from a small vocabulary, so that
// repeated lines (the hard case for a diff) are common.
std::vector<std::string> random_lines(std::mt19937& rng, size_t n) {
  static const char* words[] = {"IF", "THEN", "END", "  True()", "  Global(\"x\",\"GLOBAL\",1)",
                                "    RESPONSE #100", "    SetGlobal(\"x\",\"GLOBAL\",2)", "", "  See(Player1)"};
  std::vector<std::string> r;
  for (size_t i = 0; i < n; ++i) r.push_back(words[rng() % std::size(words)]);
  return r;
}

std::string join(const std::vector<std::string>& ls, const char* eol = "\n") {
  std::string s;
  for (const auto& l : ls) s += l + eol;
  return s;
}

// Deletes, inserts and changes a few lines.
std::vector<std::string> edit(std::mt19937& rng, std::vector<std::string> ls) {
  const int edits = 1 + static_cast<int>(rng() % 6);
  for (int e = 0; e < edits; ++e) {
    const size_t at = ls.empty() ? 0 : rng() % (ls.size() + 1);
    switch (rng() % 3) {
      case 0:
        if (at < ls.size()) ls.erase(ls.begin() + static_cast<long>(at));
        break;
      case 1: ls.insert(ls.begin() + static_cast<long>(at), "  NEW(" + std::to_string(rng() % 1000) + ")"); break;
      default:
        if (at < ls.size()) ls[at] = "  CHANGED(" + std::to_string(rng() % 1000) + ")";
    }
  }
  return ls;
}

struct Quiet {
  Fixture::Log_capture log;
};

TEST(Diff, PatchOfDiffGivesTheNewTextBothWays) {
  Quiet q;
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const auto la = random_lines(rng, rng() % 60);
    const auto lb = edit(rng, la);
    const std::string a = join(la), b = join(lb);
    const int ctx = static_cast<int>(rng() % 4);
    const std::string p = Diff::get_patch(a, b, ctx);
    SCOPED_TRACE(a + "----\n" + b + "----\n" + p);
    auto fwd = Diff::xdiff_patch(a, p);
    EXPECT_EQ(fwd.text, b);
    EXPECT_EQ(fwd.rejects, "");
    auto rev = Diff::xdiff_revpatch(b, p);
    EXPECT_EQ(rev.text, a);
    EXPECT_EQ(rev.rejects, "");
    if (a == b) {
      EXPECT_EQ(p, "");
    }
  }
}

TEST(Diff, SecondApplicationReportsEveryHunkAsApplied) {
  Quiet q;
  std::mt19937 rng(11);
  for (int round = 0; round < 100; ++round) {
    // Unique lines, so that a hunk's old lines cannot be found elsewhere.
    std::vector<std::string> la;
    for (size_t i = 0, n = 20 + rng() % 40; i < n; ++i) la.push_back("line " + std::to_string(i));
    const auto lb = edit(rng, la);
    const std::string a = join(la), b = join(lb);
    const std::string p = Diff::get_patch(a, b, 3);
    if (p.empty()) continue;
    auto once = Diff::do_patch(a, p, false);
    ASSERT_EQ(once.text, b);
    EXPECT_EQ(once.failed, 0);
    EXPECT_EQ(once.already_applied, 0);
    auto twice = Diff::do_patch(b, p, true);
    EXPECT_EQ(twice.text, b);
    EXPECT_EQ(twice.failed, 0);
    size_t hunks = 0;
    for (size_t at = p.find("@@ -"); at != std::string::npos; at = p.find("\n@@ -", at + 1)) ++hunks;
    EXPECT_EQ(twice.already_applied, static_cast<int>(hunks)) << p;
  }
}

TEST(Diff, ConflictingEditFailsAndIsReported) {
  Fixture::Log_capture log;
  const std::string a = "one\ntwo\nthree\nfour\nfive\n";
  const std::string p = Diff::get_patch(a, "one\ntwo\nTHREE\nfour\nfive\n", 1);
  auto r = Diff::do_patch("one\ntwo\nthird\nfour\nfive\n", p, true);
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(r.already_applied, 0);
  EXPECT_EQ(r.text, "one\ntwo\nthird\nfour\nfive\n");
  const std::string t = log.text();
  EXPECT_NE(t.find("!!! FAILED PATCH CHUNK:\n    @@ -2,3 +2,3 @@\n     two\n    -three\n"), std::string::npos) << t;
  EXPECT_NE(t.find("The following patch:\n\n@@"), std::string::npos);
}

TEST(Diff, HunkHeadersAndOffsets) {
  Quiet q;
  const std::string a = "a\nb\nc\nd\ne\nf\ng\n";
  EXPECT_EQ(Diff::get_patch(a, "a\nb\nc\nD\ne\nf\ng\n", 1), "@@ -3,3 +3,3 @@\n c\n-d\n+D\n e\n");
  // Insertion into an empty text names line 0; deletion of everything too.
  EXPECT_EQ(Diff::get_patch("", "x\n", 3), "@@ -0,0 +1,1 @@\n+x\n");
  EXPECT_EQ(Diff::get_patch("x\n", "", 3), "@@ -1,1 +0,0 @@\n-x\n");
  // A hunk whose lines moved is found at an offset, before or after.
  const std::string p = "@@ -3,3 +3,3 @@\n c\n-d\n+D\n e\n";
  EXPECT_EQ(Diff::xdiff_patch("x\ny\nz\n" + a, p).text, "x\ny\nz\na\nb\nc\nD\ne\nf\ng\n");
  EXPECT_EQ(Diff::xdiff_patch("c\nd\ne\n", p).text, "c\nD\ne\n");
  // Headers without counts stand for one line.
  EXPECT_EQ(Diff::xdiff_patch(a, "@@ -4 +4 @@\n-d\n+D\n").text, "a\nb\nc\nD\ne\nf\ng\n");
  // File headers before the first hunk are passed over.
  EXPECT_EQ(Diff::xdiff_patch(a, "--- a\n+++ b\n@@ -1,1 +1,1 @@\n-a\n+A\n").text, "A\nb\nc\nd\ne\nf\ng\n");
}

TEST(Diff, LineEndsAreNormalised) {
  Quiet q;
  const std::vector<std::string> la{"IF", "  True()", "THEN", "END"}, lb{"IF", "  False()", "THEN", "END"};
  const std::string p = Diff::get_patch(join(la, "\r\n"), join(lb, "\r\n"), 2);
  EXPECT_EQ(p, Diff::get_patch(join(la), join(lb), 2));
  EXPECT_EQ(p.find('\r'), std::string::npos);
  auto r = Diff::do_patch(join(la, "\r\n"), p, false);
  EXPECT_EQ(r.text, join(lb));
  // No final line end: patched as if it had one.
  EXPECT_EQ(Diff::do_patch("IF\n  True()\nTHEN\nEND", p, false).text, join(lb));
  // A patch made against an empty text adds no blank line.
  EXPECT_EQ(Diff::do_patch("", Diff::get_patch("", "x\ny\n", 3), false).text, "x\ny\n");
}

TEST(Diff, RejectsOfUnexpectedShape) {
  Quiet q;
  // A rejected hunk without counts in its own header is re-headed with
  // counts; do_patch counts it.
  auto r = Diff::do_patch("a\n", "@@ -1 +1 @@\n-b\n+c\n", false);
  EXPECT_EQ(r.failed, 1);
}

TEST(Diff, CompareRt) {
  Fixture::Log_capture log;
  std::string out;
  auto o = [&out](const std::string& s) { out += s; };
  Diff::compare_rt(o, "a\nb\n", "a\r\nb\n");
  EXPECT_EQ(out, "\n\n");
  out.clear();
  Diff::compare_rt(o, "a\nb\n\n\nc\n", "a\nB\nc\n");
  EXPECT_EQ(out, "\nREPLACE_TEXTUALLY CASE_SENSITIVE EXACT_MATCH ~b~ ~B~\n\n");
  out.clear();
  // x becomes y once and z elsewhere; a line holding ~ is quoted otherwise.
  Diff::compare_rt(o, "x\nx\nq~\n", "y\nz\nq\n");
  EXPECT_EQ(out,
            "REPLACE_TEXTUALLY CASE_SENSITIVE EXACT_MATCH ~x~ ~y~\n"
            "REPLACE_TEXTUALLY CASE_SENSITIVE EXACT_MATCH ~x~ ~z~\n"
            "REPLACE_TEXTUALLY CASE_SENSITIVE EXACT_MATCH \"q~\" ~q~\n"
            "\n// will mismatch when a source line is ~x~\n");
  // Lines of the longer text beyond the shorter one are named in a warning.
  out.clear();
  Diff::compare_rt(o, "a\nb\nc\n", "a\nb\nc\nd\ne\n");
  EXPECT_EQ(out, "\n\n\n");
  EXPECT_NE(log.text().find("WARNING: compare_rt: the new text has 2 more lines"), std::string::npos);
}

}  // namespace
