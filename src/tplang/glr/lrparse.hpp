// A plain deterministic LR driver over the GLR tables, for grammars whose
// tables hold no conflicts. Each call of `parse` runs on its own stacks, so a
// reduction may start another parse.
#pragma once

#include <functional>
#include <vector>

#include "tplang/glr/lexerint.hpp"
#include "tplang/glr/parsetables.hpp"
#include "tplang/glr/useract.hpp"

namespace Lrparse {

using reduce_fn = std::function<Useract::sval_t(int prod, Useract::sval_t* values)>;

// The state and value stacks of one parse.
class tLrStacks {
 public:
  tLrStacks() { reInit(); }
  // Fresh stacks of capacity 10, length 0.
  void reInit();
  // Doubles both stacks when full, then stores the pair on top.
  void pushStateSval(int state, Useract::sval_t value);
  int topState() const;
  int length() const { return len_; }
  int capacity() const { return int(states_.size()); }
  int stateAt(int i) const { return states_.at(i); }
  Useract::sval_t svalAt(int i) const { return svals_.at(i); }
  // The values from index i to the top, contiguous.
  const Useract::sval_t* svalsFrom(int i) const { return svals_.data() + i; }
  // Pops n entries (n <= length).
  void pop(int n);

 private:
  std::vector<int> states_;
  std::vector<Useract::sval_t> svals_;
  int len_ = 0;
};

// Parses the lexer's tokens (the lexer is primed) and returns the value of
// the final production's reduction. Shifting end of input completes the
// parse; reductions still due before it are performed first. Errors: an
// error entry prints "parse error in state %d\n" on standard output and
// fails with "parse error"; a conflict cell fails with "bad action code"; a
// missing goto fails with "bad goto code".
Useract::sval_t parse(Lexerint::tLexerInt& lexer, const Parsetables::parse_tables& tables,
                      const reduce_fn& reduce);

}  // namespace Lrparse
