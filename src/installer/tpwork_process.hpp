// The re-install pass: after a script's component loop, the components that
// a stack uninstall removed for a while are installed again, oldest first,
// with their recorded language and answers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gamedata/load.hpp"
#include "tplang/tp.hpp"

namespace Tpwork {

// What the pass needs of the component loop.
struct reinstaller {
  Load::game* game = nullptr;
  // The chosen language becomes lang (null when it could not be had) with
  // index lang_index; the loop's context keeps it.
  std::function<void(const Tp::tp_lang* lang, int32_t lang_index)> set_language;
  // The re-install checks of the component (flags, groups, REQUIRE_FILE /
  // FORBID_FILE); false when one fails (it has printed why).
  std::function<bool(const Tp::tp_file& tp, const Tp::tp_mod& m, int32_t n, const std::string& comment)> checks;
  // Installs the component again (Tpwork::handle_letter with "R"); true
  // when it is installed afterwards. May raise.
  std::function<bool(const Tp::tp_file& tp, const Tp::tp_mod& m, int32_t n, const std::string& name)> install;
};

// Walks log (a copy: the log list changes meanwhile) oldest first and settles every Temporarily_Uninstalled entry.
// Returns the list without the settled entries; their new forms are appended
// to collected (and put at the front of the log list while the pass runs).
// An entry whose re-install failed stays in place as
// Permanently_Uninstalled.
std::vector<Tp::log_entry> process(std::vector<Tp::log_entry> log, reinstaller& r,
                                   std::vector<Tp::log_entry>& collected);

}  // namespace Tpwork
