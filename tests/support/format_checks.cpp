/*
 * Reads counts, offsets and indices straight from the bytes of a game file and returns a message
 * for the first one that disagrees. Two helpers are shared: inside bounds a table against the
 * file, and cover tests that index ranges split a table without gap or overlap. Tables are bounded
 * before their records are read, so the order of the checks matters. check_are tests items,
 * regions and vertices, then hands over to check_are_tables; an "AREAV9.1" area passes
 * check_are_tables first and comes back through check_are in the shorter layout that as_v10 makes.
 */
#include "support/format_checks.hpp"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "core/bytes.hpp"
#include "core/util.hpp"

namespace Fixture {

namespace {

using Range = std::pair<uint32_t, uint32_t>;  // first, count

// The sum is made in 64 bits, so an offset near the 32-bit limit plus a length does not wrap to a
// small number. An empty table at the very end of the file passes.
bool inside(std::string_view b, uint64_t off, uint64_t len) { return off + len <= b.size(); }

// The ranges cover [0, total) exactly once, empty ones ignored.
std::string cover(std::vector<Range> r, uint32_t total, const char* what) {
  // An empty range may carry any start: {7, 0} in a table of 5 would otherwise be reported as a
  // gap.
  r.erase(std::remove_if(r.begin(), r.end(), [](const Range& x) { return x.second == 0; }), r.end());
  std::sort(r.begin(), r.end());
  // The end of what the sorted ranges cover so far. {0, 2} and {2, 3} take it to 2 and 5 and fit a
  // total of 5; {0, 2} and {1, 3} fail at the second, which starts at 1 where 2 is expected. A
  // start above the expected one is a gap.
  uint32_t at = 0;
  for (const auto& [first, count] : r) {
    if (first != at) return Util::sprintf("%s: a range starts at %d, expected %d", what, first, at);
    at = first + count;
  }
  if (at != total) return Util::sprintf("%s: ranges cover %d of %d records", what, at, total);
  return "";
}

std::string check_abilities(std::string_view b, uint32_t ab_size, bool item) {
  if (b.size() < 0x72) return "shorter than the header";
  const uint32_t ab_off = Util::u32(b, 0x64), ab_num = Util::u16(b, 0x68), fx_off = Util::u32(b, 0x6a);
  if (!inside(b, ab_off, uint64_t(ab_num) * ab_size)) return "ability table outside the file";
  if (fx_off > b.size() || (b.size() - fx_off) % 0x30 != 0) return "effect table does not end the file";
  // The number of effects is worked out from the file's length: with fx_off 0xaa and a size of
  // 0x10a, 0x60 bytes remain, which is 2 records of 0x30.
  const uint32_t total = uint32_t((b.size() - fx_off) / 0x30);
  std::vector<Range> r;
  for (uint32_t i = 0; i < ab_num; ++i)
    r.emplace_back(Util::u16(b, ab_off + i * ab_size + 0x20), Util::u16(b, ab_off + i * ab_size + 0x1e));
  // The header's own range, first at 0x6e and count at 0x70, joins those of the abilities. Without
  // item the abilities' ranges alone must cover the effect table.
  if (item) r.emplace_back(Util::u16(b, 0x6e), Util::u16(b, 0x70));
  return cover(r, total, "effects");
}

}  // namespace

std::string check_itm(std::string_view b) { return check_abilities(b, 0x38, true); }
std::string check_spl(std::string_view b) { return check_abilities(b, 0x28, false); }

std::string check_cre(std::string_view b) {
  if (b.size() < 0x2d4) return "shorter than the header";
  const uint32_t fx_size = Util::u8(b, 0x33) == 1 ? 0x108 : 0x30;
  struct Table {
    const char* name;
    uint32_t off, len;
  };
  const uint32_t items = Util::u32(b, 0x2c0);
  std::vector<Table> t = {
      {"known spells", Util::u32(b, 0x2a0), Util::u32(b, 0x2a4) * 0xc},
      {"memorisation", Util::u32(b, 0x2a8), Util::u32(b, 0x2ac) * 0x10},
      {"memorised", Util::u32(b, 0x2b0), Util::u32(b, 0x2b4) * 0xc},
      {"slots", Util::u32(b, 0x2b8), 0x50},
      {"items", Util::u32(b, 0x2bc), items * 0x14},
      {"effects", Util::u32(b, 0x2c4), Util::u32(b, 0x2c8) * fx_size},
  };
  for (const auto& x : t) {
    // Empty tables are still in the list here, so their offsets are bounded too: a count of 0 with
    // an offset of 0 is reported.
    if (x.off < 0x2d4) return std::string(x.name) + " inside the header";
    if (!inside(b, x.off, x.len)) return std::string(x.name) + " outside the file";
  }
  // An empty table takes no room, wherever its offset points.
  t.erase(std::remove_if(t.begin(), t.end(), [](const Table& x) { return x.len == 0; }), t.end());
  // Once sorted by offset, comparing neighbours is enough: if each table ends no later than the
  // next one starts, no two overlap.
  std::sort(t.begin(), t.end(), [](const Table& a, const Table& c) { return a.off < c.off; });
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i - 1].off + t[i - 1].len > t[i].off) return std::string(t[i - 1].name) + " overlaps " + t[i].name;
  const uint32_t slots = Util::u32(b, 0x2b8);
  // The slot table was bounded as 0x50 bytes, and these 37 words use the first 0x4a of them. With
  // 3 items the values 0 to 2 pass, and 0xffff is an empty slot.
  for (uint32_t s = 0; s < 37; ++s) {
    const uint32_t v = Util::u16(b, slots + 2 * s);
    if (v != 0xffff && v >= items) return Util::sprintf("slot %d names item %d of %d", s, v, items);
  }
  const uint32_t mi = Util::u32(b, 0x2a8), mem = Util::u32(b, 0x2b4);
  // An entry holds its first spell at 8 and its count at 0xc, added in 64 bits so that the sum
  // cannot wrap. With 5 memorised spells, first 3 and count 2 pass, while count 3 fails. Gaps and
  // shared spells are not looked for.
  for (uint32_t e = 0; e < Util::u32(b, 0x2ac); ++e)
    if (uint64_t(Util::u32(b, mi + e * 0x10 + 8)) + Util::u32(b, mi + e * 0x10 + 0xc) > mem)
      return Util::sprintf("memorisation entry %d outside the memorised spells", e);
  return "";
}

