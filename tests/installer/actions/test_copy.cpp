// The copying actions on a game folder: COPY, COPY_EXISTING(_REGEXP),
// COPY_LARGE, COPY_RANDOM and MOVE, their constraints, backups and records,
// and the roll-back of a failed list.
#include <gtest/gtest.h>

#include "core/case_ins.hpp"
#include "core/context.hpp"
#include "core/var.hpp"
#include "gamedata/formats.hpp"
#include "installer/values/random.hpp"
#include "support/action_env.hpp"
#include "script/ids.hpp"
#include "support/file_helpers.hpp"

namespace {

using Fixture::Action_env;
using Fixture::read_file;
using Fixture::write_file;
namespace Type = Formats::Type;

// Runs copying actions against a small game folder and compares the bytes, messages and record
// files they leave. Resources and override files that belong to the game go into a Game_spec
// before the Action_env is built from it; mod files are added afterwards with write_file. A run
// then changes the folder and writes its records below the backup root, where record() reads them
// back by kind. The roll-back test closes the circle: it takes a snapshot, lets a list fail,
// undoes the records and expects the same snapshot again.
std::string var(const std::string& name) { return Var::get_string_exact("%" + name + "%"); }

// The component number is used twice in the path: for component 0 and kind MAPPINGS the file is
// 0/MAPPINGS.0 below the backup root.
std::string record(const Action_env& e, const std::string& kind) {
  const std::string n = std::to_string(e.component());
  return read_file(e.backup_root() + "/" + n + "/" + kind + "." + n);
}

TEST(Copy, ExistingIntoOverrideCompletesTheFolder) {
  Action_env e;
  e.run("COPY_EXISTING ~sw1h01.itm~ ~override~");
  // The folder Override/ exists in mixed case: the copy goes into it.
  EXPECT_EQ(read_file("Override/sw1h01.itm"), "sword bytes");
  // DEST_FILE keeps the destination as the script gave it, without the file name, although the
  // record below holds the full path. SOURCE_SIZE is the length of "sword bytes", which is 11.
  EXPECT_EQ(var("DEST_FILE"), "override");
  EXPECT_EQ(var("SOURCE_RES"), "sw1h01");
  EXPECT_EQ(var("SOURCE_EXT"), "itm");
  EXPECT_EQ(var("SOURCE_SIZE"), "11");
  EXPECT_NE(e.printed().find("Copying 1 file ..."), std::string::npos);
  // A new file: recorded so that uninstalling deletes it.
  EXPECT_EQ(record(e, "MAPPINGS"), "override/sw1h01.itm\n");
}

TEST(Copy, MixedCaseDestinationIsRewrittenNotDoubled) {
  Fixture::Game_spec spec = Fixture::default_game();
  spec.loose.push_back({"Override/SW1H01.ITM", "old bytes"});
  Action_env e(spec);
  e.run("COPY_EXISTING ~sw1h01.itm~ ~override/sw1h01.itm~");
  // Exactly one entry must remain. If the lower-case destination were opened as written, a disk
  // that tells case apart would end up with two files for one resource.
  EXPECT_EQ(Case_ins::list_dir("Override"), std::vector<std::string>{"SW1H01.ITM"});
  // The override copy wins over the archived one and is rewritten in place.
  EXPECT_EQ(read_file("Override/SW1H01.ITM"), "old bytes");
  // Backed up before it was rewritten.
  EXPECT_EQ(read_file("backup/0/sw1h01.itm"), "old bytes");
}

TEST(Copy, FolderAndGlobSources) {
  Action_env e;
  write_file("mymod/a.itm", "A");
  write_file("mymod/b.spl", "B");
  write_file("mymod/sub/c.itm", "C");
  e.run("COPY ~mymod~ ~override~");
  EXPECT_EQ(read_file("Override/a.itm"), "A");
  EXPECT_EQ(read_file("Override/b.spl"), "B");
  EXPECT_FALSE(Case_ins::exists("override/c.itm"));  // sub-folders are not walked
  // The folder counts as one source in the message, although two files were copied from it.
  EXPECT_NE(e.printed().find("Copying 1 file ..."), std::string::npos);

  // The pattern finds mymod/a.itm in spite of the different case. No folder is called
  // override/globbed, so the destination is taken as a file name.
  e.run("COPY GLOB ~MyMod/*.ITM~ ~override/globbed~");
  EXPECT_EQ(read_file("Override/globbed"), "A");
}

TEST(Copy, ConstraintsSkipWithoutError) {
  Action_env e;
  write_file("mymod/x.txt", "Hello World");
  // The source text is "Hello World", 11 bytes long. IF and UNLESS look for their pattern in it
  // without regard to case, so ~world~ is found and UNLESS ~WORLD~ blocks the copy.
  struct row {
    const char* constraint;
    bool copied;
  } rows[] = {{"IF ~world~", true},      {"IF ~planet~", false},    {"UNLESS ~WORLD~", false},
              {"UNLESS ~moon~", true},   {"IF_SIZE_IS 11", true},   {"IF_SIZE_IS 10", false},
              {"IF_EVAL 0", false},      {"IF_EVAL 1", true}};
  int n = 0;
  for (const auto& r : rows) {
    // Each row gets its own destination, so a file left by an earlier row cannot pass for a copy
    // made by this one.
    const std::string dest = "override/out" + std::to_string(n++) + ".txt";
    e.run(std::string("COPY ~mymod/x.txt~ ~") + dest + "~ " + r.constraint);
    EXPECT_EQ(Case_ins::exists(dest), r.copied) << r.constraint;
  }
}

TEST(Copy, ButOnlyUnchangedWritesAndBacksUpNothing) {
  Fixture::Game_spec spec = Fixture::default_game();
  spec.loose.push_back({"Override/KEEP.ITM", "kept"});
  Action_env e(spec);
  const auto before = e.snapshot();
  // Source and destination are the same file and no patch changes it, so there is nothing to
  // write. The empty records matter as much as the snapshot: an entry would make uninstalling
  // touch a file that was never changed.
  e.run("COPY_EXISTING ~keep.itm~ ~override~ BUT_ONLY_IF_IT_CHANGES");
  EXPECT_EQ(e.snapshot(), before);
  EXPECT_EQ(record(e, "MAPPINGS"), "");
  EXPECT_EQ(record(e, "UNINSTALL"), "");
}

TEST(Copy, NoBackupAndInlinedForms) {
  Action_env e;
  write_file("mymod/x.txt", "text");
  // With + the new file is listed under OTHER. With - the copy becomes an inlined file under the
  // destination's name and the disk is left alone.
  e.run("COPY + ~mymod/x.txt~ ~override/plus.txt~");
  EXPECT_EQ(read_file("Override/plus.txt"), "text");
  EXPECT_EQ(record(e, "OTHER"), "override/plus.txt\n");
  e.run("COPY - ~mymod/x.txt~ ~inl/x.txt~");
  EXPECT_FALSE(Case_ins::exists("inl/x.txt"));
  ASSERT_NE(Util::find_inlined("inl/x.txt"), nullptr);
  EXPECT_EQ(*Util::find_inlined("inl/x.txt"), "text");
}

TEST(Copy, FailuresNameTheirCause) {
  Action_env e;
  write_file("mymod/x.txt", "text");
  // The folder nofolder does not exist, so the target cannot be opened. The two failures further
  // down are on the source side: an unknown resource and a file that is not there.
  EXPECT_NE(e.run_failing("COPY ~mymod/x.txt~ ~nofolder/x.txt~"), "");
  EXPECT_NE(e.printed().find("ERROR: COPY ~mymod/x.txt~ ~nofolder/x.txt~ FAILED: cannot open target"),
            std::string::npos);
  EXPECT_NE(e.printed().find("Stopping installation because of error."), std::string::npos);
  EXPECT_NE(e.run_failing("COPY_EXISTING ~nothere.itm~ ~override~"), "");
  EXPECT_NE(e.run_failing("COPY ~mymod/none.txt~ ~override~"), "");
}

TEST(Copy, RegexpOverKeyAndOverride) {
  Fixture::Game_spec spec = Fixture::default_game();
  spec.loose.push_back({"Override/sw2h01.itm", "two"});
  Action_env e(spec);
  // The pattern matches sw1h01.itm from the archive and sw2h01.itm from the override folder, hence
  // two files.
  e.run("COPY_EXISTING_REGEXP ~sw.h0.*\\.itm~ ~override~");
  EXPECT_NE(e.printed().find("Copying 2 files ..."), std::string::npos);
  EXPECT_EQ(read_file("Override/SW1H01.ITM"), "sword bytes");
  // Without GLOB the override folder is not searched: only the KEY's resource.
  e.run("COPY_EXISTING_REGEXP NOGLOB ~sw.h0.*\\.itm~ ~override~");
  EXPECT_NE(e.printed().find("Copying 1 file ..."), std::string::npos);
}

TEST(Copy, IdsWriteEmptiesTheIdsCache) {
  Fixture::Game_spec spec = Fixture::default_game();
  spec.archives[0].files.push_back({"STATS", Type::ids, "IDS V1.0\r\n1 OLD\r\n", 0});
  Action_env e(spec);
  write_file("mymod/stats.ids", "IDS V1.0\r\n2 NEW\r\n");
  // This lookup is needed: it loads the STATS table into the cache. Without it the later lookups
  // would read the new files for the first time and pass even if no writer emptied the cache.
  EXPECT_EQ(Bcs::ids_of_sym(e.game(), "STATS", "OLD").value, 1);
  e.run("COPY ~mymod/stats.ids~ ~override~");
  EXPECT_EQ(Bcs::ids_of_sym(e.game(), "STATS", "NEW").value, 2);
  // The other two writers of whole files clear it too, the name tested
  // after substitution.
  write_file("mymod/large.ids", "IDS V1.0\r\n3 LARGE\r\n");
  Var::set_string("tbl", "stats");
  e.run("COPY_LARGE ~mymod/large.ids~ ~override/%tbl%.ids~");
  EXPECT_EQ(Bcs::ids_of_sym(e.game(), "STATS", "LARGE").value, 3);
  // The row is added to the table that COPY_LARGE wrote just before, and the lookup of its symbol
  // must see it at once.
  e.run("APPEND ~%tbl%.ids~ ~4 APPENDED~");
  EXPECT_EQ(Bcs::ids_of_sym(e.game(), "STATS", "APPENDED").value, 4);
}

TEST(CopyLarge, InlinedSourceCopiesTheInlinedText) {
  Action_env e;
  Util::add_inlined("big.txt", "inlined contents");
  write_file("mymod/big2.txt", "disk contents");
  // Two pairs in one action: the first source is found among the inlined files, the second on disk
  // and copied into a folder under its own name.
  e.run("COPY_LARGE ~big.txt~ ~override/big.txt~ ~mymod/big2.txt~ ~override~");
  EXPECT_EQ(read_file("Override/big.txt"), "inlined contents");
  EXPECT_EQ(read_file("Override/big2.txt"), "disk contents");
}

TEST(CopyRandom, SeededShuffleMovesEveryFile) {
  Fixture::Game_spec spec = Fixture::default_game();
  for (const char* n : {"A", "B", "C"}) spec.archives[0].files.push_back({n, Type::itm, std::string("item ") + n, 0});
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    // A fresh game for every seed, since the shuffled files of the last round would otherwise be
    // the sources of the next.
    Action_env e(spec);
    Tppe::random_generator.seed(seed);
    e.run("COPY_RANDOM (~a.itm~ ~b.itm~ ~c.itm~)");
    // No file may receive its own contents, whatever the seed. Subtracting 32 turns the lower-case
    // letter into the capital used in the item text, so a.itm must not hold "item A".
    for (const char* n : {"a", "b", "c"})
      EXPECT_NE(read_file(std::string("Override/") + n + ".itm"), std::string("item ") + char(n[0] - 32))
          << "seed " << seed << " left " << n;
  }
}

