// 32-bit two's-complement arithmetic of installer values: wrapping, no
// trap on division, shift counts taken modulo 32.
#pragma once

#include <cmath>
#include <cstdint>

namespace Tppe::Wrap {

inline int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
// x / 0 = 0; INT_MIN / -1 = INT_MIN.
inline int32_t div(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return int32_t(0u - uint32_t(a));
  return a / b;
}
inline int32_t neg(int32_t a) { return int32_t(0u - uint32_t(a)); }
inline int32_t abs(int32_t a) { return a < 0 ? neg(a) : a; }
inline int32_t shl(int32_t a, int32_t n) { return int32_t(uint32_t(a) << (uint32_t(n) & 31u)); }
inline int32_t lsr(int32_t a, int32_t n) { return int32_t(uint32_t(a) >> (uint32_t(n) & 31u)); }
inline int32_t asr(int32_t a, int32_t n) { return a >> (uint32_t(n) & 31u); }
// A 64-bit count taken as 32 bits.
inline int32_t of_int64(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
// A double truncated toward zero and wrapped to 32 bits; NaN, infinities
// and magnitudes from 2^63 give 0.
inline int32_t of_double(double d) {
  if (!std::isfinite(d) || std::fabs(d) >= 9223372036854775808.0) return 0;
  return of_int64(int64_t(d));
}

}  // namespace Tppe::Wrap
