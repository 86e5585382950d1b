/*
 * Answers questions about a running parse: where the symbols of the current rule start and end,
 * and whether a token kind was the lookahead of the last failure. push_env and pop_env maintain a
 * stack of environments, and the functions without an environment argument use its top. That stack
 * and the failure record are shared by the whole program.
 */
#include "core/parsing.hpp"

#include "core/bytes.hpp"

namespace Parsing {

namespace {
// Holds plain pointers and owns nothing, so an environment must be popped before it is destroyed.
std::vector<env_base*> env_stack;

// What the lookahead test of the last failed parse compares against.
struct failed_lookahead {
  bool set = false;
  int terminal = 0;
  const int16_t* transl_const = nullptr;
  int num_const = 0;
  const int16_t* transl_block = nullptr;
  int num_block = 0;
} last_failure;

size_t slot_of(const env_base& e, int slot) {
  if (slot < 0 || slot >= e.stacksize) Util::index_out_of_bounds();
  return static_cast<size_t>(slot);
}
}  // namespace

void env_base::grow_base() {
  // Doubling needs a stacksize above 0. The three stacks must keep this common length, since
  // slot_of checks against stacksize alone; resizing may move them, so references into them do not
  // survive.
  int size = stacksize * 2;
  s_stack.resize(static_cast<size_t>(size), 0);
  symb_start_stack.resize(static_cast<size_t>(size));
  symb_end_stack.resize(static_cast<size_t>(size));
  stacksize = size;
}

namespace detail {
void push_env(env_base* e) { env_stack.push_back(e); }

void pop_env(env_base* e) {
  // Does nothing unless e is on top, so environments must be popped in reverse order.
  if (!env_stack.empty() && env_stack.back() == e) env_stack.pop_back();
}

env_base& top_env() {
  if (env_stack.empty()) throw Failure("Parsing: no parse is running");
  return *env_stack.back();
}

void remember_failure(int terminal, const int16_t* transl_const, int num_const,
                      const int16_t* transl_block, int num_block) {
  // The translation tables are kept by pointer, not copied, so they must outlive later
  // is_current_lookahead calls.
  last_failure = {true, terminal, transl_const, num_const, transl_block, num_block};
}

}  // namespace detail

position symbol_start_pos(const env_base& e) {
  // With asp 7 and rule_len 3 the rule covers slots 5 to 7, so its start is read from slot 5. An
  // empty rule has no slot of its own and takes the end of the symbol at asp.
  if (e.rule_len > 0) return e.symb_start_stack[slot_of(e, e.asp - e.rule_len + 1)];
  return e.symb_end_stack[slot_of(e, e.asp)];
}

position symbol_end_pos(const env_base& e) { return e.symb_end_stack[slot_of(e, e.asp)]; }

position rhs_start_pos(const env_base& e, int i) {
  // i counts from 1: with asp 7 and rule_len 3, i = 1 gives slot 5 and i = 3 gives slot 7.
  return e.symb_start_stack[slot_of(e, e.asp - (e.rule_len - i))];
}

position rhs_end_pos(const env_base& e, int i) {
  return e.symb_end_stack[slot_of(e, e.asp - (e.rule_len - i))];
}

position symbol_start_pos() { return symbol_start_pos(detail::top_env()); }
position symbol_end_pos() { return symbol_end_pos(detail::top_env()); }
position rhs_start_pos(int i) { return rhs_start_pos(detail::top_env(), i); }
position rhs_end_pos(int i) { return rhs_end_pos(detail::top_env(), i); }
int symbol_start() { return symbol_start_pos().cnum; }
int symbol_end() { return symbol_end_pos().cnum; }
int rhs_start(int i) { return rhs_start_pos(i).cnum; }
int rhs_end(int i) { return rhs_end_pos(i).cnum; }

void clear_parser() { detail::top_env().clear_values(); }

bool is_current_lookahead(int kind) {
  const auto& f = last_failure;
  if (!f.set || kind < 0) return false;
  if (kind < f.num_const) return f.transl_const[kind] == f.terminal;
  // Block kinds are numbered after the constant ones: with 5 constants and 3 blocks, kind 6 reads
  // transl_block[1] and kind 8 matches nothing.
  if (kind < f.num_const + f.num_block) return f.transl_block[kind - f.num_const] == f.terminal;
  return false;
}

void parse_error(const std::string&) {}

}  // namespace Parsing
