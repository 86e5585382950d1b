/*
 * Produces table texts line by line and can encipher a finished text. The text functions return
 * plain bytes, so a caller wanting the enciphered form passes their result to encipher().
 */
#include "text_builder.hpp"

namespace Fixture {

namespace {
// The games' key, kept here apart from the program's copy so that a wrong
// byte on either side shows.
const unsigned char cipher_key[64] = {
    0x88, 0xa8, 0x8f, 0xba, 0x8a, 0xd3, 0xb9, 0xf5, 0xed, 0xb1, 0xcf, 0xea, 0xaa, 0xe4, 0xb5, 0xfb,
    0xeb, 0x82, 0xf9, 0x90, 0xca, 0xc9, 0xb5, 0xe7, 0xdc, 0x8e, 0xb7, 0xac, 0xee, 0xf7, 0xe0, 0xca,
    0x8e, 0xea, 0xca, 0x80, 0xce, 0xc5, 0xad, 0xb7, 0xc4, 0xd0, 0x84, 0x93, 0xd5, 0xf0, 0xeb, 0xc8,
    0xb4, 0x9d, 0xcc, 0xaf, 0xa5, 0x95, 0xba, 0x99, 0x87, 0xd2, 0x9d, 0xe3, 0x91, 0xba, 0x90, 0xca};
}  // namespace

std::string ids_text(const std::vector<std::pair<int64_t, std::string>>& rows, bool header) {
  std::string s = header ? "IDS V1.0\r\n" : "";
  // Rows keep the given order, and duplicates are kept too: {1, "A"} becomes "1 A".
  for (const auto& [v, sym] : rows) s += std::to_string(v) + " " + sym + "\r\n";
  return s;
}

std::string twoda_text(const std::string& default_value, const std::vector<std::string>& columns,
                       const std::vector<Twoda_row>& rows, const Twoda_layout& layout) {
  std::string s = "2DA V1.0" + layout.eol + default_value + layout.eol + layout.indent;
  // Each column name gets four blanks in front whatever layout.sep says; only row values use the
  // separator.
  for (const auto& c : columns) s += "    " + c;
  s += layout.eol;
  for (const auto& r : rows) {
    s += layout.indent + r.name;
    for (const auto& v : r.values) s += layout.sep + v;
    s += layout.eol;
  }
  return s;
}

std::string encipher(std::string_view plain) {
  std::string s = "\xff\xff";
  // The index counts plain bytes, not the two marker bytes, so plain byte 0 meets key byte 0 and
  // byte 64 meets it again.
  for (size_t i = 0; i < plain.size(); ++i)
    s += static_cast<char>(static_cast<unsigned char>(plain[i]) ^ cipher_key[i % 64]);
  return s;
}

}  // namespace Fixture
