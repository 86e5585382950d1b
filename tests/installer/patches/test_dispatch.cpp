#include <gtest/gtest.h>

#include "installer/patches/tppatch.hpp"

namespace {

TEST(PatchDispatch, EmptyListLeavesBufferAndUnbuiltFamilyFails) {
  Load::game g;
  std::string b = "abc";
  EXPECT_EQ(Tppatch::apply_patches(nullptr, nullptr, "x.2da", g, b, {}), "abc");
  Tp::list<Tp::tp_patch> ps{Tp::mk_patch(Tp::Patch::EXTEND_MOS{"top", Tp::get_pe_int("1")})};
  EXPECT_THROW(Tppatch::apply_patches(nullptr, nullptr, "x.mos", g, b, ps), Failure);
}

}  // namespace
