#include "core/exn.hpp"
#include "installer/formats/patch_entries.hpp"

namespace Cre_patch {

void entry(const Tppatch::context&, std::string&, const Tp::patch_node&) { throw Failure("creature patches: not built"); }

}  // namespace Cre_patch
