// The patch kinds that edit game formats (creatures, stores, MOS images,
// save archives, saved games and areas): one entry per format, each given
// the patch as it is.
#pragma once

#include <string>

#include "installer/patches/tppatch.hpp"

namespace Patch_entries {

// REMOVE_KNOWN_SPELLS, REMOVE_MEMORIZED_SPELLS, REMOVE_CRE_EFFECTS,
// REMOVE_CRE_ITEMS, REBUILD_CRE_FILE, ADD_KNOWN_SPELL, ADD_MEMORIZED_SPELL,
// ADD_CRE_ITEM, REPLACE_CRE_ITEM, REMOVE_CRE_ITEM, REMOVE_KNOWN_SPELL,
// REMOVE_MEMORIZED_SPELL, SET_BG2_PROFICIENCY.
void creature(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p);
// ADD_STORE_ITEM, REMOVE_STORE_ITEM.
void store(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p);
// EXTEND_MOS.
void mos(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p);
// EDIT_SAV_FILE.
void sav(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p);
// PATCH_GAM, ADD_MAP_NOTE.
void area(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p);

}  // namespace Patch_entries

// The formats' own entries, each in its own file.
namespace Cre_patch {
void entry(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p);
}
namespace Sto_patch {
void entry(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p);
}
namespace Mos_patch {
void entry(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p);
}
namespace Sav_patch {
void entry(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p);
}
namespace Are_patch {
void entry(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p);
}
