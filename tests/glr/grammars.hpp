// Small hand-written LR tables for the GLR tests and benchmark, built from a
// compact description: productions as "A -> x y", and per state a row of
// "symbol:action" cells. Terminal actions: sN shift to state N, rP reduce by
// production P, sN/rP (any mix) a conflict list in the order written, and
// "*:rP" reduces by P on every terminal the row leaves empty. Nonterminal
// cells give the goto target. Entry symbols are derived from the shifts and
// gotos. Also a default user-action record and lexers to run them with.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/exn.hpp"
#include "tplang/glr/lexerint.hpp"
#include "tplang/glr/parsetables.hpp"
#include "tplang/glr/useract.hpp"

namespace glrtest {

struct Grammar {
  std::vector<std::string> terms;  // terminal 0 is end of input
  std::vector<std::string> prods;  // production 0 is the final one
  std::vector<std::string> rows;   // one per state
  std::vector<int> ordinals;       // empty: identity
};

inline void put32(std::string& out, int32_t v) {
  uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i) out.push_back(char((u >> (8 * i)) & 0xff));
}

inline std::string encode(const std::vector<int32_t>& v) {
  std::string s;
  for (int32_t x : v) put32(s, x);
  return s;
}

// The stored (not yet expanded) record.
inline Parsetables::parse_tables describe(const Grammar& g) {
  Parsetables::parse_tables t;
  std::map<std::string, int> term, nt;
  for (size_t i = 0; i < g.terms.size(); ++i) term[g.terms[i]] = int(i);
  std::vector<std::vector<std::string>> rhs;
  for (const std::string& p : g.prods) {
    std::istringstream in(p);
    std::string lhs, arrow, sym;
    in >> lhs >> arrow;
    if (!nt.count(lhs)) {
      int k = int(nt.size());
      nt[lhs] = k;
      t.nontermNames.push_back(lhs);
    }
    t.lhsIndex.push_back(nt[lhs]);
    std::vector<std::string> r;
    while (in >> sym) r.push_back(sym);
    t.rhsLen.push_back(int(r.size()));
    rhs.push_back(r);
  }
  t.termNames = g.terms;
  t.termCount = t.actionRowLen = int(g.terms.size());
  t.nontermCount = t.gotoRowLen = int(nt.size());
  t.prodCount = int(g.prods.size());
  t.stateCount = int(g.rows.size());
  int n = t.stateCount;
  std::vector<int32_t> actions(size_t(n) * t.termCount, 0);
  std::vector<int32_t> gotos(size_t(n) * t.nontermCount, Parsetables::cNO_GOTO);
  t.stateEntrySymbol.assign(n, 0);
  auto code = [&](const std::string& a) {
    int v = std::stoi(a.substr(1));
    if (a[0] == 's') {
      return v + 1;
    }
    if (a[0] == 'r') return -(v + 1);
    throw std::runtime_error("bad action " + a);
  };
  auto enter = [&](int state, int sym) {
    if (t.stateEntrySymbol[state] != 0 && t.stateEntrySymbol[state] != sym)
      throw std::runtime_error("state entered by two symbols");
    t.stateEntrySymbol[state] = sym;
  };
  for (int s = 0; s < n; ++s) {
    std::istringstream in(g.rows[s]);
    std::string cell;
    std::string fallback;
    while (in >> cell) {
      size_t colon = cell.rfind(':');
      std::string sym = cell.substr(0, colon), act = cell.substr(colon + 1);
      if (sym == "*") {
        fallback = act;
        continue;
      }
      if (nt.count(sym) && !term.count(sym)) {
        int target = std::stoi(act);
        gotos[size_t(s) * t.nontermCount + nt[sym]] = target;
        enter(target, -(nt[sym] + 1));
        continue;
      }
      int ti = term.at(sym);
      std::vector<int32_t> alts;
      std::istringstream as(act);
      std::string one;
      while (std::getline(as, one, '/')) {
        alts.push_back(code(one));
        if (one[0] == 's') enter(std::stoi(one.substr(1)), ti + 1);
      }
      int32_t c = alts[0];
      if (alts.size() > 1) {
        c = n + 1 + int32_t(t.ambigLists.size());
        t.ambigLists.push_back(int32_t(alts.size()));
        t.ambigLists.insert(t.ambigLists.end(), alts.begin(), alts.end());
      }
      actions[size_t(s) * t.termCount + ti] = c;
    }
    if (!fallback.empty())
      for (int ti = 0; ti < t.termCount; ++ti)
        if (actions[size_t(s) * t.termCount + ti] == 0)
          actions[size_t(s) * t.termCount + ti] = code(fallback);
  }
  t.ambigListLen = int(t.ambigLists.size());
  if (g.ordinals.empty())
    for (int i = 0; i < t.nontermCount; ++i) t.nontermOrdinal.push_back(i);
  else
    t.nontermOrdinal.assign(g.ordinals.begin(), g.ordinals.end());
  t.encodedActions = encode(actions);
  t.encodedGotos = encode(gotos);
  t.startState = 0;
  t.finalProd = 0;
  return t;
}

