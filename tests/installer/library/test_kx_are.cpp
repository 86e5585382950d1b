// kx_are_structure: structures added to and deleted from an area, every
// offset, count and owner index kept valid.
#include <gtest/gtest.h>

#include <functional>

#include "core/bytes.hpp"
#include "core/var.hpp"
#include "support/are_builder.hpp"
#include "support/file_helpers.hpp"
#include "support/format_checks.hpp"
#include "support/library_env.hpp"

namespace {

using namespace Fixture;

// Header; two regions (3 and 2 vertices); one container with two items and
// 4 vertices; the items; the vertices; one variable.
std::string area() {
  // Zero-filled, so a count or offset not set below reads as 0. The length 0x11c is where the
  // first table starts.
  std::string b(0x11c, '\0');
  b.replace(0, 8, "AREAV1.0");
  // Each table starts where the one before it ends: regions at 0x11c, the container 2 * 0xc4
  // later, then one 0xc0 container, two 0x14 items, nine 4-byte vertices and the variable. The
  // appends below must keep this order and these sizes, or the offsets point at the wrong bytes.
  const uint32_t rt = 0x11c, co = rt + 2 * 0xc4, it = co + 0xc0, vx = it + 2 * 0x14, var = vx + 9 * 4;
  const uint32_t end = var + 0x54;
  // These tables are empty. Their offsets point at the end of the file while their counts stay 0,
  // so they are valid without owning any bytes.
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
  // The vertex ranges follow one another without gaps: First owns 0 to 2, Second owns 3 and 4, and
  // the container below owns 5 to 8, which makes the 9 written at 0x80.
  for (auto [name, first, count] : {std::tuple{"First", 0, 3}, {"Second", 3, 2}}) {
    std::string r(0xc4, '\0');
    // Replacing exactly as many bytes as the name has keeps the record 0xc4 long and leaves zeros
    // after the name.
    r.replace(0, std::string(name).size(), name);
    Util::put_u16(r, 0x2a, uint16_t(count));
    Util::put_u32(r, 0x2c, uint32_t(first));
    b += r;
  }
  std::string c(0xc0, '\0');
  // The container's two index pairs: items from 0, two of them, then vertices from 5, four of
  // them. These are what a deletion elsewhere has to shift.
  Util::put_u32(c, 0x40, 0);
  Util::put_u32(c, 0x44, 2);
  Util::put_u32(c, 0x50, 5);
  Util::put_u16(c, 0x54, 4);
  b += c;
  // A 6-character name and 14 zeros make the 0x14 bytes of one item.
  b += std::string("POTN01") + std::string(14, '\0') + "POTN02" + std::string(14, '\0');
  // Vertex i is the point (i, i) in two little-endian 16-bit halves, so the first byte of a vertex
  // tells which one it was before the patch.
  for (int i = 0; i < 9; ++i) b += std::string{char(i), 0, char(i), 0};
  b += "Var" + std::string(0x51, '\0');
  return b;
}

// Mode 0 is the index of the structure to delete, counted from zero within its kind. The checks
// then follow every value that depended on the region: its own table, the vertex table, and the
// first-vertex indices of the owners behind it.
TEST(KxAreStructure, DeleteTheFirstRegionAndItsVertices) {
  Library_env e;
  // The input must pass the checker first. Otherwise a complaint after the patch could come from
  // the builder above and not from the patch.
  ASSERT_EQ(check_are(area()), "");
  const std::string b =
      e.patch("a.are", area(), "LPF kx_are_structure INT_VAR kx_delete_mode = 0 STR_VAR kx_structure_type = ~region~ END");
  EXPECT_EQ(check_are(b), "");
  EXPECT_EQ(Util::u16(b, 0x5a), 1);
  const uint32_t rt = Util::u32(b, 0x5c);
  EXPECT_EQ(b.substr(rt, 6), std::string("Second"));
  // Second started at vertex 3. With First's three vertices gone it starts at 3 - 3 = 0.
  EXPECT_EQ(Util::u32(b, rt + 0x2c), 0u);
  EXPECT_EQ(Util::u16(b, 0x80), 6);
  EXPECT_EQ(Util::u8(b, Util::u32(b, 0x7c)), 3);  // the second region's first vertex
  const uint32_t co = Util::u32(b, 0x70);
  // The container's first vertex moves down by the same three, from 5 to 2.
  EXPECT_EQ(Util::u32(b, co + 0x50), 2u);
  EXPECT_EQ(b.substr(Util::u32(b, 0x88), 3), "Var");
  // Exactly one region record and three 4-byte vertices are lost, so the rebuild leaves neither
  // padding nor stale copies.
  EXPECT_EQ(b.size(), area().size() - 0xc4 - 3 * 4);
}

// The type is written in capitals here and in small letters elsewhere, so the test also holds the
// type name to being matched without regard to case.
TEST(KxAreStructure, DeleteAContainerTakesItsItems) {
  Library_env e;
  const std::string b =
      e.patch("a.are", area(), "LPF kx_are_structure INT_VAR kx_delete_mode = 0 STR_VAR kx_structure_type = ~CONTAINER~ END");
  EXPECT_EQ(check_are(b), "");
  EXPECT_EQ(Util::u16(b, 0x74), 0);
  EXPECT_EQ(Util::u16(b, 0x76), 0);
  // Nine vertices less the container's four leaves the five that belong to the regions.
  EXPECT_EQ(Util::u16(b, 0x80), 5);
  EXPECT_EQ(b.substr(Util::u32(b, 0x88), 3), "Var");
}

// A mode of -1, written as a subtraction, adds a structure. The area has no spawns beforehand, so
// this also covers a table going from empty to one record.
TEST(KxAreStructure, AddedSpawnTakesTheSecondDelayDefault) {
  Library_env e;
  const std::string b = e.patch("a.are", area(),
                                "LPF kx_are_structure INT_VAR kx_delete_mode = 0 - 1 kx_loc_x = 7 "
                                "STR_VAR kx_structure_type = ~spawn~ kx_name = ~Wolves~ kx_cre_resref0 = ~WOLF~ "
                                "RET at = kx_return_offset END");
  EXPECT_EQ(check_are(b), "");
  // The RET clause puts kx_return_offset into the variable at. It has to be read before another
  // patch overwrites it.
  const uint32_t at = uint32_t(Var::get_int32("%at%"));
  // The new spawn is the only one, so the start of its table and the returned offset are the same
  // place.
  EXPECT_EQ(Util::u32(b, 0x60), at);
  EXPECT_EQ(Util::u32(b, 0x64), 1u);
  EXPECT_EQ(b.substr(at, 6), "Wolves");
  EXPECT_EQ(Util::u16(b, at + 0x20), 7);
  EXPECT_EQ(b.substr(at + 0x24, 4), "WOLF");
  // kx_delay is declared with 10 and again with 0: the later default holds.
  EXPECT_EQ(Util::u16(b, at + 0x78), 0);
  // The call gives no value for this field, so 1000 is a default.
  EXPECT_EQ(Util::u32(b, at + 0x7c), 1000u);
  EXPECT_EQ(b.substr(Util::u32(b, 0x88), 3), "Var");
}

// The vertices come from numbered variables set before the call, and no count is passed:
// kx_vertex_0 and kx_vertex_1 alone make a count of 2. Each packs x in the low half and y in the
// high half, so 0x00020001 is the point (1, 2).
TEST(KxAreStructure, AddedRegionGetsItsVertices) {
  Library_env e;
  const std::string b = e.patch("a.are", area(),
                                "SET kx_vertex_0 = 0x00020001 SET kx_vertex_1 = 0x00040003 "
                                "LPF kx_are_structure INT_VAR kx_delete_mode = 0 - 1 kx_type = 2 "
                                "STR_VAR kx_structure_type = ~region~ kx_name = ~New~ RET at = kx_return_offset END");
  EXPECT_EQ(check_are(b), "");
  const uint32_t at = uint32_t(Var::get_int32("%at%"));
  EXPECT_EQ(Util::u16(b, 0x5a), 3);
  // New records go to the end of their table, here behind two regions of 0xc4 bytes.
  EXPECT_EQ(at, Util::u32(b, 0x5c) + 2 * 0xc4);
  EXPECT_EQ(b.substr(at, 3), "New");
  EXPECT_EQ(Util::u16(b, at + 0x2a), 2);
  // The vertex table is rebuilt owner by owner: the new region's follow
  // the other regions' (5) and come before the container's.
  EXPECT_EQ(Util::u32(b, at + 0x2c), 5u);
  EXPECT_EQ(Util::u16(b, 0x80), 11);
  // Vertex 6 is the new region's second one, 0x00040003. Skipping two bytes reads its upper half,
  // 4.
  EXPECT_EQ(Util::u16(b, Util::u32(b, 0x7c) + 6 * 4 + 2), 4);
  // The container's vertices are pushed back by the two new ones, from 5 to 7.
  EXPECT_EQ(Util::u32(b, Util::u32(b, 0x70) + 0x50), 7u);
  EXPECT_EQ(b.substr(Util::u32(b, 0x88), 3), "Var");
}

// ---- Every structure kind ------------------------------------------------

// Two or three of every kind; vertex values name their owner.
Are_layout full(bool iwd2 = false) {
  // The vertex values run from 1 to 22 without repeats across regions, containers and doors. A
  // list that ends up with the wrong owner therefore shows in a comparison, which equal values
  // would hide.
  Are_layout s;
  s.iwd2 = iwd2;
  // Bob has no embedded creature, and the texts of Alice and Carol differ in length, so an offset
  // computed from a fixed creature size would not pass.
  s.actors = {{"Alice", {}, "CRE V1.0 alice"}, {"Bob", {}, ""}, {"Carol", {}, "CRE V1.0 carol!"}};
  s.regions = {{"Trap", {1, 2, 3}, ""}, {"Exit", {4, 5}, ""}};
  s.spawns = {"Spawn0", "Spawn1"};
  s.entrances = {"North", "South"};
  s.containers = {{"Chest", {6, 7, 8, 9}, {"POTN01", "POTN02"}}, {"Pile", {10, 11, 12}, {"GOLD"}}};
  s.ambients = {"Birds", "Wind"};
  s.variables = {"Var0", "Var1"};
  s.tiled = {"Tile0", "Tile1"};
  s.animations = {"Fire", "Smoke"};
  // Each door owns four vertex lists. Hatch leaves its third one empty, which checks that an empty
  // list in the middle does not shift the one after it.
  s.doors = {{"Gate", {{13, 14}, {15, 16}, {17}, {18, 19}}}, {"Hatch", {{20}, {21}, {}, {22}}}};
  s.notes = {100, 200};
  // Left out for IWD2, whose areas have no such table.
  if (!iwd2) s.projectiles = {{"Fireb", {}, "effects of Fireb"}, {"Arrow", {}, ""}};
  // The length is passed explicitly because the third byte is zero and would otherwise end the
  // string after two bytes.
  s.explored = std::string("\x01\x02\0\x04", 4);
  s.songs = "Songs";
  s.interrupts = "Rest";
  return s;
}

// A game of the BG2 engine (areas with projectile traps and notes).
Game_spec bg2_game() { return game_with({{"AR0083.ARE", "AREA"}}); }

// Builds the patch call shared by the tests below. A negative mode is spelled as a subtraction, so
// -1 becomes "0 - 1". The returned offset always lands in the variable at.
std::string lpf(const std::string& kind, int mode, const std::string& more = "") {
  const std::string m = mode < 0 ? "0 - " + std::to_string(-mode) : std::to_string(mode);
  // `more`: integer parameters, then perhaps "STR_VAR" and texts.
  const size_t s = more.find("STR_VAR");
  // The call has its own STR_VAR keyword, so the one in `more` is cut out; 7 is its length.
  // "kx_loading = 0 STR_VAR kx_name = ~Eve~" gives the integers "kx_loading = 0 " and the texts "
  // kx_name = ~Eve~". Without the keyword, substr(0, npos) takes everything as integers.
  const std::string ints = more.substr(0, s), texts = s == std::string::npos ? "" : more.substr(s + 7);
  return "LPF kx_are_structure INT_VAR kx_delete_mode = " + m + " " + ints + " STR_VAR kx_structure_type = ~" + kind +
         "~ " + texts + " RET at = kx_return_offset END";
}

// One deletion: the structure type, the index to delete, and the same change made by hand on the
// expected layout. The expectation is thus built independently of the patch.
struct Change {
  const char* kind;
  int n;
  std::function<void(Are_layout&)> expect;
};

// Deleting structure n of each kind takes what it owns with it and leaves
// everything else as it was.
TEST(KxAreStructure, DeleteEachKind) {
  // Items are numbered through the whole table, not per container: 0 and 1 lie in Chest, so 2 is
  // Pile's only item. Deleting a container or door in the layout drops its items and vertex lists
  // too, which is what the patch has to match.
  const Change cases[] = {
      {"actor", 0, [](Are_layout& s) { s.actors.erase(s.actors.begin()); }},
      {"actor", 2, [](Are_layout& s) { s.actors.pop_back(); }},
      {"region", 1, [](Are_layout& s) { s.regions.pop_back(); }},
      {"spawn", 0, [](Are_layout& s) { s.spawns.erase(s.spawns.begin()); }},
      {"entrance", 1, [](Are_layout& s) { s.entrances.pop_back(); }},
      {"container", 0, [](Are_layout& s) { s.containers.erase(s.containers.begin()); }},
      {"itm", 1, [](Are_layout& s) { s.containers[0].items.pop_back(); }},
      {"itm", 2, [](Are_layout& s) { s.containers[1].items.clear(); }},
      {"ambient", 0, [](Are_layout& s) { s.ambients.erase(s.ambients.begin()); }},
      {"variable", 1, [](Are_layout& s) { s.variables.pop_back(); }},
      {"door", 0, [](Are_layout& s) { s.doors.erase(s.doors.begin()); }},
      {"tiled", 0, [](Are_layout& s) { s.tiled.erase(s.tiled.begin()); }},
      // Vertices are numbered doors first: 0 is the gate's first, 1 its
      // second open one.
      {"vertex", 1, [](Are_layout& s) { s.doors[0].lists[0] = {13}; }},
      {"animation", 1, [](Are_layout& s) { s.animations.pop_back(); }},
      {"bitmask", 0, [](Are_layout& s) { s.explored.clear(); }},
      {"songs", 0, [](Are_layout& s) { s.songs.clear(); }},
      {"interrupts", 0, [](Are_layout& s) { s.interrupts.clear(); }},
      {"note", 0, [](Are_layout& s) { s.notes.erase(s.notes.begin()); }},
      {"projectile", 0, [](Are_layout& s) { s.projectiles.erase(s.projectiles.begin()); }},
      // Beyond the last: nothing goes, the area is only laid out anew.
      {"spawn", 5, [](Are_layout&) {}},
  };
  Library_env e(bg2_game());
  for (const auto& c : cases) {
    // Every case starts from a freshly built area, so the deletions do not add up and the order of
    // the cases does not matter.
    const std::string b = e.patch("a.are", build_are_layout(full()), lpf(c.kind, c.n));
    Are_layout want = full();
    c.expect(want);
    EXPECT_EQ(check_are(b), "") << c.kind << " " << c.n;
    // Compares contents as read back through offsets and indices, where check_are looks at the
    // validity of the format. A well-formed area that lost or mixed up data would fail only here.
    EXPECT_TRUE(read_are_layout(b) == want) << c.kind << " " << c.n;
    // The header bytes in front of the first table offset are not part of any table and must come
    // through unchanged.
    EXPECT_EQ(b.substr(0, 0x54), build_are_layout(full()).substr(0, 0x54)) << c.kind;
  }
}

// A new structure of each kind goes after the others of its kind, filled
// from the parameters; kx_return_offset is its place.
TEST(KxAreStructure, AddEachKind) {
  // One addition. The params are handed to lpf as its `more`, so integers must come before
  // STR_VAR; expect makes the same change on the wanted layout.
  struct Add {
    const char* kind;
    std::string params;
    std::function<void(Are_layout&)> expect;
  };
  // With kx_con_itm_idx = 0 the item joins Chest; without it the item goes to the last container,
  // Pile. The creature of an actor can come from a file named in kx_cre_embedded or from a
  // resource named in kx_cre_resref. The two effects of the projectile are embedded back to back.
  const Add cases[] = {
      {"actor", "kx_loading = 0 STR_VAR kx_name = ~Dora~ kx_cre_embedded = ~alice2.cre~",
       [](Are_layout& s) { s.actors.push_back({"Dora", {}, "CRE V1.0 new alice"}); }},
      {"actor", "kx_loading = 0 STR_VAR kx_name = ~Eve~ kx_cre_resref = ~EVE~",
       [](Are_layout& s) { s.actors.push_back({"Eve", {}, "CRE V1.0 eve"}); }},
      // Bit 0 of the flags set: the creature is not embedded.
      {"actor", "STR_VAR kx_name = ~Fay~ kx_cre_resref = ~EVE~", [](Are_layout& s) { s.actors.push_back({"Fay", {}, ""}); }},
      {"region", "STR_VAR kx_name = ~Pit~", [](Are_layout& s) { s.regions.push_back({"Pit", {30, 31}, ""}); }},
      {"spawn", "STR_VAR kx_name = ~Wolves~", [](Are_layout& s) { s.spawns.push_back("Wolves"); }},
      {"entrance", "STR_VAR kx_name = ~West~", [](Are_layout& s) { s.entrances.push_back("West"); }},
      {"container", "STR_VAR kx_name = ~Bag~",
       [](Are_layout& s) { s.containers.push_back({"Bag", {30, 31}, {}}); }},
      // An item goes after its container's others; the later container's
      // items move up.
      {"itm", "kx_con_itm_idx = 0 STR_VAR kx_name = ~RING01~",
       [](Are_layout& s) { s.containers[0].items.push_back("RING01"); }},
      {"itm", "STR_VAR kx_name = ~GEM01~", [](Are_layout& s) { s.containers[1].items.push_back("GEM01"); }},
      {"ambient", "STR_VAR kx_name = ~Rain~", [](Are_layout& s) { s.ambients.push_back("Rain"); }},
      {"variable", "STR_VAR kx_name = ~Var2~", [](Are_layout& s) { s.variables.push_back("Var2"); }},
      {"door", "STR_VAR kx_name = ~Trapdoor~",
       [](Are_layout& s) { s.doors.push_back({"Trapdoor", {{40, 41}, {42}, {}, {43, 44, 45}}}); }},
      {"tiled", "STR_VAR kx_name = ~Tile2~", [](Are_layout& s) { s.tiled.push_back("Tile2"); }},
      {"animation", "STR_VAR kx_name = ~Glow~", [](Are_layout& s) { s.animations.push_back("Glow"); }},
      {"note", "kx_loc_x = 300", [](Are_layout& s) { s.notes.push_back(300); }},
      // One bitmask per area: the new one replaces the old.
      {"bitmask", "STR_VAR kx_bitmask = ~abc~", [](Are_layout& s) { s.explored = "abc"; }},
      {"projectile", "STR_VAR kx_name = ~Ice~",
       [](Are_layout& s) { s.projectiles.push_back({"Ice", {}, "EFF V2.0 oneEFF V2.0 two"}); }},
  };
  Library_env e(bg2_game());
  write_file("alice2.cre", "CRE V1.0 new alice");
  // The effects are named in two ways: FXONE without an extension is found in the override folder
  // as FXONE.EFF, while fx2.eff is given as a file name of its own.
  write_file("Override/FXONE.EFF", "EFF V2.0 one");
  write_file("fx2.eff", "EFF V2.0 two");
  write_file("Override/EVE.CRE", "CRE V1.0 eve");
  // Set for every case, though only regions, containers and doors take vertices from them. The
  // door's third list gets no variable and must come out empty. The prefix decides the list: 40
  // and 41 go to the first, 42 to the second, 43 to 45 to the fourth.
  const std::string lists =
      "SET kx_vertex_0 = 30 SET kx_vertex_1 = 31 SET kx_door_open_vert_0 = 40 SET kx_door_open_vert_1 = 41 "
      "SET kx_door_closed_vert_0 = 42 SET kx_cell_closed_vert_0 = 43 SET kx_cell_closed_vert_1 = 44 "
      "SET kx_cell_closed_vert_2 = 45 SPRINT kx_embedded_eff_0 ~FXONE~ SPRINT kx_embedded_eff_1 ~fx2.eff~\n";
  for (const auto& c : cases) {
    const std::string b = e.patch("a.are", build_are_layout(full()), lists + lpf(c.kind, -1, c.params));
    Are_layout want = full();
    c.expect(want);
    EXPECT_EQ(check_are(b), "") << c.kind;
    EXPECT_TRUE(read_are_layout(b) == want) << c.kind;
    // kx_return_offset is the new record's place: its name is there.
    const uint32_t at = uint32_t(Var::get_int32("%at%"));
    // Cases without a name, such as note and bitmask, are skipped. The 11 is the length of the
    // searched text, so p + 11 is the first letter of the name. Three letters are compared, so a
    // name in the table must have at least three.
    if (const size_t p = c.params.find("kx_name = ~"); p != std::string::npos) {
      EXPECT_EQ(b.substr(at, 3), c.params.substr(p + 11, 3)) << c.kind;
    }
  }
}

TEST(KxAreStructure, NewRecordsCarryTheirFields) {
  Library_env e(bg2_game());
  // A door: boxes, locations, texts of 8 and 24 bytes, strrefs.
  std::string b = e.patch("a.are", build_are_layout(full()),
                          lpf("door", -1,
                              "kx_open_box_left = 1 kx_closed_box_bottom = 2 kx_closed_loc_y = 3 kx_locked_diff = 4 "
                              "kx_trap_loc_y = 5 STR_VAR kx_door_wed_id = ~DOOR01~ kx_travel_trigger = ~TravelTo~ "
                              "kx_dlg_resref = ~DGATE~"));
  uint32_t at = uint32_t(Var::get_int32("%at%"));
  // Two doors of 0xc8 bytes precede the new one.
  EXPECT_EQ(at, Util::u32(b, 0xa8) + 2 * 0xc8);
  EXPECT_EQ(b.substr(at + 0x20, 6), "DOOR01");
  EXPECT_EQ(Util::u16(b, at + 0x38), 1);
  EXPECT_EQ(Util::u16(b, at + 0x46), 2);
  EXPECT_EQ(Util::u16(b, at + 0x96), 3);
  EXPECT_EQ(Util::u32(b, at + 0x8c), 4u);
  EXPECT_EQ(Util::u16(b, at + 0x76), 5);
  // The text fills eight bytes exactly, and the ninth must be zero. This shows that the field is
  // wider than a resource name and that nothing runs on behind it.
  EXPECT_EQ(b.substr(at + 0x9c, 9), std::string("TravelTo\0", 9));
  EXPECT_EQ(Util::s32(b, at + 0x98), -1);  // kx_lockpick_strref
  EXPECT_EQ(Util::s32(b, at + 0xb4), -1);  // kx_dlg_strref
  EXPECT_EQ(b.substr(at + 0xb8, 5), "DGATE");
  // Songs take the old table's place, with five alternatives of -1.
  b = e.patch("a.are", build_are_layout(full()),
              lpf("songs", -1, "kx_song_day = 7 kx_song_reverb = 2 STR_VAR kx_song_night1 = ~NIGHT2~"));
  at = uint32_t(Var::get_int32("%at%"));
  EXPECT_EQ(check_are(b), "");
  EXPECT_EQ(Util::u32(b, 0xbc), at);
  EXPECT_EQ(Util::u32(b, at), 7u);
  // The five alternatives are four bytes each from 0x14 to 0x24; the first and the last are
  // checked.
  EXPECT_EQ(Util::s32(b, at + 0x14), -1);
  EXPECT_EQ(Util::s32(b, at + 0x24), -1);
  EXPECT_EQ(Util::u32(b, at + 0x38), 100u);
  EXPECT_EQ(b.substr(at + 0x44, 6), "NIGHT2");
  EXPECT_EQ(Util::u32(b, at + 0x50), 2u);
  // Replacing the songs must not disturb the other single table, the rest interrupts.
  EXPECT_EQ(read_are_layout(b).interrupts, "Rest");
  // Rest interrupts: strrefs default to -1, creatures by name.
  b = e.patch("a.are", build_are_layout(full()),
              lpf("interrupts", -1, "kx_cre_strref3 = 9 kx_night_prob = 40 STR_VAR kx_name = ~Ambush~ kx_cre_resref9 = ~OGRE~"));
  at = uint32_t(Var::get_int32("%at%"));
  EXPECT_EQ(check_are(b), "");
  EXPECT_EQ(Util::u32(b, 0xc0), at);
  EXPECT_EQ(b.substr(at, 6), "Ambush");
  EXPECT_EQ(Util::s32(b, at + 0x20), -1);
  // The strrefs are numbered from 0 and start at 0x20, so number 3 is at 0x20 + 3 * 4 = 0x2c.
  EXPECT_EQ(Util::u32(b, at + 0x2c), 9u);
  EXPECT_EQ(b.substr(at + 0x90, 4), "OGRE");
  EXPECT_EQ(Util::u16(b, at + 0xaa), 40);
  EXPECT_EQ(Util::u32(b, at + 0x9c), 1000u);
  // An item: resref, expiry, charges and flags.
  b = e.patch("a.are", build_are_layout(full()),
              lpf("itm", -1,
                  "kx_con_itm_idx = 0 kx_itm_expiry = 3 kx_charge0 = 4 kx_charge2 = 6 kx_flags = 9 "
                  "STR_VAR kx_name = ~LONGNAME01~"));
  at = uint32_t(Var::get_int32("%at%"));
  EXPECT_EQ(check_are(b), "");
  // The item lands behind Chest's two and in front of Pile's, so its place is index 2 and not the
  // end of the table.
  EXPECT_EQ(at, Util::u32(b, 0x78) + 2 * 0x14);
  // The name is cut to eight characters, and the byte right behind it is already the expiry of 3.
  // A longer copy would overwrite it.
  EXPECT_EQ(b.substr(at, 9), std::string("LONGNAME\3", 9));
  EXPECT_EQ(Util::u16(b, at + 0x0a), 4);
  EXPECT_EQ(Util::u16(b, at + 0x0c), 0);
  EXPECT_EQ(Util::u16(b, at + 0x0e), 6);
  EXPECT_EQ(Util::u32(b, at + 0x10), 9u);
  // The three items of the area and the new one.
  EXPECT_EQ(Util::u16(b, 0x76), 4);
  // The bitmask's bytes as given, its length the count.
  b = e.patch("a.are", build_are_layout(full()), lpf("bitmask", -1, "STR_VAR kx_bitmask = ~xyz~"));
  at = uint32_t(Var::get_int32("%at%"));
  EXPECT_EQ(check_are(b), "");
  EXPECT_EQ(Util::u32(b, 0xa0), at);
  EXPECT_EQ(Util::u32(b, 0x9c), 3u);
  EXPECT_EQ(b.substr(at, 3), "xyz");
  // A vertex of its own goes after every owner's.
  b = e.patch("a.are", build_are_layout(full()), lpf("vertex", -1, "kx_loc_x = 7 kx_loc_y = 8"));
  at = uint32_t(Var::get_int32("%at%"));
  EXPECT_EQ(check_are(b), "");
  // The owners hold 22 vertices: 5 of regions, 7 of containers, 10 of doors. The free one is the
  // 23rd, at index 22.
  EXPECT_EQ(Util::u16(b, 0x80), 23);
  EXPECT_EQ(at, Util::u32(b, 0x7c) + 22 * 4);
  // y = 8 is in the upper half and x = 7 in the lower.
  EXPECT_EQ(Util::u32(b, at), 0x00080007u);
}

// IWD2 areas: the 16 further header bytes stay, the tables around them
// are found and rebuilt the same way.
TEST(KxAreStructure, Iwd2Areas) {
  Library_env e(game_with({{"AR6050.ARE", "AREA"}}));
  std::string in = build_are_layout(full(true));
  // Sixteen different values, so that a byte lost, moved or zeroed in the extra header part is
  // noticed.
  for (int i = 0; i < 16; ++i) in[0x54 + i] = char(0xa0 + i);
  for (const Change& c : {Change{"region", 0, [](Are_layout& s) { s.regions.erase(s.regions.begin()); }},
                          Change{"actor", 0, [](Are_layout& s) { s.actors.erase(s.actors.begin()); }},
                          Change{"itm", 0, [](Are_layout& s) { s.containers[0].items.erase(s.containers[0].items.begin()); }},
                          Change{"note", 1, [](Are_layout& s) { s.notes.pop_back(); }}}) {
    const std::string b = e.patch("a.are", in, lpf(c.kind, c.n));
    Are_layout want = full(true);
    c.expect(want);
    EXPECT_EQ(check_are(b), "") << c.kind;
    EXPECT_TRUE(read_are_layout(b) == want) << c.kind;
    // The unchanged stretch is 16 bytes longer than in the other areas, 0x54 + 0x10 = 0x64,
    // because the first table offset comes only after the extra bytes.
    EXPECT_EQ(b.substr(0, 0x64), in.substr(0, 0x64)) << c.kind;
  }
  const std::string b = e.patch("a.are", in,
                                "SET kx_door_open_vert_0 = 50 " + lpf("door", -1, "STR_VAR kx_name = ~Portcullis~"));
  Are_layout want = full(true);
  // Only one of the door's vertex variables is set, so the other three lists are expected empty.
  want.doors.push_back({"Portcullis", {{50}, {}, {}, {}}});
  EXPECT_EQ(check_are(b), "");
  EXPECT_TRUE(read_are_layout(b) == want);
  const uint32_t at = uint32_t(Var::get_int32("%at%"));
  // The door offset is at 0xa8 in the other areas and 16 bytes later, at 0xb8, here.
  EXPECT_EQ(at, Util::u32(b, 0xb8) + 2 * 0xc8);
  EXPECT_EQ(b.substr(at, 10), "Portcullis");
  EXPECT_EQ(b.substr(0x54, 16), in.substr(0x54, 16));
  // Projectile traps are not a table of IWD2 areas.
  EXPECT_EQ(e.run_failing("COPY_EXISTING ~a.are~ ~override~ " + lpf("projectile", -1)),
            "Failure(\"kx_are_structure: the areas of this game have no projectile traps\")");
}

// A bare header: with kx_unzero_header_off every table gets a place, the
// songs and rest interrupts an empty table each.
TEST(KxAreStructure, UnzeroedHeader) {
  Library_env e(bg2_game());
  // Every offset and count is zero, so the area has no table at all before the patch.
  std::string bare(0x11c, '\0');
  bare.replace(0, 8, "AREAV1.0");
  std::string b = e.patch("a.are", bare, lpf("actor", -1, "kx_unzero_header_off = 1 STR_VAR kx_name = ~Solo~"));
  EXPECT_EQ(check_are(b), "");
  // Header, one actor of 0x110, songs of 0x90 and rest interrupts of 0xe4. The other tables get an
  // offset but add no bytes.
  EXPECT_EQ(b.size(), 0x11cu + 0x110 + 0x90 + 0xe4);
  for (uint32_t f : {0x54, 0x5c, 0x60, 0x68, 0x70, 0x78, 0x7c, 0x84, 0x88, 0xa0, 0xa8, 0xb0, 0xb8, 0xbc, 0xc0, 0xc4, 0xcc})
    EXPECT_NE(Util::u32(b, f), 0u) << f;
  EXPECT_EQ(Util::u16(b, 0x58), 1);
  EXPECT_EQ(b.substr(Util::u32(b, 0x54), 4), "Solo");
  EXPECT_EQ(b.substr(Util::u32(b, 0xbc), 0x90), std::string(0x90, '\0'));
  // Without it, absent tables stay absent.
  b = e.patch("a.are", bare, lpf("variable", -1, "STR_VAR kx_name = ~V~"));
  EXPECT_EQ(check_are(b), "");
  EXPECT_EQ(Util::u32(b, 0xbc), 0u);
  EXPECT_EQ(Util::u32(b, 0xc0), 0u);
  // The variable is the only table, so it follows the header directly.
  EXPECT_EQ(Util::u32(b, 0x88), 0x11cu);
}

TEST(KxAreStructure, Refusals) {
  Library_env e(bg2_game());
  write_file("Override/a.are", build_are_layout(full()));
  Are_layout bare = full();
  bare.containers.clear();
  write_file("Override/d.are", build_are_layout(bare));
  // File, call and expected message. The full area has containers 0 and 1, so index 2 is the first
  // one out of range. The type wall is refused even for a deletion, where an index past the end of
  // a known type would merely change nothing.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"a", lpf("itm", -1, "kx_con_itm_idx = 2"), "a.are has no container 2"},
      {"d", lpf("itm", -1), "d.are has no container to put an item in"},
      {"a", lpf("bitmask", -1), "no explored bitmask given in kx_bitmask"},
      {"a", lpf("wall", 0), "structure type wall cannot be added or deleted"},
  };
  for (const auto& [file, call, message] : cases)
    EXPECT_EQ(e.run_failing("COPY_EXISTING ~" + file + ".are~ ~override~ " + call),
              "Failure(\"kx_are_structure: " + message + "\")");
  // Eight bytes hold the signature but not the header, so the length has to be checked before any
  // header field is read.
  write_file("Override/b.are", "AREAV1.0");
  EXPECT_EQ(e.run_failing("COPY_EXISTING ~b.are~ ~override~ " + lpf("actor", 0)),
            "Failure(\"kx_are_structure: b.are is shorter than an area header\")");
  // A region whose vertices lie beyond the file is an error, not a read of
  // what follows.
  Are_layout s = full();
  std::string bad = build_are_layout(s);
  // Moves the first region's first vertex far past the 22 there are. The patch only deletes a
  // spawn, so the refusal shows that structures the call does not name are checked as well.
  Util::put_u32(bad, Util::u32(bad, 0x5c) + 0x2c, 100000);
  write_file("Override/c.are", bad);
  EXPECT_EQ(e.run_failing("COPY_EXISTING ~c.are~ ~override~ " + lpf("spawn", 0)),
            "Failure(\"kx_are_structure: c.are: a structure lies outside the file\")");
  // So is a count of two billion doors, found at once.
  bad = build_are_layout(s);
  // The product with the 0xc8 bytes of a door does not fit in 32 bits. It would wrap to
  // 0xffffff38, and adding the table offset would give a point 200 bytes before the table, which
  // looks valid. The bounds check must not depend on such a product.
  Util::put_u32(bad, 0xa4, 0x7fffffff);
  write_file("Override/c.are", bad);
  EXPECT_EQ(e.run_failing("COPY_EXISTING ~c.are~ ~override~ " + lpf("spawn", 0)),
            "Failure(\"kx_are_structure: c.are: a structure lies outside the file\")");
  // Tiled objects of an area with tiled-object flags are left alone: which
  // flags are whose is not known. The area stays as it was.
  s.tiled_flags = {7};
  bad = build_are_layout(s);
  write_file("Override/c.are", bad);
  for (int mode : {0, -1})
    EXPECT_EQ(e.run_failing("COPY_EXISTING ~c.are~ ~override~ " + lpf("tiled", mode)),
              "Failure(\"kx_are_structure: c.are has tiled-object flags, so its tiled objects cannot be added or deleted\")");
  // Read back after both refused calls: a failure must leave the file byte for byte as it was.
  EXPECT_EQ(read_file("Override/c.are"), bad);
  // A flag table that starts beyond the file is damage.
  s.tiled_flags.clear();
  bad = build_are_layout(s);
  // The flags have a 16-bit offset at 0x90 and a 16-bit count at 0x92. They are set by hand
  // because the layout now has no flags for the builder to write.
  Util::put_u16(bad, 0x90, 0xfff0);
  Util::put_u16(bad, 0x92, 1);
  write_file("Override/c.are", bad);
  EXPECT_EQ(e.run_failing("COPY_EXISTING ~c.are~ ~override~ " + lpf("spawn", 0)),
            "Failure(\"kx_are_structure: c.are: a structure lies outside the file\")");
}

