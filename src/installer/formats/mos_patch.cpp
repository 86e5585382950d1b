#include "core/exn.hpp"
#include "installer/formats/patch_entries.hpp"

namespace Mos_patch {

void entry(const Tppatch::context&, std::string&, const Tp::patch_node&) { throw Failure("EXTEND_MOS: not built"); }

}  // namespace Mos_patch
