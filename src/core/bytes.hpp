// Little-endian reads and writes on byte strings, and fixed-size text fields.
// Every access is bounds-checked: a read or write outside the string fails
// with Invalid_argument("index out of bounds").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/exn.hpp"

namespace Util {

[[noreturn]] void index_out_of_bounds();

// Sizes from file fields (a count times a record size, an offset plus a
// length): none when the result does not fit in 64 bits.
inline std::optional<uint64_t> checked_mul(uint64_t a, uint64_t b) {
  uint64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}
inline std::optional<uint64_t> checked_add(uint64_t a, uint64_t b) {
  uint64_t r;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}

inline void check_range(std::string_view s, int64_t off, int64_t n) {
  if (off < 0 || n < 0 || static_cast<uint64_t>(off) > s.size() ||
      static_cast<uint64_t>(n) > s.size() - static_cast<uint64_t>(off))
    index_out_of_bounds();
}

// Fixed-width little-endian fields: every binary format reads and writes
// through these.
inline uint8_t u8(std::string_view s, int64_t off) {
  check_range(s, off, 1);
  return static_cast<uint8_t>(s[static_cast<size_t>(off)]);
}
inline uint16_t u16(std::string_view s, int64_t off) {
  check_range(s, off, 2);
  auto p = reinterpret_cast<const unsigned char*>(s.data()) + off;
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t u32(std::string_view s, int64_t off) {
  check_range(s, off, 4);
  auto p = reinterpret_cast<const unsigned char*>(s.data()) + off;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t s32(std::string_view s, int64_t off) { return static_cast<int32_t>(u32(s, off)); }

inline void put_u8(std::string& buf, int64_t off, uint8_t v) {
  check_range(buf, off, 1);
  buf[static_cast<size_t>(off)] = static_cast<char>(v);
}
inline void put_u16(std::string& buf, int64_t off, uint16_t v) {
  check_range(buf, off, 2);
  buf[static_cast<size_t>(off)] = static_cast<char>(v & 0xff);
  buf[static_cast<size_t>(off) + 1] = static_cast<char>(v >> 8);
}
inline void put_u32(std::string& buf, int64_t off, uint32_t v) {
  check_range(buf, off, 4);
  for (int i = 0; i < 4; ++i) buf[static_cast<size_t>(off) + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
// Appending forms, for writers that build a file front to back.
inline void append_u16(std::string& buf, uint16_t v) {
  buf.push_back(static_cast<char>(v & 0xff));
  buf.push_back(static_cast<char>(v >> 8));
}
inline void append_u32(std::string& buf, uint32_t v) {
  for (int i = 0; i < 4; ++i) buf.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The n bytes at off, cut before the first NUL byte.
inline std::string get_string_of_size(std::string_view s, int64_t off, int64_t n) {
  check_range(s, off, n);
  std::string_view f = s.substr(off, n);
  auto z = f.find('\0');
  return std::string(z == std::string_view::npos ? f : f.substr(0, z));
}

inline std::string str_to_exact_size(std::string_view s, size_t n) {
  std::string r(s.substr(0, n));
  r.resize(n, '\0');
  return r;
}

inline void write_bytes(std::string& buf, int64_t off, std::string_view b) {
  check_range(buf, off, static_cast<int64_t>(b.size()));
  buf.replace(static_cast<size_t>(off), b.size(), b);
}
// A resource name in its 8-byte field: cut, or padded with NUL bytes.
inline void write_resref(std::string& buf, int64_t off, std::string_view name) {
  write_bytes(buf, off, str_to_exact_size(name, 8));
}

}  // namespace Util
