// The fixed-width field readers and writers and the resource-name fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/bytes.hpp"

namespace {

TEST(Bytes, ReadsAndWrites) {
  const std::string s("\xff\xff\xff\x7f\x00\x00\x00\x80", 8);
  EXPECT_EQ(Util::s32(s, 0), 2147483647);
  EXPECT_EQ(Util::s32(s, 4), INT32_MIN);
  EXPECT_EQ(Util::u32(s, 4), 0x80000000u);
  EXPECT_EQ(Util::u16(s, 0), 0xFFFFu);
  EXPECT_EQ(Util::u16(s, 2), 0x7FFFu);
  EXPECT_EQ(Util::u8(s, 3), 0x7Fu);
  EXPECT_EQ(Util::get_string_of_size(std::string("AB\0CD", 5), 0, 5), "AB");
  EXPECT_EQ(Util::get_string_of_size("ABCD", 1, 3), "BCD");
  EXPECT_EQ(Util::str_to_exact_size("ABCDEFGHIJ", 8), "ABCDEFGH");

  std::string buf(10, 'x');
  Util::write_resref(buf, 0, "ABC");
  EXPECT_EQ(buf, std::string("ABC\0\0\0\0\0xx", 10));
  Util::write_resref(buf, 0, "0123456789");
  EXPECT_EQ(buf, "01234567xx");
  Util::put_u32(buf, 2, 0xFFFFFFFE);
  Util::put_u16(buf, 6, 0x1234);
  Util::put_u8(buf, 9, 0xAB);
  EXPECT_EQ(buf, std::string("01\xfe\xff\xff\xff\x34\x12x\xab", 10));
  std::string out;
  Util::append_u32(out, 0x01020304);
  Util::append_u16(out, 0xFFFF);
  EXPECT_EQ(out, "\x04\x03\x02\x01\xff\xff");
}

// Hostile offsets and sizes (as read from a damaged file) fail with the
// index error, never read or write outside the string.
TEST(Bytes, OutOfRangeAccessesFailWithTheIndexError) {
  const std::string s = "abcd";
  std::string buf = s;
  // Through a volatile, so the compiler cannot fold the bad offset in and
  // warn about the read that the check prevents.
  volatile int64_t huge_v = INT64_MAX;
  const int64_t huge = huge_v;
  std::vector<std::function<void()>> calls = {
      [&] { Util::u32(s, 1); },
      [&] { Util::s32(s, huge); },
      [&] { Util::u16(s, 3); },
      [&] { Util::u16(s, -1); },
      [&] { Util::u8(s, 4); },
      [&] { Util::u8(s, -1); },
      [&] { Util::s32("abc", 0); },
      [&] { Util::get_string_of_size(s, 2, 3); },
      [&] { Util::get_string_of_size(s, 0, -1); },
      [&] { Util::get_string_of_size(s, huge, huge); },
      [&] { Util::put_u16(buf, 3, 0); },
      [&] { Util::put_u8(buf, 4, 0); },
      [&] { Util::put_u32(buf, -4, 0); },
      [&] { Util::put_u32(buf, 1, 0); },
      [&] { Util::write_resref(buf, 0, "x"); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    try {
      calls[i]();
      ADD_FAILURE() << "call " << i << " did not fail";
    } catch (const Invalid_argument& e) {
      EXPECT_EQ(e.message(), "index out of bounds") << "call " << i;
    }
  }
  EXPECT_EQ(buf, s);
}

}  // namespace
