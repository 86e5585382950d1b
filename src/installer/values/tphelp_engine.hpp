// Helpers shared by the action and patch interpreters and value evaluation:
// the installer's built-in prompt texts, the raised-limit engine check,
// dotted version comparison, compiled-script bodies, table-text readers and
// the missing EVALUATE_BUFFER warning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/regex.hpp"
#include "gamedata/load.hpp"

namespace Tphelp {

// Registers the English prompt texts -1000 ... -1039 in the top
// translation table (a later translation file replaces them).
void init_default_strings();
void add(int32_t number, const std::string& text);

// Whether the game's engine has its hard-coded limits raised: a GemRB
// version file, a ToBEx version file, or the executable patches listed
// under the variables prefix_count, prefix_address_i, prefix_patch_bytes_i.
// True answers are kept for the rest of the run.
bool check_enhanced_engine(const std::optional<std::string>& patch_prefix, std::optional<int32_t> tobex_min,
                           const std::optional<std::string>& gemrb_min);
void clear_engine_cache();

// installed >= minimum, component by component; a missing component counts
// as 0. Blanks and line ends are dropped from installed.
bool version_greater(std::string_view installed, std::string_view minimum);

// The text of a compiled script between its header line and its closing line.
std::string body_of_script(std::string_view bcs);

// The first line (counting from 0) whose column `column` matches pattern
// from its first byte; Failure when none does.
int32_t find_table_row(std::string_view text, int32_t column, const Regex::regexp& pattern);

// The number of data rows of a table file (on disk, else a game resource).
int32_t get_line_count(const std::string& file, Load::game& g);

// Under the modder option MISSING_EVAL: warns when text would change under
// EVALUATE_BUFFER (or names a set variable), naming the context.
void check_missing_eval(const std::string& context, std::string_view text);

}  // namespace Tphelp
