// The patch families applied outside the interpreter's own files, one entry
// per family; the dispatcher calls them with the patch as it is.
#pragma once

#include <string>
#include <string_view>

#include "installer/patches/tppatch.hpp"

namespace Tppatch::Kinds {

// 2DA tables, READ step: READ_2DA_ENTRY, COUNT_2DA_ROWS, COUNT_2DA_COLS.
void twoda_read(std::string_view file, Load::game& g, std::string_view buffer, const Tp::patch_node& p);
// 2DA tables, every other kind: READ_2DA_ENTRIES_NOW, READ_2DA_ENTRY_FORMER,
// INSERT_2DA_ROW, SET_2DA_ENTRY, SET_2DA_ENTRY_LATER, SET_2DA_ENTRIES_NOW,
// REMOVE_2DA_ROW, PRETTY_PRINT_2DA.
void twoda(const context& c, std::string& buffer, const Tp::patch_node& p);

// Scripts, dialogues and compression: COMPILE_BAF_TO_BCS, DECOMPILE_BCS_TO_BAF,
// COMPILE_D_TO_DLG, DECOMPILE_DLG_TO_D, REPLACE_BCS_BLOCK,
// REPLACE_BCS_BLOCK_REGEXP, APPLY_BCS_PATCH, DECOMPILE_AND_PATCH,
// REFACTOR_TRIGGER, DECOMPRESS, COMPRESS.
void script(const context& c, std::string& buffer, const Tp::patch_node& p);

}  // namespace Tppatch::Kinds