TEST(CopyRandom, NameTwiceInAGroupFails) {
  Action_env e;
  // The two names differ only in case, which makes them the same resource.
  EXPECT_NE(e.run_failing("COPY_RANDOM (~sw1h01.itm~ ~SW1H01.ITM~)").find("named twice"), std::string::npos);
}

TEST(Move, OntoAnExistingFileCopiesAndKeepsTheSource) {
  Action_env e;
  write_file("mymod/m.txt", "new");
  write_file("Override/m.txt", "old");
  // The destination exists, so it is backed up and overwritten, and the source stays where it was
  // instead of being renamed away.
  e.run("MOVE ~mymod/m.txt~ ~override~");
  EXPECT_EQ(read_file("Override/m.txt"), "new");
  EXPECT_EQ(read_file("mymod/m.txt"), "new");
  EXPECT_EQ(read_file("backup/0/m.txt"), "old");
}

TEST(Move, RenamesAndRecords) {
  Action_env e;
  write_file("mymod/one.txt", "1");
  write_file("mymod/Two.TXT", "2");
  write_file("mymod/skip.dat", "s");
  // The pattern also takes Two.TXT, so case is ignored, and the moved files arrive with upper-case
  // names.
  e.run("MOVE (~mymod~ ~.*\\.txt$~) ~override~");
  EXPECT_EQ(read_file("Override/ONE.TXT"), "1");
  EXPECT_EQ(read_file("Override/TWO.TXT"), "2");
  EXPECT_FALSE(Case_ins::exists("mymod/one.txt"));
  EXPECT_TRUE(Case_ins::exists("mymod/skip.dat"));
  // Each line holds the old and the new path with a space between them, so a path with a space in
  // it could not be split again. That is why such a name is refused below.
  EXPECT_EQ(record(e, "MOVE"), "MYMOD/ONE.TXT override/ONE.TXT\nMYMOD/TWO.TXT override/TWO.TXT\n");
  EXPECT_NE(e.run_failing("MOVE ~mymod~ ~nowhere~").find("can't move a directory"), std::string::npos);
  write_file("my mod/x.txt", "x");
  EXPECT_NE(e.run_failing("MOVE ~my mod/x.txt~ ~override~").find("can't contain spaces"), std::string::npos);
}

