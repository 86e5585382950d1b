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
struct Twoda_row {
  std::string name;
  std::vector<std::string> values;
};
std::string twoda_text(const std::string& default_value, const std::vector<std::string>& columns,
                       const std::vector<Twoda_row>& rows);

// The enciphered form of a text.
std::string encipher(std::string_view plain);

}  // namespace Fixture
