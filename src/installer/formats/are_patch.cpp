#include "core/exn.hpp"
#include "installer/formats/patch_entries.hpp"

namespace Are_patch {

void entry(const Tppatch::context&, std::string&, const Tp::patch_node&) { throw Failure("saved-game and area patches: not built"); }

}  // namespace Are_patch
