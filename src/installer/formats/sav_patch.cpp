#include "core/exn.hpp"
#include "installer/formats/patch_entries.hpp"

namespace Sav_patch {

void entry(const Tppatch::context&, std::string&, const Tp::patch_node&) { throw Failure("EDIT_SAV_FILE: not built"); }

}  // namespace Sav_patch
