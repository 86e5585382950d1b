/*
 * Writes the fixed-size entries and gathers their texts in a second string, which is appended
 * last. Overrides replace stored numbers only, never the layout itself.
 */
#include "tlk_builder.hpp"

#include "core/bytes.hpp"

namespace Fixture {

namespace {
// Low byte first: 0x0102 is stored as 02 01 00 00.
void app32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
void app16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
}  // namespace

Tlk_spec tlk_of_texts(const std::vector<std::string>& texts) {
  Tlk_spec s;
  for (const auto& t : texts) {
    Tlk_spec::Entry e;
    e.flags = 1;
    e.text = t;
    s.entries.push_back(e);
  }
  return s;
}

std::string build_tlk(const Tlk_spec& spec) {
  const uint32_t n = static_cast<uint32_t>(spec.entries.size());
  std::string out = spec.signature;
  app16(out, static_cast<uint32_t>(spec.language));
  app32(out, spec.count.value_or(n));
  // The header is 8 + 2 + 4 + 4 = 18 bytes and an entry 26, so two entries put the texts at 70.
  app32(out, spec.data_offset.value_or(18 + 26 * n));
  uint32_t off = 0;
  std::string texts;
  for (const auto& e : spec.entries) {
    app16(out, static_cast<uint32_t>(e.flags));
    out += Util::str_to_exact_size(e.sound, 8);
    app32(out, static_cast<uint32_t>(e.volume));
    app32(out, static_cast<uint32_t>(e.pitch));
    app32(out, e.offset.value_or(off));
    app32(out, e.length.value_or(static_cast<uint32_t>(e.text.size())));
    // Advances by the real text size even when the stored length is overridden, keeping later
    // entries right.
    off += static_cast<uint32_t>(e.text.size());
    texts += e.text;
  }
  return out + texts;
}

}  // namespace Fixture
