// The user-action record through which the GLR engine learns what to build
// and how to copy and drop semantic values. The engine never looks inside a
// value: it stores it, hands it to the callbacks, duplicates it when one value
// must sit in two places, and releases it when a stack link dies.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Useract {

// A semantic value: an opaque pointer-sized handle. What it stands for (a
// small integer, a pointer into an arena, a counted object) is decided by
// the user actions, which own it, duplicate it and release it.
using sval_t = std::uintptr_t;

inline sval_t sval_of_int(std::intptr_t n) { return static_cast<sval_t>(n); }
inline std::intptr_t int_of_sval(sval_t v) { return static_cast<std::intptr_t>(v); }
template <class T>
inline sval_t sval_of_ptr(T* p) { return reinterpret_cast<sval_t>(p); }
template <class T>
inline T* ptr_of_sval(sval_t v) { return reinterpret_cast<T*>(v); }

// Indices passed to the callbacks are 0-based terminal or nonterminal indices
// (not symbol identifiers).
//
// Ownership: a value handed to `reductionAction` (the right-hand side values)
// belongs to the action from then on; the value it returns belongs to the
// engine. A value passed to a deallocate callback is given back to the user.
// `mergeAlternativeParses` receives both values and returns the one to keep
// (it disposes of the other). When `keepNontermValue` answers false the engine
// drops the value without a further callback, so the callback disposes of it.
struct tUserActions {
  // values[0 .. rhsLen-1] are the right-hand side values, leftmost first; the
  // array may be longer (the engine reuses arrays of 30 slots) and slots past
  // rhsLen hold leftovers of earlier reductions.
  std::function<sval_t(int prod, sval_t* values)> reductionAction;
  std::function<sval_t(int term, sval_t value)> duplicateTerminalValue;
  std::function<sval_t(int nonterm, sval_t value)> duplicateNontermValue;
  std::function<void(int term, sval_t value)> deallocateTerminalValue;
  std::function<void(int nonterm, sval_t value)> deallocateNontermValue;
  // onLink: the value already on the stack link; fresh: the newly reduced one.
  std::function<sval_t(int nonterm, sval_t onLink, sval_t fresh)> mergeAlternativeParses;
  std::function<bool(int nonterm, sval_t value)> keepNontermValue;
  std::function<std::string(int term, sval_t value)> terminalDescription;
  std::function<std::string(int nonterm, sval_t value)> nonterminalDescription;
  std::function<std::string(int term)> terminalName;
  std::function<std::string(int nonterm)> nonterminalName;
};

}  // namespace Useract
