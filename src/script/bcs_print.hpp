// Compiled scripts printed back as BAF source that the compiler reads again:
// numbers as IDS symbols, joined scope-and-name strings split, and
// NextTriggerObject folded into TriggerOverride.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "script/bcs.hpp"
#include "script/ids.hpp"

namespace Bcs {

// The text printed for a talk-table reference (string-reference arguments).
using text_printer = std::function<std::string(int32_t)>;

struct print_options {
  bool comments = false;
  text_printer printer;  // none: references print as numbers
};

// Each appends to out; a failure leaves what was appended so far.
void print_script_text(Load::game& g, std::string& out, const print_options& o, const bcs_script& s);
void print_script_text(Load::game& g, std::string& out, const print_options& o, const std::vector<bcs_action>& al);
// raw: NextTriggerObject prints as an ordinary trigger.
void print_script_text(Load::game& g, std::string& out, const print_options& o, const std::vector<bcs_trigger>& tl,
                       bool raw);

// The IDS entries chosen to print a record: of all entries with its id, the
// first (last line first) whose string formals fit its strings.
ids_entry best_ids_of_trigger(Load::game& g, const bcs_trigger& t);
ids_entry best_ids_of_action(Load::game& g, const bcs_action& a);

// An object as a specifier: Myself, NearestEnemyOf([ENEMY]), "name", ...
std::string print_obj(Load::game& g, const object_param& o);

bool formal_arg_is_strref(const ids_formal_arg& f);

// Interjection checks of the dialogue compiler.
bool is_invalid_for_ict1(const bcs_action& a);
bool is_invalid_for_ict2(const bcs_action& a);
// The actions of the text that the mode ("ICT1" or "ICT2") refuses, printed.
std::string invalid_for_ict(const std::string& action_text, const std::string& mode);

// The BAF action-list parser, installed by the parse wrappers.
using action_list_parser = std::function<std::vector<bcs_action>(const std::string&)>;
void set_parse_al(action_list_parser p);
std::vector<bcs_action> parse_al(const std::string& text);

}  // namespace Bcs
