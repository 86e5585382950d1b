/*
 * Sets up the library's texts on top of a game folder, runs patches on files written there, and
 * builds binary files for such patches. The builders work out the offsets of the later blocks from
 * the record counts first, then append the blocks in that same order, so the stored offsets hold
 * only while both stay in step.
 */
#include "support/library_env.hpp"

#include "core/bytes.hpp"
#include "core/context.hpp"
#include "installer/library/tph.hpp"
#include "support/file_helpers.hpp"

namespace Fixture {

Library_env::Library_env(const Game_spec& spec) : Action_env(spec) {
  Tph::entry();
  Util::clear_inlined();
  std::string include = "INCLUDE";
  // All names go into a single INCLUDE, each between tildes, the script's string quotes: " ~a~
  // ~b~".
  for (const auto& n : Tph::auto_names()) include += " ~" + n + "~";
  run(include);
}

Library_env::~Library_env() = default;

// The paths are relative, so the game folder must be the current one. The answer is read back from
// disk and therefore shows what the copy saved, not a buffer in memory.
std::string Library_env::patch(const std::string& name, const std::string& bytes, const std::string& patches) {
  write_file("Override/" + name, bytes);
  run("COPY_EXISTING ~" + name + "~ ~override~\n" + patches + "\n");
  return read_file("Override/" + name);
}

Game_spec game_with(std::vector<std::pair<std::string, std::string>> override_files) {
  Game_spec spec = default_game();
  for (auto& [n, t] : override_files) spec.loose.push_back({"Override/" + n, t});
  return spec;
}

std::string build_spl_abilities(const std::vector<std::vector<Effect>>& abilities) {
  std::string b = "SPL V1  ";
  b.resize(0x72, '\0');
  // Two abilities put the effects at 0x72 + 2 * 0x28 = 0xc2.
  const uint32_t ab_off = 0x72, fx_off = ab_off + uint32_t(abilities.size()) * 0x28;
  Util::put_u32(b, 0x64, ab_off);
  Util::put_u16(b, 0x68, uint16_t(abilities.size()));
  Util::put_u32(b, 0x6a, fx_off);
  std::string effects;
  uint16_t first = 0;
  for (const auto& a : abilities) {
    std::string rec(0x28, '\0');
    rec[0] = 1;
    Util::put_u16(rec, 0x1e, uint16_t(a.size()));
    Util::put_u16(rec, 0x20, first);
    // Effects of all abilities share one table, so each ability stores the index of its first.
    // With 2 and then 3 effects, the abilities start at 0 and 2.
    first = uint16_t(first + a.size());
    b += rec;
    for (const Effect& e : a) effects += effect_block(e);
  }
  return b + effects;
}

std::string build_itm_typed(const Itm_spec& spec, const std::vector<int>& types) {
  std::string b = build_itm(spec);
  const uint32_t ab_off = Util::u32(b, 0x64);
  // The step 0x38 is the 56-byte ability record of build_itm. There must be no more types than
  // abilities, or the writes land beyond the ability table; abilities without a type keep theirs.
  for (size_t i = 0; i < types.size(); ++i) Util::put_u8(b, ab_off + i * 0x38, uint8_t(types[i]));
  return b;
}

std::string build_wmp(const std::vector<Wmp_area>& areas, const std::vector<Wmp_link>& links) {
  std::string b = "WMAPV1.0";
  b.resize(0xc8, '\0');
  // The areas start right after the header and the single map entry, which is at 0x10. Two areas
  // put the links at 0xc8 + 2 * 0xf0 = 0x2a8.
  const uint32_t ar_off = 0xc8, ln_off = ar_off + uint32_t(areas.size()) * 0xf0;
  Util::put_u32(b, 0x08, 1);
  Util::put_u32(b, 0x0c, 0x10);
  Util::put_u32(b, 0x30, uint32_t(areas.size()));
  Util::put_u32(b, 0x34, ar_off);
  Util::put_u32(b, 0x38, ln_off);
  Util::put_u32(b, 0x3c, uint32_t(links.size()));
  for (const Wmp_area& a : areas) {
    std::string rec(0xf0, '\0');
    rec.replace(0, 8, Util::str_to_exact_size(a.name, 8));
    rec.replace(8, 8, Util::str_to_exact_size(a.name, 8));
    rec.replace(0x10, 8, Util::str_to_exact_size(a.name, 8));
    // groups must hold at least four pairs, as the default does. West (d = 1) has its first index
    // at 0x58 and its count at 0x5c.
    for (size_t d = 0; d < 4; ++d) {
      Util::put_u16(rec, 0x50 + 8 * d, a.groups[d].first);
      Util::put_u16(rec, 0x54 + 8 * d, a.groups[d].second);
    }
    b += rec;
  }
  for (const Wmp_link& l : links) {
    std::string rec(0xd8, '\0');
    Util::put_u32(rec, 0, l.target);
    rec.replace(4, 32, Util::str_to_exact_size(l.entrance, 32));
    Util::put_u32(rec, 0x28, 1);
    b += rec;
  }
  return b;
}

}  // namespace Fixture
