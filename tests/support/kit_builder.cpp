/*
 * Turns the kit records into path and text pairs, one pair per table. The tables differ in shape:
 * some have a row per kit, some a column per kit, and the kit-list tables hold bare kit numbers.
 * KITTABLE is written from the same grouping as the kit-list tables, so its names match the tables
 * that follow it.
 */
#include "kit_builder.hpp"

#include <map>

namespace Fixture {

std::vector<std::pair<std::string, std::string>> kit_tables(const std::vector<Kit_spec>& kits) {
  std::vector<std::pair<std::string, std::string>> r;
  auto add = [&](const std::string& name, const std::string& text) { r.emplace_back("Override/" + name + ".2DA", text); };
  std::string kitlist = "2DA V1.0\r\n*\r\n        ROWNAME LOWER MIXED HELP ABILITIES PROF UNUSABLE CLASS\r\n"
                        "0       RESERVE 0 0 0 * 0 0 0\r\n";
  for (const auto& k : kits)
    kitlist += std::to_string(k.number) + "\t" + k.name + " " + std::to_string(k.lower) + " " +
               std::to_string(k.mixed) + " " + std::to_string(k.help) + " " + k.ability + " 0 " + k.unusable + " " +
               k.cls + "\r\n";
  add("KITLIST", kitlist);
  // Row tables: the kit's row is its name and a few numbers of the table.
  const char* rows[] = {"CLASWEAP", "ABCLASRQ", "ABCLSMOD", "ABDCDSRQ", "ABDCSCRQ", "ALIGNMNT", "DUALCLAS"};
  // Each table's number t goes into its rows, so equal rows of two tables can be told apart: kit
  // number 3 gets "0 3 1" in CLASWEAP and "1 3 1" in ABCLASRQ.
  int t = 0;
  for (const char* name : rows) {
    std::string text = "2DA V1.0\n0\n    A B C\n";
    for (const auto& k : kits) text += k.name + "  " + std::to_string(t) + " " + std::to_string(k.number) + " 1\n";
    add(name, text);
    ++t;
  }
  // Column tables: the kits are the header, each row a label and one value
  // per kit.
  auto columns = [&](const std::string& name, std::vector<std::string> Kit_spec::*values) {
    std::string text = "2DA V1.0\n0\n   ";
    size_t n = 0;
    for (const auto& k : kits) {
      text += " " + k.name;
      // The longest list sets the number of rows and shorter lists are filled up with "0". With
      // lists of 3 and 1 values, the second kit reads "0" in ROW1 and ROW2.
      n = std::max(n, (k.*values).size());
    }
    text += "\n";
    for (size_t i = 0; i < n; ++i) {
      text += "ROW" + std::to_string(i);
      for (const auto& k : kits) text += " " + (i < (k.*values).size() ? (k.*values)[i] : std::string("0"));
      text += "\n";
    }
    add(name, text);
  };
  columns("WEAPPROF", &Kit_spec::weapprof);
  columns("25STWEAP", &Kit_spec::stweap);
  // KITTABLE names every kit-list table on one line of 8 or more words.
  std::map<std::string, std::vector<int>> lists;
  // The map sorts the table names, while the numbers in each list keep the order of the kits. A
  // kit that names the same table twice is listed twice.
  for (const auto& k : kits)
    for (const auto& l : k.kit_tables) lists[l].push_back(k.number);
  std::string line = "HUMAN";
  for (const auto& [name, nums] : lists) line += " " + name;
  // With two real lists this adds K_MISS2 to K_MISS7, giving eight names after HUMAN. The added
  // names get no table of their own.
  for (size_t i = lists.size(); i < 8; ++i) line += " K_MISS" + std::to_string(i);
  add("KITTABLE", "2DA V1.0\n*\n  A B C D E F G H\n" + line + "\n");
  for (const auto& [name, nums] : lists) {
    std::string text = "2DA V1.0\n*\n  KITS\n";
    int row = 0;
    for (int n : nums) text += std::to_string(row++) + " " + std::to_string(n) + "\n";
    add(name, text);
  }
  std::string luabbr = "2DA V1.0\nFi0\n  ABBREV\n";
  for (const auto& k : kits)
    if (!k.abbr.empty()) luabbr += k.name + " " + k.abbr + "\n";
  add("LUABBR", luabbr);
  return r;
}

}  // namespace Fixture
