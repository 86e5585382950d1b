// --change-log over components installed through the backup layer (real
// record files), and the default minimum string number of --automate.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "driver/changelog.hpp"
#include "driver/generate.hpp"
#include "gamedata/formats.hpp"
#include "installer/state/tplog.hpp"
#include "support/console_capture.hpp"
#include "support/game_builder.hpp"
#include "support/install_env.hpp"
#include "tplang/parsewrappers.hpp"

namespace {

namespace fs = std::filesystem;

// Writes a file without the backup layer's record (the OTHER record).
Fixture::Change unrecorded_write(std::string path, std::string bytes) {
  return [path = std::move(path), bytes = std::move(bytes)](Load::game&) {
    Case_ins::Atomic_out out = Util::open_for_writing_internal(false, path, true);
    out.write(bytes);
    out.commit();
  };
}

// Components 0 and 1 change override/sw1h01.itm over an original (the
// second naming it with "\" and upper case); component 0 also writes a
// new file; component 2 writes sw1h01.itm without a backup record.
struct ChangeLog : ::testing::Test {
  Fixture::Install_env env;
  Main::Theout out;
  int parses = 0;

  void SetUp() override {
    Fixture::write_file("harness.tp2",
                        "BACKUP ~harness_backup~ AUTHOR ~tester~ VERSION ~v2~\n"
                        "LANGUAGE ~English~ ~english~ ~harness.tra~\n"
                        "BEGIN @1\nBEGIN ~One~ SUBCOMPONENT ~Blades~\nBEGIN ~Two~\n");
    Fixture::write_file("harness.tra", "@1 = ~Zero from tra~\n");
    Fixture::write_file("Override/SW1H01.ITM", "original");
    Fixture::write_file("a/b.itm", "b before");
    Fixture::capture_stdout();
    ASSERT_TRUE(env.install(0, {Fixture::write_change("override/sw1h01.itm", "zero"),
                                Fixture::write_change("override/fresh.itm", "fresh"),
                                Fixture::write_change("a/b.itm", "b by zero")}));
    ASSERT_TRUE(env.install(1, {Fixture::write_change("OVERRIDE\\SW1H01.ITM", "one")}));
    ASSERT_TRUE(env.install(2, {unrecorded_write("override/sw1h01.itm", "two")}));
    Tpstate::save_log(env.game());
    Fixture::captured_stdout();
    Util::recursive_mkdir("cl");
    out.folder = "cl";
  }