// A list whose third action fails, its records undone, leaves the game
// folder byte for byte as it was.
TEST(Rollback, FailedListUndoneLeavesTheFolderAsItWas) {
  Fixture::Game_spec spec = Fixture::default_game();
  spec.loose.push_back({"Override/old.itm", "old"});
  Action_env e(spec);
  write_file("mymod/new.itm", "new");
  write_file("mymod/moved.txt", "moved");
  write_file("mymod/over.itm", "over");
  // Taken after the mod files are written, so that the comparison at the end also covers the file
  // MOVE takes out of mymod.
  const auto before = e.snapshot();
  const std::string err = e.run_failing(
      "COPY ~mymod/new.itm~ ~override~ ~mymod/over.itm~ ~override/old.itm~\n"
      "MOVE ~mymod/moved.txt~ ~override~\n"
      "COPY_EXISTING ~missing.itm~ ~override~\n"
      "COPY ~mymod/new.itm~ ~override/never.itm~\n");
  EXPECT_NE(err, "");
  EXPECT_FALSE(Case_ins::exists("override/never.itm"));
  // A failed list does not undo itself: the new file, the overwritten old.itm and the moved file
  // are still changed here. Only undo_records puts them back.
  EXPECT_NE(e.snapshot(), before);
  Fixture::undo_records(e.backup_root(), e.component());
  EXPECT_EQ(e.snapshot(), before);
}

}  // namespace

