// The item, spell, creature, store and area patches of g_macros.tpa and
// g_functions.tpa on built files; every result also passes its format's
// consistency checker.
#include <gtest/gtest.h>

#include "core/bytes.hpp"
#include "core/var.hpp"
#include "support/cre_builder.hpp"
#include "support/file_helpers.hpp"
#include "support/format_checks.hpp"
#include "support/library_env.hpp"
#include "support/sto_builder.hpp"

namespace {

using namespace Fixture;

// Tests build small binary files, apply library functions or macros through a Library_env, and
// read counts, indexes and offsets straight from the resulting bytes. Records of one kind share a
// table, and their owners hold a first index and a count, so adding or removing a record also has
// to renumber the owners behind it and move later sections. Bytes given to patch come back as its
// result, while scripts started with run work on files that are written to Override first and read
// back afterwards. Script variables outlive a run, which lets later scripts and this helper use
// them.
int32_t ivar(const std::string& n) { return Var::get_int32("%" + n + "%"); }

// Only the opcode is set, because the tests tell effects apart by it.
Effect fx(int opcode) {
  Effect e;
  e.opcode = opcode;
  return e;
}

// The ability table starts at the offset stored at 0x64. Its record size differs by format, 0x38
// for items and 0x28 for spells, so the caller passes it.
uint16_t ab_count(const std::string& b, int i, int size) { return Util::u16(b, Util::u32(b, 0x64) + i * size + 0x1e); }
// This is an index into the file's shared effect table, not a byte offset; adding a position
// within the ability gives the argument for effect_opcode.
uint16_t ab_first(const std::string& b, int i, int size) { return Util::u16(b, Util::u32(b, 0x64) + i * size + 0x20); }
// The index counts from the start of the whole table, so equipping effects stored in front of the
// abilities' effects are included.
uint16_t effect_opcode(const std::string& b, int index) { return Util::u16(b, Util::u32(b, 0x6a) + index * 0x30); }

// The effect table comes out as opcodes 1, 10, 11, 20: the equipping effect at index 0, the first
// ability from index 1 and the second from index 3. The index checks below start from this layout.
Itm_spec two_abilities() {
  Itm_spec s;
  s.equipped = {fx(1)};
  Ability a, c;
  a.effects = {fx(10), fx(11)};
  c.effects = {fx(20)};
  s.abilities = {a, c};
  return s;
}

TEST(ItemEffects, AddToEveryMagicalAbility) {
  Library_env e;
  const std::string b = e.patch("a.itm", build_itm_typed(two_abilities(), {3, 3}),
                                "LPF ADD_ITEM_EFFECT INT_VAR opcode = 99 parameter1 = 7 END");
  EXPECT_EQ(check_itm(b), "");
  EXPECT_EQ(ab_count(b, 0, 0x38), 3);
  EXPECT_EQ(ab_count(b, 1, 0x38), 2);
  // The table is now 1, 10, 11, 99, 20, 99. The first ability still starts at 1, so its new last
  // effect is at 3, while the second ability's start moved from 3 to 4.
  EXPECT_EQ(effect_opcode(b, ab_first(b, 0, 0x38) + 2), 99);
  EXPECT_EQ(effect_opcode(b, ab_first(b, 1, 0x38) + 1), 99);
  EXPECT_EQ(effect_opcode(b, ab_first(b, 1, 0x38)), 20);
}

TEST(ItemEffects, TypeHeaderAndInsertPointChoose) {
  Library_env e;
  // The abilities have types 1 and 3, so leaving out the type reaches only the second one. The
  // value 99 for type accepts any, header counts abilities from 1, and insert_point counts from 0
  // within the ability and is limited to its end.
  struct Case {
    const char* args;
    int count0, count1;
    int at_ability, at_position;  // where opcode 99 lands (-1: nowhere)
  } cases[] = {
      {"opcode = 99", 2, 2, 1, 1},                      // only the magical one
      {"opcode = 99 type = 99 header = 1", 3, 1, 0, 2},  // any type, first ability
      {"opcode = 99 type = 99 header = 1 insert_point = 0", 3, 1, 0, 0},
      {"opcode = 99 type = 99 header = 2 insert_point = 9", 2, 2, 1, 1},  // beyond: the end
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    const std::string b = e.patch("a.itm", build_itm_typed(two_abilities(), {1, 3}),
                                  std::string("LPF ADD_ITEM_EFFECT INT_VAR ") + k.args + " END");
    EXPECT_EQ(check_itm(b), "");
    EXPECT_EQ(ab_count(b, 0, 0x38), k.count0);
    EXPECT_EQ(ab_count(b, 1, 0x38), k.count1);
    EXPECT_EQ(effect_opcode(b, ab_first(b, k.at_ability, 0x38) + k.at_position), 99);
  }
}

TEST(ItemEffects, EquippingEffectsBehindTheAbilitiesMoveToo) {
  Library_env e;
  // Equipping effects stored last: index 3, after both abilities' effects.
  std::string b = build_itm_typed(two_abilities(), {3, 3});
  const uint32_t fx_off = Util::u32(b, 0x6a);
  std::string eq = b.substr(fx_off, 0x30), rest = b.substr(fx_off + 0x30);
  // The effect table ends the file, so cutting at its start and appending the pieces in the other
  // order keeps every byte. Both abilities' first indexes and the equipping index at 0x6e must
  // then be rewritten to match: 0, 2 and 3.
  b = b.substr(0, fx_off) + rest + eq;
  const uint32_t ab = Util::u32(b, 0x64);
  Util::put_u16(b, ab + 0x20, 0);
  Util::put_u16(b, ab + 0x38 + 0x20, 2);
  Util::put_u16(b, 0x6e, 3);
  ASSERT_EQ(check_itm(b), "");
  const std::string added = e.patch("a.itm", b, "LPF ADD_ITEM_EFFECT INT_VAR opcode = 99 END");
  EXPECT_EQ(check_itm(added), "");
  // One effect was added to each of the two abilities in front of it, so the equipping index goes
  // from 3 to 5, and deleting both brings it back.
  EXPECT_EQ(Util::u16(added, 0x6e), 5);
  const std::string deleted = e.patch("a.itm", added, "LPF DELETE_ITEM_EFFECT INT_VAR opcode_to_delete = 99 END");
  EXPECT_EQ(check_itm(deleted), "");
  EXPECT_EQ(Util::u16(deleted, 0x6e), 3);
  EXPECT_EQ(effect_opcode(deleted, 3), 1);
}

TEST(ItemEffects, DeleteByOpcodeAndAll) {
  Library_env e;
  Itm_spec s = two_abilities();
  // Without an equipping effect the table is 10, 11, 20 and the second ability starts at 2.
  // Deleting 11 must bring that start down to 1.
  s.equipped.clear();
  const std::string one = e.patch("a.itm", build_itm_typed(s, {3, 3}), "LPF DELETE_ITEM_EFFECT INT_VAR opcode_to_delete = 11 END");
  EXPECT_EQ(check_itm(one), "");
  EXPECT_EQ(ab_count(one, 0, 0x38), 1);
  EXPECT_EQ(ab_first(one, 1, 0x38), 1);
  // An opcode of -1 matches every effect. The emptied abilities must also have their first index
  // set back to 0, not left pointing into a table that is gone.
  const std::string all = e.patch("a.itm", build_itm_typed(s, {3, 3}), "LPF DELETE_ITEM_EFFECT INT_VAR opcode_to_delete = 0 - 1 END");
  EXPECT_EQ(check_itm(all), "");
  EXPECT_EQ(ab_count(all, 0, 0x38) + ab_count(all, 1, 0x38), 0);
  EXPECT_EQ(ab_first(all, 0, 0x38), 0);
  EXPECT_EQ(ab_first(all, 1, 0x38), 0);
}

TEST(ItemEffects, EquippingEffectsAddAndDelete) {
  Library_env e;
  const std::string added = e.patch("a.itm", build_itm_typed(two_abilities(), {3, 3}), "LPF ADD_ITEM_EQEFFECT INT_VAR opcode = 77 END");
  EXPECT_EQ(check_itm(added), "");
  // The equipping count is at 0x70. The new effect goes to the front of the table, so the first
  // ability's start moves from 1 to 2.
  EXPECT_EQ(Util::u16(added, 0x70), 2);
  EXPECT_EQ(effect_opcode(added, 0), 77);
  EXPECT_EQ(ab_first(added, 0, 0x38), 2);
  const std::string deleted = e.patch("a.itm", added, "LPF DELETE_ITEM_EQEFFECT INT_VAR opcode_to_delete = 77 END");
  EXPECT_EQ(check_itm(deleted), "");
  EXPECT_EQ(Util::u16(deleted, 0x70), 1);
  EXPECT_EQ(ab_first(deleted, 0, 0x38), 1);
  // ADD_SPELL_CFEFFECT is the same macro under the name spells use; a macro
  // takes its parameters from the caller's variables.
  const std::string cf = e.patch(
      "a.itm", build_itm_typed(two_abilities(), {3, 3}),
      "SET opcode = 77 SET target = 0 SET timing = 0 SET parameter1 = 0 SET parameter2 = 0 SET power = 0 "
      "SET resist_dispel = 0 SET duration = 0 SET probability1 = 100 SET probability2 = 0 SET dicenumber = 0 "
      "SET dicesize = 0 SET savingthrow = 0 SET savebonus = 0 SET header = 0 SPRINT resource ~~ "
      "LAUNCH_PATCH_MACRO ADD_SPELL_CFEFFECT");
  // Byte equality with the function's result shows that both routes give the same effect, defaults
  // included.
  EXPECT_EQ(cf, added);
}

TEST(SpellEffects, AddAndDeleteKeepIndexes) {
  Library_env e;
  // The effect table is 5, 6, 5. Adding 99 to the first ability gives 5, 99, 6, 5 and moves the
  // second start from 1 to 2; deleting both fives leaves 99, 6 and moves it back to 1.
  const std::string spl = build_spl_abilities({{fx(5)}, {fx(6), fx(5)}});
  const std::string added = e.patch("s.spl", spl, "LPF ADD_SPELL_EFFECT INT_VAR opcode = 99 header = 1 END");
  EXPECT_EQ(check_spl(added), "");
  EXPECT_EQ(ab_count(added, 0, 0x28), 2);
  EXPECT_EQ(ab_first(added, 1, 0x28), 2);
  const std::string deleted = e.patch("s.spl", added, "LPF DELETE_SPELL_EFFECT INT_VAR opcode_to_delete = 5 END");
  EXPECT_EQ(check_spl(deleted), "");
  EXPECT_EQ(ab_count(deleted, 0, 0x28), 1);
  EXPECT_EQ(ab_count(deleted, 1, 0x28), 1);
  EXPECT_EQ(ab_first(deleted, 1, 0x28), 1);
}

TEST(ItemEffectToSpell, LaterSpellAbilitiesMoveWithTheAppendedEffects) {
  Library_env e(game_with({{"target.spl", build_spl_abilities({{fx(5)}, {fx(6)}})}}));
  e.patch("a.itm", build_itm_typed(two_abilities(), {3, 1}), "LPF ITEM_EFFECT_TO_SPELL STR_VAR new_itm_spl = ~target.spl~ END");
  // The item is only the source here. The function changes the named spell in the game, so the
  // result is read from Override and the returned item bytes are ignored.
  const std::string spl = read_file("Override/target.spl");
  EXPECT_EQ(check_spl(spl), "");
  EXPECT_EQ(ab_count(spl, 0, 0x28), 3);
  EXPECT_EQ(effect_opcode(spl, 1), 10);
  EXPECT_EQ(effect_opcode(spl, 2), 11);
  // The spell's first ability keeps its 5 and gains 10 and 11 from the item, so the second one
  // starts at 3 instead of 1.
  EXPECT_EQ(ab_first(spl, 1, 0x28), 3);
}

// ---- Creatures ---------------------------------------------------------------------

Cre_spec creature(bool v2) {
  Cre_spec s;
  // The header's version byte and the layout of the effect records have to agree, so both follow
  // from the same argument.
  s.effect_version = v2 ? 1 : 0;
  s.effects = {cre_effect(!v2, 5, 1, 2)};
  // The last number is the flag word: 5 is identified (1) plus stolen (4). SW1H01X is there to
  // show whether a pattern matches a whole name or only its start.
  s.items = {{"SW1H01", 0, 1, 0, 0, 5}, {"RING01", 0, 0, 0, 0, 4}, {"SW1H01X", 0, 0, 0, 0, 0}};
  s.slots = {{0, 0}, {1, 1}, {2, 2}};
  return s;
}

TEST(CreEffects, AddOnEitherEffectVersion) {
  Library_env e;
  for (bool v2 : {false, true}) {
    SCOPED_TRACE(v2);
    // A BG2 game (no ar0125.are): the validity pass turns version 1 into 2.
    const std::string b = e.patch("c.cre", build_cre(creature(v2)), "LPF ADD_CRE_EFFECT INT_VAR opcode = 42 parameter1 = 3 END");
    EXPECT_EQ(check_cre(b), "");
    // The version byte is 1 in both rounds, so the rest of the loop can use the larger record:
    // 0x108 bytes with the opcode at 8. The new effect goes in front, which puts the old opcode 5
    // in the second record.
    EXPECT_EQ(Util::u8(b, 0x33), 1);
    EXPECT_EQ(Util::u32(b, 0x2c8), 2u);
    const uint32_t first = Util::u32(b, 0x2c4);
    EXPECT_EQ(Util::u32(b, first + 8), 42u);
    EXPECT_EQ(Util::u32(b, first + 0x14), 3u);
    EXPECT_EQ(Util::s32(b, first + 0x9c), -1);  // source slot unset
    EXPECT_EQ(Util::u32(b, first + 0x108 + 8), 5u);
  }
  // A BG1 game (ar0125.are) keeps version 1: a 0x30-byte record goes first.
  Library_env bg1(game_with({{"ar0125.are", "x"}}));
  const std::string b = bg1.patch("c.cre", build_cre(creature(false)), "LPF ADD_CRE_EFFECT INT_VAR opcode = 42 parameter1 = 3 END");
  EXPECT_EQ(check_cre(b), "");
  EXPECT_EQ(Util::u8(b, 0x33), 0);
  EXPECT_EQ(Util::u32(b, 0x2c8), 2u);
  const uint32_t first = Util::u32(b, 0x2c4);
  EXPECT_EQ(Util::u16(b, first), 42);
  EXPECT_EQ(Util::u32(b, first + 4), 3u);
  EXPECT_EQ(Util::u8(b, first + 0x12), 100);  // probability1's default
  // In this layout the opcode is a 16-bit value at the very start of the record, so the old effect
  // is found exactly 0x30 bytes on.
  EXPECT_EQ(Util::u16(b, first + 0x30), 5);
}

// The macro itself, as older mods launch it: unset parameters take their
// defaults, and every parameter is reset afterwards.
TEST(CreEffects, MacroDefaultsAndResetsItsParameters) {
  Library_env e;
  write_file("Override/c.cre", build_cre(creature(true)));
  e.run("COPY_EXISTING ~c.cre~ ~override~ SET opcode = 42 SET castery = 7 SPRINT resource2 ~SPWI101~ "
        "LAUNCH_PATCH_MACRO ADD_CRE_EFFECT");
  const std::string b = read_file("Override/c.cre");
  EXPECT_EQ(check_cre(b), "");
  const uint32_t first = Util::u32(b, 0x2c4);
  EXPECT_EQ(Util::u32(b, first + 8), 42u);
  // A caster position of 0 would be a real coordinate, so an unset one has to be written as -1.
  EXPECT_EQ(Util::s32(b, first + 0x78), -1);  // casterx unset
  EXPECT_EQ(Util::s32(b, first + 0x7c), 7);
  EXPECT_EQ(b.substr(first + 0x70, 7), "SPWI101");
  // Without this reset, values set for one launch would leak into the next launch in the same
  // script.
  EXPECT_EQ(ivar("opcode"), 0);
  EXPECT_EQ(ivar("castery"), -1);
  EXPECT_EQ(ivar("probability1"), 100);
  EXPECT_EQ(Var::get_string_exact("%resource2%"), "");
}

TEST(CreEffects, ForeignSignaturesAndVersionsFail) {
  Library_env e;
  Cre_spec s = creature(false);
  std::string b = build_cre(s);
  b.replace(0, 8, "CRE V9.0");
  write_file("Override/c.cre", b);
  // KX_CRE_VALIDITY refuses it first: nothing is done.
  e.run("COPY_EXISTING ~c.cre~ ~override~ LPF ADD_CRE_EFFECT INT_VAR opcode = 1 END");
  EXPECT_EQ(read_file("Override/c.cre"), b);
  // Launched directly, the macro does not go through the validity pass, so it has to refuse the
  // signature itself, and it does so with a failure.
  EXPECT_NE(e.run_failing("COPY_EXISTING ~c.cre~ ~override~ LAUNCH_PATCH_MACRO ADD_CRE_EFFECT_BG1")
                .find("CRE V9.0 not supported in ADD_CRE_EFFECT_BG1"),
            std::string::npos);
  // The signature is fine this time, but the effects have the larger layout, and a 0x30-byte
  // record placed among them would break the table.
  write_file("Override/d.cre", build_cre(creature(true)));
  EXPECT_NE(e.run_failing("COPY_EXISTING ~d.cre~ ~override~ LAUNCH_PATCH_MACRO ADD_CRE_EFFECT_BG1")
                .find("ADD_CRE_EFFECT_BG1 and EFF version is 1"),
            std::string::npos);
}

TEST(CreEffects, DeleteByOpcode) {
  Library_env e;
  Cre_spec s = creature(true);
  s.effects = {cre_effect(false, 5, 0, 0), cre_effect(false, 6, 0, 0), cre_effect(false, 5, 0, 0)};
  const std::string b = e.patch("c.cre", build_cre(s), "LPF DELETE_CRE_EFFECT INT_VAR opcode_to_delete = 5 END");
  EXPECT_EQ(check_cre(b), "");
  EXPECT_EQ(Util::u32(b, 0x2c8), 1u);
  // Both fives go, the first and the last, so the one left must be the 6 at the start of the
  // table.
  EXPECT_EQ(Util::u32(b, Util::u32(b, 0x2c4) + 8), 6u);
}

TEST(CreItems, DeleteEmptiesTheirSlotsAndRenumbers) {
  Library_env e;
  const std::string b = e.patch("c.cre", build_cre(creature(true)), "LPF DELETE_CRE_ITEM STR_VAR item_to_delete = ~SW1H01~ END");
  EXPECT_EQ(check_cre(b), "");
  // The pattern must match from the first byte, not the whole name: both go.
  EXPECT_EQ(Util::u32(b, 0x2c0), 1u);
  const uint32_t slots = Util::u32(b, 0x2b8);
  // Slots hold item indexes, with 0xffff for empty. Items 0 and 2 are deleted, so their slots are
  // emptied, and RING01 drops from index 1 to 0, which its slot must follow.
  EXPECT_EQ(Util::u16(b, slots), 0xffff);
  EXPECT_EQ(Util::u16(b, slots + 2), 0);
  EXPECT_EQ(Util::u16(b, slots + 4), 0xffff);
}

TEST(CreItems, FlagWords) {
  Library_env e;
  struct Case {
    const char* fn;
    const char* flags;
    int want0, want1;
  } cases[] = {
      {"REMOVE_CRE_ITEM_FLAGS", "stolen", 1, 4},  // bit 2 cleared, others kept
      {"ADD_CRE_ITEM_FLAGS", "IDENTIFIED undroppable", 13, 4},
      {"SET_CRE_ITEM_FLAGS", "unstealable", 2, 4},
  };
  // SW1H01 starts with flags 5. Removing stolen leaves 1, adding identified (already set) and
  // undroppable (8) gives 13, and setting replaces the whole word with 2. RING01 keeps its 4
  // throughout. The dollar sign in the pattern keeps it from reaching SW1H01X.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fn);
    const std::string b = e.patch("c.cre", build_cre(creature(true)),
                                  std::string("LPF ") + k.fn + " STR_VAR item_to_change = ~SW1H01$~ flags = ~" + k.flags + "~ END");
    EXPECT_EQ(check_cre(b), "");
    const uint32_t items = Util::u32(b, 0x2bc);
    EXPECT_EQ(Util::u8(b, items + 0x10), k.want0);
    EXPECT_EQ(Util::u8(b, items + 0x14 + 0x10), k.want1);
  }
}

