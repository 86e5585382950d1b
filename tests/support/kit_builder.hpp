// The kit tables of a game (KITLIST and the eleven tables that kit
// extraction reads) as 2DA texts, built from one record per kit.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Fixture {

struct Kit_spec {
  int number = 0;
  std::string name;
  int32_t lower = 0, mixed = 0, help = 0;  // text references
  std::string ability;                     // the ability table's name
  std::string unusable = "0x00004000", cls = "2";
  std::string abbr;                        // LUABBR's word; empty: no row
  std::vector<std::string> weapprof, stweap;  // the kit's column values
  std::vector<std::string> kit_tables;     // kit-list tables that list the kit
};

// Relative paths ("Override/KITLIST.2DA", ...) and texts: the twelve
// tables, and each kit-list table named in KITTABLE (a name listed there
// but used by no kit is left missing).
std::vector<std::pair<std::string, std::string>> kit_tables(const std::vector<Kit_spec>& kits);

}  // namespace Fixture
