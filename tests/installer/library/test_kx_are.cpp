// kx_are_structure: structures added to and deleted from an area, every
// offset, count and owner index kept valid.
#include <gtest/gtest.h>

#include "core/bytes.hpp"
#include "core/var.hpp"
#include "support/format_checks.hpp"
#include "support/library_env.hpp"

namespace {

using namespace Fixture;

// Header; two regions (3 and 2 vertices); one container with two items and
// 4 vertices; the items; the vertices; one variable.
std::string area() {
  std::string b(0x11c, '\0');
  b.replace(0, 8, "AREAV1.0");
  const uint32_t rt = 0x11c, co = rt + 2 * 0xc4, it = co + 0xc0, vx = it + 2 * 0x14, var = vx + 9 * 4;
  const uint32_t end = var + 0x54;
  for (uint32_t o : {0x54u, 0x60u, 0x68u, 0x84u, 0xa8u, 0xb0u, 0xb8u, 0xa0u}) Util::put_u32(b, o, end);
  Util::put_u16(b, 0x5a, 2);
  Util::put_u32(b, 0x5c, rt);
  Util::put_u32(b, 0x70, co);
  Util::put_u16(b, 0x74, 1);
  Util::put_u16(b, 0x76, 2);
  Util::put_u32(b, 0x78, it);
  Util::put_u32(b, 0x7c, vx);
  Util::put_u16(b, 0x80, 9);
  Util::put_u32(b, 0x88, var);
  Util::put_u16(b, 0x8c, 1);
  for (auto [name, first, count] : {std::tuple{"First", 0, 3}, {"Second", 3, 2}}) {
    std::string r(0xc4, '\0');
    r.replace(0, std::string(name).size(), name);
    Util::put_u16(r, 0x2a, uint16_t(count));
    Util::put_u32(r, 0x2c, uint32_t(first));
    b += r;
  }
  std::string c(0xc0, '\0');
  Util::put_u32(c, 0x40, 0);
  Util::put_u32(c, 0x44, 2);
  Util::put_u32(c, 0x50, 5);
  Util::put_u16(c, 0x54, 4);
  b += c;
  b += std::string("POTN01") + std::string(14, '\0') + "POTN02" + std::string(14, '\0');
  for (int i = 0; i < 9; ++i) b += std::string{char(i), 0, char(i), 0};
  b += "Var" + std::string(0x51, '\0');
  return b;
}

TEST(KxAreStructure, DeleteTheFirstRegionAndItsVertices) {
  Library_env e;
  ASSERT_EQ(check_are(area()), "");
  const std::string b =
      e.patch("a.are", area(), "LPF kx_are_structure INT_VAR kx_delete_mode = 0 STR_VAR kx_structure_type = ~region~ END");
  EXPECT_EQ(check_are(b), "");
  EXPECT_EQ(Util::u16(b, 0x5a), 1);
  const uint32_t rt = Util::u32(b, 0x5c);
  EXPECT_EQ(b.substr(rt, 6), std::string("Second"));
  EXPECT_EQ(Util::u32(b, rt + 0x2c), 0u);
  EXPECT_EQ(Util::u16(b, 0x80), 6);
  EXPECT_EQ(Util::u8(b, Util::u32(b, 0x7c)), 3);  // the second region's first vertex
  const uint32_t co = Util::u32(b, 0x70);
  EXPECT_EQ(Util::u32(b, co + 0x50), 2u);
  EXPECT_EQ(b.substr(Util::u32(b, 0x88), 3), "Var");
  EXPECT_EQ(b.size(), area().size() - 0xc4 - 3 * 4);
}

TEST(KxAreStructure, DeleteAContainerTakesItsItems) {
  Library_env e;
  const std::string b =
      e.patch("a.are", area(), "LPF kx_are_structure INT_VAR kx_delete_mode = 0 STR_VAR kx_structure_type = ~CONTAINER~ END");
  EXPECT_EQ(check_are(b), "");
  EXPECT_EQ(Util::u16(b, 0x74), 0);
  EXPECT_EQ(Util::u16(b, 0x76), 0);
  EXPECT_EQ(Util::u16(b, 0x80), 5);
  EXPECT_EQ(b.substr(Util::u32(b, 0x88), 3), "Var");
}

TEST(KxAreStructure, AddedSpawnTakesTheSecondDelayDefault) {
  Library_env e;
  const std::string b = e.patch("a.are", area(),
                                "LPF kx_are_structure INT_VAR kx_delete_mode = 0 - 1 kx_loc_x = 7 "
                                "STR_VAR kx_structure_type = ~spawn~ kx_name = ~Wolves~ kx_cre_resref0 = ~WOLF~ "
                                "RET at = kx_return_offset END");
  EXPECT_EQ(check_are(b), "");
  const uint32_t at = uint32_t(Var::get_int32("%at%"));
  EXPECT_EQ(Util::u32(b, 0x60), at);
  EXPECT_EQ(Util::u32(b, 0x64), 1u);
  EXPECT_EQ(b.substr(at, 6), "Wolves");
  EXPECT_EQ(Util::u16(b, at + 0x20), 7);
  EXPECT_EQ(b.substr(at + 0x24, 4), "WOLF");
  // kx_delay is declared with 10 and again with 0: the later default holds.
  EXPECT_EQ(Util::u16(b, at + 0x78), 0);
  EXPECT_EQ(Util::u32(b, at + 0x7c), 1000u);
  EXPECT_EQ(b.substr(Util::u32(b, 0x88), 3), "Var");
}

TEST(KxAreStructure, AddedRegionGetsItsVertices) {
  Library_env e;
  const std::string b = e.patch("a.are", area(),
                                "SET kx_vertex_0 = 0x00020001 SET kx_vertex_1 = 0x00040003 "
                                "LPF kx_are_structure INT_VAR kx_delete_mode = 0 - 1 kx_type = 2 "
                                "STR_VAR kx_structure_type = ~region~ kx_name = ~New~ RET at = kx_return_offset END");
  EXPECT_EQ(check_are(b), "");
  const uint32_t at = uint32_t(Var::get_int32("%at%"));
  EXPECT_EQ(Util::u16(b, 0x5a), 3);
  EXPECT_EQ(at, Util::u32(b, 0x5c) + 2 * 0xc4);
  EXPECT_EQ(b.substr(at, 3), "New");
  EXPECT_EQ(Util::u16(b, at + 0x2a), 2);
  // The vertex table is rebuilt owner by owner: the new region's follow
  // the other regions' (5) and come before the container's.
  EXPECT_EQ(Util::u32(b, at + 0x2c), 5u);
  EXPECT_EQ(Util::u16(b, 0x80), 11);
  EXPECT_EQ(Util::u16(b, Util::u32(b, 0x7c) + 6 * 4 + 2), 4);
  EXPECT_EQ(Util::u32(b, Util::u32(b, 0x70) + 0x50), 7u);
  EXPECT_EQ(b.substr(Util::u32(b, 0x88), 3), "Var");
}

}  // namespace
