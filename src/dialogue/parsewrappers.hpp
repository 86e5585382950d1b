// The doors through which the driver and the installer read dialogue
// sources, compiled dialogues and translation files: each picks the grammar
// entry and timer, parses through Util::parse_file and hands the result to
// the dialogue compiler or the translation stack.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dialogue/dparser_support.hpp"
#include "gamedata/load.hpp"

namespace Parsewrappers {

// Fills the hooks that lower layers call: the overwrite check, the BAF
// action-list parser, the checks and reprinting of embedded script texts.
void install_hooks();
// Before a file is written: under the modder check OVERWRITING_FILE, says
// when it exists on disk or is a resource of the game.
void check_file_exists(const std::string& path);

// A translation file's entries added to the current translation table; a
// missing file is reported under SETUP_TRA and skipped.
void handle_tra_filename(const std::string& path);
// The entries of a translation file (none when it is missing).
Dparser::tra_list get_tra_list_filename(const std::string& path);

// The entries of a translation file, parsed under the given timer name.
Dparser::tra_list parse_tra(const std::string& path, const std::string& timer);
// The binary form of a translation file (TRB), and its entries read back.
std::string trb_bytes(const Dparser::tra_list& entries);
Dparser::tra_list read_trb(const std::string& name, std::string_view bytes);
// The actions of a D source, not compiled.
std::vector<Dc::d_action> parse_d(const Util::Source& src);

// A D file's actions put in front of the compiler's pending list (so a
// later file's actions come first).
void handle_d_filename(const std::string& path);
// Compiles a D text that defines exactly one dialogue; its DLG bytes.
std::string handle_d_buffer(Load::game& g, const std::string& name, const std::string& text);
// A DLG's bytes printed as D text, without comments or translation.
std::string handle_dlg_buffer(Load::game& g, const std::string& name, const std::string& bytes);
// Compiles the pending actions and writes every dialogue of the compiler's
// table as folder/NAME.dlg.
void emit_dlg_files(Load::game& g, const std::string& folder);

// An action / trigger text in canonical form; the text as given when it
// does not parse.
std::string reprint_d_action(const std::string& action, const std::function<std::string(int32_t)>& print_ref);
std::string reprint_d_trigger(const std::string& trigger);

}  // namespace Parsewrappers
