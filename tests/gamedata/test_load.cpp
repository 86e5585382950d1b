/*
 * Checks how a game folder is found and loaded and how resources are then fetched from override
 * folders, archives, CD folders and the current folder. Most tests describe a game, have it built
 * on disk in a temporary folder, load it and ask for resources by name and extension. Search
 * paths, allowed misses and the cache list live in global state, so they are set before the load
 * or lookup that uses them, and the fixture puts the old state back afterwards. The last tests
 * cover deciphering and the reading of effect tables, which need no game.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/exn.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "gamedata/formats.hpp"
#include "gamedata/load.hpp"
#include "support/game_builder.hpp"
#include "support/res_builder.hpp"
#include "support/text_builder.hpp"
#include "support/console_capture.hpp"

namespace {

using Fixture::Archive_form;
using Fixture::Game_archive;
using Fixture::Game_spec;

namespace T = Formats::Type;
constexpr uint16_t ITM = T::itm, IDS = T::ids, TDA = T::twoda, BCS = T::bcs, MVE = T::mve, SPL = T::spl, TIS = T::tis;

// Runs f with the console captured; returns what it printed.
std::string printed(const std::function<void()>& f) {
  Fixture::capture_stdout();
  // The capture has to end on a throw too, or it would still be running when the next one starts.
  // The captured text is dropped in that case, so a test that needs the output of a failing call
  // must capture it directly or catch inside f.
  try {
    f();
  } catch (...) {
    Fixture::captured_stdout();
    throw;
  }
  return Fixture::captured_stdout();
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Every test runs in a fresh temporary folder, which is also the current
// folder, with the module state of the game layer reset.
struct LoadTest : ::testing::Test {
  void SetUp() override {
    // A moved-from object has no dependable content, so a newly made one is assigned straight
    // after each move. The talk-table settings are merely copied and keep their values, which is
    // why some tests set text_flags_bg2 themselves.
    saved_util = std::move(Util::state);
    Util::state = Util::State{};
    saved_load = std::move(Load::settings);
    Load::settings = Load::Settings{};
    saved_state = std::move(Load::state);
    Load::state = Load::State{};
    saved_tlk = Tlk::settings;
    cwd.emplace(dir.path());
  }
  void TearDown() override {
    // The process leaves the temporary folder before anything else is restored, and so before dir
    // is destroyed.
    cwd.reset();
    Load::settings = std::move(saved_load);
    Load::state = std::move(saved_state);
    Tlk::settings = saved_tlk;
    Util::state = std::move(saved_util);
  }

  // Builds the game in folder `sub` of the temporary folder and loads it.
  Load::game load(const Game_spec& spec, const std::string& sub = "game") {
    std::filesystem::create_directories(dir / sub);
    Fixture::build_game(dir / sub, spec);
    // Replaces the whole search list, so no other folder can supply the index. Since printed
    // passes exceptions on, a failed load reaches the calling test.
    Load::settings.game_paths = {dir / sub};
    Load::game g;
    printed([&] { g = Load::load_game(); });
    return g;
  }

  // With search set to false the override folders are skipped and the archives answer.
  Load::resource get(Load::game& g, const std::string& name, const std::string& ext, bool search = true) {
    Load::resource r;
    printed([&] { r = Load::load_resource("test", g, search, name, ext); });
    return r;
  }

  // Declared ahead of cwd, so it is destroyed after it.
  Fixture::Temp_dir dir;
  std::optional<Fixture::Cwd> cwd;
  Util::State saved_util;
  Load::Settings saved_load;
  Load::State saved_state;
  Tlk::Settings saved_tlk;
};

TEST_F(LoadTest, LoadsBuiltGame) {
  // Starts from the opposite value, so the check below proves that loading sets the flag for a BG2
  // game.
  Tlk::settings.text_flags_bg2 = false;
  Load::game g = load(Fixture::default_game());
  const std::string gp = dir / "game";
  EXPECT_EQ(g.game_path, gp);
  EXPECT_EQ(g.dialog_path, gp + "/Dialog.TLK");
  ASSERT_EQ(g.dialog.size(), 3u);
  EXPECT_EQ(g.dialog[2].text, "two");
  EXPECT_FALSE(g.dialogf);
  EXPECT_EQ(g.dialogf_path, "(none)");
  EXPECT_EQ(g.script_style, Load::script_style::BG2);
  EXPECT_TRUE(Tlk::settings.text_flags_bg2);
  EXPECT_EQ(g.override_paths, std::vector<std::string>{gp + "/override"});
  // With no IDS folder added, the list for IDS files is the same as the override list.
  EXPECT_EQ(g.ids_paths, g.override_paths);
  std::vector<std::string> cds;
  for (int i = 1; i <= 6; ++i) cds.push_back(gp + "/CD" + std::to_string(i));
  EXPECT_EQ(g.cd_paths, cds);
  // The search table maps a text to the list of all entry numbers that carry it.
  EXPECT_EQ(Load::dialog_search_of(g).at("one"), std::vector<int32_t>{1});
  EXPECT_FALSE(g.dialog_modified || g.dialogf_modified || g.key_modified);
  EXPECT_EQ(g.key.resources.size(), 4u);
}

TEST_F(LoadTest, GameFolderSearch) {
  // The first folder of the list that has the index wins; "." is the
  // current folder and ".." its parent.
  std::filesystem::create_directories(dir / "sub/empty");
  Fixture::build_game(dir.path(), Fixture::default_game());
  ASSERT_EQ(::chdir((dir / "sub").c_str()), 0);
  // From inside sub, neither sub/empty nor sub itself has an index, so the third choice, the
  // parent, is taken.
  Load::settings.game_paths = {"empty", ".", ".."};
  Load::game g;
  printed([&] { g = Load::load_game(); });
  // The path is kept as it was given, so later lookups depend on the current folder staying the
  // same.
  EXPECT_EQ(g.game_path, "..");
  EXPECT_EQ(g.dialog.size(), 3u);
  EXPECT_EQ(get(g, "sw1h01", "itm").bytes, "sword bytes");

  Load::settings.game_paths = {"empty", "."};
  std::string out;
  try {
    out = printed([] { Load::load_game(); });
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "Unable to find CHITIN.KEY: run me in an Infinity Engine game directory");
  }
}

TEST_F(LoadTest, MissingPiecesOfAGame) {
  Load::settings.game_paths = {dir / "a", dir / "b"};
  Fixture::capture_stdout();
  EXPECT_THROW(Load::load_game(), Failure);
  EXPECT_EQ(Fixture::captured_stdout(),
            "\nERROR: Unable to find CHITIN.KEY in:\n\t" + (dir / "a") + "\n\t" + (dir / "b") + "\n");

  Game_spec s = Fixture::default_game();
  // The index can be found but the talk table has another name, so the load gets one step further
  // and fails there.
  s.dialog_name = "other.tlk";
  std::filesystem::create_directories(dir / "g");
  Fixture::build_game(dir / "g", s);
  Load::settings.game_paths = {dir / "g"};
  Fixture::capture_stdout();
  try {
    Load::load_game();
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "Unable to find DIALOG.TLK");
  }
  EXPECT_TRUE(contains(Fixture::captured_stdout(),
                       "\nERROR: Unable to find DIALOG.TLK in:\n\t" + (dir / "g") +
                           "/dialog.tlk\n\nPlease run this program in your Infinity Engine game directory.\n"));

  // An index that does not parse fails the whole load.
  Fixture::write_file(dir / "g/Chitin.KEY", "KEY V2  garbage");
  EXPECT_THROW(printed([] { Load::load_game(); }), Failure);
}

TEST_F(LoadTest, NamesAreMatchedWholeIgnoringCase) {
  Game_spec s = Fixture::default_game();
  s.key_name = "chitin.key";
  s.dialogf = Fixture::tlk_of_texts({"f0", "f1", "f2"});
  s.dialogf_name = "DIALOGF.tlk";
  // Look-alikes that a prefix match would take, and a second spelling of the
  // index: the exact one is taken.
  s.loose = {{"CHITIN.KEY", "not a key"}, {"CHITIN.KEY.bak", "not a key"}, {"dialog.tlk.old", "not a tlk"}, {"dialogf.tlk.bak", "not a tlk"}};
  Load::game g = load(s);
  EXPECT_EQ(g.dialogf_path, (dir / "game") + "/DIALOGF.tlk");
  ASSERT_TRUE(g.dialogf);
  EXPECT_EQ(g.dialogf->at(1).text, "f1");

  // With only the look-alike there is no female table.
  std::filesystem::remove(dir / "game/DIALOGF.tlk");
  s.dialogf.reset();
  Load::game h = load(s);
  EXPECT_FALSE(h.dialogf);
  EXPECT_EQ(h.dialogf_path, "(none)");

  // The name may carry the anchors ^ and $. The answer has the spelling found on disk, and the
  // exact spelling wins over CHITIN.KEY in the same folder.
  EXPECT_EQ(Load::find_file_in_path(dir / "game", "^chitin.key$"), (dir / "game") + "/chitin.key");
  EXPECT_EQ(Load::find_file_in_path(dir / "game", "Dialog.Tlk"), (dir / "game") + "/Dialog.TLK");
  // When nothing matches, the result is the folder joined with the name as asked, not an error,
  // even if the folder itself does not exist. Callers have to check that the file is there.
  EXPECT_EQ(Load::find_file_in_path(dir / "game", "none.txt"), (dir / "game") + "/none.txt");
  EXPECT_EQ(Load::find_file_in_path(dir / "nowhere", "x"), (dir / "nowhere") + "/x");
}

TEST_F(LoadTest, TalkTablesFromGivenPaths) {
  Game_spec s = Fixture::default_game();
  // The game folder gets a female table with other texts, so the check on "f1" shows which file
  // was read.
  s.dialogf = Fixture::tlk_of_texts({"in game f0", "in game f1", "in game f2"});
  Fixture::write_file(dir / "elsewhere/m.tlk", Fixture::build_tlk(Fixture::tlk_of_texts({"m0", "m1", "m2"})));
  Fixture::write_file(dir / "elsewhere/f.tlk", Fixture::build_tlk(Fixture::tlk_of_texts({"f0", "f1", "f2"})));
  // Both paths are global settings that load_game reads, so they must be set before the load.
  Load::set_dialog_tlk_path(dir / "elsewhere/m.tlk");
  Load::set_dialogf_tlk_path(dir / "elsewhere/f.tlk");
  Load::game g = load(s);
  EXPECT_EQ(g.dialog_path, dir / "elsewhere/m.tlk");
  EXPECT_EQ(g.dialog.at(1).text, "m1");
  EXPECT_EQ(g.dialogf_path, dir / "elsewhere/f.tlk");
  ASSERT_TRUE(g.dialogf);
  EXPECT_EQ(g.dialogf->at(1).text, "f1");

  // A given female path that does not exist means no female table, even
  // though the game folder has one; a missing main table fails the load.
  Load::set_dialogf_tlk_path(dir / "elsewhere/none.tlk");
  // A separate folder, so files built for the first game play no part in this one.
  Load::game h = load(s, "game2");
  EXPECT_FALSE(h.dialogf);
  EXPECT_EQ(h.dialogf_path, "(none)");
  Load::set_dialog_tlk_path(dir / "elsewhere/none.tlk");
  try {
    load(s, "game3");
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "Unable to find DIALOG.TLK");
  }
}

TEST_F(LoadTest, MissingArchiveFallsBackToTheCurrentFolder) {
  Game_spec s = Fixture::default_game();
  s.archives[0].disk_path = "Data/Elsewhere.bif";  // the index names Data/Area01.bif
  Load::game g = load(s);
  std::string out;
  try {
    out = printed([&] { Load::load_resource("test", g, true, "SW1H01", "ITM"); });
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "resource [SW1H01.ITM] not found for 'test'");
  }
  // An archive that could not be opened is not remembered as loaded, so the next request tries it
  // again.
  EXPECT_TRUE(g.loaded_biffs.empty());
  Fixture::write_file(dir / "SW1H01.ITM", "here");
  Load::resource r;
  // The same request now succeeds through the file in the current folder. As nothing is thrown,
  // the report about the archive is kept in out.
  out = printed([&] { r = Load::load_resource("test", g, true, "SW1H01", "ITM"); });
  EXPECT_EQ(r.bytes, "here");
  EXPECT_TRUE(contains(out, "/Data/AREA01.BIF] cannot be loaded: Sys_error")) << out;
}

TEST_F(LoadTest, ScriptStyleFromProbes) {
  // Each row lists the files that give a style away, and rows with two files fix the order of the
  // checks. SUBRACE wins over BONES, while BONES and CLOWNRAN win over FLYTHR01. The last row has
  // FLYTHR01 as an item, not a movie, so the type counts too and the style falls back to BG1.
  struct Case {
    std::vector<Fixture::Game_resource> files;
    Load::script_style style;
  };
  const Case cases[] = {
      {{{"SUBRACE", IDS, "x", 0}, {"BONES", IDS, "x", 0}}, Load::script_style::IWD2},
      {{{"flythr01", MVE, "x", 0}, {"bones", IDS, "x", 0}}, Load::script_style::PST},
      {{{"CLOWNRAN", IDS, "x", 0}, {"FLYTHR01", MVE, "x", 0}}, Load::script_style::IWD1},
      {{{"FLYTHR01", MVE, "x", 0}}, Load::script_style::BG2},
      {{{"FLYTHR01", ITM, "x", 0}}, Load::script_style::BG1},
  };
  int n = 0;
  for (const auto& c : cases) {
    Game_spec s = Fixture::default_game();
    s.archives[0].files = c.files;
    // Set to the opposite of what the style calls for, so a load that left the flag alone would
    // fail the check.
    Tlk::settings.text_flags_bg2 = c.style != Load::script_style::BG2;
    Load::game g = load(s, "g" + std::to_string(n++));
    EXPECT_EQ(g.script_style, c.style) << n;
    EXPECT_EQ(Tlk::settings.text_flags_bg2, c.style == Load::script_style::BG2) << n;
  }
}

TEST_F(LoadTest, TalkTablesArePaddedToEqualLength) {
  std::vector<std::string> hundred, short98;
  for (int i = 0; i < 100; ++i) hundred.push_back("m" + std::to_string(i));
  for (int i = 0; i < 98; ++i) short98.push_back("f" + std::to_string(i));
  // Runs both ways round. The short table has the f texts each time, so its last own entry is f97
  // in either run.
  for (bool female_short : {true, false}) {
    Game_spec s = Fixture::default_game();
    s.dialog = Fixture::tlk_of_texts(female_short ? hundred : short98);
    s.dialogf = Fixture::tlk_of_texts(female_short ? short98 : hundred);
    const std::string sub = female_short ? "a" : "b";
    std::filesystem::create_directories(dir / sub);
    Fixture::build_game(dir / sub, s);
    Load::settings.game_paths = {dir / sub};
    Load::game g;
    const std::string out = printed([&] { g = Load::load_game(); });
    ASSERT_TRUE(g.dialogf);
    ASSERT_EQ(g.dialog.size(), 100u);
    ASSERT_EQ(g.dialogf->size(), 100u);
    const auto& shorter = female_short ? *g.dialogf : g.dialog;
    const auto& longer = female_short ? g.dialog : *g.dialogf;
    EXPECT_EQ(shorter[97].text, "f97");
    // Entries 98 and 99 were missing and are taken whole from the longer table, at the same
    // positions.
    EXPECT_EQ(shorter[98], longer[98]);
    EXPECT_EQ(shorter[99], longer[99]);
    // Just the table that was padded is marked as modified.
    EXPECT_EQ(g.dialogf_modified, female_short);
    EXPECT_EQ(g.dialog_modified, !female_short);
    const std::string path = female_short ? g.dialogf_path : g.dialog_path;
    EXPECT_TRUE(contains(out, "*** " + path + " has 2 too few entries, padding.\n")) << out;
    // In the second run m99 reaches the main table through padding alone, so the search table must
    // cover padded entries as well.
    EXPECT_EQ(Load::dialog_search_of(g).at("m99").back(), 99);
  }
}

TEST_F(LoadTest, AppendStrings) {
  Game_spec s = Fixture::default_game();
  std::vector<std::string> hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back("t" + std::to_string(i));
  s.dialog = Fixture::tlk_of_texts(hundred);
  s.dialogf = Fixture::tlk_of_texts(hundred);
  Load::game g = load(s);
  // Built on first use, and built again after the strings go in.
  EXPECT_FALSE(g.dialog_search);
  EXPECT_EQ(Load::dialog_search_of(g).count("new one"), 0u);
  Tlk::settings.text_flags_bg2 = false;
  // The fields are the main text, its sound, the female text and its sound. The second row differs
  // between the two tables, the others do not.
  std::vector<Tlk::lse> queue = {{"new one", "", "new one", ""}, {"two", "SND", "deux", ""}, {"t5", "", "t5", ""}};
  const std::string out = printed([&] { Load::append_strings(g, queue); });
  // The count covers the main texts alone: "new one", "two" and "t5" have 7 + 3 + 2 = 12
  // characters, and "deux" is left out.
  EXPECT_EQ(out, "12 characters, 3 entries added to DIALOG.TLK\n");
  EXPECT_TRUE(queue.empty());
  ASSERT_EQ(g.dialog.size(), 103u);
  ASSERT_EQ(g.dialogf->size(), 103u);
  EXPECT_EQ(g.dialog[101], (Tlk::tlk_entry{3, "SND", 0, 0, "two"}));
  EXPECT_EQ((*g.dialogf)[101].text, "deux");
  EXPECT_TRUE(g.dialog_modified);
  EXPECT_TRUE(g.dialogf_modified);
  EXPECT_EQ(Load::dialog_search_of(g).at("new one"), std::vector<int32_t>{100});
  // Appending does not reuse an equal text: t5 keeps its place at 5 and gets a second one at 102.
  EXPECT_EQ(Load::dialog_search_of(g).at("t5"), (std::vector<int32_t>{5, 102}));
  // Both tables are compared, so the pair of "two" and "deux" leads to entry 101.
  EXPECT_EQ(Tlk::find_string_fast({"two", "SND", "deux", ""}, g.dialog, g.dialogf_ptr(), Load::dialog_search_of(g)),
            101);

  // The strings are saved with the table and come back.
  printed([&] { Tlk::save_tlk(g.dialog_path, g.dialog); });
  Tlk::tlk_table back;
  printed([&] { back = Tlk::load_tlk(g.dialog_path); });
  EXPECT_EQ(back, g.dialog);
}

// A game with a resource in every kind of place.
Game_spec mixed_game() {
  Game_spec s = Fixture::default_game();
  s.archives[0].files.push_back({"SHARED", ITM, "from archive", 0});
  s.archives[0].files.push_back({"SECRET", IDS, Fixture::encipher("0 NONE\r\n1 ONE\r\n"), 0});
  // Two bytes of 0xFF look like the mark of an enciphered file but have nothing behind them, so
  // they must come back unchanged.
  s.archives[0].files.push_back({"SHORT", TDA, "\xff\xff", 0});
  // Starts with the same mark and has more bytes, but a BCS file is not deciphered; the whole text
  // has to survive.
  s.archives[0].files.push_back({"SCRIPT", BCS, "\xff\xff" "abc", 0});
  // Holds a tileset of one tile, 5120 bytes: 64 x 64 pixels plus a palette of 256 four-byte
  // colours.
  Game_archive bifc{"data\\Packed.bif", "Data/PACKED.BIF", Archive_form::bifc,
                    {{"PACKED", ITM, Fixture::filler(3000, 1), 0}}, {{"PK0100", TIS, Fixture::filler(5120, 2), 1}}};
  // The index says .bif while the disk has a .CBF file, which must be converted before it can be
  // read.
  Game_archive cbf{"data\\Conv.bif", "Data/conv.CBF", Archive_form::cbf, {{"CONV", SPL, "converted", 0}}, {}};
  // Lies under CD2 and not in the game folder itself, so it is found through the list of CD
  // folders.
  Game_archive cd{"data\\OnCd.bif", "CD2/DATA/OnCd.bif", Archive_form::plain, {{"ONCD", ITM, "on cd", 0}}, {}};
  s.archives.push_back(bifc);
  s.archives.push_back(cbf);
  s.archives.push_back(cd);
  // Shared.ITM also exists in an archive, so the two texts tell which place answered.
  // Area01.bif.bak is there to be ignored.
  s.loose = {{"Override/Shared.ITM", "from override"},
             {"Override/Crypt.2DA", Fixture::encipher("2DA V1.0\r\n*\r\n")},
             {"Override/Empty.itm", ""},
             {"Data/Area01.bif.bak", "decoy"}};
  return s;
}

TEST_F(LoadTest, ResourcesFromEveryPlace) {
  Load::game g = load(mixed_game());
  const std::string gp = dir / "game";
  struct Case {
    const char* name;
    const char* ext;
    bool search;
    std::string bytes;
    std::string path;
  };
  // The path column is a label, not always the place on disk: the converted and the CD archive are
  // both reported under the game folder. For an override file the path carries the name as upper
  // case and the extension as asked, as in CRYPT.2da for Crypt.2DA.
  const Case cases[] = {
      {"sw1h01", "itm", true, "sword bytes", gp + "/DATA/AREA01.BIF"},
      {"SHARED", "ITM", true, "from override", gp + "/override/SHARED.ITM"},
      {"SHARED", "ITM", false, "from archive", gp + "/DATA/AREA01.BIF"},
      {"packed", "ITM", true, Fixture::filler(3000, 1), gp + "/DATA/PACKED.BIF"},
      {"conv", "spl", true, "converted", gp + "/DATA/CONV.BIF"},
      {"ONCD", "ITM", true, "on cd", gp + "/DATA/ONCD.BIF"},
      {"secret", "ids", true, "0 NONE\r\n1 ONE\r\n", gp + "/DATA/AREA01.BIF"},
      {"CRYPT", "2da", true, "2DA V1.0\r\n*\r\n", gp + "/override/CRYPT.2da"},
      {"SHORT", "2DA", true, "\xff\xff", gp + "/DATA/AREA01.BIF"},
      {"SCRIPT", "BCS", true, "\xff\xff" "abc", gp + "/DATA/AREA01.BIF"},
  };
  for (const auto& c : cases) {
    Load::resource r = get(g, c.name, c.ext, c.search);
    EXPECT_EQ(r.bytes, c.bytes) << c.name;
    EXPECT_EQ(r.path, c.path) << c.name;
  }
  // Every archive was opened once and stays open.
  EXPECT_EQ(g.loaded_biffs.size(), 4u);
  // An unchanged address after another lookup shows that the stored archive object is used again
  // rather than replaced.
  const Biff::biff* first = &g.loaded_biffs.at("DATA/AREA01.BIF");
  get(g, "PLAIN", "2DA");
  EXPECT_EQ(&g.loaded_biffs.at("DATA/AREA01.BIF"), first);
  EXPECT_TRUE(g.loaded_biffs.at("DATA/PACKED.BIF").compressed);
  // The converted archive lives in the game's cache and is queued for removal.
  EXPECT_EQ(Load::state.cache_files.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(gp + "/cache/DATA/CONV.BIF"));
}

// More archives than may be open at once: the least recently used give their
// descriptors back and are opened again when asked for; one that changed on
// disk meanwhile is refused.
TEST_F(LoadTest, ArchivesTakeTurnsAtBeingOpen) {
  Game_spec spec;
  // Eight more than the limit, so some archives have to be closed before the first round is over.
  const size_t n = Load::max_open_archives + 8;
  for (size_t i = 0; i < n; ++i) {
    Game_archive a;
    a.key_path = "data\\a" + std::to_string(i) + ".bif";
    a.disk_path = "data/a" + std::to_string(i) + ".bif";
    // Odd numbers are compressed and even ones plain, so both kinds go through closing and
    // reopening.
    a.form = i % 2 ? Archive_form::bifc : Archive_form::plain;
    a.files = {{"R" + std::to_string(i), ITM, "item " + std::to_string(i), 0}};
    spec.archives.push_back(a);
  }
  spec.dialog = Fixture::tlk_of_texts({"zero"});
  Load::game g = load(spec);
  // Going through more archives than fit in the same order means the next one wanted has been
  // closed already, so the second round has to reopen each of them.
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(get(g, "R" + std::to_string(i), "ITM").bytes, "item " + std::to_string(i));
      EXPECT_LE(g.open_biffs.size(), Load::max_open_archives);
    }
  size_t open = 0;
  // A closed archive keeps its entry in loaded_biffs and just has a negative descriptor.
  for (const auto& [path, b] : g.loaded_biffs) open += b.fd.get() >= 0;
  EXPECT_EQ(open, Load::max_open_archives);
  EXPECT_LT(g.loaded_biffs.at("DATA/A0.BIF").fd.get(), 0);  // used longest ago
  Fixture::write_file(dir / "game/data/a0.bif", "changed");
  try {
    Load::load_bif_in_game(g, "DATA/A0.BIF");
    ADD_FAILURE() << "a changed archive was read";
  } catch (const Failure& e) {
    EXPECT_TRUE(contains(e.message(), "a0.bif]: changed since it was first opened")) << e.message();
  }
  EXPECT_THROW(get(g, "R0", "ITM"), Failure);  // not found: the archive is refused
}

// A path of the index that leaves the game is refused before anything is
// looked at, with the KEY entry named; a CBF conversion that fails queues
// nothing for removal.
TEST_F(LoadTest, ArchivePathsStayInTheGame) {
  Game_spec spec;
  Game_archive a;
  a.key_path = "..\\up.bif";
  a.disk_path = "../up.bif";
  a.files = {{"UP", ITM, "up", 0}};
  Game_archive broken;
  broken.key_path = "data\\broken.bif";
  broken.disk_path = "data/broken.cbf";
  broken.form = Archive_form::cbf;
  broken.files = {{"BROKEN", ITM, "b", 0}};
  spec.archives = {a, broken};
  spec.dialog = Fixture::tlk_of_texts({"zero"});
  Load::game g = load(spec);
  // The exception is caught inside the lambda, so printed returns normally and the error text is
  // kept for the check below.
  const std::string out = printed([&] { EXPECT_THROW(Load::load_bif_in_game(g, "../UP.BIF"), Failure); });
  EXPECT_TRUE(contains(out, "ERROR: KEY [" + dir / "game/chitin.key]: archive entry [..\\UP.BIF] leads outside the "
                            "game folder\n"))
      << out;
  // Goes one level down and two up, which ends above the cd folder. A path is judged by where it
  // leads, not by how it starts.
  EXPECT_THROW(Load::archive_path_in(g, "cd", "a/../../b"), Failure);
  EXPECT_EQ(Load::archive_path_in(g, "cd", "data/a.bif"), "cd/data/a.bif");
  // Leading slashes are dropped, so an absolute-looking path still ends up below the given folder.
  EXPECT_EQ(Load::archive_path_in(g, "cd", "//data/a.bif"), "cd/data/a.bif");

  // Loading the game does not open the archives, so the file can still be spoiled here, before its
  // first use.
  Fixture::write_file(dir / "game/data/broken.cbf", "BIF V1.0 and then nothing useful");
  printed([&] { EXPECT_THROW(Load::load_bif_in_game(g, "DATA/BROKEN.BIF"), Exn); });
  EXPECT_TRUE(Load::state.cache_files.empty());
}

TEST_F(LoadTest, Tilesets) {
  Load::game g = load(mixed_game());
  for (const char* name : {"AR0100", "pk0100"}) {
    Load::resource r = get(g, name, "TIS");
    const bool packed = name[0] == 'p';
    const uint32_t tiles = packed ? 1 : 2;
    // The archive holds bare tiles, and a 24-byte header is put in front when the tileset is
    // fetched: 24 + 2 x 5120 = 10264 bytes for AR0100 and 5144 for PK0100.
    ASSERT_EQ(r.bytes.size(), 24 + tiles * 5120) << name;
    EXPECT_EQ(r.bytes.substr(0, 8), "TIS V1  ");
    EXPECT_EQ(r.bytes.substr(24), Fixture::filler(tiles * 5120, packed ? 2 : 7));
  }
  // Copied out, a tileset is a whole TIS file too, whatever the letter case
  // of the extension asked for.
  for (const char* ext : {"TIS", "tis"}) {
    std::FILE* f = std::tmpfile();
    std::string path;
    printed([&] { path = Load::copy_resource(g, "AR0100", ext, fileno(f)); });
    EXPECT_EQ(path, (dir / "game") + "/DATA/AREA01.BIF");
    // The copy is written through the descriptor, which shares its position with f, so the stream
    // position equals the number of bytes written.
    EXPECT_EQ(std::ftell(f), 24 + 2 * 5120) << ext;
    std::fclose(f);
  }
}

TEST_F(LoadTest, CdFoldersFromIniFiles) {
  Game_spec s = mixed_game();
  const std::string elsewhere = dir / "disc";
  // Archive 3 is the CD one from mixed_game. Its new place is outside the game folder, so the ini
  // file is the way to find it.
  s.archives[3].disk_path = "../disc/Data/OnCd.bif";
  // CD1 names two folders separated by a semicolon. XD1 is not a known key, and notes.INI.txt does
  // not end in .ini, so neither adds a folder.
  s.loose.push_back({"Baldur.ini", "[Alias]\r\nHD0:=C:\\game\\\r\nCD1:=C:\\x\\;" + elsewhere + "\r\nXD1:=no\r\n"});
  s.loose.push_back({"notes.INI.txt", "CD1:=wrong\n"});
  Load::game g = load(s);
  // Three folders from the ini file are followed by the six standard ones, CD1 to CD6. Those read
  // last come first, so the second half of the CD1 line is at the front.
  ASSERT_GE(g.cd_paths.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(g.cd_paths.begin(), g.cd_paths.begin() + 3),
            (std::vector<std::string>{elsewhere, "C:\\x\\", "C:\\game\\"}));
  EXPECT_EQ(g.cd_paths.back(), (dir / "game") + "/CD6");
  EXPECT_EQ(get(g, "oncd", "itm").bytes, "on cd");
}

TEST_F(LoadTest, CurrentFolderAllowedMissingAndMisses) {
  Load::game g = load(mixed_game());
  Fixture::write_file(dir / "Loose.Itm", "loose");
  Fixture::write_file(dir / "foo.itm", "foo here");
  Fixture::write_file(dir / "game/Override/foo.itm", "foo in override");

  EXPECT_EQ(get(g, "loose", "itm").bytes, "loose");
  // The path repeats the name as asked, not the spelling Loose.Itm on disk.
  EXPECT_EQ(get(g, "loose", "itm").path, "loose.itm");
  // A name with a folder is a plain file and nothing else.
  EXPECT_EQ(get(g, "./foo", "itm").bytes, "foo here");
  EXPECT_EQ(get(g, "./foo", "itm").path, "./foo.itm");
  // SW1H01 is in the index, but a name with a folder part does not reach the archives.
  EXPECT_THROW(get(g, "./sw1h01", "itm"), Exn);

  Load::settings.allowed_missing = {"gone.ITM"};
  // A miss that is on the allowed list gives empty bytes and this fixed path instead of an
  // exception. Letter case does not matter in the list.
  EXPECT_EQ(get(g, "GONE", "itm").path, "(resource not found)");
  EXPECT_EQ(get(g, "GONE", "itm").bytes, "");

  std::string out;
  // Captured directly, because printed would throw the text away together with the exception.
  Fixture::capture_stdout();
  try {
    Load::load_resource("SOMEONE", g, true, "nothere", "itm");
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "resource [nothere.itm] not found for 'SOMEONE'");
  }
  EXPECT_EQ(Fixture::captured_stdout(),
            "\nERROR locating resource for 'SOMEONE'\nResource [nothere.itm] not found in KEY file:\n\t[" +
                (dir / "game") + "/chitin.key]\n");

  // A quiet lookup fails the same way and prints nothing; the allowed-missing
  // list can be left out of one lookup.
  Fixture::capture_stdout();
  EXPECT_THROW(Load::load_resource("q", g, true, "nothere", "itm", {.quiet = true}), Failure);
  // The name is on the allowed list set above, yet this lookup fails because it opts out of the
  // list.
  EXPECT_THROW(Load::load_resource("q", g, true, "gone", "itm", {.quiet = true, .allow_missing = false}), Failure);
  EXPECT_EQ(Fixture::captured_stdout(), "");
}

TEST_F(LoadTest, ResourceTooLargeToHoldIsNotAMiss) {
  Load::game g = load(mixed_game());
  // A sparse file just past the largest size a file may have.
  const std::string big = dir / "game/Override/Shared.ITM";
  ASSERT_TRUE(std::filesystem::exists(big));
  // Growing the file this way sets its length without writing the content, so the test needs
  // hardly any disk space.
  std::filesystem::resize_file(big, uintmax_t(Util::max_file_size) + 1);
  try {
    printed([&] { Load::load_resource("test", g, true, "SHARED", "ITM"); });
    ADD_FAILURE();
  } catch (const Failure& e) {
    // SHARED also exists in an archive. The failure must be reported rather than answered with
    // that other copy.
    EXPECT_TRUE(contains(e.message(), "error loading")) << e.message();
  }
}

TEST_F(LoadTest, IdsSearchFolders) {
  // Both folders are added before the load, because the game takes over the lists when it is
  // loaded.
  Load::add_ids_path(dir / "ids");
  Load::add_override_path(dir / "extra");
  Fixture::write_file(dir / "ids/SECRET.IDS", Fixture::encipher("5 FIVE\r\n"));
  Fixture::write_file(dir / "extra/SECRET.IDS", "from extra");
  Fixture::write_file(dir / "extra/SW1H01.ITM", "from extra");
  Load::game g = load(mixed_game());
  EXPECT_EQ(g.ids_paths.front(), dir / "ids");
  // The added IDS folder is searched ahead of the override folders, and the file found there is
  // deciphered like one from an archive.
  EXPECT_EQ(get(g, "SECRET", "IDS").bytes, "5 FIVE\r\n");
  EXPECT_EQ(get(g, "SW1H01", "ITM").bytes, "from extra");
  // The same name with search off goes past both override folders to the archive.
  EXPECT_EQ(get(g, "SW1H01", "ITM", false).bytes, "sword bytes");
}

TEST_F(LoadTest, FileExistsInGame) {
  Load::game g = load(mixed_game());
  Fixture::write_file(dir / "here.itm", "x");
  Load::settings.allowed_missing = {"GONE.ITM"};
  std::string out = printed([&] {
    EXPECT_TRUE(Load::file_exists_in_game(g, "SW1H01.ITM"));
    EXPECT_TRUE(Load::file_exists_in_game(g, "ar0100.tis"));
    EXPECT_TRUE(Load::file_exists_in_game(g, "here.itm"));
    // Being allowed to be missing does not make a file exist, so the check must look past that
    // list and leave it as it was.
    EXPECT_FALSE(Load::file_exists_in_game(g, "GONE.ITM"));
    // The file is present in the override folder but has no bytes, and that counts as not
    // existing.
    EXPECT_FALSE(Load::file_exists_in_game(g, "EMPTY.ITM"));
    EXPECT_FALSE(Load::file_exists_in_game(g, "noext"));
  });
  EXPECT_FALSE(contains(out, "ERROR")) << out;
  EXPECT_EQ(Load::settings.allowed_missing, std::vector<std::string>{"GONE.ITM"});
}

TEST_F(LoadTest, SearchArchivedResources) {
  Game_spec s = Fixture::default_game();
  std::string with_ref = "ITM V1  ";
  // The explicit length of 4 is needed, since the text holds NUL bytes that would otherwise end it
  // after the first byte.
  with_ref += std::string("\x02\0\0\0", 4);  // talk-table reference 2 at offset 8
  with_ref += "Needle";
  s.archives[0].files = {{"HAY", ITM, "nothing", 0}, {"PIN", ITM, with_ref, 0}, {"NEEDLE", TDA, "needle", 0}};
  Load::game g = load(s);
  std::vector<std::string> lines;
  auto p = [&](const std::string& l) { lines.push_back(l); };
  // Types and texts are matched in any letter case, and one of the texts is enough. NEEDLE.2DA
  // also contains the word but its type was not asked for.
  printed([&] { Load::search_biff_contents(g, p, {"itm"}, {"NEEDLE", "absent"}); });
  EXPECT_EQ(lines, std::vector<std::string>{"     PIN.ITM in [DATA\\AREA01.BIF] matches\n"});
  lines.clear();
  Load::settings.biff_name_offset = 8;
  // HAY has 7 bytes and PIN 18, so both pass, while the 6 bytes of NEEDLE do not. PIN has the
  // number 2 at offset 8, which is the entry "two". HAY ends before that offset and is listed
  // without a name.
  printed([&] { Load::search_biff_contents_fun(g, p, {"ITM", "2DA"}, [](std::string_view b) { return b.size() > 6; }); });
  EXPECT_EQ(lines, (std::vector<std::string>{"     HAY.ITM in [DATA\\AREA01.BIF] matches\n",
                                             "     PIN.ITM in [DATA\\AREA01.BIF] matches [~two~]\n"}));
}

TEST_F(LoadTest, CurrentGameAndEmptyGame) {
  try {
    Load::the_game();
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "no game loaded");
  }
  Load::add_override_path("ovr");
  Load::game g = Load::load_null_game();
  EXPECT_EQ(g.game_path, " -- NO GAME -- ");
  EXPECT_EQ(g.dialog_path, " -- NO DIALOG.TLK -- ");
  EXPECT_EQ(g.dialogf_path, " -- NO DIALOGF.TLK -- ");
  EXPECT_TRUE(g.dialog.empty());
  EXPECT_EQ(g.override_paths, std::vector<std::string>{"ovr"});
  EXPECT_TRUE(g.ids_paths.empty());
  EXPECT_EQ(g.script_style, Load::script_style::BG2);
  // The game moves into the global state, and the_game returns a reference to that object.
  // TearDown replaces the state and so drops it.
  Load::state.current_game = std::make_unique<Load::game>(std::move(g));
  EXPECT_EQ(&Load::the_game(), Load::state.current_game.get());

  Fixture::write_file(dir / "t.tlk", Fixture::build_tlk(Fixture::tlk_of_texts({"a", "b"})));
  // Even without a game, a talk table given by path is loaded and can be searched.
  Load::set_dialog_tlk_path(dir / "t.tlk");
  Load::game h;
  printed([&] { h = Load::load_null_game(); });
  EXPECT_EQ(h.dialog_path, dir / "t.tlk");
  EXPECT_EQ(Load::dialog_search_of(h).at("b"), std::vector<int32_t>{1});
}

TEST_F(LoadTest, SettingUp) {
  EXPECT_EQ(Load::registry_game_paths(),
            (std::vector<std::string>{".", "../", "../../", "../../../", "../../../../"}));
  Load::add_game_path("a/");
  Load::add_game_path("b\\/");
  Load::add_game_path("/");
  // Each path goes to the front, so the last one added is searched first. Trailing slashes and
  // backslashes are cut off, except that a lone "/" stays.
  EXPECT_EQ(Load::settings.game_paths, (std::vector<std::string>{"/", "b", "a"}));
  Load::settings.allowed_missing = {"Foo.Itm"};
  EXPECT_TRUE(Load::ok_missing("FOO.ITM"));
  EXPECT_FALSE(Load::ok_missing("FOO.IT"));
}

TEST(Xor, Deciphers) {
  EXPECT_FALSE(Xor::is_encrypted("\xff\xff"));
  // The literal is split because a and b are hexadecimal digits and would otherwise be read as
  // part of the escape.
  EXPECT_FALSE(Xor::is_encrypted("\xff" "a" "b"));
  EXPECT_TRUE(Xor::is_encrypted("\xff\xff" "a"));
  // The first key bytes are 0x88 0xA8; the key repeats every 64 bytes.
  EXPECT_EQ(Xor::decrypt("\xff\xff\x88\xa8"), std::string(2, '\0'));
  // With 200 bytes the 64-byte key starts over three times, at 64, 128 and 192.
  const std::string long_text(200, 'q');
  EXPECT_EQ(Xor::decrypt(Fixture::encipher(long_text)), long_text);
}

TEST(Effects, EffAndItemFiles) {
  EXPECT_EQ(Load::eff_of_eff(Fixture::build_eff(12, 2, -5, 7)),
            (std::vector<Load::eff_record>{Load::eff_record{12, 2, -5, 7, 0, 0}}));
  try {
    Load::eff_of_eff("EFF V1.0");
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "not a valid EFF v2.0 file (wrong sig)");
  }

  Fixture::Effect a;
  a.opcode = 139;
  a.target = 1;
  a.param1 = 1234;
  a.param2 = -1;
  a.resist = 3;
  Fixture::Effect b;
  b.opcode = 0x1FF;
  const std::string spl = Fixture::build_spl({a, b});
  std::vector<Load::eff_record> r;
  const std::string out = printed([&] { r = Load::eff_of_spl_itm(spl + "tail"); });
  EXPECT_EQ(out, "");
  // The last field is the offset of the effect in the file. The table starts at 114 and an effect
  // takes 48 bytes, so the second one is at 162; the bytes of "tail" behind the table are ignored.
  EXPECT_EQ(r, (std::vector<Load::eff_record>{{139, 1, 1234, -1, 3, 114}, {0x1FF, 2, 0, 0, 0, 162}}));

  Fixture::Itm_spec item;
  item.equipped = {a};
  EXPECT_EQ(Load::eff_of_spl_itm(Fixture::build_itm(item)).size(), 1u);

  struct Case {
    std::string bytes;
    const char* line;
  };
  std::string far = spl;
  // Bytes 106 to 109 hold the offset of the effect table. All ones read as 4294967295, far past
  // the 210 bytes of the file, which are 114 + 2 x 48.
  far[106] = far[107] = far[108] = far[109] = '\xff';
  // Unlike eff_of_eff, which throws, these failures are printed and an empty list is returned. A
  // file cut at 100 bytes ends before the table offset can be read, hence the index error.
  const Case cases[] = {
      {Fixture::build_spl({}), ""},  // table offset at the end of the file
      {far,
       "ERROR: Failure(\"the feature table offset 4294967295 lies beyond the end of the file (210 bytes)\")\n"
       "ERROR: Problem Listing Effects (perhaps not a BG2 resource?)\n"},
      {"BAM V1  " + spl.substr(8),
       "ERROR: Failure(\"not a valid SPL/ITM file (unknown signature [BAM V1  ])\")\n"
       "ERROR: Problem Listing Effects (perhaps not a BG2 resource?)\n"},
      {spl.substr(0, 100),
       "ERROR: Invalid_argument(\"index out of bounds\")\n"
       "ERROR: Problem Listing Effects (perhaps not a BG2 resource?)\n"},
  };
  for (const auto& c : cases) {
    // Starts with one record, so an empty list afterwards can only have come from the call.
    std::vector<Load::eff_record> none = {{1, 1, 1, 1, 1, 1}};
    EXPECT_EQ(printed([&] { none = Load::eff_of_spl_itm(c.bytes); }), c.line);
    EXPECT_TRUE(none.empty());
  }
}

}  // namespace