namespace {

TEST(CopyPatches, PatchedCopiesAndTheReadingPass) {
  Fixture::Action_env e;
  Fixture::write_file("mymod/x.txt", "Hello World");
  // Patches run before the constraint is judged, so IF_EVAL can use what READ_BYTE has just
  // stored. The first byte is "H", which is 72: b.txt is written and c.txt is not.
  e.run("COPY ~mymod/x.txt~ ~override/a.txt~ REPLACE_TEXTUALLY ~World~ ~There~ BUT_ONLY_IF_IT_CHANGES\n"
        "COPY ~mymod/x.txt~ ~override/b.txt~ READ_BYTE 0 first IF_EVAL (first = 72)\n"
        "COPY ~mymod/x.txt~ ~override/c.txt~ READ_BYTE 0 first IF_EVAL (first = 0)\n");
  EXPECT_EQ(Fixture::read_file("Override/a.txt"), "Hello There");
  EXPECT_EQ(Fixture::read_file("Override/b.txt"), "Hello World");
  EXPECT_FALSE(Case_ins::exists("override/c.txt"));
  // Offset 100 lies beyond the 11 bytes of the source. The patch fails before the destination is
  // written, so d.txt must not appear at all.
  const std::string err = e.run_failing("COPY ~mymod/x.txt~ ~override/d.txt~ WRITE_LONG 100 1");
  EXPECT_NE(err.find("write out of bounds"), std::string::npos) << err;
  EXPECT_NE(e.printed().find("ERROR: [mymod/x.txt] -> [override/d.txt] Patching Failed (COPY)"), std::string::npos);
  EXPECT_FALSE(Case_ins::exists("override/d.txt"));
}

}  // namespace