// A creature whose sound set holds `refs` from entry 0 on and `rest` after.
std::string voiced(const std::vector<int32_t>& refs, int32_t rest) {
  std::string b = build_cre({});
  // The sound set is 100 32-bit string references starting at 0xa4, and -1 stands for no sound.
  for (int i = 0; i < 100; ++i) Util::put_u32(b, 0xa4 + 4 * i, uint32_t(i < int(refs.size()) ? refs[i] : rest));
  return b;
}

std::vector<int32_t> soundset_of(const std::string& b) {
  std::vector<int32_t> r;
  for (int i = 0; i < 100; ++i) r.push_back(Util::s32(b, 0xa4 + 4 * i));
  return r;
}

TEST(CreSounds, ReadThenWriteByOverwriteMode) {
  Library_env e;
  write_file("Override/from.cre", voiced({100, 200, -1}, -1));
  // The macros take their parameters from variables. The set is stored under the given prefix, one
  // variable per entry from s_0 to s_99.
  e.run("OUTER_SPRINT npc ~from.cre~ OUTER_SPRINT soundset ~s~ LAUNCH_ACTION_MACRO READ_SOUNDSET");
  EXPECT_EQ(ivar("s_0"), 100);
  EXPECT_EQ(ivar("s_1"), 200);
  EXPECT_EQ(ivar("s_2"), -1);
  EXPECT_EQ(ivar("s_99"), -1);
  struct Case {
    int overwrite;
    std::vector<int32_t> want;  // entries 0 to 3
  } cases[] = {
      {0, {7, 200, 9, 5}},      // only the empty entries
      {1, {100, 200, 9, 5}},    // only where the set has a sound
      {2, {100, 200, -1, -1}},  // everything
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.overwrite);
    // Both files are written anew for each mode, since the last round changed the target. Entry 1
    // is the only empty one in it, and entry 2 is empty only in the set that was read.
    write_file("Override/to.cre", voiced({7, -1, 9}, 5));
    write_file("Override/xto.cre", voiced({7, -1, 9}, 5));
    // Neither soundset nor the s_ variables are set again: they remain from the reading run above,
    // which therefore has to come first and in the same environment. The name is a pattern, hence
    // the escaped dot.
    e.run("OUTER_SPRINT npc ~to\\.cre~ OUTER_SET overwrite = " + std::to_string(k.overwrite) +
          " LAUNCH_ACTION_MACRO WRITE_SOUNDSET");
    const std::vector<int32_t> got = soundset_of(read_file("Override/to.cre"));
    EXPECT_EQ(std::vector<int32_t>(got.begin(), got.begin() + 4), k.want);
    EXPECT_EQ(got[99], k.want[3]);
    // The name is matched whole: xto.cre is left alone.
    EXPECT_EQ(read_file("Override/xto.cre"), voiced({7, -1, 9}, 5));
  }
}

