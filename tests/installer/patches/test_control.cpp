// Control flow, arrays, functions, macros, inclusion and nested buffers:
// loop order, whole-text guards, what a failed try leaves, the variables a
// call gives back and restores, and runaway recursion.
#include <gtest/gtest.h>

#include <string>

#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/state/tpstate.hpp"
#include "support/file_helpers.hpp"
#include "support/patch_env.hpp"

namespace {

using std::string;

// Functions, macros, arrays and variables outlive a single env.run, so a test can define something
// in one run and use it in the next. is_set asks whether a name exists at all, which is how the
// tests see that a variable was taken back.
struct ControlPatches : ::testing::Test {
  Fixture::Patch_env env;
  string var(const string& n) { return Var::get_string_exact("%" + n + "%"); }
  bool is_set(const string& n) { return Var::state.variables.mem("%" + n + "%"); }
};

TEST_F(ControlPatches, LoopsAndConditions) {
  env.run("SPRINT s ~~ FOR (i = 0; i < 3; i += 1) BEGIN SPRINT s ~%s%%i%~ END");
  EXPECT_EQ(var("s"), "012");  // the step runs after each body
  // The condition is tested before the first pass, so a loop that starts out false does not run
  // its body.
  env.run("SET n = 0 WHILE n > 0 BEGIN SET touched = 1 END");
  EXPECT_FALSE(is_set("touched"));
  env.run("SPRINT t ~~ PATCH_FOR_EACH v IN ~a~ ~%t%b~ BEGIN SPRINT t ~%t%%v%~ END");
  // %t% is empty when the list is expanded, so the second value is b. Expanded after the first
  // body it would be ab, and the result would be aab.
  EXPECT_EQ(var("t"), "ab");  // every value substituted before the first body
  env.run("PATCH_IF 0 BEGIN SET w = 1 END ELSE BEGIN SET w = 2 END");
  EXPECT_EQ(var("w"), "2");
}

TEST_F(ControlPatches, MatchGuardsMatchTheWholeText) {
  // Both branches set r, so each call overwrites the answer of the one before and a stale hit
  // cannot be mistaken for a new one.
  auto pick = [&](const string& guard) {
    Fixture::Patch_outcome o = env.attempt("PATCH_MATCH ~abc~ WITH " + guard +
                                           " BEGIN SPRINT r ~hit~ END DEFAULT SPRINT r ~default~ END");
    EXPECT_EQ(o.error, "");
    return var("r");
  };
  EXPECT_EQ(pick("~a.c~"), "hit");
  // A guard that fits just the start of the text does not count. Letter case does not matter, as
  // the upper-case guard below shows.
  EXPECT_EQ(pick("~a~"), "default");
  EXPECT_EQ(pick("~ABC~"), "hit");
  EXPECT_EQ(pick("~a\\|abc~"), "hit");  // a shorter first alternative does not hide the whole match
  EXPECT_EQ(pick("~abc~ WHEN 0"), "default");  // a guard's condition must hold too
  // The parser always adds a DEFAULT case; without one nothing is chosen.
  Load::game g = Load::load_null_game();
  // The patch is built by hand with an empty case list, a shape that parsing does not give.
  Tp::list<Tp::tp_patch> no_default{Tp::mk_patch(Tp::Patch::PATCH_MATCH{Tp::get_pe_int("5"), {}})};
  try {
    Tppatch::apply_patches(nullptr, nullptr, "x", g, "", no_default);
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "PATCH_MATCH internal failure: didn't find the default state");
  }
}

// A failed body loses its buffer changes before a case runs. The case then works on the buffer as
// it was when the try began, and the error text is in ERROR_MESSAGE.
TEST_F(ControlPatches, TryCatchesReraisesAndRestoresTheBuffer) {
  Fixture::Patch_outcome o = env.attempt(
      "PATCH_TRY WRITE_BYTE 0 90 PATCH_FAIL ~bad~ WITH DEFAULT READ_BYTE 0 seen END", "ab");
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.buffer, "ab");            // the failed body's write is gone
  EXPECT_EQ(var("seen"), "97");         // and the case saw the buffer as the try began
  EXPECT_EQ(var("ERROR_MESSAGE"), "Failure(\"bad\")");

  // The guard is matched against the error text, Failure("again"), so it needs .* on both sides.
  // PATCH_RERAISE then sends the same error out of the try.
  o = env.attempt("PATCH_TRY PATCH_FAIL ~again~ WITH ~.*again.*~ BEGIN PATCH_RERAISE END DEFAULT END");
  EXPECT_EQ(o.error, "Failure(\"again\")");
  // A failure raised by an action inside the patch list is caught in the same way as one raised by
  // a patch.
  o = env.attempt("PATCH_TRY INNER_ACTION BEGIN FAIL ~inner~ END WITH DEFAULT END");
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(var("ERROR_MESSAGE"), "Failure(\"inner\")");
  o = env.attempt("PATCH_TRY SET ok = 1 WITH DEFAULT SET ok = 2 END");
  EXPECT_EQ(var("ok"), "1");
  // Outside any try, the error raised again is the last one caught. That is still "inner", since
  // the try just above did not fail.
  EXPECT_EQ(env.attempt("PATCH_RERAISE").error, "Failure(\"inner\")");
}

