// What the installer grammar's reductions share: the value types of its
// symbols, the small conversions they make while parsing, and the stage
// that runs them.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/modder.hpp"
#include "gamedata/key.hpp"
#include "tplang/tp.hpp"

namespace Tpg {

using strings = Tp::list<std::string>;
using actions = Tp::list<Tp::tp_action>;
using patches = Tp::list<Tp::tp_patch>;
using pes = Tp::list<Tp::tp_pe>;
using pestrs = Tp::list<Tp::tp_pe_str>;
using inlined = std::pair<std::string, std::string>;
using opt_bool = std::optional<bool>;
using opt_pe = std::optional<Tp::tp_pe>;
using seven = std::array<Tp::tp_pe, 7>;
using eight = std::array<Tp::tp_pe, 8>;
using patch_cases = Tp::list<Tp::tp_case<Tp::tp_patch>>;
using action_cases = Tp::list<Tp::tp_case<Tp::tp_action>>;
using flags = Tp::list<Tp::tp_flag>;
using menus = Tp::list<Tp::menu_entry>;
using langs = Tp::list<Tp::tp_lang>;
using mods = Tp::list<Tp::tp_mod>;
using mod_flags = Tp::list<Tp::tp_mod_flag>;
using whens = Tp::list<Tp::tp_when>;
using locals = Tp::list<Tp::tp_local_declaration>;
using str_regs = Tp::list<Tp::str_reg>;
using groups = Tp::list<strings>;
using moves = Tp::list<std::pair<Tp::Act::move_source, std::string>>;
using lse_pairs = Tp::list<std::pair<std::string, Tp::tlk_string>>;
using pe_lse_pairs = Tp::list<std::pair<Tp::tp_pe, Tp::tlk_string>>;

// ---- The running stage ---------------------------------------------------------------
//
// A reduction that changes state outside the tree (modder settings, a text
// set for !n, the collected strings, a modder warning) hands the change to
// `effect`. During the fast stage the changes wait in `pending` and are
// applied in order only when that stage succeeds; otherwise they run at once.
struct Stage {
  bool fast = false;
  std::vector<std::function<void()>>* pending = nullptr;
};
inline Stage stage;
inline bool fast_stage() { return stage.fast; }
void effect(std::function<void()> f);

// Adds a literal text to the dialogue module's collected strings when the
// collection is on; filled by the parse wrappers (a no-op until then).
inline std::function<void(const Tp::tlk_string&)> collect_string;

// ---- Conversions ---------------------------------------------------------------

// The value that reads the decimal text of n.
Tp::tp_pe num(int n);
// The target read again as a value.
Tp::tp_pe read_of(const Tp::tp_pe_str& target);
// A literal text reference, recorded among the collected strings.
Tp::tlk_string local_lse(std::string male, std::string male_sound, std::string female, std::string female_sound);
Tp::tlk_string resolve_while_loading(Tp::tlk_string s);
// !n text: sets talk-table entry n while loading, yields #n.
Tp::tlk_string forced_lse(int32_t n, Tp::tlk_string s);
Load::script_style script_style_of(const std::string& text);
// UNINSTALL_ORDER: AT, COPY, MOVE or STRSET in any case, kept upper-cased.
Tp::list<std::string> uninstall_order(const Tp::list<std::string>& words);
// QUICK_MENU numbers (the plain integer conversion: Failure "int_of_string").
Tp::list<int32_t> ints_of(const Tp::list<std::string>& texts);
std::vector<Modder::setting> modder_settings(const Tp::str_pairs& pairs);
void apply_modder(const Tp::str_pairs& pairs);
// ADD_PROJECTILE's name: the last path component without its extension.
std::string projectile_name(const std::string& file);
// STATE_WHICH_SAYS: the dialogue file named by text.
std::string dlg_file(const std::string& text);
Tp::list<std::string> kit_words(const std::string& text);
Tp::Act::copy_record copy_record(bool from_game, bool regexp, bool glob, Tp::str_pairs files, Tpg::patches p,
                                 Tpg::whens w, Tp::backup_mode b);
// WRITE_ASCII_LIST start e0 e1 ...: one WRITE_ASCII per element, appended
// last element first.
void write_ascii_list(Tpg::patches& into, const Tp::tp_pe& start, const Tpg::pestrs& elems);
Tp::tp_patch replace_textually_len(Tpg::opt_bool cs, Tpg::opt_bool exact, std::string from, std::string to,
                                   Tp::tp_pe len);
// The forms that only the GLR stage accepts fail in the fast stage.
[[noreturn]] void glr_only_form();
// The fast stage takes only a plain word as the target of the reading patches.
Tp::tp_pe_str target(Tp::tp_pe_str t);
void plain_target(const Tp::tp_pe_str& t);
void add_spell_constraints_warning();

}  // namespace Tpg

namespace Trealparser {
// A lone function argument turned from a value into the name it stands for.
Tp::tp_pe_str left_to_right(const Tp::tp_pe_str& s);
}  // namespace Trealparser
