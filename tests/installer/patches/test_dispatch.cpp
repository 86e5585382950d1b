// The interpreter's frame: the fold, the context's processor for nested
// lists, the two timers, and the format entries the dispatcher hands on.
#include <gtest/gtest.h>

#include "core/stats.hpp"
#include "installer/patches/tppatch.hpp"
#include "support/patch_env.hpp"

namespace {

struct PatchFrame : ::testing::Test {
  Fixture::Patch_env env;
};

TEST_F(PatchFrame, EmptyListAndUnbuiltFormatEntries) {
  EXPECT_EQ(env.run("", "abc"), "abc");
  // A kind whose format is edited elsewhere reaches its entry.
  EXPECT_NE(env.attempt("EXTEND_MOS ~top~ 1", "abc").error, "");
}

TEST_F(PatchFrame, NestedListsGoThroughTheContextsProcessor) {
  const auto ps = Fixture::parse_patches("SET a = 1 PATCH_IF a BEGIN SET b = 2 INNER_PATCH ~x~ BEGIN SET c = 3 END END");
  int seen = 0;
  Tppatch::context c;
  c.file = "f";
  c.game = &env.game;
  c.processor = [&](const Tppatch::context& cc, std::string& b, const Tp::tp_patch& p) {
    ++seen;
    Tppatch::process_patch2_real(cc, b, p);
  };
  std::string b = "buf";
  Tppatch::process_patch2(c, b, ps);
  EXPECT_EQ(seen, 5);  // SET, PATCH_IF, SET, INNER_PATCH, SET
}

TEST_F(PatchFrame, ReadKindsAndOtherWorkAreTimedApart) {
  static double ticks = 0;
  Stats::reset();
  Stats::set_clock([] { return ticks += 1; });
  env.run("READ_BYTE 0 x", "a");
  EXPECT_GT(Stats::seconds("READ_*"), 0);
  EXPECT_EQ(Stats::seconds("process_patch2"), 0);
  env.run("WRITE_BYTE 0 1", "a");
  EXPECT_GT(Stats::seconds("process_patch2"), 0);
  Stats::set_clock(nullptr);
  Stats::reset();
}

}  // namespace
