// The parse wrappers of installer scripts, the TP2 queue and the
// installation log; with the script and dialogue wrappers (included here)
// they are the one door through which the driver and the installer parse
// any source.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "dialogue/parsewrappers.hpp"
#include "gamedata/load.hpp"
#include "script/script_files.hpp"
#include "tplang/tp.hpp"

namespace Parsewrappers {

// The TP2 files waiting to be run, first in first out.
struct Tp2_queue {
  std::deque<std::string> tp2_queue;
};
inline Tp2_queue queue;

// A TP2 file through the two-stage parse, with its path as tp_filename.
Tp::tp_file handle_tp2_filename(const std::string& path);
// The same, parsed once for the program run while the file stays as it
// was: for the scripts read again for each of their components (uninstalls,
// re-installs). A parse that had effects outside its tree (settings, texts
// set while loading, warnings) is not kept, so each read repeats them.
Tp::tp_file cached_tp2_filename(const std::string& path);
// A TPA/TPH action file, a TPP patch file.
Tp::list<Tp::tp_action> handle_tph_filename(const std::string& path);
Tp::list<Tp::tp_patch> handle_tpp_filename(const std::string& path);

// Compiles a BAF file into override/NAME.bcs.
void compile_baf_filename(Load::game& g, const std::string& path);

// Reads the installation log (Tp::flags.log_name) into Tp::the_log,
// paths upper-cased; a log that cannot be read warns and leaves it empty
// (a file that does not parse is first copied aside under a free name).
void load_log();
// The entries of the installation log; a log that cannot be read or parsed
// fails, and nothing is changed.
std::vector<Tp::log_entry> read_log();

void enqueue_tp2_filename(const std::string& path);

// Fills the hooks of the installer grammar (collected strings) besides
// those of the script and dialogue wrappers.
void install_tp_hooks();

}  // namespace Parsewrappers
