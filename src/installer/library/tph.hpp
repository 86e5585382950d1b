// The built-in installer-language library: twelve texts shipped inside the
// program, served as inlined files so that scripts INCLUDE or COPY them by
// name, nine of them included before every component.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tph {

// The twelve (file name, text) pairs, in library order.
const std::vector<std::pair<std::string, std::string>>& texts();
// The nine names included before every component, in inclusion order.
const std::vector<std::string>& auto_names();
// Adds the twelve texts to the inlined-file table, now and after every
// clear of it.
void entry();

// Every library file as built into the program (generated).
const std::vector<std::pair<std::string_view, std::string_view>>& embedded();

}  // namespace Tph
