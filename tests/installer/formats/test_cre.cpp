// The creature format: reading and canonical writing of each version, the
// damage a reader must refuse, and the slot words of each game family.
#include <gtest/gtest.h>

#include <numeric>

#include "core/bytes.hpp"
#include "installer/formats/cre.hpp"
#include "support/console_capture.hpp"
#include "support/cre_builder.hpp"
#include "support/value_env.hpp"

namespace {

using Fixture::Cre_spec;
using Sec = Cre_spec::Section;

// A creature with something in every section; names upper-case, memorised
// runs consecutive, so that it is its own canonical form.
Cre_spec sample(const std::string& sig, uint8_t effect_version = 0) {
  Cre_spec s;
  s.signature = sig;
  s.effect_version = effect_version;
  s.known = {{"SPWI101", 0, 1}, {"SPPR101", 0, 0}};
  // The last two numbers of a record are its first spell and its number of spells. Record 0 takes
  // spells 0 and 1, record 1 takes spell 2, so the runs cover the list without gap or overlap.
  s.meminfo = {{0, 2, 2, 1, 0, 2}, {0, 1, 1, 0, 2, 1}};
  s.memorised = {{"SPWI101", 1}, {"SPWI102", 0}, {"SPPR101", 1}};
  // Effect version 0 stands for 48-byte effects; the other version used here has 264-byte effects.
  const bool v1 = effect_version == 0;
  s.effects = {Fixture::cre_effect(v1, 233, 2, 89), Fixture::cre_effect(v1, 12, 5, 0)};
  s.items = {{"SW1H01", 0, 1, 0, 0, 1}, {"SHLD01", 0, 0, 0, 0, 0}, {"POTN08", 0, 5, 0, 0, 0}};
  // Each pair is a slot and the index of the item in it. Item 2 stands in two slots, which a
  // reader has to gather into one item with two slots.
  s.slots = {{9, 0}, {2, 1}, {21, 2}, {22, 2}};
  s.selected_weapon = 0;
  s.selected_ability = 1;
  return s;
}

TEST(CreFormat, ReadThenWriteGivesTheCanonicalLayoutForEachVersion) {
  // V9.0 is paired with the long effects, so both effect sizes go through the reader and the
  // writer.
  for (auto [sig, ev] : {std::pair{"CRE V1.0", 0}, {"CRE V1.2", 0}, {"CRE V9.0", 1}}) {
    SCOPED_TRACE(sig);
    const Cre_spec canonical = sample(sig, static_cast<uint8_t>(ev));
    // The content is the same, but the sections are in reverse order and bytes that belong to none
    // follow them. The writer must restore the order and drop the stray bytes.
    Cre_spec shuffled = canonical;
    shuffled.order = {Sec::slots, Sec::items, Sec::effects, Sec::memorised, Sec::meminfo, Sec::known};
    shuffled.tail = "stray bytes that are no section";
    const Cre::cre_file c = Cre::cre_of_string(Fixture::build_cre(shuffled), "s.cre", Cre::family::bg);
    EXPECT_EQ(Cre::string_of_cre(c, Cre::family::bg), Fixture::build_cre(canonical));
    Cre::cre_file direct = Cre::cre_of_string(Fixture::build_cre(canonical), "c.cre", Cre::family::bg);
    // The header is kept as it was read, with the offsets of its own file, so the two would differ
    // without this copy.
    direct.header = c.header;  // only the section fields differ there
    EXPECT_EQ(c, direct);
    EXPECT_EQ(c.effects_v1, ev == 0);
    ASSERT_EQ(c.effects.size(), 2u);
    EXPECT_EQ(c.effects[0].size(), ev == 0 ? 48u : 264u);
  }
}

TEST(CreFormat, ReadsEveryField) {
  Cre_spec s = sample("CRE V1.0");
  // The lower-case name is expected in upper case below, so the reader folds names.
  s.known[0].name = "spwi101";
  // The value 5 must read as plain true. It comes back as 1 when written, so the exact number is
  // not kept.
  s.memorised[0].flags = 5;
  // Overlapping runs: both records hold spell 1.
  s.meminfo = {{1, 2, 3, 1, 0, 2}, {2, 1, 1, 0, 1, 2}};
  const Cre::cre_file c = Cre::cre_of_string(Fixture::build_cre(s), "s.cre", Cre::family::bg);
  EXPECT_EQ(c.header.size(), 724u);
  EXPECT_EQ(c.known_spells, (std::vector<Cre::known_spell>{{"SPWI101", 0, 1}, {"SPPR101", 0, 0}}));
  ASSERT_EQ(c.memorisation.size(), 2u);
  EXPECT_EQ(c.memorisation[0], (Cre::memorisation_info{1, 2, 3, 1, {{"SPWI101", true}, {"SPWI102", false}}}));
  EXPECT_EQ(c.memorisation[1], (Cre::memorisation_info{2, 1, 1, 0, {{"SPWI102", false}, {"SPPR101", true}}}));
  ASSERT_EQ(c.items.size(), 3u);
  EXPECT_EQ(c.items[0], (Cre::named_item{"SW1H01", {0, 1, 0, 0, 1, {9}}}));
  EXPECT_EQ(c.items[2].it.slots, (std::vector<int>{22, 21}));  // highest slot first
  EXPECT_EQ(c.selected_weapon, 0);
  EXPECT_EQ(c.selected_weapon_ability, 1);

  // Written back: runs laid end to end, flags 1, the item in both slots.
  const std::string out = Cre::string_of_cre(c, Cre::family::bg);
  // These places hold the offsets of the memorisation records, the memorised spells and the slot
  // table in a V1.0 header.
  const int64_t mem = Util::s32(out, 0x2A8), memorised = Util::s32(out, 0x2B0), slots = Util::s32(out, 0x2B8);
  // A record is 16 bytes long and has the index of its first spell at byte 8. The first run starts
  // at 0 and holds two spells, so the second starts at 2.
  EXPECT_EQ(Util::u32(out, mem + 8), 0u);
  EXPECT_EQ(Util::u32(out, mem + 16 + 8), 2u);
  // Three spells were read but four are written, because the shared one is laid down once for each
  // record.
  EXPECT_EQ(Util::u32(out, 0x2B4), 4u);  // memorised spells written
  EXPECT_EQ(Util::u32(out, memorised + 8), 1u);
  EXPECT_EQ(Util::u16(out, slots + 2 * 21), 2);
  EXPECT_EQ(Util::u16(out, slots + 2 * 22), 2);
  // The word 0xFFFF marks an empty slot; an index of 0 would mean the first item.
  EXPECT_EQ(Util::u16(out, slots + 2 * 23), 0xFFFF);
  // The slot table starts right behind the items, three records of 20 bytes each.
  EXPECT_EQ(slots, Util::s32(out, 0x2BC) + 20 * 3);
}

TEST(CreFormat, AnEmptyCreatureIsHeaderAndSlotTable) {
  for (auto [sig, size] : {std::pair{"CRE V1.0", 724}, {"CRE V1.2", 888}, {"CRE V9.0", 828}}) {
    Cre_spec s;
    s.signature = sig;
    const std::string out =
        Cre::string_of_cre(Cre::cre_of_string(Fixture::build_cre(s), "e.cre", Cre::family::bg), Cre::family::bg);
    // The slot table takes 40 words of two bytes even when no slot is filled, so the V1.0 creature
    // is 724 + 80 = 804 bytes long.
    ASSERT_EQ(out.size(), size_t(size) + 2 * 40);
    // The offsets and counts are the last 52 bytes of the header in all three versions. For V1.0
    // they start at 672, so i = 5 gives 692, or 0x2B4, the count of memorised spells.
    for (int i : {1, 3, 5, 8, 10}) EXPECT_EQ(Util::s32(out, size - 52 + 4 * i), 0) << sig << " count " << i;
    EXPECT_EQ(Util::s32(out, size - 52), size);  // known spells offset
    // With nothing between them, the first section and the slot table both start where the header
    // ends.
    EXPECT_EQ(Util::s32(out, size - 28), size);  // slot table right after
  }
}

TEST(CreFormat, DamagedFilesFailNamingTheFile) {
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    const char* message;
  };
  // The change is captured by value because the returned function runs later, when the argument is
  // gone. Each call starts from a new sample, so the damage of one case cannot reach another.
  auto with = [](auto change) {
    return [change] {
      Cre_spec s = sample("CRE V1.0");
      change(s);
      return Fixture::build_cre(s);
    };
  };
  // The cases go beyond sizes that are simply too big: 700 bytes are fewer than the 724 of the
  // header, and a count of 0xFFFFFFFF reads as -1 in a signed field.
  const std::vector<Case> cases = {
      {"header cut short", [] { return Fixture::build_cre(sample("CRE V1.0")).substr(0, 700); }, "header cut short"},
      {"known spells past the end", with([](Cre_spec& s) { s.known_count = 1u << 30; }), "known spells"},
      {"negative item count", with([](Cre_spec& s) { s.items_count = 0xFFFFFFFF; }), "negative items count"},
      {"items past the end", with([](Cre_spec& s) { s.items_offset = 0x7FFFFFF0; }), "items of 20 bytes"},
      {"effects past the end", with([](Cre_spec& s) { s.effects_count = 100000; }), "effects"},
      {"memorised run past the end", with([](Cre_spec& s) { s.meminfo[0].number = 4000; }), "memorised spells"},
      {"memorised runs that refer to too much",
       with([](Cre_spec& s) {
         s.memorised.resize(3);
         // Each of the 200 runs fits the three spells by itself, but together they ask for 600. A
         // check of single runs would let a small file grow into a large list.
         s.meminfo.assign(200, {0, 1, 1, 1, 0, 3});
       }),
       "more than the file holds"},
      {"slot table past the end", with([](Cre_spec& s) { s.slots_offset = 0xFFFFFF00; }), "slot table"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    try {
      Cre::cre_of_string(k.bytes(), "dmg.cre", Cre::family::bg);
      // This is reached only when nothing was thrown; an exception of a type other than Failure
      // passes the handler and fails the test as well.
      ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix.
      EXPECT_EQ(e.message().rfind("CRE [dmg.cre]: ", 0), 0u) << e.message();
      EXPECT_NE(e.message().find(k.message), std::string::npos) << e.message();
    }
  }
  try {
    // An unknown version is tested apart from the table because its message does not carry the
    // file name.
    Cre::cre_of_string("CRE V3.0 and more", "x.cre", Cre::family::bg);
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "not a vaild CRE file");
  }
  // A V2.2 creature raises a type of its own, so a caller can tell it from a damaged file.
  EXPECT_THROW(Cre::cre_of_string(Fixture::build_cre22({}), "x.cre", Cre::family::bg), Cre::Cre22);
  Cre::cre_file c = Cre::cre_of_string(Fixture::build_cre(sample("CRE V1.0")), "x.cre", Cre::family::bg);
  // Only the signature is changed, to show that the writer refuses this version by itself and does
  // not count on the reader having done so.
  c.header.replace(0, 8, "CRE V2.2");
  EXPECT_THROW(Cre::string_of_cre(c, Cre::family::bg), Cre::Cre22);
}