TEST_F(ControlPatches, FunctionsBindRestoreAndReturn) {
  // Defines two integer parameters and one string parameter with defaults, and two names to give
  // back. caller is no RET name and is set on purpose, to see it undone.
  env.run(
      "INNER_ACTION BEGIN DEFINE_PATCH_FUNCTION f INT_VAR a = 1 b = 2 STR_VAR s = ~d~ RET r t BEGIN "
      "SET r = a + b SPRINT t ~%s%~ SET caller = 99 WRITE_BYTE 0 a END END");
  const string out = env.run("SET caller = 5 LPF f INT_VAR a = 10 STR_VAR s = ~given~ RET got = r txt = t END", "x");
  // a is 10, and byte 10 is a newline. The change to the buffer lasts after the call, although the
  // function's variables do not.
  EXPECT_EQ(out, "\n");
  // The given a = 10 replaces the default and b keeps its default 2.
  EXPECT_EQ(var("got"), "12");
  EXPECT_EQ(var("txt"), "given");
  EXPECT_EQ(var("caller"), "5");  // not a RET name: undone
  EXPECT_FALSE(is_set("a"));

  env.run("INNER_ACTION BEGIN DEFINE_PATCH_FUNCTION g RET never BEGIN SET inside = 1 END END");
  Fixture::Patch_outcome o = env.attempt("SET keep = 1 LPF g RET x = never END");
  // g declares never as a result but does not set it, so the call fails when the result is
  // fetched. What the body set is undone on this path too, and x is not created.
  EXPECT_EQ(o.error, "Not_found");
  EXPECT_FALSE(is_set("inside"));
  EXPECT_FALSE(is_set("x"));
  EXPECT_EQ(env.attempt("LPF f RET x = nope END", "x").error, "Failure(\"Unknown return value: nope\")");
  EXPECT_EQ(env.attempt("LPF missing END").error, "Failure(\"Unknown function: missing\")");
  // An action function is not a patch function of the same name.
  env.run("INNER_ACTION BEGIN DEFINE_ACTION_FUNCTION h BEGIN OUTER_SET from_action = 1 END END");
  EXPECT_EQ(env.attempt("LPF h END").error, "Failure(\"Unknown function: h\")");

  env.run("INNER_ACTION BEGIN DEFINE_PATCH_FUNCTION quiet BEGIN PATCH_SILENT END END LPF quiet END");
  // Only variables are put back after a call. The quiet setting lies outside them and stays
  // changed.
  EXPECT_TRUE(Util::state.quiet);
}

TEST_F(ControlPatches, RecursionWorksAndRunawayRecursionFails) {
  // Each level has its own n and adds 1 to the r it gets from the level below, which ends with 0
  // at n = 0. Fifty levels therefore give 50, and a shared n or r would break the count.
  env.run(
      "INNER_ACTION BEGIN DEFINE_PATCH_FUNCTION down INT_VAR n = 0 RET r BEGIN "
      "PATCH_IF n > 0 BEGIN LPF down INT_VAR n = n - 1 RET r = r END SET r = r + 1 END ELSE BEGIN SET r = 0 END END END "
      "LPF down INT_VAR n = 50 RET depth = r END");
  EXPECT_EQ(var("depth"), "50");

  env.run("INNER_ACTION BEGIN DEFINE_PATCH_FUNCTION forever BEGIN LPF forever END END END");
  Fixture::Patch_outcome o = env.attempt("SET before = 1 LPF forever END");
  // Endless nesting is stopped by a depth limit and comes back as an ordinary error, so the
  // process does not run out of stack. Macros are held to the same limit.
  EXPECT_NE(o.error.find("nested more than"), string::npos) << o.error;
  EXPECT_EQ(var("before"), "1");
  env.run("INNER_ACTION BEGIN DEFINE_PATCH_MACRO loop BEGIN LPM loop END END");
  EXPECT_NE(env.attempt("LPM loop").error.find("nested more than"), string::npos);
}

TEST_F(ControlPatches, MacrosWorkInTheCallersScope) {
  // l and ls are local to the macro, while out and outs are set in the caller's scope and remain.
  // The macro has no RET list, unlike a function.
  env.run("INNER_ACTION BEGIN DEFINE_PATCH_MACRO m BEGIN LOCAL_SET l = 7 LOCAL_SPRINT ls ~x%l%~ "
          "SET out = l SPRINT outs ~%ls%~ END END");
  env.run("SET l = 1 LPM m");
  EXPECT_EQ(var("out"), "7");
  EXPECT_EQ(var("outs"), "x7");
  EXPECT_EQ(var("l"), "1");  // the local hid it only while the macro ran
  EXPECT_FALSE(is_set("ls"));

  env.run("INNER_ACTION BEGIN DEFINE_PATCH_MACRO bad BEGIN LOCAL_SET q = 3 PATCH_FAIL ~no~ END END");
  EXPECT_EQ(env.attempt("LPM bad").error, "Failure(\"no\")");
  // The cleanup of locals must also run when the body fails, or q would stay visible to later
  // patches.
  EXPECT_FALSE(is_set("q"));  // removed on failure too
  EXPECT_EQ(env.attempt("LPM nothing").error, "Failure(\"Unknown macro: nothing\")");
}

