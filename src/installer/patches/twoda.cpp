#include "core/exn.hpp"
#include "installer/patches/kinds.hpp"

namespace Tppatch::Kinds {

void twoda_read(std::string_view, Load::game&, std::string_view, const Tp::patch_node&) {
  throw Failure("2DA table patches: not built");
}

void twoda(const context&, std::string&, const Tp::patch_node&) { throw Failure("2DA table patches: not built"); }

}  // namespace Tppatch::Kinds
