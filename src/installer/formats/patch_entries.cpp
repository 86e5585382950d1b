/*
 * Forwards each entry point to the entry function of the matching format namespace, handing on
 * context, buffer and node by reference, so the caller's own buffer is edited and failures pass
 * straight through.
 */
#include "installer/patches/patch_entries.hpp"

namespace Patch_entries {

void creature(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p) {
  Cre_patch::entry(c, buffer, p);
}
void store(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p) {
  Sto_patch::entry(c, buffer, p);
}
void mos(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p) { Mos_patch::entry(c, buffer, p); }
void sav(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p) { Sav_patch::entry(c, buffer, p); }
void area(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p) { Are_patch::entry(c, buffer, p); }

}  // namespace Patch_entries
