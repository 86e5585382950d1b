/*
 * Supplies default user actions that evaluate integer arithmetic directly in the semantic values.
 * Since a value is the number itself and owns nothing, duplicating returns it unchanged and
 * releasing does nothing. Productions 1 to 4 go through arith, and the other valid ones pass one
 * operand on.
 */
#include "tplang/glr/useract.hpp"

#include "core/exn.hpp"

namespace Useract {

namespace {
// Wrapping arithmetic on the handle's integer reading (no signed overflow).
sval_t arith(int op, sval_t a, sval_t b) {
  switch (op) {
    case 1: return a + b;
    case 2: return a - b;
    case 3: return a * b;
    default: {
      std::intptr_t x = int_of_sval(a), y = int_of_sval(b);
      if (y == 0) throw Exn("Division_by_zero");
      // The minimum integer divided by -1 would overflow, so this negates with wrapping and yields
      // the minimum again.
      if (y == -1) return sval_t(0) - a;
      // Truncates toward zero: -7 / 2 gives -3.
      return sval_of_int(x / y);
    }
  }
}
}  // namespace

tUserActions defaultUserActions() {
  tUserActions u;
  u.reductionAction = [](int prod, sval_t* v) -> sval_t {
    switch (prod) {
      case 0: case 5: case 6: return v[0];
      // The production number doubles as the operator code; v[1] is skipped.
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

}  // namespace Useract
