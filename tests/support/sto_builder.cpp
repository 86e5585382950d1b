/*
 * Lays out a store file in two passes: sections are appended in the order the spec gives while
 * their start offsets are recorded, then offsets and counts are written into the zero-filled
 * header. read_sto goes the other way and follows the stored offsets, so it sees overridden values
 * as they stand in the file.
 */
#include "support/sto_builder.hpp"

#include "core/bytes.hpp"

namespace Fixture {

std::string build_sto(const Sto_spec& spec) {
  const bool v11 = spec.signature == "STORV1.1";
  const size_t header = spec.signature == "STORV9.0" ? 240 : 156;
  std::string out(header, '\0');
  Util::write_bytes(out, 0, spec.signature);
  Util::put_u32(out, 0x14, 150);
  // Indexed by the Section value, not by position in the order. A section left out of the order
  // keeps offset 0, though its count is still written below.
  uint32_t off[4] = {};
  for (auto sec : spec.order) {
    // With the default order and one item in a V1.0 store, sale starts at 156 and bought at 156 +
    // 28 = 184.
    off[static_cast<int>(sec)] = static_cast<uint32_t>(out.size());
    switch (sec) {
      case Sto_spec::Section::sale:
        for (const auto& i : spec.sale) {
          // Both record sizes share the layout of the first 28 bytes; the rest of an 88-byte
          // record stays zero.
          std::string r(v11 ? 88 : 28, '\0');
          Util::write_resref(r, 0, i.name);
          Util::put_u16(r, 10, static_cast<uint16_t>(i.charges1));
          Util::put_u16(r, 12, static_cast<uint16_t>(i.charges2));
          Util::put_u16(r, 14, static_cast<uint16_t>(i.charges3));
          Util::put_u32(r, 16, i.flags);
          Util::put_u32(r, 20, i.stock);
          Util::put_u32(r, 24, i.infinite);
          out += r;
        }
        break;
      case Sto_spec::Section::bought:
        for (uint32_t c : spec.bought) Util::append_u32(out, c);
        break;
      case Sto_spec::Section::drinks:
        // Each record is filled with its own letter ('d', 'e', ...), so records can be told apart.
        for (uint32_t i = 0; i < spec.drinks; ++i) out += std::string(20, static_cast<char>('d' + i));
        break;
      case Sto_spec::Section::cures:
        for (uint32_t i = 0; i < spec.cures; ++i) out += std::string(12, static_cast<char>('c' + i));
        break;
    }
  }
  using S = Sto_spec::Section;
  Util::put_u32(out, 0x2C, spec.bought_offset.value_or(off[int(S::bought)]));
  Util::put_u32(out, 0x30, static_cast<uint32_t>(spec.bought.size()));
  Util::put_u32(out, 0x34, spec.sale_offset.value_or(off[int(S::sale)]));
  Util::put_u32(out, 0x38, spec.sale_count.value_or(static_cast<uint32_t>(spec.sale.size())));
  Util::put_u32(out, 0x4C, spec.drinks_offset.value_or(off[int(S::drinks)]));
  Util::put_u32(out, 0x50, spec.drinks);
  Util::put_u32(out, 0x70, spec.cures_offset.value_or(off[int(S::cures)]));
  Util::put_u32(out, 0x74, spec.cures);
  return out;
}

Sto_view read_sto(const std::string& b) {
  Sto_view v;
  v.bought_offset = Util::u32(b, 0x2C);
  v.sale_offset = Util::u32(b, 0x34);
  v.drinks_offset = Util::u32(b, 0x4C);
  v.cures_offset = Util::u32(b, 0x70);
  const uint32_t n = Util::u32(b, 0x38);
  // Steps by 28 bytes, so it expects the V1.0 or V9.0 record size.
  for (uint32_t i = 0; i < n; ++i)
    v.sale.emplace_back(Util::get_string_of_size(b, v.sale_offset + 28 * i, 8),
                        Util::u32(b, v.sale_offset + 28 * i + 20));
  return v;
}

}  // namespace Fixture
