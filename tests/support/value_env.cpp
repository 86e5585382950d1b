/*
 * Parses single installer values and isolates the global state they touch. Value_env saves that
 * state on construction and writes it back on destruction, so objects must be nested.
 */
#include "value_env.hpp"

#include <stdexcept>

#include "core/context.hpp"
#include "tplang/tparser.hpp"

namespace Fixture {

Tp::tp_pe parse_value(const std::string& text) {
  auto patches = Tparser::parse_tpp_file(Util::Named_text{"value.tpp", "SET x = " + text + "\n"});
  if (patches.size() != 1) throw std::logic_error("not one patch: " + text);
  // The value is wrapped in a SET patch to reach the expression grammar; std::get throws if
  // another kind was parsed.
  return std::get<Tp::Patch::SET>(patches[0]->v).value;
}

Tp::tp_pe_str str(const std::string& text) { return Tp::get_pe_string(text); }

// Var::state is copied and not cleared, so existing variables stay visible.
Value_env::Value_env()
    : util_(std::move(Util::state)), var_(Var::state), load_(std::move(Load::settings)), dc_(std::move(Dc::state)),
      log_(Tp::the_log), debug_value_(Tp::flags.debug_value) {
  Util::state.log_channel = nullptr;
  Load::settings = Load::Settings{};
  Dc::state = Dc::State{};
  Tp::the_log.clear();
  Tp::flags.debug_value = false;
}

Value_env::~Value_env() {
  Util::state = std::move(util_);
  Var::state = std::move(var_);
  Load::settings = std::move(load_);
  Dc::state = std::move(dc_);
  Tp::the_log = std::move(log_);
  Tp::flags.debug_value = debug_value_;
}

}  // namespace Fixture