std::string check_sto(std::string_view b) {
  if (b.size() < 0x9c) return "shorter than the header";
  if (!inside(b, Util::u32(b, 0x34), uint64_t(Util::u32(b, 0x38)) * 0x1c)) return "items for sale outside the file";
  return "";
}


// ---- ARE: every table, owned list and embedded block --------------------
namespace {

// The header's tables (V1.0 places; "AREAV9.1" moves those from 0x54 on by
// 16 bytes) lie after the header and inside the file, none overlapping
// another or an embedded creature or effect block; every door's and
// container's vertex lists lie in the vertex table.
std::string check_are_tables(std::string_view b) {
  const bool iwd2 = b.substr(0, 8) == "AREAV9.1";
  const uint32_t sh = iwd2 ? 16 : 0, header = 0x11c + sh;
  if (b.size() < header) return "shorter than the header";
  // 0xffffffff, where other V1.0 areas keep the offset of their notes, marks the layout whose
  // notes fields come 4 bytes later.
  const bool pst = !iwd2 && Util::u32(b, 0xc4) == 0xffffffff;
  struct Block {
    std::string what;
    uint64_t off, len;
  };
  std::vector<Block> blocks;
  // Takes the V1.0 places of an offset and a count field, adds the shift, and reads the count as 2
  // or 4 bytes. A table with no records is left out of blocks, so its offset is not judged; the
  // offset and count are returned for the loops below.
  auto table = [&](const char* what, uint32_t off_field, uint32_t cnt_field, int width, uint32_t size) {
    const uint32_t off = Util::u32(b, off_field + sh);
    const uint32_t n = width == 2 ? Util::u16(b, cnt_field + sh) : Util::u32(b, cnt_field + sh);
    if (n > 0) blocks.push_back({what, off, uint64_t(n) * size});
    return std::pair{off, n};
  };
  const auto [ac_off, ac_num] = table("actors", 0x54, 0x58, 2, 0x110);
  table("regions", 0x5c, 0x5a, 2, 0xc4);
  table("spawns", 0x60, 0x64, 4, 0xc8);
  table("entrances", 0x68, 0x6c, 4, 0x68);
  const auto [co_off, co_num] = table("containers", 0x70, 0x74, 2, 0xc0);
  table("items", 0x78, 0x76, 2, 0x14);
  const uint32_t vx_num = table("vertices", 0x7c, 0x80, 2, 4).second;
  table("ambients", 0x84, 0x82, 2, 0xd4);
  table("variables", 0x88, 0x8c, 2, 0x54);
  table("explored bitmask", 0xa0, 0x9c, 4, 1);
  const auto [dr_off, dr_num] = table("doors", 0xa8, 0xa4, 4, 0xc8);
  table("animations", 0xb0, 0xac, 4, 0x4c);
  table("tiled objects", 0xb8, 0xb4, 4, 0x6c);
  // These are single blocks without a count; an offset of 0 means the area has none.
  for (auto [what, field, size] : {std::tuple{"songs", 0xbcu, 0x90u}, {"rest interrupts", 0xc0u, 0xe4u}})
    if (uint32_t off = Util::u32(b, field + sh); off != 0) blocks.push_back({what, off, size});
  if (pst) table("notes", 0xc8, 0xcc, 4, 0x214);
  else table("notes", 0xc4, 0xc8, 4, 0x34);
  // Must come before the loops below, which read actor, container and door records at these
  // offsets.
  for (const Block& k : blocks)
    if (k.off < header || !inside(b, k.off, k.len)) return k.what + " outside the file or inside the header";
  for (uint32_t i = 0; i < ac_num; ++i) {
    const uint32_t r = ac_off + i * 0x110;
    // A creature counts as embedded when bit 0 at 0x28 is clear and both its offset and its size
    // are nonzero.
    if ((Util::u32(b, r + 0x28) & 1) == 0 && Util::u32(b, r + 0x88) != 0 && Util::u32(b, r + 0x8c) != 0)
      blocks.push_back({Util::sprintf("actor %d's creature", i), Util::u32(b, r + 0x88), Util::u32(b, r + 0x8c)});
  }
  // In the layout with the later notes fields, 0xcc is the count of notes and cannot be read as a
  // trap table. This table joins blocks after the bounds loop above, so it is bounded here before
  // its records are read.
  if (!pst && !iwd2) {
    const auto [pr_off, pr_num] = table("projectile traps", 0xcc, 0xd0, 2, 0x1c);
    if (pr_num > 0 && (pr_off < header || !inside(b, pr_off, uint64_t(pr_num) * 0x1c)))
      return "projectile traps outside the file or inside the header";
    for (uint32_t i = 0; i < pr_num; ++i)
      if (uint32_t off = Util::u32(b, pr_off + i * 0x1c + 8); off != 0)
        blocks.push_back({Util::sprintf("trap %d's effects", i), off, Util::u16(b, pr_off + i * 0x1c + 0xc)});
  }
  // The same bounds once more, for the creatures and trap effects added since.
  for (const Block& k : blocks)
    if (k.off < header || !inside(b, k.off, k.len)) return k.what + " outside the file or inside the header";
  // Neighbours suffice after sorting: 2 actors at 0x11c end at 0x33c, so a next block at 0x33c
  // passes and one at 0x338 overlaps.
  std::sort(blocks.begin(), blocks.end(), [](const Block& x, const Block& y) { return x.off < y.off; });
  for (size_t i = 1; i < blocks.size(); ++i)
    if (blocks[i - 1].off + blocks[i - 1].len > blocks[i].off) return blocks[i - 1].what + " overlaps " + blocks[i].what;
  auto in_vertices = [&](uint32_t first, uint32_t n) { return uint64_t(first) + n <= vx_num; };
  for (uint32_t i = 0; i < co_num; ++i)
    if (!in_vertices(Util::u32(b, co_off + i * 0xc0 + 0x50), Util::u16(b, co_off + i * 0xc0 + 0x54)))
      return Util::sprintf("container %d's vertices outside the vertex table", i);
  // A door has four vertex lists; each pair gives the places of a 4-byte first index and a 2-byte
  // count.
  for (uint32_t i = 0; i < dr_num; ++i)
    for (auto [first, count] : {std::pair{0x2cu, 0x30u}, {0x34u, 0x32u}, {0x48u, 0x4cu}, {0x50u, 0x4eu}})
      if (!in_vertices(Util::u32(b, dr_off + i * 0xc8 + first), Util::u16(b, dr_off + i * 0xc8 + count)))
        return Util::sprintf("door %d's vertices outside the vertex table", i);
  return "";
}

// An "AREAV9.1" area as "AREAV1.0" lays it out: the 16 further header
// bytes out, every offset lowered by them.
std::string as_v10(std::string_view b) {
  std::string r(b);
  if (r.size() < 0x12c) return r;
  r.erase(0x54, 16);
  // Besides naming the new layout, this lets check_are take its V1.0 path when it is called again
  // with the result.
  r.replace(4, 4, "V1.0");
  // The fields are at their V1.0 places now that the 16 bytes are gone. An offset of 0x12c becomes
  // 0x11c; values below 16, such as 0 for an absent block, stay as they are.
  for (uint32_t f : {0x54, 0x5c, 0x60, 0x68, 0x70, 0x78, 0x7c, 0x84, 0x88, 0xa0, 0xa8, 0xb0, 0xb8, 0xbc, 0xc0, 0xc4})
    if (uint32_t v = Util::u32(r, f); v >= 16) Util::put_u32(r, f, v - 16);
  // Read after the lowering above, so that it points into the shortened bytes. The creature
  // offsets inside the actor records count from the file's start and need lowering as well.
  const uint32_t ac_off = Util::u32(r, 0x54);
  for (uint32_t i = 0; i < Util::u16(r, 0x58) && inside(r, ac_off + uint64_t(i) * 0x110, 0x110); ++i)
    if (uint32_t v = Util::u32(r, ac_off + i * 0x110 + 0x88); v >= 16) Util::put_u32(r, ac_off + i * 0x110 + 0x88, v - 16);
  return r;
}

}  // namespace

