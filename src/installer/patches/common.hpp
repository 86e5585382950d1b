// Small helpers shared by the interpreter's own patch families.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/restore.hpp"
#include "core/var.hpp"
#include "installer/patches/tppatch.hpp"
#include "installer/values/tppe.hpp"

namespace Tppatch::Own {

using Util::Restore;

// A save point of the variables, undone when the scope ends.
struct Var_scope {
  Var_scope() { Var::var_push(); }
  ~Var_scope() { Var::var_pop(); }
  Var_scope(const Var_scope&) = delete;
  Var_scope& operator=(const Var_scope&) = delete;
};

inline int32_t ev(std::string_view buffer, Load::game& g, const Tp::tp_pe& v) { return Tppe::eval_pe(buffer, g, v); }
inline int32_t ev(const context& c, std::string_view buffer, const Tp::tp_pe& v) {
  return Tppe::eval_pe(buffer, c.g(), v);
}

// A variable field: the string form, then %name% references substituted.
inline std::string var_name(const Tp::tp_pe_str& s) { return Var::get_string(Tppe::eval_pe_str(s)); }

// Sets the array element name(indices...) and records its indices.
void set_element(const std::string& array, std::vector<std::string> indices, std::string value);
// Empties the array through the action runner (or directly without one)
// and registers its name.
void clear_array(const context& c, const std::string& array);

}  // namespace Tppatch::Own
