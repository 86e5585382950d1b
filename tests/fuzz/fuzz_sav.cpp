// The SAV reader on arbitrary bytes: it fails with an exception or gives
// members whose contents its bytes can hold, and writing them and reading
// them again gives the same members.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/exn.hpp"
#include "gamedata/formats.hpp"
#include "fuzz_support.hpp"
#include "installer/formats/sav.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const Sav::sav_archive a = {{"AR0100.ARE", std::string(300, 'a') + "AREAV1.0"}, {"E", ""}, {"BALDUR.GAM", "GAMEV1.1"}};
  fuzz_init({Sav::str_of_sav(6, a), Sav::str_of_sav(0, {{"X", "y"}}), "SAV V1  "});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  Sav::sav_archive a;
  try {
    a = Sav::sav_of_str(in, "fuzz.sav");
  } catch (const Exn&) {
    return 0;
  }
  uint64_t total = 0;
  for (const auto& m : a) total += m.contents.size();
  FUZZ_CHECK(total <= Formats::max_inflate_ratio * (size + 1));
  FUZZ_CHECK(a.size() <= size / 13 + 1);
  FUZZ_CHECK(Sav::sav_of_str(Sav::str_of_sav(1, a)) == a);
  return 0;
}
