// What the D grammar (dparser.y) needs beside its rules: the current unit
// and the actions waiting for the end of the file, the checks of embedded
// trigger and action texts, and the values of the translation, log and
// record-file entries that share the grammar's table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/context.hpp"
#include "dialogue/dcompile.hpp"
#include "dialogue/dlg.hpp"
#include "gamedata/tlk.hpp"

namespace Dparser {

struct State {
  std::optional<std::string> current_unit;
  std::vector<Dc::d_action> pending;  // newest last
  // APPENDI blocks being read: (their dialogue, the unit they replaced).
  std::vector<std::pair<std::string, std::optional<std::string>>> appendi;
  // Checks an embedded text with the script compiler and gives it back in
  // canonical form (is_action: an action list, else a trigger list), read
  // under a parse context of the given name; fails when the text does not
  // parse. Unset until the script compiler is part of the build: texts are
  // then kept as written.
  std::function<std::string(bool is_action, const std::string& text, const std::string& context)> check_text;
};
inline State state;

// The current unit; parse error "No current unit (use BEGIN)" when none.
std::string get_current_unit();
void set_current_unit(const std::string& name);  // upper-cased
void clear_current_unit();

std::string verify_trigger_list(const std::string& text);
std::string verify_action_list(const std::string& text);
// A state's or transition's trigger: "" stays "" (or none), else verified.
std::string verify_state_trigger(const std::string& text);

// A transition feature (REPLY, DO, JOURNAL..., FLAGS).
struct feature {
  enum kind_t { reply, action, journal, solved, unsolved, flags } kind = reply;
  Dc::tlk_string text;
  std::string action_text;
  uint32_t flag_value = 0;
};
void apply_feature(Dlg::dlg_transition& t, feature f);

// A literal text (offered to the collection of literal texts).
Dc::tlk_string local_string(std::string male, std::string male_sound, std::string female, std::string female_sound);

// The states of one IF ... END block: one, or a chain of them for several
// SAY texts.
std::vector<Dlg::dlg_state> make_states(std::optional<int32_t> weight, std::string trigger, std::string label,
                                         std::vector<Dc::tlk_string> texts, std::vector<Dlg::dlg_transition> trans);

// One ALTER_TRANS change, its value converted by its command.
std::pair<std::string, Dc::alter_value> convert_change(const std::string& command, const std::string& value);

// The fields of a command header (EXTEND, the trigger edits, CHAIN,
// INTERJECT, INTERJECT_COPY_TRANS).
struct chain_head {
  std::vector<std::string> labels;
  std::vector<std::string> numbers;
  std::string trigger;
  int32_t position = 0;
  bool top = false;
  std::optional<std::string> entry_trigger;
  std::optional<int32_t> entry_weight;
  std::string dialogue;
  bool if_exists = false;
  std::string label;
  std::optional<std::string> guard;
  bool safe = false;
  bool keep_first_do = false;
  bool split_each = false;
};
struct chain_if {
  std::optional<std::string> trigger;
};
// The lines of one speaker's group: later lines take the triggers of the
// earlier ones.
void join_group_triggers(std::vector<Dc::chain_line>& group);
// Lines of a BRANCH body get its trigger in front.
void prefix_branch(std::vector<Dc::chain_line>& lines, const std::string& trigger);

// ---- The other formats of the grammar ----------------------------------------

struct log_line {
  std::string path;
  int32_t language = 0;
  int32_t component = 0;
  std::optional<std::string> comment;
};
// Path, two numbers, an optional text; anything else is a parse error.
struct log_item {
  bool is_number = false;
  std::string text;
  int32_t number = 0;
};
std::vector<log_line> group_log_items(std::vector<log_item> items);

struct unsetstr_entry {
  int32_t index = 0;
  Tlk::tlk_entry male;
  Tlk::tlk_entry female;
};

using tra_list = std::vector<std::pair<int32_t, Dc::tlk_string>>;

// ---- Entry points --------------------------------------------------------------

// A D file's actions. The current unit and the pending actions start empty.
std::vector<Dc::d_action> parse_d_file(Util::lexbuf& buf);
tra_list parse_tra_file(Util::lexbuf& buf);
std::vector<log_line> parse_log_file(Util::lexbuf& buf);
std::vector<unsetstr_entry> parse_unsetstr_file(Util::lexbuf& buf);
std::vector<std::string> parse_args_file(Util::lexbuf& buf);

}  // namespace Dparser
