// IDS and 2DA texts as the games store them, plain or enciphered (0xFF 0xFF
// followed by the text XORed with the games' 64-byte key).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Fixture {

// "IDS V1.0" header line (when wanted), then "value symbol" lines; CRLF ends.
std::string ids_text(const std::vector<std::pair<int64_t, std::string>>& rows, bool header = true);

// "2DA V1.0", the default value, the column names, then one line per row
// (row name followed by its values), fields separated by blanks; CRLF ends.
// A layout changes the spacing: rows (and the column-name line) begin with
// the indent, fields are separated by sep, every line ends with eol.
struct Twoda_row {
  std::string name;
  std::vector<std::string> values;
};
struct Twoda_layout {
  std::string indent;              // of the rows; the column names get "    " plus this
  std::string sep = "  ";
  std::string eol = "\r\n";
};
std::string twoda_text(const std::string& default_value, const std::vector<std::string>& columns,
                       const std::vector<Twoda_row>& rows, const Twoda_layout& layout = {});

// The enciphered form of a text.
std::string encipher(std::string_view plain);

}  // namespace Fixture
