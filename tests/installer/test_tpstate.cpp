// The installation log's questions and a script's component numbering.
#include <gtest/gtest.h>

#include <climits>

#include "support/console_capture.hpp"
#include "core/context.hpp"
#include "installer/state/tpstate.hpp"
#include "support/value_env.hpp"
#include "tplang/tparser.hpp"

namespace {

using Tp::log_status;

// Adds the header a script needs, so callers pass only the components. An empty string gives a
// script with none.
Tp::tp_file script(const std::string& components) {
  Tp::tp_file f = Tparser::parse_tp2_file(Util::Named_text{"m.tp2", "BACKUP ~b~ AUTHOR ~a~\n" + components});
  // Warnings and errors quote this name, so the expected messages below depend on it.
  f.tp_filename = "m.tp2";
  return f;
}

struct StateTest : ::testing::Test {
  Fixture::Value_env env;
  // Replaces the whole log; entries run from oldest to newest.
  void log(std::vector<Tp::log_entry> entries) { Tp::the_log = std::move(entries); }
};

TEST_F(StateTest, ScriptIdentity) {
  struct row {
    const char *a, *b;
    bool same;
  };
  // The folder, letter case and a leading setup- are ignored. A trailing -setup is part of the
  // name, so mod-setup.tp2 is a different script.
  const row rows[] = {
      {"C:/Game/setup-mod.tp2", "MOD.TP2", true},
      {"setup-mod.tp2", "mod/mod.tp2", true},
      {"mymod\\setup-mymod.tp2", "x/MyMod.tp2", true},
      {"mod-setup.tp2", "mod.tp2", false},
      {"a/mod.tp2", "a/mod2.tp2", false},
  };
  for (const auto& r : rows) EXPECT_EQ(Tpstate::log_match(r.a, r.b), r.same) << r.a << " " << r.b;
}

TEST_F(StateTest, LogPredicates) {
  log({{"MOD/SETUP-MOD.TP2", 0, 1, {}, log_status::Permanently_Uninstalled},
       {"MOD/SETUP-MOD.TP2", 0, 1, {}, log_status::Temporarily_Uninstalled},
       {"MOD/SETUP-MOD.TP2", 0, 1, {}, log_status::Installed},
       {"OTHER.TP2", 0, 5, {}, log_status::Installed},
       {"MOD.TP2", 0, 2, {}, log_status::Installed},
       {"MOD.TP2", 0, 3, {}, log_status::Permanently_Uninstalled}});
  EXPECT_TRUE(Tpstate::already_installed("mod.tp2", 1));  // temporarily uninstalled counts
  EXPECT_TRUE(Tpstate::already_installed("setup-mod.tp2", 2));
  // Component 3 has only a permanent uninstall, which does not count as installed.
  EXPECT_FALSE(Tpstate::already_installed("mod.tp2", 3));
  // The oldest entry that is not permanently uninstalled decides.
  EXPECT_TRUE(Tpstate::temporarily_uninstalled("mod.tp2", 1));
  EXPECT_FALSE(Tpstate::temporarily_uninstalled("mod.tp2", 2));
  EXPECT_FALSE(Tpstate::temporarily_uninstalled("mod.tp2", 9));
  // Order in the log decides: component 2 of mod.tp2 is listed after component 5 of other.tp2.
  EXPECT_TRUE(Tpstate::installed_after("mod.tp2", 2, "other.tp2", 5));
  EXPECT_FALSE(Tpstate::installed_after("other.tp2", 5, "mod.tp2", 2));
  EXPECT_TRUE(Tpstate::installed_after("other.tp2", 5, "mod.tp2", 1));  // its Installed entry is older
  EXPECT_FALSE(Tpstate::installed_after("mod.tp2", 2, "mod.tp2", 3));   // b never Installed
}

TEST_F(StateTest, ComponentNumbering) {
  const Tp::tp_file three = script("BEGIN ~a~\nBEGIN ~b~\nBEGIN ~c~\n");
  EXPECT_EQ(Tpstate::get_last_module_index(three), 3);
  const Tp::tp_file d = script("BEGIN ~a~\nBEGIN ~b~ DESIGNATED 10\nBEGIN ~c~\n");
  // The result is an upper bound for the numbers: plain components 0 to 2 give 3, while here the
  // highest number, 11, is returned itself.
  EXPECT_EQ(Tpstate::get_last_module_index(d), 11);
  // DESIGNATED sets the number and the next component counts on from it, so b is 10 and c is 11.
  EXPECT_EQ(std::get<Dc::Local_String>(Tpstate::get_nth_module(d, 10, false).mod_name).text.male_text, "b");
  EXPECT_EQ(std::get<Dc::Local_String>(Tpstate::get_nth_module(d, 11, false).mod_name).text.male_text, "c");
  Fixture::capture_stdout();
  // Numbers jump from 0 to 10 here, so 1 names no component. The last argument asks for the
  // message, whose "th" is fixed.
  EXPECT_THROW(Tpstate::get_nth_module(d, 1, true), Not_found);
  EXPECT_EQ(Fixture::captured_stdout(), "m.tp2's 1th component not found.");
  // Several DESIGNATED: the last numbers the component, and the bound covers it.
  const Tp::tp_file two = script("BEGIN ~a~ DESIGNATED 20 DESIGNATED 5\nBEGIN ~b~\n");
  EXPECT_NO_THROW(Tpstate::get_nth_module(two, 5, false));
  EXPECT_NO_THROW(Tpstate::get_nth_module(two, 6, false));
  // Only a lower limit is required, because the overridden 20 may also raise the bound.
  EXPECT_GE(Tpstate::get_last_module_index(two), 6);
  EXPECT_EQ(Tpstate::get_last_module_index(script("")), 0);
}

TEST_F(StateTest, Labels) {
  const Tp::tp_file f = script("BEGIN ~a~ LABEL x\nBEGIN ~b~ LABEL y\nBEGIN ~c~ LABEL y\nBEGIN ~d~ LABEL y\n");
  Fixture::capture_stdout();
  EXPECT_EQ(Tpstate::get_id_of_label(f, "x"), 0);
  // Components 1, 2 and 3 share y. The first clash warns about 2 and 1 and turns the answer into
  // INT32_MIN, which the next warning then prints as the earlier component.
  EXPECT_EQ(Tpstate::get_id_of_label(f, "y"), INT32_MIN);
  // Labels are case-sensitive, and a missing one gives an empty optional, distinct from the
  // INT32_MIN of a duplicate.
  EXPECT_EQ(Tpstate::get_id_of_label(f, "X"), std::nullopt);
  EXPECT_EQ(Fixture::captured_stdout(),
            "WARNING: Duplicate LABEL [y] in tp2 file [m.tp2] (components 2 and 1)\n"
            "WARNING: Duplicate LABEL [y] in tp2 file [m.tp2] (components 3 and -2147483648)\n"
            "WARNING: LABEL [X] not found in tp2 file [m.tp2]\n");
  EXPECT_TRUE(Util::state.component_warnings);
}

TEST_F(StateTest, ClearCodes) {
  // One name can hold several definitions, so clearing has to remove the names along with their
  // lists.
  Tpstate::globals.macros["m"].push_back(Tp::tp_action{});
  Tpstate::globals.macros["m"].push_back(Tp::tp_action{});
  Tpstate::globals.functions["f"].push_back(Tp::tp_patch{});
  Tpstate::clear_codes();
  EXPECT_TRUE(Tpstate::globals.macros.empty());
  EXPECT_TRUE(Tpstate::globals.functions.empty());
}

}  // namespace
