/*
 * Lays out creature files by making a zeroed header of fixed size, appending the sections behind
 * it while noting where they start, and then patching offsets and counts into the header.
 * build_cre takes the section order and replacement values from its spec, while build_cre22 has a
 * fixed order apart from the slots and items. Both share item_record and slot_words, and both
 * append effects as raw bytes, so the caller must supply records of the right size.
 */
#include "support/cre_builder.hpp"


#include "core/bytes.hpp"

namespace Fixture {

size_t cre_header_size(const std::string& signature) {
  if (signature == "CRE V1.2") return 888;
  if (signature == "CRE V9.0") return 828;
  return 724;
}

// The two record sizes keep the same values at different offsets. The opcode is cut to 16 bits in
// the 48-byte form and stored in full in the other.
std::string cre_effect(bool v1, uint32_t opcode, int32_t param1, int32_t param2) {
  std::string e(v1 ? 48 : 264, '\0');
  if (v1) {
    Util::put_u16(e, 0, static_cast<uint16_t>(opcode));
    Util::put_u32(e, 4, static_cast<uint32_t>(param1));
    Util::put_u32(e, 8, static_cast<uint32_t>(param2));
  } else {
    Util::put_u32(e, 8, opcode);
    Util::put_u32(e, 20, static_cast<uint32_t>(param1));
    Util::put_u32(e, 24, static_cast<uint32_t>(param2));
  }
  return e;
}

namespace {
// Each record is 20 bytes: the name, four 16-bit values and the flags. Negative values are stored
// as their low 16 bits, so -1 becomes 0xFFFF.
void item_record(std::string& out, const Cre_spec::Item& i) {
  out += Util::str_to_exact_size(i.name, 8);
  Util::append_u16(out, static_cast<uint16_t>(i.expiry));
  Util::append_u16(out, static_cast<uint16_t>(i.charges1));
  Util::append_u16(out, static_cast<uint16_t>(i.charges2));
  Util::append_u16(out, static_cast<uint16_t>(i.charges3));
  Util::append_u32(out, i.flags);
}

// Gives last + 3 words: slots 0 to last, the weapon, then the ability. With last = 37 that is 40
// words, or 80 bytes. A slot number past the table makes at() throw, while last + 1 and last + 2
// are accepted but overwritten by the two selections.
std::string slot_words(const std::vector<std::pair<int, uint16_t>>& slots, int last, uint16_t weapon,
                       uint16_t ability) {
  std::vector<uint16_t> w(last + 3, 0xFFFF);
  for (auto [s, i] : slots) w.at(s) = i;
  w[last + 1] = weapon;
  w[last + 2] = ability;
  std::string out;
  for (uint16_t v : w) Util::append_u16(out, v);
  return out;
}
}  // namespace

std::string build_cre(const Cre_spec& spec) {
  const size_t S = cre_header_size(spec.signature);
  std::string out(S, '\0');
  Util::write_bytes(out, 0, spec.signature);
  Util::put_u8(out, 51, spec.effect_version);
  // Recognisable opaque header bytes.
  for (size_t i = 52; i < S - 52; ++i) out[i] = static_cast<char>(i * 7);
  // Indexed by section, not by position in `order`. A section left out of `order` keeps offset 0
  // although its count is still stored; one listed twice is written twice and the later offset
  // wins.
  uint32_t off[6] = {};
  for (auto sec : spec.order) {
    off[static_cast<int>(sec)] = static_cast<uint32_t>(out.size());
    switch (sec) {
      case Cre_spec::Section::known:
        for (const auto& k : spec.known) {
          out += Util::str_to_exact_size(k.name, 8);
          Util::append_u16(out, static_cast<uint16_t>(k.level));
          Util::append_u16(out, static_cast<uint16_t>(k.type));
        }
        break;
      case Cre_spec::Section::meminfo:
        for (const auto& m : spec.meminfo) {
          Util::append_u16(out, static_cast<uint16_t>(m.level));
          Util::append_u16(out, static_cast<uint16_t>(m.count));
          Util::append_u16(out, static_cast<uint16_t>(m.count_after));
          Util::append_u16(out, static_cast<uint16_t>(m.type));
          Util::append_u32(out, m.first);
          Util::append_u32(out, m.number);
        }
        break;
      case Cre_spec::Section::memorised:
        for (const auto& m : spec.memorised) {
          out += Util::str_to_exact_size(m.name, 8);
          Util::append_u32(out, m.flags);
        }
        break;
      case Cre_spec::Section::effects:
        for (const auto& e : spec.effects) out += e;
        break;
      case Cre_spec::Section::items:
        for (const auto& i : spec.items) item_record(out, i);
        break;
      case Cre_spec::Section::slots:
        out += slot_words(spec.slots, spec.last_slot, spec.selected_weapon, spec.selected_ability);
        break;
    }
  }
  out += spec.tail;
  using S_ = Cre_spec::Section;
  // Replacement values change only what is stored here; the sections themselves stay where they
  // were written.
  const uint32_t fields[11] = {off[int(S_::known)],
                               spec.known_count.value_or(uint32_t(spec.known.size())),
                               off[int(S_::meminfo)],
                               spec.meminfo_count.value_or(uint32_t(spec.meminfo.size())),
                               off[int(S_::memorised)],
                               uint32_t(spec.memorised.size()),
                               spec.slots_offset.value_or(off[int(S_::slots)]),
                               spec.items_offset.value_or(off[int(S_::items)]),
                               spec.items_count.value_or(uint32_t(spec.items.size())),
                               spec.effects_offset.value_or(off[int(S_::effects)]),
                               spec.effects_count.value_or(uint32_t(spec.effects.size()))};
  // The eleven words end 8 bytes before the header does: with a 724-byte header they fill 672 to
  // 715. The filler loop stops at S - 52, just short of them.
  for (int i = 0; i < 11; ++i) Util::put_u32(out, S - 52 + 4 * i, fields[i]);
  return out;
}

std::string build_cre22(const Cre22_spec& spec) {
  std::string out(0x62E, '\0');
  Util::write_bytes(out, 0, "CRE V2.2");
  Util::put_u8(out, 51, 1);
  const uint32_t spells_off = 0x62E;
  // These two loops cover 63 and 9 offset words, all pointing at the start of the spell data,
  // which directly follows the header.
  for (int64_t p = 0x3BA; p <= 0x4B2; p += 4) Util::put_u32(out, p, spells_off);
  for (int64_t p = 0x5B2; p <= 0x5D2; p += 4) Util::put_u32(out, p, spells_off);
  // Counted in 16-byte entries, rounding down: 40 raw bytes store a count of 2, though all 40 are
  // appended.
  Util::put_u32(out, 0x4B6, static_cast<uint32_t>(spec.spells.size() / 16));
  out += spec.spells;
  std::string items;
  for (const auto& i : spec.items) item_record(items, i);
  const std::string slots = slot_words(spec.slots, 48, spec.selected_weapon, 0);
  // Both blocks are built before either is appended, so the second offset follows from the first
  // one's size. The slot block is 51 words, so with the slots in front the items start 102 bytes
  // after them.
  uint32_t items_off, slots_off;
  if (spec.slots_before_items) {
    slots_off = static_cast<uint32_t>(out.size());
    items_off = slots_off + static_cast<uint32_t>(slots.size());
    out += slots + items;
  } else {
    items_off = static_cast<uint32_t>(out.size());
    slots_off = items_off + static_cast<uint32_t>(items.size());
    out += items + slots;
  }
  // Taken before the effects are appended; afterwards out.size() is the end of the file, which the
  // three empty tables use as their offset.
  const uint32_t effects_off = static_cast<uint32_t>(out.size());
  for (const auto& e : spec.effects) out += e;
  // Abilities, songs and shapes: empty, at the end.
  for (int64_t p : {0x5FA, 0x602, 0x60A}) Util::put_u32(out, p, static_cast<uint32_t>(out.size()));
  Util::put_u32(out, 0x612, slots_off);
  Util::put_u32(out, 0x616, items_off);
  Util::put_u32(out, 0x61A, static_cast<uint32_t>(spec.items.size()));
  Util::put_u32(out, 0x61E, effects_off);
  Util::put_u32(out, 0x622, static_cast<uint32_t>(spec.effects.size()));
  return out;
}

}  // namespace Fixture