inline Parsetables::parse_tables build(const Grammar& g) {
  Parsetables::parse_tables t = describe(g);
  Parsetables::build_table(t);
  return t;
}

// E -> E + E | n, ambiguous; states 1 and 5 reduce on every terminal but the
// conflicting "+" of state 5.
inline Grammar ambiguous_sum() {
  return {{"$", "n", "+"},
          {"S' -> E $", "E -> E + E", "E -> n"},
          {"n:s1 E:2", "*:r2", "$:s3 +:s4", "", "n:s1 E:5", "*:r1 +:s4/r1"},
          {}};
}

// E -> E + E | ( E ) | n, ambiguous.
inline Grammar ambiguous_parens() {
  return {{"$", "n", "+", "(", ")"},
          {"S' -> E $", "E -> E + E", "E -> ( E )", "E -> n"},
          {"n:s1 (:s2 E:3", "*:r3", "n:s1 (:s2 E:4", "$:s5 +:s6", "):s7 +:s6", "",
           "n:s1 (:s2 E:8", "*:r2", "*:r1 +:s6/r1"},
          {}};
}

// E -> E + T | T ; T -> n | ( E ), conflict-free.
inline Grammar expr() {
  return {{"$", "n", "+", "(", ")"},
          {"S' -> E $", "E -> E + T", "E -> T", "T -> n", "T -> ( E )"},
          {"n:s1 (:s2 E:3 T:4", "*:r3", "n:s1 (:s2 E:5 T:4", "$:s6 +:s7", "*:r2", "):s8 +:s7",
           "", "n:s1 (:s2 T:9", "*:r4", "*:r1"},
          {}};
}

// L -> n L | n, right-recursive (the stack grows with the list); "x" is a
// terminal no state accepts.
inline Grammar right_list() {
  return {{"$", "n", "x"},
          {"S' -> L $", "L -> n L", "L -> n"},
          {"n:s1 L:2", "n:s1 $:r2 L:3", "$:s4", "*:r1", ""},
          {}};
}

// S -> A | B ; A -> n ; B -> n: a reduce/reduce conflict on end of input.
inline Grammar two_readings(std::vector<int> ordinals = {}, bool bFirst = false) {
  return {{"$", "n"},
          {"S' -> S $", "S -> A", "S -> B", "A -> n", "B -> n"},
          {"n:s1 S:2 A:3 B:4", bFirst ? "$:r4/r3" : "$:r3/r4", "$:s5", "$:r1", "$:r2", ""},
          std::move(ordinals)};
}

