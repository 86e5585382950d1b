// Creature validity and the canonical rebuild of kx_cre_validity.tpa.
#include <gtest/gtest.h>

#include "core/bytes.hpp"
#include "core/var.hpp"
#include "support/cre_builder.hpp"
#include "support/file_helpers.hpp"
#include "support/format_checks.hpp"
#include "support/library_env.hpp"

namespace {

using namespace Fixture;

// Builds creature files in memory, runs KX_CRE_VALIDITY over them as a patch, and checks the flag
// it returns as well as the bytes that come back. The cases are creatures handed back unchanged
// with a zero flag, version-1 effects widened to version 2, and version-2 effects narrowed to
// version 1. The patch returns its flag in the script variable v, which ivar reads from the global
// variable table, so v belongs to the latest validity call.
int32_t ivar(const std::string& n) { return Var::get_int32("%" + n + "%"); }

std::string validity(Library_env& e, const std::string& name, const std::string& bytes) {
  return e.patch(name, bytes, "SET do_message = 1 LPF KX_CRE_VALIDITY RET v = valid END");
}

TEST(KxCreValidity, RefusedCreatures) {
  Library_env e;
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"short.cre", std::string(100, 'x'), "short.cre is corrupt: below minimum length."},
      {"foreign.cre", [] { std::string b = build_cre({}); b.replace(0, 8, "CRE V9.0"); return b; }(),
       "foreign.cre is corrupt: header misplaced."},
      {"inside.cre", [] { Cre_spec s; s.items = {{"SW1H01"}}; s.items_offset = 0x100; return build_cre(s); }(),
       "inside.cre is corrupt: extended structures point to header."},
      {"charbase.cre", build_cre({}), ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(validity(e, k.name, k.bytes), k.bytes);
    EXPECT_EQ(ivar("v"), 0);
    // The empty message belongs to charbase.cre, which is built with no alteration and still must
    // give v = 0; no text is asserted for it. The other messages name their file, so output from
    // an earlier case can't satisfy a later one.
    if (*k.message) {
      EXPECT_NE(e.printed().find(k.message), std::string::npos);
    }
  }
}

TEST(KxCreValidity, ReindexTurnsVersionOneEffectsIntoVersionTwoInABg2Game) {
  Library_env e;
  Cre_spec s;
  s.effects = {cre_effect(true, 12, 3, 4), cre_effect(true, 13, 5, 6)};
  s.items = {{"SW1H01"}, {"RING01"}};
  s.slots = {{0, 1}, {9, 0}};
  s.known = {{"SPWI101", 0, 1}};
  // Items first, then effects, slots and spells: the rebuild puts them in order.
  s.order = {Cre_spec::Section::items, Cre_spec::Section::effects, Cre_spec::Section::slots,
             Cre_spec::Section::known, Cre_spec::Section::meminfo, Cre_spec::Section::memorised};
  const std::string b = validity(e, "c.cre", build_cre(s));
  EXPECT_EQ(ivar("v"), 1);
  EXPECT_EQ(check_cre(b), "");
  EXPECT_EQ(Util::u8(b, 0x33), 1);
  EXPECT_EQ(Util::u32(b, 0x2c8), 2u);
  const uint32_t fx = Util::u32(b, 0x2c4);
  EXPECT_EQ(Util::u32(b, fx + 8), 12u);
  EXPECT_EQ(Util::u32(b, fx + 0x14), 3u);
  // A version-2 effect record takes 0x108 bytes, so this is the second effect, still in its input
  // order.
  EXPECT_EQ(Util::u32(b, fx + 0x108 + 8), 13u);
  EXPECT_EQ(Util::s32(b, fx + 0x78), -1);
  // Canonical order and a memorisation table of 17 entries.
  EXPECT_EQ(Util::u32(b, 0x2a0), 0x2d4u);
  EXPECT_EQ(Util::u32(b, 0x2ac), 17u);
  // Effects, then items, then slots: the input had items ahead of effects, so the rebuild must
  // really move them.
  EXPECT_LT(Util::u32(b, 0x2c4), Util::u32(b, 0x2bc));
  EXPECT_LT(Util::u32(b, 0x2bc), Util::u32(b, 0x2b8));
  // The slot table closes the file with 0x50 bytes, that is forty 16-bit values.
  EXPECT_EQ(b.size(), size_t(Util::u32(b, 0x2b8) + 0x50));
  EXPECT_EQ(Util::u16(b, Util::u32(b, 0x2b8)), 1);
  EXPECT_EQ(Util::u16(b, Util::u32(b, 0x2a8) + 16 * 0x10 + 6), 2);  // innate entry
}

TEST(KxCreValidity, VersionTwoEffectsBackToOneWhereTheGameUsesThem) {
  Library_env e(game_with({{"ar0125.are", "x"}}));
  for (bool with_items : {false, true}) {
    SCOPED_TRACE(with_items);
    Cre_spec s;
    s.effect_version = 1;
    s.effects = {cre_effect(false, 12, 3, 4), cre_effect(false, 200, 0, 0)};
    if (with_items) {
      s.items = {{"SW1H01"}};
      s.slots = {{9, 0}};
    }
    const std::string b = validity(e, "c.cre", build_cre(s));
    EXPECT_EQ(ivar("v"), 1);
    EXPECT_EQ(check_cre(b), "");
    EXPECT_EQ(Util::u8(b, 0x33), 0);
    EXPECT_EQ(Util::u32(b, 0x2c8), 1u);  // opcode 200 has no version-1 form
    const uint32_t fx = Util::u32(b, 0x2c4);
    EXPECT_EQ(Util::u16(b, fx), 12);
    EXPECT_EQ(Util::u32(b, fx + 4), 3u);
    EXPECT_EQ(Util::u32(b, fx + 8), 4u);
    // One version-1 record of 0x30 bytes lies between the effects and the items, so the dropped
    // effect leaves no gap behind.
    EXPECT_EQ(Util::u32(b, 0x2bc), fx + 0x30);
    EXPECT_EQ(Util::u32(b, 0x2c0), with_items ? 1u : 0u);
    EXPECT_EQ(Util::u32(b, 0x2b8), Util::u32(b, 0x2bc) + (with_items ? 0x14 : 0));
    EXPECT_EQ(b.size(), size_t(Util::u32(b, 0x2b8) + 0x50));
    // Slot 9 lies 9 * 2 = 18 bytes into the table. It holds item index 0 when there is an item,
    // and 0xffff when it is empty.
    EXPECT_EQ(Util::u16(b, Util::u32(b, 0x2b8) + 9 * 2), with_items ? 0 : 0xffff);
  }
}

}  // namespace
