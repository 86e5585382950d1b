// The action interpreter: carries out one installer-language action against
// the loaded game. The component loop calls it for every action of a
// component, the patch interpreter calls back into it for INNER_ACTION, and
// actions that expand into other actions call it again with the same
// context.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/load.hpp"
#include "tplang/tp.hpp"

namespace Tpaction {

// What every call receives besides the action.
struct context {
  const Tp::tp_lang* lang = nullptr;  // the chosen language, if any
  Load::game* game = nullptr;
  std::string script_path;  // only handed on to nested calls
  const Tp::tp_file* tp = nullptr;  // its AUTO_TRA flags are read
  // UNINSTALL of another component (script, number) -> success. May raise
  // "Cannot perform stack uninstalls in --safe-exit mode".
  std::function<bool(const std::string&, int32_t)> uninstall;
};

// Carries out the action; failures propagate after the failure rule
// (--continue reports and goes on, otherwise "Stopping installation because
// of error." and the failure again).
void process_action_real(const context& c, const Tp::tp_action& a);

// The one-element patch list holding INNER_ACTION of the actions.
Tp::list<Tp::tp_patch> pl_of_al(const Tp::list<Tp::tp_action>& actions);
// Runs one patch on an empty buffer with an empty file name.
void run_patch(const context& c, const Tp::tp_patch& p);
// Applies patches in order to buf (file names it in messages).
std::string patch_buffer(const context& c, const std::string& file, std::string buf,
                         const Tp::list<Tp::tp_patch>& patches);

// The 2DA counters: the number after the last line that starts with a digit;
// the cells of the sixth line minus one. Both report and raise on failure.
int32_t get_next_line_number(Load::game& g, const std::string& file);
int32_t get_next_col_number(Load::game& g, const std::string& file);

// The nine library files included before every component and after
// CLEAR_CODES, in this order.
const std::vector<std::string>& auto_include_names();

}  // namespace Tpaction
