/*
 * Checks the Modder option table: which level a named check has, how settings compete, and what a
 * message then does. The levels live in Modder::state, but set_modder and the message functions
 * also touch flags in Util::state, so the fixture puts both aside and starts each test from fresh
 * ones.
 */
#include <gtest/gtest.h>

#include "core/modder.hpp"
#include "core/util.hpp"
#include "support/console_capture.hpp"

namespace {

using Modder::level;

struct ModderTest : ::testing::Test {
  void SetUp() override {
    saved_util = std::move(Util::state);
    saved_modder = Modder::state;
    Util::state = Util::State{};
    Modder::state = Modder::State{};
  }
  void TearDown() override {
    Util::state = std::move(saved_util);
    Modder::state = saved_modder;
  }
  Util::State saved_util;
  Modder::State saved_modder;
};

TEST_F(ModderTest, OffUntilFirstSetting) {
  EXPECT_EQ(Modder::get("MISSING_EVAL"), level::NONE);
  EXPECT_EQ(Modder::get("WHATEVER"), level::NONE);
  Fixture::capture_stdout();
  Modder::handle_msg("MISSING_EVAL", "msg\n");
  Modder::handle_deb("MISSING_EVAL", "deb\n");
  EXPECT_EQ(Fixture::captured_stdout(), "");
  EXPECT_FALSE(Util::state.component_warnings);

  // An empty list is enough to switch checking on. From then on names default to WARN, unknown
  // ones included, while OVERWRITING_FILE stays at NONE until it is set.
  Modder::set_modder({});
  EXPECT_TRUE(Util::state.modder_output);
  EXPECT_EQ(Modder::get("missing_eval"), level::WARN);
  EXPECT_EQ(Modder::get("OVERWRITING_FILE"), level::NONE);  // off by default
  EXPECT_EQ(Modder::get("NOT_AN_OPTION"), level::WARN);
  EXPECT_TRUE(Modder::enabled("SETUP_TRA"));
}

TEST_F(ModderTest, PrioritiesDecide) {
  // The lower number wins: FAIL at 20 cannot replace none at 10. An equal number does replace, so
  // ICT2_ACTIONS goes from NONE to FAIL within one list, and WARN at 100 then loses to 20.
  Modder::set_modder({{"MISSING_EVAL", "none", 10}});       // command line
  Modder::set_modder({{"missing_eval", "FAIL", 20},          // script: loses
                      {"OVERWRITING_FILE", "Warn", 20},      // turns on an off check
                      {"ICT2_ACTIONS", "NONE", 20},
                      {"ICT2_ACTIONS", "FAIL", 20}});        // equal priority: later wins
  EXPECT_EQ(Modder::get("MISSING_EVAL"), level::NONE);
  EXPECT_EQ(Modder::get("OVERWRITING_FILE"), level::WARN);
  EXPECT_EQ(Modder::get("ICT2_ACTIONS"), level::FAIL);
  Modder::set_modder({{"ICT2_ACTIONS", "WARN", 100}});  // a weaker setting changes nothing
  EXPECT_EQ(Modder::get("ICT2_ACTIONS"), level::FAIL);
}

TEST_F(ModderTest, UnknownNamesAndModes) {
  struct Case {
    Modder::setting s;
    const char* msg;
  } cases[] = {
      {{"nope", "WARN", 10}, "Unknown MODDER option: NOPE"},
      {{"SETUP_TRA", "loud", 10}, "Unknown MODDER mode: loud"},
  };
  for (const auto& c : cases) {
    try {
      Modder::set_modder({c.s});
      ADD_FAILURE() << c.msg;
    } catch (const Failure& f) {
      EXPECT_EQ(f.message(), c.msg);
    }
  }
  EXPECT_EQ(Modder::level_of_string("fAiL"), level::FAIL);
  EXPECT_EQ(Modder::string_of_level(level::NONE), "NONE");
}

TEST_F(ModderTest, MessagesAndChecks) {
  Modder::set_modder({{"MISSING_EXTERN", "FAIL", 10}});
  Util::state.quiet = true;
  Fixture::capture_stdout();
  Modder::handle_msg("SETUP_TRA", "shown while quiet\n");
  Modder::handle_msg("OVERWRITING_FILE", "hidden\n");
  Modder::handle_deb("AREA_VARIABLES", "warned\n");
  try {
    // At level FAIL the text is printed first and then thrown, so it appears both in the captured
    // output and in the exception. Quiet mode hides neither and is still on afterwards.
    Modder::handle_deb("MISSING_EXTERN", "fatal\n");
    ADD_FAILURE();
  } catch (const Modder::Modder_error& e) {
    EXPECT_EQ(e.message(), "fatal\n");
  }
  EXPECT_EQ(Fixture::captured_stdout(), "shown while quiet\nwarned\nfatal\n");
  EXPECT_TRUE(Util::state.quiet);
  EXPECT_TRUE(Util::state.component_warnings);
}

}  // namespace