// Both ends are included: range(21, 36) gives 16 numbers. b must not be less than a - 1, or the
// negative size turns into a huge one.
std::vector<int> range(int a, int b) {
  std::vector<int> r(b - a + 1);
  std::iota(r.begin(), r.end(), a);
  return r;
}
// The order is kept and repeats stay, since the slot lists compared with this depend on both.
std::vector<int> cat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(CreFormat, SlotWordsPerFamily) {
  using F = Cre::family;
  struct Case {
    F f;
    const char* text;
    std::vector<int> slots;
  };
  // Slots come in the order of the words, and repeats are kept: "RING LRING" gives 4 and 5, then 4
  // again. Tabs and runs of spaces separate words, and case does not matter. In the iwd2 family
  // weapon and shield slots alternate, 9 and 10 being the first pair.
  const std::vector<Case> cases = {
      {F::bg, "INV", range(21, 36)},
      {F::bg, "inv\tweapon", cat(range(21, 36), range(9, 12))},
      {F::bg, "RING LRING", {4, 5, 4}},
      {F::bg, "QUIVER QUIVER4 cloak", {13, 14, 15, 16, 17}},
      {F::bg, "  SHIELD  QITEM ", {2, 18, 19, 20}},
      {F::bg, "INV INV", cat(range(21, 36), range(21, 36))},
      {F::iwd2, "INV", range(25, 48)},
      {F::iwd2, "WEAPON SHIELD", {9, 11, 13, 15, 10, 12, 14, 16}},
      {F::iwd2, "QUIVER CLOAK QITEM3", {17, 18, 19, 21, 24}},
      {F::pst, "INV", range(25, 44)},
      {F::pst, "QUIVER QUIVER6", {13, 14, 15, 16, 17, 18}},
      {F::pst, "TATTOO EARRING HAND", {2, 7, 19, 0, 6, 3}},
      {F::pst, "QITEM", range(20, 24)},
  };
  for (const auto& k : cases) EXPECT_EQ(Cre::string_to_slots(k.text, k.f), k.slots) << k.text;
  EXPECT_EQ(Cre::string_to_slots("", F::bg), std::vector<int>{});
  EXPECT_EQ(Cre::get_item_number(F::bg), 37);
  EXPECT_EQ(Cre::get_item_number(F::iwd2), 48);
  EXPECT_EQ(Cre::get_item_number(F::pst), 45);
}

TEST(CreFormat, UnknownSlotWordsWarnAndTakeTheFamilysDefault) {
  // The default is a numbered inventory slot: for bg the inventory starts at 21, so INV15 is 21 +
  // 14 = 35, and for iwd2 it starts at 25, so INV23 is 25 + 22 = 47.
  for (auto [f, slot, name] : {std::tuple{Cre::family::bg, 35, "INV15"}, {Cre::family::iwd2, 47, "INV23"},
                               {Cre::family::pst, 39, "INV15"}}) {
    Fixture::Value_env env;
    Fixture::capture_stdout();
    // The first word is known and raises no warning, so the default for the unknown word stands
    // last in the result.
    EXPECT_EQ(Cre::string_to_slots("armor backpack", f).back(), slot);
    EXPECT_EQ(Fixture::captured_stdout(),
              std::string("WARNING: ADD_CRE_ITEM: Unknown slot BACKPACK.  Default to ") + name + " for placement.\n");
    EXPECT_TRUE(Util::state.component_warnings);
  }
}

}  // namespace