// The user actions of a small arithmetic grammar over integer values
// (production 0 and 5, 6 give values[0]; 1-4 give values[0] + - * /
// values[2], wrapping; 7 gives values[1]), duplicates that return their
// argument, deallocators that do nothing, a merge that keeps the value on the
// link, a keep that always answers true, and "TODO" for every text.
inline Useract::tUserActions defaultUserActions() {
  using Useract::sval_t;
  auto arith = [](int op, sval_t a, sval_t b) -> sval_t {
    switch (op) {
      case 1: return a + b;
      case 2: return a - b;
      case 3: return a * b;
      default: {
        std::intptr_t x = Useract::int_of_sval(a), y = Useract::int_of_sval(b);
        if (y == 0) throw Exn("Division_by_zero");
        if (y == -1) return sval_t(0) - a;
        return Useract::sval_of_int(x / y);
      }
    }
  };
  Useract::tUserActions u;
  u.reductionAction = [arith](int prod, sval_t* v) -> sval_t {
    switch (prod) {
      case 0: case 5: case 6: return v[0];
      case 1: case 2: case 3: case 4: return arith(prod, v[0], v[2]);
      case 7: return v[1];
      default: throw Failure("bad production index");
    }
  };
  u.duplicateTerminalValue = [](int, sval_t v) { return v; };
  u.duplicateNontermValue = [](int, sval_t v) { return v; };
  u.deallocateTerminalValue = [](int, sval_t) {};
  u.deallocateNontermValue = [](int, sval_t) {};
  u.mergeAlternativeParses = [](int, sval_t onLink, sval_t) { return onLink; };
  u.keepNontermValue = [](int, sval_t) { return true; };
  u.terminalDescription = [](int, sval_t) { return std::string("TODO"); };
  u.nonterminalDescription = [](int, sval_t) { return std::string("TODO"); };
  u.terminalName = [](int) { return std::string("TODO"); };
  u.nonterminalName = [](int) { return std::string("TODO"); };
  return u;
}

// A lexer over a list of tokens, each with its value; end of input follows.
class VecLexer : public Lexerint::tLexerInt {
 public:
  VecLexer(std::vector<std::string> names, std::vector<std::pair<int, Useract::sval_t>> toks,
           Useract::sval_t eofValue = 0)
      : names_(std::move(names)), toks_(std::move(toks)), eof_(eofValue) {
    getToken();
  }
  void getToken() override {
    if (pos_ < toks_.size()) {
      tokType = toks_[pos_].first;
      sval = toks_[pos_].second;
      ++pos_;
    } else {
      tokType = 0;
      sval = eof_;
      ++pos_;
    }
  }
  std::string tokenDesc() override { return "'" + names_.at(size_t(tokType)) + "'"; }
  std::string tokenKindDesc(int kind) override { return names_.at(size_t(kind)); }
  size_t reads() const { return pos_; }

 private:
  std::vector<std::string> names_;
  std::vector<std::pair<int, Useract::sval_t>> toks_;
  Useract::sval_t eof_;
  size_t pos_ = 0;
};

// A lexer over one byte per token: 'n' '+' '(' ')' as terminals 1-4 of the
// expression grammars; the value of every token is its offset.
class ByteLexer : public Lexerint::tLexerInt {
 public:
  explicit ByteLexer(std::string_view text) : text_(text) { getToken(); }
  void getToken() override {
    if (pos_ >= text_.size()) {
      tokType = 0;
      sval = 0;
      return;
    }
    switch (text_[pos_]) {
      case 'n': tokType = 1; break;
      case '+': tokType = 2; break;
      case '(': tokType = 3; break;
      case ')': tokType = 4; break;
      default: throw std::runtime_error("bad byte");
    }
    sval = Useract::sval_t(pos_++);
  }
  std::string tokenDesc() override { return "token"; }
  std::string tokenKindDesc(int kind) override { return std::to_string(kind); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Runs f on a thread with a small native stack, so that recursion in
// proportion to the input shows up as a crash even on short inputs.
inline void run_on_small_stack(const std::function<void()>& f, size_t bytes = 512 * 1024) {
  struct ctx {
    const std::function<void()>* f;
    std::exception_ptr err;
  } c{&f, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t th;
  auto body = [](void* p) -> void* {
    auto* c = static_cast<ctx*>(p);
    try {
      (*c->f)();
    } catch (...) {
      c->err = std::current_exception();
    }
    return nullptr;
  };
  if (pthread_create(&th, &attr, body, &c) != 0) throw std::runtime_error("pthread_create");
  pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
  if (c.err) std::rethrow_exception(c.err);
}

}  // namespace glrtest
