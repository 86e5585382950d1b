// The generated input of the parser benchmarks: one byte per token ('n' '+'
// '(' ')'), sums with brackets nested up to 8 deep ("n+(n+(n+n)+n)+n+...").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bench_sums {

// The byte scanner under every benchmark parser of these sums, so that the
// parsers compared read their tokens with the same work.
enum class sym { end, n, plus, lparen, rparen, bad };

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  sym next() {
    start_ = pos_;
    if (pos_ >= text_.size()) return sym::end;
    switch (text_[pos_++]) {
      case 'n': return sym::n;
      case '+': return sym::plus;
      case '(': return sym::lparen;
      case ')': return sym::rparen;
      default: return sym::bad;
    }
  }
  // Byte offsets of the token just read and of its end.
  size_t start() const { return start_; }
  size_t pos() const { return pos_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  size_t start_ = 0;
};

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
