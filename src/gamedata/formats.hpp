// Numbers fixed by the game formats, in one place: resource type codes, the
// widths of KEY locators, and the limits the readers hold damaged files to.
// KEY, BIFF, BIFC and CBF code and every format read from them use these.
#pragma once

#include <cstdint>

namespace Formats {

// Resource type codes of KEY and BIFF entries.
namespace Type {
inline constexpr uint16_t bmp = 0x001, mve = 0x002, wav = 0x004, wfx = 0x005, plt = 0x006;
inline constexpr uint16_t bam = 0x3E8, wed = 0x3E9, chu = 0x3EA, tis = 0x3EB, mos = 0x3EC, itm = 0x3ED,
                          spl = 0x3EE, bcs = 0x3EF, ids = 0x3F0, cre = 0x3F1, are = 0x3F2, dlg = 0x3F3,
                          twoda = 0x3F4, gam = 0x3F5, sto = 0x3F6, wmp = 0x3F7, eff = 0x3F8, bs = 0x3F9,
                          chr = 0x3FA, vvc = 0x3FB, vef = 0x3FC, pro = 0x3FD, bio = 0x3FE;
inline constexpr uint16_t bah = 0x44C, ini = 0x802, src = 0x803;
}  // namespace Type

// KEY resource locator: bits 0-13 file index, 14-19 tileset index, 20-31
// archive index. BIFF tables hold the same locator without the archive
// index.
inline constexpr int tileset_shift = 14, bif_shift = 20;
inline constexpr int max_file_index = (1 << 14) - 1;
inline constexpr int max_tileset_index = (1 << 6) - 1;
inline constexpr int max_bif_index = (1 << 12) - 1;

// zlib cannot expand data by more than about 1032:1; a block or file that
// claims more is damaged, and is refused before anything is allocated.
inline constexpr uint64_t max_inflate_ratio = 1032;

// The archive name stored in a CBF header takes 1 to this many bytes.
inline constexpr uint32_t max_cbf_name = 128;

// The most entries a talk table can have: references beyond 24 bits do not
// exist in any game.
inline constexpr int64_t max_tlk_entries = int64_t(1) << 24;

}  // namespace Formats

namespace Tlk {
// A talk-table reference: the index of an entry (-1 and other negatives mean
// none in the formats that store one).
using strref = int32_t;
}  // namespace Tlk
