// The option access and the internal assertions of the GLR engine.
#pragma once

#include <optional>

#include "core/exn.hpp"

namespace Smutil {

template <class T>
const T& getSome(const std::optional<T>& o) {
  if (!o) throw Failure("getSome applied to None");
  return *o;
}

[[noreturn, gnu::cold, gnu::noinline]] inline void assertionFailure(const char* msg) {
  throw Failure(msg);
}
inline void xassert(bool b) {
  if (!b) [[unlikely]] assertionFailure("assertion failure");
}

}  // namespace Smutil
