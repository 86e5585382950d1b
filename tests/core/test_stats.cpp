/*
 * Checks how Stats divides nested time between timers, with a clock set by hand so that the
 * expected seconds are exact.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "core/stats.hpp"

namespace {
double fake_now = 0;
double fake_clock() { return fake_now; }

TEST(Stats, NestedTimersCountEachSecondOnce) {
  Stats::reset();
  Stats::set_clock(fake_clock);
  fake_now = 0;
  // The clock moves 3 seconds in all: the second spent inside goes to inner alone, which leaves 2
  // for outer.
  Stats::time("outer", [] {
    fake_now += 1;
    Stats::time("inner", [] { fake_now += 1; });
    fake_now += 1;
  });
  EXPECT_DOUBLE_EQ(Stats::seconds("outer"), 2);
  EXPECT_DOUBLE_EQ(Stats::seconds("inner"), 1);
  // A failing step is timed too and the failure goes on.
  EXPECT_THROW(Stats::time("bad", [] { fake_now += 4; throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_DOUBLE_EQ(Stats::seconds("bad"), 4);

  char buf[512] = {};
  // The stream gets one byte less than the buffer, so the last stays zero and ends the string.
  std::FILE* f = fmemopen(buf, sizeof buf - 1, "w");
  Stats::print(f, "T\n");
  std::fclose(f);
  EXPECT_STREQ(buf,
               "T\n"
               "inner                            1.000\n"
               "outer                            2.000\n"
               "bad                              4.000\n"
               "TOTAL                            7.000\n");
  Stats::set_clock(nullptr);
  Stats::reset();
}
}  // namespace
