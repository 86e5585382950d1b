// The game record and resource loading: finds a game installation, loads its
// KEY index and talk tables, and is the one door through which resources are
// read by name and extension (search folders, then the KEY index and its
// archives, then the allowed-missing list, then the current folder).
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gamedata/biff.hpp"
#include "gamedata/key.hpp"
#include "gamedata/tlk.hpp"

namespace Load {

enum class script_style { BG1, BG2, IWD1, IWD2, PST, NONE };

// One STRING_SET undo record: the reference and its entries before the change.
struct str_set {
  Tlk::strref ref = 0;
  Tlk::tlk_entry male;
  std::optional<Tlk::tlk_entry> female;
};

struct game {
  Key::key key;
  std::string game_path;
  std::vector<std::string> cd_paths;
  std::vector<std::string> override_paths;
  std::vector<std::string> ids_paths;
  // Archive path (as Key::bif_of_resource gives it) -> the opened archive.
  std::unordered_map<std::string, Biff::biff> loaded_biffs;
  // The archives of loaded_biffs that hold a descriptor, most recently used
  // first; at most max_open_archives of them.
  std::deque<Biff::biff*> open_biffs;
  Tlk::tlk_table dialog;
  // Built on the first text lookup (dialog_search_of), dropped when dialog
  // is extended or merged into.
  std::optional<Tlk::text_table> dialog_search;
  std::optional<Tlk::tlk_table> dialogf;
  std::deque<str_set> str_sets;  // newest first
  std::string dialog_path;
  std::string dialogf_path;
  bool dialog_modified = false;
  bool dialogf_modified = false;
  bool key_modified = false;
  Load::script_style script_style = Load::script_style::NONE;

  const Tlk::tlk_table* dialogf_ptr() const { return dialogf ? &*dialogf : nullptr; }
};

// One effect of an EFF, ITM or SPL file.
struct eff_record {
  int32_t opcode = 0;
  int32_t target = 0;
  int32_t param1 = 0;
  int32_t param2 = 0;
  int32_t extra = 0;   // byte 13 of an ITM/SPL feature block; 0 for EFF
  int32_t offset = 0;  // of the effect's block; 0 for EFF
  bool operator==(const eff_record&) const = default;
};

// Archives kept open at once: an index may list hundreds, more than the
// descriptors a process may have.
inline constexpr size_t max_open_archives = 32;

struct Settings {
  std::vector<std::string> game_paths;      // searched for chitin.key, in order
  std::vector<std::string> override_paths;  // --search
  std::vector<std::string> ids_paths;       // --search-ids
  std::vector<std::string> allowed_missing; // NAME.EXT that may be missing
  std::optional<std::string> dialog_tlk_path;
  std::optional<std::string> dialogf_tlk_path;
  std::optional<int64_t> biff_name_offset;  // --biff-name
};
inline Settings settings;

// What the run has loaded and made.
struct State {
  std::unique_ptr<game> current_game;
  std::deque<std::string> cache_files;  // archives converted in this run
};
inline State state;

// ---- Setting up ------------------------------------------------------------

// ".", "../", ... "../../../../", then the folders of the registered games.
std::vector<std::string> registry_game_paths();
void add_game_path(const std::string& folder);  // in front, trailing separators dropped
void add_override_path(const std::string& folder);
void add_ids_path(const std::string& folder);
void set_dialog_tlk_path(const std::string& path);
void set_dialogf_tlk_path(const std::string& path);
bool ok_missing(const std::string& file);
// folder + "/" + the entry whose name equals `name` ignoring case (the exact
// spelling preferred); folder + "/" + name when there is none. `name` is a
// plain name; an anchored form "^name$" is accepted and read as the name.
std::string find_file_in_path(const std::string& folder, const std::string& name);

// ---- Loading -----------------------------------------------------------------

// Adds, each in front, the folders named by lines such as
// "CD1=C:\game\CD1\;D:\" of a game's .ini file: a line that starts with C or
// H, then D and digits, then anything up to its last '='; the rest of the
// line, cut at ';', gives the folders.
void cd_paths_of_ini(std::string_view text, std::vector<std::string>& found);

game load_game();
game load_null_game();
// The current game; Failure("no game loaded") before one is set.
game& the_game();
void create_dialog_search(game& g);
// The text table of dialog, filled first when it is not there.
const Tlk::text_table& dialog_search_of(game& g);
// Appends the queued strings to the talk tables and empties the queue; the
// string at position i gets reference (old length of dialog) + i.
void append_strings(game& g, std::vector<Tlk::lse>& queue);

// ---- Resources ---------------------------------------------------------------

struct resource {
  std::string bytes;
  std::string path;
};

// How one lookup treats a miss.
struct lookup {
  bool quiet = false;          // no error lines; archives are read quietly
  bool allow_missing = true;   // a name of settings.allowed_missing is an empty resource
};
resource load_resource(const std::string& requester, game& g, bool use_search_paths,
                       const std::string& name, const std::string& ext, lookup how = {});
bool file_exists_in_game(game& g, const std::string& file);

struct key_hit {
  std::string path;  // archive path as given by the index
  int file_index = 0;
  int tileset_index = 0;
  Biff::biff* biff = nullptr;  // owned by g.loaded_biffs
};
key_hit find_in_key(game& g, const std::string& name, const std::string& ext);
Biff::biff& load_bif_in_game(game& g, const std::string& path);
// Closes and forgets every opened archive of the game.
void close_archives(game& g);
// folder + "/" + an archive path of the index (as bif_of_resource gives it,
// its "." and ".." applied: Names::inside);
// a Failure naming the KEY entry when the path would leave the folder (a
// drive, or a ".." above its start). Leading separators are dropped: "\x"
// is x at the folder's top. Every file that
// load_bif_in_game looks at or makes is such a path under a CD folder, the
// game folder or the game's cache folder.
std::string archive_path_in(const game& g, const std::string& folder, const std::string& path);
// Writes an archived resource (a tileset as a whole TIS file); returns the
// archive's path under the game folder.
std::string copy_resource(game& g, const std::string& name, const std::string& ext, std::FILE* out);

using printer = std::function<void(const std::string&)>;
void search_biff_contents(game& g, const printer& p, const std::vector<std::string>& exts,
                          const std::vector<std::string>& patterns);
void search_biff_contents_fun(game& g, const printer& p, const std::vector<std::string>& exts,
                              const std::function<bool(std::string_view)>& pred);

std::vector<eff_record> eff_of_eff(std::string_view bytes);
std::vector<eff_record> eff_of_spl_itm(std::string_view bytes);

}  // namespace Load

// IDS and 2DA texts stored enciphered (they begin with 0xFF 0xFF).
namespace Xor {
bool is_encrypted(std::string_view bytes);
std::string decrypt(std::string_view bytes);
}  // namespace Xor