// ---- Stores and areas --------------------------------------------------------------

TEST(Stores, DeleteAndReplaceItems) {
  Library_env e;
  Sto_spec s;
  s.sale = {{"POTN01"}, {"SW1H01"}, {"POTN02"}};
  s.bought = {1, 2};
  // POTN is matched as the start of a name, so both potions go and the bought section moves up by
  // two records.
  const std::string del = e.patch("s.sto", build_sto(s), "LPF DELETE_STORE_ITEM STR_VAR item_to_delete = ~POTN~ END");
  EXPECT_EQ(check_sto(del), "");
  const Sto_view v = read_sto(del);
  ASSERT_EQ(v.sale.size(), 1u);
  EXPECT_EQ(v.sale[0].first, "SW1H01");
  EXPECT_EQ(v.bought_offset, Util::u32(build_sto(s), 0x2c) - 2 * 0x1c);
  const std::string rep = e.patch("s.sto", build_sto(s),
                                  "LPF REPLACE_STORE_ITEM INT_VAR number_in_stock = 4 charges1 = 2 "
                                  "STR_VAR old_item = ~SW1H01~ new_item = ~SW1H02~ flags = ~identified~ END");
  EXPECT_EQ(check_sto(rep), "");
  // The replaced item keeps its place: one 0x1c-byte record past the start of the sale table,
  // whose offset is at 0x34.
  const uint32_t at = Util::u32(rep, 0x34) + 0x1c;
  EXPECT_EQ(rep.substr(at, 6), "SW1H02");
  EXPECT_EQ(Util::u16(rep, at + 0xa), 2);
  EXPECT_EQ(Util::u32(rep, at + 0x10), 1u);
  EXPECT_EQ(Util::u8(rep, at + 0x14), 4);
}

