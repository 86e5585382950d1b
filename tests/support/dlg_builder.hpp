// Builds "DLG V1.0" files from field values, including damaged ones. The
// sections are laid out as the game's writer lays them out (header, states,
// transitions, state triggers, transition triggers, actions, texts);
// every stored count and offset can be replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Fixture {

struct Dlg_spec {
  struct Trans {
    uint32_t flags = 8;  // as stored: the builder adds no bits
    uint32_t reply = 0xFFFFFFFF;
    uint32_t journal = 0;
    std::optional<std::string> trigger;  // adds an entry to the transition-trigger table
    std::optional<std::string> action;   // adds an entry to the action table
    std::string target;                  // up to 8 bytes
    uint32_t target_state = 0;
    std::optional<uint32_t> trigger_index;  // stored in place of the true one
    std::optional<uint32_t> action_index;
  };
  struct State {
    uint32_t text = 0;
    std::vector<Trans> trans;
    std::optional<std::string> trigger;  // adds an entry to the state-trigger table, in state order
    std::optional<int32_t> trigger_index;  // stored in place of the true one (-1 when none)
    std::optional<uint32_t> first_trans;   // stored in place of the true one
    std::optional<uint32_t> trans_count;
  };
  std::vector<State> states;
  uint32_t flags = 0;
  bool short_header = false;  // 48 bytes, no flags word
  std::string signature = "DLG V1.0";
  std::optional<uint32_t> state_count, state_offset, trans_offset, strig_offset, ttrig_offset, action_offset;
  std::string tail;  // bytes appended after the texts
};

std::string build_dlg(const Dlg_spec& spec);

}  // namespace Fixture
