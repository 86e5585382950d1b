// Consistency checkers of binary game files after patches: each answers ""
// when every count, offset and index of the file agrees, else the first
// fault found.
#pragma once

#include <string>
#include <string_view>

namespace Fixture {

// ITM (ability record 0x38) or SPL (0x28): the ability and effect tables lie
// in the file, every ability's effects (and, for items, the equipping
// effects) are a range of the effect table, no two ranges overlap and
// together they cover it.
std::string check_itm(std::string_view b);
std::string check_spl(std::string_view b);
// CRE V1.0: every table lies in the file after the header, no two overlap,
// the effect table holds records of the size byte 0x33 says, and every
// item slot is empty or names an item.
std::string check_cre(std::string_view b);
// STO: the items-for-sale table lies in the file.
std::string check_sto(std::string_view b);
// ARE: the container and item tables lie in the file, every container's
// items are a range of the item table, and the region and vertex tables
// lie in the file with every region's vertices a range of them; every
// table, embedded creature and trap effect block lies after the header and
// inside the file without overlapping another, and every container's and
// door's vertex lists lie in the vertex table. "AREAV9.1" (IWD2) areas are
// checked with their longer header.
std::string check_are(std::string_view b);
// WMP (first map): the area and link tables lie in the file, every link
// group is a range of the link table, the groups cover it without overlap
// and every link targets an area.
std::string check_wmp(std::string_view b);

}  // namespace Fixture
