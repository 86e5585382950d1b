/*
 * Runs --list-languages with no game: a good script must exit with 0 and print its languages
 * numbered from 0, a broken one must fail and name the file and line.
 */
#include <gtest/gtest.h>

#include "run_lurmo.hpp"

using E2e::run;

TEST(Tp2, ListLanguages) {
  auto r = run({"--nogame", "--list-languages", std::string(LURMO_FIXTURES) + "/tp2/minimal.tp2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("0:English\n1:Deutsch\n"), std::string::npos) << r.out;
}

TEST(Tp2, ListLanguagesOfABrokenScriptFails) {
  auto r = run({"--nogame", "--list-languages", std::string(LURMO_FIXTURES) + "/tp2/broken.tp2"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("ERROR: parsing ["), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("broken.tp2] PARSE ERROR at line 4"), std::string::npos) << r.out;
}
