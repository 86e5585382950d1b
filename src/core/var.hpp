// The variables of the installer language: named 32-bit integers and texts,
// array elements, the locals of function calls, and the substitution of
// %name% references inside texts.
//
// Variables set by name live under the key "%name%"; the built-in field
// offsets (assoc) live under their bare names, so a script finds them as
// values but %NAME1% in a text is left alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/hash.hpp"
#include "core/regex.hpp"

namespace Var {

// Int32 or String.
using var_value = std::variant<int32_t, std::string>;

// A key -> value table in which several entries may share a key: a lookup
// finds the newest, removing takes away only the newest and uncovers the
// one below. Each key holds a small stack whose top is kept inline, so the
// usual single entry costs no extra allocation.
class table {
 public:
  table() : table(255) {}
  explicit table(size_t capacity) { map_.reserve(capacity); }

  // The newest entry of key, or nullptr.
  const var_value* find(std::string_view key) const;
  bool mem(std::string_view key) const { return find(key) != nullptr; }
  // Replaces the newest entry of key, or adds one when there is none.
  void replace(std::string_view key, var_value v);
  // Adds an entry that hides the older ones of key.
  void add(std::string_view key, var_value v);
  // Removes the newest entry of key; nothing when there is none.
  void remove(std::string_view key);
  void clear();
  // Number of keys with at least one entry.
  size_t size() const { return map_.size(); }
  // Calls f(key, value) for every entry, newest first within a key; the
  // order of keys is unspecified.
  void for_each(const std::function<void(const std::string&, const var_value&)>& f) const;

  // Marks a save point; restore() undoes every change made since the
  // newest one. Only the keys changed are recorded (the first time each
  // is touched), so a save point costs nothing for the untouched table.
  void save();
  // False when there is no save point.
  bool restore();

 private:
  struct stack {
    var_value top;
    std::vector<var_value> below;  // oldest first
  };
  using hash = Util::name_hash;
  // A key as it was at the save point (none: absent).
  struct undo {
    std::string key;
    std::optional<stack> old;
  };
  struct save_point {
    std::vector<undo> log;
    std::unordered_set<std::string, hash, std::equal_to<>> touched;
  };
  // Records key as it is now, unless it was recorded since the save point.
  void note(std::string_view key);
  std::unordered_map<std::string, stack, hash, std::equal_to<>> map_;
  std::vector<save_point> saves_;
};

// The index lists written to one array, each held once, oldest first (the
// set beside the list keeps registering a repeated index constant-time).
struct array_indices {
  std::vector<std::vector<std::string>> lists;
  std::unordered_set<std::string> seen;          // lists joined by index_key
};
// The key under which an index list is held: lengths and texts, so that no
// two lists share one.
std::string index_key(const std::vector<std::string>& indices);

struct State {
  bool debug_assign = false;  // --debug-assign: print every assignment and substitution
  table variables;
  table arrays;               // keys and use belong to the installer engine
  // Array name -> the index lists written to it.
  std::unordered_map<std::string, array_indices> array_registry;
  // The installer engine's argument values (argv[0], argv[1], ...).
  std::optional<std::vector<std::string>> argv_values;
};

// Filled with the built-in variables at start-up.
extern State state;

// The %name% reference pattern "%[^%]+%", compiled.
inline constexpr std::string_view var_pattern = "%[^%]+%";
const Regex::regexp& var_regexp();

// Assignments under the key "%name%". set_* replace the newest entry;
// add_local_* add one that hides the older ones.
void set_int32(std::string_view name, int32_t v);
void set_int(std::string_view name, int64_t n);  // taken as 32 bits (wraps)
void set_string(std::string_view name, std::string text);
void add_local_int32(std::string_view name, int32_t v);
void add_local_string(std::string_view name, std::string text);
void remove_local(std::string_view name);

// The newest entry of key as given (no "%" added): an Int32 as it is, a
// String read as an integer literal. Not_found when missing, Failure when
// the text is no literal.
int32_t get_int32(std::string_view key);
// text as a literal, else the variable %text%, else the variable text; when
// all fail, prints "ERROR: cannot convert ..." (unless value error messages
// are off) and raises the last failure.
int32_t get_int32_extended(std::string_view text);
// The newest entry of key as a text (Int32 in decimal); Not_found when missing.
std::string get_string_exact(std::string_view key);

// Rewrites text left to right: for each match of pattern, decide gives the
// replacement of the whole match, or nothing, in which case only the first
// byte of the match is kept and the search resumes one byte after the
// match's start. After an empty match the byte there is copied and the
// search resumes one byte on, so the rewrite always ends.
using decision = std::function<std::optional<std::string>(std::string_view match)>;
std::string var_subst(const Regex::regexp& pattern, const decision& decide, std::string_view text);
// var_subst looking each match up in the variables as a key.
std::string get_string_special(const Regex::regexp& pattern, std::string_view text);
// The substitution of every %name% whose variable exists.
std::string get_string(std::string_view text);

// Mark a save point of both tables (one per active function call) / undo
// every change since the newest one. The cost of a call grows with what
// it changes, not with the size of the tables. var_pop fails when nothing
// was saved.
void var_push();
void var_pop();

void clear_var();
void clear_arr();
// Records an index list of an array unless it is recorded already.
void register_array_index(const std::string& array, std::vector<std::string> indices);
// Replaces the entry of the bare key name.
void assoc(std::string_view name, int32_t n);
// Defines the built-in variables: field offsets, BIT0-BIT31, line ends and
// tab, and the games' registry folders.
void all_the_assoc();

}  // namespace Var

namespace Arch2 {
// Sets LURMO_ARCH, LURMO_OS and LURMO_VER (the version text, empty until
// the driver has stored it).
void associate_these();
}  // namespace Arch2
