// Patches for tests: parsed from their script text and applied to a buffer
// in fresh settings, with a small action runner that keeps the function
// and macro definitions, clears arrays and sets variables, as the action
// interpreter would for these few kinds.
#pragma once

#include <string>
#include <vector>

#include "installer/patches/tppatch.hpp"
#include "installer/state/tpstate.hpp"
#include "support/value_env.hpp"

namespace Fixture {

Tp::list<Tp::tp_patch> parse_patches(const std::string& text);

// Runs DEFINE_PATCH_FUNCTION, DEFINE_ACTION_FUNCTION, DEFINE_PATCH_MACRO,
// DEFINE_ACTION_MACRO, ACTION_CLEAR_ARRAY, OUTER_SET, OUTER_SPRINT, FAIL and
// OUTER_INNER_PATCH; counts every action it is given.
class Test_runner : public Tppatch::Action_runner {
 public:
  void run_action(Tppatch::Action_context* ctx, Load::game& g, const Tp::tp_action& a) override;
  int actions = 0;
};

// A patch run's outcome: the buffer, or the failure as the program prints
// it (the buffer then holds what the patch list left), and the console text.
struct Patch_outcome {
  std::string buffer;
  std::string error;  // empty on success
  std::string printed;
};

class Patch_env {
  Value_env values_;  // first: the settings are fresh before anything is built

 public:
  Patch_env();
  ~Patch_env();
  Patch_env(const Patch_env&) = delete;
  Patch_env& operator=(const Patch_env&) = delete;

  // Applies the patch text to the buffer; failures propagate.
  std::string run(const std::string& patches, std::string buffer = "");
  // The same, catching the failure and the console output.
  Patch_outcome attempt(const std::string& patches, std::string buffer = "");

  Load::game game;
  Test_runner runner;
  std::string file = "test.bin";

 private:
  Tpstate::tpstate_globals globals_;
  std::exception_ptr last_exception_;
};

}  // namespace Fixture
