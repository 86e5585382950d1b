// The item describer and the effect-list readers on arbitrary bytes: they
// either fail with an exception or give a result whose size stays
// proportional to the input (no count or offset makes it explode).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/bytes.hpp"
#include "core/exn.hpp"
#include "fuzz_support.hpp"
#include "gamedata/eff_table.hpp"
#include "gamedata/load.hpp"

namespace {

std::string effect(int opcode, int param1, int param2) {
  std::string e(48, '\0');
  Util::put_u16(e, 0, static_cast<uint16_t>(opcode));
  Util::put_u8(e, 2, 1);
  Util::put_u32(e, 4, static_cast<uint32_t>(param1));
  Util::put_u32(e, 8, static_cast<uint32_t>(param2));
  Util::put_u8(e, 12, 1);
  Util::put_u8(e, 18, 100);
  Util::write_bytes(e, 20, "SPWI101");
  Util::put_u32(e, 28, 2);
  Util::put_u32(e, 32, 6);
  Util::put_u32(e, 36, 1);
  return e;
}

// Header, two abilities, then one equipped effect and the abilities' effects.
std::string seed_itm() {
  std::string h(114, '\0');
  Util::write_bytes(h, 0, "ITM V1  ");
  Util::put_u32(h, 24, 64);
  Util::put_u32(h, 52, 500);
  Util::put_u32(h, 96, 2);
  Util::put_u32(h, 100, 114);
  Util::put_u16(h, 104, 2);
  Util::put_u32(h, 106, 114 + 2 * 56);
  Util::put_u16(h, 112, 1);
  std::string abilities(2 * 56, '\0');
  Util::put_u16(abilities, 14, 1);
  Util::put_u16(abilities, 30, 2);
  Util::put_u16(abilities, 32, 1);
  Util::put_u16(abilities, 56 + 30, 1);
  Util::put_u16(abilities, 56 + 32, 3);
  return h + abilities + effect(0, 2, 0) + effect(12, 3, 0) + effect(101, 0, 5) + effect(7, 0, 0);
}

std::string seed_eff() {
  std::string e(272, '\0');
  Util::write_bytes(e, 0, "EFF V2.0");
  Util::put_u32(e, 16, 12);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init({seed_itm(), seed_eff()});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  try {
    const std::string text = Eff_table::describe_itm(in);
    // Header lines, at most sixteen lines per effect block (abilities may
    // share blocks), one paragraph per ability record that fits in the input.
    FUZZ_CHECK(text.size() <= 64 + 16 * 128 * (size / 48 + 1) + 96 * (size / 56));
  } catch (const Exn&) {
  }
  const auto effects = Load::eff_of_spl_itm(in);
  FUZZ_CHECK(effects.size() <= size / 48);
  try {
    FUZZ_CHECK(Load::eff_of_eff(in).size() == 1);
  } catch (const Exn&) {
  }
  return 0;
}
