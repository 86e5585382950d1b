// Script, dialogue and compression patches: scripts compiled and printed
// back (and the game's known-broken scripts let through), blocks replaced,
// text diffs applied with and without a fallback, trigger lists rewritten,
// and zlib stretches whose positions, sizes and streams come from outside.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "core/context.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "dialogue/parsewrappers.hpp"
#include "script/dc.hpp"
#include "script/diff.hpp"
#include "script/refactor.hpp"
#include "support/script_game.hpp"
#include "support/patch_env.hpp"

namespace {

// Two blocks in source form. Several tests search this text for See(Player1) and NoAction() and
// replace them by a fixed length of 12 and 10 characters, so a change to either must be carried
// over to those places.
const char* const baf =
    "IF\n  See(Player1)\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n\n"
    "IF\n  True()\nTHEN\n  RESPONSE #100\n    SetGlobal(\"g\",\"GLOBAL\",2)\nEND\n\n";

// Holds two games: sg compiles and prints the expected results, and env.game is the one the
// patches work with. Bytes from the two can be compared because the constructor gives both the
// same tables and talk table.
struct ScriptPatchTest : ::testing::Test {
  Fixture::Script_game sg{Load::script_style::BG2};
  Fixture::Patch_env env;

  ScriptPatchTest() {
    Parsewrappers::install_hooks();
    // The patches' game reads the same IDS tables and talk table as the
    // script game that the expected bytes come from.
    const Load::game& sgg = sg.game();
    // These fields must agree with the script game's. With other IDS tables or another script
    // style the same source could compile to other bytes, and the comparisons would fail for that
    // reason alone.
    env.game.ids_paths = sgg.ids_paths;
    env.game.game_path = sgg.game_path;
    env.game.script_style = sgg.script_style;
    env.game.dialog = sgg.dialog;
    // Called after dialog has been assigned, so that the search is built for the talk table the
    // patches will use.
    Load::create_dialog_search(env.game);
  }
  // Block and patch files are registered by name for the whole program. They are removed here so
  // that a later test does not find old, bad.baf or fallback among them.
  ~ScriptPatchTest() override { Util::clear_inlined(); }

