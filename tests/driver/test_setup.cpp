// Setup mode's search for the mod's script from the program's own name.
#include <gtest/gtest.h>

#include "driver/tp2run.hpp"

namespace {

TEST(Setup, ModAndCandidates) {
  struct row {
    const char* base;
    const char* mod;
    std::vector<std::string> candidates;
  };
  const row rows[] = {
      {"SETUP-FOO", "FOO", {"SETUP-FOO.TP2", "FOO.TP2", "FOO/SETUP-FOO.TP2", "FOO/FOO.TP2"}},
      {"SETUP-FOO-BAR", "FOO", {"SETUP-FOO-BAR.TP2", "FOO.TP2", "FOO/SETUP-FOO-BAR.TP2", "FOO/FOO.TP2"}},
      // No <mod>: never "/SETUP.TP2" at the root.
      {"SETUP", "", {"SETUP.TP2"}},
      {"SETUP--X", "", {"SETUP--X.TP2"}},
      {"-SETUP-FOO", "FOO", {"-SETUP-FOO.TP2", "FOO.TP2", "FOO/-SETUP-FOO.TP2", "FOO/FOO.TP2"}},
      {"MYSETUP", "", {"MYSETUP.TP2"}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(Main::mod_of_base(r.base), r.mod) << r.base;
    EXPECT_EQ(Main::setup_candidates(r.base), r.candidates) << r.base;
  }
}

}  // namespace
