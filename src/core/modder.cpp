/*
 * Decides what becomes of a message raised under a check's name: dropped, printed, recorded or
 * thrown. set_modder fills the shared table and turns the mode on, and get reads it for enabled,
 * handle_msg and handle_deb. Option names are folded on both paths, so their letter case does not
 * matter.
 */
#include "core/modder.hpp"

#include <fmt/printf.h>

#include "core/case_ins.hpp"
#include "core/restore.hpp"
#include "core/util.hpp"

namespace Modder {

namespace {

const char* const known_options[] = {"SETUP_TRA",    "AREA_VARIABLES", "MISSING_EXTERN",  "MISSING_RESREF",
                                     "ICT2_ACTIONS", "MISSING_EVAL",   "OVERWRITING_FILE"};

}  // namespace

level level_of_string(std::string_view text) {
  std::string u = Case_ins::fold(text);
  if (u == "FAIL") return level::FAIL;
  if (u == "WARN") return level::WARN;
  if (u == "NONE") return level::NONE;
  throw Failure(fmt::sprintf("Unknown MODDER mode: %s", std::string(text)));
}

std::string string_of_level(level l) {
  switch (l) {
    case level::FAIL: return "FAIL";
    case level::WARN: return "WARN";
    case level::NONE: return "NONE";
  }
  return "NONE";
}

void set_modder(const std::vector<setting>& settings) {
  // An empty table marks the first call, so even an empty settings list installs the defaults.
  // They also serve as the list of valid names: the loop below changes entries but adds none.
  if (state.settings.empty()) {
    Util::state.modder_output = true;
    for (const char* o : known_options)
      state.settings[o] = {std::string_view(o) == "OVERWRITING_FILE" ? level::NONE : level::WARN, 100};
  }
  for (const auto& s : settings) {
    level l = level_of_string(s.level);
    std::string o = Case_ins::fold(s.option);
    auto it = state.settings.find(o);
    if (it == state.settings.end()) throw Failure(fmt::sprintf("Unknown MODDER option: %s", o));
    // MISSING_EVAL, for example, starts at (WARN, 100) and takes FAIL at 10; a later NONE at 20 is
    // dropped, as 20 <= 10 is false.
    if (s.priority <= it->second.second) it->second = {l, s.priority};
  }
}

level get(std::string_view option) {
  if (!Util::state.modder_output) return level::NONE;
  auto it = state.settings.find(Case_ins::fold(option));
  return it == state.settings.end() ? level::WARN : it->second.first;
}

bool enabled(std::string_view option) { return get(option) != level::NONE; }

namespace {
void print_loud(const std::string& message) {
  Util::Restore loud(Util::state.quiet, false);
  Util::log_and_print_str(message);
}
}  // namespace

void handle_msg(std::string_view option, const std::string& message) {
  if (get(option) != level::NONE) print_loud(message);
}

void handle_deb(std::string_view option, const std::string& message) {
  level l = get(option);
  if (l == level::NONE) return;
  // Printed before the throw, so the message is shown even if a caller catches Modder_error.
  print_loud(message);
  if (l == level::WARN) Util::set_errors(__FILE__, __LINE__);
  else throw Modder_error(message);
}

}  // namespace Modder
