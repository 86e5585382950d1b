/*
 * Builds a key index as one zero-filled string and then writes the fields into it by absolute
 * offset. key_bytes works out where each block starts before it writes any field, so the header
 * and the name offsets agree in both layouts. Its numbers go through put32 and put16, which tests
 * can also use on a finished file.
 */
#include "key_builder.hpp"

namespace Fixture {

// A field that would end past the string lengthens it with NULs, so writing beyond the end grows
// the file.
void put32(std::string& s, size_t off, uint32_t v) {
  if (s.size() < off + 4) s.resize(off + 4, '\0');
  for (int i = 0; i < 4; ++i) s[off + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

void put16(std::string& s, size_t off, uint16_t v) {
  if (s.size() < off + 2) s.resize(off + 2, '\0');
  s[off] = static_cast<char>(v & 0xff);
  s[off + 1] = static_cast<char>(v >> 8);
}

std::string key_bytes(const std::vector<Key_biff>& biffs, const std::vector<Key_resource>& resources,
                      bool resources_first) {
  const size_t nb = biffs.size(), nr = resources.size();
  size_t names = 0;
  for (const auto& b : biffs) names += b.filename.size() + 1;
  const size_t res_off = resources_first ? 24 : 24 + 12 * nb + names;
  const size_t biff_off = resources_first ? 24 + 14 * nr : 24;
  const size_t name_off = biff_off + 12 * nb;
  // One file "a.bif" (6 bytes with its NUL) and one resource take 24 + 12 + 6 + 14 = 56 bytes.
  std::string s(24 + 12 * nb + names + 14 * nr, '\0');
  s.replace(0, 8, "KEY V1  ");
  put32(s, key_biff_count, static_cast<uint32_t>(nb));
  put32(s, key_res_count, static_cast<uint32_t>(nr));
  put32(s, key_biff_offset, static_cast<uint32_t>(biff_off));
  put32(s, key_res_offset, static_cast<uint32_t>(res_off));
  size_t np = name_off;
  for (size_t i = 0; i < nb; ++i) {
    const size_t e = biff_off + 12 * i;
    put32(s, e, biffs[i].length);
    put32(s, e + 4, static_cast<uint32_t>(np));
    put16(s, e + 8, static_cast<uint16_t>(biffs[i].filename.size() + 1));
    put16(s, e + 10, biffs[i].locations);
    s.replace(np, biffs[i].filename.size(), biffs[i].filename);
    np += biffs[i].filename.size() + 1;
  }
  for (size_t i = 0; i < nr; ++i) {
    const auto& r = resources[i];
    const size_t e = res_off + 14 * i;
    std::string name = r.name.substr(0, 8);
    s.replace(e, name.size(), name);
    put16(s, e + 8, r.type);
    // Nothing is masked, so the three values must fit 14, 6 and 12 bits. Values 5, 1 and 2 give 5
    // + 16384 + 2097152 = 2113541.
    put32(s, e + 10, r.file_index | r.tileset_index << 14 | r.bif_index << 20);
  }
  return s;
}

}  // namespace Fixture
