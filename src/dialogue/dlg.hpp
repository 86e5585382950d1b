// Dialogues (the game's DLG files) in memory: states with their texts,
// triggers and weights, transitions with their replies, journal texts,
// actions and targets. Read from and written to the DLG V1.0 format here,
// printed as D source by the emitter (emit.cpp), and built and edited by the
// dialogue compiler (dcompile.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "gamedata/load.hpp"
#include "gamedata/tlk.hpp"
#include "script/dc.hpp"

namespace Dlg {

using Dc::tlk_string;

enum class journal_kind { JOURNAL, SOLVED_JOURNAL, UNSOLVED_JOURNAL };

// Where a transition leads.
struct Exit {
  bool operator==(const Exit&) const = default;
};
// The only form a file holds.
struct Absolute {
  std::string dlg;
  int32_t state = 0;
  bool operator==(const Absolute&) const = default;
};
// A target by label; if_exists: dropped when the dialogue is not in the game.
struct Symbolic {
  std::string dlg;
  std::string label;
  bool if_exists = false;
  bool operator==(const Symbolic&) const = default;
};
// Placeholders for the transitions of another state (safe: no diagnostic
// about actions that should stay with their speaker).
struct Copy_Trans {
  std::string dlg;
  std::string label;
  bool safe = false;
  bool operator==(const Copy_Trans&) const = default;
};
struct Copy_Trans_Late {
  std::string dlg;
  std::string label;
  bool safe = false;
  bool operator==(const Copy_Trans_Late&) const = default;
};
using dlg_next = std::variant<Exit, Absolute, Symbolic, Copy_Trans, Copy_Trans_Late>;

struct dlg_transition {
  uint32_t other_flags = 0;  // the file's flag bits other than 0-4 and the journal kind
  std::optional<tlk_string> trans_str;
  std::optional<std::pair<journal_kind, tlk_string>> journal_str;
  std::optional<std::string> trans_trigger;
  std::optional<std::string> action;
  dlg_next next = Exit{};
  bool operator==(const dlg_transition&) const = default;
};

struct dlg_state {
  tlk_string resp_str = Dc::TLK_Index{0};
  std::vector<dlg_transition> trans;
  std::string state_trigger;               // "" when none
  std::optional<int32_t> state_trigger_no;  // the weight
  std::string symbolic_label;
  bool operator==(const dlg_state&) const = default;
};

struct dialogue {
  std::string name;  // upper-cased, without extension
  std::vector<dlg_state> states;
  uint32_t flags = 0;
  // Set when the file could not be read: the dialogue is empty and must
  // never be written back over the file it came from.
  bool unreadable = false;
  bool operator==(const dialogue&) const = default;
};

// ---- Module state --------------------------------------------------------------

struct xref_source {
  std::string dlg;
  int32_t state = 0;
  int32_t trans = 0;
  bool operator==(const xref_source&) const = default;
};
struct xref_key_hash {
  size_t operator()(const std::pair<std::string, int32_t>& k) const noexcept {
    return std::hash<std::string>{}(k.first) * 31 + std::hash<int32_t>{}(k.second);
  }
};

struct Settings {
  bool from = true;          // record cross-references, print "// from:" comments
  bool comments = true;      // print comments at all
  bool text = false;         // print texts, with the reference in a comment
  bool state_filter = false;
  std::unordered_set<int> states{1};
  bool transref = false;  // translation files: the reference number before each text
  // Literal texts read by the parsers, first occurrence only, when on.
  bool collect_strings = false;
  std::vector<Dc::lse> collected;
  std::unordered_set<Dc::lse, Dc::lse_hash> collected_set;
  // Translation numbers given to talk-table references by the emitter; they
  // last for the whole run.
  int trans_counter = 0;
  std::unordered_map<int32_t, int> trans_numbers{511};
  // Applied to every trigger before it is printed; installed by the parse
  // wrappers.
  std::function<std::string(const std::string&)> reprint_trigger;
  // (target dialogue, state) -> every transition recorded to lead there.
  std::unordered_map<std::pair<std::string, int32_t>, std::vector<xref_source>, xref_key_hash> xref{511};
};
inline Settings settings;

// Adds a literal to the collected texts when the collection is on.
void collect_string(const Dc::lse& s);

// ---- The DLG format ------------------------------------------------------------

inline constexpr std::string_view signature = "DLG V1.0";
inline constexpr int64_t header_size = 52;
inline constexpr int64_t short_header_size = 48;
inline constexpr int64_t state_size = 16;
inline constexpr int64_t trans_size = 32;
inline constexpr int64_t trig_size = 8;

// Transition flag bits of the file.
namespace Flag {
inline constexpr uint32_t reply = 1, trigger = 2, action = 4, exit = 8, journal = 16, unsolved = 64, solved = 256;
}

// Parses a DLG held in memory. A file that cannot be read gives a warning
// (the component's warnings flag is raised) and an empty dialogue marked
// unreadable.
dialogue load_dlg(const std::string& name, std::string_view bytes);
// The DLG bytes of a dialogue. Sets every state's label to its number.
// Fails, and gives nothing, for unresolved texts or targets, or a dialogue
// marked unreadable.
std::string save_dlg(dialogue& d);

dlg_state make_state(tlk_string text, std::string label, std::string target_dlg, std::string target_label);
dlg_state make_state_trans(tlk_string text, std::string label, std::vector<dlg_transition> trans);
dlg_transition make_trans_of_next(dlg_next next);
inline dlg_transition duplicate_trans(const dlg_transition& t) { return t; }

int32_t tlk_ify(const tlk_string& s);

// ")" followed by blanks and line breaks -> ")\r\n" (texts written to files).
std::string convert_raw_text(std::string_view text);
// Variables substituted, then ")" followed by blanks and line breaks -> ")\n".
std::string convert_raw_text_out(std::string_view text);
std::string os(const std::optional<std::string>& s);

// ---- The D emitter -----------------------------------------------------------------

// Prints an action as D text; the second argument prints a talk-table index
// by the emitter's text rule.
using action_reprinter =
    std::function<std::string(const std::string& action, const std::function<std::string(int32_t)>& print_ref)>;

struct emit_request {
  const Tlk::tlk_table* male = nullptr;
  const Tlk::tlk_table* female = nullptr;
  std::string* tra = nullptr;  // the translation file's text, when one is written
  std::optional<int32_t> only_state;
  action_reprinter reprint_action;
  bool follow_externs = false;
  bool toplevel_only = false;
  Load::game* game = nullptr;  // where followed dialogues are loaded from
};

// Appends the dialogue as D source to out.
void emit_d(const dialogue& d, const std::string& output_name, const emit_request& r, std::string& out);
// Appends the D that turns old_d into new_d.
void dlg_compare(std::string& out, const dialogue& old_d, const dialogue& new_d, const emit_request& r);
// " FLAGS %d" for a non-zero value, else "".
std::string print_flags(uint32_t flags);

}  // namespace Dlg
