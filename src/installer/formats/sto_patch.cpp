#include "core/exn.hpp"
#include "installer/formats/patch_entries.hpp"

namespace Sto_patch {

void entry(const Tppatch::context&, std::string&, const Tp::patch_node&) { throw Failure("store patches: not built"); }

}  // namespace Sto_patch
