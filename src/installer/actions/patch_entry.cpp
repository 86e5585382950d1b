// The door from actions into the patch interpreter.
#include "core/exn.hpp"
#include "installer/actions/common.hpp"

namespace Tpaction {

std::string patch_buffer(const context&, const std::string&, std::string buf, const Tp::list<Tp::tp_patch>& patches) {
  if (!patches.empty()) throw Failure("patches not built");
  return buf;
}

void run_patch(const context& c, const Tp::tp_patch& p) { patch_buffer(c, "", std::string(), {p}); }

void reading_pass(const context&, const std::string&, std::string_view, const Tp::list<Tp::tp_patch>&) {}

}  // namespace Tpaction
