// --change-log: for named game files, every logged component that changed
// them, oldest first, with a copy of the file as it was before each change
// in the output target's folder.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "driver/options.hpp"
#include "driver/theout.hpp"
#include "gamedata/load.hpp"
#include "installer/state/tplog.hpp"

namespace Main {

// The name a game file is listed under: upper case with "/" for "\"; a
// name without a folder part is looked for in OVERRIDE/, except .EXE and
// .KEY files, which live in the game folder itself.
std::string change_log_key(std::string_view target);

// Reads the installation log and the MAPPINGS and OTHER records of every
// logged component (each script and translation file read once), then
// lists the targets in the order given. Fails on an empty record line, an
// unreadable script or a logged component that its script no longer has.
void change_log(const std::deque<std::string>& targets, Theout& out, Load::game& g,
                const Tpstate::script_reader& read_script, const Tpstate::tra_list_reader& read_tra);
// The same with this program's parsers, for the targets of --change-log.
void change_log(const Options& o, Theout& out, Load::game& g);

}  // namespace Main
