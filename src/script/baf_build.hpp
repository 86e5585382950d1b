// What the BAF grammar builds while it reduces: parsed arguments, and the
// triggers and actions made from them by looking names up in TRIGGER.IDS
// and ACTION.IDS and matching arguments to the formal lists.
#pragma once

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "script/bcs.hpp"
#include "script/dc.hpp"
#include "script/ids.hpp"

namespace Baf {

struct bracket_item {
  bool is_number = true;
  int32_t number = 0;  // ANYONE gives 0
  std::string_view symbol;
};

// One actual argument: the innermost part (a symbol, a number, a quoted
// text or a bracket list, with its rectangle) and the object functions
// applied to it, innermost first, each with its own rectangle; kept flat so
// that deep nesting costs no recursion. Texts are views of the source.
struct baf_arg {
  enum class kind : uint8_t { Symbol, Number, Quoted, Bracket };
  kind base = kind::Symbol;
  std::string_view text;  // Symbol, Quoted
  int32_t number = 0;
  std::vector<bracket_item> items;
  std::optional<Bcs::rect> base_rect;
  struct layer {
    std::string_view function;  // empty: a number written as the function
    int32_t number = 0;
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

// The game, the tables and the lists of one running parse. Parses may nest
// (a dialogue checks its actions with this compiler): each restores the
// outer one when it ends.
class Compile {
 public:
  explicit Compile(Load::game& g);
  ~Compile();
  Compile(const Compile&) = delete;
  Compile& operator=(const Compile&) = delete;
  // The innermost running compile.
  static Compile& get();

  const Bcs::ids_map& triggers();
  const Bcs::ids_map& actions();
  const Bcs::ids_map& objects();
  // Another table; nullptr when it cannot be loaded (asked once).
  const Bcs::ids_map* table(std::string_view name);

  // Arguments under construction: a stack, the arguments of the call being
  // reduced on top.
  size_t args_top() const { return args_used_; }
  baf_arg& new_arg();
  baf_arg& arg(size_t i) { return args_[i]; }
  void pop_args(size_t from) { args_used_ = from; }

  // Triggers and actions reduced and not yet gathered into a block, the
  // responses of the block being read, the blocks read.
  std::vector<Bcs::bcs_trigger> trigger_list;
  std::vector<Bcs::bcs_action> action_list;
  std::vector<Bcs::response> responses;
  Bcs::bcs_script blocks;
  std::vector<bracket_item> items;  // of the bracket being read
  void end_response(int32_t weight) { responses.push_back(Bcs::response{weight, take(action_list)}); }
  void end_block() { blocks.push_back(Bcs::condition_response{take(trigger_list), take(responses)}); }
  // Gathered into a list of their own size; the lists here keep their room.
  std::vector<Bcs::bcs_trigger> take_triggers() { return take(trigger_list); }
  std::vector<Bcs::bcs_action> take_actions() { return take(action_list); }
  matched_list matched;  // reused by every call

  Load::game& g;

 private:
  const Bcs::ids_map& fixed(const Bcs::ids_map*& slot, const char* name);
  template <typename T>
  static std::vector<T> take(std::vector<T>& from) {
    std::vector<T> r(std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    from.clear();
    return r;
  }
  const Bcs::ids_map* trigger_ = nullptr;
  const Bcs::ids_map* action_ = nullptr;
  const Bcs::ids_map* object_ = nullptr;
  std::unordered_map<std::string, const Bcs::ids_map*, Tlk::text_hash, std::equal_to<>> tables_;
  std::vector<baf_arg> args_;
  size_t args_used_ = 0;
  Compile* outer_;
};

// ---- Built by the grammar (argument results are indexes in the compile) --
// A call written with empty parentheses applies to Myself.
int64_t myself_arg();
size_t symbol_arg(std::string_view s, int64_t call, std::optional<Bcs::rect> r);
size_t number_arg(int32_t n, int64_t call, std::optional<Bcs::rect> r);
size_t quoted_arg(std::string_view s, std::optional<Bcs::rect> r);
// The items from `first` of the compile's item list.
size_t bracket_arg(size_t first, std::optional<Bcs::rect> r);
// Text references, resolved at once to a number.
size_t text_arg(Dc::lse l);
size_t trans_arg(Dc::Trans_String t);

// Append to the compile's lists; the arguments from `first` up are used up.
void make_trigger(bool negated, std::string_view name, size_t first);
void make_action(std::string_view name, size_t first);
// The last action gets the actor.
void action_override(size_t actor);
// NextTriggerObject(actor) goes in before the last trigger.
void trigger_override(bool negated, size_t actor);

// ---- Argument matching -------------------------------------------------------
void verify_arg_list(std::string_view call, baf_arg* actuals, size_t n_actuals,
                     const std::vector<Bcs::ids_formal_arg>& formals, matched_list& out);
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
