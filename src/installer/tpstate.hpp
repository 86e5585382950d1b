// The installer's run-wide state and the questions every part of the
// installer asks of the installation log and of a parsed script's component
// numbering.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "tplang/tp.hpp"

namespace Tpstate {

// A macro or function definition as it was written (the defining action or
// patch); later definitions of a name hide earlier ones.
using code_def = std::variant<Tp::tp_action, Tp::tp_patch>;
using code_table = std::unordered_map<std::string, std::vector<code_def>>;  // newest last

struct tpstate_globals {
  bool safe_exit = false;
  bool clear_memory = false;
  std::vector<std::pair<std::string, std::string>> strings_to_print_at_exit;  // (text, key), newest first
  std::unordered_map<std::string, Tp::list<Tp::tp_action>> action_file_cache{5};
  std::unordered_map<std::string, Tp::list<Tp::tp_patch>> patch_file_cache{5};
  code_table macros{10};
  code_table functions{10};
  std::vector<std::string> readln_answers;  // newest first while recorded
  bool interactive = true;
};
inline tpstate_globals globals;

// The two script paths name the same script: base names compared without
// case and without a leading "SETUP-".
bool log_match(std::string_view a, std::string_view b);

bool already_installed(std::string_view script, int32_t n);
bool temporarily_uninstalled(std::string_view script, int32_t n);
// Component a was installed after component b (both Installed).
bool installed_after(std::string_view a_script, int32_t a_n, std::string_view b_script, int32_t b_n);

// The component numbered n; Not_found (after a message when report is set).
const Tp::tp_mod& get_nth_module(const Tp::tp_file& tp, int32_t n, bool report);
// An upper bound of the component numbers (0 without components).
int32_t get_last_module_index(const Tp::tp_file& tp);
// The component carrying LABEL label; INT32_MIN when several do.
std::optional<int32_t> get_id_of_label(const Tp::tp_file& tp, std::string_view label);

void clear_codes();

}  // namespace Tpstate
