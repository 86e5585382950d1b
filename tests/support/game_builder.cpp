/*
 * Turns a Game_spec into the files of an installation. build_game walks the archives once, writing
 * each to disk while collecting the lists that the index needs, and writes the index after them
 * because it refers to archives and resources by position.
 */
#include "game_builder.hpp"

#include <filesystem>

namespace Fixture {

Game_spec default_game() {
  Game_spec g;
  Game_archive a;
  a.key_path = "data\\Area01.bif";
  a.disk_path = "Data/Area01.bif";
  namespace T = Formats::Type;
  a.files = {{"SW1H01", T::itm, "sword bytes", 0},
             {"PLAIN", T::twoda, "2DA V1.0\r\n*\r\n", 0},
             {"FLYTHR01", T::mve, "movie", 0}};
  a.tilesets = {{"AR0100", T::tis, filler(2 * 5120, 7), 2}};
  g.archives = {a};
  g.dialog = tlk_of_texts({"zero", "one", "two"});
  return g;
}

void build_game(const std::string& dir, const Game_spec& spec) {
  std::vector<Key_biff> biffs;
  std::vector<Key_resource> resources;
  // b is written into the resources as their archive number, so one entry must be added to biffs
  // per turn, in this order.
  for (size_t b = 0; b < spec.archives.size(); ++b) {
    const Game_archive& a = spec.archives[b];
    std::vector<Biff_file> files;
    std::vector<Biff_tileset> tilesets;
    for (size_t i = 0; i < a.files.size(); ++i) {
      files.push_back({a.files[i].data, a.files[i].type});
      // A file is located by its position counted from 0, with 0 as its tileset number.
      resources.push_back({a.files[i].name, a.files[i].type, static_cast<uint32_t>(i), 0, static_cast<uint32_t>(b)});
    }
    for (size_t i = 0; i < a.tilesets.size(); ++i) {
      tilesets.push_back({a.tilesets[i].data, a.tilesets[i].tile_count, 5120, a.tilesets[i].type});
      // Tilesets are numbered from 1, so the first has i + 1 = 1, and their file number is 0.
      resources.push_back({a.tilesets[i].name, a.tilesets[i].type, 0, static_cast<uint32_t>(i + 1),
                           static_cast<uint32_t>(b)});
    }
    const std::string plain = biff_bytes(files, tilesets);
    std::string bytes = a.form == Archive_form::plain ? plain
                        : a.form == Archive_form::bifc ? bifc_bytes(plain, 1000)
                                                       : cbf_bytes(plain);
    write_file(dir + "/" + a.disk_path, bytes);
    // The index is given the size of the plain archive, even when a compressed form was written to
    // disk.
    biffs.push_back({a.key_path, static_cast<uint32_t>(plain.size()), 1});
  }
  write_file(dir + "/" + spec.key_name, key_bytes(biffs, resources));
  // Made here because no loose file may be there to create it.
  std::filesystem::create_directories(dir + "/Override");
  for (const auto& [path, bytes] : spec.loose) write_file(dir + "/" + path, bytes);
  write_file(dir + "/" + spec.dialog_name, build_tlk(spec.dialog));
  if (spec.dialogf) write_file(dir + "/" + spec.dialogf_name, build_tlk(*spec.dialogf));
}

}  // namespace Fixture
