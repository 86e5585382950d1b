// Compiling D arguments, decompiling DLG arguments and the talk-table
// commands that read translation files, through the real binary, on a game
// whose IDS tables sit in its archive.
#include <gtest/gtest.h>

#include <filesystem>

#include "gamedata/tlk.hpp"
#include "game_run.hpp"
#include "support/file_helpers.hpp"
#include "support/game_builder.hpp"
#include "support/script_game.hpp"

namespace {

namespace fs = std::filesystem;


using E2e::has;

const std::string source =
    "// a dialogue and an interjection into it\n"
    "BEGIN ~guard~\n"
    "IF ~Global(\"met\",\"GLOBAL\",0)~ THEN BEGIN hello\n"
    "  SAY ~Halt!~ = ~Who goes there?~\n"
    "  IF ~~ THEN REPLY ~A friend.~ DO ~SetGlobal(\"met\",\"GLOBAL\",1)~ GOTO friend\n"
    "  IF ~~ THEN REPLY ~one~ EXIT\n"
    "END\n"
    "IF ~~ THEN BEGIN friend SAY ~Pass, friend.~ IF ~~ THEN EXIT END\n"
    "INTERJECT guard friend MetGuard == guard ~Wait.~ END guard hello\n";

struct Dialogues : E2e::Game_and_work {
  void SetUp() override {
    make_game(Fixture::default_game());
  }
};

TEST_F(Dialogues, CompilesDAndReportsTheStringsLeftUnsaved) {
  Fixture::write_file(work + "/guard.d", source);
  auto r = run({"guard.d"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(has(r.out, "WARNING")) << r.out;
  const std::string dlg = at("GUARD.dlg");
  ASSERT_EQ(dlg.substr(0, 8), "DLG V1.0");
  EXPECT_TRUE(has(r.out, "You did not specify '--tlkout dialog.tlk', so 5 strings were not saved.")) << r.out;

  // With --tlkout the new strings go into the table; "one" was there already.
  r = run({"guard.d", "--tlkout", game + "/dialog.tlk"});
  ASSERT_EQ(r.status, 0) << r.out;
  Tlk::tlk_table t = Tlk::load_tlk(game + "/dialog.tlk");
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[3].text, "Halt!");
  EXPECT_EQ(t[4].text, "Who goes there?");
  EXPECT_EQ(at("GUARD.dlg"), dlg);
}

TEST_F(Dialogues, DecompilesIntoDAndTranslationAndCompilesBackTheSame) {
  Fixture::write_file(work + "/src.d", source);
  auto first = run({"src.d", "--tlkout", game + "/dialog.tlk"});
  ASSERT_EQ(first.status, 0) << first.out;
  const std::string dlg = at("GUARD.dlg");
  fs::rename(work + "/GUARD.dlg", game + "/Override/GUARD.DLG");

  auto r = run({"guard.dlg", "--trans"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string d = at("GUARD.d"), tra = at("GUARD.tra");
  EXPECT_TRUE(has(d, "// argument : GUARD.DLG\n")) << d;
  EXPECT_TRUE(has(d, "BEGIN ~GUARD~\n")) << d;
  EXPECT_TRUE(has(d, "SAY @1 /* ~Halt!~ #3 */")) << d;
  EXPECT_TRUE(has(tra, "@1   = ~Halt!~\n")) << tra;
  EXPECT_TRUE(has(r.out, "[./GUARD.tra] created as translation file")) << r.out;

  fs::rename(work + "/GUARD.d", work + "/again.d");
  r = run({"again.d", "GUARD.tra"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(has(r.out, "strings were not saved")) << r.out;
  // The interjection's own texts come back in the printer's form; from then
  // on compiling and printing change nothing.
  const std::string dlg2 = at("GUARD.dlg");
  EXPECT_EQ(dlg2.size(), dlg.size() + 6);
  fs::rename(work + "/GUARD.dlg", game + "/Override/GUARD.DLG");
  fs::remove(work + "/GUARD.tra");
  ASSERT_EQ(run({"guard.dlg", "--trans"}).status, 0);
  fs::rename(work + "/GUARD.d", work + "/again.d");
  ASSERT_EQ(run({"again.d", "GUARD.tra"}).status, 0);
  EXPECT_EQ(at("GUARD.dlg"), dlg2);

  // --noheader drops the header; --out names one file for every dialogue.
  r = run({"guard.dlg", "--noheader", "--out", "all.d"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(at("all.d").substr(0, 14), "BEGIN ~GUARD~\n");
  // State numbers limit the states printed.
  r = run({"guard.dlg", "--noheader", "--nocom", "--out", "one.d", "2"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(at("one.d"),
            "BEGIN ~GUARD~\n\nIF ~~ THEN BEGIN 2\n  SAY #6\n  IF ~~ THEN EXIT\n  IF ~  Global(\"MetGuard\",\"GLOBAL\",0)\n~ "
            "THEN DO ~SetGlobal(\"MetGuard\",\"GLOBAL\",1)\n~ GOTO 3\nEND\n");
}

TEST_F(Dialogues, ABrokenDFileIsReportedWhereItBreaksAndWritesNothing) {
  Fixture::write_file(work + "/bad.d", "BEGIN foo\nIF ~~ THEN BEGIN a\n  SAY ~x~\n  IF ~~ THEN GOTO\nEND\n");
  auto r = run({"bad.d"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(has(r.out, "[bad.d] PARSE ERROR at line 5 column")) << r.out;
  EXPECT_TRUE(has(r.out, "ERROR: parsing [bad.d]")) << r.out;
  EXPECT_FALSE(fs::exists(work + "/FOO.dlg"));

  // A text that the script compiler cannot read is kept, with a warning.
  Fixture::write_file(work + "/warn.d", "BEGIN foo IF ~NoSuchTrigger()~ THEN BEGIN a SAY ~x~ IF ~~ THEN EXIT END\n");
  r = run({"warn.d"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "WARNING: cannot verify trigger ~NoSuchTrigger()~")) << r.out;
  EXPECT_TRUE(fs::exists(work + "/FOO.dlg"));
}

TEST_F(Dialogues, TalkTablesFromTranslationsAndAppendedStrings) {
  Fixture::write_file(work + "/a.tra", "@0 = ~first~\n@3 = ~three~\n@5 = ~five~ [SND]\n");
  Fixture::write_file(work + "/b.tra", "@3 = ~THREE~\n");
  auto r = run({"--make-tlk", "a.tra", "--make-tlk", "b.tra", "--tlkout", "new.tlk"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "New TLK will have 6 entries")) << r.out;
  Tlk::tlk_table t = Tlk::load_tlk(work + "/new.tlk");
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0].text, "first");
  EXPECT_EQ(t[1].flags, 7);
  EXPECT_EQ(t[3].text, "THREE");
  EXPECT_EQ(t[5].sound, "SND");

  r = run({"--strapp", "one", "--strapp", "brand new", "--tlkout", "more.tlk"});
  ASSERT_EQ(r.status, 0) << r.out;
  t = Tlk::load_tlk(work + "/more.tlk");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[3].text, "brand new");
}

}  // namespace

namespace {

TEST_F(Dialogues, DialogueComparisonCompilesIntoTheNewDialogue) {
  Fixture::write_file(work + "/guard.d", source);
  ASSERT_EQ(run({"guard.d", "--tlkout", game + "/dialog.tlk"}).status, 0);
  fs::create_directories(game + "/override");
  fs::rename(work + "/GUARD.dlg", game + "/override/GUARD.DLG");
  std::string changed = source;
  changed.replace(changed.find("Pass, friend."), 13, "Go on.");
  changed.replace(changed.find("IF ~~ THEN REPLY ~one~ EXIT"), 27, "IF ~~ THEN REPLY ~two~ GOTO friend");
  Fixture::write_file(work + "/guard.d", changed);
  ASSERT_EQ(run({"guard.d", "--tlkout", game + "/dialog.tlk"}).status, 0);
  const std::string wanted = at("GUARD.dlg");
  // A path: a plain name would find the game's copy first.
  auto r = run({"--dcmp-to", "./GUARD.dlg"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string head = "<<<<<<<< .../GUARD.dlg\n";
  const size_t a = r.out.find(head), b = r.out.find(">>>>>>>>\nCOMPILE ~.../GUARD.dlg~\n");
  ASSERT_TRUE(a != std::string::npos && b != std::string::npos) << r.out;
  Fixture::write_file(work + "/patch.d", r.out.substr(a + head.size(), b - a - head.size()));
  fs::remove(work + "/GUARD.dlg");
  r = run({"patch.d"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The same dialogue; the compiler lays out the trigger and action texts
  // of the states it re-reads in its own way, so the D forms are compared.
  fs::create_directories(work + "/a");
  fs::create_directories(work + "/b");
  Fixture::write_file(work + "/a/GUARD.DLG", wanted);
  fs::rename(work + "/GUARD.dlg", work + "/b/GUARD.DLG");
  ASSERT_EQ(run({"a/GUARD.DLG", "--out", "a", "--noheader"}).status, 0);
  ASSERT_EQ(run({"b/GUARD.DLG", "--out", "b", "--noheader"}).status, 0);
  // An action compiled from DO text ends in a line end, one made by
  // INTERJECT does not; that is all the two may differ in.
  auto layout_free = [](std::string d) {
    for (size_t p; (p = d.find("\n~")) != std::string::npos;) d.erase(p, 1);
    return d;
  };
  EXPECT_EQ(layout_free(at("b/GUARD.d")), layout_free(at("a/GUARD.d"))) << Fixture::read_file(work + "/patch.d");
}

}  // namespace
