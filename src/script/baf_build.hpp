// What the BAF grammar builds while it reduces: parsed arguments, and the
// triggers and actions made from them by looking names up in TRIGGER.IDS
// and ACTION.IDS and matching arguments to the formal lists.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "script/bcs.hpp"
#include "script/dc.hpp"
#include "script/ids.hpp"

namespace Baf {

struct bracket_item {
  bool is_number = true;
  int32_t number = 0;  // ANYONE gives 0
  std::string symbol;
};

// One actual argument. The innermost part (a symbol, a number, a quoted
// text or a bracket list, with its rectangle) and the object functions
// applied to it, innermost first, each with its own rectangle: kept flat so
// that deep nesting costs no recursion.
struct baf_arg {
  enum class kind : uint8_t { Symbol, Number, Quoted, Bracket };
  kind base = kind::Symbol;
  std::string text;  // Symbol, Quoted
  int32_t number = 0;
  std::vector<bracket_item> items;
  std::optional<Bcs::rect> base_rect;
  struct layer {
    std::string function;
    std::optional<Bcs::rect> rect;
  };
  std::vector<layer> layers;
  bool compound() const { return !layers.empty(); }
};

using baf_value = std::variant<int32_t, std::string, Bcs::object_param, Bcs::point>;
struct matched_arg {
  Bcs::ids_arg_kind kind = Bcs::ids_arg_kind::integer;
  baf_value value;
};
using matched_list = std::vector<matched_arg>;

// ---- Built by the grammar ----------------------------------------------------
baf_arg symbol_arg(std::string s, std::optional<baf_arg> call, std::optional<Bcs::rect> r);
baf_arg number_arg(int32_t n, std::optional<baf_arg> call, std::optional<Bcs::rect> r);
baf_arg quoted_arg(std::string s, std::optional<Bcs::rect> r);
baf_arg bracket_arg(std::vector<bracket_item> items, std::optional<Bcs::rect> r);
// Text references, resolved at once to a number.
baf_arg text_arg(Dc::lse l);
baf_arg trans_arg(Dc::Trans_String t);

Bcs::bcs_trigger make_trigger(bool negated, const std::string& name, std::vector<baf_arg> args);
Bcs::bcs_action make_action(const std::string& name, std::vector<baf_arg> args);
void action_override(Bcs::bcs_action& a, baf_arg actor);
// Appends NextTriggerObject(actor) and the inner trigger to the list.
void trigger_override(std::vector<Bcs::bcs_trigger>& list, bool negated, baf_arg actor, Bcs::bcs_trigger inner);

// ---- Argument matching -------------------------------------------------------
matched_list verify_arg_list(const std::string& call, std::vector<baf_arg> actuals,
                             const std::vector<Bcs::ids_formal_arg>& formals);
// The first value of that kind, removed; the kind's default when none is left.
int32_t get_next_int(matched_list& l);
std::string get_next_string(matched_list& l);
Bcs::object_param get_next_object(matched_list& l);
Bcs::point get_next_point(matched_list& l);

}  // namespace Baf

namespace Bcs {
// The BAF entry points; the caller pushed a parse context for b. Every
// name is looked up in the game Load::the_game() gives.
bcs_script parse_baf(Util::lexbuf& b);
std::vector<bcs_trigger> parse_baf_triggers(Util::lexbuf& b);
std::vector<bcs_action> parse_baf_actions(Util::lexbuf& b);
}  // namespace Bcs
