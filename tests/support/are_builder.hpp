// Builds "AREAV1.0" and "AREAV9.1" areas from field values (the sections
// that map notes live among), and reads them back through their offsets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Fixture {

struct Are_note {
  int x = 0, y = 0;
  int32_t text = 0;
  int colour = 0;
  bool operator==(const Are_note&) const = default;
};

struct Are_spec {
  std::string signature = "AREAV1.0";
  std::vector<std::string> actors;  // each actor's embedded creature (empty: none)
  std::vector<std::string> variables;  // 84-byte variables (names)
  std::string explored;  // the explored bitmask
  std::vector<Are_note> notes;
  // Where the notes go: after the header, actors, creatures and variables
  // (notes_last) or between the variables and the explored bitmask.
  bool notes_last = true;
  // "AREAV1.0" written as Torment writes it: -1 at the usual notes offset.
  bool pst = false;
  bool operator==(const Are_spec&) const = default;
};

std::string build_are(const Are_spec& spec);
// The sections read at their offsets; one outside the file fails the test.
Are_spec read_are(std::string_view bytes);

}  // namespace Fixture
