// Option helpers and the internal assertions of the GLR engine.
#pragma once

#include <optional>

#include "core/exn.hpp"

namespace Smutil {

template <class L>
bool isEmpty(const L& list) { return list.empty(); }
template <class L>
bool isNotEmpty(const L& list) { return !list.empty(); }
template <class T>
bool isNone(const std::optional<T>& o) { return !o.has_value(); }
template <class T>
bool isSome(const std::optional<T>& o) { return o.has_value(); }

template <class T>
const T& getSome(const std::optional<T>& o) {
  if (!o) throw Failure("getSome applied to None");
  return *o;
}
template <class T>
bool someEquals(const std::optional<T>& o, const T& v) { return o && *o == v; }

[[noreturn, gnu::cold, gnu::noinline]] inline void assertionFailure(const char* msg) {
  throw Failure(msg);
}
inline void xassert(bool b) {
  if (!b) [[unlikely]] assertionFailure("assertion failure");
}
inline void xassertdb(bool b) {
  if (!b) [[unlikely]] assertionFailure("(db) assertion failure");
}

}  // namespace Smutil
