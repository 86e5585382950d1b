// The generators of installer text from game files, started from the
// command line: --automate, --automate-file and --extract-kits, writing to
// the output target.
#pragma once

#include <cstdint>

#include "driver/options.hpp"
#include "driver/theout.hpp"
#include "gamedata/load.hpp"

namespace Main {

// The last string number of the loaded game's own talk table: that of the
// first game it is (BG2, TOB, BG1, TOTSC, IWD1, HOW, TOTLM, PST, IWD2, in
// this order), 0 when it is none of them.
int32_t default_automate_min(Load::game& g);

// --automate (every folder, newest first), then --automate-file, both above
// --automate-min or else the game's default, found once for both.
void automate(const Options& o, Theout& out, Load::game& g);
// --extract-kits N: the kits numbered above N, their files saved into the
// output target's folder. Nothing for N below 1.
void extract_kits(const Options& o, Theout& out, Load::game& g);

}  // namespace Main
