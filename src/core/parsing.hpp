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

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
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
// type; the value stack lives in env<V>.
struct env_base {
  std::vector<int> s_stack;
  std::vector<position> symb_start_stack;
  std::vector<position> symb_end_stack;
  int stacksize = 0;
  int stackbase = 0;
  int curr_char = 0;  // lookahead terminal, -1 when none has been read
  position symb_start;
  position symb_end;
  int asp = 0;        // during a reduction: slot of the last right-hand symbol
  int rule_len = 0;
  int rule_number = 0;
  int sp = 0;
  int state = 0;
  int errflag = 0;

  explicit env_base(int size)
      : s_stack(size, 0), symb_start_stack(size), symb_end_stack(size), stacksize(size) {}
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

  explicit env(int size = 100) : env_base(size), v_stack(size) {}
  void clear_values() override {
    for (auto& v : v_stack) v = V{};
    lval = V{};
  }
  void grow() override {
    grow_base();
    v_stack.resize(static_cast<size_t>(stacksize));
  }
};

// The value of the symbol n places below the top of the right-hand side being
// reduced in e. Semantic actions read their i-th value with n = length - i.
template <class V>
V& peek_val(env<V>& e, int n) {
  return e.v_stack[static_cast<size_t>(e.asp - n)];
}

// One grammar's tables, in the packed yacc layout; the arrays are static data
// of the generated parser.
template <class V>
struct tables {
  using action = V (*)(env<V>&);
  const action* actions;         // per rule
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
};

inline constexpr int ERRCODE = 256;

namespace detail {
void push_env(env_base* e);
void pop_env(env_base* e);
env_base& top_env();
void remember_failure(int terminal, const int16_t* transl_const, int num_const,
                      const int16_t* transl_block, int num_block);

struct env_guard {
  env_base* e;
  explicit env_guard(env_base* x) : e(x) { push_env(e); }
  ~env_guard() { pop_env(e); }
  env_guard(const env_guard&) = delete;
  env_guard& operator=(const env_guard&) = delete;
};

inline bool lookup(int base, int key, int tablesize, const int16_t* check, int& slot) {
  if (base == 0) return false;
  int i = base + key;
  if (i < 0 || i > tablesize || check[i] != key) return false;
  slot = i;
  return true;
}

template <class V, class L>
V run(const tables<V>& t, env<V>& e, L& lexer) {
  int state = 0;
  int sp = e.sp;
  int errflag = 0;
  int n = 0;
  bool error_shift = false;
  e.s_stack[static_cast<size_t>(sp)] = 0;
  for (;;) {
    // LOOP
    n = t.defred[state];
    if (n == 0) {
      if (e.curr_char < 0) {
        token<V> tok = lexer.lex();
        e.symb_start = lexer.start_pos();
        e.symb_end = lexer.curr_pos();
        if (tok.kind >= 0 && tok.kind < t.num_const) {
          e.curr_char = t.transl_const[tok.kind];
          e.lval = V{};
        } else if (tok.kind >= t.num_const && tok.kind < t.num_const + t.num_block) {
          e.curr_char = t.transl_block[tok.kind - t.num_const];
          e.lval = std::move(tok.value);
        } else {
          throw Invalid_argument("Parsing: bad token kind " + std::to_string(tok.kind));
        }
      }
      int slot;
      bool shift = false;
      if (lookup(t.sindex[state], e.curr_char, t.tablesize, t.check, slot)) {
        shift = true;
      } else if (lookup(t.rindex[state], e.curr_char, t.tablesize, t.check, slot)) {
        n = t.table[slot];
      } else {
        if (errflag <= 0) {
          e.sp = sp;
          e.state = state;
          e.errflag = errflag;
          t.error_function("syntax error");
        }
        goto recover;
      }
      if (shift) {
        // SHIFT
        e.curr_char = -1;
        if (errflag > 0) --errflag;
        state = t.table[slot];
        goto push;
      }
    }
    {
      // REDUCE by rule n
      int m = t.len[n];
      e.asp = sp;
      e.rule_number = n;
      e.rule_len = m;
      sp = sp - m + 1;
      int a = t.lhs[n];
      int s1 = e.s_stack[static_cast<size_t>(sp - 1)];
      int slot;
      int target = lookup(t.gindex[a], s1, t.tablesize, t.check, slot) ? t.table[slot] : t.dgoto[a];
      if (sp >= e.stacksize) e.grow();
      e.sp = sp;
      e.state = target;
      e.errflag = errflag;
      V value;
      try {
        value = t.actions[n](e);
      } catch (const Parse_error&) {
        // Recovery starts from the slot the rule's value would take; for an
        // empty rule that slot holds nothing of this parse, so start at the
        // top instead.
        if (m == 0) sp = e.asp;
        state = e.s_stack[static_cast<size_t>(sp)];
        goto recover;
      }
      if (n <= t.num_entries) return value;
      state = target;
      int asp = e.asp;
      e.s_stack[static_cast<size_t>(sp)] = state;
      e.v_stack[static_cast<size_t>(sp)] = std::move(value);
      e.symb_end_stack[static_cast<size_t>(sp)] = e.symb_end_stack[static_cast<size_t>(asp)];
      if (sp > asp) e.symb_start_stack[static_cast<size_t>(sp)] = e.symb_end_stack[static_cast<size_t>(asp)];
      continue;
    }
  recover:
    if (errflag < 3) {
      errflag = 3;
      for (;;) {
        int s1 = e.s_stack[static_cast<size_t>(sp)];
        int slot;
        if (lookup(t.sindex[s1], ERRCODE, t.tablesize, t.check, slot)) {
          state = t.table[slot];
          error_shift = true;
          goto push;  // SHIFT-RECOVER
        }
        if (sp <= e.stackbase) {
          e.sp = sp;
          throw Parse_error();
        }
        --sp;
      }
    } else {
      if (e.curr_char == 0) {
        e.sp = sp;
        throw Parse_error();
      }
      e.curr_char = -1;
      continue;
    }
  push:
    ++sp;
    if (sp >= e.stacksize) e.grow();
    e.s_stack[static_cast<size_t>(sp)] = state;
    // The error token carries no value; the lookahead keeps its own for the
    // time it is shifted itself.
    if (error_shift) {
      e.v_stack[static_cast<size_t>(sp)] = V{};
      error_shift = false;
    } else {
      e.v_stack[static_cast<size_t>(sp)] = std::move(e.lval);
    }
    e.symb_start_stack[static_cast<size_t>(sp)] = e.symb_start;
    e.symb_end_stack[static_cast<size_t>(sp)] = e.symb_end;
  }
}
}  // namespace detail

// Parses what `lexer` delivers from the start symbol whose entry terminal is
// `start` and returns the value of that symbol.
template <class V, class L>
V yyparse(const tables<V>& t, int start, L& lexer) {
  env<V> e;
  detail::env_guard guard(&e);
  e.stackbase = e.sp + 1;
  e.curr_char = start;
  e.symb_end = lexer.curr_pos();
  try {
    return detail::run(t, e, lexer);
  } catch (...) {
    detail::remember_failure(e.curr_char, t.transl_const, t.num_const, t.transl_block, t.num_block);
    throw;
  }
}

// Positions of the symbols of the reduction running in the newest parse (or
// in the given environment). They fail when no parse is running.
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