  Fixture::Patch_outcome run(const std::string& patches, const std::string& buffer,
                             const std::string& file = "test.bcs") {
    env.file = file;
    return env.attempt(patches, buffer);
  }
  // Gives the expected bytes without going through the patch under test.
  std::string bcs(const std::string& source) { return sg.save(sg.compile(source)); }
};

TEST_F(ScriptPatchTest, CompileAndDecompileTurnTheBuffer) {
  const Fixture::Patch_outcome compiled = run("COMPILE_BAF_TO_BCS", baf, "a.baf");
  // The second half uses this buffer as its input, so the test stops here if compiling failed.
  ASSERT_EQ(compiled.error, "") << compiled.printed;
  EXPECT_EQ(compiled.buffer, bcs(baf));
  const Fixture::Patch_outcome printed = run("DECOMPILE_BCS_TO_BAF", compiled.buffer);
  ASSERT_EQ(printed.error, "");
  // Compared with what the printer makes of the same bytes, not with baf itself, because printing
  // sets its own layout.
  EXPECT_EQ(printed.buffer, sg.print(sg.read(compiled.buffer)));
}

TEST_F(ScriptPatchTest, KnownMalformedGameScriptsKeepTheirBytes) {
  const std::string broken = "IF See( THEN";
  // One name is given in lower and one in upper case, and both are recognised. The text is no
  // valid script in either direction, yet it passes through unchanged and without an error.
  for (const char* name : {"rdog.bcs", "RSIRINE.BCS"}) {
    Fixture::Patch_outcome o = run("COMPILE_BAF_TO_BCS", broken, name);
    EXPECT_EQ(o.error, "") << name;
    EXPECT_EQ(o.buffer, broken) << name;
    o = run("DECOMPILE_BCS_TO_BAF", "SC\nnot a script", name);
    EXPECT_EQ(o.error, "") << name;
    EXPECT_EQ(o.buffer, "SC\nnot a script") << name;
  }
  // rdog2.bcs merely begins like a known name, so the whole base name has to match. Here the same
  // text is an error, and the buffer keeps what it had.
  for (const char* name : {"rdog2.bcs", "x.bcs"}) {
    const Fixture::Patch_outcome o = run("COMPILE_BAF_TO_BCS", broken, name);
    EXPECT_NE(o.error, "") << name;
    EXPECT_EQ(o.buffer, broken) << name;
  }
  EXPECT_EQ(Dc::state.game_while_loading, nullptr);  // put back after the failure
}

TEST_F(ScriptPatchTest, DecompileAndPatchPicksItsPairByExtension) {
  const std::string compiled = bcs(baf);
  // An empty list still goes round through the source form.
  Fixture::Patch_outcome o = run("DECOMPILE_AND_PATCH BEGIN END", compiled, "x.BCS");
  ASSERT_EQ(o.error, "") << o.printed;
  // The expected bytes are compiled from the printed source, since that is the path the patch
  // takes even when its list is empty.
  EXPECT_EQ(o.buffer, bcs(sg.print(sg.read(compiled))));

  // The nested patches see the source text under the compiled file's name,
  // so the refactoring takes the script grammar from "bcs".
  o = run("DECOMPILE_AND_PATCH BEGIN REFACTOR_TRIGGER ~See(Player1)~ ~True()~ END", compiled, "x.bcs");
  ASSERT_EQ(o.error, "") << o.printed;
  std::string changed = baf;
  // 12 is the length of See(Player1). The result must equal a compile of the source with that one
  // trigger changed.
  changed.replace(changed.find("See(Player1)"), 12, "True()");
  EXPECT_EQ(o.buffer, bcs(changed));

  // Builds a small compiled dialogue whose text is the existing reference #1, so that no new
  // string is needed for the round trip.
  const std::string dlg = Parsewrappers::handle_d_buffer(env.game, "x.d", "BEGIN x IF ~~ s SAY #1 IF ~~ EXIT END");
  o = run("DECOMPILE_AND_PATCH BEGIN END", dlg, "x.dlg");
  ASSERT_EQ(o.error, "") << o.printed;
  EXPECT_EQ(o.buffer, dlg);

  o = run("DECOMPILE_AND_PATCH BEGIN END", "item bytes", "X.ITM");
  // The message shows the extension in lower case although the file is X.ITM, so the choice does
  // not depend on case. No nested patch has run, and the buffer is as before.
  EXPECT_EQ(o.error, "Failure(\"Unknown extension for DECOMPILE_AND_PATCH: itm\")");
  EXPECT_EQ(o.buffer, "item bytes");
}

TEST_F(ScriptPatchTest, ReplaceBcsBlock) {
  // Block files written as compiled text: the block is what stands between
  // the first line and the closing SC line.
  Util::add_inlined("old.bcs", "SC\nOLD\nSC\n");
  // In the file the block reads N, backslash, 1, two backslashes, W. Used as a regular expression
  // template, \1 would be taken as a group, which the literal replacement must avoid.
  Util::add_inlined("new.bcs", "SC\nN\\1\\\\W\nSC\n");
  Util::add_inlined("empty.bcs", "SC\nSC\n");
  const std::string buffer = "SC\nx OLD y OLD\nSC\n";

  Fixture::Patch_outcome o = run("REPLACE_BCS_BLOCK old.bcs new.bcs", buffer);
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.buffer, "SC\nx N\\1\\\\W y N\\1\\\\W\nSC\n");  // both, and taken literally
  EXPECT_FALSE(Util::state.component_warnings);