std::string check_are(std::string_view b) {
  if (b.substr(0, 8) == "AREAV9.1") {
    // This must come first: it turns away files under 0x12c bytes, which as_v10 returns with their
    // signature unchanged, so that the call below would repeat without end.
    if (std::string e = check_are_tables(b); !e.empty()) return e;
    return check_are(as_v10(b));
  }
  if (b.size() < 0x11c) return "shorter than the header";
  const uint32_t co_off = Util::u32(b, 0x70), co_num = Util::u16(b, 0x74);
  const uint32_t it_num = Util::u16(b, 0x76), it_off = Util::u32(b, 0x78);
  if (!inside(b, co_off, uint64_t(co_num) * 0xc0)) return "containers outside the file";
  if (!inside(b, it_off, uint64_t(it_num) * 0x14)) return "items outside the file";
  std::vector<Range> r;
  for (uint32_t i = 0; i < co_num; ++i)
    r.emplace_back(Util::u32(b, co_off + i * 0xc0 + 0x40), Util::u32(b, co_off + i * 0xc0 + 0x44));
  // Container items must split the item table exactly, so an item owned by no container or by two
  // is a fault. The region vertices below need only lie inside their table.
  if (std::string e = cover(r, it_num, "container items"); !e.empty()) return e;
  const uint32_t rt_num = Util::u16(b, 0x5a), rt_off = Util::u32(b, 0x5c);
  const uint32_t vx_off = Util::u32(b, 0x7c), vx_num = Util::u16(b, 0x80);
  if (!inside(b, rt_off, uint64_t(rt_num) * 0xc4)) return "regions outside the file";
  if (!inside(b, vx_off, uint64_t(vx_num) * 4)) return "vertices outside the file";
  for (uint32_t i = 0; i < rt_num; ++i)
    if (uint64_t(Util::u32(b, rt_off + i * 0xc4 + 0x2c)) + Util::u16(b, rt_off + i * 0xc4 + 0x2a) > vx_num)
      return Util::sprintf("region %d's vertices outside the vertex table", i);
  return check_are_tables(b);
}

