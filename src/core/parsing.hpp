// Re-entrant interpreter of the packed LR tables that tools/lrgen emits.
//
// Every running parse owns an environment (its stacks and registers); the
// environments form a stack, so a semantic action may run a whole parse of
// another text, with the same or another grammar, and the outer parse goes on
// afterwards with its own environment untouched.
//
// A lexer handed to yyparse is any object with
//   Parsing::token<V> lex();              // the next token
//   Parsing::position start_pos() const;  // where the token just read began
//   Parsing::position curr_pos() const;   // where it ended (the current place)
// Token kinds are numbered as the generated header says: the kinds without a
// value first, then the kinds carrying one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/exn.hpp"

namespace Parsing {

// (file name, line number, offset of the line's start, offset of the
// character); offsets count bytes from the start of the input. The file name
// must outlive the values that keep the position.
struct position {
  std::string_view fname;
  int lnum = 0;
  int bol = 0;
  int cnum = -1;
  bool operator==(const position&) const = default;
};

template <class V>
struct token {
  int kind = 0;
  V value{};
};

// Registers and stacks of one running parse that do not depend on the value
// type; the value stack lives in env<V>. The position stacks are kept only
// for grammars that read positions.
struct env_base {
  std::vector<int> s_stack;
  std::vector<position> symb_start_stack;
  std::vector<position> symb_end_stack;
  int stacksize = 0;
  int stackbase = 0;
  position symb_start;
  position symb_end;
  int asp = 0;        // during a reduction: slot of the last right-hand symbol
  int rule_len = 0;
  int sp = 0;
  bool positions = true;

  env_base(int size, bool keep_positions)
      : s_stack(static_cast<size_t>(size), 0), stacksize(size), positions(keep_positions) {
    if (positions) {
      symb_start_stack.resize(static_cast<size_t>(size));
      symb_end_stack.resize(static_cast<size_t>(size));
    }
  }
  virtual ~env_base() = default;
  env_base(const env_base&) = delete;
  env_base& operator=(const env_base&) = delete;

  virtual void clear_values() = 0;
  virtual void grow() = 0;
  void grow_base();
};

template <class V>
struct env final : env_base {
  std::vector<V> v_stack;
  V lval{};  // the lookahead's value