  // The first case looks for a block the buffer does not have. The second looks for an empty
  // block, which counts as not found and must not match at every position.
  for (const char* missing : {"REPLACE_BCS_BLOCK new.bcs old.bcs", "REPLACE_BCS_BLOCK empty.bcs new.bcs"}) {
    // The warning flag is global and stays set once raised, so it is cleared before each case to
    // show that this very patch set it.
    Util::state.component_warnings = false;
    o = run(missing, buffer);
    EXPECT_EQ(o.error, "") << missing;
    EXPECT_EQ(o.buffer, buffer) << missing;
    EXPECT_NE(o.printed.find("WARNING: cannot find block matching ["), std::string::npos) << missing;
    EXPECT_TRUE(Util::state.component_warnings) << missing;
  }

  Util::state.component_warnings = false;
  // ON_MISMATCH takes the place of the warning: its list runs, shown by m being 1, nothing is
  // printed and the warning flag stays down.
  o = run("REPLACE_BCS_BLOCK new.bcs old.bcs ON_MISMATCH SET_2DA_ENTRY_LATER m 0 0 ~z~ END", buffer);
  EXPECT_EQ(o.buffer, buffer);
  EXPECT_EQ(o.printed, "");
  EXPECT_FALSE(Util::state.component_warnings);
  EXPECT_EQ(Var::get_int32("%m%"), 1);
}

// Blocks in .baf files are compiled before the search, so that they can be found in a buffer of
// compiled bytes.
TEST_F(ScriptPatchTest, ReplaceBcsBlockCompilesSourceBlocks) {
  Util::add_inlined("see.baf", "IF See(Player1) THEN RESPONSE #100 NoAction() END");
  Util::add_inlined("wait.baf", "IF See(Player1) THEN RESPONSE #100 SetGlobal(\"w\",\"GLOBAL\",5) END");
  Util::add_inlined("bad.baf", "IF See( THEN");
  const std::string compiled = bcs(baf);
  Fixture::Patch_outcome o = run("REPLACE_BCS_BLOCK see.baf wait.baf", compiled);
  ASSERT_EQ(o.error, "") << o.printed;
  // 10 is the length of NoAction(). The second block of the script is untouched, and the first has
  // its action exchanged.
  EXPECT_EQ(o.buffer, bcs(std::string(baf).replace(std::string(baf).find("NoAction()"), 10, "SetGlobal(\"w\",\"GLOBAL\",5)")));

  // A block that does not compile stops the patch with an error that names the block file, unlike
  // a block that is merely not found.
  o = run("REPLACE_BCS_BLOCK bad.baf wait.baf", compiled);
  EXPECT_NE(o.error, "");
  EXPECT_NE(o.printed.find("ERROR: error compiling [bad.baf]: "), std::string::npos) << o.printed;
  EXPECT_EQ(o.buffer, compiled);
}

TEST_F(ScriptPatchTest, ReplaceBcsBlockRegexp) {
  // In this pattern a plain parenthesis is an ordinary character and the escaped ones form the
  // group. The group holds the digits, so Wait(2) with the template Wait(1\1) becomes Wait(12).
  Util::add_inlined("pat", "Wait(\\([0-9]+\\))");
  Util::add_inlined("tpl", "Wait(1\\1)");
  Util::add_inlined("nothing", "");
  Fixture::Patch_outcome o = run("REPLACE_BCS_BLOCK_REGEXP pat tpl", "Wait(2) Wait(3)");
  EXPECT_EQ(o.buffer, "Wait(12) Wait(13)");
  // An empty pattern could match between any two characters. It is treated as a block that was not
  // found.
  o = run("REPLACE_BCS_BLOCK_REGEXP nothing tpl", "Wait(2)");
  EXPECT_EQ(o.buffer, "Wait(2)");
  EXPECT_NE(o.printed.find("WARNING: cannot find block matching [nothing]"), std::string::npos);
}

