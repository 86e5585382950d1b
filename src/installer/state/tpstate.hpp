// The installer's run-wide state and the questions every part of the
// installer asks of the installation log and of a parsed script's component
// numbering.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/exn.hpp"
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
  // The failure PATCH_TRY caught last; PATCH_RERAISE raises it again.
  std::exception_ptr last_exception = std::make_exception_ptr(Not_found());
};
inline tpstate_globals globals;

// The inclusions (INCLUDE, PATCH_INCLUDE, the sources of COMPILE and their
// RE- forms) and calls being run, innermost last, for the messages of the
// nesting limits. Inclusions are counted: a file that includes itself
// fails at the limit instead of overflowing the stack.
inline constexpr int max_inclusion_depth = 100;
class Frame {
 public:
  // Fails when an inclusion would go past the limit.
  Frame(const Tp::site& at, std::string what, bool inclusion);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
};
// The names of an inclusion, for a frame.
std::string joined(const Tp::list<std::string>& names);
// " in [what] included at [file] line n" (or "called at") for the
// innermost frame with a site; "" when there is none.
std::string where();

// The two script paths name the same script: base names compared without
// case and without a leading "SETUP-".
bool log_match(std::string_view a, std::string_view b);

// Some component of the script is installed or temporarily uninstalled.
bool any_installed(std::string_view script);
bool already_installed(std::string_view script, int32_t n);
// The language of the oldest entry of the script that is not permanently
// uninstalled.
std::optional<int32_t> installed_lang_index(std::string_view script);
bool temporarily_uninstalled(std::string_view script, int32_t n);
// Component a was installed after component b (both Installed).
bool installed_after(std::string_view a_script, int32_t a_n, std::string_view b_script, int32_t b_n);

// Under --safe-exit, an installed component may be handled only while no
// component installed after it is still installed.
bool safe_to_handle(std::string_view script, int32_t n);

// The component numbered n; Not_found (after a message when report is set).
const Tp::tp_mod& get_nth_module(const Tp::tp_file& tp, int32_t n, bool report);
// Every component by its number, the one get_nth_module finds, for callers
// that look up many numbers of one script.
std::unordered_map<int32_t, const Tp::tp_mod*> numbered_modules(const Tp::tp_file& tp);
// An upper bound of the component numbers (0 without components).
int32_t get_last_module_index(const Tp::tp_file& tp);
// The component carrying LABEL label; INT32_MIN when several do.
std::optional<int32_t> get_id_of_label(const Tp::tp_file& tp, std::string_view label);

void clear_codes();

// The first MENU_STYLE as a number (Failure when it is not one); 0 without.
int32_t get_menu_style(const Tp::list<Tp::tp_flag>& flags);
// ": " and the text of the first VERSION flag, or "".
std::string get_version(const Tp::list<Tp::tp_flag>& flags, Load::game& g);
// The group name of the component's first SUBCOMPONENT flag.
std::optional<Tp::tlk_string> subcomp_group(const Tp::tp_mod& m);
// Puts (text, key) in front of the strings printed at exit, dropping the
// earlier ones of that key.
void append_to_strings_to_print_at_exit(const std::string& text, const std::string& key);
// "" for none, else "~text~".
std::string str_of_str_opt(const std::optional<std::string>& s);
// The name of a translation file of a language, variables substituted.
std::string decompile_var(const Tp::tra_file& f);

}  // namespace Tpstate
