/*
 * Fixes, character by character, the text made from an item's effects: opcode names, the line for
 * one effect and the description of a whole item. A test fills plain structs, the Fixture builders
 * turn them into bytes, and these go to do_eff or describe_itm. For damaged input the item is cut
 * short, given a bad offset or patched by put16; describe_itm then throws Invalid_argument for
 * data outside the file and Failure for effect ranges that repeat too much.
 */
#include <gtest/gtest.h>

#include "core/exn.hpp"
#include "gamedata/eff_table.hpp"
#include "support/key_builder.hpp"
#include "support/res_builder.hpp"

namespace {

using Fixture::Effect;

// An opcode without a name is shown in hexadecimal, so 61 gives 3D and 319 gives 13F; -1 is
// printed as an unsigned 32-bit number.
TEST(EffTable, OpcodeNames) {
  EXPECT_EQ(Eff_table::name_of_opcode(0), "Bonus to AC");
  EXPECT_EQ(Eff_table::name_of_opcode(61), "Unknown (3D)");
  EXPECT_EQ(Eff_table::name_of_opcode(94), "Intoxification bonus");
  EXPECT_EQ(Eff_table::name_of_opcode(284), "THACO bonus");
  EXPECT_EQ(Eff_table::name_of_opcode(305), "Off-hand THACO bonus");
  EXPECT_EQ(Eff_table::name_of_opcode(187), Eff_table::name_of_opcode(309));
  EXPECT_EQ(Eff_table::name_of_opcode(319), "Unknown (13F)");
  // Past the end of the table there is no name, but a description.
  EXPECT_EQ(Eff_table::name_of_opcode(320), "Unknown (140)");
  EXPECT_EQ(Eff_table::name_of_opcode(0xFFFF), "Unknown (FFFF)");
  EXPECT_EQ(Eff_table::name_of_opcode(-1), "Unknown (FFFFFFFF)");
}

Effect fx(int opcode) {
  Effect e;
  e.opcode = opcode;
  return e;
}

TEST(EffTable, EffectLines) {
  struct Case {
    const char* what;
    Effect e;
    const char* line;
  };
  // Changes a copy of the effect through f and returns it, so that a table row can be written as
  // one expression.
  auto with = [](Effect e, auto f) { f(e); return e; };
  // The chance is prob1 - prob2 + 1, both bounds counting: 60 and 10 give 51%, and 100 with a
  // lower bound of 0 gives 101%. At 100% the prefix is left out, and an upper bound of 0 gives no
  // line.
  const Case cases[] = {
      {"certain effect", with(fx(0), [](Effect& e) { e.prob1 = 99; e.param1 = 2; }), "  Bonus to AC 2 0 \n"},
      {"upper 99 is certain", with(fx(0), [](Effect& e) { e.prob1 = 99; }), "  Bonus to AC 0 0 \n"},
      {"upper 100 reads 101%", with(fx(0), [](Effect& e) { e.prob1 = 100; }), "  101%: Bonus to AC 0 0 \n"},
      {"range", with(fx(0), [](Effect& e) { e.prob1 = 60; e.prob2 = 10; }), "  51%: Bonus to AC 0 0 \n"},
      {"resource named", with(fx(5), [](Effect& e) { e.prob1 = 99; e.resource = "SPWI101"; e.timing = 9; }),
       "  Charm creature 0 0 SPWI101 (permafter)\n"},
      {"damage dice", with(fx(12), [](Effect& e) {
         e.prob1 = 99; e.dice_count = 2; e.dice_sides = 6; e.param1 = 3;
         e.save_type = 1; e.save_bonus = -2; e.target = 1; e.timing = 1; }),
       "  Damage 2d6 +3 (save at -2) (self) (perm)\n"},
      {"damage without dice", with(fx(12), [](Effect& e) { e.prob1 = 99; e.dice_sides = 6; e.timing = 4; }),
       "  Damage (delayperm)\n"},
      {"immunity names an opcode", with(fx(101), [](Effect& e) { e.prob1 = 99; e.param2 = 5; }),
       "  Immunity to effect: Charm creature\n"},
      {"immunity to an unnamed opcode", with(fx(101), [](Effect& e) { e.prob1 = 99; e.param2 = 400; }),
       "  Immunity to effect: Unknown (190)\n"},
      {"unnamed opcode", with(fx(320), [](Effect& e) { e.prob1 = 99; }), "  Unknown (140) 0 0 \n"},
      {"colour 7", fx(7), ""},
      {"colour 8", fx(8), ""},
      {"colour 9", with(fx(9), [](Effect& e) { e.prob1 = 99; }), ""},
      {"never fires", with(fx(0), [](Effect& e) { e.prob1 = 0; e.prob2 = 0; }), ""},
  };
  for (const auto& c : cases) {
    // Starts non-empty to show that do_eff appends to out and does not replace it.
    std::string out = "x";
    Eff_table::do_eff(0, Fixture::effect_block(c.e), out);
    EXPECT_EQ(out, std::string("x") + c.line) << c.what;
  }
}

TEST(EffTable, DescribesItem) {
  Fixture::Itm_spec s;
  s.flags = 64 | 1;
  s.enchantment = 2;
  s.price = 500;
  Effect ac = fx(0);
  ac.prob1 = 99;
  ac.param1 = 2;
  // Opcode 7 gives no line, so one line is expected under Equipped though two effects are there.
  s.equipped = {ac, fx(7)};
  Fixture::Ability a;
  a.range = 1; a.speed = 2; a.to_hit = 3; a.dice_count = 1; a.dice_sides = 8; a.damage_bonus = 4;
  a.flag38 = true;
  Effect dmg = fx(12);
  dmg.prob1 = 99; dmg.dice_count = 1; dmg.dice_sides = 4;
  a.effects = {dmg};
  Fixture::Ability b;
  s.abilities = {a, b};
  EXPECT_EQ(Eff_table::describe_itm(Fixture::build_itm(s)),
            "Magical. +2. Cost: 500.\n"
            "Equipped:\n"
            "  Bonus to AC 2 0 \n"
            "Ability:\n  Range: 1\n  Speed: 2\n  To Hit: 3\n  Damage: 1d8+4 true\n"
            "  Damage 1d4\n"
            "Ability:\n  Range: 0\n  Speed: 0\n  To Hit: 0\n  Damage: 0d0+0 false\n");

  Fixture::Itm_spec plain;
  plain.price = 7;
  plain.abilities = {b};
  EXPECT_EQ(Eff_table::describe_itm(Fixture::build_itm(plain)),
            "Non-Magical. Cost: 7.\nAbility:\n  Range: 0\n  Speed: 0\n  To Hit: 0\n  Damage: 0d0+0 false\n");
}

TEST(EffTable, DamagedItemsFail) {
  Fixture::Itm_spec s;
  s.equipped = {fx(0)};
  // 114 header bytes and one 48-byte effect, 162 in all: a cut to 100 falls in the header, a cut
  // of 10 bytes in the effect.
  const std::string good = Fixture::build_itm(s);
  Fixture::Itm_spec far = s;
  far.effect_offset = 0xFFFFFFF0u;  // negative as a 32-bit value
  Fixture::Itm_spec past = s;
  past.effect_offset = static_cast<uint32_t>(good.size());
  Fixture::Itm_spec abilities = s;
  abilities.abilities = {Fixture::Ability{}};
  // Offset 162 + 100 = 262, while the item with its ability ends at 162 + 56 = 218.
  abilities.ability_offset = static_cast<uint32_t>(good.size() + 100);
  for (const std::string& bytes : {good.substr(0, 100), good.substr(0, good.size() - 10), Fixture::build_itm(far),
                                   Fixture::build_itm(past), Fixture::build_itm(abilities)})
    EXPECT_THROW(Eff_table::describe_itm(bytes), Invalid_argument);
}

TEST(EffTable, OverlappingEffectRangesAreBounded) {
  // Abilities that all name the same block repeat it once per ability: a few
  // sharing abilities are described, a hostile number of them is refused.
  Fixture::Itm_spec s;
  Effect ac = fx(0);
  ac.prob1 = 99;
  s.equipped = {ac};
  // Points n abilities at one stored effect. Ability records take 56 bytes from offset 114, with
  // the effect count at +30 and the first effect's index at +32; for j = 2 these are at 256 and
  // 258.
  auto sharing = [&](size_t n) {
    Fixture::Itm_spec t = s;
    t.abilities.resize(n);
    std::string bytes = Fixture::build_itm(t);
    for (size_t j = 0; j < n; ++j) {
      Fixture::put16(bytes, 114 + 56 * j + 30, 1);  // one effect
      Fixture::put16(bytes, 114 + 56 * j + 32, 0);  // the equipped one
    }
    return bytes;
  };
  const std::string few = Eff_table::describe_itm(sharing(3));
  size_t abilities = 0;
  for (size_t p = few.find("Ability:"); p != std::string::npos; p = few.find("Ability:", p + 1)) ++abilities;
  EXPECT_EQ(abilities, 3u);
  const std::string many = sharing(40);
  // 114 + 2240 = 2354 is where the effect table starts, the offset in the message below; one
  // 48-byte block follows. Forty abilities naming it pass the limit of 32.
  ASSERT_EQ(many.size(), 114u + 40 * 56 + 48);
  try {
    Eff_table::describe_itm(many);
    ADD_FAILURE() << "described";
  } catch (const Failure& e) {
    EXPECT_NE(e.message().find("name more than 32 effects, though its effect table at offset 2354 holds 1"),
              std::string::npos)
        << e.message();
  }
  // The usual layout, where the equipped effects are read from the start of
  // the table that the abilities' effects share, is described in full.
  Fixture::Itm_spec shared = s;
  shared.abilities = {Fixture::Ability{}};
  shared.abilities[0].effects = {ac, ac};
  std::string usual = Fixture::build_itm(shared);
  // The table has three blocks: the ability takes 0 and 1, the equipped effect 2.
  Fixture::put16(usual, 114 + 32, 0);  // the ability's effects from block 0
  Fixture::put16(usual, 110, 2);       // the equipped effect after them
  EXPECT_NO_THROW(Eff_table::describe_itm(usual));
}

}  // namespace