TEST_F(ScriptPatchTest, ApplyBcsPatch) {
  const std::string before = "a\nb\nc\nd\ne\n", after = "a\nb\nC\nd\ne\n";
  // The diff is made by the program's own engine with two lines of context, so it fits the text
  // before exactly.
  Util::add_inlined("good.patch", Diff::get_patch(before, after, 2));
  // None of its lines occurs in the text before, so its one chunk has nowhere to go.
  Util::add_inlined("other.patch", Diff::get_patch("x\ny\nz\n", "x\nY\nz\n", 1));
  Util::add_inlined("empty.patch", "");
  Util::add_inlined("fallback", "FALLBACK");

  Fixture::Patch_outcome o = run("APPLY_BCS_PATCH good.patch", before);
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.buffer, after);

  // The same patch on a text that already has the change is recognised: the buffer stays as it is,
  // with a warning and no failure.
  o = run("APPLY_BCS_PATCH good.patch", after);  // applied before
  EXPECT_EQ(o.buffer, after);
  EXPECT_NE(o.printed.find("WARNING: 1 chunks in patch file good.patch already applied."), std::string::npos);

  o = run("APPLY_BCS_PATCH empty.patch", before);
  EXPECT_EQ(o.buffer, before);
  EXPECT_EQ(o.printed, "");

  o = run("APPLY_BCS_PATCH other.patch", before);
  // A chunk that does not fit is an error here, and no part of the patch is kept. With the OR_COPY
  // form below, the fallback file replaces the whole buffer and the error is gone.
  EXPECT_EQ(o.error, "Failure(\"Cannot Apply Patch\")");
  EXPECT_EQ(o.buffer, before);
  EXPECT_NE(o.printed.find("ERROR: Cannot apply patch other.patch (1 bad chunks)."), std::string::npos);

  o = run("APPLY_BCS_PATCH_OR_COPY other.patch fallback", before);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.buffer, "FALLBACK");
}

TEST_F(ScriptPatchTest, ApplyBcsPatchThatDoesNotFitAtAll) {
  // A rejected chunk whose line reads as two chunk headers: the diff engine
  // cannot tell its chunks apart any more.
  Util::add_inlined("mangled.patch", "@@ -1,1 +1,1 @@\n-@@ -1,1 +1,1 @@@@ -1,1 +1,1 @@\n+b\n");
  Util::add_inlined("fallback", "FALLBACK");
  const std::string text = "x\ny\n";
  Fixture::Patch_outcome o = run("APPLY_BCS_PATCH mangled.patch", text);
  // Unlike a chunk that does not fit, this case is no failure: the text is kept, a message is
  // printed and the warning flag is raised. With OR_COPY it still leads to the fallback.
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.buffer, text);
  EXPECT_NE(o.printed.find("Error: applying patch mangled.patch failed."), std::string::npos) << o.printed;
  EXPECT_TRUE(Util::state.component_warnings);
  o = run("APPLY_BCS_PATCH_OR_COPY mangled.patch fallback", text);
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.buffer, "FALLBACK");
}

TEST_F(ScriptPatchTest, RefactorTrigger) {
  const std::string source = "IF\n  See(Player1)\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n";
  Fixture::Patch_outcome o = run("REFACTOR_TRIGGER ~See(Player1)~ ~Dead(\"x\")~", source, "a.baf");
  ASSERT_EQ(o.error, "");
  // The trigger list between IF and THEN is written anew, with its own spacing. From THEN on the
  // text is as it was.
  EXPECT_EQ(o.buffer, "IF  Dead(\"x\") THEN\n  RESPONSE #100\n    NoAction()\nEND\n");
  EXPECT_FALSE(Util::state.component_warnings);

  // A new text that is no trigger list: only a matching source finds out.
  o = run("REFACTOR_TRIGGER ~See(Player1)~ ~See(~", source, "a.baf");
  EXPECT_EQ(o.error, "");
  // The error is caught inside the patch and turned into a warning, so the patch list goes on with
  // the source unchanged.
  EXPECT_EQ(o.buffer, source);
  EXPECT_NE(o.printed.find("WARNING: REFACTOR_TRIGGER a.baf failed ("), std::string::npos) << o.printed;
  EXPECT_NE(o.printed.find("ERROR: parsing []: "), std::string::npos) << o.printed;
  EXPECT_TRUE(Util::state.component_warnings);
  EXPECT_FALSE(Refactorbaf::is_active());  // the rule goes also on failure

  Util::state.component_warnings = false;
  // The new text is just as broken as above, but the old trigger does not occur. The new text is
  // then not parsed, and there is neither output nor warning.
  o = run("REFACTOR_TRIGGER ~Dead(\"nobody\")~ ~See(~", source, "a.baf");
  EXPECT_EQ(o.buffer, source);
  EXPECT_EQ(o.printed, "");
  EXPECT_FALSE(Util::state.component_warnings);

  // The D form takes the dialogue grammar from its own name, so the unknown extension xyz does not
  // matter. The plain form depends on the extension and warns about itm below.
  o = run("REFACTOR_D_TRIGGER ~See(Player1)~ ~True()~", "BEGIN x IF ~See(Player1)~ THEN BEGIN s SAY #1 IF ~~ EXIT END",
          "a.xyz");
  EXPECT_EQ(o.buffer, "BEGIN x IF ~ True()~ THEN BEGIN s SAY #1 IF ~~ EXIT END");

  o = run("REFACTOR_TRIGGER ~See(Player1)~ ~True()~", source, "a.itm");
  EXPECT_EQ(o.buffer, source);
  EXPECT_NE(o.printed.find("WARNING: REFACTOR_TRIGGER a.itm failed (Failure(\"Unknown extension for "
                           "REFACTOR_*_TRIGGER: itm\"))"),
            std::string::npos)
      << o.printed;
}

