// Deciding what to do with each component of a script run: the initial
// decisions from the command line, the high-level menus (QUICK_MENU, or the
// NOT YET / ALREADY installed questions), the GROUP questions, and the
// component loop that acts on each decision or asks about the component.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "installer/tpwork.hpp"

namespace Tpwork {

// The first QUICK_MENU flag of the script, if any.
const Tp::Flag::QUICK_MENU* quick_menu(const Tp::tp_file& tp);

// The decision for number n before any question.
component_decision initial_decision(script_context& c, int32_t n);
// Fills the decision table with the initial decisions.
void initial_decisions(script_context& c);

// Sets every existing number: INSTALL_BY_DEFAULT gives Install unless c is
// Uninstall; an ALWAYS_ASK number gets c when installed, d when not; any
// other a when installed, b when not.
void set_state(script_context& c, component_decision a, component_decision b, component_decision cc,
               component_decision d);

// Whether a QUICK_MENU selection matches the installed set (component 0 and
// ALWAYS_ASK numbers aside). Fails when it names an ALWAYS_ASK number.
bool selection_matches(script_context& c, const Tp::Flag::QUICK_MENU& q, const Tp::menu_entry& sel);

// A whole number typed as an answer (the integer-literal rules), or none.
std::optional<int32_t> answer_number(std::string_view line);

// The high-level menu, then the GROUP questions.
void high_level_menu(script_context& c);
void group_questions(script_context& c);

// The component loop, or the search loop when search mode is set.
void component_loop(script_context& c);

}  // namespace Tpwork