// An area header and `containers` containers holding `items` items each.
std::string area(int containers, int items) {
  std::string b(0x11c, '\0');
  b.replace(0, 8, "AREAV1.0");
  const uint32_t co_off = 0x11c, it_off = co_off + containers * 0xc0;
  Util::put_u32(b, 0x70, co_off);
  Util::put_u16(b, 0x74, uint16_t(containers));
  Util::put_u16(b, 0x76, uint16_t(containers * items));
  Util::put_u32(b, 0x78, it_off);
  const uint32_t after = it_off + containers * items * 0x14;
  // The other sections are empty and all start at the end of the file. Their offsets still have to
  // move when items or containers in front of them grow or shrink.
  for (uint32_t o : {0x54u, 0x5cu, 0x60u, 0x68u, 0x7cu, 0x84u, 0x88u, 0xa8u, 0xb0u, 0xb8u}) Util::put_u32(b, o, after);
  for (int c = 0; c < containers; ++c) {
    std::string rec(0xc0, '\0');
    // Containers own consecutive runs of the shared item table: with two items each, the second
    // container starts at index 2.
    Util::put_u32(rec, 0x40, uint32_t(c * items));
    Util::put_u32(rec, 0x44, uint32_t(items));
    b += rec;
  }
  for (int i = 0; i < containers * items; ++i) {
    std::string rec(0x14, '\0');
    // Even indexes hold POTN01 and odd ones MISC01, so each container with two items has one of
    // both.
    rec.replace(0, 6, i % 2 ? "MISC01" : "POTN01");
    b += rec;
  }
  return b;
}

