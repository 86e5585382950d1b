/*
 * Decides whether the conditions a component carries let it be installed, kept or put back. Three
 * functions walk the flags first, then the groups, then the file actions: fails_requirements
 * answers yes or no, component_checks prints and updates a decision, and reinstall_checks reports
 * why a logged component stays out. They differ in how they read the log: component_checks asks
 * present, the other two ask logged, so a temporarily uninstalled component satisfies a
 * requirement only for those two. A new kind of condition has to be added to all three walks.
 */
#include "installer/requirements.hpp"

#include "core/util.hpp"
#include "installer/state/tpstate.hpp"
#include "installer/values/tppe.hpp"
#include "script/dc.hpp"

namespace Tpwork {

namespace {

using namespace Tp::Mod_flag;

bool holds(script_context& c, const Tp::tp_pe& v) { return Tppe::is_true(Tppe::eval_pe("", c.game, v)); }

// The log lookups of a REQUIRE_/FORBID_COMPONENT: the running script's from
// the index, another script's from the log.
bool logged(script_context& c, const std::string& tp2, int32_t n) {
  // log_match ignores folder, letter case and a "SETUP-" prefix, so the running script is
  // recognised under different spellings of its path.
  return Tpstate::log_match(tp2, c.script) ? c.installed(n) : Tpstate::already_installed(tp2, n);
}
// Stricter than logged: a temporarily uninstalled entry counts as absent, for the running script
// as well as for others.
bool present(script_context& c, const std::string& tp2, int32_t n) {
  if (Tpstate::log_match(tp2, c.script)) return c.installed(n) && !c.temporarily_uninstalled(n);
  return Tpstate::already_installed(tp2, n) && !Tpstate::temporarily_uninstalled(tp2, n);
}

bool file_exists(script_context& c, const std::string& name) { return Tppe::vask_file_exists(name, c.game.key); }

std::string message(script_context& c, const Tp::tlk_string& s) {
  return Dc::single_string_of_tlk_string_safe(c.game, s);
}

// The first failing REQUIRE_FILE / FORBID_FILE of the component's own actions.
template <class F>
bool file_checks(script_context& c, const Tp::tp_mod& m, F&& on_fail) {
  // Only actions standing directly in mod_parts are seen, not ones nested inside another action.
  // List order picks the failure that is reported; on_fail runs at most once, with true for a
  // missing required file and false for a forbidden one that exists.
  for (const Tp::tp_action& a : m.mod_parts) {
    if (auto* r = Tp::get_kind_if<Tp::Act::REQUIRE_FILE>(&a->v)) {
      if (!file_exists(c, r->file)) return on_fail(r->message, true), true;
    } else if (auto* f = Tp::get_kind_if<Tp::Act::FORBID_FILE>(&a->v)) {
      if (file_exists(c, f->file)) return on_fail(f->message, false), true;
    }
  }
  return false;
}

}  // namespace

// A group that enabled_groups does not list counts as enabled; only an entry stored as off
// disables it.
bool group_enabled(const script_context& c, const Tp::tlk_string& g) {
  for (const auto& [name, on] : c.enabled_groups)
    if (name == g) return on;
  return true;
}

bool module_groups_ok(script_context& c, const Tp::tp_mod& m) {
  bool any = false;
  for (const auto& f : m.mod_flags) {
    auto* g = std::get_if<GROUP>(&f);
    if (!g) continue;
    any = true;
    // One passing group is enough. With group A enabled but its predicate false, and group B
    // disabled, the answer is yes through B. The predicate of a disabled group is not evaluated.
    if (!group_enabled(c, g->name) || holds(c, g->cond)) return true;
  }
  return !any;
}

// Stops at the first failing condition and does not show that condition's message. The LABEL
// lookup rejects nothing; it is made for its warnings, and here they do mark the run as having
// warnings.
bool fails_requirements(script_context& c, const Tp::tp_mod& m) {
  for (const auto& f : m.mod_flags) {
    if (std::holds_alternative<DEPRECATED>(f)) return true;
    if (auto* r = std::get_if<REQUIRE_COMPONENT>(&f)) {
      if (!logged(c, r->tp2, r->component)) return true;
    } else if (auto* r = std::get_if<FORBID_COMPONENT>(&f)) {
      if (logged(c, r->tp2, r->component)) return true;
    } else if (auto* r = std::get_if<REQUIRE_PREDICATE>(&f)) {
      if (!holds(c, r->cond)) return true;
    } else if (auto* l = std::get_if<LABEL>(&f)) {
      (void)Tpstate::get_id_of_label(c.tp, l->label);
    }
  }
  if (!module_groups_ok(c, m)) return true;
  return file_checks(c, m, [](const Tp::tlk_string&, bool) {});
}

// The first SUBCOMPONENT flag counts, here and in the two functions below. The pointer leads into
// m and is valid only as long as m is.
const Tp::tlk_string* subcomp_group(const Tp::tp_mod& m) {
  for (const auto& f : m.mod_flags)
    if (auto* s = std::get_if<SUBCOMPONENT>(&f)) return &s->title;
  return nullptr;
}

// No means either a predicate that fails or no SUBCOMPONENT flag at all; subcomp_group tells the
// two apart.
bool subcomp_predicate(script_context& c, const Tp::tp_mod& m) {
  for (const auto& f : m.mod_flags)
    if (auto* s = std::get_if<SUBCOMPONENT>(&f)) return holds(c, s->cond);
  return false;
}

bool subcomp_forced(const Tp::tp_mod& m) {
  for (const auto& f : m.mod_flags)
    if (auto* s = std::get_if<SUBCOMPONENT>(&f)) return s->forced;
  return false;
}

bool any_member_of_subcomp_group_installed(script_context& c, const Tp::tlk_string& g) {
  // The installed numbers are few next to the components: look at those.
  for (int32_t n : c.log.installed_numbers()) {
    auto s = c.slot(n);
    // A logged number may have no component in the loaded script; it then belongs to no group.
    if (!s) continue;
    const Tp::tlk_string* group = subcomp_group(*c.numbers[*s].mod);
    if (group && *group == g) return true;
  }
  return false;
}

namespace {

// A rejection by the component checks: an installed component is to be
// uninstalled (uninstall kind) or asked about; another one is skipped.
void preproc_fail(script_context& c, bool installed, const std::string& name, const std::string& msg,
                  bool uninstall_kind, component_decision& d) {
  // Skip and Uninstall stand, so a second failing condition prints no second SKIPPING text. Ask
  // does not stand: after a FORBID_COMPONENT failure has set Ask, a missing REQUIRE_FILE still
  // turns it into Uninstall.
  if (d == component_decision::Uninstall || d == component_decision::Skip) return;
  if (!installed) {
    Util::log_and_print("\n%s: [%s]\n\t%s\n", std::string("SKIPPING"), name, msg);
    d = component_decision::Skip;
  } else {
    d = uninstall_kind ? component_decision::Uninstall : component_decision::Ask;
  }
  (void)c;
}

}  // namespace

// Goes through all conditions instead of stopping at the first failure. The decision passed in is
// kept when nothing fails.
void component_checks(script_context& c, const Tp::tp_mod& m, bool installed, const std::string& name,
                      component_decision& d) {
  for (const auto& f : m.mod_flags) {
    if (auto* dep = std::get_if<DEPRECATED>(&f)) {
      // DEPRECATED writes the decision directly, not through preproc_fail, and so replaces what an
      // earlier flag decided.
      if (!installed) {
        d = component_decision::Skip;
      } else {
        Util::log_and_print("\nNOTE: [%s] is deprecated. Uninstalling!\n\t%s\n", name,
                            Dc::single_string_of_tlk_string(c.game, dep->message));
        d = component_decision::Uninstall;
      }
    } else if (auto* r = std::get_if<REQUIRE_COMPONENT>(&f)) {
      // The true asks for removal: an installed component that lacks something it requires is
      // uninstalled, while forbidden things, predicates and groups pass false and lead to a
      // question.
      if (!present(c, r->tp2, r->component)) preproc_fail(c, installed, name, message(c, r->message), true, d);
    } else if (auto* r = std::get_if<FORBID_COMPONENT>(&f)) {
      if (present(c, r->tp2, r->component)) preproc_fail(c, installed, name, message(c, r->message), false, d);
    } else if (auto* r = std::get_if<REQUIRE_PREDICATE>(&f)) {
      if (!holds(c, r->cond)) preproc_fail(c, installed, name, message(c, r->message), false, d);
    } else if (auto* l = std::get_if<LABEL>(&f)) {
      // Warnings found here must not turn the component's result into
      // "installed with warnings".
      const bool warned = Util::state.component_warnings;
      (void)Tpstate::get_id_of_label(c.tp, l->label);
      Util::state.component_warnings = warned;
    }
  }
  if (!module_groups_ok(c, m)) preproc_fail(c, installed, name, "", false, d);
  for (const Tp::tp_action& a : m.mod_parts) {
    if (auto* r = Tp::get_kind_if<Tp::Act::REQUIRE_FILE>(&a->v)) {
      if (!file_exists(c, r->file)) preproc_fail(c, installed, name, message(c, r->message), true, d);
    } else if (auto* f = Tp::get_kind_if<Tp::Act::FORBID_FILE>(&a->v)) {
      if (file_exists(c, f->file)) preproc_fail(c, installed, name, message(c, f->message), false, d);
    }
  }
}

// Tests the same conditions in the same order as fails_requirements, but prints one line for the
// first failure. The two must be kept in step, or a component could be refused in one pass and
// accepted in the other.
bool reinstall_checks(script_context& c, const Tp::tp_file& tp, const Tp::tp_mod& m, const std::string& script,
                      int32_t n, const std::string& cmt) {
  auto fails = [&] {
    Util::log_and_print("\n[%s] component %d %s fails component requirements, *not* Re-Installing.\n", script, n,
                        cmt);
    return true;
  };
  for (const auto& f : m.mod_flags) {
    if (std::holds_alternative<DEPRECATED>(f)) {
      Util::log_and_print("\n[%s] component %d %s is deprecated, *not* Re-Installing.\n", script, n, cmt);
      return true;
    }
    if (auto* r = std::get_if<REQUIRE_COMPONENT>(&f)) {
      if (!logged(c, r->tp2, r->component)) return fails();
    } else if (auto* r = std::get_if<FORBID_COMPONENT>(&f)) {
      if (logged(c, r->tp2, r->component)) return fails();
    } else if (auto* r = std::get_if<REQUIRE_PREDICATE>(&f)) {
      if (!holds(c, r->cond)) return fails();
    } else if (auto* l = std::get_if<LABEL>(&f)) {
      (void)Tpstate::get_id_of_label(tp, l->label);
    }
  }
  if (!module_groups_ok(c, m)) return fails();
  if (file_checks(c, m, [](const Tp::tlk_string&, bool) {})) return fails();
  return false;
}

}  // namespace Tpwork
