/*
 * Checks the growable stack, the vector growth helpers, the object pool and the small option and
 * assertion helpers by their visible results. Each test builds its own objects, so the tests share
 * no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/exn.hpp"
#include "tplang/glr/arraystack.hpp"
#include "tplang/glr/objpool.hpp"
#include "tplang/glr/smutil.hpp"

namespace {

using Arraystack::tArrayStack;

TEST(Arraystack, GrowsByDoublingAndKeepsPoppedSlots) {
  tArrayStack<int> s(-1);
  EXPECT_TRUE(s.isEmpty());
  EXPECT_EQ(s.capacity(), 16);
  // Sixteen pushes fill the first block; the seventeenth forces one doubling to 32.
  for (int i = 0; i < 17; ++i) s.push(i);
  EXPECT_EQ(s.capacity(), 32);
  EXPECT_EQ(s.length(), 17);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(s.elt(i), i);
  EXPECT_EQ(s.elt(20), -1);  // checked against the capacity, filled with null

  EXPECT_EQ(s.pop(), 16);
  EXPECT_EQ(s.elt(16), 16);  // the popped slot is not cleared
  EXPECT_EQ(s.top(), 15);
  EXPECT_THROW(s.elt(32), Invalid_argument);
  tArrayStack<int> empty(0);
  EXPECT_THROW(empty.pop(), Invalid_argument);
}

TEST(Arraystack, SearchIterateAndSwap) {
  tArrayStack<int> a(0), b(0);
  for (int x : {5, 7, 9, 7}) a.push(x);
  a.setElt(4, 7);  // past the length: not found by the searches
  // The search runs from the bottom, so index 1 wins over the second 7 at index 3.
  EXPECT_EQ(a.findIndex([](int x) { return x == 7; }), 1);
  EXPECT_EQ(a.findOption([](int x) { return x > 8; }), std::optional<int>(9));
  EXPECT_FALSE(a.contains([](int x) { return x == 1; }));
  std::vector<int> seen;
  a.iter([&](int x) { seen.push_back(x); });
  EXPECT_EQ(seen, (std::vector<int>{5, 7, 9, 7}));

  b.push(1);
  a.swapWith(b);
  EXPECT_EQ(a.length(), 1);
  EXPECT_EQ(a.top(), 1);
  EXPECT_EQ(b.length(), 4);
  EXPECT_EQ(b.top(), 7);
}

TEST(Arraystack, EnsureIndexDoubler) {
  std::vector<int> v(10, 0);
  // Index 9 still fits in ten slots. Index 10 needs one doubling, to 20, and index 70 needs two,
  // 20 to 40 to 80.
  Arraystack::ensureIndexDoubler(v, 9, -1);
  EXPECT_EQ(v.size(), 10u);
  Arraystack::ensureIndexDoubler(v, 10, -1);
  EXPECT_EQ(v.size(), 20u);
  EXPECT_EQ(v[10], -1);
  Arraystack::ensureIndexDoubler(v, 70, -1);
  EXPECT_EQ(v.size(), 80u);
  std::vector<int> g = Arraystack::growArray(std::vector<int>{1, 2}, 4, 9);
  EXPECT_EQ(g, (std::vector<int>{1, 2, 9, 9}));
}

TEST(Objpool, LastInFirstOutAndAllocatorWhenEmpty) {
  int made = 0;
  // The filler uses up number 100, so the first object handed out is 101. Returned objects are
  // used up before the allocator is asked again, which then gives 103.
  Objpool::tObjectPool<int> pool([&] { return 100 + made++; });
  EXPECT_EQ(made, 1);  // the filler
  EXPECT_EQ(pool.alloc(), 101);
  EXPECT_EQ(pool.alloc(), 102);
  pool.dealloc(1);
  pool.dealloc(2);
  EXPECT_EQ(pool.alloc(), 2);
  EXPECT_EQ(pool.alloc(), 1);
  EXPECT_EQ(pool.alloc(), 103);
}

TEST(Smutil, OptionsAndAssertions) {
  std::optional<int> none, three = 3;
  EXPECT_EQ(Smutil::getSome(three), 3);
  auto message = [](auto f) {
    try {
      f();
    } catch (const Failure& e) {
      return e.message();
    }
    // Both returns must deduce the same type, so the literal is wrapped in a string.
    return std::string("<none>");
  };
  EXPECT_EQ(message([&] { Smutil::getSome(none); }), "getSome applied to None");
  EXPECT_EQ(message([] { Smutil::xassert(false); }), "assertion failure");
  EXPECT_NO_THROW(Smutil::xassert(true));
}

}  // namespace
