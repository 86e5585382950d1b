// The commands that work on game data, run through the real binary in
// temporary game folders with plain, block-compressed and CBF archives.
#include <gtest/gtest.h>

#include <filesystem>

#include "gamedata/formats.hpp"
#include "gamedata/tlk.hpp"
#include "run_lurmo.hpp"
#include "support/game_builder.hpp"
#include "support/key_builder.hpp"
#include "support/res_builder.hpp"
#include "support/text_builder.hpp"

namespace {

namespace fs = std::filesystem;
using E2e::count;
using Fixture::Archive_form;

namespace T = Formats::Type;
constexpr uint16_t ITM = T::itm, IDS = T::ids, TDA = T::twoda, MVE = T::mve, TIS = T::tis;

using E2e::has;

// The item carries three equipped effects, a count EffectListing relies on when it expects three
// tab-indented lines. The first effect's param1 of 1 is a string number: with the dialog from
// game_of it is listed as ~one~ #1. The second effect's param2 repeats the first one's opcode,
// 139, and the third keeps the defaults of Fixture::Effect.
std::string fx_item() {
  Fixture::Effect show, remove, plain;
  show.opcode = 139;
  show.param1 = 1;
  remove.opcode = 101;
  remove.param2 = 139;
  Fixture::Itm_spec s;
  s.equipped = {show, remove, plain};
  return Fixture::build_itm(s);
}

// Builds the same game for each archive form, so the expected texts in the tests need no case per
// form. The counts are relied on elsewhere: five files plus one tile set make the 6 resources
// RemoveBiff expects, and the three dialog entries set the table size the talk-table tests check.
// Adding a resource or string here means updating those numbers.
Fixture::Game_spec game_of(Archive_form form) {
  Fixture::Game_spec g;
  Fixture::Game_archive a;
  a.key_path = "data\\Area01.bif";
  // Just the name on disk follows the form. The key path keeps its .bif ending for CBF too, so
  // commands name the archive data\area01.bif in each form.
  a.disk_path = form == Archive_form::cbf ? "Data/Area01.cbf" : "Data/Area01.bif";
  a.form = form;
  a.files = {{"SW1H01", ITM, "sword bytes", 0},
             {"SECRET", IDS, Fixture::encipher("IDS V1.0\r\n7 SEVEN\r\n"), 0},
             {"PLAIN", TDA, "2DA V1.0\r\n*\r\n", 0},
             {"FLYTHR01", MVE, "movie", 0},
             {"FX1", ITM, fx_item(), 0}};
  // Two tiles of 5120 bytes each, 10240 bytes in all; BiffGetExtractsEveryMatch expects these plus
  // a 24-byte header.
  a.tilesets = {{"AR0100", TIS, Fixture::filler(2 * 5120, 7), 2}};
  g.archives = {a};
  g.dialog = Fixture::tlk_of_texts({"zero", "one", "two"});
  return g;
}

// Fixture that gives each test its own temporary folder holding a complete game, with the binary
// run from inside it. Relative names in arguments and extracted files therefore resolve against
// dir. A test that needs other contents can call Fixture::build_game on dir again, since in_game
// already points there.
struct Game : ::testing::Test {
  Fixture::Temp_dir dir;
  E2e::Options in_game;
  void build(Archive_form form = Archive_form::plain) {
    Fixture::build_game(dir.path(), game_of(form));
    in_game.cwd = dir.path();
  }
  void SetUp() override { build(); }
  E2e::Result run(const std::vector<std::string>& args) { return E2e::run(args, in_game); }
  // Runs a command that must fail and checks that the game folder is
  // byte for byte as it was.
  E2e::Result run_failing(const std::vector<std::string>& args) {
    // The snapshot must be taken right before the run, so that files the test itself prepared
    // count as part of the untouched state. Expecting exactly status 1 also means option errors,
    // which end with status 2, cannot go through this helper; StringRangesPastTheTable uses run
    // for them.
    auto before = E2e::snapshot(dir.path());
    auto r = run(args);
    EXPECT_EQ(r.status, 1) << args.back() << "\n" << r.out;
    EXPECT_TRUE(has(r.out, "\nFATAL ERROR: ")) << r.out;
    EXPECT_EQ(E2e::snapshot(dir.path()), before) << args.back();
    return r;
  }
};

// Runs a test once per archive form. SetUp replaces the one in Game instead of adding to it, so
// the game is built once, in the form of the parameter.
struct Forms : Game, ::testing::WithParamInterface<Archive_form> {
  void SetUp() override { build(GetParam()); }
};

TEST_P(Forms, ListingsComeInTheirFixedOrder) {
  // The options are given in nearly the reverse of the expected output: --biff comes first here
  // but its contents are printed last, and the comparison is asked for last but printed first.
  // This shows that the output order does not follow the command line.
  auto r = run({"--biff", "data\\area01.bif", "--list-files", "--list-biffs", "--cmp-from", "Chitin.KEY", "--cmp-to",
                "Chitin.KEY"});
  ASSERT_EQ(r.status, 0) << r.out;
  const size_t cmp = r.out.find("COPY ~Chitin.KEY~ ~Chitin.KEY~\n// patches to turn [Chitin.KEY] into [Chitin.KEY]\n");
  const size_t biffs = r.out.find("[DATA\\AREA01.BIF]\t");
  const size_t files = r.out.find("SW1H01.ITM\nSECRET.IDS\nPLAIN.2DA\nFLYTHR01.MVE\nFX1.ITM\nAR0100.TIS\n");
  const size_t contents = r.out.find("[DATA\\AREA01.BIF] contains   SW1H01.ITM at index 0\n");
  ASSERT_NE(cmp, std::string::npos) << r.out;
  ASSERT_NE(biffs, std::string::npos) << r.out;
  ASSERT_NE(files, std::string::npos) << r.out;
  ASSERT_NE(contents, std::string::npos) << r.out;
  EXPECT_TRUE(cmp < biffs && biffs < files && files < contents) << r.out;
  // The single tile set is reported at index 1, while the first plain file above is at index 0.
  EXPECT_TRUE(has(r.out, "[DATA\\AREA01.BIF] contains   AR0100.TIS at index 1\n")) << r.out;
  // The key file was compared with itself, so the patch has its heading but no byte changes.
  EXPECT_EQ(count(r.out, "WRITE_BYTE"), 0u);
}

// Mixes both spellings of the option with patterns that differ in letter case from the resource
// names, one that matches nothing and one that is malformed. Neither of the last two may change
// the exit status or stop the other extractions.
TEST_P(Forms, BiffGetExtractsEveryMatch) {
  auto before = E2e::snapshot(dir.path());
  auto r = run({"--biff-get", "sw1", "--biff-get-list", "Ar0", "secret", "[", "nomatch", "--biff-get", "PLA.N\\.2da"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Fixture::read_file(dir / "SW1H01.ITM"), "sword bytes");
  EXPECT_EQ(Fixture::read_file(dir / "SECRET.IDS"), "IDS V1.0\r\n7 SEVEN\r\n");  // deciphered
  EXPECT_EQ(Fixture::read_file(dir / "PLAIN.2DA"), "2DA V1.0\r\n*\r\n");
  const std::string tis = Fixture::read_file(dir / "AR0100.TIS");
  EXPECT_EQ(tis.substr(0, 8), "TIS V1  ");
  EXPECT_EQ(tis.size(), 24u + 2 * 5120);
  EXPECT_TRUE(has(r.out, "[./SW1H01.ITM] created from [")) << r.out;
  EXPECT_TRUE(has(r.out, "\nNo matches for: nomatch\n")) << r.out;
  EXPECT_TRUE(has(r.out, "\nERROR: ")) << r.out;  // the pattern "[" does not compile; the rest go on
  // Only the extracted files are new: no decompressed copy is left behind.
  auto after = E2e::snapshot(dir.path());
  for (const auto& [name, bytes] : before) EXPECT_EQ(after[name], bytes) << name;
  // Four new files: SW1H01.ITM, SECRET.IDS, PLAIN.2DA and AR0100.TIS. FLYTHR01 and FX1 match none
  // of the patterns.
  EXPECT_EQ(after.size(), before.size() + 4);

  fs::create_directory(dir / "outdir");
  auto o = run({"--out", "outdir", "--biff-get", "flythr"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(Fixture::read_file(dir / "outdir/FLYTHR01.MVE"), "movie");
  EXPECT_TRUE(has(o.out, "[outdir/FLYTHR01.MVE] created from [")) << o.out;
}

TEST_P(Forms, SearchByTextAndByValue) {
  // The type filter leaves two candidates, SW1H01 and FX1. The text is a regular expression, so
  // the dot in sw.rd stands for the o of sword, and FX1 must stay out of the results.
  auto r = run({"--biff-type", "ITM", "--biff-str", "sw.rd"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(has(r.out, "  SW1H01.ITM in [DATA\\AREA01.BIF] matches\n")) << r.out;
  EXPECT_FALSE(has(r.out, "FX1.ITM in"));
  // 'w' (119) at offset 1 of "sword bytes", compared as one byte.
  auto v = run({"--biff-type", "ITM", "--biff-value", "119", "--biff-value-at", "1"});
  EXPECT_TRUE(has(v.out, "  SW1H01.ITM in [DATA\\AREA01.BIF] matches\n")) << v.out;
  // Offset 0 counts as not given.
  auto w = run({"--biff-type", "ITM", "--biff-value", "5", "--biff-value-at", "0"});
  EXPECT_TRUE(has(w.out, "WARNING: Please specify both --biff-type EXT and (--biff-str STRING or --biff-short-at "
                         "OFFSET)\n"))
      << w.out;
  EXPECT_FALSE(has(w.out, "matches"));
}

// A resource name comes from the archive index and becomes part of an output path, so a name with
// a separator could lead out of the --out folder. The refusal concerns that one resource: the run
// ends with status 1, yet SAFE.ITM is still extracted.
TEST_F(Game, BiffGetRefusesIndexNamesWithSeparators) {
  Fixture::Game_spec g = game_of(Archive_form::plain);
  g.archives[0].files = {{"..\\EVIL", ITM, "evil", 0}, {"SAFE", ITM, "safe", 0}};
  g.archives[0].tilesets.clear();
  // SetUp has already filled dir with the usual game, so this one goes into its own folder and is
  // run with its own options instead of through run.
  Fixture::Temp_dir other;
  Fixture::build_game(other.path(), g);
  fs::create_directory(other / "out");
  E2e::Options o;
  o.cwd = other.path();
  auto r = E2e::run({"--out", "out", "--biff-get", "."}, o);
  EXPECT_EQ(r.status, 1) << r.out;  // one extraction failed
  EXPECT_TRUE(has(r.out, "[..\\EVIL.ITM] --biff-get error: Failure(\"the resource name holds a folder separator\")"))
      << r.out;
  EXPECT_EQ(Fixture::read_file(other / "out/SAFE.ITM"), "safe");
  // Both readings of the name are checked. Where a backslash separates folders, the file would
  // land beside out; where it is an ordinary character, it would be a file inside out with a
  // backslash in its name.
  EXPECT_FALSE(fs::exists(other / "EVIL.ITM"));
  EXPECT_FALSE(fs::exists(other / "out/..\\EVIL.ITM"));
}

// The working folder and the game folder differ here: the input folder is found relative to the
// working folder, while the archive and the index go to the game given by --game.
TEST_P(Forms, MakeBiffWritesIntoTheGameFolder) {
  Fixture::Temp_dir work;
  fs::create_directory(work / "newbif");
  Fixture::write_file(work / "newbif/NEWITEM.ITM", "new item");
  Fixture::write_file(work / "newbif/notes.zzz", "not a resource");
  fs::create_directory(work / "newbif/sub");
  E2e::Options o;
  o.cwd = work.path();
  auto r = E2e::run({"--game", dir.path(), "--make-biff", "newbif"}, o);
  ASSERT_EQ(r.status, 0) << r.out;
  // The six resources of game_of plus NEWITEM.ITM make 7. The file notes.zzz, with an extension
  // that is no resource type, and the subfolder are passed over without failing the run.
  EXPECT_TRUE(has(r.out, "KEY saved (2 biffs, 7 resources)\n")) << r.out;
  EXPECT_TRUE(fs::exists(dir / "Data/newbif.bif"));
  EXPECT_FALSE(fs::exists(work / "data"));
  EXPECT_FALSE(fs::exists(work / "CHITIN.KEY"));
  // This can hold only on a file system that tells letter case apart, since the game's own index
  // is spelled Chitin.KEY.
  EXPECT_FALSE(fs::exists(dir / "CHITIN.KEY"));  // the existing Chitin.KEY was replaced

  // The new index reaches the new archive and, unchanged, the old one.
  auto l = run({"--list-biffs", "--biff-get", "newitem", "--biff-get", "sw1h01"});
  EXPECT_TRUE(has(l.out, "[DATA\\NEWBIF.BIF]\t")) << l.out;
  EXPECT_EQ(Fixture::read_file(dir / "NEWITEM.ITM"), "new item");
  EXPECT_EQ(Fixture::read_file(dir / "SW1H01.ITM"), "sword bytes");
}

TEST_F(Game, MakeBiffRefusalsLeaveTheGameAlone) {
  fs::create_directory(dir / "Area01");
  Fixture::write_file(dir / "Area01/X.ITM", "x");
  fs::create_directory(dir / "stray");
  Fixture::write_file(dir / "stray/X.ITM", "x");
  Fixture::write_file(dir / "Data/stray.bif", "someone else's");
  for (const char* name : {"../x", "a/b", "a\\b", "..", "Area01", "stray"}) {
    auto r = run_failing({"--make-biff", name});
    EXPECT_TRUE(has(r.out, "--make-biff")) << name << "\n" << r.out;
  }
  // The index of --nogame starts empty, and the run must still fail and leave stray.bif as it was.
  run_failing({"--nogame", "--make-biff", "stray"});
  run_failing({"--make-biff", "missing-folder"});

  // An empty folder is no error: the run succeeds but writes neither an archive nor a new index.
  // The folder is made before the snapshot so that it does not count as a change.
  fs::create_directory(dir / "empty");
  auto before = E2e::snapshot(dir.path());
  EXPECT_EQ(run({"--make-biff", "empty"}).status, 0);
  EXPECT_EQ(E2e::snapshot(dir.path()), before);
}

// Without a game the archive commands work on the current folder.
TEST(NoGame, MakeBiffInTheCurrentFolder) {
  Fixture::Temp_dir work;
  Fixture::write_file(work / "newbif/NEWITEM.ITM", "new item");
  E2e::Options o;
  o.cwd = work.path();
  // The folder holds no index and no data folder yet; the run has to create both.
  const E2e::Result r = E2e::run({"--nogame", "--make-biff", "newbif"}, o);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::is_regular_file(work / "data/newbif.bif"));
  EXPECT_TRUE(fs::is_regular_file(work / "CHITIN.KEY"));
  // The folder is a game now.
  Fixture::write_file(work / "dialog.tlk", Fixture::build_tlk(Fixture::tlk_of_texts({"zero"})));
  // Without --nogame this run loads the CHITIN.KEY written above, so it proves that the saved
  // index can be read back.
  const E2e::Result listed = E2e::run({"--list-files"}, o);
  EXPECT_TRUE(has(listed.out, "\nNEWITEM.ITM\n")) << listed.out;
  const E2e::Result removed = E2e::run({"--nogame", "--remove-biff", "data\\newbif.bif"}, o);
  EXPECT_EQ(removed.status, 1) << removed.out;  // the empty index of --nogame lists no archive
  EXPECT_TRUE(has(removed.out, "BIFF not found in KEY")) << removed.out;
}

// An unknown archive name must fail without touching the index. The real name is then given in
// lower case although the key spells it Area01, so the match ignores letter case.
TEST_P(Forms, RemoveBiff) {
  run_failing({"--remove-biff", "data\\nosuch.bif"});
  auto r = run({"--remove-biff", "data\\area01.bif"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "Removing references to 6 resources in [DATA\\AREA01.BIF]\n")) << r.out;
  EXPECT_TRUE(has(r.out, "KEY saved (0 biffs, 0 resources)\n")) << r.out;
  EXPECT_FALSE(has(run({"--list-files"}).out, "SW1H01"));
}

// Both commands must work on one shared index. From 1 archive with 6 resources, adding 1 with 1
// and removing the first leaves 1 and 1. If the removal were lost the line would read 2 and 7, and
// if the addition were lost, 0 and 0.
TEST_F(Game, MakeBiffAndRemoveBiffInOneRunKeepBothChanges) {
  fs::create_directory(dir / "newbif");
  Fixture::write_file(dir / "newbif/NEWITEM.ITM", "new item");
  auto r = run({"--make-biff", "newbif", "--remove-biff", "data\\area01.bif"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "KEY saved (1 biffs, 1 resources)\n")) << r.out;
  auto l = run({"--list-biffs", "--biff-get", "newitem"});
  EXPECT_TRUE(has(l.out, "[DATA\\NEWBIF.BIF]\t")) << l.out;
  EXPECT_FALSE(has(l.out, "AREA01")) << l.out;
  EXPECT_EQ(Fixture::read_file(dir / "NEWITEM.ITM"), "new item");
}

TEST_F(Game, StringDisplayAndSearch) {
  Fixture::Game_spec g = game_of(Archive_form::plain);
  g.dialog.entries[1].sound = "SND1";
  // Just entry 1 differs between the two tables, so that number alone is printed twice, marked
  // MALE and FEMALE; entries 0 and 2 print one unmarked line.
  g.dialogf = Fixture::tlk_of_texts({"zero", "eins", "two"});
  g.dialogf->entries[1].sound = "SND1";
  Fixture::build_game(dir.path(), g);
  struct Case {
    std::vector<std::string> args;
    std::string expected;  // the lines after the banner, in order
  };
  // The cases fix these rules: numbers print in ascending order whatever their order on the
  // command line; --min or --max replaces the numbers given to --string, so 5 with the range 1 to
  // 2 prints 1 and 2; a lone --min runs to the last entry; and an entry matched by several
  // searches, such as zero by both o$ and z, prints once. Each case needs at least two arguments,
  // because the failure message reads args[1].
  const std::vector<Case> cases = {
      {{"--string", "0"}, "String #0 is ~zero~\n"},
      {{"--string", "1"}, "String #1 is ~one~ [SND1] (MALE)\nString #1 is ~eins~ [SND1] (FEMALE)\n"},
      {{"--string", "5", "--string", "2"}, "String #2 is ~two~\nString #5 is <Invalid Strref 5>\n"},
      {{"--string", "5", "--min", "1", "--max", "2"},
       "String #1 is ~one~ [SND1] (MALE)\nString #1 is ~eins~ [SND1] (FEMALE)\nString #2 is ~two~\n"},
      {{"--string", "5", "--min", "2"}, "String #2 is ~two~\n"},
      {{"--min", "0"}, ""},  // no --string: nothing
      {{"--strfind", "o$", "--strfind", "z"}, "String #0 is ~zero~\nString #2 is ~two~\n"},
      {{"--strfind", "^t", "--string", "0"}, "String #0 is ~zero~\nString #2 is ~two~\n"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.out;
    const size_t start = r.out.find("Using scripting style");
    ASSERT_NE(start, std::string::npos) << r.out;
    // Everything after the banner line is compared as a whole, so an extra line or warning fails
    // the case as well.
    EXPECT_EQ(r.out.substr(r.out.find('\n', start) + 1), c.expected) << c.args[0] << " " << c.args[1];
  }
}

// A range reaching past the table prints the numbers outside as invalid; one
// longer than any table can be is an option error (before the game loads).
TEST_F(Game, StringRangesPastTheTable) {
  // The table holds entries 0 to 2, so the range -1 to 3 goes one past it at each end.
  auto r = run({"--string", "0", "--min", "-1", "--max", "3"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "String #-1 is <Invalid Strref -1>\nString #0 is ~zero~\n")) << r.out;
  EXPECT_TRUE(has(r.out, "String #2 is ~two~\nString #3 is <Invalid Strref 3>\n")) << r.out;
  // The first range is the smallest one refused: 0 to 16777216 holds 16777217 numbers, one over
  // the limit. The last two give a single end and must be refused as well. The loop copies each
  // list because the option is inserted into it below.
  for (auto args : {std::vector<std::string>{"--min", "0", "--max", "16777216"},
                    std::vector<std::string>{"--max", "2000000000", "--min", "-5"},
                    std::vector<std::string>{"--max", "2000000000"}, std::vector<std::string>{"--min", "-20000000"}}) {
    args.insert(args.begin(), {"--string", "0"});
    auto big = run(args);
    // Status 2 marks an option error, unlike the status 1 of a command that fails while running.
    EXPECT_EQ(big.status, 2) << big.out;
    EXPECT_TRUE(has(big.out + big.err, "is too long (at most 16777216 numbers)")) << big.out << big.err;
    EXPECT_FALSE(has(big.out, "Invalid Strref"));
  }
}

// A merge replaces entries by number and never lengthens the game's table. With three entries,
// big.tlk gives a, b, c and its d and e are dropped; small.tlk then overwrites the first two,
// leaving ZERO, ONE, c. Later merges win, so the order of the options matters.
TEST_F(Game, TlkMergeIsSavedOnlyWithTlkout) {
  Fixture::write_file(dir / "small.tlk", Fixture::build_tlk(Fixture::tlk_of_texts({"ZERO", "ONE"})));
  Fixture::write_file(dir / "big.tlk", Fixture::build_tlk(Fixture::tlk_of_texts({"a", "b", "c", "d", "e"})));
  auto before = E2e::snapshot(dir.path());
  EXPECT_EQ(run({"--tlkmerge", "small.tlk"}).status, 0);
  EXPECT_EQ(E2e::snapshot(dir.path()), before);

  auto r = run({"--tlkmerge", "big.tlk", "--tlkmerge", "small.tlk", "--tlkout", "Dialog.TLK"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "[Dialog.TLK] created, 3 string entries\n")) << r.out;
  const Tlk::tlk_table t = Tlk::load_tlk(dir / "Dialog.TLK");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text, "ZERO");
  EXPECT_EQ(t[1].text, "ONE");
  EXPECT_EQ(t[2].text, "c");
  // Saving must leave no temporary file beside the new table.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(has(e.path().filename().string(), ".tmp")) << e.path();

  // A table that does not load stops the run before anything is saved.
  Fixture::write_file(dir / "bad.tlk", "not a talk table");
  run_failing({"--tlkmerge", "small.tlk", "--tlkmerge", "bad.tlk", "--tlkout", "Dialog.TLK"});
  // So does a command that fails before the end of the run.
  run_failing({"--tlkmerge", "small.tlk", "--cmp-to", "NOSUCH.ITM", "--tlkout", "Dialog.TLK"});
}

TEST_F(Game, FemaleTableIsSavedWhenChanged) {
  Fixture::Game_spec g = game_of(Archive_form::plain);
  g.dialogf = Fixture::tlk_of_texts({"null"});  // shorter: padded on load, so changed
  Fixture::build_game(dir.path(), g);
  auto r = run({"--ftlkout", "f.tlk"});
  ASSERT_EQ(r.status, 0) << r.out;
  const Tlk::tlk_table f = Tlk::load_tlk(dir / "f.tlk");
  // The single entry is padded to the three entries of the main table, and that alone counts as a
  // change worth saving.
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].text, "null");
  // Asking for the female table must not write the main one under a default name.
  EXPECT_FALSE(fs::exists(dir / "out.tlk"));
}

// The output name is a folder, which can never be written as a table. The check has to come before
// the other commands: run_failing would notice a new archive, a changed index or an extracted
// SW1H01.ITM.
TEST_F(Game, TlkWriteCheckStopsTheRunBeforeAnythingIsWritten) {
  fs::create_directory(dir / "newbif");
  Fixture::write_file(dir / "newbif/NEWITEM.ITM", "new item");
  fs::create_directory(dir / "adir");
  for (const char* opt : {"--tlkout", "--ftlkout"}) {
    auto r = run_failing({"--make-biff", "newbif", "--biff-get", "sw1", opt, "adir"});
    EXPECT_TRUE(has(r.out, "\nERROR: The file [adir] cannot be written to.\n   Perhaps it is in use")) << r.out;
    EXPECT_TRUE(has(r.out, "FATAL ERROR: Failure(\"adir is a not a regular file\")")) << r.out;
    EXPECT_TRUE(has(r.out, "[adir] claims to be writeable.\n")) << r.out;
    EXPECT_TRUE(has(r.out, "\nPress ENTER to exit.\n"));
  }
}

TEST_P(Forms, ByteComparisonWithTheGamesCopy) {
  // The game's copy is the 11 bytes of sword bytes. This one differs at offset 6, where b became
  // B, and has one more byte at offset 11, so each kind of patch line appears.
  Fixture::write_file(dir / "SW1H01.ITM", "sword Bytes!");
  auto r = run({"--list-files", "--cmp-to", "SW1H01.ITM"});
  ASSERT_EQ(r.status, 0) << r.out;
  // INSERT_BYTES 0xb 0x1 first makes room for one byte at offset 11, the old end of the file. The
  // writes follow in order of offset: 66 is B at 6 and 33 is ! at 11. Writing at 11 before the
  // insertion would reach past the end.
  const std::string patch =
      "COPY_EXISTING ~SW1H01.ITM~ ~override~\n"
      "// patches to turn [SW1H01.ITM] into [SW1H01.ITM]\n"
      "\t//[SW1H01.ITM] is 11 bytes while [SW1H01.ITM] is 12 bytes\n"
      "\tINSERT_BYTES 0xb 0x1\n"
      "\tWRITE_BYTE 0x6 66 // 0x42 == B\n"
      "\tWRITE_BYTE 0xb 33 // 0x21 == !\n";
  const size_t p = r.out.find(patch);
  EXPECT_NE(p, std::string::npos) << r.out;
  EXPECT_LT(p, r.out.find("SW1H01.ITM\nSECRET.IDS"));
  run_failing({"--cmp-to", "NOSUCH.ITM"});
}

// Each entry tests one rule: 0 is equal, 1 differs in text, 2 differs just in the letter case of
// the sound, 3 differs in the sound alone, and 4 exists in the first table only. Entry 4 gives a
// warning, not a patch line, because without a range just the shared entries are compared.
// Translation numbers are 1000000 plus the entry number.
TEST_F(Game, TalkTableComparison) {
  Fixture::Tlk_spec a = Fixture::tlk_of_texts({"same", "old ~text~", "same", "x", "tail"});
  Fixture::Tlk_spec b = Fixture::tlk_of_texts({"same", "new", "same", "x"});
  a.entries[2].sound = "snd";
  b.entries[2].sound = "SND";  // letter case only: no difference
  a.entries[3].sound = "A";
  b.entries[3].sound = "B";
  Fixture::write_file(dir / "a.tlk", Fixture::build_tlk(a));
  Fixture::write_file(dir / "b.tlk", Fixture::build_tlk(b));
  auto r = run({"--tlkcmp-from", "a.tlk", "--tlkcmp-to", "b.tlk"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "WARNING: a.tlk has 5 entries, b.tlk has 4 entries\n")) << r.out;
  EXPECT_TRUE(has(r.out,
                  "<<<<<<<< .../tlkcmp.tra\n@1000001 = ~new~ []\n@1000003 = ~x~ [B]\n>>>>>>>>\n\n"
                  "LOAD_TRA ~.../tlkcmp.tra~\n\tSTRING_SET 1 @1000001\n\tSTRING_SET 3 @1000003\n"))
      << r.out;
  auto s = run({"--tlkcmp-from", "a.tlk", "--tlkcmp-to", "b.tlk", "--tlkcmp-use-strings", "--min", "2"});
  EXPECT_TRUE(has(s.out, "@1000003 = ~x~ [B]\n>>>>>>>>\n\nLOAD_TRA ~.../tlkcmp.tra~\n\tSTRING_SET ~x~ @1000003\n"))
      << s.out;
  EXPECT_FALSE(has(s.out, "@1000001"));
  // With --tlkcmp-use-strings the entry is named by its text in the from table. That text contains
  // tildes, so it is printed in double quotes instead.
  auto q = run({"--tlkcmp-from", "a.tlk", "--tlkcmp-to", "b.tlk", "--tlkcmp-use-strings", "--max", "1"});
  EXPECT_TRUE(has(q.out, "\tSTRING_SET \"old ~text~\" @1000001\n")) << q.out;
  // An explicit range is not cut down to fit: entry 4 exists in a.tlk, but b.tlk ends at 3, so the
  // run fails.
  auto big = run_failing({"--tlkcmp-from", "a.tlk", "--tlkcmp-to", "b.tlk", "--max", "4"});
  EXPECT_TRUE(has(big.out, "--tlkcmp range 0 to 4 is outside the talk tables")) << big.out;
}

TEST_P(Forms, EffectListing) {
  Fixture::write_file(dir / "Override/LOOSE.EFF", Fixture::build_eff(12, 1, 0, 0));
  auto r = run({"--list-eff", "fx1.itm", "LOOSE.EFF"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "[LOOSE.EFF] has effects:\n\t")) << r.out;
  const size_t fx = r.out.find("[fx1.itm] has effects:\n");
  ASSERT_NE(fx, std::string::npos) << r.out;
  EXPECT_LT(fx, r.out.find("[LOOSE.EFF]"));  // EFF arguments come after the --list-eff values
  const std::string rest = r.out.substr(fx);
  EXPECT_TRUE(has(rest, " ~one~ #1\n")) << rest;
  // One indented line for each of the three effects of fx_item. The text is cut at the LOOSE
  // heading so that its effect is not counted.
  EXPECT_EQ(count(rest.substr(0, rest.find("[LOOSE")), "\n\t"), 3u) << rest;

  // FX1 is read first (from a compressed archive, a copy is made in the
  // cache folder); the failure that follows leaves no copy behind.
  auto missing = run_failing({"--list-eff", "nosuch.itm", "--list-eff", "fx1.itm"});
  // Reported once, by the top-level handler.
  EXPECT_TRUE(has(missing.out, "FATAL ERROR: Failure(\"resource [NOSUCH.ITM] not found for 'list effects command'\")"))
      << missing.out;
  EXPECT_EQ(count(missing.out, "not found for"), 1u) << missing.out;
}

// The Forms tests run three times, once per archive form; those on Game run once, with the plain
// form.
INSTANTIATE_TEST_SUITE_P(Archives, Forms, ::testing::Values(Archive_form::plain, Archive_form::bifc, Archive_form::cbf));

}  // namespace
