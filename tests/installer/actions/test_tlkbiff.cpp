// STRING_SET and its sisters, ALTER_TLK, MAKE_BIFF, DISABLE_FROM_KEY and
// DECOMPRESS_BIFF on a game folder.
#include <gtest/gtest.h>

#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "gamedata/formats.hpp"
#include "script/dc.hpp"
#include "support/action_env.hpp"
#include "support/biff_builder.hpp"
#include "support/file_helpers.hpp"

namespace {

using Fixture::Action_env;
using Fixture::read_file;
using Fixture::write_file;
namespace Type = Formats::Type;

// The index counts entries from zero, as the numbers given to STRING_SET do, so text(e, 1) is the
// entry that STRING_SET 1 changes.
std::string text(Action_env& e, size_t i) { return e.game().dialog[i].text; }

TEST(StringSet, NumberAndTextTargets) {
  Action_env e;
  // The three targets are a number, a text that entry 2 holds and a text that no entry holds. The
  // last one must pass without failing and without a record, which is why two records are expected
  // below.
  e.run("STRING_SET 1 ~uno~\nSTRING_SET ~two~ ~dos~\nSTRING_SET ~nothing has this~ ~x~");
  EXPECT_EQ(text(e, 0), "zero");
  EXPECT_EQ(text(e, 1), "uno");
  EXPECT_EQ(text(e, 2), "dos");
  // The replaced entries, most recent first, for the UNSETSTR record.
  ASSERT_EQ(e.game().str_sets.size(), 2u);
  // The male text kept in a record is the one from before the change, so it can serve to put the
  // entry back.
  EXPECT_EQ(e.game().str_sets[0].ref, 2);
  EXPECT_EQ(e.game().str_sets[0].male.text, "two");
  EXPECT_EQ(e.game().str_sets[1].male.text, "one");
}

TEST(StringSet, EveryFormRefusesReferencesOutsideTheTable) {
  Action_env e;
  // The file defines @3 and @4, so the forms with USING cannot fail for lack of a translation.
  // What refuses them is the talk table, whose entries here are 0 to 2.
  write_file("my.tra", "@0 = ~zero again~\n@3 = ~three~\n@4 = ~four~\n");
  // Dc::state is shared by the whole process. A failing USING form must leave the stack as deep as
  // it was, or its translations would still be there for the next action.
  const size_t depth = Dc::state.trans_stack.size();
  // The references lie just past the end (3), far past it (99) and below zero, the last written
  // both as a text and as an expression.
  for (const char* action : {"STRING_SET 3 ~x~", "STRING_SET ~-1~ ~x~", "STRING_SET 99 ~x~ USING ~my.tra~",
                             "STRING_SET_EVALUATE (0 - 1) ~x~", "STRING_SET_EVALUATE 3 ~x~ USING ~my.tra~",
                             "STRING_SET_RANGE (3) (4) USING ~my.tra~"}) {
    EXPECT_NE(e.run_failing(action).find("is not a string of the talk table"), std::string::npos) << action;
    EXPECT_EQ(Dc::state.trans_stack.size(), depth) << action;
  }
  // One environment ran all six actions, so an empty list shows that none of them recorded a
  // change before it was refused.
  EXPECT_TRUE(e.game().str_sets.empty());
  EXPECT_EQ(text(e, 0), "zero");
}

TEST(StringSet, RangeFromTheTranslationFile) {
  Action_env e;
  write_file("my.tra", "@0 = ~nada~\n@1 = ~una~\n");
  // A range whose end lies below its start is empty and does nothing. The second call shows that
  // both ends are included: entries 0 and 1 change, entry 2 does not.
  e.run("STRING_SET_RANGE (1) (0) USING ~my.tra~");
  EXPECT_TRUE(e.game().str_sets.empty());
  e.run("STRING_SET_RANGE (0) (1) USING ~my.tra~");
  EXPECT_EQ(text(e, 0), "nada");
  EXPECT_EQ(text(e, 1), "una");
  EXPECT_EQ(text(e, 2), "two");
}

TEST(AlterTlk, EveryStringIsSetAgain) {
  Action_env e;
  e.run("ALTER_TLK BEGIN END");
  // An empty patch body leaves the texts as they were, yet each of the three entries is still
  // recorded as set.
  EXPECT_EQ(e.game().str_sets.size(), 3u);
  EXPECT_EQ(text(e, 1), "one");
  // Entry 7 is outside the table, so even an empty body fails. Only the presence of a message is
  // checked, not its wording.
  EXPECT_NE(e.run_failing("ALTER_TLK_LIST BEGIN 7 END BEGIN END"), "");
}

TEST(MakeBiff, PacksFilesAndRewritesTheKey) {
  Action_env e;
  write_file("mymod/biff/NEW1.ITM", "new item one");
  write_file("mymod/biff/new2.itm", "new item two");
  write_file("mymod/biff/skip.txt", "not matched");
  // The key must be read before the run, because MAKE_BIFF replaces it; these bytes are then
  // compared with both the new key and the backup.
  const std::string old_key = read_file("Chitin.KEY");
  e.run("MAKE_BIFF ~mybiff~ BEGIN ~mymod/biff~ ~.*\\.itm~ END");
  EXPECT_TRUE(e.game().key_modified);
  EXPECT_TRUE(Case_ins::exists("data/mybiff.bif"));
  EXPECT_NE(read_file("Chitin.KEY"), old_key);
  // The backup's letter case is left open: if the first spelling reads as empty, the second one is
  // read.
  EXPECT_EQ(read_file("backup/0/Chitin.KEY").empty() ? read_file("backup/0/CHITIN.KEY") : read_file("backup/0/Chitin.KEY"),
            old_key);
  EXPECT_EQ(Load::load_resource("test", e.game(), false, "NEW2", "ITM").bytes, "new item two");
  // A resource that was in the game before must still load, so the rewritten key keeps its old
  // entries beside the added ones.
  EXPECT_EQ(Load::load_resource("test", e.game(), false, "SW1H01", "ITM").bytes, "sword bytes");
}

TEST(MakeBiff, NothingMatchedWritesNothing) {
  Action_env e;
  const auto before = e.snapshot();
  e.run("MAKE_BIFF ~mybiff~ BEGIN ~nowhere~ ~.*~ END");
  // The flag is set even though no file changed, so it does not prove a rewrite; the equal
  // snapshots show that the disk was left alone.
  EXPECT_TRUE(e.game().key_modified);
  EXPECT_EQ(e.snapshot(), before);
}

TEST(DisableFromKey, RemovesTheResource) {
  Action_env e;
  e.run("DISABLE_FROM_KEY ~sw1h01.itm~");
  EXPECT_THROW(Key::find_resource(e.game().key, "SW1H01", "ITM"), Not_found);
  // A second resource is looked up to show that only the named entry left the key.
  EXPECT_NO_THROW(Key::find_resource(e.game().key, "PLAIN", "2DA"));
}

// The form and the extension in disk_path have to agree; the callers pair bifc with .bif and cbf
// with .cbf.
Fixture::Game_spec archive_in(Fixture::Archive_form form, const std::string& disk_path) {
  Fixture::Game_spec spec = Fixture::default_game();
  spec.archives[0].form = form;
  spec.archives[0].disk_path = disk_path;
  spec.archives[0].block_size = 100;
  return spec;
}

TEST(DecompressBiff, BifcBecomesPlainInPlace) {
  Action_env e(archive_in(Fixture::Archive_form::bifc, "Data/Area01.bif"));
  // The archive is unpacked under its own name, so the packed bytes have to be saved before the
  // run to compare the backup with them.
  const std::string bifc = read_file("Data/Area01.bif");
  e.run("DECOMPRESS_BIFF ~data/area01.bif~");
  const std::string plain = read_file("Data/Area01.bif");
  EXPECT_EQ(plain.substr(0, 8), "BIFFV1  ");
  EXPECT_EQ(read_file("backup/0/area01.bif"), bifc);
  EXPECT_EQ(Load::load_resource("test", e.game(), false, "SW1H01", "ITM").bytes, "sword bytes");
  // The listing must hold the archive alone, so a temporary file left behind by the unpacking
  // would fail here.
  EXPECT_EQ(Case_ins::list_dir("Data"), std::vector<std::string>{"Area01.bif"});
  // A plain archive is left alone.
  e.run("DECOMPRESS_BIFF ~data/area01.bif~");
  EXPECT_EQ(read_file("Data/Area01.bif"), plain);
}

TEST(DecompressBiff, DamagedBifcFailsAndKeepsTheArchive) {
  Action_env e;
  std::string damaged = Fixture::bifc_bytes(Fixture::biff_bytes({{"item"}}), 100);
  // Three bytes are cut from the end and the start stays intact, so this file gets past the
  // signature check that stops junk.bif and fails later.
  damaged.resize(damaged.size() - 3);
  write_file("Data/bad.bif", damaged);
  write_file("Data/junk.bif", "not an archive at all");
  EXPECT_NE(e.run_failing("DECOMPRESS_BIFF ~data/bad.bif~"), "");
  // The old bytes must survive a failure halfway, so the archive may be replaced only once
  // unpacking has succeeded.
  EXPECT_EQ(read_file("Data/bad.bif"), damaged);
  EXPECT_NE(e.run_failing("DECOMPRESS_BIFF ~data/junk.bif~").find("wrong sig"), std::string::npos);
  // The parentheses around the vector keep the macro from taking the commas inside the braces as
  // separators between its own arguments.
  EXPECT_EQ(Case_ins::list_dir("Data"), (std::vector<std::string>{"Area01.bif", "bad.bif", "junk.bif"}));
  EXPECT_NE(e.run_failing("DECOMPRESS_BIFF ~data/none.bif~").find("file not found"), std::string::npos);
  // The file has to exist, since a missing one is reported with "file not found", as just seen,
  // and not for its extension.
  write_file("Data/x.zip", "z");
  EXPECT_NE(e.run_failing("DECOMPRESS_BIFF ~data/x.zip~").find("invalid file"), std::string::npos);
}

TEST(DecompressBiff, CbfBecomesBifAndMovesIntoTheBackup) {
  Action_env e(archive_in(Fixture::Archive_form::cbf, "Data/Area01.cbf"));
  const std::string cbf = read_file("Data/Area01.cbf");
  e.run("DECOMPRESS_BIFF ~data/area01.cbf~");
  // Here the result gets a new name, unlike the BIFC case, so the source has to disappear from the
  // data folder and turn up unchanged in the backup.
  EXPECT_EQ(read_file("Data/area01.bif").substr(0, 8), "BIFFV1  ");
  EXPECT_FALSE(Case_ins::exists("data/area01.cbf"));
  EXPECT_EQ(read_file("backup/0/area01.cbf"), cbf);
  EXPECT_NE(e.printed().find("decompressed bif file"), std::string::npos);
}

}  // namespace

namespace {

TEST(AlterTlk, PatchesEveryStringIncludingAddedOnes) {
  Fixture::Action_env e;
  // ALTER_TLK must work on the text that STRING_SET has just put in place: "two two" becomes "tw0
  // tw0", which also shows that each match in a string is replaced.
  e.run("STRING_SET 2 ~two two~\nALTER_TLK BEGIN REPLACE_TEXTUALLY ~o~ ~0~ END");
  EXPECT_EQ(e.game().dialog[0].text, "zer0");
  EXPECT_EQ(e.game().dialog[1].text, "0ne");
  EXPECT_EQ(e.game().dialog[2].text, "tw0 tw0");
  // The range 1 to 1 includes both ends and so covers one entry. Entry 0 also holds a "0" but has
  // to stay "zer0".
  e.run("ALTER_TLK_RANGE 1 1 BEGIN REPLACE_TEXTUALLY ~0~ ~O~ END");
  EXPECT_EQ(e.game().dialog[0].text, "zer0");
  EXPECT_EQ(e.game().dialog[1].text, "One");
}

}  // namespace
