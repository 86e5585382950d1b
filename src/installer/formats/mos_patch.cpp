// EXTEND_MOS.
#include "core/var.hpp"
#include "installer/formats/mos.hpp"
#include "installer/patches/patch_entries.hpp"
#include "installer/values/tppe.hpp"

namespace Mos_patch {

void entry(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p) {
  const auto& e = std::get<Tp::Patch::EXTEND_MOS>(p.v);
  const int32_t size = Tppe::eval_pe(buffer, c.g(), e.amount);
  std::string mode = Var::get_string(e.direction);
  // Mos::extend_mos compares the mode with upper-case words, so ASCII letters are raised here and
  // digits stay: v12 becomes V12.
  for (char& ch : mode)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  // The buffer is replaced only once the call has returned.
  buffer = Mos::extend_mos(buffer, mode, size, c.file);
}

}  // namespace Mos_patch
