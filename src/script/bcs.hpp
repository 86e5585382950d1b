// Compiled game scripts: the in-memory model every script tool shares, the
// BCS writer (one object layout per script style) and the BCS reader
// (which takes any layout, whatever the game's style).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/context.hpp"
#include "gamedata/load.hpp"

namespace Bcs {

using rect = std::array<int32_t, 4>;
inline constexpr rect empty_rect{-1, -1, -1, -1};

struct point {
  int32_t x = 0, y = 0;
  bool operator==(const point&) const = default;
};

struct object_param {
  int32_t ea = 0, faction = 0, team = 0, general = 0, race = 0, subrace = 0, class_ = 0, specific = 0,
          gender = 0, alignment = 0;
  std::array<int32_t, 5> identifiers{};  // object functions of OBJECT.IDS, innermost first
  std::string name;
  Bcs::rect rect = empty_rect;
  int32_t avclass = 0, classmsk = 0;
  bool operator==(const object_param&) const = default;
};

struct bcs_trigger {
  int32_t id = 0;
  bool negated = false;
  int32_t i1 = 0, i2 = 0;
  std::string s1, s2;
  object_param obj;
  Bcs::point point;
  int32_t i3 = 0;
  bool operator==(const bcs_trigger&) const = default;
};

struct bcs_action {
  int32_t id = 0;
  object_param o1, o2, o3;  // o1: the actor of an ActionOverride
  int32_t i1 = 0;
  Bcs::point point;
  int32_t i2 = 0, i3 = 0;
  std::string s1, s2;
  bool operator==(const bcs_action&) const = default;
};

struct response {
  int32_t weight = 0;
  std::vector<bcs_action> actions;
  bool operator==(const response&) const = default;
};

struct condition_response {
  std::vector<bcs_trigger> triggers;
  std::vector<response> responses;
  bool operator==(const condition_response&) const = default;
};

using bcs_script = std::vector<condition_response>;

inline object_param empty_object_param() { return {}; }
inline bcs_trigger empty_trigger() { return {}; }
inline bcs_action empty_action() { return {}; }
// Any of the fifteen leading numbers or the name set.
bool non_empty_object(const object_param& o);

// Appends the script as BCS text to out; "No scripting style specified."
// when the game has no style. Callers write out only when this returns.
void save_bcs(Load::game& g, std::string& out, const bcs_script& s);

// The bracket positions of an object in the style ([EA.GENERAL.RACE...]),
// each with the IDS file of its symbols; "No scripting style specified."
// under the style none.
struct object_position {
  int32_t object_param::*field;
  const char* ids;
};
const std::vector<object_position>& object_positions(Load::script_style style);

// How a trigger or action stores its variable scope and name as one
// string: 0 not at all, 1 one pair in the first string, 2 two pairs, 3
// three strings of which the last two are joined. "No scripting style
// specified." for a value only some styles join, under the style none.
int is_concat_string(Load::script_style style, int32_t value);
// (name, scope) of a joined string: the scope is its first six characters.
std::pair<std::string, std::string> split6(const std::string& s);

// Reads BCS text; the caller pushed a parse context for b.
bcs_script read_bcs(Util::lexbuf& b);

}  // namespace Bcs
