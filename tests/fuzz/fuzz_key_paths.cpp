// A KEY index and a game .ini text from arbitrary bytes: every archive path
// that the loader would open or write, under a CD folder of the .ini, the
// game folder or its cache, either is refused or stays inside that folder.
//
// Input: a 2-byte little-endian length, that many bytes of .ini text, then
// the KEY bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/exn.hpp"
#include "core/names.hpp"
#include "fuzz_support.hpp"
#include "gamedata/formats.hpp"
#include "gamedata/key.hpp"
#include "gamedata/load.hpp"

namespace {

// The components of a path after "." and ".." are applied; false when a
// ".." climbs above the start.
bool components(std::string_view p, std::vector<std::string_view>& out) {
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = start;
    while (end < p.size() && !Names::is_dir_sep(p[end])) ++end;
    const std::string_view part = p.substr(start, end - start);
    if (part == "..") {
      if (out.empty()) return false;
      out.pop_back();
    } else if (!part.empty() && part != ".") {
      out.push_back(part);
    }
    start = end + 1;
  }
  return true;
}

// `path` names a place below `folder` (both read as text).
bool below(const std::string& folder, const std::string& path) {
  std::vector<std::string_view> f;
  if (!components(folder, f)) return true;  // a folder that climbs is the .ini's choice, not ours
  const size_t depth = f.size();
  // The path is the folder's text plus more: apply it on top of the folder.
  if (path.compare(0, folder.size(), folder) != 0) return false;
  if (!components(std::string_view(path).substr(folder.size()), f)) return false;
  return f.size() > depth;
}

std::string seed(std::string_view ini, const Key::key& k) {
  std::string s;
  s.push_back(static_cast<char>(ini.size() & 0xFF));
  s.push_back(static_cast<char>(ini.size() >> 8));
  s += ini;
  s += Key::marshal_key(k);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace T = Formats::Type;
  Key::key good, bad;
  good.biffs = {{1234, "DATA\\AREA01.BIF", 1}};
  good.resources = {{"AR0100", T::are, 0, 0, 0}};
  bad.biffs = {{10, "..\\..\\OUTSIDE\\PRECIOUS.BIF", 1}, {10, "DATA\\..\\..\\X.BIF", 1}, {10, "C:\\X.BIF", 1}};
  bad.resources = {{"A", T::itm, 0, 0, 0}, {"B", T::itm, 0, 0, 1}, {"C", T::itm, 0, 0, 2}};
  fuzz_init({seed("", good), seed("[Alias]\r\nCD1=cd/sub;C:\\CD2\\\r\nHD0=.\r\n", bad)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t ini_len = data[0] | size_t(data[1]) << 8;
  if (size - 2 < ini_len) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Load::game g;
  g.game_path = "game";
  try {
    g.key = Key::load_key("fuzz.key", bytes.substr(2 + ini_len));
  } catch (const Exn&) {
    return 0;
  }
  Load::cd_paths_of_ini(bytes.substr(2, ini_len), g.cd_paths);
  std::vector<std::string> folders = g.cd_paths;
  folders.push_back("game/cache");
  folders.push_back("game");
  for (const auto& r : g.key.resources) {
    Key::bif_location loc;
    try {
      loc = Key::bif_of_resource(g.key, r.name, Key::ext_of_key(r.type));
    } catch (const Exn&) {
      continue;
    }
    for (const std::string& p : {loc.path, Names::with_extension(loc.path, "cbf")})
      for (const auto& folder : folders) {
        std::string in;
        try {
          in = Load::archive_path_in(g, folder, p);
        } catch (const Failure&) {
          continue;  // refused
        }
        FUZZ_CHECK(below(folder, in));
      }
  }
  return 0;
}