// The tiled-object flag table is carried over whole, up to the structure
// after it, whatever else changes (also the table after it going), with a
// 16-bit offset that reaches it.
TEST(KxAreStructure, TiledObjectFlagsAreCarriedOver) {
  // Three distinct values, so a flag that is dropped, repeated or reordered shows when the layout
  // is read back.
  auto with_flags = [](bool iwd2) {
    Are_layout s = full(iwd2);
    s.tiled_flags = {0x11111111, 0x22222222, 0x33333333};
    return s;
  };
  const Change cases[] = {
      {"region", 0, [](Are_layout& s) { s.regions.erase(s.regions.begin()); }},
      {"interrupts", 0, [](Are_layout& s) { s.interrupts.clear(); }},
      {"bitmask", 0, [](Are_layout& s) { s.explored.clear(); }},
      {"actor", 0, [](Are_layout& s) { s.actors.erase(s.actors.begin()); }},
      {"projectile", 1, [](Are_layout& s) { s.projectiles.pop_back(); }},
      {"spawn", 5, [](Are_layout&) {}},
  };
  Library_env e(bg2_game());
  for (const auto& c : cases) {
    const std::string b = e.patch("a.are", build_are_layout(with_flags(false)), lpf(c.kind, c.n));
    Are_layout want = with_flags(false);
    c.expect(want);
    EXPECT_EQ(check_are(b), "") << c.kind;
    EXPECT_TRUE(read_are_layout(b) == want) << c.kind;
    // Equal to the size of a fresh build of the wanted layout. Flags copied twice, or bytes of a
    // deleted table carried along with them, would make the file longer.
    EXPECT_EQ(b.size(), build_are_layout(want).size()) << c.kind;
    // The flags lie directly behind the header. There the 16-bit offset reaches them however large
    // the other tables grow.
    EXPECT_EQ(Util::u16(b, 0x90), 0x11c) << c.kind;
    EXPECT_EQ(Util::u16(b, 0x92), 3) << c.kind;
  }
  const std::string b = e.patch("a.are", build_are_layout(with_flags(false)), lpf("actor", -1, "STR_VAR kx_name = ~New~"));
  Are_layout want = with_flags(false);
  want.actors.push_back({"New", {}, ""});
  EXPECT_TRUE(read_are_layout(b) == want);

  Library_env iwd2(game_with({{"AR6050.ARE", "AREA"}}));
  const std::string in = build_are_layout(with_flags(true));
  const std::string out = iwd2.patch("a.are", in, lpf("region", 1));
  want = with_flags(true);
  want.regions.pop_back();
  EXPECT_EQ(check_are(out), "");
  EXPECT_TRUE(read_are_layout(out) == want);
  // Both numbers are 16 more than above, the size of the extra header part: the field moves from
  // 0x90 to 0xa0 and the table from 0x11c to 0x12c.
  EXPECT_EQ(Util::u16(out, 0xa0), 0x12c);
  EXPECT_EQ(out.size(), build_are_layout(want).size());
}

