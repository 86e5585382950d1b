// Kit extraction: the kits of a game's tables as ADD_KIT statements, their
// ability tables and granted spells saved into a folder, and COPY/SAY text
// for the saved files.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gamedata/load.hpp"
#include "installer/generators/automate.hpp"

namespace Kit {

using table = std::vector<std::string>;  // the lines of a table

// The 2DA resource `name`, through the game (reason "extract kit").
std::string load(Load::game& g, const std::string& name);
// Lines split at runs of CR and LF; words at runs of blanks and tabs.
table lines(std::string_view text);
std::vector<std::string> words(std::string_view line);
// The first line whose first word is the kit name, compared as it stands.
std::optional<std::string> get_line_starting_with(const table& t, const std::string& kit);
// The same, or (with a message) a text that the author will notice.
std::string get_line(const table& t, const std::string& kit);
// The column of the kit: the words under its name in the first line that
// names it, one from each following line (past the row label).
std::vector<std::string> get_col(const table& t, const std::string& kit);
// A line whose second word is the kit's number.
bool kittable_mentions(const table& t, int32_t kit_number);
// Adds the spells an ability table grants (words "XX_NAME": NAME) to spells.
void process_ability(const table& t, std::set<std::string>& spells);

// Writes the kits numbered above n, saves their files into folder, then
// writes the COPY/SAY text of the folder. A kit that fails ends the run
// (Myarg::Exit{1}) after a message.
void extract(Load::game& g, const Automate::writer& w, const std::string& folder, int32_t n);

}  // namespace Kit