  explicit env(int size = 100, bool keep_positions = true)
      : env_base(size, keep_positions), v_stack(static_cast<size_t>(size)) {}
  void clear_values() override {
    // Copied from one empty value: moving a temporary in makes GCC 12 warn
    // falsely about a variant's inactive member under the sanitizers.
    const V empty{};
    std::fill(v_stack.begin(), v_stack.end(), empty);
    lval = empty;
  }
  void grow() override {
    grow_base();
    v_stack.resize(static_cast<size_t>(stacksize));
  }
};

// The value of the symbol n places below the top of the right-hand side being
// reduced in e. Semantic actions read their i-th value with n = length - i;
// a rule's result goes to the slot of its first symbol (n = length - 1).
template <class V>
V& peek_val(env<V>& e, int n) {
  return e.v_stack[static_cast<size_t>(e.asp - n)];
}

// Stores an action's result of alternative I in its slot, reusing the value
// already there when it has the same type.
template <size_t I, class V, class T>
void put_val(V& slot, T&& value) {
  if (auto* p = std::get_if<I>(&slot)) *p = std::forward<T>(value);
  else slot.template emplace<I>(std::forward<T>(value));
}

// One grammar's tables, in the packed yacc layout; the arrays are static data
// of the generated parser.
template <class V>
struct tables {
  // A rule's action gets the environment and the value of its last symbol
  // (top[-i] is the value i places below it, as peek_val(e, i) would give),
  // and leaves its result in the slot of its first symbol. Rules whose value
  // needs no work (the entry rules, no action with $1 passed on or no value)
  // have none.
  using action = void (*)(env<V>&, V* top);
  const action* actions;         // per rule, nullptr: none
  const int16_t* transl_const;   // terminal of each kind without a value
  int num_const;
  const int16_t* transl_block;   // terminal of each kind with a value
  int num_block;
  const int16_t* lhs;            // per rule: nonterminal on the left side
  const int16_t* len;            // per rule: right-hand-side length
  const int16_t* defred;         // per state: default reduction, 0 = none
  const int16_t* dgoto;          // per nonterminal: default goto
  const int16_t* sindex;         // per state: shift base, 0 = none
  const int16_t* rindex;         // per state: reduce base, 0 = none
  const int16_t* gindex;         // per nonterminal: goto base, 0 = none
  int tablesize;                 // highest valid index of table and check
  const int16_t* table;
  const int16_t* check;
  void (*error_function)(const std::string&);
  const char* const* names_const;
  const char* const* names_block;
  int num_entries;               // rules 1..num_entries accept a start symbol
  bool positions;                // whether the parse keeps symbol positions
};

inline constexpr int ERRCODE = 256;

namespace detail {
void push_env(env_base* e);
void pop_env(env_base* e);
env_base& top_env();
void remember_failure(int terminal, const int16_t* transl_const, int num_const,
                      const int16_t* transl_block, int num_block);
[[noreturn, gnu::cold]] void bad_token_kind(int kind);

struct env_guard {
  env_base* e;
  explicit env_guard(env_base* x) : e(x) { push_env(e); }
  ~env_guard() { pop_env(e); }
  env_guard(const env_guard&) = delete;
  env_guard& operator=(const env_guard&) = delete;
};

// The packed-table probe: the entry for key in the vector at base, if any.
// An empty vector has base 0, which needs no test of its own: no vector is
// packed at base 0, so check[key] is never key.
inline bool lookup(int base, int key, int tablesize, const int16_t* check, int& slot) {
  int i = base + key;
  if (static_cast<unsigned>(i) > static_cast<unsigned>(tablesize) || check[i] != key) return false;
  slot = i;
  return true;
}

// The parse loop over the tables t: a tables<V>, or a generated grammar
// class whose static members are named as those of tables<V> (its arrays
// then sit at addresses and its sizes are constants the compiler knows).
//
// The lookahead's value is moved to e.lval only for kinds that carry one,
// and a shift writes the value stack only then: the slot of a symbol without
// a value is never read. Keep_pos keeps the position stacks.
template <bool Keep_pos, class T, class V, class L>
V run(const T& t, env<V>& e, L& lexer, int start) {
  int state = 0;
  int sp = e.sp;
  int errflag = 0;
  int slot = 0;
  bool lval_full = false;  // e.lval holds the lookahead's value
  int cc = start;          // the lookahead terminal, -1 when none has been read
  e.s_stack[static_cast<size_t>(sp)] = 0;
  try {
    for (;;) {
      // LOOP
      int n = t.defred[state];
      if (n == 0) {
        if (cc < 0) {
          token<V> tok = lexer.lex();
          if constexpr (Keep_pos) {
            e.symb_start = lexer.start_pos();
            e.symb_end = lexer.curr_pos();
          }
          const unsigned k = static_cast<unsigned>(tok.kind);
          if (k < static_cast<unsigned>(t.num_const)) {
            cc = t.transl_const[k];
          } else if (k - static_cast<unsigned>(t.num_const) < static_cast<unsigned>(t.num_block)) {
            cc = t.transl_block[k - static_cast<unsigned>(t.num_const)];
            e.lval = std::move(tok.value);
            lval_full = true;
          } else {
            bad_token_kind(tok.kind);
          }
        }
        if (lookup(t.sindex[state], cc, t.tablesize, t.check, slot)) {
          // SHIFT
          cc = -1;
          if (errflag > 0) --errflag;
          state = t.table[slot];
          ++sp;
          if (sp >= e.stacksize) e.grow();
          e.s_stack[static_cast<size_t>(sp)] = state;
          if (lval_full) {
            e.v_stack[static_cast<size_t>(sp)] = std::move(e.lval);
            lval_full = false;
          }
          if constexpr (Keep_pos) {
            e.symb_start_stack[static_cast<size_t>(sp)] = e.symb_start;
            e.symb_end_stack[static_cast<size_t>(sp)] = e.symb_end;
          }
          continue;
        }
        if (!lookup(t.rindex[state], cc, t.tablesize, t.check, slot)) {
          if (errflag <= 0) {
            e.sp = sp;
            t.error_function("syntax error");
          }
          goto recover;
        }
        n = t.table[slot];
      }
      {
        // REDUCE by rule n
        const int m = t.len[n];
        const int asp = sp;
        sp = sp - m + 1;
        const int a = t.lhs[n];
        const int s1 = e.s_stack[static_cast<size_t>(sp - 1)];
        const int target = lookup(t.gindex[a], s1, t.tablesize, t.check, slot) ? t.table[slot] : t.dgoto[a];
        if (sp >= e.stacksize) e.grow();
        e.asp = asp;
        if constexpr (Keep_pos) e.rule_len = m;
        if (n <= t.num_entries) return std::move(e.v_stack[static_cast<size_t>(asp)]);
        if (const auto act = t.actions[n]) {
          try {
            act(e, e.v_stack.data() + asp);
          } catch (const Parse_error&) {
            // Recovery starts from the slot the rule's value would take; for
            // an empty rule that slot holds nothing of this parse, so start
            // at the top instead.
            if (m == 0) sp = asp;
            goto recover;
          }
        }
        state = target;
        e.s_stack[static_cast<size_t>(sp)] = state;
        if constexpr (Keep_pos) {
          e.symb_end_stack[static_cast<size_t>(sp)] = e.symb_end_stack[static_cast<size_t>(asp)];
          if (sp > asp) e.symb_start_stack[static_cast<size_t>(sp)] = e.symb_end_stack[static_cast<size_t>(asp)];
        }
        continue;
      }
    recover:
      if (errflag < 3) {
        errflag = 3;
        for (;;) {
          if (lookup(t.sindex[e.s_stack[static_cast<size_t>(sp)]], ERRCODE, t.tablesize, t.check, slot)) {
            // SHIFT-RECOVER: the error token carries no value; the lookahead
            // keeps its own for the time it is shifted itself.
            state = t.table[slot];
            ++sp;
            if (sp >= e.stacksize) e.grow();
            e.s_stack[static_cast<size_t>(sp)] = state;
            if constexpr (Keep_pos) {
              e.symb_start_stack[static_cast<size_t>(sp)] = e.symb_start;
              e.symb_end_stack[static_cast<size_t>(sp)] = e.symb_end;
            }
            break;
          }
          if (sp <= e.stackbase) {
            e.sp = sp;
            throw Parse_error();
          }
          --sp;
        }
      } else {
        if (cc == 0) {
          e.sp = sp;
          throw Parse_error();
        }
        // The lookahead is dropped, and its value with it.
        cc = -1;
        if (lval_full) {
          e.lval = V{};
          lval_full = false;
        }
      }
    }
  } catch (...) {
    // Whatever stops the parse, is_current_lookahead answers for it.
    remember_failure(cc, t.transl_const, t.num_const, t.transl_block, t.num_block);
    throw;
  }
}

template <class T, class V, class L>
V parse(const T& t, bool keep_positions, int start, L& lexer) {
  env<V> e(100, keep_positions);
  env_guard guard(&e);
  e.stackbase = e.sp + 1;
  if (!keep_positions) return run<false>(t, e, lexer, start);
  e.symb_end = lexer.curr_pos();
  return run<true>(t, e, lexer, start);
}
}  // namespace detail

// Parses what `lexer` delivers from the start symbol whose entry terminal is
// `start` and returns the value of that symbol.
template <class V, class L>
V yyparse(const tables<V>& t, int start, L& lexer) {
  return detail::parse<tables<V>, V>(t, t.positions, start, lexer);
}

// The same over the tables of a generated grammar class G (as the generated
// entry functions call it), whose static members are those of tables<V>.
template <class G, class L>
typename G::value_type yyparse(int start, L& lexer) {
  return detail::parse<G, typename G::value_type>(G{}, G::positions, start, lexer);
}

// Positions of the symbols of the reduction running in the newest parse (or
// in the given environment). They fail when no parse is running, and when
// the running grammar keeps no positions (its actions name none; a grammar
// whose positions are read elsewhere declares %locations).
position symbol_start_pos();
position symbol_end_pos();
position rhs_start_pos(int i);
position rhs_end_pos(int i);
position symbol_start_pos(const env_base& e);
position symbol_end_pos(const env_base& e);
position rhs_start_pos(const env_base& e, int i);
position rhs_end_pos(const env_base& e, int i);
int symbol_start();
int symbol_end();
int rhs_start(int i);
int rhs_end(int i);

// Releases the values held by the newest parse and its lookahead value.
void clear_parser();

// After a failed parse: whether `kind` is the token kind whose terminal was
// the lookahead when it failed (false until a parse has failed).
bool is_current_lookahead(int kind);

// Does nothing: the program's parsers report errors through their own error
// function.
void parse_error(const std::string& message);

}  // namespace Parsing
