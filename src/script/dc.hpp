// Text references of the source languages (#N, literal texts, @N), the
// stack of translation tables they are looked up in, and the strings queued
// for the talk tables while sources are compiled.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "gamedata/formats.hpp"
#include "gamedata/load.hpp"
#include "gamedata/tlk.hpp"

namespace Dc {

using Tlk::lse;

// #N
struct TLK_Index {
  Tlk::strref index = 0;
  bool operator==(const TLK_Index&) const = default;
};
// A literal text with optional sounds and female text.
struct Local_String {
  lse text;
  bool operator==(const Local_String&) const = default;
};
// @N, or @ followed by a variable whose integer value is N.
struct Trans_String {
  std::variant<int32_t, std::string> ref;
  bool operator==(const Trans_String&) const = default;
};
using tlk_string = std::variant<TLK_Index, Local_String, Trans_String>;

// A literal given once: both texts, no sounds.
inline tlk_string local_string(std::string text) {
  return Local_String{lse{text, "", text, ""}};
}

struct trans_entry {
  tlk_string value;
  bool defined_here = true;  // false: inherited by a copying push under SETUP_TRA WARN
};
using trans_table = std::unordered_map<int32_t, trans_entry>;

struct lse_hash {
  size_t operator()(const lse& s) const noexcept;
};

struct State {
  std::vector<trans_table> trans_stack{trans_table(511)};  // top last
  // Strings to add: queue order, text -> reference, reference -> text.
  std::vector<lse> pending;
  std::unordered_map<lse, Tlk::strref, lse_hash> pending_index;  // grows with the strings added
  std::unordered_map<Tlk::strref, lse> pending_text{255};
  Tlk::strref next_index = 0;
  // Set while sources are parsed for a game: references are resolved as read.
  Load::game* game_while_loading = nullptr;
  // No game set and this on: the script compiler leaves literal texts and
  // translation references unresolved instead of failing.
  bool suspend_resolution = false;
  // The top table holds only the setup translation's strings.
  bool only_setup_tra = false;
  // Off: a missing translation is raised without its error line.
  bool trans_errors = true;
  // Called with every literal text the script compiler reads; the parse
  // wrappers connect it to the dialogue module's string collection.
  std::function<void(const lse&)> literal_read;
};
inline State state;

// Empties the stack (one empty table left) and the pending strings.
void reset();

// ---- The translation stack ---------------------------------------------------
void push_trans();
void push_copy_trans();
void push_copy_trans_modder();
// Failure("tl") when the stack is empty.
void pop_trans();
void add_trans_strings(const std::vector<std::pair<int32_t, tlk_string>>& strings);

// ---- Resolution ----------------------------------------------------------------

// A TLK_Index on success; Not_found when a translation is missing or (with
// may_add off) a literal is neither in the talk table nor pending; Failure
// "circular translation reference" when @N leads back to itself.
tlk_string resolve_tlk_string_internal(bool may_add, bool report_missing, Load::game& g, const tlk_string& s);
tlk_string resolve_tlk_string(Load::game& g, const tlk_string& s);
std::optional<tlk_string> resolve_tlk_string_opt(Load::game& g, const std::optional<tlk_string>& s);
tlk_string resolve_string_while_loading(const tlk_string& s);

std::string single_string_of_tlk_string(Load::game& g, const tlk_string& s);
std::string single_string_of_tlk_string_safe(Load::game& g, const tlk_string& s);

std::string pretty_print_no_quote(const Tlk::tlk_table& t, int64_t index, bool female, bool sound);

void set_string(Load::game& g, int32_t index, const tlk_string& s, bool allow_index);
void set_string_while_loading(int32_t index, const tlk_string& s);

using printer = std::function<void(const std::string&)>;
void test_trans(const printer& p, Load::game& g);

// ALTER_TRANS values: "#N" an index, "@..." refused, anything else a literal.
tlk_string tlk_string_of_string(const std::string& s);

}  // namespace Dc