// ---- Compression ---------------------------------------------------------

std::string zlib(const std::string& data) {
  // compressBound gives the most room a stream of this input size can need. compress2 takes n as
  // the space available and sets it to the bytes used, and the string is then cut to that length.
  uLongf n = compressBound(static_cast<uLong>(data.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 6);
  out.resize(n);
  return out;
}

TEST_F(ScriptPatchTest, CompressionRoundTripsAndDestinations) {
  const std::string plain = "HEADER" + std::string(1000, 'z') + "TAIL";
  // Compresses the 1000 bytes from offset 6 at level 9. The stream becomes the whole buffer:
  // HEADER and TAIL are gone, so the next step can unpack it from offset 0.
  Fixture::Patch_outcome o = run("COMPRESS_REPLACE_FILE 6 1000 9", plain);
  ASSERT_EQ(o.error, "");
  const std::string packed = o.buffer;
  o = run(Util::sprintf("DECOMPRESS_REPLACE_FILE 0 %d 1000", static_cast<int>(packed.size())), packed);
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.buffer, std::string(1000, 'z'));

  const std::string framed = "<<" + packed + ">>";
  // The first pair is the source, offset and length. The last pair is the stretch to replace, from
  // 1 up to but not including size + 3. The framed text has size + 4 bytes, so one bracket stays
  // on either side and the inner ones go with the stream.
  o = run(Util::sprintf("DECOMPRESS_INTO_FILE 2 %d 1000 1 %d", static_cast<int>(packed.size()),
                        static_cast<int>(packed.size()) + 3),
          framed);
  ASSERT_EQ(o.error, "");
  EXPECT_EQ(o.buffer, "<" + std::string(1000, 'z') + ">");

  o = run(Util::sprintf("DECOMPRESS_INTO_VAR 2 %d 1000 v", static_cast<int>(packed.size())), framed);
  ASSERT_EQ(o.error, "");
  // Unpacking into a variable leaves the buffer as it was.
  EXPECT_EQ(o.buffer, framed);
  EXPECT_EQ(Var::get_string_exact("%v%"), std::string(1000, 'z'));

  // Level 0, which stores without making the data smaller, is accepted as a valid level.
  o = run("COMPRESS_INTO_VAR 0 6 0 w", plain);
  EXPECT_EQ(o.buffer, plain);
  EXPECT_EQ(o.error, "");
}

