// The creature reader on arbitrary bytes: it either fails with an exception
// or gives a record whose canonical form is stable (read -> write -> read ->
// write gives the same bytes) and stays proportional to the input.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/bytes.hpp"
#include "core/exn.hpp"
#include "fuzz_support.hpp"
#include "installer/formats/cre.hpp"
#include "support/cre_builder.hpp"

namespace {

Fixture::Cre_spec seed(const std::string& sig, uint8_t effect_version) {
  Fixture::Cre_spec s;
  s.signature = sig;
  s.effect_version = effect_version;
  s.known = {{"SPWI101", 0, 1}, {"SPPR101", 0, 0}};
  s.meminfo = {{0, 2, 2, 1, 0, 2}, {0, 1, 1, 0, 1, 2}};
  s.memorised = {{"SPWI101", 1}, {"SPWI102", 0}, {"SPPR101", 5}};
  s.effects = {Fixture::cre_effect(effect_version == 0, 233, 2, 89)};
  s.items = {{"SW1H01", 0, 1}, {"SHLD01"}};
  s.slots = {{9, 0}, {2, 1}, {21, 0}};
  s.order = {Fixture::Cre_spec::Section::items, Fixture::Cre_spec::Section::slots,
             Fixture::Cre_spec::Section::known, Fixture::Cre_spec::Section::meminfo,
             Fixture::Cre_spec::Section::memorised, Fixture::Cre_spec::Section::effects};
  return s;
}

// Known spells, effects and items all read over the whole file: overlapping
// sections are read and written apart, several times the input's size.
std::string overlapping() {
  std::string c = Fixture::build_cre(seed("CRE V1.0", 0));
  const int64_t fields = 724 - 52, n = static_cast<int64_t>(c.size());
  for (auto [at, count] : {std::pair{0, n / 12}, std::pair{36, n / 48}, std::pair{28, n / 20}}) {
    Util::put_u32(c, fields + at, 0);
    Util::put_u32(c, fields + at + 4, static_cast<uint32_t>(count));
  }
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init({Fixture::build_cre(seed("CRE V1.0", 0)), Fixture::build_cre(seed("CRE V1.2", 0)),
             Fixture::build_cre(seed("CRE V9.0", 1)), Fixture::build_cre22({}), overlapping()});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  for (Cre::family f : {Cre::family::bg, Cre::family::iwd2}) {
    try {
      const std::string once = Cre::string_of_cre(Cre::cre_of_string(in, "fuzz.cre", f), f);
      // Sections may overlap in the input but are written one after another:
      // the header plus five lists, each at most the input's size (shared
      // memorised runs the reader holds to that too), plus the slot table.
      FUZZ_CHECK(once.size() <= 6 * size + 128);
      const std::string twice = Cre::string_of_cre(Cre::cre_of_string(once, "once.cre", f), f);
      FUZZ_CHECK(once == twice);
    } catch (const Exn&) {
    }
  }
  return 0;
}
