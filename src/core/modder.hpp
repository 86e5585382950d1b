// Diagnostics for mod authors: named checks, each switched to FAIL, WARN or
// NONE from the command line (priority 10) and installer scripts (20) over
// the defaults (100); a smaller priority number wins, equal ones replace.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/exn.hpp"

namespace Modder {

enum class level { FAIL, WARN, NONE };

// Raised by a check at level FAIL, with the check's message.
class Modder_error : public Exn {
 public:
  explicit Modder_error(std::string msg) : Exn("Modder.Modder_error", {std::move(msg)}) {}
  const std::string& message() const noexcept { return std::get<std::string>(args()[0]); }
};

struct setting {
  std::string option;
  std::string level;  // FAIL, WARN or NONE in any case
  int priority;
};

struct State {
  // Upper-cased option name -> (level, priority); empty until the first
  // setting is applied.
  std::unordered_map<std::string, std::pair<level, int>> settings;
  State() { settings.reserve(5); }
};
inline State state;

// Applies the settings in order. The first call turns modder mode on
// (Util::state.modder_output) and installs the defaults. Fails with
// "Unknown MODDER mode: %s" or "Unknown MODDER option: %s".
void set_modder(const std::vector<setting>& settings);

level level_of_string(std::string_view text);
std::string string_of_level(level l);

// NONE while modder mode is off; else the option's level, WARN when unknown.
level get(std::string_view option);
bool enabled(std::string_view option);

// Prints message unless the option's level is NONE, even while quiet.
void handle_msg(std::string_view option, const std::string& message);
// As handle_msg; then WARN records a warning of the current component and
// FAIL raises Modder_error with message.
void handle_deb(std::string_view option, const std::string& message);

}  // namespace Modder