  // The console (record lines, then the listing); Failure texts as such.
  std::string run(const std::deque<std::string>& targets) {
    Tpstate::script_reader read = [this](const std::string& p) {
      ++parses;
      return Parsewrappers::handle_tp2_filename(p);
    };
    Fixture::capture_stdout();
    try {
      Main::change_log(targets, out, env.game(), read, Parsewrappers::get_tra_list_filename);
    } catch (const Exn& e) {
      flush_theout(out);
      return Fixture::captured_stdout() + Util::printexc_to_string(e);
    }
    flush_theout(out);
    return Fixture::captured_stdout();
  }
};

TEST_F(ChangeLog, ComponentsOldestFirstWithTheEarlierVersions) {
  const std::string printed = run({"Sw1h01.itm", "fresh.itm"});
  EXPECT_EQ(printed,
            "override/sw1h01.itm harness_backup/0/sw1h01.itm\n"
            "[harness.tra] has 1 translation strings\n"
            "override/fresh.itm\n"
            "OVERRIDE\\SW1H01.ITM harness_backup/1/SW1H01.ITM\n"
            "override/sw1h01.itm\n"
            "\n\n\nMods affecting SW1H01.ITM:\n"
            "00000: ~HARNESS.TP2~ 0 0 // Zero from tra: v2\n"
            "00001: ~HARNESS.TP2~ 0 1 // Blades -> One: v2\n"
            "00002: /* acted upon in an indetectable manner */~HARNESS.TP2~ 0 2 // Two: v2\n"
            "\n\n\nMods affecting FRESH.ITM:\n"
            "00000: /* from game biffs */ ~HARNESS.TP2~ 0 0 // Zero from tra: v2\n");
  EXPECT_EQ(parses, 1);
  EXPECT_EQ(Fixture::read_file("cl/SW1H01.00000.ITM"), "original");
  EXPECT_EQ(Fixture::read_file("cl/SW1H01.00001.ITM"), "zero");
  EXPECT_FALSE(fs::exists("cl/SW1H01.00002.ITM"));
  EXPECT_FALSE(fs::exists("cl/FRESH.00000.ITM"));
}

TEST_F(ChangeLog, TargetsWithFoldersAndGameFolderFiles) {
  // Lines naming files outside the override folder, and one climbing out
  // of the game to a backup of another component, which is refused.
  const std::string key = Fixture::read_file("Chitin.KEY");
  Fixture::capture_stdout();
  ASSERT_TRUE(env.install(3, {Fixture::write_change("chitin.key", key)}));
  Tpstate::save_log(env.game());
  Fixture::captured_stdout();
  std::string other = Fixture::read_file("harness_backup/2/MAPPINGS.2");
  Fixture::write_file("harness_backup/2/MAPPINGS.2", other + "../x.itm harness_backup/0/sw1h01.itm\n");
  Fixture::write_file("harness.tp2", Fixture::read_file("harness.tp2") + "BEGIN ~Three~\n");

  const std::string printed = run({"chitin.key", "a\\B.itm", "../x.itm", "b.itm"});
  EXPECT_NE(printed.find("Mods affecting CHITIN.KEY:\n00000: ~HARNESS.TP2~ 0 3 // Three: v2\n"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("Mods affecting A\\B.ITM:\n00000: ~HARNESS.TP2~ 0 0 // Zero from tra: v2\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("ERROR: [harness_backup/2/MAPPINGS.2] line 1: [../x.itm] lies outside the game folder: "
                         "the line is not acted upon\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("Mods affecting ../X.ITM:\n\n"), std::string::npos) << printed;
  EXPECT_EQ(Util::state.exit_code, 1);
  Util::state.exit_code = 0;
  // Without a folder part the name is one of the override folder.
  EXPECT_NE(printed.find("Mods affecting B.ITM:\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Mods affecting B.ITM:\n0"), std::string::npos) << printed;
  EXPECT_EQ(Fixture::read_file("cl/CHITIN.00000.KEY"), key);
  // Copies are named by the base name, inside the output folder.
  EXPECT_EQ(Fixture::read_file("cl/B.00000.ITM"), "b before");
  EXPECT_FALSE(fs::exists("cl/X.00000.ITM"));
  EXPECT_FALSE(fs::exists("X.00000.ITM"));
  EXPECT_FALSE(fs::exists("cl/a"));
}

TEST_F(ChangeLog, BrokenRecordsAndScriptsEndTheRun) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::string failure;
  };
  const std::string maps = Fixture::read_file("harness_backup/0/MAPPINGS.0");
  const std::string other = Fixture::read_file("harness_backup/2/OTHER.2");
  const std::string script = Fixture::read_file("harness.tp2");
  const Case cases[] = {
      {"empty MAPPINGS line", [&] { Fixture::write_file("harness_backup/0/MAPPINGS.0", "\n" + maps); },
       "Failure(\"Empty line in a MAPPINGS file.\")"},
      {"blank OTHER line", [&] { Fixture::write_file("harness_backup/2/OTHER.2", other + " \t\n"); },
       "Failure(\"Empty line in a MAPPINGS file.\")"},
      {"component gone from its script",
       [&] { Fixture::write_file("harness.tp2", script.substr(0, script.find("BEGIN ~Two~"))); },
       "Not_found"},
      {"script gone", [] { fs::remove("harness.tp2"); }, "Sys_error(\"HARNESS.TP2: No such file or directory\")"},
  };
  for (const Case& c : cases) {
    c.damage();
    const std::string printed = run({"sw1h01.itm"});
    EXPECT_NE(printed.find(c.failure), std::string::npos) << c.what << ": " << printed;
    EXPECT_EQ(printed.find("Mods affecting"), std::string::npos) << c.what;
    Fixture::write_file("harness_backup/0/MAPPINGS.0", maps);
    Fixture::write_file("harness_backup/2/OTHER.2", other);
    Fixture::write_file("harness.tp2", script);
  }
  // Missing record files are no failure.
  fs::remove("harness_backup/1/MAPPINGS.1");
  fs::remove("harness_backup/2/OTHER.2");
  const std::string printed = run({"sw1h01.itm"});
  EXPECT_TRUE(printed.ends_with("SW1H01.ITM:\n00000: ~HARNESS.TP2~ 0 0 // Zero from tra: v2\n")) << printed;
}

TEST(ChangeLogKey, FolderPartsAndGameFolderFiles) {
  const std::pair<const char*, const char*> cases[] = {
      {"sw1h01.itm", "OVERRIDE/SW1H01.ITM"}, {"chitin.key", "CHITIN.KEY"},   {"Setup.Exe", "SETUP.EXE"},
      {"override\\a.itm", "OVERRIDE/A.ITM"}, {"data/x.bif", "DATA/X.BIF"},   {"../x.itm", "../X.ITM"},
  };
  for (const auto& [target, key] : cases) EXPECT_EQ(Main::change_log_key(target), key) << target;
}

// The first game of the table that the areas make the game; 0 for none.
TEST(AutomateMinimum, DefaultPerGame) {
  struct row {
    std::vector<std::string> areas;
    int32_t minimum;
  };
  const row rows[] = {
      {{}, 0},
      {{"ar0083"}, 62169},
      {{"ar0083", "ar6111"}, 74107},
      {{"ar0083", "ar7200"}, 62169},  // BGT is still BG2
      {{"ar0083", "tc1300"}, 0},      // CA is neither BG2 nor TOB
      {{"ar0125"}, 22186},
      {{"ar0125", "ar2003"}, 24124},
      {{"ar2116"}, 34502},
      {{"ar2116", "ar9109"}, 34502},
      {{"ar2116", "ar9109", "ar9715"}, 34502},
      {{"ar0104a"}, 106497},
      {{"ar6050"}, 41422},
      {{"fw0125"}, 0},
  };
  Fixture::Value_env values;
  for (const row& r : rows) {
    Fixture::Temp_dir game;
    Fixture::Game_spec spec = Fixture::default_game();
    for (const auto& a : r.areas) spec.archives[0].files.push_back({a, Formats::Type::are, "AREA", 0});
    Fixture::build_game(game.path(), spec);
    Load::settings.game_paths = {game.path()};
    Fixture::capture_stdout();
    Load::game g = Load::load_game();
    const int32_t minimum = Main::default_automate_min(g);
    Fixture::captured_stdout();
    EXPECT_EQ(minimum, r.minimum) << (r.areas.empty() ? "no areas" : r.areas.back());
  }
}

}  // namespace
