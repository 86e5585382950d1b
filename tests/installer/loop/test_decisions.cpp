// The component loop's decisions and questions on parsed scripts: initial
// decisions, set_state, the QUICK_MENU match, requirement tests, numbering,
// answers read from the console.
#include <gtest/gtest.h>

#include <climits>

#include "core/console.hpp"
#include "core/context.hpp"
#include "installer/menus.hpp"
#include "installer/requirements.hpp"
#include "installer/state/tpstate.hpp"
#include "installer/tpwork.hpp"
#include "support/console_capture.hpp"
#include "support/value_env.hpp"
#include "tplang/tparser.hpp"

namespace {

using D = Tpwork::component_decision;
using Tp::log_status;

// The BACKUP and AUTHOR header is put before every body, so a test passes just its own flags and
// BEGIN blocks. Components get their numbers from their position in that body unless DESIGNATED
// gives one.
Tp::tp_file script(const std::string& body) {
  Tp::tp_file f = Tparser::parse_tp2_file(Util::Named_text{"mod.tp2", "BACKUP ~b~ AUTHOR ~a~\n" + body});
  // Set by hand to the name the parsed text carried, which is also the name the tests give to
  // script_context.
  f.tp_filename = "mod.tp2";
  return f;
}

// The answers the command line may force, back at their defaults.
void reset_forced(Tp::installer_flags& f) {
  // Tp::flags is global, so each flag that a row of InitialDecisionRules sets must be cleared
  // here. A flag left out would go on deciding the rows after it.
  f.always_yes = f.always_uninstall = f.always_reinstall = f.ask_every = f.forced_mode = false;
  f.forced_language = -1;
  f.force_install_list.clear();
  f.force_uninstall_list.clear();
  f.quick_menu_choice.reset();
}

// Tp::flags, Tp::the_log and the console source are shared by the whole program. The fixture
// resets the flags on both sides of a test and the console afterwards. It does not clear the log
// itself, so a test that needs several logs clears it between them.
struct LoopTest : ::testing::Test {
  Fixture::Value_env env;
  Load::game g;
  void SetUp() override { reset_forced(Tp::flags); }
  void TearDown() override {
    reset_forced(Tp::flags);
    // Lines injected by a question test and left unread would otherwise be there for the next
    // test.
    Console::reset_source();
  }
  // Appends to the log without replacing entries. Callers do this before they build the
  // script_context that is to see the entries. The default path is upper case while the contexts
  // use mod.tp2, so the tests also depend on the two matching without regard to case.
  void installed(std::vector<std::pair<int32_t, log_status>> entries, const std::string& path = "MOD.TP2") {
    for (auto [n, s] : entries) Tp::the_log.push_back({path, 0, n, {}, s});
  }
};

// Each row gives one rule with two expected decisions: one for a component absent from the log and
// one for a component logged as installed.
TEST_F(LoopTest, InitialDecisionRules) {
  // 0: plain, 1: INSTALL_BY_DEFAULT, 2000000000: a far number (nothing is
  // allocated up to it).
  const Tp::tp_file tp = script(
      "BEGIN ~plain~\nBEGIN ~default~ INSTALL_BY_DEFAULT\nBEGIN ~far~ DESIGNATED 2000000000\n");
  // Without DESIGNATED the three components are 0, 1 and 2. Component 2 is under ALWAYS_ASK and
  // gives Ask, 0 gives Install, and 1 gives Skip although the selection names it.
  const Tp::tp_file qm = script(
      "QUICK_MENU ALWAYS_ASK 2 END ~sel~ BEGIN 1 END END\nBEGIN ~zero~\nBEGIN ~one~\nBEGIN ~two~\n");
  struct row {
    const char* rule;
    std::function<void(Tp::installer_flags&)> set;
    const Tp::tp_file* tp;
    int32_t n;
    D not_installed, installed;
  };
  auto none = [](Tp::installer_flags&) {};
  // The rows also show which rule wins. In "other forced" the list holds 7, and component 1 is
  // skipped in spite of its INSTALL_BY_DEFAULT, so a forced list outranks the default. Number 5
  // exists in neither script and still gets an answer, Ask, where a lookup in the context would
  // throw.
  const row rows[] = {
      {"no component", none, &tp, 5, D::Ask, D::Ask},
      {"--yes", [](auto& f) { f.always_yes = true; }, &tp, 0, D::Install, D::Install},
      {"force-install", [](auto& f) { f.force_install_list = {2000000000}; }, &tp, 2000000000, D::Install, D::Install},
      {"--uninstall", [](auto& f) { f.always_uninstall = true; }, &tp, 0, D::Skip, D::Uninstall},
      {"force-uninstall", [](auto& f) { f.force_uninstall_list = {0}; }, &tp, 0, D::Skip, D::Uninstall},
      {"--reinstall", [](auto& f) { f.always_reinstall = true; }, &tp, 0, D::Skip, D::Install},
      {"other forced", [](auto& f) { f.force_install_list = {7}; }, &tp, 1, D::Skip, D::Skip},
      {"INSTALL_BY_DEFAULT", none, &tp, 1, D::Install, D::Install},
      {"QUICK_MENU 0", none, &qm, 0, D::Install, D::Install},
      {"QUICK_MENU ALWAYS_ASK", none, &qm, 2, D::Ask, D::Ask},
      {"QUICK_MENU other", none, &qm, 1, D::Skip, D::Skip},
      {"otherwise", none, &tp, 2000000000, D::Ask, D::Ask},
  };
  for (const row& r : rows) {
    for (bool inst : {false, true}) {
      // Flags and log are cleared for both passes of a row, so that neither the previous row's
      // flags nor its logged component reach this one. The row's own flags are set after that, and
      // the context is built last.
      reset_forced(Tp::flags);
      Tp::the_log.clear();
      r.set(Tp::flags);
      if (inst) installed({{r.n, log_status::Installed}});
      Tpwork::script_context c(g, "mod.tp2", *r.tp);
      EXPECT_EQ(Tpwork::initial_decision(c, r.n), inst ? r.installed : r.not_installed)
          << r.rule << (inst ? " (installed)" : "");
    }
  }
}

// A component without DESIGNATED takes the number after its predecessor's: a is 0, b is 2000000000
// and c is 2000000001. d asks for 0 again and is left out.
TEST_F(LoopTest, NumberingKeyedByExistingNumbers) {
  const Tp::tp_file tp = script("BEGIN ~a~\nBEGIN ~b~ DESIGNATED 2000000000\nBEGIN ~c~\nBEGIN ~d~ DESIGNATED 0\n");
  Tpwork::script_context c(g, "mod.tp2", tp);
  // An ASSERT, because the lines below index into numbers and would read past its end if it were
  // shorter.
  ASSERT_EQ(c.numbers.size(), 3u);  // 0 twice: the first component keeps it
  EXPECT_EQ(std::get<Dc::Local_String>(c.numbers[0].mod->mod_name).text.male_text, "a");
  EXPECT_EQ(c.numbers[2].n, 2000000001);
  EXPECT_FALSE(c.has_component(1));
  // Asking for the decision of a number that no component has is a failure, not a default value.
  EXPECT_THROW(c.decision(1), Failure);
  // A negative number fails before anything else.
  EXPECT_THROW(Tpwork::script_context(g, "mod.tp2", script("BEGIN ~a~ DESIGNATED ~-3~\n")), Failure);
  // 2147483647 is the largest 32-bit signed number, so b has no next number to take. The script is
  // refused instead of letting the count wrap round to a negative one.
  EXPECT_THROW(Tpwork::script_context(g, "mod.tp2", script("BEGIN ~a~ DESIGNATED 2147483647\nBEGIN ~b~\n")),
               Failure);
}

// The four arguments are chosen by two questions: is the component installed, and is it listed
// under ALWAYS_ASK. Components 3 and 4 are listed, 0 to 2 are not.
TEST_F(LoopTest, SetState) {
  const Tp::tp_file tp = script(
      "QUICK_MENU ALWAYS_ASK 3 4 END ~s~ BEGIN 1 END END\nBEGIN ~0~\nBEGIN ~1~\nBEGIN ~2~ INSTALL_BY_DEFAULT\nBEGIN ~3~\n"
      "BEGIN ~4~\n");
  installed({{1, log_status::Installed}, {3, log_status::Installed}});
  Tpwork::script_context c(g, "mod.tp2", tp);
  // Copies the decisions in component order, so that a whole state can be compared at once.
  auto states = [&] { return std::vector<D>(c.decisions.begin(), c.decisions.end()); };
  // a, b for installed / not; c, d for ALWAYS_ASK installed / not.
  Tpwork::set_state(c, D::Install, D::Skip, D::Uninstall, D::Ask);
  // 1 is installed and takes a, 0 and 2 are not and take b, 3 is listed and installed and takes c,
  // 4 is listed and not installed and takes d. INSTALL_BY_DEFAULT does not lift component 2 out of
  // Skip here.
  EXPECT_EQ(states(), (std::vector<D>{D::Skip, D::Install, D::Skip, D::Uninstall, D::Ask}));
  Tpwork::set_state(c, D::Uninstall, D::Skip, D::Ask, D::Ask);
  // b is Skip as before, yet component 2 now becomes Install through its INSTALL_BY_DEFAULT, while
  // component 0, which has no such flag, stays at Skip.
  EXPECT_EQ(states(), (std::vector<D>{D::Skip, D::Uninstall, D::Install, D::Ask, D::Ask}));
}

// A selection matches when the installed components are exactly its own, once component 0 and the
// ALWAYS_ASK ones are set aside.
TEST_F(LoopTest, QuickMenuSelectionMatch) {
  const Tp::tp_file tp = script(
      "QUICK_MENU ALWAYS_ASK 4 END ~one two~ BEGIN 1 2 END ~one~ BEGIN 1 END ~bad~ BEGIN 4 END END\n"
      "BEGIN ~0~\nBEGIN ~1~\nBEGIN ~2~\nBEGIN ~3~\nBEGIN ~4~\n");
  const auto& q = *Tpwork::quick_menu(tp);
  struct row {
    std::vector<int32_t> installed;
    bool one_two, one;
  };
  // Both directions count: with 1 and 2 installed, the selection of 1 alone fails because 2 is
  // extra, and with just 1 installed the selection of 1 and 2 fails because 2 is lacking.
  const row rows[] = {
      {{1, 2}, true, false},
      {{0, 1, 2, 4}, true, false},  // 0 and ALWAYS_ASK do not count
      {{1}, false, true},
      {{1, 3}, false, false},       // 3 installed, in no selection
      {{}, false, false},
  };
  for (const row& r : rows) {
    // The entries of the previous row would otherwise count as installed in this one.
    Tp::the_log.clear();
    for (int32_t n : r.installed) installed({{n, log_status::Installed}});
    Tpwork::script_context c(g, "mod.tp2", tp);
    EXPECT_EQ(Tpwork::selection_matches(c, q, q.menus[0]), r.one_two) << r.installed.size();
    EXPECT_EQ(Tpwork::selection_matches(c, q, q.menus[1]), r.one) << r.installed.size();
  }
  Tpwork::script_context c(g, "mod.tp2", tp);
  // The third selection names component 4, which is also under ALWAYS_ASK. Comparing it is a
  // failure, not a plain mismatch.
  EXPECT_THROW(Tpwork::selection_matches(c, q, q.menus[2]), Failure);
}

TEST_F(LoopTest, TemporarilyUninstalledRequirement) {
  // The requirement says setup-mod.tp2, the ban says mod.tp2 and the log entry says MOD.TP2. The
  // results below hold because the three names stand for the same mod.
  const Tp::tp_file tp = script(
      "BEGIN ~base~\nBEGIN ~needs base~ REQUIRE_COMPONENT ~setup-mod.tp2~ ~0~ ~no base~\n"
      "BEGIN ~not with base~ FORBID_COMPONENT ~mod.tp2~ ~0~ ~base is there~\n");
  installed({{0, log_status::Temporarily_Uninstalled}});
  Tpwork::script_context c(g, "mod.tp2", tp);
  const Tp::tp_mod& needs = tp.module_list[1];
  const Tp::tp_mod& forbids = tp.module_list[2];
  // Counts as installed for the installation's test ...
  EXPECT_FALSE(Tpwork::fails_requirements(c, needs));
  EXPECT_TRUE(Tpwork::fails_requirements(c, forbids));
  // ... but is not present for the loop's checks.
  Fixture::capture_stdout();
  D d = D::Install;
  // component_checks gives its answer by changing the last argument. The base component is logged
  // as temporarily uninstalled and so is missing here: Install becomes Skip and the reason is
  // printed.
  Tpwork::component_checks(c, needs, false, "needs base", d);
  EXPECT_EQ(d, D::Skip);
  D d2 = D::Install;
  Tpwork::component_checks(c, forbids, false, "not with base", d2);
  // With the base component not present the ban is not broken, and the decision passed in is left
  // alone.
  EXPECT_EQ(d2, D::Install);
  D d3 = D::Ask;
  Tpwork::component_checks(c, needs, true, "needs base", d3);  // installed: the uninstall kind
  EXPECT_EQ(d3, D::Uninstall);
  // The exact text holds one block, so the ban that was kept and the change to Uninstall printed
  // nothing.
  EXPECT_EQ(Fixture::captured_stdout(), "\nSKIPPING: [needs base]\n\tno base\n");
}

// A failed check is reported with its first reason alone, and a deprecated component is skipped
// without a word.
TEST_F(LoopTest, ChecksRejectOnceAndSkipDeprecatedSilently) {
  const Tp::tp_file tp = script(
      "BEGIN ~old~ DEPRECATED ~gone~\n"
      "BEGIN ~two reasons~ REQUIRE_PREDICATE 0 ~first~ REQUIRE_PREDICATE 0 ~second~\n"
      "BEGIN ~grouped~ GROUP ~g~ 0\n");
  Tpwork::script_context c(g, "mod.tp2", tp);
  Fixture::capture_stdout();
  D d = D::Install;
  Tpwork::component_checks(c, tp.module_list[0], false, "old", d);
  EXPECT_EQ(d, D::Skip);
  EXPECT_TRUE(Tpwork::fails_requirements(c, tp.module_list[0]));
  D d2 = D::Install;
  Tpwork::component_checks(c, tp.module_list[1], false, "two reasons", d2);
  D d3 = D::Ask;
  Tpwork::component_checks(c, tp.module_list[2], true, "grouped", d3);
  // The component is passed as installed, so the 0 on its GROUP does not take its decision away.
  EXPECT_EQ(d3, D::Ask);
  EXPECT_EQ(Fixture::captured_stdout(), "\nSKIPPING: [two reasons]\n\tfirst\n");
  // A group the user disabled no longer hides its components.
  c.enabled_groups.emplace_back(Dc::local_string("g"), false);
  EXPECT_TRUE(Tpwork::module_groups_ok(c, tp.module_list[2]));
}

// The result is what stands between the last slash or hyphen and a .tp2 ending in either case, so
// a-b/c-d.tp2 gives d. A name with no separator, or with another ending such as .tp2x, comes back
// whole.
TEST_F(LoopTest, Tp2BaseName) {
  const std::pair<const char*, const char*> rows[] = {
      {"setup-foo.tp2", "foo"}, {"mods/Foo.TP2", "Foo"}, {"foo.tp2", "foo.tp2"},
      {"a-b/c-d.tp2", "d"},     {"x/setup-y.tp2x", "x/setup-y.tp2x"},
  };
  for (auto [in, out] : rows) EXPECT_EQ(Tpwork::tp2_base_name(in), out) << in;
}

// The whole answer must be a number: a trailing letter or a leading space gives no value.
// 4294967297 is 2^32 + 1 and would turn into 1 if it were cut to 32 bits, so it must be refused
// and not wrapped.
TEST_F(LoopTest, AnswerNumbersFollowTheLiteralRules) {
  const std::pair<const char*, std::optional<int32_t>> rows[] = {
      {"2", 2}, {"0X1F", 31}, {"1_0", 10}, {"-1", -1}, {"2x", std::nullopt}, {"", std::nullopt},
      {" 2", std::nullopt}, {"4294967297", std::nullopt}, {"99999999999", std::nullopt},
  };
  for (auto [in, out] : rows) EXPECT_EQ(Tpwork::answer_number(in), out) << in;
}

TEST_F(LoopTest, QuickMenuAsksAgainUntilANumberInRange) {
  const Tp::tp_file tp = script(
      "QUICK_MENU ALWAYS_ASK 2 END ~first~ BEGIN 1 END ~second~ BEGIN 1 3 END END\n"
      "BEGIN ~0~\nBEGIN ~1~\nBEGIN ~2~\nBEGIN ~3~\n");
  Tpwork::script_context c(g, "mod.tp2", tp);
  // The language and the starting decisions are set up before the menu, which then changes those
  // decisions in place.
  Tpwork::lang_init(c);
  Tpwork::initial_decisions(c);
  // Two answers are no number, one is too large, and 3 lies beyond the two selections on offer. R
  // does not end the question either. 0x2 is read as hexadecimal 2 and picks the second selection.
  Console::inject_lines({"2x", "", "99999999999", "3", "R", "0x2"});
  Fixture::capture_stdout();
  Tpwork::high_level_menu(c);
  const std::string out = Fixture::captured_stdout();
  EXPECT_TRUE(c.selection_chosen);
  // The selection names 1 and 3. Component 0 is installed with it although it is not named, and
  // component 2 keeps Ask because of ALWAYS_ASK.
  EXPECT_EQ(std::vector<D>(c.decisions.begin(), c.decisions.end()), (std::vector<D>{D::Install, D::Install, D::Ask, D::Install}));
  // Six answers, six menus.
  size_t menus = 0;
  for (size_t p = out.find("pre-defined selection:\n"); p != std::string::npos; p = out.find("pre-defined selection:\n", p + 1)) ++menus;
  EXPECT_EQ(menus, 6u) << out;
  EXPECT_NE(out.find("\n 1] first\n 2] second\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Installing selection second\n"), std::string::npos) << out;
}

TEST_F(LoopTest, EndOfInputEndsTheQuestion) {
  const Tp::tp_file tp = script("LANGUAGE ~A~ ~a~\nLANGUAGE ~B~ ~b~\nBEGIN ~x~\nBEGIN ~y~ GROUP ~g~\n");
  Tpwork::script_context c(g, "mod.tp2", tp);
  Tpwork::lang_init(c);
  Tpwork::initial_decisions(c);
  // Injected after lang_init, so this one line is there for the group question. It is neither yes
  // nor no, the question needs another line, and there is none.
  Console::inject_lines({"maybe"});
  Fixture::capture_stdout();
  try {
    Tpwork::group_questions(c);
    // Reached when the call returns normally. Without it a loop that ended quietly at the end of
    // input would pass the test.
    ADD_FAILURE() << "no failure";
  } catch (const Failure& e) {
    EXPECT_TRUE(Tpwork::is_end_of_input(e));
  }
  const std::string out = Fixture::captured_stdout();
  EXPECT_NE(out.find("Would you like to display the components from [g]?\n[Y]es, [N]o? "), std::string::npos);
}

}  // namespace
