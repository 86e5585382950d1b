// Text, regular-expression and variable patches: case and literal options,
// templates and the length form, REPLACE_EVALUATE's progress, counting,
// substitution with other delimiters, formatting, and the message kinds.
#include <gtest/gtest.h>

#include <string>

#include "core/console.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/state/tpstate.hpp"
#include "support/patch_env.hpp"

namespace {

using std::string;

struct TextPatches : ::testing::Test {
  Fixture::Patch_env env;
  string var(const string& n) { return Var::get_string_exact("%" + n + "%"); }
};

struct row {
  const char* patch;
  string buffer;
  string want;  // the buffer, or the failure
};

void check(Fixture::Patch_env& env, const row& r) {
  SCOPED_TRACE(r.patch);
  Fixture::Patch_outcome o = env.attempt(r.patch, r.buffer);
  EXPECT_EQ(o.error.empty() ? o.buffer : o.error, r.want);
}

TEST_F(TextPatches, Replacements) {
  const row rows[] = {
      {"REPLACE_TEXTUALLY ~abc~ ~x~", "abc ABC", "x x"},
      {"REPLACE_TEXTUALLY CASE_SENSITIVE ~abc~ ~x~", "abc ABC", "x ABC"},
      {"REPLACE_TEXTUALLY EXACT_MATCH ~a.c~ ~x~", "abc a.c", "abc x"},
      {"REPLACE_TEXTUALLY ~a\\(b\\)c~ ~\\1\\1~", "abc", "bb"},
      {"REPLACE_TEXTUALLY ~ab~ ~xyz~ (4)", string("ab\0\0!", 5), string("xyz\0!", 5)},
      {"REPLACE_TEXTUALLY ~q~ ~x~", "abc", "abc"},
      {"REPLACE_TEXTUALLY ~\\(~ ~x~", "abc", "Failure"},  // see below: any failure
      {"SPRINT v ~b~ REPLACE_TEXTUALLY ~%v%~ ~[%v%]~", "abc", "a[b]c"},
      {"REPLACE_EVALUATE ~a\\([0-9]\\)~ BEGIN END ~%MATCH1%%MATCH1%~", "a1 a2", "11 22"},
      {"REPLACE_EVALUATE ~q~ BEGIN SET x = 1 END ~y~", "abc", "abc"},
      // A template that puts the match back neither skips nor rescans it.
      {"REPLACE_EVALUATE ~a~ BEGIN END ~\\0\\0~", "aXa", "aaXaa"},
      // An empty match moves on one byte, so the patch ends.
      {"REPLACE_EVALUATE ~x*~ BEGIN END ~-~", "ab", "-a-b-"},
      {"REPLACE_EVALUATE ~A~ BEGIN END ~z~", "aA", "az"},
      {"REPLACE_EVALUATE CASE_INSENSITIVE ~A~ BEGIN END ~z~", "aA", "zz"},
      {"EVALUATE_BUFFER", "", ""},
      {"SPRINT v ~1~ EVALUATE_BUFFER", "%v%%w% %v", "1%w% %v"},
  };
  for (const auto& r : rows) {
    if (r.want == "Failure") {
      EXPECT_NE(env.attempt(r.patch, r.buffer).error, "") << r.patch;
      continue;
    }
    check(env, r);
  }
}

TEST_F(TextPatches, ReplaceEvaluateSeesMatchesAndBuffer) {
  // The patches run per match, on the buffer as it stands, their result dropped.
  const string out = env.run(
      "SET n = 0 REPLACE_EVALUATE ~\\([a-z]\\)\\([0-9]\\)?~ BEGIN SET n += 1 SET len = BUFFER_LENGTH "
      "WRITE_BYTE 0 33 END ~%n%~",
      "a1b");
  EXPECT_EQ(out, "12");
  EXPECT_EQ(var("n"), "2");
  EXPECT_EQ(var("MATCH0"), "b");
  EXPECT_EQ(var("MATCH2"), "1");  // group 2 did not take part in the second match
}

TEST_F(TextPatches, EvaluateBufferSpecialAnyDelimiter) {
  env.run("SPRINT v ~V~");
  for (const string d : {"#", "]", "^", "\\", "."}) {
    SCOPED_TRACE(d);
    EXPECT_EQ(env.run("EVALUATE_BUFFER_SPECIAL ~" + d + "~", d + "v" + d + " " + d + d + "v" + d + " %v%"),
              "V " + d + "V %v%");
  }
  EXPECT_EQ(env.attempt("EVALUATE_BUFFER_SPECIAL ~ab~", "x").error,
            "Failure(\"EVALUATE_BUFFER_SPECIAL with more or less than one character\")");
}

TEST_F(TextPatches, CountsAndVariables) {
  env.run("COUNT_REGEXP_INSTANCES ~x~ three COUNT_REGEXP_INSTANCES EXACT_MATCH ~.~ dots "
          "COUNT_REGEXP_INSTANCES CASE_SENSITIVE ~X~ caps",
          "xxx.");
  EXPECT_EQ(var("three"), "3");
  EXPECT_EQ(var("dots"), "1");
  EXPECT_EQ(var("caps"), "0");
  env.run("COUNT_REGEXP_INSTANCES ~x~ none");
  EXPECT_EQ(var("none"), "0");

  env.run("SPRINT s ~a.b~ TEXT_SPRINT t ~<%s%>~ SPACES sp ~%s%~ QUOTE q ~%s%~ "
          "SPRINT up ~a\xe9~ TO_UPPER up SPRINT lo ~AB\xc9~ TO_LOWER lo "
          "SNPRINT 3 sn ~abcdef~ SNPRINT 10 whole ~abcdef~ SET x = 2 SET x *= 5 SET x -= 1 ++x");
  EXPECT_EQ(var("t"), "<a.b>");
  EXPECT_EQ(var("sp"), "   ");
  EXPECT_EQ(var("q"), "a\\.b");
  EXPECT_EQ(var("up"), "A\xc9");  // Latin-1 letters too
  EXPECT_EQ(var("lo"), "ab\xe9");
  EXPECT_EQ(var("sn"), "abc");
  EXPECT_EQ(var("whole"), "abcdef");
  EXPECT_EQ(var("x"), "10");
  EXPECT_EQ(env.attempt("TO_LOWER never_set").error, "Not_found");
  EXPECT_NE(env.attempt("SNPRINT (0 - 1) v ~a~").error, "");
}

TEST_F(TextPatches, Sprintf) {
  env.run("SPRINTF r ~%d-%x~ (10 255) SPRINTF s ~<%s> %d%%~ (~word~ 0 - 1) SPRINTF n ~%x~ (0 - 1)");
  EXPECT_EQ(var("r"), "10-0xff");
  EXPECT_EQ(var("s"), "<word> -1%%");
  EXPECT_EQ(var("n"), "0xffffffff");
  EXPECT_NE(env.attempt("SPRINTF r ~%d-%x~ (10)").error, "");
  Fixture::Patch_outcome o = env.attempt("SPRINTF r ~%d~ (1 2)");
  EXPECT_EQ(o.error, "Failure(\"SPRINTF: too many arguments\")");
  EXPECT_EQ(var("r"), "1");  // set before the complaint
}

TEST_F(TextPatches, MessagesAndQuiet) {
  Fixture::Patch_outcome o = env.attempt("PATCH_SILENT PATCH_PRINT ~shown~");
  EXPECT_EQ(o.printed, "\nshown\n");
  EXPECT_FALSE(Util::state.quiet);
  o = env.attempt("PATCH_SILENT PATCH_LOG ~logged~");
  EXPECT_EQ(o.printed, "");
  EXPECT_TRUE(Util::state.quiet);
  o = env.attempt("SPRINT v ~x~ PATCH_WARN ~careful %v%~");
  EXPECT_EQ(o.printed, "\ncareful x\n");
  o = env.attempt("PATCH_FAIL ~broken~");
  EXPECT_EQ(o.error, "Failure(\"broken\")");
  EXPECT_EQ(o.printed, "FAILURE:\nbroken\n");
}

TEST_F(TextPatches, ReadlnAskedThenReplayed) {
  Console::inject_lines({"first", "second"});
  env.run("PATCH_READLN a PATCH_READLN b");
  EXPECT_EQ(var("a"), "first");
  EXPECT_EQ(var("b"), "second");
  EXPECT_EQ(env.attempt("PATCH_READLN c").error, "Failure(\"no more input\")");
  Console::reset_source();

  Tpstate::globals.interactive = false;
  Tpstate::globals.readln_answers = {"stored"};
  env.run("PATCH_READLN d");
  EXPECT_EQ(var("d"), "stored");
  Fixture::Patch_outcome o = env.attempt("PATCH_READLN e");
  EXPECT_EQ(o.error, "Failure(\"Missing READLN strings\")");
  EXPECT_EQ(o.printed, "Not enough backed up entries in your replies");
}

TEST_F(TextPatches, SourceBiffOfAResourceOutsideArchives) {
  env.run("SOURCE_BIFF b ~nothing.itm~");
  EXPECT_EQ(var("b"), "");
}

}  // namespace