TEST_F(ControlPatches, Arrays) {
  // A plain array is keyed by position from 0. A key of two parts is given to the body as key_0
  // and key_1. An array that was not defined is treated as empty, without an error.
  env.run("DEFINE_ARRAY arr BEGIN ~a~ ~b~ END DEFINE_ASSOCIATIVE_ARRAY map BEGIN ~k1~ , ~k2~ => ~v~ END "
          "SPRINT s ~~ PHP_EACH arr AS k => v BEGIN SPRINT s ~%s%%k%=%v%;~ END "
          "PHP_EACH map AS key => val BEGIN SPRINT m ~%key_0%/%key_1%=%val%~ END "
          "PHP_EACH nothing AS k => v BEGIN SET never = 1 END");
  EXPECT_EQ(var("s"), "0=a;1=b;");
  EXPECT_EQ(var("m"), "k1/k2=v");
  EXPECT_FALSE(is_set("key_0"));  // the key locals are gone after each entry
  EXPECT_FALSE(is_set("never"));
  env.run("CLEAR_ARRAY arr SET n = 0 PHP_EACH arr AS k => v BEGIN SET n += 1 END");
  EXPECT_EQ(var("n"), "0");
}

TEST_F(ControlPatches, IncludeParsesOnceReincludeAgain) {
  Fixture::Temp_dir d;
  const string f = d / "inc.tpp";
  Fixture::write_file(f, "SET v = 1\n");
  env.run("PATCH_INCLUDE ~" + f + "~");
  EXPECT_EQ(var("v"), "1");
  // The file is changed on disk between the includes, which makes it visible whether the text was
  // read again.
  Fixture::write_file(f, "SET v = 2\n");
  env.run("PATCH_INCLUDE ~" + f + "~");
  EXPECT_EQ(var("v"), "1");  // the cached list
  env.run("PATCH_REINCLUDE ~" + f + "~");
  EXPECT_EQ(var("v"), "2");
  // The second reading did not add another entry: the path still has one parsed list.
  EXPECT_EQ(Tpstate::globals.patch_file_cache.size(), 1u);
}

TEST_F(ControlPatches, InnerBuffersAndActions) {
  // Each inner list works on a buffer of its own, so outer comes back unchanged while the
  // variables set inside remain. In the saved one, abc becomes Abc, and deleting one byte at
  // offset 2 leaves Ab. A missing file skips its body without an error.
  const string out = env.run(
      "INNER_PATCH ~abc~ BEGIN READ_BYTE 1 b WRITE_BYTE 0 65 END "
      "INNER_PATCH_SAVE saved ~abc~ BEGIN WRITE_BYTE 0 65 DELETE_BYTES 2 1 END "
      "INNER_ACTION BEGIN OUTER_SET from_action = 3 END "
      "INNER_PATCH_FILE ~missing.itm~ BEGIN SET never = 1 END",
      "outer");
  EXPECT_EQ(out, "outer");
  EXPECT_EQ(var("b"), "98");
  EXPECT_EQ(var("saved"), "Ab");
  EXPECT_EQ(var("from_action"), "3");
  EXPECT_FALSE(is_set("never"));
  Fixture::Patch_outcome o = env.attempt("INNER_PATCH ~ab~ BEGIN READ_LONG 0 x END");
  // The inner buffer has no file name, so the message quotes its text. Two bytes are too few for a
  // four-byte read.
  EXPECT_EQ(o.error, "Failure(\"INNER_PATCH \\\"ab\\\": read out of bounds\")");
}

TEST_F(ControlPatches, BashForListsSortedUpperCasedPaths) {
  // b.itm is created before A.itm, so the order of creation is not the one expected. The two sizes
  // differ, which shows that each size belongs to its own name.
  Fixture::Temp_dir d;
  Fixture::write_file(d / "b.itm", "12");
  Fixture::write_file(d / "A.itm", "1");
  Fixture::write_file(d / "c.spl", "");
  env.run("SPRINT seen ~~ PATCH_BASH_FOR ~" + d.path() + "~ ~.*\\.itm~ BEGIN "
          "SPRINT seen ~%seen%%BASH_FOR_FILE%:%BASH_FOR_RES%:%BASH_FOR_EXT%:%BASH_FOR_SIZE%;~ END");
  // Names and extensions are reported in upper case although the files are not. c.spl does not
  // match the pattern and is left out.
  EXPECT_EQ(var("seen"), "A.ITM:A:ITM:1;B.ITM:B:ITM:2;");
}

}  // namespace
