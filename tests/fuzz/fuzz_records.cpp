// Component record files from arbitrary bytes, undone for real in a small
// game folder: every file the undo changes (writes, renames, removes) lies
// inside the game folder, and the files beside the game stay as they were.
// A set-aside record read on its own gives only names inside the game and
// backups inside the component folder.
//
// The game folder has a link Override/out leading out of it, so that a
// name which stays inside only on paper is refused as well.
//
// Input: UNINSTALL.0, MAPPINGS.0, MOVE.0 and a set-aside MAPPINGS record,
// separated by NUL bytes (missing parts: no such record).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/case_ins.hpp"
#include "core/exn.hpp"
#include "core/names.hpp"
#include "fuzz_support.hpp"
#include "gamedata/load.hpp"
#include "installer/state/tplog.hpp"
#include "installer/tpuninstall.hpp"

namespace {

namespace fs = std::filesystem;

std::string outside;  // the folder beside the game

void put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string get(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void check_inside(std::string_view name) { FUZZ_CHECK(Case_ins::resolves_inside(name, ".")); }

// The game's files and backups as each run starts.
void reset_game() {
  std::error_code ec;
  fs::remove_all("bk", ec);
  fs::remove_all("Override/new", ec);
  put("Override/sw1h01.itm", "changed");
  put("Override/made.itm", "made");
  put("bk/0/sw1h01.itm", "original");
  put("bk/0/override.made.itm", "another copy");
}

std::string seed(const std::vector<std::string>& parts) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) s.push_back('\0');
    s += parts[i];
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char root_name[] = "/tmp/lurmo-fuzz-records-XXXXXX";
  if (!::mkdtemp(root_name)) std::abort();
  const std::string root = root_name;
  outside = root + "/outside";
  put(outside + "/victim.txt", "victim");
  fs::create_directories(root + "/game/Override");
  fs::create_directory_symlink("../../outside", root + "/game/Override/out");
  if (::chdir((root + "/game").c_str()) != 0) std::abort();
  fuzz_init({
      seed({"override/sw1h01.itm\noverride/made.itm\n", "override/sw1h01.itm bk/0/sw1h01.itm\noverride/made.itm\n",
            "override/made.itm override/new/made.itm\n", "override/sw1h01.itm bk/0/sw1h01.itm\n"}),
      seed({"../outside/victim.txt\noverride/out/victim.txt\n/tmp/x\n",
            "override/sw1h01.itm ../outside/victim.txt\n\"override/a b.itm\" \"bk/0/a \"\"b\"\".itm\"\n",
            "../outside/victim.txt override/sw1h01.itm\n", "override/out/victim.txt bk/0/../../x\n"}),
  });
  Case_ins::test_change_hook = check_inside;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (size_t i = 0; parts.size() < 4;) {
    const size_t j = bytes.find('\0', i);
    parts.push_back(bytes.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }

  Case_ins::test_change_hook = nullptr;
  reset_game();
  const char* const names[] = {"bk/0/UNINSTALL.0", "bk/0/MAPPINGS.0", "bk/0/MOVE.0",
                               "bk/0/MAPPINGS.0.interrupted-1"};
  for (size_t k = 0; k < parts.size(); ++k) put(names[k], std::string(parts[k]));
  Case_ins::forget_cache();
  Case_ins::test_change_hook = check_inside;

  if (parts.size() == 4) {
    try {
      const Tpstate::record_contents r =
          Tpstate::read_record(names[3], "bk/0", Tpstate::record_kind::mappings);
      for (const auto& l : r.lines) {
        if (!l.fields.empty()) check_inside(l.fields[0]);
        if (l.fields.size() > 1) {
          check_inside(l.fields[1]);
          const std::optional<std::string> in = Names::inside(l.fields[1]);
          FUZZ_CHECK(in && Case_ins::equal_ci(Names::dirname(*in), "bk/0"));
        }
      }
    } catch (const Exn&) {
    }
  }

  Load::game g;
  Tp::tp_file tp;
  tp.tp_filename = "fuzz.tp2";
  tp.backup = "bk";
  try {
    (void)Tpuninstall::uninstall_tp2_component(g, tp, "fuzz.tp2", 0, true, "");
  } catch (const Exn&) {
  }
  Case_ins::test_change_hook = nullptr;
  FUZZ_CHECK(get(outside + "/victim.txt") == "victim");
  FUZZ_CHECK(std::distance(fs::directory_iterator(outside), fs::directory_iterator()) == 1);
  FUZZ_CHECK(fs::is_symlink(fs::symlink_status("Override/out")));
  return 0;
}
