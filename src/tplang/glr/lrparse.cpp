#include "tplang/glr/lrparse.hpp"

#include <cstdio>

#include <fmt/printf.h>

#include "core/console.hpp"

namespace Lrparse {

using Useract::sval_t;
namespace Pt = Parsetables;

void tLrStacks::reInit() {
  states_.assign(10, 0);
  svals_.assign(10, 0);
  len_ = 0;
}

void tLrStacks::grow() {
  size_t n = len_ == 0 ? 10 : 2 * size_t(len_);
  states_.resize(n, 0);
  svals_.resize(n, 0);
}

namespace {
[[noreturn]] void parse_error(int state) {
  Console::print(fmt::sprintf("parse error in state %d\n", state));
  throw Failure("parse error");
}
}  // namespace

sval_t parse(Lexerint::tLexerInt& lexer, const Pt::parse_tables& t, const reduce_fn& reduce) {
  const Pt::table_view tv(t);
  tLrStacks st;
  st.pushStateSval(t.startState, 0);
  // Runs production p over the top rhsLen values, then pops their entries.
  auto runReduction = [&](int p) -> sval_t {
    int len = tv.rhsLen(p);
    if (len < 0 || len >= st.length()) throw Failure("bad action code");
    sval_t v = reduce(p, st.svalsFrom(st.length() - len));
    st.pop(len);
    return v;
  };
  for (;;) {
    int state = st.topState();
    int tok = lexer.getTokType();
    int32_t code = tv.action(state, tok);
    if (tv.isShift(code)) {
      st.pushStateSval(Pt::decodeShift(code), lexer.getSval());
      if (tok == 0) return runReduction(t.finalProd);
      lexer.getToken();
    } else if (Pt::isReduceAction(code)) {
      int p = Pt::decodeReduce(code);
      sval_t v = runReduction(p);
      // Tables that accept by reducing the final production on end of input.
      if (p == t.finalProd) return v;
      int32_t g = tv.gotoEntry(st.topState(), tv.lhsIndex(p));
      if (tv.isMissingGoto(g)) throw Failure("bad goto code");
      st.pushStateSval(Pt::decodeGoto(g), v);
    } else if (Pt::isErrorAction(code)) {
      parse_error(state);
    } else {
      throw Failure("bad action code");
    }
  }
}

}  // namespace Lrparse