TEST(Areas, AddItemToAContainerOrWarn) {
  Library_env e;
  const std::string b = e.patch("a.are", area(2, 2),
                                "LPF ADD_AREA_ITEM INT_VAR container_to_add_to = 2 charges1 = 3 STR_VAR item_to_add = ~RING01~ END");
  EXPECT_EQ(check_are(b), "");
  EXPECT_EQ(Util::u16(b, 0x76), 5);
  const uint32_t it = Util::u32(b, 0x78);
  // Containers count from 1, so this is the second one, and the new item goes in front of its two
  // existing items, at index 2 of the table.
  EXPECT_EQ(b.substr(it + 2 * 0x14, 6), "RING01");
  EXPECT_EQ(Util::u32(b, 0x54), it + 5 * 0x14);
  const std::string none = e.patch("a.are", area(2, 2), "LPF ADD_AREA_ITEM INT_VAR container_to_add_to = 3 STR_VAR item_to_add = ~RING01~ END");
  // A container number that does not exist leaves the area byte for byte as it was and only prints
  // the warning checked next.
  EXPECT_EQ(none, area(2, 2));
  EXPECT_NE(e.printed().find("WARNING: there's no container number 3 in area a. Item is not added."), std::string::npos);
}

TEST(Areas, DeleteAndReplaceItems) {
  Library_env e;
  const std::string del = e.patch("a.are", area(2, 2), "LPF DELETE_AREA_ITEM STR_VAR item_to_delete = ~POTN01~ END");
  EXPECT_EQ(check_are(del), "");
  EXPECT_EQ(Util::u16(del, 0x76), 2);
  const uint32_t co = Util::u32(del, 0x70);
  // The potions at indexes 0 and 2 are gone. The second container has to start at 1 instead of 2,
  // because one item in front of it was removed.
  EXPECT_EQ(Util::u32(del, co + 0xc0 + 0x40), 1u);
  EXPECT_EQ(Util::u32(del, 0x54), Util::u32(del, 0x78) + 2 * 0x14);
  const std::string rep = e.patch("a.are", area(1, 2), "LPF REPLACE_AREA_ITEM STR_VAR old_item = ~MISC01~ new_item = ~MISC02~ END");
  EXPECT_EQ(rep.substr(Util::u32(rep, 0x78) + 0x14, 6), "MISC02");
}

