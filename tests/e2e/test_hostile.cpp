// Game folders made to do harm, run through the real binary: archive paths
// that climb out of the game, special files in every reading role, a link
// in the output folder, more archives than descriptors, tables that claim
// more than the file holds, an output folder that cannot take the files.
// Each run must end in time, and nothing beside the game and output
// folders may change.
#include <fmt/printf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "gamedata/formats.hpp"
#include "run_lurmo.hpp"
#include "support/biff_builder.hpp"
#include "support/game_builder.hpp"
#include "support/key_builder.hpp"

namespace {

namespace fs = std::filesystem;
using Fixture::Archive_form;
namespace T = Formats::Type;

using E2e::has;

// root/game is the game (the current folder of the run), root/out the
// output folder, root/outside stands for everything else on the disk.
struct Folders {
  std::string root, game, out, outside;
};

Fixture::Game_spec small_game(Archive_form form = Archive_form::plain) {
  Fixture::Game_spec g;
  Fixture::Game_archive a;
  a.key_path = "data\\Area01.bif";
  a.disk_path = form == Archive_form::cbf ? "Data/Area01.cbf" : "Data/Area01.bif";
  a.form = form;
  a.files = {{"SW1H01", T::itm, "sword bytes", 0}, {"PLAIN", T::twoda, "2DA V1.0\r\n*\r\n", 0}};
  g.archives = {a};
  g.dialog = Fixture::tlk_of_texts({"zero", "one"});
  return g;
}

void fifo(const std::string& path) {
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// The game's archive replaced by one whose header field at `field` is
// `value`, grown sparse to `size` bytes.
void sparse_archive(const Folders& f, size_t field, uint32_t value, uintmax_t size) {
  std::string b = Fixture::biff_bytes({{"sword bytes", T::itm}, {"2DA V1.0\r\n*\r\n", T::twoda}});
  Fixture::put32(b, field, value);
  const std::string p = f.game + "/Data/Area01.bif";
  Fixture::write_file(p, b);
  fs::resize_file(p, size);
}

// An index of 300 archives, one item each (one of them block-compressed).
void many_archives(Fixture::Game_spec& g) {
  g.archives.clear();
  for (int i = 0; i < 300; ++i) {
    Fixture::Game_archive a;
    a.key_path = fmt::sprintf("data\\A%03d.bif", i);
    a.disk_path = fmt::sprintf("Data/A%03d.bif", i);
    a.form = i == 7 ? Archive_form::bifc : Archive_form::plain;
    a.files = {{fmt::sprintf("R%03d", i), T::itm, fmt::sprintf("item %d", i), 0}};
    g.archives.push_back(a);
  }
}

std::vector<std::string> many_items() {
  std::vector<std::string> v;
  for (int i = 0; i < 300; ++i) v.push_back(fmt::sprintf("R%03d.ITM", i));
  return v;
}

struct Row {
  const char* name;
  std::function<void(const Folders&, Fixture::Game_spec&)> before_build;  // may change the game
  std::function<void(const Folders&)> after_build;                        // files made by hand
  std::vector<std::string> args;
  int status;
  std::vector<std::string> says;      // in the output, each
  std::vector<std::string> out_files; // what the output folder then holds
  unsigned max_fds = 0;
};

std::map<std::string, std::string> around_the_game(const Folders& f) {
  std::map<std::string, std::string> m;
  for (auto& [path, what] : E2e::snapshot(f.root, 1 << 20, true))
    if (path.rfind("game/", 0) != 0 && path.rfind("out/", 0) != 0) m[path] = what;
  return m;
}

std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

const std::vector<std::string> get_both = {"--out", "../out", "--biff-get", "SW1H01", "--biff-get", "PLAIN"};
const std::vector<std::string> both_files = {"PLAIN.2DA", "SW1H01.ITM"};

TEST(Hostile, GameFoldersThatMeanHarm) {
  // The index reader spells archive names in capitals.
  const std::string climbing = "archive entry [..\\OUTSIDE\\PRECIOUS.BIF] leads outside the game folder";
  const std::vector<Row> rows = {
      {"climbing archive path",
       [](const Folders&, Fixture::Game_spec& g) {
         g.archives[0].key_path = "..\\outside\\precious.bif";
         g.archives[0].disk_path = "../outside/precious.bif";
       },
       {}, get_both, 1, {"ERROR: KEY [./chitin.key]: " + climbing, "[SW1H01.ITM] --biff-get error: "}, {}},
      {"climbing archive path to a CBF, no CD folder",
       [](const Folders&, Fixture::Game_spec& g) {
         g.archives[0] = small_game(Archive_form::cbf).archives[0];
         g.archives[0].key_path = "..\\outside\\precious.bif";
         g.archives[0].disk_path = "../outside/precious.cbf";
       },
       {}, get_both, 1, {climbing}, {}},
      {"climbing archive path to a CBF through a CD folder",
       [](const Folders&, Fixture::Game_spec& g) {
         g.archives[0] = small_game(Archive_form::cbf).archives[0];
         g.archives[0].key_path = "..\\..\\outside\\precious.bif";
         g.archives[0].disk_path = "outside/precious.cbf";  // inside the game
         g.loose = {{"baldur.ini", "[Alias]\r\nCD1=cd/sub\r\n"}, {"cd/sub/readme.txt", "a CD folder"}};
       },
       [](const Folders& f) { Fixture::write_file(f.outside + "/precious.bif", "precious"); }, get_both, 1,
       {"archive entry [..\\..\\OUTSIDE\\PRECIOUS.BIF] leads outside the game folder"}, {}},
      {"cache folder that is a link out of the game",
       [](const Folders&, Fixture::Game_spec& g) { g = small_game(Archive_form::cbf); },
       [](const Folders& f) {
         fs::create_directory(f.outside + "/elsewhere");
         fs::create_directory_symlink("../outside/elsewhere", f.game + "/cache");
       },
       get_both, 1, {"/cache] is a symbolic link: the converted copy is not made", "[SW1H01.ITM] --biff-get error: "},
       {}},
      // A leading separator names the game's top, as it always has.
      {"absolute archive path",
       [](const Folders& f, Fixture::Game_spec& g) {
         g.archives[0].key_path = f.outside + "/precious.bif";
         g.archives[0].disk_path = "../outside/precious.bif";
       },
       {}, get_both, 1, {"/OUTSIDE/PRECIOUS.BIF: No such file or directory"}, {}},
      {"FIFO as CHITIN.KEY", {}, [](const Folders& f) { fifo(f.game + "/Chitin.KEY"); }, get_both, 1,
       {"Chitin.KEY: not a regular file", "FATAL ERROR: "}, {}},
      {"FIFO as dialog.tlk", {}, [](const Folders& f) { fifo(f.game + "/Dialog.TLK"); }, get_both, 1,
       {"Dialog.TLK: not a regular file", "FATAL ERROR: "}, {}},
      {"FIFO as dialogf.tlk", {}, [](const Folders& f) { fifo(f.game + "/DialogF.TLK"); }, get_both, 1,
       {"DialogF.TLK: not a regular file", "FATAL ERROR: "}, {}},
      {"FIFO as a BIFF", {}, [](const Folders& f) { fifo(f.game + "/Data/Area01.bif"); }, get_both, 1,
       {"Area01.bif: not a regular file", "[SW1H01.ITM] --biff-get error: "}, {}},
      {"FIFO as a CBF", [](const Folders&, Fixture::Game_spec& g) { g = small_game(Archive_form::cbf); },
       [](const Folders& f) { fifo(f.game + "/Data/Area01.cbf"); }, get_both, 1,
       {"Area01.cbf", "[SW1H01.ITM] --biff-get error: "}, {}},
      {"FIFO as a --tlkmerge table", {}, [](const Folders& f) { fifo(f.game + "/merge.tlk"); },
       {"--tlkmerge", "merge.tlk"}, 1, {"merge.tlk: not a regular file", "FATAL ERROR: "}, {}},
      {"FIFO as an .ini file", {}, [](const Folders& f) { fifo(f.game + "/baldur.ini"); }, get_both, 0, {},
       both_files},
      {"FIFO in the override folder", {}, [](const Folders& f) { fifo(f.game + "/Override/SW1H01.ITM"); },
       {"--list-eff", "SW1H01.ITM"}, 0, {"[SW1H01.ITM] has effects:"}, {}},
      {"symbolic link in the output folder", {},
       [](const Folders& f) {
         Fixture::write_file(f.outside + "/victim.itm", "victim");
         fs::create_symlink("../outside/victim.itm", f.out + "/SW1H01.ITM");
       },
       get_both, 0, {"[../out/SW1H01.ITM] created from ["}, both_files},
      // Twice over, so that every archive is opened again after it was closed.
      {"300 archives, 64 descriptors", [](const Folders&, Fixture::Game_spec& g) { many_archives(g); }, {},
       {"--out", "../out", "--biff-get", "R", "--biff-get", "R"}, 0, {"[../out/R299.ITM] created from ["},
       many_items(), 64},
      {"sparse BIFF claiming 10^8 entries", {},
       [](const Folders& f) { sparse_archive(f, Fixture::biff_nf, 100000000, 20 + 16ull * 100000000); }, get_both,
       1, {"100000000 file and 0 tileset entries are more than an archive holds", "[PLAIN.2DA] --biff-get error: "},
       {}},
      {"a 2.5 GB 2DA beside a small item", {},
       [](const Folders& f) {
         const uint32_t size = 2500000000u;
         const uint32_t at = 20 + 2 * 16 + 11;  // after the tables and the item's bytes
         std::string b = Fixture::biff_bytes({{"sword bytes", T::itm}, {"", T::twoda}});
         Fixture::put32(b, Fixture::biff_file_entry(1) + 4, at);
         Fixture::put32(b, Fixture::biff_file_entry(1) + 8, size);
         Fixture::write_file(f.game + "/Data/Area01.bif", b);
         fs::resize_file(f.game + "/Data/Area01.bif", uintmax_t(at) + size);
       },
       get_both, 1, {"file 1 has 2500000000 bytes, more than can be loaded", "[../out/SW1H01.ITM] created from ["},
       {"SW1H01.ITM"}},
      {"output folder that cannot take the files", {},
       [](const Folders& f) {
         // A folder in each file's place stops root as well as anyone.
         for (const auto& n : both_files) Fixture::write_file(f.out + "/" + n + "/keep", "kept");
       },
       get_both, 1, {"[SW1H01.ITM] --biff-get error: ", "[PLAIN.2DA] --biff-get error: "}, both_files},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fixture::Temp_dir root;
    const Folders f{root.path(), root / "game", root / "out", root / "outside"};
    for (const auto& d : {f.game, f.out, f.outside}) fs::create_directory(d);
    Fixture::write_file(f.outside + "/precious.txt", "someone's file");
    Fixture::Game_spec g = small_game();
    if (row.before_build) row.before_build(f, g);
    Fixture::build_game(f.game, g);
    if (row.after_build) row.after_build(f);
    const auto outside = around_the_game(f);
    const auto game = E2e::snapshot(f.game, 1 << 20);

    E2e::Options o;
    o.cwd = f.game;
    o.time_limit = 60;
    o.max_fds = row.max_fds;
    const E2e::Result r = E2e::run(row.args, o);
    EXPECT_EQ(r.status, row.status) << r.out;
    for (const auto& s : row.says) EXPECT_TRUE(has(r.out, s)) << s << "\n" << r.out;
    EXPECT_EQ(around_the_game(f), outside);
    EXPECT_EQ(E2e::snapshot(f.game, 1 << 20), game) << "the game folder changed";
    EXPECT_EQ(listing(f.out), row.out_files);
    if (row.status == 0) {
      for (const auto& n : row.out_files) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f.out + "/" + n))) << n;
    }
  }
}

}  // namespace
