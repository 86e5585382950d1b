// PATCH_GAM: the record and creature placed in saved games and the starting
// file, every offset checked by reading the result back through them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "core/bytes.hpp"
#include "core/exn.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "gamedata/formats.hpp"
#include "installer/formats/gam.hpp"
#include "installer/patches/patch_entries.hpp"
#include "support/failure_of.hpp"
#include "support/console_capture.hpp"
#include "support/file_helpers.hpp"
#include "support/gam_builder.hpp"
#include "support/game_builder.hpp"
#include "support/value_env.hpp"

namespace {

using Fixture::Gam_character;
using Fixture::Gam_spec;

using Fixture::failure_of;

// A saved game: a party of two with their creatures, n non-party
// characters with theirs, inventory, globals and journal.
Gam_spec saved_game(int n, bool party_after_npcs) {
  // The creature texts differ in length, so a wrong offset or size shows up as a wrong text when
  // the file is read back. With n = 2 the extra characters get areas AR0200 and AR0201 and
  // coordinates (10, 20) and (11, 21).
  Gam_spec s;
  s.party = {{0, "", "AR0100", 1, 2, "CRE party one"}, {1, "", "AR0100", 3, 4, "CRE party two, longer"}};
  for (int i = 0; i < n; ++i)
    s.npcs.push_back({0xFFFF, "", "AR020" + std::to_string(i), 10 + i, 20 + i, "CRE npc " + std::to_string(i)});
  s.inventory = {"SW1H01", "POTN08"};
  s.globals = {"CHAPTER", "KILLED_X", "Q"};
  s.journal = {1000, 1001};
  s.party_after_npcs = party_after_npcs;
  return s;
}

// The mixed case matters: the tests that write the name into a starting file expect it back as
// MYNPC.
const Gam::npc who{"MyNpc", "AR0700", 640, 480};
const std::string creature = "CRE V1.0 the new one";

TEST(PatchGam, SavedGames) {
  // n = 0 covers a file with no non-party records to append after. Both table orders are tried
  // because inserting a record moves whatever lies behind it, and the offsets to that data must
  // move too.
  for (int n : {0, 2})
    for (bool after : {false, true}) {
      const Gam_spec before = saved_game(n, after);
      const std::string old = Fixture::build_gam(before);
      const std::string out = Gam::add_to_save(old, creature, who, "baldur.gam");
      Gam_spec want = before;
      want.npcs.push_back({0xFFFF, "", "AR0700", 640, 480, creature});
      EXPECT_EQ(Fixture::read_gam(out), want) << n << " " << after;
      // The file grows by exactly one 352-byte record plus the creature's own bytes; padding or a
      // second copy would break this sum.
      EXPECT_EQ(out.size(), old.size() + 352 + creature.size());
    }
}

TEST(PatchGam, StartingFile) {
  for (int n : {0, 2})
    for (bool after : {false, true}) {
      Gam_spec before = saved_game(n, after);
      // Records in the starting file carry no embedded creature, so the texts are cleared before
      // the file is built and add_to_start takes no creature argument.
      for (auto& c : before.party) c.creature.clear();
      for (auto& c : before.npcs) c.creature.clear();
      const std::string old = Fixture::build_gam(before);
      const std::string out = Gam::add_to_start(old, who, "BALDUR.GAM");
      Gam_spec want = before;
      // Unlike the record in a save, this one has 0 instead of 0xFFFF in its first field, names
      // the creature in upper case, and reads back with fourteen 0xFF bytes in its last field.
      want.npcs.push_back({0, "MYNPC", "AR0700", 640, 480, "", std::string(14, '\xff')});
      EXPECT_EQ(Fixture::read_gam(out), want) << n << " " << after;
      EXPECT_EQ(out.size(), old.size() + 352);
    }
}

TEST(PatchGam, DamagedFilesFail) {
  const std::string good = Fixture::build_gam(saved_game(1, false));
  // Overwrites one 32-bit field in a fresh copy, so each row below has a single fault and good
  // stays intact.
  auto with = [&](int64_t field, uint32_t v) {
    std::string b = good;
    Util::put_u32(b, field, v);
    return b;
  };
  struct row {
    std::string bytes, message;
  };
  // The count 0x10000000 is chosen for overflow: 268435456 records of 352 bytes make exactly 22 *
  // 2^32, which is 0 in 32-bit arithmetic, so a bounds check has to multiply in a wider type to
  // reject it. A count of 100 needs 35200 bytes and simply runs past the end. The signature is
  // checked first, and its message carries no file name.
  const row rows[] = {
      {"GAMEV2.0" + good.substr(8), "Failure(\"not a valid GAME V1.1 file (wrong sig)\")"},
      {good.substr(0, 0x40), "Failure(\"GAM [g.gam]: header cut short\")"},
      {with(0x34, 0x10000000),
       "Failure(\"GAM [g.gam]: 268435456 character records at 0x3be run past the end of the file\")"},
      {with(0x24, 100), "Failure(\"GAM [g.gam]: 100 character records at 0xb4 run past the end of the file\")"},
      {with(0x38, 0x7FFFFFF0), "Failure(\"GAM [g.gam]: global variables at 0x7ffffff0 are outside the file\")"},
  };
  for (const auto& r : rows) EXPECT_EQ(failure_of([&] { Gam::add_to_save(r.bytes, creature, who, "g.gam"); }), r.message);
  EXPECT_EQ(failure_of([&] { Gam::add_to_start(rows[0].bytes, who, "g.gam"); }),
            "Failure(\"not a valid GAME V1.1 file (wrong sig)\")");
}

// The name "longcreature" has 12 characters; the field keeps the first 8 in upper case, LONGCREA.
// The patch still succeeds, but it prints a warning and sets component_warnings.
TEST(PatchGam, LongNamesAreCutWithAWarning) {
  Fixture::Value_env env;
  Fixture::capture_stdout();
  const std::string out = Gam::add_to_start(Fixture::build_gam(saved_game(0, false)), {"longcreature", "AR0700X", 1, 2},
                                            "g.gam");
  const std::string printed = Fixture::captured_stdout();
  EXPECT_EQ(Fixture::read_gam(out).npcs.at(0).name, "LONGCREA");
  EXPECT_NE(printed.find("WARNING: PATCH_GAM: creature name longcreature is longer than 8 characters"),
            std::string::npos);
  EXPECT_TRUE(Util::state.component_warnings);
}

// A game in a temporary folder that is also the current folder.
struct PatchGamRun : ::testing::Test {
  Fixture::Value_env env;
  Fixture::Temp_dir dir;
  // Filled in SetUp once dir exists and reset in TearDown, which runs before dir is destroyed.
  std::optional<Fixture::Cwd> cwd;
  Load::game g;
  Gam_spec start;

