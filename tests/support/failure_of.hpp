// The printed failure of a call, for tables of (bad input, message).
#pragma once

#include <functional>
#include <string>

#include "core/exn.hpp"
#include "core/util.hpp"

namespace Fixture {

inline std::string failure_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exn& e) {
    return Util::printexc_to_string(e);
  }
  return "no failure";
}

}  // namespace Fixture
