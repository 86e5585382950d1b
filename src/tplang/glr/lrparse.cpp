/*
 * Drives a deterministic LR parse in one loop: the state on top of the stack and the current token
 * select an action cell, which shifts, reduces or fails. A shift pushes the token's value and
 * advances the lexer, while a reduction replaces the right-hand side with one value and leaves the
 * token current for the next round. State and value stacks move in step, so an entry's value
 * belongs to the state at the same index.
 */
#include "tplang/glr/lrparse.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/printf.h>

namespace Lrparse {

using Useract::sval_t;
namespace Pt = Parsetables;

void tLrStacks::reInit() {
  states_.assign(10, 0);
  svals_.assign(10, 0);
  len_ = 0;
}

void tLrStacks::pushStateSval(int state, sval_t value) {
  if (size_t(len_) == states_.size()) {
    size_t n = len_ == 0 ? 10 : 2 * size_t(len_);
    states_.resize(n, 0);
    svals_.resize(n, 0);
  }
  states_[len_] = state;
  svals_[len_] = value;
  ++len_;
}

int tLrStacks::topState() const {
  if (len_ == 0) Pt::index_error();
  return states_[len_ - 1];
}

// Lowers only the length; popped entries stay in the vectors until a later push overwrites them,
// and capacity never shrinks.
void tLrStacks::pop(int n) {
  if (n < 0 || n > len_) Pt::index_error();
  len_ -= n;
}

namespace {
[[noreturn]] void parse_error(int state) {
  std::fputs(fmt::sprintf("parse error in state %d\n", state).c_str(), stdout);
  std::fflush(stdout);
  throw Failure("parse error");
}
}  // namespace

sval_t parse(Lexerint::tLexerInt& lexer, const Pt::parse_tables& t, const reduce_fn& reduce) {
  tLrStacks st;
  st.pushStateSval(t.startState, 0);
  int maxLen = 1;
  for (int32_t len : t.rhsLen) maxLen = std::max(maxLen, int(len));
  std::vector<sval_t> args(size_t(maxLen), 0);
  // Runs production p over the top rhsLen values; they are copied out oldest
  // first before the entries are popped.
  auto runReduction = [&](int p) -> sval_t {
    int len = Pt::getProdInfo_rhsLen(t, p);
    // The bottom entry holds the start state and a placeholder value, so it must survive every
    // reduction: with length 4, at most 3 values may be taken.
    if (len < 0 || len >= st.length()) throw Failure("bad action code");
    std::copy_n(st.svalsFrom(st.length() - len), len, args.begin());
    sval_t v = reduce(p, args.data());
    st.pop(len);
    return v;
  };
  for (;;) {
    int state = st.topState();
    int tok = lexer.getTokType();
    // With 20 states, code 5 shifts to state 4, -3 reduces by production 2, and 21 or more reaches
    // the last branch.
    int32_t code = Pt::getActionEntry(t, state, tok);
    if (Pt::isShiftAction(t, code)) {
      st.pushStateSval(Pt::decodeShift(code), lexer.getSval());
      // Returns before getToken, so the lexer is never advanced past end of input.
      if (tok == 0) return runReduction(t.finalProd);
      lexer.getToken();
    } else if (Pt::isReduceAction(code)) {
      int p = Pt::decodeReduce(code);
      sval_t v = runReduction(p);
      // Tables that accept by reducing the final production on end of input.
      if (p == t.finalProd) return v;
      // runReduction has already popped the right-hand side, so topState here is the state
      // uncovered beneath it.
      int32_t g = Pt::getGotoEntry(t, st.topState(), Pt::getProdInfo_lhsIndex(t, p));
      if (Pt::isMissingGoto(t, g)) throw Failure("bad goto code");
      st.pushStateSval(Pt::decodeGoto(g), v);
    } else if (Pt::isErrorAction(code)) {
      parse_error(state);
    } else {
      throw Failure("bad action code");
    }
  }
}

}  // namespace Lrparse