TEST_F(ScriptPatchTest, CompressionBoundsAndDamagedStreams) {
  // The text is 19 bytes long, and 19 is the size the valid rows state.
  const std::string packed = zlib("hello, hello, hello");
  const int n = static_cast<int>(packed.size());
  struct row {
    std::string patch;
    std::string failure;  // a prefix of it
  };
  // The stated size must be exact: 18 and 20 both fail for these 19 bytes. A destination may end
  // at n but not at n + 1, and its end may not lie before its start, as in 3 to 2. Compression
  // levels stop at 9.
  const row rows[] = {
      {Util::sprintf("DECOMPRESS_REPLACE_FILE (0 - 1) %d 19", n), "Failure(\"test.bcs: read out of bounds\")"},
      {Util::sprintf("DECOMPRESS_REPLACE_FILE 1 %d 19", n), "Failure(\"test.bcs: read out of bounds\")"},
      {"DECOMPRESS_REPLACE_FILE 0 (0 - 1) 19", "Failure(\"test.bcs: read out of bounds\")"},
      {Util::sprintf("DECOMPRESS_INTO_FILE 0 %d 19 0 %d", n, n + 1), "Failure(\"test.bcs: write out of bounds\")"},
      {Util::sprintf("DECOMPRESS_INTO_FILE 0 %d 19 3 2", n), "Failure(\"test.bcs: write out of bounds\")"},
      {Util::sprintf("DECOMPRESS_INTO_FILE 0 %d 19 (0 - 1) 2", n), "Failure(\"test.bcs: write out of bounds\")"},
      {Util::sprintf("DECOMPRESS_REPLACE_FILE 0 %d 18", n), "Cbif.Error"},
      {Util::sprintf("DECOMPRESS_REPLACE_FILE 0 %d 20", n), "Cbif.Error"},
      // A size field far beyond what the stream holds is refused without
      // claiming it.
      {Util::sprintf("DECOMPRESS_REPLACE_FILE 0 %d 2000000000", n), "Cbif.Error"},
      {Util::sprintf("DECOMPRESS_REPLACE_FILE 0 %d (0 - 1)", n), "Cbif.Error"},
      {Util::sprintf("DECOMPRESS_REPLACE_FILE 0 %d 19", n - 3), "Cbif.Error"},  // cut short
      {Util::sprintf("COMPRESS_REPLACE_FILE 0 %d 10", n), "Failure(\"compression level 10"},
      {Util::sprintf("COMPRESS_REPLACE_FILE 0 %d 1", n + 1), "Failure(\"test.bcs: read out of bounds\")"},
  };
  for (const auto& r : rows) {
    const Fixture::Patch_outcome o = run(r.patch, packed);
    // Only the start is compared, because the rest of a stream error or level message may hold
    // further detail.
    EXPECT_EQ(o.error.substr(0, r.failure.size()), r.failure) << r.patch << ": " << o.error;
    EXPECT_EQ(o.buffer, packed) << r.patch;
  }
  std::string corrupt = packed;
  // The exclusive or with a value other than zero is certain to change the byte. Position 4 lies
  // after the two-byte zlib header, so the damage is in the compressed data itself.
  corrupt[4] = static_cast<char>(corrupt[4] ^ 0x55);
  const Fixture::Patch_outcome o = run(Util::sprintf("DECOMPRESS_REPLACE_FILE 0 %d 19", n), corrupt);
  EXPECT_EQ(o.error.substr(0, 10), "Cbif.Error") << o.error;
  EXPECT_EQ(o.buffer, corrupt);
}

TEST_F(ScriptPatchTest, DecompressedOutputGrowsWithTheStream) {
  // 16 MiB from a few KiB of stream: many rounds of growth, exactly sized.
  const std::string big(16 << 20, 'q');
  const std::string packed = zlib(big);
  const Fixture::Patch_outcome o = run(Util::sprintf("DECOMPRESS_REPLACE_FILE 0 %d %d", static_cast<int>(packed.size()),
                                      static_cast<int>(big.size())),
                        packed);
  ASSERT_EQ(o.error, "");
  // A plain truth test, so that a mismatch does not print two texts of 16 MiB as EXPECT_EQ would.
  EXPECT_TRUE(o.buffer == big);
}

}  // namespace
