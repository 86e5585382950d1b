// The translation commands through the real binary: literal texts of D and
// BAF sources moved into translation files and back, binary translation
// files, forced references, talk tables as translation text and the two
// checks of translation files.
#include <gtest/gtest.h>

#include <filesystem>

#include "gamedata/tlk.hpp"
#include "game_run.hpp"
#include "support/file_helpers.hpp"
#include "support/game_builder.hpp"
#include "support/script_game.hpp"
#include "support/tlk_builder.hpp"

namespace {

namespace fs = std::filesystem;


using E2e::has;

// Holds five distinct texts in three kinds of delimiter. The first carries a sound and the first
// reply has a second variant. The dialogue name, the triggers and the actions are also delimited
// strings, but must not count as texts to translate.
const std::string d_source =
    "BEGIN ~guard~\n"
    "IF ~Global(\"met\",\"GLOBAL\",0)~ THEN BEGIN hello\n"
    "  SAY ~Hello~ [HELLO1] = ~Who goes there?~\n"
    "  IF ~~ THEN REPLY ~A friend.~ ~A friend, lady.~ DO ~SetGlobal(\"met\",\"GLOBAL\",1)~ GOTO friend\n"
    "  IF ~~ THEN REPLY %Bye.% EXIT\n"
    "END\n"
    "IF ~~ THEN BEGIN friend SAY \"Pass.\" IF ~~ THEN EXIT END\n";

const std::string baf_source =
    "IF\n  See(Player1)\nTHEN\n  RESPONSE #100\n    DisplayStringHead(Myself,~Stop!~)\n"
    "    DisplayStringHead(Myself,%Go.%)\nEND\n\n";

// The table has four entries, numbered 0 to 3 in the order given, and the tests depend on these
// positions: Hello is 1, Pass. is 2 and Go. is 3. Changing the list changes the references, ranges
// and messages expected below.
struct Translations : E2e::Game_and_work {
  void SetUp() override {
    Fixture::Game_spec g = Fixture::default_game();
    g.dialog = Fixture::tlk_of_texts({"zero", "Hello", "Pass.", "Go."});
    make_game(g);
  }
};

TEST_F(Translations, TraifiedDCompilesToTheSameDialogue) {
  Fixture::write_file(work + "/guard.d", d_source);
  ASSERT_EQ(run({"guard.d"}).status, 0);
  // The dialogue compiled from the literal texts is the yardstick for both later compilations,
  // from references and from restored texts.
  const std::string before = at("GUARD.dlg");
  auto r = run({"--traify", "guard.d", "--traify#", "10"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "[guard.d] parsed for --traify\n")) << r.out;
  // One entry per distinct text, numbered from --traify#.
  EXPECT_EQ(at("guard.tra"),
            "@10   = ~Hello~ [HELLO1]\n@11   = ~Who goes there?~\n@12   = ~A friend.~ ~A friend, lady.~\n"
            "@13   = ~Bye.~\n@14   = ~Pass.~\n");
  // Without --out the source is rewritten in place, so guard.d now holds references.
  const std::string d = at("guard.d");
  // The two blanks are right: the sound moves into entry 10 along with its text, while the blanks
  // on both sides of it stay in the source. The second reply text leaves the same gap before DO.
  EXPECT_TRUE(has(d, "SAY @10  = @11\n")) << d;
  EXPECT_TRUE(has(d, "REPLY @12  DO")) << d;
  EXPECT_TRUE(has(d, "REPLY @13 EXIT")) << d;
  EXPECT_TRUE(has(d, "SAY @14 IF")) << d;
  // The earlier output has to go, or the comparison could pass on a stale file if the next run
  // wrote nothing.
  fs::remove(work + "/GUARD.dlg");
  r = run({"guard.d", "guard.tra"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(at("GUARD.dlg"), before);

  // And back: the references become texts again.
  r = run({"--untraify-d", "guard.d", "--untraify-tra", "guard.tra", "--out", "back.d"});
  ASSERT_EQ(r.status, 0) << r.out;
  fs::remove(work + "/GUARD.dlg");
  ASSERT_EQ(run({"back.d"}).status, 0);
  EXPECT_EQ(at("GUARD.dlg"), before);
}

TEST_F(Translations, OldEntriesKeepTheirNumbersAndCommentsFollowReferences) {
  Fixture::write_file(work + "/guard.d", d_source);
  Fixture::write_file(work + "/old.tra", "@5 = ~Pass.~\n@9 = ~Who goes there?~\n");
  auto r = run({"--traify", "guard.d", "--traify-old-tra", "old.tra", "--traify-comment", "--out", "new"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Texts found in the old file keep 5 and 9. New ones continue above the highest old number, so
  // Hello gets 10 and the free numbers 6 to 8 are not filled. The result is ordered by number, not
  // by place in the source.
  EXPECT_EQ(at("new.tra"),
            "@5    = ~Pass.~\n@9    = ~Who goes there?~\n@10   = ~Hello~ [HELLO1]\n"
            "@11   = ~A friend.~ ~A friend, lady.~\n@12   = ~Bye.~\n");
  // The --out value has no extension here; the command adds .tra for the translation and the
  // source's extension in capitals for the rewritten source.
  const std::string d = at("new.D");
  EXPECT_TRUE(has(d, "SAY @10 /* Hello */  = @9 /* Who goes there? */\n")) << d;
  // With --out the source itself must stay untouched.
  EXPECT_EQ(at("guard.d"), d_source);
}

TEST_F(Translations, TraifiedBafCompilesToTheSameScript) {
  Fixture::write_file(work + "/s.baf", baf_source);
  // Stop! is not among the four texts of the fixture's table, so this run writes the table back
  // into the game. The later run has no --tlkout and must still arrive at the same string numbers.
  ASSERT_EQ(run({"s.baf", "--tlkout", game + "/dialog.tlk"}).status, 0);
  const std::string before = at("s.bcs");
  auto r = run({"--traify", "s.baf"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Numbering starts at 0 when --traify# is not given, and a text written between percent signs
  // comes out between tildes.
  EXPECT_EQ(at("s.tra"), "@0    = ~Stop!~\n@1    = ~Go.~\n");
  EXPECT_TRUE(has(at("s.baf"), "DisplayStringHead(Myself,@0)\n    DisplayStringHead(Myself,@1)")) << at("s.baf");
  fs::remove(work + "/s.bcs");
  r = run({"s.baf", "s.tra"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(at("s.bcs"), before);
}

TEST_F(Translations, ABrokenOrUnknownSourceIsLeftAsItWas) {
  // The state is never closed with END, so parsing fails after a text has already been seen.
  // Neither a changed source nor a translation file may result.
  const std::string broken = "BEGIN ~x~ IF ~~ THEN BEGIN a SAY ~Hi~\n";
  Fixture::write_file(work + "/x.d", broken);
  auto r = run({"--traify", "x.d"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.out, "ERROR: problem tra-ifying file [x.d]: Parsing.Parse_error\n")) << r.out;
  EXPECT_EQ(at("x.d"), broken);
  EXPECT_FALSE(fs::exists(work + "/x.tra"));
  Fixture::write_file(work + "/a.txt", "~Hi~");
  r = run({"--traify", "a.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.out, "ERROR: don't know how to --traify files with extension [TXT]\n")) << r.out;
}

TEST_F(Translations, UntraifyLeavesOtherNumbersAndTheLastReference) {
  Fixture::write_file(work + "/t.tra", "@1 = ~one~ [S1]\n@2 = ~two~ ~deux~\n");
  // Three cases in one line: a reference followed directly by punctuation, @12, which must not be
  // taken for @1 with a 2 after it, and a reference that ends the file with no character behind
  // it.
  Fixture::write_file(work + "/a.d", "x @1, @12 @2) @1");
  ASSERT_EQ(run({"--untraify-d", "a.d", "--untraify-tra", "t.tra"}).status, 0);
  // Entry 1 brings its sound along, and a blank now separates each inserted text from the comma or
  // bracket that followed the reference. @12 has no entry and stays, as does the final @1.
  EXPECT_EQ(at("a.d"), "x ~one~ [ S1 ] , @12 ~two~ ~deux~ ) @1");
}

TEST_F(Translations, TrbRoundTripAndTranslationChecks) {
  Fixture::write_file(work + "/t.tra", "@1 = ~one~ [S1]\n@2 = ~Hello~ ~Hallo~ [F]\n@7 = ~seven~\n");
  auto r = run({"--trbify", "t.tra"});
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_TRUE(fs::exists(work + "/t.trb"));
  // The binary file serves where the text one does.
  Fixture::write_file(work + "/u.tra", "@1 = ~uno~\n");
  // Entries are compared by number, not by text: @1 is in both files with different words and is
  // not listed. For @2 only the first text is shown, without its second variant or sound.
  r = run({"--tcmp-from", "t.trb", "--tcmp-to", "u.tra"});
  EXPECT_TRUE(has(r.out, "\n// Strings in [t.trb] that are not in [u.tra]:\n@2       = ~Hello~\n@7       = ~seven~\n\n\n"))
      << r.out;
  r = run({"--tcmp-from", "u.tra", "--tcmp-to", "t.trb"});
  EXPECT_TRUE(has(r.out, "\n// All Strings in [u.tra] are also in [t.trb]\n")) << r.out;
  // Folders: files of the same name; one missing from the second.
  fs::create_directories(work + "/A");
  fs::create_directories(work + "/B");
  Fixture::write_file(work + "/A/x.tra", "@1 = ~a~\n");
  Fixture::write_file(work + "/A/y.tra", "@1 = ~a~\n");
  Fixture::write_file(work + "/B/x.tra", "@1 = ~b~\n");
  // Only A has y.tra. The missing file is reported in the output, yet the status remains 0.
  r = run({"--tcmp-from", "A", "--tcmp-to", "B"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has(r.out, "// All Strings in [A/x.tra] are also in [B/x.tra]")) << r.out;
  EXPECT_TRUE(has(r.out, "\nThe ENTIRE FILE [B/y.tra] is missing:\n\t")) << r.out;
  EXPECT_TRUE(has(r.out, "Skipping [A/y.tra] and [B/y.tra] : ")) << r.out;
  // A damaged binary file names itself.
  Fixture::write_file(work + "/bad.trb", std::string("TRB V1.0\x05\0\0\0", 12));
  // The file just written is an 8-byte signature and a count of 5 with no entries behind it, 12
  // bytes in all. The explicit length is needed because the count contains zero bytes, which would
  // otherwise end the string early.
  r = run({"--tcmp-from", "bad.trb", "--tcmp-to", "u.tra"});
  EXPECT_TRUE(has(r.out, "TRB [bad.trb]: 5 entries do not fit in 12 bytes")) << r.out;
  EXPECT_TRUE(has(r.out, "TRB trouble: Failure(\"TRB [bad.trb]: 5 entries")) << r.out;

  Fixture::write_file(work + "/h.tra", "@3 = ~Hello~\n@4 = ~Nowhere~\n");
  // Hello is entry 1 of the talk table, so @3 is reported with that number; a text absent from the
  // table gets no such line.
  r = run({"h.tra", "--testtrans"});
  EXPECT_TRUE(has(r.out, "@3 is #1\n")) << r.out;
  EXPECT_FALSE(has(r.out, "@4 is")) << r.out;
}

TEST_F(Translations, ForceifyAndTalkTableAsTranslation) {
  Fixture::write_file(work + "/guard.d", d_source);
  auto r = run({"--forceify", "guard.d"});
  ASSERT_EQ(r.status, 0) << r.out;
  // A text and its sound must both match; this sound is not in the table.
  EXPECT_TRUE(has(r.out, "SAY ~Hello~ [HELLO1]")) << r.out;
  EXPECT_EQ(E2e::count(r.out, "WARNING: cannot find [Hello] in dialog.tlk"), 3u) << r.out;
  // Pass. has no sound in the source and matches entry 2. The number is put in front of the text,
  // which is kept.
  EXPECT_TRUE(has(r.out, "BEGIN friend SAY !2 \"Pass.\"")) << r.out;
  EXPECT_TRUE(has(r.out, "WARNING: cannot find [Who goes there?] in dialog.tlk: not --forceifying that string\n"))
      << r.out;

  // Both limits are inclusive, and --traify# is added to the string number: 100 + 1 gives @101 and
  // 100 + 2 gives @102.
  r = run({"--traify-tlk", "--min", "1", "--max", "2", "--traify#", "100"});
  EXPECT_TRUE(has(r.out, "@101   = ~Hello~\n@102   = ~Pass.~\n")) << r.out;
  // The pattern wants an o, a full stop and the end of the text. Only Go. fits: zero and Hello end
  // in o but lack the stop.
  r = run({"--traify-tlk", "--strfind", "o\\.$"});
  EXPECT_TRUE(has(r.out, "@3     = ~Go.~\n")) << r.out;
  EXPECT_FALSE(has(r.out, "@1 ")) << r.out;
  EXPECT_FALSE(has(r.out, "String #3")) << r.out;  // --strfind was used up
  // The lower limit defaults to 0, and the last valid number is 3, so the whole range is refused
  // instead of being cut short.
  r = run({"--traify-tlk", "--max", "9"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(r.out, "--traify-tlk range 0 to 9 is outside DIALOG.TLK (4 entries)")) << r.out;
}

}  // namespace

namespace {

TEST_F(Translations, InstallerScriptsTraifyAndComeBack) {
  const std::string tp2 =
      "BACKUP ~mymod/backup~\nAUTHOR ~me~\n\n"
      "BEGIN ~A sword component~\n"
      "COPY_EXISTING ~sw1h01.itm~ ~override~\n  SAY NAME1 ~A sword~\n  SAY NAME2 ~A sword~\n";
  const std::string tpa = "DEFINE_ACTION_MACRO m BEGIN\n  STRING_SET 5 ~Five~\nEND\n";
  const std::string tpp = "SAY 0x8 ~Item name~\n";
  Fixture::write_file(work + "/setup-mymod.tp2", tp2);
  Fixture::write_file(work + "/lib.tpa", tpa);
  Fixture::write_file(work + "/p.tpp", tpp);
  fs::create_directories(work + "/tra");
  fs::create_directories(work + "/again");
  for (const char* f : {"setup-mymod.tp2", "lib.tpa", "p.tpp"}) {
    // Here --out names an existing folder, so the results go into it under the source's own base
    // name.
    auto r = run({"--traify", f, "--out", "tra"});
    ASSERT_EQ(r.status, 0) << f << r.out;
  }
  // The same text used for NAME1 and NAME2 shares one entry. Paths, file names and the author are
  // delimited strings too, but stay literal.
  EXPECT_EQ(at("tra/setup-mymod.tra"), "@0    = ~A sword component~\n@1    = ~A sword~\n");
  EXPECT_EQ(at("tra/setup-mymod.TP2"),
            "BACKUP ~mymod/backup~\nAUTHOR ~me~\n\nBEGIN @0\n"
            "COPY_EXISTING ~sw1h01.itm~ ~override~\n  SAY NAME1 @1\n  SAY NAME2 @1\n");
  EXPECT_EQ(at("tra/lib.tra"), "@0    = ~Five~\n");
  EXPECT_EQ(at("tra/p.TPP"), "SAY 0x8 @0\n");
  // The rewritten script still parses; with nothing literal left its
  // translation is empty.
  auto r = run({"--traify", "tra/setup-mymod.TP2", "--out", "again"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(at("again/setup-mymod.tra"), "");
  // And the texts go back where they were.
  ASSERT_EQ(run({"--untraify-d", "tra/setup-mymod.TP2", "--untraify-tra", "tra/setup-mymod.tra", "--out", "back.tp2"})
                .status,
            0);
  EXPECT_EQ(at("back.TP2"), tp2);  // the extension as the source spelt it
}

}  // namespace
