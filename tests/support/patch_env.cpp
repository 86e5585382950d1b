/*
 * Parses patch text and applies it to a buffer while the program's global settings are replaced by
 * fresh ones. Patch_env hands its runner to the patch code, which passes embedded actions back to
 * Test_runner::run_action. That in turn can start patches again, so the two call each other for
 * nested scripts. run lets failures through, while attempt turns them into a result.
 */
#include "patch_env.hpp"

#include <stdexcept>

#include "console_capture.hpp"
#include "core/context.hpp"
#include "core/var.hpp"
#include "installer/values/tppe.hpp"
#include "tplang/tparser.hpp"

namespace Fixture {

Tp::list<Tp::tp_patch> parse_patches(const std::string& text) {
  return Tparser::parse_tpp_file(Util::Named_text{"test.tpp", text + "\n"});
}

void Test_runner::run_action(Tppatch::Action_context*, Load::game& g, const Tp::tp_action& a) {
  namespace A = Tp::Act;
  // Counted before the kind is looked at, so an action that then throws is counted too.
  ++actions;
  // Functions and macros go into separate tables; the flag tells patch code from action code.
  auto define = [&](Tpstate::code_table& t, const std::string& name, bool patch) {
    Tppatch::define_code(t, Var::get_string(name), patch, a);
  };
  if (auto* f = Tp::get_kind_if<A::DEFINE_PATCH_FUNCTION>(&a->v)) define(Tpstate::globals.functions, f->name, true);
  else if (auto* f = Tp::get_kind_if<A::DEFINE_ACTION_FUNCTION>(&a->v)) define(Tpstate::globals.functions, f->name, false);
  else if (auto* m = std::get_if<A::DEFINE_PATCH_MACRO>(&a->v)) define(Tpstate::globals.macros, m->name, true);
  else if (auto* m = std::get_if<A::DEFINE_ACTION_MACRO>(&a->v)) define(Tpstate::globals.macros, m->name, false);
  else if (auto* c = std::get_if<A::ACTION_CLEAR_ARRAY>(&a->v)) Var::state.array_registry.erase(Tppe::eval_pe_str(c->array));
  else if (auto* s = std::get_if<A::OUTER_SET>(&a->v)) {
    const int32_t v = Tppe::eval_pe("", g, s->value);
    Var::set_int32(Tppe::eval_pe_str(s->target), v);
  } else if (auto* s = Tp::get_kind_if<A::OUTER_SPRINT>(&a->v)) {
    Var::set_string(Tppe::eval_pe_str(s->target), Var::get_string(Tppe::eval_pe_tlk_str(g, s->value)));
  } else if (auto* f = Tp::get_kind_if<A::FAIL>(&a->v)) {
    throw Failure(Dc::single_string_of_tlk_string(g, f->text));
  } else if (auto* o = std::get_if<A::OUTER_INNER_PATCH>(&a->v)) {
    // Passing this as the runner brings actions nested in these patches back here. The patched
    // text is dropped, so only side effects such as variables remain.
    Tppatch::apply_patches(this, nullptr, "OUTER_INNER_PATCH", g, Var::get_string(o->text), o->patches);
  } else {
    throw std::logic_error("Test_runner: an action it does not run");
  }
}

// Members are initialised in the order of their declaration, not of this list: values_ comes
// first, and game is loaded before the globals are moved out.
Patch_env::Patch_env()
    : game(Load::load_null_game()),
      globals_(std::move(Tpstate::globals)),
      last_exception_(Tpstate::globals.last_exception) {
  // The move above leaves the globals in no defined state, so a new object is assigned before a
  // patch can read them.
  Tpstate::globals = Tpstate::tpstate_globals{};
  Tpstate::globals.last_exception = std::make_exception_ptr(Not_found());
}

Patch_env::~Patch_env() {
  Tpstate::globals = std::move(globals_);
  Tpstate::globals.last_exception = last_exception_;
}

std::string Patch_env::run(const std::string& patches, std::string buffer) {
  return Tppatch::apply_patches(&runner, nullptr, file, game, std::move(buffer), parse_patches(patches));
}

// Parsing comes before the capture and outside the try, so text that does not parse throws out of
// attempt instead of filling error.
Patch_outcome Patch_env::attempt(const std::string& patches, std::string buffer) {
  const Tp::list<Tp::tp_patch> ps = parse_patches(patches);
  Patch_outcome o;
  Tppatch::context c;
  c.file = file;
  c.game = &game;
  c.runner = &runner;
  capture_stdout();
  try {
    // The buffer is edited in place, so after a failure it still holds the work of the patches
    // that ran before it.
    Tppatch::process_patch2(c, buffer, ps);
  } catch (const Exn& e) {
    o.error = Util::printexc_to_string(e);
  }
  o.printed = captured_stdout();
  o.buffer = std::move(buffer);
  return o;
}

}  // namespace Fixture
