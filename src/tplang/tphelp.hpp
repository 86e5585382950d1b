// Installer trees written back as text: a value with every sub-expression
// in parentheses (the ambiguity report shows two readings this way), a
// string expression, and the keyword of an action (the timer name of each
// action).
#pragma once

#include <string>

#include "tplang/tp.hpp"

namespace Tphelp {

std::string pe_to_str(const Tp::tp_pe& v);
std::string pe_str_str(const Tp::tp_pe_str& s);
std::string action_to_str(const Tp::tp_action& a);

}  // namespace Tphelp
