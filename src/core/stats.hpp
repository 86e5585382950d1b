// Named timers of user processor time. Each second is counted in the
// innermost timer running at that moment.
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>

namespace Stats {

void start_frame();
void end_frame(const std::string& name);
// Accumulated seconds of a timer (0 when it never ran).
double seconds(const std::string& name);
void reset();

// Runs f and adds the time it took, less the time of timers started inside
// it, to the timer name; a failure is recorded the same way and re-raised.
template <typename F>
auto time(const std::string& name, F&& f) -> decltype(f()) {
  start_frame();
  try {
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      end_frame(name);
    } else {
      auto r = f();
      end_frame(name);
      return r;
    }
  } catch (...) {
    end_frame(name);
    throw;
  }
}

// Prints title, one "%-30s %7.3f\n" line per timer in increasing order of
// time, then the TOTAL line.
void print(std::FILE* channel, const std::string& title);

// Source of user processor time in seconds; replaceable for tests.
using clock_fn = double (*)();
void set_clock(clock_fn f);

}  // namespace Stats