std::string check_wmp(std::string_view b) {
  if (b.size() < 0x40) return "shorter than the header";
  const uint32_t ar_num = Util::u32(b, 0x30), ar_off = Util::u32(b, 0x34);
  const uint32_t ln_off = Util::u32(b, 0x38), ln_num = Util::u32(b, 0x3c);
  if (!inside(b, ar_off, uint64_t(ar_num) * 0xf0)) return "areas outside the file";
  if (!inside(b, ln_off, uint64_t(ln_num) * 0xd8)) return "links outside the file";
  std::vector<Range> r;
  // An area has four link groups, 8 bytes apart: group 2 has its first link at 0x60 and its count
  // at 0x64. Together the groups of all areas must cover the link table.
  for (uint32_t a = 0; a < ar_num; ++a)
    for (uint32_t d = 0; d < 4; ++d)
      r.emplace_back(Util::u16(b, ar_off + a * 0xf0 + 0x50 + 8 * d), Util::u16(b, ar_off + a * 0xf0 + 0x54 + 8 * d));
  if (std::string e = cover(r, ln_num, "link groups"); !e.empty()) return e;
  // A link starts with the index of its target area, so with 3 areas the values 0 to 2 pass.
  for (uint32_t l = 0; l < ln_num; ++l)
    if (Util::u32(b, ln_off + l * 0xd8) >= ar_num) return Util::sprintf("link %d targets no area", l);
  return "";
}

}  // namespace Fixture