// Torment: notes lie where the others keep their count and projectile
// offset, and 0xc4 holds -1, which no rebuild takes for an offset.
TEST(KxAreStructure, TormentNotes) {
  Library_env e(game_with({{"AR0104A.ARE", "AREA"}}));
  std::string in = build_are_layout(full());
  // The builder fills these fields as for a BG2 area, so they are overwritten with the Torment
  // arrangement: -1 at 0xc4, the note offset at 0xc8 and the note count at 0xcc, both zero for
  // now.
  Util::put_u32(in, 0xc4, 0xffffffff);
  Util::put_u32(in, 0xc8, 0);
  Util::put_u32(in, 0xcc, 0);
  Util::put_u32(in, 0xd0, 0);
  const std::string b = e.patch("a.are", in, lpf("note", -1, "kx_loc_x = 9 kx_color = 1 STR_VAR kx_note_text = ~Here~"));
  EXPECT_EQ(check_are(b), "");
  EXPECT_EQ(Util::u32(b, 0xc4), 0xffffffffu);
  EXPECT_EQ(Util::u32(b, 0xcc), 1u);
  const uint32_t at = uint32_t(Var::get_int32("%at%"));
  EXPECT_EQ(Util::u32(b, 0xc8), at);
  EXPECT_EQ(Util::u32(b, at), 9u);
  EXPECT_EQ(b.substr(at + 8, 5), std::string("Here\0", 5));
  EXPECT_EQ(Util::u32(b, at + 0x1fc), 1u);
  // A note is 0x214 bytes here, and its table is the last thing in the file.
  EXPECT_EQ(b.size(), at + 0x214u);
  Are_layout want = full();
  // The builder's notes 100 and 200 and its projectiles are no longer reachable through the
  // changed header, so only the new note is expected.
  want.notes = {9};
  want.projectiles.clear();
  EXPECT_TRUE(read_are_layout(b) == want);
}

