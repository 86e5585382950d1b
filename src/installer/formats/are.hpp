// Area files ("AREAV1.0", "AREAV9.1") edited as bytes: ADD_MAP_NOTE adds a
// note to the area's map.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Are {

inline constexpr int64_t note_size = 52;

struct map_note {
  int32_t x = 0, y = 0;
  int32_t text = 0;  // talk-table reference
  int colour = 0;
};

// The colour number of an upper-cased colour word; an unknown word warns
// and gives GRAY (0).
int note_colour(const std::string& word);

// The area with the note after its existing notes, every offset at or
// behind it moved. name names the file in failures.
std::string add_map_note(std::string_view are, const map_note& note, std::string_view name);

}  // namespace Are
