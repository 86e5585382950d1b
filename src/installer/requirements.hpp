// The conditions a component carries (DEPRECATED, REQUIRE_/FORBID_COMPONENT,
// REQUIRE_PREDICATE, GROUP, SUBCOMPONENT, REQUIRE_FILE/FORBID_FILE): the
// requirement test of installation, the checks the component loop runs
// before it acts, and those of the re-install pass.
#pragma once

#include <optional>
#include <string>

#include "installer/tpwork.hpp"

namespace Tpwork {

// Yes when the component may not be installed now. A temporarily
// uninstalled required component counts as installed here.
bool fails_requirements(script_context& c, const Tp::tp_mod& m);
// Yes when the component has no GROUP flag, or one of its groups was
// disabled by the user or has a predicate that holds.
bool module_groups_ok(script_context& c, const Tp::tp_mod& m);

const Tp::tlk_string* subcomp_group(const Tp::tp_mod& m);
bool subcomp_predicate(script_context& c, const Tp::tp_mod& m);
bool subcomp_forced(const Tp::tp_mod& m);
bool any_member_of_subcomp_group_installed(script_context& c, const Tp::tlk_string& g);
bool group_enabled(const script_context& c, const Tp::tlk_string& g);

// The checks of the component loop: may print and change the decision.
// A required component must be present (installed and not temporarily
// uninstalled).
void component_checks(script_context& c, const Tp::tp_mod& m, bool installed, const std::string& name,
                      component_decision& d);

// The checks of the re-install pass for the logged component n of script
// (comment: the log entry's cached one between tildes, or ""); yes when it
// must not be put back.
bool reinstall_checks(script_context& c, const Tp::tp_file& tp, const Tp::tp_mod& m, const std::string& script,
                      int32_t n, const std::string& comment);

}  // namespace Tpwork
