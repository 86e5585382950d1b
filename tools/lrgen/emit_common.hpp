// Pieces shared by the two emitters: the value type of a grammar, the
// rewriting of $n / $$ / @n in actions, and text helpers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "grammar.hpp"

namespace lrgen {

// The distinct types of a grammar's values, first seen first; index 0 is
// reserved for "no value" (std::monostate in the yacc back end).
struct value_types {
  std::vector<std::string> types;  // types[0] is ""
  std::vector<int> token_type;     // per declared token: index into types
  std::vector<int> nt_type;        // per nonterminal of the augmented grammar
};

value_types collect_types(const grammar_file& gf, const grammar& g);

// Index into types of symbol sym of g.
int symbol_type(const value_types& vt, const grammar& g, int sym);

// Rewrites an action's code: value(i) renders $i (1-based), result renders $$,
// pos(i) renders @i (0 for @$). Fails naming the grammar line on misuse.
std::string rewrite_action(const grammar_file& gf, const grammar& g, const value_types& vt, int rule,
                           const std::function<std::string(int)>& value,
                           const std::function<std::string(int)>& pos);

// Output text that knows its own line count, for #line directives.
struct text_out {
  std::string text;
  int line = 1;
  text_out& operator<<(const std::string& s);
  // Points the compiler at the grammar file, then back at this output.
  void code_at(const std::string& grammar_path, int grammar_line, const std::string& code,
               const std::string& out_name);
};

std::string c_string(const std::string& s);

template <class T>
std::string int_array(const std::vector<T>& v) {
  std::string s = "{";
  if (v.empty()) return "{0}";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i % 16 == 0) s += "\n   ";
    s += ' ';
    s += std::to_string(v[i]);
    s += ',';
  }
  return s + "\n}";
}

std::string base_name(const std::string& path);

}  // namespace lrgen
