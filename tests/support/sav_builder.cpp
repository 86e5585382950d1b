/*
 * Serializes a Sav_spec to one byte string, member by member, with zlib data behind its lengths.
 * Each override changes only the stored field; the compressed data still comes from the real
 * contents.
 */
#include "sav_builder.hpp"

#include <zlib.h>

#include <stdexcept>

#include "core/bytes.hpp"

namespace Fixture {

std::string build_sav(const Sav_spec& s) {
  std::string out = s.signature;
  for (const auto& m : s.members) {
    // The default field ends in a NUL that its length counts: name "ab" stores 3.
    const std::string field = m.name_field.value_or(m.name + std::string(1, '\0'));
    uLongf cap = compressBound(static_cast<uLong>(m.contents.size()));
    // cap enters as the worst-case size and leaves as the real one, hence the later resize.
    std::string z(cap, '\0');
    if (compress2(reinterpret_cast<Bytef*>(z.data()), &cap, reinterpret_cast<const Bytef*>(m.contents.data()),
                  static_cast<uLong>(m.contents.size()), 6) != Z_OK)
      throw std::runtime_error("compress2");
    z.resize(cap);
    Util::append_u32(out, static_cast<uint32_t>(m.name_length.value_or(static_cast<int32_t>(field.size()))));
    out += field;
    Util::append_u32(out, static_cast<uint32_t>(m.length.value_or(static_cast<int32_t>(m.contents.size()))));
    Util::append_u32(out, static_cast<uint32_t>(m.compressed_length.value_or(static_cast<int32_t>(z.size()))));
    out += z;
  }
  return out + s.tail;
}

}  // namespace Fixture
