// The commands that work on game data: resource and archive commands,
// talk-table commands, the byte and talk-table comparisons, and the effect
// listing. Each reads its settings from the option values and writes its
// text to the output target.
#pragma once

#include <string>
#include <vector>

#include "driver/options.hpp"
#include "driver/theout.hpp"
#include "gamedata/load.hpp"

namespace Main {

// ---- Resource and archive commands ---------------------------------------

// --list-biffs, --list-files, --biff.
void list_archives(const Options& o, Theout& out, Load::game& g);
// --biff-type with --biff-str or --biff-value/--biff-value-at.
void search_archives(const Options& o, Theout& out, Load::game& g);
// The value matcher of a value search: the little-endian number of the
// value's width (1, 2 or 4 bytes) at offset equals value.
bool value_matches(std::string_view bytes, int value, int offset);
// --biff-get and its list forms: extracts every match of each pattern.
void biff_get(const Options& o, Theout& out, Load::game& g);
// Extracts one resource (NAME.EXT) into the output target's folder; false
// (reported) when it could not.
bool try_to_load(Theout& out, Load::game& g, const std::string& file);
// --make-biff X: archives the regular files of folder X as data/X.bif in
// the game's folder (the current folder with --nogame) and rewrites its
// CHITIN.KEY. X must be a plain name; an archive that exists or is listed
// already is refused.
void make_biff(const Options& o, Load::game& g, const std::string& name);
// --remove-biff X: rewrites the game's CHITIN.KEY (the current folder's with
// --nogame) without archive X.
void remove_biff(const Options& o, Load::game& g, const std::string& name);

// ---- Talk-table commands --------------------------------------------------

// --string (with --min/--max).
void display_strings(const Options& o, Load::game& g);
// The male form, and the female form when it differs, of string i.
void display_string(Load::game& g, Tlk::strref i);
// --strfind.
void find_strings(const Options& o, Load::game& g);
// --tlkmerge, in command-line order.
void merge_tlks(const Options& o, Load::game& g);

// Talk-table write check for --tlkout and --ftlkout: an existing target
// that may not be replaced stops the run before anything is written.
// Sets pause_at_exit when it fails.
void check_tlk_writable(const Options& o, bool& pause_at_exit);
// End of run: writes dialog.tlk to --tlkout and dialogf.tlk to --ftlkout
// when they changed.
void save_tlks(const Options& o, Load::game& g);
// End of run: the strings queued for the talk tables are appended when
// --tlkout was given, else reported as not saved.
void save_new_strings(const Options& o, Load::game& g, std::vector<Tlk::lse>& queue);

// ---- Comparisons ----------------------------------------------------------

// --cmp-to with optional --cmp-from.
void cmp_bytes(const Options& o, Theout& out, Load::game& g);
// The byte comparison of source (printed as source_name) and target.
void print_byte_patch(Theout& out, const std::string& copy_line, const std::string& source_name,
                      std::string source, const std::string& target_name, const std::string& target);
// --dcmp-to with optional --dcmp-from: the D text that turns one dialogue
// into the other.
void cmp_dlgs(const Options& o, Theout& out, Load::game& g);
// --textcmp-to / --bcmp-to with optional "-from": a unified-diff patch of
// the texts (of compiled scripts: of their source form) and the installer
// text that applies it.
void cmp_texts(const Options& o, Theout& out, Load::game& g);
void cmp_scripts(const Options& o, Theout& out, Load::game& g);
// --rcmp-from with --rcmp-to: line-by-line textual replacements.
void cmp_lines(const Options& o, Theout& out, Load::game& g);
// --bcmp-orig with --bcmp-patch: applies the patch and saves <orig>.new.
void apply_script_patch(const Options& o, Load::game& g);
// The script source form of compiled-script bytes.
std::string decompile(Load::game& g, const std::string& bytes, const std::string& name);
// The bytes of the file at path, else of the game's resource named like
// its file name.
std::string load(Load::game& g, const std::string& path);
// --tlkcmp-from with --tlkcmp-to.
void cmp_tlks(const Options& o, Theout& out);

// ---- Scripts --------------------------------------------------------------

// BAF arguments, in command-line order: each is compiled into the output
// target's folder as <name>.bcs. The first failure ends the run.
void compile_bafs(const Options& o, const Theout& out, Load::game& g);
// BCS and BS arguments, in command-line order: each (a file, else a game
// resource) is printed as BAF into the output target's folder as
// <name>.baf. A failure is reported and the next argument goes on.
void decompile_bcss(const Options& o, const Theout& out, Load::game& g);

// ---- Effects --------------------------------------------------------------

// EFF, ITM and SPL arguments and --list-eff. A resource that cannot be
// read ends the run (the top-level handler reports it).
void list_effects(const Options& o, Theout& out, Load::game& g);

}  // namespace Main