  void SetUp() override {
    cwd.emplace(dir.path());
    // Replaces the file check with one that does nothing, so no test here depends on it.
    Util::set_modder_check_file_exists([](const std::string&) {});
    Fixture::Game_spec spec = Fixture::default_game();
    start = saved_game(1, false);
    for (auto& c : start.party) c.creature.clear();
    for (auto& c : start.npcs) c.creature.clear();
    // The starting file is put in an archive, not in override. A later override/baldur.gam can
    // therefore only come from the patch.
    spec.archives[0].files.push_back({"BALDUR", Formats::Type::gam, Fixture::build_gam(start), 0});
    Fixture::build_game(dir.path(), spec);
    Load::settings.game_paths = {dir.path()};
    // Loading prints messages of its own; they are captured and dropped so that they don't mix
    // with the output a test compares.
    Fixture::capture_stdout();
    g = Load::load_game();
    Fixture::captured_stdout();
  }
  void TearDown() override {
    Util::clear_backup_dir();
    cwd.reset();
  }
  // Runs PATCH_GAM the way a patch list would, with the creature file as the buffer. The patch
  // writes to other files, so the buffer must come back unchanged. If entry throws, the capture
  // started here is still open and printed keeps its old value; the caller has to end the capture.
  std::string run(const std::string& cre_bytes) {
    Tppatch::context c;
    c.file = "mynpc.cre";
    c.game = &g;
    std::string buf = cre_bytes;
    const Tp::tp_patch p =
        Tp::mk_patch(Tp::Patch::PATCH_GAM{"mynpc", "AR0700", Tp::get_pe_int("640"), Tp::get_pe_int("480")});
    Fixture::capture_stdout();
    Are_patch::entry(c, buf, *p);
    printed = Fixture::captured_stdout();
    EXPECT_EQ(buf, cre_bytes);
    return printed;
  }
  std::string printed;
};

TEST_F(PatchGamRun, EverySaveThenTheStartingFileWithBackup) {
  const Gam_spec save = saved_game(2, true);
  // The saves are written out of order and with different file name case. The expected output is
  // sorted by folder, prints baldur.gam in lower case, lists save before mpsave, and passes over
  // the plain file readme.txt.
  Fixture::write_file("save/000000001-Quick-Save/BALDUR.GAM", Fixture::build_gam(save));
  Fixture::write_file("save/000000000-Auto-Save/baldur.gam", Fixture::build_gam(save));
  Fixture::write_file("save/readme.txt", "not a save");
  Fixture::write_file("mpsave/000000002-Multi/baldur.gam", Fixture::build_gam(save));
  Util::set_backup_dir("backup", 3);
  run(creature);
  // (Reading the archive adds a line of its own.)
  EXPECT_EQ(printed.substr(0, printed.find("[")),
            "Patching baldur.gam in directory save/000000000-Auto-Save\n"
            "Patching baldur.gam in directory save/000000001-Quick-Save\n"
            "Patching baldur.gam in directory mpsave/000000002-Multi\n"
            "Patching starting baldur.gam (for new games)...\n");
  Gam_spec want = save;
  want.npcs.push_back({0xFFFF, "", "AR0700", 640, 480, creature});
  // The first save is read back under its original upper-case name, so the patch must write to the
  // file it found and not create a lower-case one beside it.
  for (const char* f : {"save/000000001-Quick-Save/BALDUR.GAM", "save/000000000-Auto-Save/baldur.gam",
                        "mpsave/000000002-Multi/baldur.gam"})
    EXPECT_EQ(Fixture::read_gam(Fixture::read_file(f)), want) << f;
  Gam_spec want_start = start;
  want_start.npcs.push_back({0, "MYNPC", "AR0700", 640, 480, "", std::string(14, '\xff')});
  EXPECT_EQ(Fixture::read_gam(Util::load_file("override/baldur.gam")), want_start);
  // Writable for everyone the umask lets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat("save/000000000-Auto-Save/baldur.gam", &st), 0);
  // With a umask of 022, for example, the expected mode is 0666 & ~022 = 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  // The starting file is recorded for uninstalling, the saves are not.
  Util::clear_backup_dir();
  const std::string record = Fixture::read_file("backup/3/UNINSTALL.3");
  EXPECT_NE(record.find("override/baldur.gam"), std::string::npos) << record;
  EXPECT_EQ(record.find("save/"), std::string::npos) << record;
}

// With neither save nor mpsave present the patch doesn't fail. The starting file had one non-party
// character, so it ends with two.
TEST_F(PatchGamRun, NoSaveFoldersPatchesOnlyTheStartingFile) {
  run(creature);
  EXPECT_EQ(printed.substr(0, printed.find("[")), "Patching starting baldur.gam (for new games)...\n");
  EXPECT_EQ(Fixture::read_gam(Util::load_file("override/baldur.gam")).npcs.size(), 2u);
}

// Files are patched one after another with no rollback. Auto-Save sorts before Broken, so it is
// already written, with its first non-party character, when the bad signature throws; the starting
// file comes last and is never reached.
TEST_F(PatchGamRun, DamagedSaveStopsThePatch) {
  Fixture::write_file("save/000000000-Auto-Save/baldur.gam", Fixture::build_gam(saved_game(0, false)));
  Fixture::write_file("save/000000001-Broken/baldur.gam", "GAMEV1.0");
  EXPECT_EQ(failure_of([&] { run(creature); }), "Failure(\"not a valid GAME V1.1 file (wrong sig)\")");
  // Ends the capture that run left open when entry threw.
  Fixture::captured_stdout();
  EXPECT_EQ(Fixture::read_gam(Fixture::read_file("save/000000000-Auto-Save/baldur.gam")).npcs.size(), 1u);
  EXPECT_FALSE(Util::file_exists("override/baldur.gam"));
}

}  // namespace
