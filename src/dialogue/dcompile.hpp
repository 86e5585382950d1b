// The dialogue compiler: the actions that D source is parsed into, the
// table of dialogues they build and edit, and the phases that carry them
// out (labels resolved, transitions copied, strings queued for the talk
// table).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "dialogue/dlg.hpp"
#include "gamedata/load.hpp"
#include "script/dc.hpp"

namespace Dc {

// IF ~re~ (the text must contain a match) or UNLESS ~re~ (it must not).
struct text_condition {
  bool unless = false;
  std::string regexp;
  bool operator==(const text_condition&) const = default;
};
using conditions = std::vector<text_condition>;

// An ALTER_TRANS value: a plain text, or a text reference.
using alter_value = std::variant<std::string, tlk_string>;

struct chain_line {
  std::string speaker;
  std::optional<std::string> trigger;
  std::optional<std::string> action;
  tlk_string text;
  int serial = 0;  // unique per line, so that equal lines stay apart
  bool if_exists = false;
  bool operator==(const chain_line&) const = default;
};

struct chain2 {
  std::string entry_dlg;
  std::string entry_label;
  std::vector<std::pair<std::string, tlk_string>> lines;  // (speaker, text)
  std::string dest_dlg;
  std::string dest_label;
};

struct chain3 {
  std::optional<std::string> entry_trigger;
  std::optional<int32_t> entry_weight;
  std::string dialogue;  // the entry dialogue, or the one interjected into
  bool if_exists = false;
  std::string label;
  std::vector<chain_line> lines;
  std::vector<Dlg::dlg_transition> ending;
  std::optional<std::string> guard_var;  // INTERJECT's variable
  bool first_keeps_action = false;
  bool once_per_tail = false;
};

namespace Act {
struct CREATE {
  Dlg::dialogue d;
};
struct APPEND {  // APPEND and APPEND_EARLY
  std::string name;
  bool if_exists = false;
  std::vector<Dlg::dlg_state> states;
  bool early = false;
};
struct EXTEND {  // EXTEND_TOP and EXTEND_BOTTOM
  std::string name;
  std::vector<std::string> labels;
  int32_t position = 0;
  std::vector<Dlg::dlg_transition> trans;
  bool top = false;
};
struct REPLACE {
  std::string name;
  std::vector<Dlg::dlg_state> states;
};
struct REPLACE_SAY {
  std::string name;
  std::string label;
  tlk_string text;
};
struct ADD_TRANS_TRIGGER {
  std::string name;
  std::vector<std::string> labels;
  std::string trigger;
  std::vector<std::string> numbers;  // empty: every transition
  conditions conds;
};
struct ADD_TRANS_ACTION {
  std::string name;
  std::vector<std::string> labels;
  std::vector<int32_t> numbers;
  std::string action;
  conditions conds;
};
struct ALTER_TRANS {
  std::string name;
  std::vector<std::string> labels;
  std::vector<int32_t> numbers;
  std::vector<std::pair<std::string, alter_value>> changes;
};
struct REPLACE_TRANS {  // REPLACE_TRANS_ACTION and REPLACE_TRANS_TRIGGER
  std::string name;
  std::vector<std::string> labels;
  std::vector<int32_t> numbers;
  std::string old_text;
  std::string new_text;
  conditions conds;
  bool trigger = false;
};
struct STATE_TRIGGER {  // REPLACE_STATE_TRIGGER and ADD_STATE_TRIGGER
  std::string name;
  std::vector<std::string> labels;
  std::string trigger;
  conditions conds;
  bool add = false;
};
struct SET_WEIGHT {
  std::string name;
  std::string label;
  int32_t weight = 0;
};
struct CHAIN {
  chain2 c;
};
struct REPLACE_ACTION_TEXT {
  std::vector<std::string> names;
  std::string old_text;
  std::string new_text;
  bool patterns = false;
  conditions conds;
};
struct REPLACE_TRIGGER_TEXT {
  std::string name;
  std::string old_text;
  std::string new_text;
  bool pattern = false;
  conditions conds;
};
struct CHAIN3 {
  chain3 c;
};
}  // namespace Act

using d_action = std::variant<Act::CREATE, Act::APPEND, Act::EXTEND, Act::REPLACE, Act::REPLACE_SAY,
                              Act::ADD_TRANS_TRIGGER, Act::ADD_TRANS_ACTION, Act::ALTER_TRANS, Act::REPLACE_TRANS,
                              Act::STATE_TRIGGER, Act::SET_WEIGHT, Act::CHAIN, Act::REPLACE_ACTION_TEXT,
                              Act::REPLACE_TRIGGER_TEXT, Act::CHAIN3>;

// The action's keyword, also the for-what text of the loads it makes.
std::string action_to_str(const d_action& a);

// The dialogues being built, found by upper-cased name and kept in the
// order they were first added (the order they are finished and written).
// Each keeps an index of its state labels, built when first needed.
class dlg_table {
 public:
  struct entry {
    std::string key;
    Dlg::dialogue d;
    std::unordered_map<std::string, std::vector<int32_t>> labels;
    bool indexed = false;
  };
  entry* find_entry(const std::string& name);
  Dlg::dialogue* find(const std::string& name) {
    entry* e = find_entry(name);
    return e ? &e->d : nullptr;
  }
  bool contains(const std::string& name) { return find_entry(name) != nullptr; }
  // Adds under the upper-cased name; the dialogue keeps its own name.
  Dlg::dialogue& add(const std::string& name, Dlg::dialogue d);
  std::deque<entry>& entries() { return list_; }
  // The states labelled label (of a dialogue in the table).
  const std::vector<int32_t>* states_labelled(entry& e, const std::string& label);
  // Labels changed other than by appending states.
  void relabelled(const std::string& name);
  void clear();

 private:
  std::deque<entry> list_;  // stable references
  std::unordered_map<std::string, size_t> index_{31};
};

struct Compiler {
  dlg_table dialogues;
  std::vector<std::pair<std::string, d_action>> pending;  // (D file, action)
  int chain_label_counter = 0;
  int line_counter = 0;
  std::unordered_map<std::string, bool> exists_cache;  // d_file_exists answers of this run
  std::unordered_map<std::string, Dlg::dialogue> located;  // read by locate_dlg, not in the table
};
inline Compiler compiler;

// Hook of the script printer: the part of an action list that the given
// interjection mode ("ICT1", "ICT2") may not move, "" when none. Until the
// script compiler installs it nothing is reported.
inline std::function<std::string(const std::string&, const std::string&)> invalid_for_ict;

void dc(Load::game& g, std::vector<std::pair<std::string, d_action>>& actions);
void clear_state();
void make_available(const std::string& for_what, Load::game& g, const std::string& name, bool if_exists);
// From the table, else read from the game (once per run) without adding it
// to the table.
const Dlg::dialogue& locate_dlg(Load::game& g, const std::string& name);
void append_state(const std::string& name, Dlg::dlg_state s);
std::string chain_label();
int get_c3du_counter();
int32_t resolve_label(Load::game& g, const std::string& dlg, const std::string& label);
bool d_file_exists(Load::game& g, const std::string& name);
void postprocess_dlg(Load::game& g, const std::string& name, Dlg::dialogue& d);
void process_action(Load::game& g, const d_action& a);
bool passes(const conditions& c, const std::string& text);

}  // namespace Dc
