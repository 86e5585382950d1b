// The generated input of the parser benchmarks: one byte per token ('n' '+'
// '(' ')'), sums with brackets nested up to 8 deep ("n+(n+(n+n)+n)+n+...").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench_sums {

inline std::string makeInput(size_t bytes) {
  std::string s = "n";
  s.reserve(bytes);
  uint32_t seed = 12345;
  int open = 0;
  while (s.size() + 32 < bytes) {
    seed = seed * 1103515245u + 12345u;
    unsigned r = (seed >> 16) % 8;
    s += '+';
    if (r < 2 && open < 8) {
      s += "(n";
      ++open;
    } else {
      s += 'n';
      if (r == 7 && open > 0) {
        s += ')';
        --open;
      }
    }
  }
  while (open-- > 0) s += ')';
  return s;
}

// The number of n's, which every parse of the input must give.
inline long countTerms(const std::string& s) {
  long n = 0;
  for (char c : s) n += c == 'n';
  return n;
}

}  // namespace bench_sums
