// EDIT_SAV_FILE: the patch list runs over every member of the archive in
// turn, SAV_FILE naming the member.
#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/patches/patch_entries.hpp"
#include "installer/formats/sav.hpp"
#include "installer/values/tppe.hpp"

namespace Sav_patch {

void entry(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p) {
  const auto& e = std::get<Tp::Patch::EDIT_SAV_FILE>(p.v);
  Sav::sav_archive archive = Sav::sav_of_str(buffer, c.file);
  for (Sav::sav_member& m : archive) {
    Var::set_string("SAV_FILE", m.name);
    Tppatch::process_patch2(c, m.contents, e.patches);
  }
  const int32_t level = Tppe::eval_pe(buffer, c.g(), e.mode);
  buffer = Sav::str_of_sav(level, archive);
  if (Util::state.debug_mode) Util::log_and_print("done PatchSavFile\n");
}

}  // namespace Sav_patch
