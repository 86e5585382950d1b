// Save archives ("SAV V1.0"): the files of a saved game, each stored under
// its name as its own zlib stream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Sav {

struct sav_member {
  std::string name;
  std::string contents;
  bool operator==(const sav_member&) const = default;
};
// The members in file order.
using sav_archive = std::vector<sav_member>;

// "SAV V1.0" or "SAV V1  " then members up to the end; a member that runs
// past the end or does not inflate to its stated length fails naming the
// file (name only serves the messages).
sav_archive sav_of_str(std::string_view bytes, std::string_view name = {});
// A "SAV V1.0" archive, every member compressed at the given zlib level.
std::string str_of_sav(int level, const sav_archive& archive);

inline int i(int32_t v) { return v; }
inline int32_t i3(int v) { return static_cast<int32_t>(v); }

}  // namespace Sav
