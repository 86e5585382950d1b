// The creature patch kinds, each written as installer text and run through
// the patch interpreter on a builder creature; and ADD_CRE_ITEM on the bytes
// of a "CRE V2.2" creature.
#include <gtest/gtest.h>

#include <functional>

#include "core/bytes.hpp"
#include "core/case_ins.hpp"
#include "installer/formats/cre.hpp"
#include "installer/patches/tppatch.hpp"
#include "support/console_capture.hpp"
#include "support/cre_builder.hpp"
#include "support/patch_env.hpp"

namespace {

using Fixture::Cre_spec;
using Style = Load::script_style;

// Style and file name are set on each call, because the environment keeps them between runs. The
// style decides the slot numbering, and the name turns up in failure messages.
std::string run(Fixture::Patch_env& env, const std::string& patch_text, const std::string& buf,
                Style style = Style::BG2) {
  env.game.script_style = style;
  env.file = "c.cre";
  return env.run(patch_text, buf);
}

// The style must be the one the patch ran with, since the slots of the families are numbered
// differently.
Cre::cre_file read(const std::string& b, Style style = Style::BG2) {
  return Cre::cre_of_string(b, "c.cre", Cre::family_of(style));
}

// A BG2 fighter-mage: a sword in WEAPON1, a shield, a potion in INV1, two
// known spells, a level-0 wizard record with two spells and capacity 2, a
// priest record, two proficiency effects for 89 and one for 90.
Cre_spec fighter() {
  Cre_spec s;
  s.known = {{"SPWI101", 0, 1}, {"SPPR101", 0, 0}};
  s.meminfo = {{0, 2, 2, 1, 0, 2}, {0, 1, 1, 0, 2, 1}};
  s.memorised = {{"SPWI101", 1}, {"SPWI102", 1}, {"SPPR101", 1}};
  // The second effect also carries 89 but is not of kind 233, so a proficiency patch has to test
  // both fields before it removes an effect.
  s.effects = {Fixture::cre_effect(true, 233, 1, 89), Fixture::cre_effect(true, 12, 0, 89),
               Fixture::cre_effect(true, 233, 2, 90), Fixture::cre_effect(true, 233, 3, 89)};
  s.items = {{"SW1H01"}, {"SHLD01"}, {"POTN08", 0, 5}};
  s.slots = {{9, 0}, {2, 1}, {21, 2}};
  // The value is one that equipping WEAPON1 would not give, so a selection that changed can be
  // told from one left alone.
  s.selected_weapon = 3;
  return s;
}

// The items keep their order in the file, so comparing the result checks their positions as well
// as their slots.
std::vector<std::pair<std::string, std::vector<int>>> items_of(const Cre::cre_file& c) {
  std::vector<std::pair<std::string, std::vector<int>>> r;
  for (const auto& i : c.items) r.emplace_back(i.name, i.it.slots);
  return r;
}
using Items = std::vector<std::pair<std::string, std::vector<int>>>;

struct Case {
  const char* name;
  Style style;
  // The function changes a creature made anew for the case, so whatever it does stays within that
  // case.
  std::function<void(Cre_spec&)> fixture;
  const char* patch;
  std::function<void(const Cre::cre_file&)> expect;
  // The text also decides whether the component's warning flag has to be set, so a case that
  // expects output expects the flag too.
  const char* printed = "";  // the console text, when warnings are expected
};

TEST(CrePatches, EachKindOnABuilderCreature) {
  auto same = [](Cre_spec&) {};
  // A case without a printed text also demands silence: the console must stay empty for it.
  const std::vector<Case> cases = {
      {"ADD_KNOWN_SPELL of a known spell", Style::BG2, same, "ADD_KNOWN_SPELL ~spwi101~ #0 ~wizard~",
       [](const Cre::cre_file& c) { EXPECT_EQ(c.known_spells.size(), 2u); }},
      {"ADD_KNOWN_SPELL of a new spell", Style::BG2, same, "ADD_KNOWN_SPELL ~spwi103~ #1 ~WIZARD~",
       [](const Cre::cre_file& c) {
         // A new spell goes to the front of the list, with its name in upper case; the 1 behind
         // the name is the level given as #1.
         EXPECT_EQ(c.known_spells.front(), (Cre::known_spell{"SPWI103", 1, 1}));
         EXPECT_EQ(c.known_spells.size(), 3u);
       }},
      {"ADD_KNOWN_SPELL of an unknown type", Style::BG2, same, "ADD_KNOWN_SPELL ~spin101~ #0 ~bard~",
       [](const Cre::cre_file& c) { EXPECT_EQ(c.known_spells.front(), (Cre::known_spell{"SPIN101", 0, 2})); },
       "WARNING: ADD_NEW_SPELL: Unknown flag BARD.  Defaulting to INNATE for spell type.\n"},
      {"ADD_MEMORIZED_SPELL three times", Style::BG2, same, "ADD_MEMORIZED_SPELL ~SPWI112~ #0 ~WIZARD~ (3)",
       [](const Cre::cre_file& c) {
         // The wizard record of level 0 is the first one. The three copies go in front of its two
         // spells, and both capacities rise from 2 to 5 to match the five spells.
         const auto& m = c.memorisation[0];
         EXPECT_EQ(m.spells.size(), 5u);
         EXPECT_EQ(m.count, 5);
         EXPECT_EQ(m.count_after_effects, 5);
         for (int i = 0; i < 3; ++i) EXPECT_EQ(m.spells[i], (Cre::memorised_spell{"SPWI112", true}));
         EXPECT_EQ(m.spells[3].name, "SPWI101");
         EXPECT_EQ(c.memorisation[1].spells.size(), 1u);
         // Memorising a spell that the creature does not know also adds it to the known spells.
         EXPECT_EQ(c.known_spells.front(), (Cre::known_spell{"SPWI112", 0, 1}));
       }},
      {"ADD_MEMORIZED_SPELL with no record of that level", Style::BG2, same, "ADD_MEMORIZED_SPELL ~SPWI201~ #1 ~WIZARD~",
       [](const Cre::cre_file& c) {
         // The creature has no wizard record of level 1. The spell then goes into the known list
         // alone, without a warning, and the level 0 record is not used in its place.
         EXPECT_EQ(c.memorisation[0].spells.size(), 2u);
         EXPECT_EQ(c.known_spells.front(), (Cre::known_spell{"SPWI201", 1, 1}));
       }},
      {"ADD_CRE_ITEM into the first free weapon slot", Style::BG2, same,
       "ADD_CRE_ITEM ~sw1h02~ #0 #0 #0 ~IDENTIFIED~ ~WEAPON~",
       [](const Cre::cre_file& c) {
         // WEAPON stands for slots 9 to 12; the sword holds 9, so the new item gets 10.
         EXPECT_EQ(items_of(c).back(), (std::pair<std::string, std::vector<int>>{"SW1H02", {10}}));
         EXPECT_EQ(c.items.back().it.flags, 1u);
       }},
      {"ADD_CRE_ITEM with every weapon slot taken", Style::BG2,
       [](Cre_spec& s) {
         s.items = {{"A"}, {"B"}, {"C"}, {"D"}, {"P"}};
         // All four weapon slots are filled, and so is the first inventory slot, which makes the
         // place of the displaced item depend on a search.
         s.slots = {{9, 0}, {10, 1}, {11, 2}, {12, 3}, {21, 4}};
       },
       "ADD_CRE_ITEM ~sw1h02~ #0 #0 #0 ~NONE~ ~WEAPON~",
       [](const Cre::cre_file& c) {
         // With no named slot free, the first one, 9, is used. Its item A moves to the first free
         // inventory slot, which is 22 because P holds 21.
         EXPECT_EQ(items_of(c), (Items{{"A", {22}}, {"B", {10}}, {"C", {11}}, {"D", {12}}, {"P", {21}}, {"SW1H02", {9}}}));
       }},
      {"ADD_CRE_ITEM EQUIP TWOHANDED moves the shield", Style::BG2, [](Cre_spec& s) { s.slots = {{2, 1}, {21, 2}}; },
       "ADD_CRE_ITEM ~sw2h01~ #0 #0 #0 ~NONE~ ~WEAPON1~ EQUIP TWOHANDED",
       [](const Cre::cre_file& c) {
         // The weapon slot was free, so it is TWOHANDED that clears the shield slot. The shield
         // goes to 22, as the potion is in 21.
         EXPECT_EQ(items_of(c)[1], (std::pair<std::string, std::vector<int>>{"SHLD01", {22}}));
         EXPECT_EQ(items_of(c).back(), (std::pair<std::string, std::vector<int>>{"SW2H01", {9}}));
         // The selection counts from the first weapon slot: slot 9 gives 0, where the fixture had
         // 3.
         EXPECT_EQ(c.selected_weapon, 0);
       }},
      {"ADD_CRE_ITEM EQUIP on PST leaves the selected weapon", Style::PST,
       [](Cre_spec& s) {
         // The slot table has another length on PST, and the potion goes to 25, where the
         // inventory of that family begins.
         s.last_slot = 45;
         s.slots = {{2, 1}, {25, 2}};
       },
       "ADD_CRE_ITEM ~sw2h01~ #0 #0 #0 ~NONE~ ~WEAPON1~ EQUIP TWOHANDED",
       [](const Cre::cre_file& c) {
         // Neither EQUIP nor TWOHANDED has an effect in this style: the shield keeps slot 2 and
         // the selection stays 3.
         EXPECT_EQ(items_of(c)[1].second, std::vector<int>{2});
         EXPECT_EQ(c.selected_weapon, 3);
       }},
      {"ADD_CRE_ITEM flags in another order", Style::BG2, same,
       "ADD_CRE_ITEM ~ring01~ #0 #0 #0 ~STOLEN&IDENTIFIED~ ~RING~",
       [](const Cre::cre_file& c) {
         // IDENTIFIED is a known word, but the joined text is taken as one unknown flag, so none
         // of its parts is applied.
         EXPECT_EQ(c.items.back().it.flags, 0u);
         EXPECT_EQ(c.items.back().it.slots, std::vector<int>{4});
       },
       "WARNING: ADD_CRE_ITEM: Unknown flag STOLEN&IDENTIFIED.  Defaulting to NONE for flags.\n"},
      {"ADD_CRE_ITEM with a full inventory", Style::BG2,
       [](Cre_spec& s) {
         s.items.assign(17, {"X"});
         s.slots.clear();
         // Items 0 to 15 fill the inventory slots 21 to 36, and item 16 holds the weapon slot that
         // the patch asks for.
         for (int i = 0; i < 16; ++i) s.slots.push_back({21 + i, static_cast<uint16_t>(i)});
         s.slots.push_back({9, 16});
       },
       "ADD_CRE_ITEM ~sw1h02~ #0 #0 #0 ~NONE~ ~WEAPON1~",
       [](const Cre::cre_file& c) {
         // With no free slot, the displaced item is forced into 36. A slot has room for a single
         // index, so item 15, which was there, loses its place.
         EXPECT_EQ(c.items[16].it.slots, std::vector<int>{36});
         EXPECT_EQ(c.items.back().it.slots, std::vector<int>{9});
       },
       "WARNING: ADD_CRE_ITEM: Could not find empty inventory slot. Defaulting to INV16.\n"},
      {"REPLACE_CRE_ITEM in a taken slot", Style::BG2, [](Cre_spec& s) { s.slots = {{9, 0}, {23, 0}, {2, 1}}; },
       "REPLACE_CRE_ITEM ~sw1h05~ #1 #2 #3 ~UNDROPPABLE~ ~WEAPON1~",
       [](const Cre::cre_file& c) {
         // The record is replaced where it stands, so the other items keep their indexes. The old
         // sword was also in slot 23, but the new item takes the named slot alone.
         EXPECT_EQ(items_of(c), (Items{{"SW1H05", {9}}, {"SHLD01", {2}}, {"POTN08", {}}}));
         // The three numbers of the patch land in the three count fields, and UNDROPPABLE is
         // stored as 8.
         EXPECT_EQ(c.items[0].it, (Cre::item{0, 1, 2, 3, 8, {9}}));
       }},
      {"REMOVE_CRE_ITEM of an absent item reverses the items", Style::BG2, same, "REMOVE_CRE_ITEM ~nothere~",
       [](const Cre::cre_file& c) {
         // The list comes out reversed even when nothing matched, so the indexes in the slot table
         // have to be written anew; each item still keeps its own slot.
         EXPECT_EQ(items_of(c), (Items{{"POTN08", {21}}, {"SHLD01", {2}}, {"SW1H01", {9}}}));
       }},
      {"REMOVE_CRE_ITEM", Style::BG2, same, "REMOVE_CRE_ITEM ~shld01~ ~sw1h01~",
       [](const Cre::cre_file& c) { EXPECT_EQ(items_of(c), (Items{{"POTN08", {21}}})); }},
      {"REMOVE_KNOWN_SPELL", Style::BG2, same, "REMOVE_KNOWN_SPELL ~spwi101~",
       [](const Cre::cre_file& c) { EXPECT_EQ(c.known_spells, (std::vector<Cre::known_spell>{{"SPPR101", 0, 0}})); }},
      {"REMOVE_MEMORIZED_SPELL keeps the capacities", Style::BG2, same, "REMOVE_MEMORIZED_SPELL ~SPWI101~ ~SPPR101~",
       [](const Cre::cre_file& c) {
         // The spell list shrinks to one, while both counts stay 2, as they tell how many spells
         // fit and not how many are there.
         EXPECT_EQ(c.memorisation[0], (Cre::memorisation_info{0, 2, 2, 1, {{"SPWI102", true}}}));
         EXPECT_TRUE(c.memorisation[1].spells.empty());
       }},
      {"REMOVE_KNOWN_SPELLS", Style::BG2, same, "REMOVE_KNOWN_SPELLS",
       [](const Cre::cre_file& c) { EXPECT_TRUE(c.known_spells.empty()); }},
      {"REMOVE_MEMORIZED_SPELLS", Style::BG2, same, "REMOVE_MEMORIZED_SPELLS",
       [](const Cre::cre_file& c) {
         // The records themselves stay, since removing them would lose the capacities along with
         // the spells.
         EXPECT_EQ(c.memorisation.size(), 2u);
         EXPECT_TRUE(c.memorisation[0].spells.empty() && c.memorisation[1].spells.empty());
         EXPECT_EQ(c.memorisation[0].count, 2);
       }},
      {"REMOVE_CRE_EFFECTS", Style::BG2, same, "REMOVE_CRE_EFFECTS",
       [](const Cre::cre_file& c) { EXPECT_TRUE(c.effects.empty()); }},
      {"REMOVE_CRE_ITEMS", Style::BG2, same, "REMOVE_CRE_ITEMS",
       [](const Cre::cre_file& c) {
         EXPECT_TRUE(c.items.empty());
         // The selected weapon is left as it was, although there is no item any more.
         EXPECT_EQ(c.selected_weapon, 3);
       }},
      {"SET_BG2_PROFICIENCY 0 removes", Style::BG2, same, "SET_BG2_PROFICIENCY 89 0",
       [](const Cre::cre_file& c) {
         // The two effects of kind 233 for 89 are gone; the one of kind 12 with the same 89 and
         // the one for 90 remain, in their old order.
         ASSERT_EQ(c.effects.size(), 2u);
         EXPECT_EQ(Util::u16(c.effects[0], 0), 12);
         EXPECT_EQ(Util::u32(c.effects[1], 8), 90u);
       }},
      {"SET_BG2_PROFICIENCY leaves one, at the end", Style::BG2, same, "SET_BG2_PROFICIENCY 89 2",
       [](const Cre::cre_file& c) {
         // Two of the four effects are taken out and a single new one is appended, so 4 - 2 + 1 =
         // 3.
         ASSERT_EQ(c.effects.size(), 3u);
         const std::string& e = c.effects.back();
         EXPECT_EQ(Util::u16(e, 0), 233);
         // In the 48-byte form the level is at byte 4 and the proficiency at byte 8; the 264-byte
         // form has them at 20 and 24.
         EXPECT_EQ(Util::u32(e, 4), 2u);
         EXPECT_EQ(Util::u32(e, 8), 89u);
         EXPECT_EQ(Util::u16(e, 12), 9);
         EXPECT_EQ(Util::u8(e, 18), 100);
       }},
      {"SET_BG2_PROFICIENCY with 264-byte effects", Style::BG2,
       [](Cre_spec& s) {
         // The version has to change together with the effects, since it tells the reader how long
         // each of them is.
         s.effect_version = 1;
         s.effects = {Fixture::cre_effect(false, 233, 1, 95)};
       },
       "SET_BG2_PROFICIENCY 95 3",
       [](const Cre::cre_file& c) {
         // The creature starts with level 1 for this proficiency, so a count of one shows that the
         // old effect was replaced and not kept beside the new.
         ASSERT_EQ(c.effects.size(), 1u);
         const std::string& e = c.effects[0];
         EXPECT_EQ(e.size(), 264u);
         EXPECT_EQ(Util::u32(e, 8), 233u);
         EXPECT_EQ(Util::u32(e, 20), 3u);
         EXPECT_EQ(Util::u32(e, 24), 95u);
         EXPECT_EQ(Util::u32(e, 28), 9u);
         EXPECT_EQ(Util::u16(e, 36), 100);
         EXPECT_EQ(Util::u32(e, 72), 6u);
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Fixture::Patch_env env;
    Cre_spec s = fighter();
    k.fixture(s);
    // Only the patch is captured. The text is taken before the result is read back, so output from
    // the checks cannot mix with it.
    Fixture::capture_stdout();
    const std::string out = run(env, k.patch, Fixture::build_cre(s), k.style);
    EXPECT_EQ(Fixture::captured_stdout(), k.printed);
    EXPECT_EQ(Util::state.component_warnings, *k.printed != '\0');
    k.expect(read(out, k.style));
    // Always the canonical layout (new spell names are written as given).
    EXPECT_EQ(Case_ins::fold(Cre::rebuild(out, "c.cre", Cre::family_of(k.style))), Case_ins::fold(out));
  }
}

TEST(CrePatches, AddingAKnownSpellAgainGivesARebuiltCopy) {
  Fixture::Patch_env env;
  Cre_spec s = fighter();
  // The sections are put in an unusual order so that a patch handing back its input untouched
  // would be noticed.
  s.order = {Cre_spec::Section::items, Cre_spec::Section::slots, Cre_spec::Section::known,
             Cre_spec::Section::meminfo, Cre_spec::Section::memorised, Cre_spec::Section::effects};
  const std::string b = Fixture::build_cre(s);
  // The spell is matched despite its mixed case and nothing is added, but the creature still comes
  // back rebuilt.
  EXPECT_EQ(run(env, "ADD_KNOWN_SPELL ~SpWi101~ #0 ~WIZARD~", b), run(env, "REBUILD_CRE_FILE", b));
  // Without this check the line above would also hold if both patches did nothing at all.
  EXPECT_NE(run(env, "REBUILD_CRE_FILE", b), b);
}

TEST(CrePatches, ReplaceNamingOnlyEmptySlotsIsAdd) {
  Fixture::Patch_env env;
  const std::string b = Fixture::build_cre(fighter());
  // None of the fighter's items is in a quick item slot, so there is nothing to replace. The
  // results must agree byte for byte, including what EQUIP does.
  EXPECT_EQ(run(env, "REPLACE_CRE_ITEM ~misc01~ #0 #0 #0 ~NONE~ ~QITEM~ EQUIP", b),
            run(env, "ADD_CRE_ITEM ~misc01~ #0 #0 #0 ~NONE~ ~QITEM~ EQUIP", b));
}

TEST(CrePatches, FailuresEndThePatch) {
  Fixture::Patch_env env;
  const std::string b = Fixture::build_cre(fighter());
  EXPECT_THROW(run(env, "ADD_CRE_ITEM ~misc01~ #0 #0 #0 ~NONE~ ~~", b), Failure);
  EXPECT_THROW(run(env, "REPLACE_CRE_ITEM ~misc01~ #0 #0 #0 ~NONE~ ~ ~", b), Failure);
  // Bytes without a creature signature make the patch fail instead of passing through unchanged.
  EXPECT_THROW(run(env, "REBUILD_CRE_FILE", "not a creature"), Failure);
  // These two kinds refuse a V2.2 creature with the reader's own exception type; ADD_CRE_ITEM has
  // a path of its own for it, tested below.
  EXPECT_THROW(run(env, "REMOVE_CRE_ITEMS", Fixture::build_cre22({})), Cre::Cre22);
  EXPECT_THROW(run(env, "REPLACE_CRE_ITEM ~misc01~ #0 #0 #0 ~NONE~ ~INV1~", Fixture::build_cre22({})), Cre::Cre22);
}

// ---- "CRE V2.2" -----------------------------------------------------------------

constexpr int64_t slots_at = 0x612, items_at = 0x616, items_n_at = 0x61A, effects_at = 0x61E;

// An IWD2 creature: a sword in WEAPON1, a shield in SHIELD2, a potion in
// INV1; spell lists before the items, one effect after the slots.
Fixture::Cre22_spec iwd2_fighter() {
  Fixture::Cre22_spec s;
  // The spell and effect sections are filled with one letter each, so bytes moved to a wrong place
  // are easy to recognise.
  s.spells = std::string(32, 's');
  s.items = {{"SW1H01"}, {"SHLD01"}, {"POTN08", 0, 5}};
  // Slot 12 is the partner of weapon slot 11, so a two-handed weapon in WEAPON2 has to displace
  // this shield.
  s.slots = {{9, 0}, {12, 1}, {25, 2}};
  s.selected_weapon = 0;
  s.effects = {std::string(264, 'e')};
  return s;
}

// The creature reader throws on V2.2, so these tests take the few fields they need straight from
// the bytes.
struct View22 {
  std::vector<std::string> items;
  std::vector<uint16_t> slots;  // 0-50
};
View22 view22(const std::string& b) {
  View22 v;
  const int64_t I = Util::s32(b, items_at), T = Util::s32(b, slots_at);
  // Item records are 20 bytes long and start with a name of up to eight characters.
  for (uint32_t i = 0; i < Util::u32(b, items_n_at); ++i) v.items.push_back(Util::get_string_of_size(b, I + 20 * i, 8));
  for (int s = 0; s < 51; ++s) v.slots.push_back(Util::u16(b, T + 2 * s));
  return v;
}

TEST(CreV22, AddCreItemUsesTheIwd2SlotsAndMovesTheSectionsBehind) {
  Fixture::Patch_env env;
  const std::string in = Fixture::build_cre22(iwd2_fighter());
  const std::string out = run(env, "ADD_CRE_ITEM ~sw2h01~ #1 #2 #3 ~IDENTIFIED~ ~WEAPON2~ EQUIP TWOHANDED", in, Style::IWD2);
  // One record is inserted and the slot table keeps its size, so the file grows by 20 bytes and no
  // more.
  ASSERT_EQ(out.size(), in.size() + 20);
  const View22 v = view22(out);
  EXPECT_EQ(v.items, (std::vector<std::string>{"SW1H01", "SHLD01", "POTN08", "SW2H01"}));
  EXPECT_EQ(v.slots[9], 0);
  // Slots hold item indexes, and the new item is the fourth, so its index is 3.
  EXPECT_EQ(v.slots[11], 3);       // WEAPON2
  EXPECT_EQ(v.slots[12], 0xFFFF);  // its shield went to the inventory
  EXPECT_EQ(v.slots[25], 2);
  // The shield, item 1, takes slot 26 because the potion is already in 25.
  EXPECT_EQ(v.slots[26], 1);
  // Weapon slots lie two apart, so slot 11 belongs to set (11 - 9) / 2 = 1.
  EXPECT_EQ(v.slots[49], 1);  // the second weapon set is selected
  // The new record, in full.
  const std::string rec = out.substr(Util::s32(out, items_at) + 60, 20);
  // The length is given because the literal contains zero bytes, at which a string built from the
  // bare pointer would end.
  EXPECT_EQ(rec.substr(0, 8), std::string("SW2H01\0\0", 8));
  // The three counts are folded into one number, 1 * 100 + 2 * 10 + 3, so a swapped pair would
  // show as well as a wrong value.
  EXPECT_EQ(Util::u16(rec, 10) * 100 + Util::u16(rec, 12) * 10 + Util::u16(rec, 14), 123);
  EXPECT_EQ(Util::u32(rec, 16), 1u);
  // Sections behind the record moved; those in front did not.
  EXPECT_EQ(Util::s32(out, items_at), Util::s32(in, items_at));
  // The slot table and the effects lie behind the items, so their offsets must grow by the size of
  // the new record, or they would point into the wrong bytes.
  EXPECT_EQ(Util::s32(out, slots_at), Util::s32(in, slots_at) + 20);
  EXPECT_EQ(Util::s32(out, effects_at), Util::s32(in, effects_at) + 20);
  EXPECT_EQ(Util::s32(out, 0x3BA), Util::s32(in, 0x3BA));
  EXPECT_EQ(Util::s32(out, 0x5FA), Util::s32(in, 0x5FA) + 20);
  // An offset alone could be raised without the data being moved, so the effect's bytes are read
  // through it.
  EXPECT_EQ(out.substr(Util::s32(out, effects_at), 264), std::string(264, 'e'));
}

TEST(CreV22, AddCreItemIntoATakenSlotAndFullInventories) {
  Fixture::Patch_env env;
  Fixture::Cre22_spec s = iwd2_fighter();
  Fixture::capture_stdout();
  // Both named slots are taken, so the first one, WEAPON1, is used and its sword has to move.
  std::string out = run(env, "ADD_CRE_ITEM ~sw1h02~ #0 #0 #0 ~NONE~ ~WEAPON1 INV1~", Fixture::build_cre22(s), Style::IWD2);
  EXPECT_EQ(Fixture::captured_stdout(), "");
  View22 v = view22(out);
  EXPECT_EQ(v.slots[9], 3);
  EXPECT_EQ(v.slots[26], 0);  // the old sword: first free inventory slot

  // Every inventory slot taken: the displaced item is left without a slot.
  s.items.assign(26, {"X"});
  s.slots.clear();
  // Items 0 to 23 fill the 24 inventory slots from 25 to 48, leaving items 24 and 25 in the weapon
  // and shield slots.
  for (int i = 0; i < 24; ++i) s.slots.push_back({25 + i, static_cast<uint16_t>(i)});
  s.slots.push_back({9, 24});
  s.slots.push_back({12, 25});
  Fixture::capture_stdout();
  out = run(env, "ADD_CRE_ITEM ~sw1h02~ #0 #0 #0 ~NONE~ ~WEAPON1~", Fixture::build_cre22(s), Style::IWD2);
  EXPECT_EQ(Fixture::captured_stdout(),
            "WARNING: ADD_CRE_ITEM: Could not find empty inventory slot for item 24 of c.cre: it is left without a "
            "slot.\n");
  EXPECT_TRUE(Util::state.component_warnings);
  v = view22(out);
  // Twenty-six items came before the new one, so its index is 26.
  EXPECT_EQ(v.slots[9], 26);
  // The displaced item 24 stays in the list with no slot pointing to it. This differs from the
  // other creature versions, where it is forced into the last inventory slot.
  EXPECT_EQ(v.items.size(), 27u);
}

TEST(CreV22, LongNamesAreCutAndDamageFails) {
  Fixture::Patch_env env;
  Fixture::capture_stdout();
  const std::string out =
      run(env, "ADD_CRE_ITEM ~longitemname~ #7 #0 #0 ~NONE~ ~INV2~", Fixture::build_cre22(iwd2_fighter()), Style::IWD2);
  EXPECT_EQ(Fixture::captured_stdout(),
            "WARNING: ADD_CRE_ITEM: item name LONGITEMNAME is longer than 8 characters; cut to LONGITEM\n");
  const View22 v = view22(out);
  EXPECT_EQ(v.items.back(), "LONGITEM");
  // The name field is eight bytes and the first count is at byte 10 of the record. Writing all
  // twelve characters of LONGITEMNAME would have run over it.
  EXPECT_EQ(Util::u16(out, Util::s32(out, items_at) + 60 + 10), 7);  // the charges are intact

  // A failure must begin with the file's name in the usual form and contain the given fragment, so
  // each case is known to stop at its own check.
  auto fails_with = [&](const std::string& b, const std::string& text) {
    try {
      run(env, "ADD_CRE_ITEM ~a~ #0 #0 #0 ~NONE~ ~INV1~", b, Style::IWD2);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
      EXPECT_EQ(e.message().rfind("CRE [c.cre]: ", 0), 0u) << e.message();
      EXPECT_NE(e.message().find(text), std::string::npos) << e.message();
    }
  };
  Fixture::Cre22_spec s = iwd2_fighter();
  // The insertion counts on the slot table lying behind the items, so a file with the two swapped
  // is refused instead of being shifted wrongly.
  s.slots_before_items = true;
  fails_with(Fixture::build_cre22(s), "does not follow");
  std::string b = Fixture::build_cre22(iwd2_fighter());
  // The count claims 268435456 records where the file holds three, so it has to be checked before
  // any record is read.
  Util::put_u32(b, items_n_at, 1u << 28);
  fails_with(b, "items");
  // The cut at 0x600 falls before the offsets of the slots and the items, so the length must be
  // tested before those fields are read.
  fails_with(b.substr(0, 0x600), "header cut short");
  b = Fixture::build_cre22(iwd2_fighter());
  // This takes off the 264-byte effect at the end and then ten more bytes, which belong to the
  // slot table in front of it.
  fails_with(b.substr(0, b.size() - 264 - 10), "slot table");
}

}  // namespace
