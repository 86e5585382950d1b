// Integer literals as scripts, variables and the command line write them:
// an optional leading "-", then decimal digits, or 0x/0X hexadecimal, 0o/0O
// octal, 0b/0B binary digits. Underscores after the first digit are
// skipped; nothing else may follow (no "+", no blanks).
//
// Decimal literals are signed 32-bit values, -2147483648 to 2147483647
// (a larger one is no literal, rather than a wrapped negative number);
// prefixed literals may use all 32 bits and wrap, so 0xFFFFFFFF is -1.
// Arithmetic is done on unsigned values: no overflow UB.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/exn.hpp"

namespace Util {

namespace detail {
// The literal scanner: pos_limit / neg_limit bound the magnitude of a
// decimal literal without / with "-"; prefixed forms always take 32 bits.
inline std::optional<int32_t> scan_int32(std::string_view s, uint64_t pos_limit, uint64_t neg_limit) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && s[i] == '-') {
    neg = true;
    ++i;
  }
  unsigned base = 10;
  if (i + 1 < s.size() && s[i] == '0') {
    switch (s[i + 1]) {
      case 'x': case 'X': base = 16; break;
      case 'o': case 'O': base = 8; break;
      case 'b': case 'B': base = 2; break;
      default: break;
    }
    if (base != 10) i += 2;
  }
  auto digit = [base](char c) -> int {
    unsigned d;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else return -1;
    return d < base ? int(d) : -1;
  };
  if (i >= s.size() || digit(s[i]) < 0) return std::nullopt;
  const uint64_t limit = base != 10 ? 0xFFFFFFFFull : neg ? neg_limit : pos_limit;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] == '_') continue;
    int d = digit(s[i]);
    if (d < 0) return std::nullopt;
    v = v * base + unsigned(d);
    if (v > limit) return std::nullopt;
  }
  uint32_t u = static_cast<uint32_t>(v);
  if (neg) u = 0u - u;
  return static_cast<int32_t>(u);
}
}  // namespace detail

inline std::optional<int32_t> parse_int32_literal(std::string_view s) {
  return detail::scan_int32(s, 0x7FFFFFFFull, 0x80000000ull);
}

// As above; a text that is no such literal fails with Failure("int_of_string").
inline int32_t int32_of_literal(std::string_view s) {
  if (auto v = parse_int32_literal(s)) return *v;
  throw Failure("int_of_string");
}

}  // namespace Util
