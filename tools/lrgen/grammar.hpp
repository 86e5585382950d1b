// lrgen: the grammar as read from a grammar file, the LALR(1) automaton built
// from it, and the two table emitters.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace lrgen {

// A failure that names the grammar file and line.
struct error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class assoc { none, left, right, nonassoc };

struct token_decl {
  std::string name;
  std::string type;  // empty: the token carries no value
  int prec = 0;      // 0: no precedence
  assoc as = assoc::none;
  int line = 0;
};

struct rule_decl {
  std::string lhs;
  std::vector<std::string> rhs;
  std::string prec_token;  // from %prec, empty when absent
  std::string action;      // C++ code between the braces; empty: none
  bool has_action = false;
  int line = 0;
  int action_line = 0;
};

struct grammar_file {
  std::string path;
  std::string ns;
  std::string header_code;
  std::string prologue;
  std::string trailer;
  int prologue_line = 0;
  int header_line = 0;
  int trailer_line = 0;
  std::string error_function = "Util::parse_error";
  std::vector<token_decl> tokens;             // declaration order
  std::map<std::string, std::string> nt_types;  // %type
  std::vector<std::string> starts;
  std::string eof_token;  // %eof: the token that ends the input (terminal 0)
  bool locations = false;  // %locations: keep positions even if no action names them
  int expect_sr = 0;
  int expect_rr = 0;
  // %expect-size: the GLR tables' terminal, nonterminal and production
  // counts (-1: not declared); %max-rhs: the longest right-hand side.
  int expect_terms = -1;
  int expect_nonterms = -1;
  int expect_prods = -1;
  int max_rhs = -1;
  std::vector<rule_decl> rules;
};

grammar_file read_grammar(const std::string& path);

// Whether the quote at s[i] is a digit separator (1'000, 0xff'ff) rather than
// the start of a character literal (u8'a'): it stands between two digits of
// a number, that is a run of letters, digits, '.' and quotes that begins
// with a digit.
inline bool digit_separator_at(const std::string& s, size_t i) {
  auto alnum = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  if (i == 0 || i + 1 >= s.size() || !alnum(s[i - 1]) || !hex(s[i + 1])) return false;
  size_t b = i;
  while (b > 0 && (alnum(s[b - 1]) || s[b - 1] == '_' || s[b - 1] == '.' || s[b - 1] == '\'')) --b;
  return s[b] >= '0' && s[b] <= '9';
}

// The augmented grammar over internal symbol numbers: terminals 0..nterms-1,
// nonterminals nterms..nterms+nnonterms-1.
struct rule {
  int lhs;                // nonterminal number (0-based among nonterminals)
  std::vector<int> rhs;   // symbol numbers
  int prec = 0;
  assoc as = assoc::none;
  int src = -1;           // index in grammar_file::rules, -1 for generated rules
};

struct grammar {
  int nterms = 0;
  int nnonterms = 0;
  std::vector<std::string> term_names;
  std::vector<std::string> nt_names;
  std::vector<int> term_prec;
  std::vector<assoc> term_assoc;
  std::vector<rule> rules;
  std::vector<std::vector<int>> rules_of;  // per nonterminal, in rule order
  std::vector<int> token_term;             // declared token -> terminal
  std::vector<int> user_nt;                // nonterminals defined by the file, in order
  std::vector<int> start_nts;              // per start symbol: its nonterminal
  int first_user_rule = 0;                 // rules of the file follow in file order
  int error_term = -1;                     // the error token, -1 when absent
  int nentries = 0;                        // entry terminals 1..nentries (yacc)
  bool is_term(int sym) const { return sym < nterms; }
  int nt(int sym) const { return sym - nterms; }
};

enum class act_kind { error, shift, reduce, conflict };

struct action {
  act_kind kind = act_kind::error;
  int target = 0;             // state for shift, rule for reduce
  std::vector<int> alts;      // conflict: the shift state then the reduce rules
  bool explicit_error = false;  // made an error by %nonassoc
};

struct automaton {
  int nstates = 0;
  std::vector<std::vector<std::pair<int, int>>> kernels;  // (rule, dot)
  std::vector<int> entry_symbol;                            // -1 for state 0
  std::vector<std::vector<int>> term_goto;                  // [state][term] -> state or -1
  std::vector<std::vector<int>> nt_goto;                    // [state][nt] -> state or -1
  std::vector<std::vector<action>> actions;                 // [state][term]
  int sr_conflicts = 0;
  int rr_conflicts = 0;
  std::string report;
};

// Builds the LR(0) automaton, its LALR(1) lookaheads and the action table.
// In glr mode unresolved shift/reduce cells keep every alternative and a
// reduce/reduce conflict is an error.
// The file's grammar augmented for one back end: for yacc, rule 0 is
// $accept -> %entry% $end and rules 1..k are %entry% -> ENTRYi start_i, with
// terminals $end, the entry terminals, error, then the tokens; for glr, rule
// 0 is __EarlyStartSymbol -> start <first token> and the terminals are the
// tokens in declaration order.
grammar augment(const grammar_file& gf, bool glr);

automaton build_automaton(const grammar& g, bool glr);

std::vector<bool> nullable_nonterms(const grammar& g);

// Emitters write whole files into memory; the caller commits them.
struct output_file {
  std::string path;
  std::string text;
};

std::vector<output_file> emit_yacc(const grammar_file& gf, const std::string& base,
                                   const std::string& ns, std::string& report);
// parts > 1 puts the actions into BASE_act1.cpp ... BASE_act<parts>.cpp, so
// that no one file of a large grammar is slow or heavy to compile.
std::vector<output_file> emit_glr(const grammar_file& gf, const std::string& base,
                                  const std::string& ns, std::string& report, int parts = 1);

}  // namespace lrgen