TEST(Areas, AddRegionThroughEitherWrapper) {
  for (const std::string wrapper : {"ADD_AREA_REGION", "ADD_AREA_REGION_TRIGGER"}) {
    SCOPED_TRACE(wrapper);
    Library_env e;
    // The corner coordinates reach the function as arrays in variables, not as arguments, so they
    // must be defined in this environment before the patch runs.
    e.run("ACTION_DEFINE_ARRAY ab_RT_Vx_X BEGIN 1 2 3 END ACTION_DEFINE_ARRAY ab_RT_Vx_Y BEGIN 4 5 6 END");
    const std::string b = e.patch("a.are", area(1, 1),
                                  "LPF " + wrapper + " INT_VAR AREA_RT_TYPE = 2 AREA_RT_VERTEX_PAIRS = 3 AREA_RT_FLAGS = 4 "
                                  "STR_VAR AREA_RT_NAME = ~Door to town~ AREA_RT_DEST_AREA = ~AR0100~ END");
    EXPECT_EQ(check_are(b), "");
    EXPECT_EQ(Util::u16(b, 0x5a), 1);
    const uint32_t rt = Util::u32(b, 0x5c);
    EXPECT_EQ(b.substr(rt, 12), "Door to town");
    EXPECT_EQ(Util::u16(b, rt + 0x20), 2);
    EXPECT_EQ(Util::u16(b, rt + 0x2a), 3);
    EXPECT_EQ(Util::u32(b, rt + 0x60), 4u);
    EXPECT_EQ(b.substr(rt + 0x38, 6), "AR0100");
    EXPECT_EQ(Util::u16(b, 0x80), 3);
    // A vertex is two 16-bit values, so the third one is 8 bytes into the vertex table and must
    // pair the last X with the last Y, 3 and 6.
    EXPECT_EQ(Util::u16(b, Util::u32(b, 0x7c) + 8), 3);
    EXPECT_EQ(Util::u16(b, Util::u32(b, 0x7c) + 10), 6);
  }
}

}  // namespace
