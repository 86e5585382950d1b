// World-map areas (zr#addWmpAre) and the ADD_SPELL / ADD_PROJECTILE
// support texts, run through the actions that use them.
#include <gtest/gtest.h>

#include "core/bytes.hpp"
#include "core/case_ins.hpp"
#include "core/var.hpp"
#include "support/file_helpers.hpp"
#include "support/format_checks.hpp"
#include "support/library_env.hpp"

namespace {

using namespace Fixture;

// Runs library scripts in a generated game and inspects the files they leave in Override and in
// the saved games. The world-map tests share two_area_map and add_area, and each sets inclSv in
// front of add_area to say whether saves are included. The spell tests install one small spell
// file and check that the number given agrees between the script variable, the file name and the
// IDS lists. The last two tests start with projectile and missile lists of unequal length and
// check how the shorter one is extended.
int32_t ivar(const std::string& n) { return Var::get_int32("%" + n + "%"); }

// Two areas linked both ways, one link in each direction group.
std::string two_area_map() {
  std::vector<Wmp_area> areas(2);
  areas[0].name = "AR0100";
  areas[1].name = "AR0200";
  std::vector<Wmp_link> links;
  for (int a = 0; a < 2; ++a)
    for (int d = 0; d < 4; ++d) {
      // A group is the index of its first link and a count. The size is taken before the push, so
      // it names the link about to be added: area 1 with d = 2 gets {6, 1}.
      areas[a].groups[d] = {uint16_t(links.size()), 1};
      // 1 - a points each area at the other one.
      links.push_back({uint32_t(1 - a), "Exit"});
    }
  return build_wmp(areas, links);
}

// AR9999 is not on the map, so its entry must be passed over without an error, and the lower-case
// ar0100 must still match AR0100. inclSv is left for the caller to set first.
const char* add_area =
    "OUTER_SPRINT areName ~AR0300~ OUTER_SET strName = 1 OUTER_SET strDesc = 2 OUTER_SET mapIcon = 5 "
    "OUTER_SET xCoord = 10 OUTER_SET yCoord = 20 OUTER_SET tTime = 3 "
    "ACTION_DEFINE_ASSOCIATIVE_ARRAY toNewArea BEGIN ~ar0100~ => ~FromTown~ ~AR9999~ => ~Nowhere~ END "
    "ACTION_DEFINE_ASSOCIATIVE_ARRAY fromNewArea BEGIN ~AR0200~ => ~ToForest~ END "
    "LAF zr#addWmpAre INT_VAR visible = 1 reachable = 1 RET n = areNum END";

TEST(WorldMap, AddsTheAreaAndLinksOnce) {
  Library_env e(game_with({{"worldmap.wmp", two_area_map()}}));
  e.run(std::string("OUTER_SET inclSv = 0 ") + add_area);
  const std::string b = read_file("Override/worldmap.wmp");
  EXPECT_EQ(check_wmp(b), "");
  EXPECT_EQ(ivar("n"), 2);
  EXPECT_EQ(Util::u32(b, 0x30), 3u);
  // The 8 links of the original map, 4 from AR0100 to the new area and 4 from the new area to
  // AR0200 make 16; AR9999 adds none.
  EXPECT_EQ(Util::u32(b, 0x3c), 16u);
  const uint32_t ar = Util::u32(b, 0x34), ln = Util::u32(b, 0x38);
  // Area records are 0xf0 bytes long, and the new one is appended as the third, so the indexes
  // stored in existing links stay right.
  const uint32_t n = ar + 2 * 0xf0;
  EXPECT_EQ(b.substr(n, 6), "AR0300");
  EXPECT_EQ(Util::u32(b, n + 0x30), 5u);
  EXPECT_EQ(Util::u32(b, n + 0x38), 10u);
  for (int d = 0; d < 4; ++d) {
    // AR0100's groups each start with a link to the new area.
    const uint32_t first = Util::u16(b, ar + 0x50 + 8 * d);
    // The count goes from 1 to 2: the new link joins the old one and does not replace it.
    EXPECT_EQ(Util::u16(b, ar + 0x54 + 8 * d), 2);
    EXPECT_EQ(Util::u32(b, ln + first * 0xd8), 2u);
    EXPECT_EQ(b.substr(ln + first * 0xd8 + 4, 8), "FromTown");
    // The new area's groups each hold one link to AR0200.
    const uint32_t nf = Util::u16(b, n + 0x50 + 8 * d);
    EXPECT_EQ(Util::u16(b, n + 0x54 + 8 * d), 1);
    EXPECT_EQ(Util::u32(b, ln + nf * 0xd8), 1u);
    // The travel time, tTime = 3 in add_area.
    EXPECT_EQ(Util::u32(b, ln + nf * 0xd8 + 0x24), 3u);
  }
  // The same call again must find AR0300 already there and leave the file byte for byte as it was,
  // with no second area or links.
  e.run(std::string("OUTER_SET inclSv = 0 ") + add_area);
  EXPECT_EQ(read_file("Override/worldmap.wmp"), b);
}

TEST(WorldMap, SavedGamesWithAndWithoutAMap) {
  Library_env e(game_with({{"worldmap.wmp", two_area_map()}}));
  write_file("save/000000001-One/worldmap.wmp", two_area_map());
  write_file("save/000000002-Two/baldur.gam", "x");
  e.run(std::string("OUTER_SET inclSv = 1 ") + add_area);
  EXPECT_NE(e.printed().find("Adding wmp area \"1\""), std::string::npos);
  const std::string saved = read_file("save/000000001-One/worldmap.wmp");
  EXPECT_EQ(check_wmp(saved), "");
  EXPECT_EQ(Util::u32(saved, 0x30), 3u);
  // A save without its own map is not given one.
  EXPECT_FALSE(Case_ins::exists("save/000000002-Two/worldmap.wmp"));
  EXPECT_TRUE(Case_ins::exists("mpsave"));
}

// ---- ADD_SPELL -----------------------------------------------------------------------

std::string spell_file() { return build_spl_abilities({{}}); }

TEST(AddSpell, FreeSlotRememberedAcrossInstallations) {
  // Slot 1 is taken by an identifier and slot 2 only by a file, so the first free number is 2303:
  // type 2, level 3, slot 03. Looking at SPELL.IDS alone would give 2302 and overwrite the game's
  // spell.
  Library_env e(game_with({{"SPELL.IDS", "IDS V1.0\r\n2301 WIZARD_FIREBALL\r\n"}, {"spwi302.spl", "x"}}));
  write_file("mymod/new.spl", spell_file());
  e.run("ADD_SPELL ~mymod/new.spl~ 2 3 ~WIZARD_NEW~");
  EXPECT_EQ(ivar("WIZARD_NEW"), 2303);
  EXPECT_TRUE(Case_ins::exists("Override/spwi303.spl"));
  EXPECT_NE(read_file("Override/add_spell.ids").find("2303 WIZARD_NEW"), std::string::npos);
  EXPECT_NE(read_file("Override/SPELL.IDS").find("2303 WIZARD_NEW"), std::string::npos);
  // A second installation finds it in SPELL.IDS already: the same number.
  e.run("ADD_SPELL ~mymod/new.spl~ 2 3 ~WIZARD_NEW~");
  EXPECT_EQ(ivar("WIZARD_NEW"), 2303);
  const std::string ids = read_file("Override/SPELL.IDS");
  // The first and the last occurrence are the same, so the identifier was not appended twice.
  EXPECT_EQ(ids.find("WIZARD_NEW"), ids.rfind("WIZARD_NEW"));
}

TEST(AddSpell, ExistingIdentifierKeepsItsNumber) {
  Library_env e(game_with({{"SPELL.IDS", "IDS V1.0\r\n2301 WIZARD_FIREBALL\r\n"}}));
  write_file("mymod/new.spl", spell_file());
  e.run("ADD_SPELL ~mymod/new.spl~ 2 3 ~WIZARD_FIREBALL~");
  EXPECT_EQ(ivar("WIZARD_FIREBALL"), 2301);
  // The spell file is still installed, under the number the identifier already had.
  EXPECT_TRUE(Case_ins::exists("Override/spwi301.spl"));
}

// A number given earlier (add_spell.ids) is taken again when SPELL.IDS lost
// the identifier, even with a lower slot free.
TEST(AddSpell, NumberRememberedInAddSpellIds) {
  Library_env e(game_with({{"SPELL.IDS", "IDS V1.0\r\n2301 WIZARD_FIREBALL\r\n"},
                           {"add_spell.ids", "IDS V1.0\r\n2305 WIZARD_NEW\r\n"}}));
  write_file("mymod/new.spl", spell_file());
  e.run("ADD_SPELL ~mymod/new.spl~ 2 3 ~WIZARD_NEW~");
  EXPECT_EQ(ivar("WIZARD_NEW"), 2305);
  EXPECT_TRUE(Case_ins::exists("Override/spwi305.spl"));
  EXPECT_FALSE(Case_ins::exists("Override/spwi302.spl"));
  EXPECT_NE(read_file("Override/SPELL.IDS").find("2305 WIZARD_NEW"), std::string::npos);
}

TEST(AddSpell, NoSlotLeft) {
  std::string ids = "IDS V1.0\r\n";
  // Slots 1 to 50 give 2301 to 2350, which leaves nothing free for type 2, level 3.
  for (int s = 1; s <= 50; ++s) ids += std::to_string(2300 + s) + " TAKEN_" + std::to_string(s) + "\r\n";
  Library_env e(game_with({{"SPELL.IDS", ids}}));
  write_file("mymod/new.spl", spell_file());
  // Running out of slots is reported but does not fail the run, and both lists must stay as they
  // were.
  e.run("ADD_SPELL ~mymod/new.spl~ 2 3 ~WIZARD_MORE~");
  EXPECT_NE(e.printed().find("Couldn't add WIZARD_MORE to spell.ids as no slots remain"), std::string::npos);
  EXPECT_FALSE(Case_ins::exists("Override/add_spell.ids"));
  EXPECT_EQ(read_file("Override/SPELL.IDS"), ids);
}

TEST(AddSpell, GetCodeFailsOutsideTheTypes) {
  Library_env e;
  // add_spell.tpa is not one of the automatically included texts, so it has to be included before
  // its function can be called. The first digit picks the prefix and the rest is kept: 4105 gives
  // cl and 105, while 5 has no prefix and fails.
  e.run("INCLUDE ~add_spell.tpa~ LAF QV#ADD_SPELL_GET_CODE INT_VAR qv#scode = 4105 RET c = qv#filecode END");
  EXPECT_EQ(Var::get_string_exact("%c%"), "cl105");
  EXPECT_NE(e.run_failing("LAF QV#ADD_SPELL_GET_CODE INT_VAR qv#scode = 5000 END")
                .find("QV#ADD_SPELL_GET_CODE internal failure: invalid code (5000)"),
            std::string::npos);
}

// ---- ADD_PROJECTILE ------------------------------------------------------------------

TEST(MissileIds, MissileListEndsOneAboveTheProjectiles) {
  // The projectiles end at 300 and the missiles at 299, so 300 and 301 are filled in, and the
  // projectile list is left alone.
  Library_env e(game_with({{"PROJECTL.IDS", "IDS V1.0\r\n300 LAST\r\n"},
                           {"MISSILE.IDS", "IDS V1.0\r\n299 LASTM\r\n"},
                           {"FIREBALL.IDS", "IDS V1.0\r\n0 NONE\r\n"}}));
  e.run("INCLUDE ~mw_fix_missile_ids.tpa~");
  const std::string m = read_file("Override/MISSILE.IDS");
  EXPECT_NE(m.find("300 Unnamed"), std::string::npos);
  EXPECT_NE(m.find("301 Unnamed"), std::string::npos);
  EXPECT_EQ(m.find("302"), std::string::npos);
  EXPECT_EQ(read_file("Override/PROJECTL.IDS"), "IDS V1.0\r\n300 LAST\r\n");
}

TEST(MissileIds, ProjectilesCatchUp) {
  // The other way round: the missiles end at 4, so the projectiles must reach 3 and gain 2 and 3.
  Library_env e(game_with({{"PROJECTL.IDS", "IDS V1.0\r\n1 A\r\n"},
                           {"MISSILE.IDS", "IDS V1.0\r\n4 D\r\n"},
                           {"FIREBALL.IDS", "IDS V1.0\r\n0 NONE\r\n"}}));
  e.run("INCLUDE ~mw_fix_missile_ids.tpa~");
  const std::string p = read_file("Override/PROJECTL.IDS");
  // The line break before the digit ties the match to the start of a line, so a digit elsewhere in
  // the text doesn't count.
  EXPECT_NE(p.find("\n2"), std::string::npos);
  EXPECT_NE(p.find("\n3"), std::string::npos);
  EXPECT_EQ(p.find("\n4"), std::string::npos);
}

}  // namespace
