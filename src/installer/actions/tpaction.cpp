/*
 * Carries out installer actions by sending each kind down one of three routes: a short body in
 * Dispatch, a rewrite by As_patch into the patch of the same meaning, or a run overload for its
 * family. process_action_real is the entry; it opens a frame for inclusions and launches, times
 * the visit and applies the failure rule. Kinds that expand into others come back through nested,
 * so the inner actions get the same treatment. State shared between calls lies in Var, Tpstate and
 * Util, and the clear_memory flag is lowered and raised again around a nested call.
 */
#include "installer/actions/tpaction.hpp"


#include <optional>

#include "core/context.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/actions/common.hpp"
#include "installer/state/tpstate.hpp"
#include "script/ids.hpp"
#include "tplang/tphelp.hpp"

namespace Tpaction {

using namespace Tp;

const std::vector<std::string>& auto_include_names() {
  // Built on the first call and kept until the program ends, so the reference handed out stays
  // valid.
  static const std::vector<std::string> names = {
      "kx_are_struct.tpa",  "kx_cre_validity.tpa",  "get_unique_file_name.tpa",
      "g_functions.tpa",    "g_macros.tpa",         "res_of_spell_ids.tpa",
      "zr#addwmpare.tpa",   "qv#macros.tpa",        "qv#tob_hacks.tpa"};
  return names;
}

// Lets a body of actions stand where a patch list is wanted. An empty action list still gives one
// patch, an INNER_ACTION of nothing, so the result is never an empty list.
list<tp_patch> pl_of_al(const list<tp_action>& actions) { return {mk_patch(Patch::INNER_ACTION{actions})}; }

std::string subst(std::string_view text) { return Var::get_string(text); }

// Takes the action by value, so a caller can pass a kind built on the spot and it lives until the
// call returns. Going through process_action_real rather than Dispatch gives the inner action its
// own timing and failure handling.
void nested(const context& c, tp_action a) { process_action_real(c, a); }

namespace {

// ---- The kinds that clear state ----------------------------------------------------

void clear_memory() {
  Util::log_and_print("Clearing the variables.\n");
  static const char* const kept[] = {"TP2_AUTHOR", "LANGUAGE", "TP2_FILE_NAME", "TP2_BASE_NAME", "COMPONENT_NUMBER"};
  std::vector<std::string> values;
  // The values have to be read before clear_var, because the names are looked up in the very
  // variables it wipes.
  for (const char* n : kept) values.push_back(subst(std::string("%") + n + "%"));
  Var::clear_var();
  Var::all_the_assoc();
  // Put back only after both wipes; done earlier, the restored values would be cleared with the
  // rest.
  for (size_t i = 0; i < values.size(); ++i) Var::set_string(kept[i], std::move(values[i]));
  Arch2::associate_these();
}

// Guards, values and the order of the cases pass through unchanged; only the bodies are wrapped,
// as the patch interpreter expects patches there.
list<tp_case<tp_patch>> wrap_cases(const list<tp_case<tp_action>>& cases) {
  list<tp_case<tp_patch>> r;
  for (const auto& k : cases) r.push_back(tp_case<tp_patch>{k.values, k.guard, pl_of_al(k.body)});
  return r;
}

// The action kinds carried out as the patch of the same meaning.
struct As_patch {
  // An overload here is all it takes to route a kind through the patch interpreter, since
  // runs_as_patch tests for nothing else. Kinds with a body wrap it with pl_of_al, so control
  // comes back to the action interpreter for the inner actions.
  tp_patch operator()(const Act::SILENT&) const { return mk_patch(Patch::PATCH_SILENT{}); }
  tp_patch operator()(const Act::VERBOSE&) const { return mk_patch(Patch::PATCH_VERBOSE{}); }
  tp_patch operator()(const Act::ACTION_RERAISE&) const { return mk_patch(Patch::PATCH_RERAISE{}); }
  tp_patch operator()(const Act::ACTION_BASH_FOR& k) const {
    return mk_patch(Patch::PATCH_BASH_FOR{k.dirs, pl_of_al(k.body)});
  }
  tp_patch operator()(const Act::ACTION_DEFINE_ARRAY& k) const {
    return mk_patch(Patch::PATCH_DEFINE_ARRAY{k.array, k.values});
  }
  tp_patch operator()(const Act::ACTION_PHP_EACH& k) const {
    return mk_patch(Patch::PATCH_PHP_EACH{k.array, k.key, k.value, pl_of_al(k.body)});
  }
  tp_patch operator()(const Act::ACTION_FOR_EACH& k) const {
    return mk_patch(Patch::PATCH_FOR_EACH{k.var, k.values, pl_of_al(k.body)});
  }
  tp_patch operator()(const Act::ACTION_READLN& k) const { return mk_patch(Patch::PATCH_READLN{k.target}); }
  tp_patch operator()(const Act::ACTION_CLEAR_ARRAY& k) const { return mk_patch(Patch::PATCH_CLEAR_ARRAY{k.array}); }
  tp_patch operator()(const Act::RANDOM_SEED& k) const { return mk_patch(Patch::PATCH_RANDOM_SEED{k.seed}); }
  tp_patch operator()(const Act::LAUNCH_ACTION_MACRO& k) const {
    return mk_patch(Patch::LAUNCH_PATCH_MACRO{k.name, false});
  }
  tp_patch operator()(const Act::LAUNCH_ACTION_FUNCTION& k) const {
    return mk_patch(Patch::LAUNCH_PATCH_FUNCTION{k.name, false, k.ints, k.strs, k.rets});
  }
  tp_patch operator()(const Act::OUTER_FOR& k) const {
    return mk_patch(Patch::FOR{k.init, k.cond, k.step, pl_of_al(k.body)});
  }
  tp_patch operator()(const Act::OUTER_INNER_PATCH& k) const {
    return mk_patch(Patch::INNER_PATCH{k.text, k.patches});
  }
  tp_patch operator()(const Act::OUTER_INNER_PATCH_SAVE& k) const {
    return mk_patch(Patch::INNER_PATCH_SAVE{k.target, k.text, k.patches});
  }
  tp_patch operator()(const Act::OUTER_SET& k) const { return mk_patch(Patch::SET{k.target, k.value}); }
  tp_patch operator()(const Act::OUTER_SPRINT& k) const {
    // Copied by alternative: a copy of the whole variant here makes GCC 12
    // at -O3 warn of uninitialised reads that cannot happen.
    auto value = std::visit([](const auto& v) { return Tp::tp_pe_tlk_str(v); }, k.value);
    return mk_patch(Patch::SPRINT{k.target, std::move(value)});
  }
  tp_patch operator()(const Act::OUTER_TEXT_SPRINT& k) const {
    return mk_patch(Patch::TEXT_SPRINT{k.target, k.value});
  }
  tp_patch operator()(const Act::ACTION_DEFINE_ASSOCIATIVE_ARRAY& k) const {
    return mk_patch(Patch::DEFINE_ASSOCIATIVE_ARRAY{k.array, k.entries});
  }
  tp_patch operator()(const Act::OUTER_WHILE& k) const { return mk_patch(Patch::WHILE{k.cond, pl_of_al(k.body)}); }
  tp_patch operator()(const Act::FAIL& k) const { return mk_patch(Patch::PATCH_FAIL{k.text}); }
  tp_patch operator()(const Act::WARN& k) const { return mk_patch(Patch::PATCH_WARN{k.text}); }
  tp_patch operator()(const Act::PRINT& k) const { return mk_patch(Patch::PATCH_PRINT{k.text}); }
  tp_patch operator()(const Act::LOG& k) const { return mk_patch(Patch::PATCH_LOG{k.text}); }
  tp_patch operator()(const Act::ACTION_IF& k) const {
    // Both branches are wrapped, so an ACTION_IF without an else part still carries a one-element
    // else list, whose INNER_ACTION has nothing to do.
    return mk_patch(Patch::PATCH_IF{k.cond, pl_of_al(k.then_), pl_of_al(k.else_)});
  }
  tp_patch operator()(const Act::ACTION_TRY& k) const {
    return mk_patch(Patch::PATCH_TRY{pl_of_al(k.body), wrap_cases(k.cases)});
  }
  tp_patch operator()(const Act::ACTION_MATCH& k) const {
    return mk_patch(Patch::PATCH_MATCH{k.value, wrap_cases(k.cases)});
  }
  tp_patch operator()(const Act::ACTION_TO_LOWER& k) const { return mk_patch(Patch::TO_LOWER{k.var}); }
  tp_patch operator()(const Act::ACTION_TO_UPPER& k) const { return mk_patch(Patch::TO_UPPER{k.var}); }
  tp_patch operator()(const Act::ACTION_GET_STRREF& k) const {
    return mk_patch(Patch::GET_STRREF{k.index, k.target, k.f, k.s});
  }
};

// Holds when As_patch can be called with the kind. An overload reached through an implicit
// conversion would count too, so a new kind that converts to a listed one would silently take the
// patch route.
template <class K>
concept runs_as_patch = requires(const K& k) { As_patch{}(k); };

// Every kind: those that need no more than this file here, those that run
// as a patch, and the family functions (a kind with none of the three does
// not compile).
struct Dispatch {
  const context& c;
  template <class K>
  void operator()(const K& k) const {
    // The test is made at compile time, and the branch not taken is discarded, so a kind needs
    // either an As_patch overload or a run overload, not both. The plain overloads below win over
    // this template for their exact kinds.
    if constexpr (runs_as_patch<K>)
      run_patch(c, As_patch{}(k));
    else
      run(c, k);
  }
  void operator()(const Act::CLEAR_MEMORY&) const { clear_memory(); }
  void operator()(const Act::CLEAR_ARRAYS&) const {
    Util::log_and_print("Clearing the arrays.\n");
    Var::clear_arr();
  }
  void operator()(const Act::CLEAR_CODES&) const {
    Util::log_and_print("Clearing the macros.\n");
    Tpstate::clear_codes();
    list<std::string> names;
    // The library files have to be included again, because clear_codes drops the definitions they
    // brought in along with the rest.
    for (const auto& n : auto_include_names()) names.push_back(n);
    nested(c, Act::INCLUDE{names});
  }
  void operator()(const Act::CLEAR_INLINED&) const {
    Util::log_and_print("Clearing the inlined files.\n");
    Util::clear_inlined();
  }
  void operator()(const Act::CLEAR_IDS_MAP&) const {
    Util::log_and_print("Clearing the IDS map.\n");
    Bcs::clear_ids_map(*c.game);
  }
  void operator()(const Act::CLEAR_EVERYTHING&) const {
    // The order matters: CLEAR_CODES includes the library files again, so memory is cleared before
    // it. The other way round, variables set by those files would be lost at once.
    nested(c, Act::CLEAR_ARRAYS{});
    nested(c, Act::CLEAR_MEMORY{});
    nested(c, Act::CLEAR_INLINED{});
    nested(c, Act::CLEAR_CODES{});
    nested(c, Act::CLEAR_IDS_MAP{});
  }
  // Run by the uninstaller when the component goes.
  void operator()(const Act::AT_UNINSTALL&) const {}
  // The empty bodies are needed: without them the template would take these kinds and look for a
  // run overload.
  void operator()(const Act::AT_INTERACTIVE_UNINSTALL&) const {}
  void operator()(const Act::AT_UNINSTALL_EXIT&) const {}
  void operator()(const Act::AT_INTERACTIVE_UNINSTALL_EXIT&) const {}
};

// The frame of an inclusion or a call, for a node that has a site.
std::optional<Tpstate::Frame> frame_of(const action_node& a) {
  using F = std::optional<Tpstate::Frame>;
  // A node without a file has no site to report, so it gets no frame even if it is an inclusion or
  // a launch.
  if (!a.at.file) return std::nullopt;
  // Building in place means that no Frame is copied or moved on its way to the caller. The last
  // argument tells inclusions of files (true) from launches by name (false).
  if (auto* k = std::get_if<Act::INCLUDE>(&a.v)) return F(std::in_place, a.at, Tpstate::joined(k->files), true);
  if (auto* k = std::get_if<Act::REINCLUDE>(&a.v)) return F(std::in_place, a.at, Tpstate::joined(k->files), true);
  if (auto* k = std::get_if<Act::COMPILE>(&a.v)) return F(std::in_place, a.at, Tpstate::joined(k->sources), true);
  if (auto* k = std::get_if<Act::LAUNCH_ACTION_MACRO>(&a.v)) return F(std::in_place, a.at, k->name, false);
  if (auto* k = Tp::get_kind_if<Act::LAUNCH_ACTION_FUNCTION>(&a.v)) return F(std::in_place, a.at, k->name, false);
  return std::nullopt;
}

}  // namespace

void process_action_real(const context& c, const tp_action& a) {
  try {
    // The frame must be a named local that outlives the visit. On a throw it is destroyed before
    // the handler below starts.
    const std::optional<Tpstate::Frame> frame = frame_of(*a);
    Stats::time(Tphelp::action_to_str(a), [&] { Tp::visit_kind(Dispatch{c}, a->v); });
  } catch (const Exn& e) {
    if (Tp::flags.continue_on_error) {
      Util::log_and_print("WARNING: Continuing despite [%s]\n", Util::printexc_to_string(e));
      Util::set_errors(__FILE__, __LINE__);
      // Leaves before the clear_memory step, so an action that failed under --continue does not
      // trigger the clearing.
      return;
    }
    Util::state.exit_code = 1;
    Util::log_and_print("Stopping installation because of error.\n");
    throw;
  }
  // Runs after an action that succeeded, nested ones included. The flag is lowered first because
  // CLEAR_MEMORY itself passes through this function and would otherwise call itself without end;
  // it is raised again on success and on an Exn alike.
  if (Tpstate::globals.clear_memory) {
    Tpstate::globals.clear_memory = false;
    try {
      nested(c, Act::CLEAR_MEMORY{});
    } catch (const Exn&) {
      Tpstate::globals.clear_memory = true;
      throw;
    }
    Tpstate::globals.clear_memory = true;
  }
}

}  // namespace Tpaction
