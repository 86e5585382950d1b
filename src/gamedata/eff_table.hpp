// Names of the effect opcodes and a plain-text description of item files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Eff_table {

// Number of opcodes that have a name.
inline constexpr int opcode_count = 320;

// The name of an opcode; "Unknown (%X)" for opcodes outside the table.
std::string name_of_opcode(int64_t opcode);
// The description of the item file in `itm` (ITM layout). Offsets and counts
// that leave the bytes fail with the byte helpers' out-of-range failure;
// counts that together name more effects than the effect table holds (ranges
// that overlap) fail with a Failure, so the text stays proportional to the
// file.
std::string describe_itm(std::string_view itm);
// Appends the line of the 48-byte effect block at `off` (nothing for colour
// effects and effects that never fire).
void do_eff(int64_t off, std::string_view bytes, std::string& out);

}  // namespace Eff_table
