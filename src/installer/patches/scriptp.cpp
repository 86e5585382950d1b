#include "core/exn.hpp"
#include "installer/patches/kinds.hpp"

namespace Tppatch::Kinds {

void script(const context&, std::string&, const Tp::patch_node&) {
  throw Failure("script, dialogue and compression patches: not built");
}

}  // namespace Tppatch::Kinds
