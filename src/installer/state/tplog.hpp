// The installation log's text: building it from log entries and writing
// Lurmo.log whole; and the reading of the component record files that
// stand behind its entries.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dialogue/dparser_support.hpp"
#include "gamedata/load.hpp"
#include "script/dc.hpp"
#include "tplang/tp.hpp"

namespace Tpstate {

using script_reader = std::function<Tp::tp_file(const std::string&)>;
using tra_list_reader = std::function<Dparser::tra_list(const std::string&)>;
using script_cache = std::unordered_map<std::string, Tp::tp_file>;
using tra_cache = std::unordered_map<std::string, Dparser::tra_list>;

// Prints the log list, one entry a line.
void print_log();

// The text of a log holding the entries; every script and translation file
// is read once through the caches.
std::string sprintf_log(Load::game& g, const script_reader& read_script, const tra_list_reader& read_tra,
                        const std::vector<Tp::log_entry>& entries, script_cache& scripts, tra_cache& tras,
                        bool print_first, bool with_header);

// ---- One entry's comment, for readers of many entries ----------------------

// "<group> -> " (or ""), the component's name and ": <version>" (or "").
struct comment_parts {
  std::string group, name, version;
};
// The translation table of a script's language, built once and moved onto
// the stack for each entry that needs it (no copies).
using lang_tables = std::unordered_map<std::string, Dc::trans_table>;
// The comment of entry e, whose component m of tp is, in e's language (its
// translation files read once through the caches; a file that cannot be
// read leaves the texts it would give missing).
comment_parts comment_of(Load::game& g, const Tp::tp_file& tp, const Tp::tp_mod& m, const Tp::log_entry& e,
                         const tra_list_reader& read_tra, tra_cache& tras, lang_tables& langs);

// Takes the disk space of the next save of the log ahead (a temporary beside
// it: the log as it is, and room for entries_more new lines), so that a
// disk filled by the components still takes the log that records them.
// Raises when the log's folder cannot take it; the next save uses it.
void reserve_log_space(size_t entries_more);
// Gives back the space of a reservation not used.
void release_log_space();

// Rewrites the log file from the log list (temporary file renamed into
// place, stale temporaries of killed saves removed).
void save_log(Load::game& g, const script_reader& read_script, const tra_list_reader& read_tra);
// The same with the script and translation parsers of this program.
void save_log(Load::game& g);

// ---- Component record files, read as outside input -------------------------
//
// A game folder, backups included, may come from anyone. Every name read
// from a record must lie in the game folder (the current folder), each
// backup in its component's folder, and neither the backup root, the
// component folder nor a record file may be a symbolic link.

enum class record_kind {
  names,     // UNINSTALL, OTHER: one game file a line
  mappings,  // MAPPINGS: a game file and its backup, or a game file alone
  moves,     // MOVE: two game files
};

struct record_line {
  int line = 0;                     // in the file, from 1
  std::vector<std::string> fields;  // names: one; the others: as parsed
};

struct record_contents {
  std::vector<record_line> lines;
  int refused = 0;   // lines reported and left out
  bool cut = false;  // the last line had no line feed: its write never finished
};

// Why the component folder dir (below backup root) cannot be trusted, or
// none: a link at the root or at dir, or in dir in place of a file, or a
// link on the way leading a folder named inside the game out of it. A
// missing folder is no problem here.
std::optional<std::string> unsafe_component_folder(const std::string& root, const std::string& dir);

// The lines of record file `file` of component folder `dir`, each name
// checked. A line that cannot be read or names a place it may not is
// reported ("ERROR: [file] line k: ...", the run's exit code set to 1) and
// left out; the names of a MAPPINGS or MOVE line beyond the second are not
// looked at (the users skip such lines). Empty lines are skipped unless
// keep_empty is set (then given with no fields). A last line without its
// line feed is left out (cut). A file that cannot be read, or a link,
// fails. `inside`, when given, holds the names found in the game folder by
// reads before (of the records of one step): each is looked at once.
record_contents read_record(const std::string& file, const std::string& dir, record_kind kind,
                            bool keep_empty = false, std::unordered_set<std::string>* inside = nullptr);
// The check read_record makes of one name: why it may not be acted on, or
// none. A backup must lie in dir; any name in the game folder.
std::optional<std::string> refused_name(const std::string& name, const std::string& dir, bool backup,
                                        std::unordered_set<std::string>* inside = nullptr);

}  // namespace Tpstate
