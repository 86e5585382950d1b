// The KEY reader on arbitrary bytes: it either fails with an exception or
// gives an index that survives writing and reading back unchanged.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/exn.hpp"
#include "fuzz_support.hpp"
#include "gamedata/formats.hpp"
#include "gamedata/key.hpp"

namespace {

std::string seed_key() {
  Key::key k;
  k.biffs = {{1234, "DATA\\AREA01.BIF", 1}, {99, "MOVIES\\M.BIF", 4}};
  namespace T = Formats::Type;
  k.resources = {{"AR0100", T::are, 0, 0, 0}, {"AR0100", T::tis, 0, 1, 0}, {"SWORD", T::itm, 5, 0, 1}};
  return Key::marshal_key(k);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init({seed_key()});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Key::key k;
  try {
    k = Key::load_key("fuzz.key", std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Exn&) {
    return 0;
  }
  for (const auto& r : k.resources) {
    (void)Key::find_resource(k, r.name, Key::ext_of_key(r.type));
    try {
      (void)Key::bif_of_resource(k, r.name, Key::ext_of_key(r.type));
    } catch (const Exn&) {
    }
  }
  std::string out;
  try {
    out = Key::marshal_key(k);
  } catch (const Failure&) {
    return 0;  // e.g. a name too long for its length field
  }
  Key::key back = Key::load_key("fuzz.key", out);
  FUZZ_CHECK(back.biffs == k.biffs);
  FUZZ_CHECK(back.resources == k.resources);
  FUZZ_CHECK(Key::marshal_key(back) == out);
  return 0;
}
