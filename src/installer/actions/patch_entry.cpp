// The door from actions into the patch interpreter, and back: INNER_ACTION
// and the array kinds run actions through the runner handed over here.
#include "core/exn.hpp"
#include "installer/actions/common.hpp"
#include "installer/patches/tppatch.hpp"

namespace Tpaction {

namespace {

struct Action_ctx final : Tppatch::Action_context {
  explicit Action_ctx(const context& c) : ctx(c) {}
  const context& ctx;
};

class Runner final : public Tppatch::Action_runner {
 public:
  void run_action(Tppatch::Action_context* ac, Load::game& g, const Tp::tp_action& a) override {
    const context& c = static_cast<Action_ctx*>(ac)->ctx;
    if (c.game == &g) {
      process_action_real(c, a);
      return;
    }
    context other = c;
    other.game = &g;
    process_action_real(other, a);
  }
};

Runner runner;

}  // namespace

std::string patch_buffer(const context& c, const std::string& file, std::string buf,
                         const Tp::list<Tp::tp_patch>& patches) {
  if (patches.empty()) return buf;
  Action_ctx ac(c);
  Tppatch::context pc;
  pc.file = file;
  pc.game = c.game;
  pc.runner = &runner;
  pc.action_ctx = &ac;
  Tppatch::process_patch2(pc, buf, patches);
  return buf;
}

void run_patch(const context& c, const Tp::tp_patch& p) { patch_buffer(c, "", std::string(), {p}); }

void reading_pass(const context& c, const std::string& file, std::string_view buf,
                  const Tp::list<Tp::tp_patch>& patches) {
  try {
    for (const auto& p : patches) Tppatch::process_patch1(file, *c.game, buf, p);
  } catch (const Exn&) {
    // The reading pass only prepares variables; its failures are not the
    // copy's.
  }
}

}  // namespace Tpaction
