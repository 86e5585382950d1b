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

// ---- Areas of every structure kind --------------------------------------
// Each record carries its name (at 0; 8 bytes in a projectile trap, the
// x coordinate in a note) so that a reader finds it again; owned lists
// (vertices, container items, embedded creatures and effects) are laid out
// as their owners say. The tables are written in an order unlike the one
// kx_are_structure writes, so a rebuild that trusts positions shows.
struct Are_container {
  std::string name;
  std::vector<uint32_t> vertices;
  std::vector<std::string> items;  // item resrefs
  bool operator==(const Are_container&) const = default;
};
struct Are_door {
  std::string name;
  // Open and closed outlines, open and closed impeded cells.
  std::vector<uint32_t> lists[4];
  bool operator==(const Are_door&) const = default;
};
struct Are_owned {
  std::string name;
  std::vector<uint32_t> vertices;  // a region's
  std::string data;                // an actor's embedded creature, a trap's effects
  bool operator==(const Are_owned&) const = default;
};
struct Are_layout {
  bool iwd2 = false;  // "AREAV9.1": 16 more header bytes at 0x54
  std::vector<Are_owned> actors, regions, projectiles;
  std::vector<std::string> spawns, entrances, ambients, variables, tiled, animations;
  std::vector<Are_container> containers;
  std::vector<Are_door> doors;
  std::vector<int> notes;  // x coordinates
  std::string explored;
  std::string songs, interrupts;  // empty: none
  // The tiled-object flag table (16-bit offset and count); the games' record
  // size is not known, the fixture's records are 4 bytes. Written between
  // the notes and the rest interrupts.
  std::vector<uint32_t> tiled_flags;
  bool operator==(const Are_layout&) const = default;
};

std::string build_are_layout(const Are_layout& spec);
// Every structure found through the header; a table outside the file fails
// the test.
Are_layout read_are_layout(std::string_view bytes);

}  // namespace Fixture
