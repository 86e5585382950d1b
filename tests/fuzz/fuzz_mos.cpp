// The MOS reader on arbitrary bytes (MOS and MOSC): it fails with an
// exception or gives an image that its bytes can hold; an image it gives is
// encoded, and the encoding of that decodes back to itself (the colour
// reduction reaches a fixed point after one pass).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/bytes.hpp"
#include "core/exn.hpp"
#include "gamedata/formats.hpp"
#include "fuzz_support.hpp"
#include "gamedata/cbif.hpp"
#include "installer/formats/mos.hpp"

namespace {

std::string seed_mos() {
  Mos::mos_image img(70, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 70; ++x)
      img.at(x, y) = (x + y) % 9 == 0 ? Mos::transparent : Mos::colour(uint8_t(x), uint8_t(y), 3, 0);
  return Mos::str_of_mos(img);
}

std::string seed_mosc() {
  const std::string mos = seed_mos();
  std::string out = "MOSCV1  ";
  Util::append_u32(out, static_cast<uint32_t>(mos.size()));
  return out + Cbif::compress(6, mos, 0, static_cast<int64_t>(mos.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init({seed_mos(), seed_mosc()});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  Mos::mos_image img;
  try {
    img = Mos::mos_of_str(in, "fuzz.mos");
  } catch (const Exn&) {
    return 0;
  }
  const uint64_t pixels = uint64_t(img.w) * uint64_t(img.h);
  FUZZ_CHECK(pixels <= Formats::max_inflate_ratio * (size + 1));
  if (pixels > (1u << 16)) return 0;
  const Mos::mos_image once = Mos::mos_of_str(Mos::str_of_mos(img));
  FUZZ_CHECK(once.w == img.w && once.h == img.h);
  FUZZ_CHECK(Mos::mos_of_str(Mos::str_of_mos(once)) == once);
  return 0;
}
