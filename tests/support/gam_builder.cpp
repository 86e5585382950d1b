/*
 * Writes a saved game by appending sections to a zeroed header and storing the current length as
 * the offset of each section when it begins. read_gam goes the other way, following those offsets
 * through section, so that a game can be built, edited, read back and compared as a Gam_spec. Both
 * directions rely on the same field places and record sizes and have to change together.
 */
#include "gam_builder.hpp"

#include <gtest/gtest.h>

#include "core/bytes.hpp"
#include "file_helpers.hpp"

namespace Fixture {

namespace {

// The table of records and, behind it, their creatures.
void put_characters(std::string& out, const std::vector<Gam_character>& cs, int64_t off_field, int64_t count_field,
                    bool party) {
  Util::put_u32(out, off_field, static_cast<uint32_t>(out.size()));
  // The party field at 0x1C holds the size less one; an empty party gives 0, where the subtraction
  // would wrap to 0xFFFF.
  if (party) Util::put_u16(out, 0x1C, static_cast<uint16_t>(cs.empty() ? 0 : cs.size() - 1));
  Util::put_u32(out, count_field, static_cast<uint32_t>(cs.size()));
  const size_t table = out.size();
  // The whole table is reserved before a creature is appended, so that the records stay together.
  // With 2 characters and the table at 180, the first creature lands at 180 + 704 = 884. Records
  // are then filled in by offset, since growing out may move its storage.
  out.append(352 * cs.size(), '\0');
  for (size_t i = 0; i < cs.size(); ++i) {
    const Gam_character& c = cs[i];
    const int64_t r = static_cast<int64_t>(table + 352 * i);
    Util::put_u16(out, r + 2, c.party_order);
    if (!c.creature.empty()) {
      Util::put_u32(out, r + 4, static_cast<uint32_t>(out.size()));
      Util::put_u32(out, r + 8, static_cast<uint32_t>(c.creature.size()));
      out += c.creature;
    }
    Util::write_bytes(out, r + 12, Util::str_to_exact_size(c.name, 8));
    Util::write_bytes(out, r + 24, Util::str_to_exact_size(c.area, 8));
    Util::put_u16(out, r + 32, static_cast<uint16_t>(c.x));
    Util::put_u16(out, r + 34, static_cast<uint16_t>(c.y));
    // One text of 14 bytes is split over two places, 8 bytes at 140 and 6 at 180; get_characters
    // joins them again.
    const std::string q = Util::str_to_exact_size(c.quick_slots, 14);
    Util::write_bytes(out, r + 140, q.substr(0, 8));
    Util::write_bytes(out, r + 180, q.substr(8));
  }
}

std::vector<Gam_character> get_characters(std::string_view b, int64_t off_field, int64_t count_field) {
  std::vector<Gam_character> r;
  const uint32_t at = Util::u32(b, off_field), n = Util::u32(b, count_field);
  const std::string table = section(b, at, uint64_t(n) * 352, "character table");
  // section has already recorded the failure and given an empty string, so there are no records to
  // read.
  if (table.size() != uint64_t(n) * 352) return r;
  for (uint32_t i = 0; i < n; ++i) {
    const std::string_view rec = std::string_view(table).substr(352 * i, 352);
    Gam_character c;
    c.party_order = Util::u16(rec, 2);
    c.creature = section(b, Util::u32(rec, 4), Util::u32(rec, 8), "embedded creature");
    c.name = Util::get_string_of_size(rec, 12, 8);
    c.area = Util::get_string_of_size(rec, 24, 8);
    c.x = Util::u16(rec, 32);
    c.y = Util::u16(rec, 34);
    c.quick_slots = std::string(rec.substr(140, 8)) + std::string(rec.substr(180, 6));
    // Zeros read back as an empty text, so that a character built without quick slots compares
    // equal.
    if (c.quick_slots == std::string(14, '\0')) c.quick_slots.clear();
    r.push_back(c);
  }
  return r;
}

}  // namespace

std::string build_gam(const Gam_spec& s) {
  std::string out(gam_header_size, '\0');
  Util::write_bytes(out, 0, Util::str_to_exact_size(s.signature, 8));
  // Kept as one step so that the party table, its creatures and the inventory can go before or
  // behind the non-party characters.
  auto party = [&] {
    put_characters(out, s.party, 0x20, 0x24, true);
    Util::put_u32(out, 0x28, static_cast<uint32_t>(out.size()));
    Util::put_u32(out, 0x2C, static_cast<uint32_t>(s.inventory.size()));
    for (const auto& i : s.inventory) out += Util::str_to_exact_size(i, 20);
  };
  if (!s.party_after_npcs) party();
  put_characters(out, s.npcs, 0x30, 0x34, false);
  if (s.party_after_npcs) party();
  Util::put_u32(out, 0x38, static_cast<uint32_t>(out.size()));
  Util::put_u32(out, 0x3C, static_cast<uint32_t>(s.globals.size()));
  for (const auto& g : s.globals) out += Util::str_to_exact_size(g, 84);
  // The journal has its offset at 0x50 and its count at 0x4C, the reverse of the sections above.
  // An entry is the 4-byte reference and 8 zero bytes.
  Util::put_u32(out, 0x50, static_cast<uint32_t>(out.size()));
  Util::put_u32(out, 0x4C, static_cast<uint32_t>(s.journal.size()));
  for (int32_t j : s.journal) {
    Util::append_u32(out, static_cast<uint32_t>(j));
    out.append(8, '\0');
  }
  return out;
}

Gam_spec read_gam(std::string_view b) {
  Gam_spec s;
  s.signature = std::string(b.substr(0, 8));
  s.party = get_characters(b, 0x20, 0x24);
  s.npcs = get_characters(b, 0x30, 0x34);
  const std::string inv = section(b, Util::u32(b, 0x28), uint64_t(Util::u32(b, 0x2C)) * 20, "inventory");
  for (size_t i = 0; i + 20 <= inv.size(); i += 20) s.inventory.push_back(Util::get_string_of_size(inv, i, 20));
  const std::string glob = section(b, Util::u32(b, 0x38), uint64_t(Util::u32(b, 0x3C)) * 84, "globals");
  for (size_t i = 0; i + 84 <= glob.size(); i += 84) s.globals.push_back(Util::get_string_of_size(glob, i, 84));
  const std::string jour = section(b, Util::u32(b, 0x50), uint64_t(Util::u32(b, 0x4C)) * 12, "journal");
  for (size_t i = 0; i + 12 <= jour.size(); i += 12) s.journal.push_back(Util::s32(jour, i));
  // The order is derived from the two table offsets. With no non-party characters in a built game
  // the offsets can coincide, and the result is then false.
  s.party_after_npcs = Util::u32(b, 0x20) > Util::u32(b, 0x30);
  return s;
}

}  // namespace Fixture
