// Installer text from game files: for each file a COPY line, and for each
// talk-table reference it holds above a minimum a SAY line with the text, so
// that strings of a private talk table can be put into a user's game.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/load.hpp"

namespace Automate {

using writer = std::function<void(const std::string&)>;

// Every file of every folder (in sorted order), a COPY line each.
void automate(Load::game& g, const std::vector<std::string>& folders, int32_t minimum, const writer& w);
// The SAY lines of one file (ARE, CRE, EFF, ITM, SPL, STO); failures are
// reported and do not stop the run.
void process(const std::string& path, Load::game& g, int32_t minimum, const writer& w);
inline void automate_file(Load::game& g, const std::string& path, int32_t minimum, const writer& w) {
  process(path, g, minimum, w);
}
// The SAY line of the reference at pos, labelled, when it is above the
// minimum and inside the talk table.
void consider(std::string_view bytes, int64_t pos, const std::string& label, Load::game& g, int32_t minimum,
              const writer& w);

}  // namespace Automate
