// Store files (STO): the items a store sells, added and removed on the bytes
// of the file. Only the items-for-sale section is rebuilt; the header offsets
// of the sections behind it move with it. Stores other than "STORV1.0" and
// "STORV9.0" (PST's V1.1 has 88-byte records) are refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Sto {

// Where ADD_STORE_ITEM puts a new item.
struct position {
  enum class kind { first, last, after, before, at };
  kind k = kind::first;
  std::string names;  // AFTER / BEFORE: blank-separated name patterns, substituted
  int32_t index = 0;  // AT
};

// The record of ADD_STORE_ITEM; the name substituted and upper-cased.
struct new_item {
  std::string name;
  int charges1 = 0, charges2 = 0, charges3 = 0;
  uint32_t flags = 0;
  int32_t stock = 0;
  bool infinite = false;
};

// Store item flags: NONE, IDENTIFIED, UNSTEALABLE, STOLEN and the mixes of
// the first three in that order; anything else warns and gives 0.
uint32_t flags_of_string(std::string_view text);
// Supply words: "LIMITED" or "" false, "UNLIMITED" true; anything else warns
// and is limited.
bool infinite_of_string(std::string_view text);

// `no_replace` false is ADD_STORE_ITEM +: a stocked item is overwritten in
// place. `file` names the file in damage messages.
std::string add_store_item(std::string_view buf, const new_item& n, bool no_replace, const position& where,
                           std::string_view file);
// Names upper-cased.
std::string remove_store_items(std::string_view buf, const std::vector<std::string>& names, std::string_view file);

}  // namespace Sto
