// LR(0) automaton, LALR(1) lookaheads by the relations of DeRemer and
// Pennello (reads, includes, lookback), and conflict resolution with
// precedence and associativity. States are numbered in the order they are
// discovered, symbols in the order they follow the dot, so the numbering
// depends on the grammar only.
#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <set>

#include "grammar.hpp"

namespace lrgen {

namespace {

using bitset = std::vector<uint64_t>;

// Bit i sits in word i / 64 at position i % 64, so terminal 70 is bit 6 of word 1. The set must
// already be long enough, since nothing here grows it.
void set_bit(bitset& b, int i) { b[static_cast<size_t>(i) / 64] |= uint64_t{1} << (i % 64); }
bool test_bit(const bitset& b, int i) { return (b[static_cast<size_t>(i) / 64] >> (i % 64)) & 1; }
// The loop runs over a's words, so b must have at least as many; in this file the sets all have
// the same number of words.
void unite(bitset& a, const bitset& b) {
  for (size_t i = 0; i < a.size(); ++i) a[i] |= b[i];
}

// The digraph algorithm: F[x] := F'[x] united with F[y] for every y reachable
// from x through R.
void digraph(const std::vector<std::vector<int>>& rel, std::vector<bitset>& f) {
  size_t n = rel.size();
  // A mark of 0 means not visited, INT_MAX means finished, and any other value is the lowest stack
  // depth known to be reachable from the node.
  std::vector<int> mark(n, 0);
  std::vector<int> stack;
  std::function<void(int)> traverse = [&](int x) {
    stack.push_back(x);
    int d = static_cast<int>(stack.size());
    mark[static_cast<size_t>(x)] = d;
    for (int y : rel[static_cast<size_t>(x)]) {
      if (mark[static_cast<size_t>(y)] == 0) traverse(y);
      // A finished y is marked INT_MAX, so the minimum ignores it and only its set is taken over.
      // A y still on the stack lowers x's mark, which shows that x belongs to a cycle begun
      // further down.
      mark[static_cast<size_t>(x)] = std::min(mark[static_cast<size_t>(x)], mark[static_cast<size_t>(y)]);
      unite(f[static_cast<size_t>(x)], f[static_cast<size_t>(y)]);
    }
    // An unchanged mark makes x the root of a strongly connected component whose members are the
    // stack entries from x upwards. They all reach each other, so each gets a copy of x's
    // completed set. With 0 -> 1 -> 0, node 1 ends with mark 1 and stays on the stack until node 0
    // hands it the result.
    if (mark[static_cast<size_t>(x)] == d) {
      for (;;) {
        int top = stack.back();
        stack.pop_back();
        mark[static_cast<size_t>(top)] = INT_MAX;
        if (top == x) break;
        f[static_cast<size_t>(top)] = f[static_cast<size_t>(x)];
      }
    }
  };
  for (size_t x = 0; x < n; ++x)
    if (mark[x] == 0) traverse(static_cast<int>(x));
}

std::string sym_name(const grammar& g, int sym) {
  return g.is_term(sym) ? g.term_names[static_cast<size_t>(sym)] : g.nt_names[static_cast<size_t>(g.nt(sym))];
}

// The left side is already a nonterminal number and indexes nt_names directly, while right-hand
// symbols share one numbering with the terminals and go through sym_name.
std::string rule_text(const grammar& g, int r) {
  const rule& ru = g.rules[static_cast<size_t>(r)];
  std::string s = "rule " + std::to_string(r) + " (" + g.nt_names[static_cast<size_t>(ru.lhs)] + " ->";
  if (ru.rhs.empty()) s += " (empty)";
  for (int x : ru.rhs) {
    s += ' ';
    s += sym_name(g, x);
  }
  return s + ")";
}

std::string item_text(const grammar& g, int r, int dot) {
  const rule& ru = g.rules[static_cast<size_t>(r)];
  std::string s = g.nt_names[static_cast<size_t>(ru.lhs)] + " ->";
  // The loop takes one step past the last symbol so that a dot at the end is printed too: dot 1 in
  // A -> b gives "A -> b .", and an empty rule gives "A -> .".
  for (size_t i = 0; i <= ru.rhs.size(); ++i) {
    if (static_cast<int>(i) == dot) s += " .";
    if (i < ru.rhs.size()) {
      s += ' ';
      s += sym_name(g, ru.rhs[i]);
    }
  }
  return s;
}

}  // namespace

// Numbers are handed out in a fixed order: terminals first, because nonterminal symbols are offset
// by nterms, then nonterminals, then rules. Any failure throws with the grammar's path and a line.
grammar augment(const grammar_file& gf, bool glr) {
  grammar g;
  auto fail = [&](int line, const std::string& msg) -> void {
    throw error(gf.path + ":" + std::to_string(line) + ": " + msg);
  };
  // User nonterminals are numbered by the first rule that defines them, so further rules for the
  // same name reuse its number.
  std::map<std::string, int> ntindex;
  std::vector<std::string> user_nts;
  for (auto& r : gf.rules)
    if (!ntindex.count(r.lhs)) {
      ntindex[r.lhs] = static_cast<int>(user_nts.size());
      user_nts.push_back(r.lhs);
    }
  for (auto& [name, type] : gf.nt_types)
    if (!ntindex.count(name)) fail(1, "%type names " + name + ", which has no rules");
  std::vector<std::string> starts = gf.starts;
  if (starts.empty()) starts.push_back(gf.rules[0].lhs);
  for (auto& s : starts)
    if (!ntindex.count(s)) fail(1, "start symbol " + s + " has no rules");
  if (glr && starts.size() != 1) fail(1, "a GLR grammar has exactly one start symbol");
  if (glr && gf.tokens.empty()) fail(1, "a GLR grammar declares its end-of-input token first");
  // Entry terminals keep their own numbers as token codes in emit_yacc, where error has code 256,
  // so entries must stay within 1..255.
  if (!glr && starts.size() > 255) fail(1, "too many start symbols");

  std::map<std::string, int> tokindex;
  for (size_t j = 0; j < gf.tokens.size(); ++j) tokindex[gf.tokens[j].name] = static_cast<int>(j);
  // The end-of-input token is terminal 0 in both layouts; in the GLR layout
  // it defaults to the first token declared.
  int eof = gf.eof_token.empty() ? (glr ? 0 : -1) : tokindex[gf.eof_token];
  g.token_term.assign(gf.tokens.size(), -1);
  if (!glr) {
    // With two start symbols the yacc terminals are 0 for the end, 1 and 2 for the entries, 3 for
    // error, and declared tokens from 4. The mapping to token codes in emit_yacc depends on this
    // order.
    g.term_names.push_back(eof >= 0 ? gf.tokens[static_cast<size_t>(eof)].name : "$end");
    for (auto& s : starts) g.term_names.push_back("$entry_" + s);
    g.nentries = static_cast<int>(starts.size());
    g.error_term = static_cast<int>(g.term_names.size());
    g.term_names.push_back("error");
  } else {
    g.term_names.push_back(gf.tokens[static_cast<size_t>(eof)].name);
  }
  if (eof >= 0) g.token_term[static_cast<size_t>(eof)] = 0;
  for (size_t j = 0; j < gf.tokens.size(); ++j) {
    // The end token already holds terminal 0, and a second number would leave a terminal that no
    // rule mentions.
    if (static_cast<int>(j) == eof) continue;
    g.token_term[j] = static_cast<int>(g.term_names.size());
    g.term_names.push_back(gf.tokens[j].name);
  }
  if (!glr && eof < 0)
    for (auto& rd : gf.rules)
      for (auto& name : rd.rhs)
        if (name == "error")
          fail(rd.line, "a grammar that uses the error token names its end-of-input token with %eof");
  g.nterms = static_cast<int>(g.term_names.size());
  g.term_prec.assign(static_cast<size_t>(g.nterms), 0);
  g.term_assoc.assign(static_cast<size_t>(g.nterms), assoc::none);
  for (size_t j = 0; j < gf.tokens.size(); ++j) {
    g.term_prec[static_cast<size_t>(g.token_term[j])] = gf.tokens[j].prec;
    g.term_assoc[static_cast<size_t>(g.token_term[j])] = gf.tokens[j].as;
  }

  int nt_off;
  // Generated nonterminals come first, so a user nonterminal's number is its index in user_nts
  // plus nt_off.
  if (!glr) {
    g.nt_names = {"$accept", "%entry%"};
    nt_off = 2;
  } else {
    g.nt_names = {"__EarlyStartSymbol"};
    nt_off = 1;
  }
  for (auto& n : user_nts) {
    g.user_nt.push_back(static_cast<int>(g.nt_names.size()));
    g.nt_names.push_back(n);
  }
  g.nnonterms = static_cast<int>(g.nt_names.size());
  auto ntsym = [&](int ntnum) { return g.nterms + ntnum; };
  for (auto& s : starts) g.start_nts.push_back(nt_off + ntindex[s]);

  if (!glr) {
    // The left side is a nonterminal number but the right side holds symbol numbers, so the
    // trailing 0 is the end-of-input terminal, not nonterminal 0.
    g.rules.push_back({0, {ntsym(1), 0}, 0, assoc::none, -1});
    for (size_t i = 0; i < starts.size(); ++i)
      g.rules.push_back({1, {static_cast<int>(i) + 1, ntsym(g.start_nts[i])}, 0, assoc::none, -1});
  } else {
    g.rules.push_back({0, {ntsym(g.start_nts[0]), 0}, 0, assoc::none, -1});
  }
  // From here on, rule first_user_rule + i comes from gf.rules[i]. With two yacc start symbols the
  // first is rule 3, after the accept rule and two entry rules.
  g.first_user_rule = static_cast<int>(g.rules.size());
  for (size_t ri = 0; ri < gf.rules.size(); ++ri) {
    const rule_decl& rd = gf.rules[ri];
    rule ru;
    ru.lhs = nt_off + ntindex[rd.lhs];
    ru.src = static_cast<int>(ri);
    for (auto& name : rd.rhs) {
      // Names are looked up as error, then as a token, then as a nonterminal, so a name that is
      // both token and nonterminal means the token.
      if (name == "error") {
        if (glr) fail(rd.line, "the error token is not available in a GLR grammar");
        ru.rhs.push_back(g.error_term);
      } else if (auto t = tokindex.find(name); t != tokindex.end()) {
        ru.rhs.push_back(g.token_term[static_cast<size_t>(t->second)]);
      } else if (auto n = ntindex.find(name); n != ntindex.end()) {
        ru.rhs.push_back(ntsym(nt_off + n->second));
      } else {
        fail(rd.line, "symbol " + name + " is used but is not defined");
      }
    }
    if (!rd.prec_token.empty()) {
      const token_decl& t = gf.tokens[static_cast<size_t>(tokindex[rd.prec_token])];
      if (!t.prec) fail(rd.line, "%prec " + t.name + ": the token has no precedence");
      ru.prec = t.prec;
      ru.as = t.as;
    } else {
      // Each terminal overwrites the one before, so the rule takes the precedence of its last
      // terminal, even when that is 0. A rule without terminals keeps 0 and takes no part in
      // precedence resolution.
      for (int x : ru.rhs)
        if (x < g.nterms) {
          ru.prec = g.term_prec[static_cast<size_t>(x)];
          ru.as = g.term_assoc[static_cast<size_t>(x)];
        }
    }
    g.rules.push_back(std::move(ru));
  }
  g.rules_of.assign(static_cast<size_t>(g.nnonterms), {});
  for (size_t r = 0; r < g.rules.size(); ++r)
    g.rules_of[static_cast<size_t>(g.rules[r].lhs)].push_back(static_cast<int>(r));
  return g;
}

// Repeats passes over the rules until one adds nothing. An empty right side passes at once; for A
// -> B C, A follows in the pass that finds both B and C already set. Entries only turn from false
// to true, so the loop ends.
std::vector<bool> nullable_nonterms(const grammar& g) {
  std::vector<bool> nullable(static_cast<size_t>(g.nnonterms), false);
  for (bool changed = true; changed;) {
    changed = false;
    for (auto& r : g.rules) {
      if (nullable[static_cast<size_t>(r.lhs)]) continue;
      bool all = true;
      for (int x : r.rhs)
        if (g.is_term(x) || !nullable[static_cast<size_t>(g.nt(x))]) {
          all = false;
          break;
        }
      if (all) {
        nullable[static_cast<size_t>(r.lhs)] = true;
        changed = true;
      }
    }
  }
  return nullable;
}

// Works in stages that each need the one before: states and gotos, numbered nonterminal
// transitions, the reads sets, the includes sets, and then the actions chosen from the lookaheads.
automaton build_automaton(const grammar& g, bool glr) {
  automaton a;
  const size_t NT = static_cast<size_t>(g.nterms);
  const size_t NN = static_cast<size_t>(g.nnonterms);
  std::vector<bool> nullable = nullable_nonterms(g);
  auto rlen = [&](int r) { return static_cast<int>(g.rules[static_cast<size_t>(r)].rhs.size()); };

  // LR(0) states.
  using item = std::pair<int, int>;
  std::map<std::vector<item>, int> index;
  std::vector<std::vector<item>> closures;
  a.kernels.push_back({{0, 0}});
  a.entry_symbol.push_back(-1);
  index[a.kernels[0]] = 0;
  // The kernel list grows while it is walked, so this loop ends once no state leads to a new one.
  for (size_t s = 0; s < a.kernels.size(); ++s) {
    std::vector<item> c = a.kernels[s];
    std::vector<bool> added(NN, false);
    for (size_t i = 0; i < c.size(); ++i) {
      // The item is copied out because the push_back below may reallocate c. The index loop also
      // picks up items added during the walk, which completes the closure.
      auto [r, d] = c[i];
      if (d >= rlen(r)) continue;
      int x = g.rules[static_cast<size_t>(r)].rhs[static_cast<size_t>(d)];
      if (g.is_term(x) || added[static_cast<size_t>(g.nt(x))]) continue;
      added[static_cast<size_t>(g.nt(x))] = true;
      for (int r2 : g.rules_of[static_cast<size_t>(g.nt(x))]) c.push_back({r2, 0});
    }
    // The map would yield symbols in numeric order; syms keeps the order in which they first
    // follow a dot, and that order decides the state numbers.
    std::vector<int> syms;
    std::map<int, std::vector<item>> next;
    for (auto [r, d] : c) {
      if (d >= rlen(r)) continue;
      int x = g.rules[static_cast<size_t>(r)].rhs[static_cast<size_t>(d)];
      auto& v = next[x];
      if (v.empty()) syms.push_back(x);
      v.push_back({r, d + 1});
    }
    a.term_goto.emplace_back(NT, -1);
    a.nt_goto.emplace_back(NN, -1);
    for (int x : syms) {
      auto k = next[x];
      // Sorting gives equal item sets the same key, whatever order their items were found in.
      // Without it one state could be created twice.
      std::sort(k.begin(), k.end());
      auto [it, fresh] = index.try_emplace(k, static_cast<int>(a.kernels.size()));
      if (fresh) {
        // Kernels and entry_symbol grow together, so both are indexed by state. All items of a
        // kernel moved over the same symbol x, so one entry per state is enough.
        a.kernels.push_back(k);
        a.entry_symbol.push_back(x);
      }
      if (g.is_term(x)) a.term_goto[s][static_cast<size_t>(x)] = it->second;
      else a.nt_goto[s][static_cast<size_t>(g.nt(x))] = it->second;
    }
    // Closures are kept for the action stage because a reduction by an empty rule has its dot at 0
    // and does not show up in the kernel of the state after a shift.
    closures.push_back(std::move(c));
  }
  a.nstates = static_cast<int>(a.kernels.size());
  const size_t NS = static_cast<size_t>(a.nstates);
  // State numbers end up in the 16-bit tables of emit_yacc, whose largest value is 32767.
  if (a.nstates > 32000) throw error("too many states");

  // Nonterminal transitions.
  std::vector<std::pair<int, int>> trans;
  // Gives the transition number for a state and nonterminal, or -1 when there is none, so the
  // relations below can be lists of plain indices.
  std::vector<std::vector<int>> trans_of(NS, std::vector<int>(NN, -1));
  for (size_t s = 0; s < NS; ++s)
    for (size_t A = 0; A < NN; ++A)
      if (a.nt_goto[s][A] >= 0) {
        trans_of[s][A] = static_cast<int>(trans.size());
        trans.push_back({static_cast<int>(s), static_cast<int>(A)});
      }
  const size_t NX = trans.size();
  const size_t words = (NT + 63) / 64;

  // Direct reads, then reads through nullable nonterminals.
  std::vector<bitset> F(NX, bitset(words, 0));
  std::vector<std::vector<int>> reads(NX);
  for (size_t x = 0; x < NX; ++x) {
    // r is the state reached by the transition. The terminals it can shift are those that may
    // directly follow the nonterminal.
    int r = a.nt_goto[static_cast<size_t>(trans[x].first)][static_cast<size_t>(trans[x].second)];
    for (size_t t = 0; t < NT; ++t)
      if (a.term_goto[static_cast<size_t>(r)][t] >= 0) set_bit(F[x], static_cast<int>(t));
    for (size_t C = 0; C < NN; ++C)
      if (nullable[C] && a.nt_goto[static_cast<size_t>(r)][C] >= 0)
        reads[x].push_back(trans_of[static_cast<size_t>(r)][C]);
  }
  // This must finish before the includes pass, which starts from these sets and extends them in
  // place.
  digraph(reads, F);

  // includes and lookback.
  std::vector<std::vector<int>> includes(NX);
  std::map<std::pair<int, int>, std::vector<int>> lookback;
  for (size_t x = 0; x < NX; ++x) {
    int p0 = trans[x].first;
    int B = trans[x].second;
    for (int r : g.rules_of[static_cast<size_t>(B)]) {
      const auto& rhs = g.rules[static_cast<size_t>(r)].rhs;
      // Walks the rule's right side from the state where B is expected. The closure of that state
      // holds B's rules with the dot at 0, so each goto on the way exists.
      int q = p0;
      for (size_t i = 0; i < rhs.size(); ++i) {
        int X = rhs[i];
        if (!g.is_term(X)) {
          bool rest = true;
          for (size_t j = i + 1; j < rhs.size() && rest; ++j)
            rest = !g.is_term(rhs[j]) && nullable[static_cast<size_t>(g.nt(rhs[j]))];
          // If everything after X can be empty, whatever follows B in p0 can also follow X in q,
          // so the transition on X includes the one on B. This uses q as it is before the step
          // over X.
          if (rest) includes[static_cast<size_t>(trans_of[static_cast<size_t>(q)][static_cast<size_t>(g.nt(X))])].push_back(static_cast<int>(x));
          q = a.nt_goto[static_cast<size_t>(q)][static_cast<size_t>(g.nt(X))];
        } else {
          q = a.term_goto[static_cast<size_t>(q)][static_cast<size_t>(X)];
        }
      }
      // q is now the state where the rule is complete, and reducing there returns to p0 and takes
      // transition x. For an empty rule q is still p0.
      lookback[{q, r}].push_back(static_cast<int>(x));
    }
  }
  digraph(includes, F);

  // Actions.
  std::string& rep = a.report;
  a.actions.assign(NS, std::vector<action>(NT));
  std::vector<int> conflicted;
  for (size_t s = 0; s < NS; ++s) {
    std::vector<std::vector<int>> reds(NT);
    for (auto [r, d] : closures[s]) {
      if (d != rlen(r)) continue;
      // Rule 0 has no entry, since no transition is made on its left side; its completed item
      // therefore yields no reduce action.
      auto lb = lookback.find({static_cast<int>(s), r});
      if (lb == lookback.end()) continue;
      bitset la(words, 0);
      // One state may be reached by the same rule from several origins, and LALR(1) merges the
      // lookaheads of all of them.
      for (int x : lb->second) unite(la, F[static_cast<size_t>(x)]);
      for (size_t t = 0; t < NT; ++t)
        if (test_bit(la, static_cast<int>(t))) reds[t].push_back(r);
    }
    bool has_conflict = false;
    std::string sname = "State " + std::to_string(s);
    for (size_t t = 0; t < NT; ++t) {
      auto& rs = reds[t];
      // Sorting puts the lowest rule number first, so the rule written earliest in the grammar
      // wins a reduce/reduce conflict.
      std::sort(rs.begin(), rs.end());
      rs.erase(std::unique(rs.begin(), rs.end()), rs.end());
      int sh = a.term_goto[s][t];
      action& ac = a.actions[s][t];
      const std::string& tn = g.term_names[t];
      if (rs.size() >= 2) {
        has_conflict = true;
        // Each rule beyond the chosen one counts, so three rules competing on one terminal add two
        // conflicts.
        a.rr_conflicts += static_cast<int>(rs.size()) - 1;
        rep += sname + ": reduce/reduce conflict on " + tn + " between";
        for (size_t i = 0; i < rs.size(); ++i) rep += (i ? " and " : " ") + rule_text(g, rs[i]);
        rep += "; chose " + rule_text(g, rs[0]) + "\n";
      }
      if (rs.empty()) {
        if (sh >= 0) ac = {act_kind::shift, sh, {}, false};
        continue;
      }
      // Only the lowest-numbered rule is weighed against a shift, even when several rules compete
      // for the terminal.
      int r = rs[0];
      if (sh < 0) {
        ac = {act_kind::reduce, r, {}, false};
        continue;
      }
      const rule& ru = g.rules[static_cast<size_t>(r)];
      int tp = g.term_prec[t];
      std::string between = " on " + tn + " between shift (to state " + std::to_string(sh) + ") and " + rule_text(g, r);
      // Precedence decides only when both sides have one. With '+' left at 1 and '*' at 2, after
      // expr '+' expr a '*' shifts because 2 > 1, while a '+' ties and reduces because the rule is
      // left associative.
      if (ru.prec && tp) {
        if (tp > ru.prec || (tp == ru.prec && ru.as == assoc::right)) {
          ac = {act_kind::shift, sh, {}, false};
          rep += sname + ": precedence" + between + ": shift (" +
                 (tp > ru.prec ? std::string("higher precedence") : std::string("right associative")) + ")\n";
        } else if (tp < ru.prec || ru.as == assoc::left) {
          ac = {act_kind::reduce, r, {}, false};
          rep += sname + ": precedence" + between + ": reduce (" +
                 (tp < ru.prec ? std::string("higher precedence") : std::string("left associative")) + ")\n";
        } else {
          // The flag tells this cell apart from an ordinary empty one: emit_yacc gives no default
          // reduction to a state that has it, as that would reduce where an error is wanted.
          ac = {act_kind::error, 0, {}, true};
          rep += sname + ": precedence" + between + ": error (nonassociative)\n";
        }
        continue;
      }
      // Cells settled by precedence have left the loop body already, so only unresolved ones are
      // counted and compared with the expected numbers in emit_yacc.
      has_conflict = true;
      ++a.sr_conflicts;
      if (glr) {
        // The alternatives are the shift state followed by every competing rule in ascending
        // order; target stays 0 and carries no meaning here.
        ac = {act_kind::conflict, 0, {sh}, false};
        for (int x : rs) ac.alts.push_back(x);
        rep += sname + ": shift/reduce conflict" + between + "; both kept\n";
      } else {
        ac = {act_kind::shift, sh, {}, false};
        rep += sname + ": shift/reduce conflict" + between + "; chose shift\n";
      }
    }
    if (has_conflict) conflicted.push_back(static_cast<int>(s));
  }
  // The item listings come after the messages of all states. They show kernel items only, without
  // those the closure adds.
  for (int s : conflicted) {
    rep += "\nState " + std::to_string(s) + ":\n";
    for (auto [r, d] : a.kernels[static_cast<size_t>(s)]) {
      rep += "  ";
      rep += item_text(g, r, d);
      rep += '\n';
    }
  }
  return a;
}

}  // namespace lrgen
