/*
 * Builds item, spell and effect files by filling zeroed blocks at fixed offsets and joining them.
 * effect_block makes the 48-byte record shared by items and spells, while build_eff has a longer
 * layout of its own. In an item the equipped effects come first in the effect table and those of
 * the abilities follow, which the stored indexes rely on.
 */
#include "res_builder.hpp"

namespace Fixture {

namespace {
// Writes the low width bytes of v, lowest first, and drops the rest: 0x1234 in width 1 stores
// 0x34. The string is not grown, so the whole field must lie inside it.
void set(std::string& s, size_t off, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) s[off + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
// Fills exactly 8 bytes, cutting a longer name; a name of 8 characters has no NUL after it.
void set_name(std::string& s, size_t off, const std::string& name) {
  for (size_t i = 0; i < 8; ++i) s[off + i] = i < name.size() ? name[i] : '\0';
}
// Items and spells share this size, so the first block after the header is at 114 (0x72).
constexpr size_t header_size = 114;
}  // namespace

// Signed values are stored in two's complement: a param1 of -1 becomes four 0xff bytes, and an
// opcode of -1 two. Bytes without a field here, such as the last four, stay zero.
std::string effect_block(const Effect& e) {
  std::string b(48, '\0');
  set(b, 0, static_cast<uint32_t>(e.opcode), 2);
  set(b, 2, static_cast<uint32_t>(e.target), 1);
  set(b, 3, static_cast<uint32_t>(e.power), 1);
  set(b, 4, static_cast<uint32_t>(e.param1), 4);
  set(b, 8, static_cast<uint32_t>(e.param2), 4);
  set(b, 12, static_cast<uint32_t>(e.timing), 1);
  set(b, 13, static_cast<uint32_t>(e.resist), 1);
  set(b, 14, static_cast<uint32_t>(e.duration), 4);
  set(b, 18, static_cast<uint32_t>(e.prob1), 1);
  set(b, 19, static_cast<uint32_t>(e.prob2), 1);
  set_name(b, 20, e.resource);
  set(b, 28, static_cast<uint32_t>(e.dice_count), 4);
  set(b, 32, static_cast<uint32_t>(e.dice_sides), 4);
  set(b, 36, static_cast<uint32_t>(e.save_type), 4);
  set(b, 40, static_cast<uint32_t>(e.save_bonus), 4);
  return b;
}

std::string build_itm(const Itm_spec& spec) {
  std::string h(header_size, '\0');
  h.replace(0, 8, spec.signature.substr(0, 8));
  set(h, 24, spec.flags, 4);
  set(h, 52, spec.price, 4);
  set(h, 96, static_cast<uint32_t>(spec.enchantment), 4);
  const size_t ab_off = header_size;
  // With two abilities the effects start at 114 + 2 * 56 = 226. An offset given in the spec
  // changes only the header field; the blocks stay where they are.
  const size_t fx_off = ab_off + 56 * spec.abilities.size();
  set(h, 100, spec.ability_offset.value_or(static_cast<uint32_t>(ab_off)), 4);
  set(h, 104, spec.abilities.size(), 2);
  set(h, 106, spec.effect_offset.value_or(static_cast<uint32_t>(fx_off)), 4);
  set(h, 110, 0, 2);
  set(h, 112, spec.equipped.size(), 2);
  std::string abilities, effects;
  for (const auto& e : spec.equipped) effects += effect_block(e);
  // Starts after the equipped effects and grows by each ability's count. With 1 equipped effect
  // and abilities of 2 and 1 effects, the abilities store 1 and 3.
  size_t index = spec.equipped.size();
  for (const auto& a : spec.abilities) {
    std::string b(56, '\0');
    set(b, 14, static_cast<uint32_t>(a.range), 2);
    set(b, 18, static_cast<uint32_t>(a.speed), 2);
    set(b, 20, static_cast<uint32_t>(a.to_hit), 2);
    set(b, 22, static_cast<uint32_t>(a.dice_sides), 2);
    set(b, 24, static_cast<uint32_t>(a.dice_count), 2);
    set(b, 26, static_cast<uint32_t>(a.damage_bonus), 2);
    set(b, 30, a.effects.size(), 2);
    set(b, 32, index, 2);
    set(b, 38, a.flag38 ? 1 : 0, 1);
    abilities += b;
    // Must append in the same order as index counts, or the abilities would point at each other's
    // effects.
    for (const auto& e : a.effects) effects += effect_block(e);
    index += a.effects.size();
  }
  return h + abilities + effects;
}

// There are no abilities, so the ability and effect tables both start right after the header.
std::string build_spl(const std::vector<Effect>& effects) {
  std::string h(header_size, '\0');
  h.replace(0, 8, "SPL V1  ");
  set(h, 100, header_size, 4);
  set(h, 106, header_size, 4);
  for (const auto& e : effects) h += effect_block(e);
  return h;
}

std::string build_eff(int32_t opcode, int32_t target, int32_t param1, int32_t param2) {
  std::string s(272, '\0');
  s.replace(0, 8, "EFF V2.0");
  // The signature is stored twice, so the numeric fields begin at byte 16.
  s.replace(8, 8, "EFF V2.0");
  set(s, 16, static_cast<uint32_t>(opcode), 4);
  set(s, 20, static_cast<uint32_t>(target), 4);
  set(s, 28, static_cast<uint32_t>(param1), 4);
  set(s, 32, static_cast<uint32_t>(param2), 4);
  return s;
}

}  // namespace Fixture