// A creature that is nowhere is said so and not embedded; kx_debug tells
// each step.
TEST(KxAreStructure, MissingCreatureAndSteps) {
  // With kx_loading = 0 an embedded creature is asked for, but no NOPE exists. The actor is still
  // added, with an empty creature, and the patch does not fail.
  Library_env e(bg2_game());
  const std::string b = e.patch("a.are", build_are_layout(full()),
                                lpf("actor", -1, "kx_loading = 0 kx_debug = 1 STR_VAR kx_name = ~Ghost~ kx_cre_resref = ~NOPE~"));
  EXPECT_EQ(check_are(b), "");
  Are_layout want = full();
  want.actors.push_back({"Ghost", {}, ""});
  EXPECT_TRUE(read_are_layout(b) == want);
  // Needed for the printed line that names the new actor's offset. The expected lines are searched
  // for in the whole output, so their order and any text between them are not tested.
  const uint32_t at = uint32_t(Var::get_int32("%at%"));
  for (const std::string& line :
       {std::string("kx_are_structure: a.are, actor, mode -1"), std::string("kx_are_structure: structures found, rebuilding"),
        "kx_are_structure: new actor at " + std::to_string(at), std::string("kx_are_structure: NOPE not found, nothing embedded"),
        "kx_are_structure: done, " + std::to_string(b.size()) + " bytes"})
    EXPECT_NE(e.printed().find(line), std::string::npos) << line << "\n" << e.printed();
}

}  // namespace
