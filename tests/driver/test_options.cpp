// The option table and the sorting of arguments that are not options.
#include <gtest/gtest.h>

#include <set>

#include "core/util.hpp"
#include "core/files.hpp"
#include "support/file_helpers.hpp"
#include "core/context.hpp"
#include "core/var.hpp"
#include "driver/options.hpp"
#include "driver/theout.hpp"
#include "gamedata/load.hpp"
#include "gamedata/tlk.hpp"
#include "support/console_capture.hpp"

namespace {

// Sends argument lists through the option table and the handler for bare arguments, then checks
// where the values land. Parsed keeps the options, the output target and the table together,
// because the table writes into the first two while parsing. Calling parse again on one object
// adds to the earlier results. Some options write to global settings instead, which outlive the
// object.
struct Parsed {
  Main::Options opt;
  Main::Theout out;
  Myarg::table table;
  // The table is bound to opt and out, so both must stay declared ahead of it: members are built
  // in the order of declaration.
  Parsed() : table(Main::option_table(opt, out)) {}
  void parse(std::vector<std::string> args) {
    // Fills the place of the program name. Handled as an argument it would have no known extension
    // and end the run as unknown.
    args.insert(args.begin(), "lurmo");
    Myarg::parse(args, table, [this](const std::string& a) { Main::handle_arg(opt, table, a); }, Main::usage_header());
  }
};

TEST(OptionTable, CumulativeForms) {
  Parsed p;
  // A list ends at the next option, so --yes is not taken as a number. Numbers go in at the front:
  // 1 then 2 gives {2, 1}.
  p.parse({"--force-install-list", "1", "2", "--yes", "--force-uninstall-rest", "3", "4"});
  EXPECT_EQ(p.opt.installer.force_install_list, (std::vector<int>{2, 1}));
  EXPECT_EQ(p.opt.installer.force_uninstall_list, (std::vector<int>{4, 3}));
  EXPECT_TRUE(p.opt.installer.always_yes);
  EXPECT_TRUE(p.opt.installer.forced_mode);

  Parsed q;
  // The single and the list form feed the same container. For --biff-get, x and then y and z are
  // put in front one by one, giving z, y, x, while --tlkmerge keeps the order of the command line.
  q.parse({"--args", "a", "--args-list", "b", "c", "--biff-get", "x", "--biff-get-list", "y", "z", "--biff", "data\\a.bif",
           "--tlkmerge", "m1", "--tlkmerge", "m2", "--string", "5", "--string", "6"});
  // The --args values are numbered on across both forms: a is 0, and the list continues with 1 and
  // 2.
  EXPECT_EQ(Var::get_string_exact("%argv[0]%"), "a");
  EXPECT_EQ(Var::get_string_exact("%argv[1]%"), "b");
  EXPECT_EQ(Var::get_string_exact("%argv[2]%"), "c");
  EXPECT_EQ(q.opt.biff_get, (std::deque<std::string>{"z", "y", "x"}));
  EXPECT_EQ(q.opt.biff, (std::deque<std::string>{"DATA\\A.BIF"}));
  EXPECT_EQ(q.opt.tlkmerge, (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(q.opt.string, (std::deque<int>{6, 5}));
  EXPECT_FALSE(q.opt.installer.forced_mode);
}

TEST(OptionTable, FlagsAndValues) {
  Parsed p;
  p.parse({"--noheader", "--nofrom", "--nocom", "--noselfupdatemsg", "--process-script", "batch.txt",
           "--list-components", "x.tp2", "3", "--language", "0x2", "--biff-name", "8", "--min", "1", "--traify#", "7"});
  EXPECT_FALSE(p.opt.d_header);
  EXPECT_FALSE(p.opt.dlg_flags.from_comments);
  EXPECT_FALSE(p.opt.dlg_flags.comments);
  EXPECT_FALSE(p.opt.autoupdate.selfupdate_msg);
  EXPECT_EQ(p.opt.process_script, "batch.txt");
  // No option in the list names these two settings; they are switched on as a side effect.
  EXPECT_TRUE(p.opt.installer.skip_at_view);
  EXPECT_TRUE(p.opt.installer.quick_log);
  EXPECT_EQ(p.opt.list_components, std::make_optional(std::make_pair(std::string("x.tp2"), 3)));
  // Given as 0x2, so the option accepts hexadecimal numbers.
  EXPECT_EQ(p.opt.installer.forced_language, 2);
  EXPECT_EQ(Load::settings.biff_name_offset, std::optional<int64_t>(8));
  EXPECT_EQ(p.opt.min, std::optional<int>(1));
  EXPECT_FALSE(p.opt.max);
  EXPECT_EQ(p.opt.traify_num, 7);
}

TEST(OptionTable, ScriptStyle) {
  struct Case {
    const char* name;
    Load::script_style style;
    bool bg2_flags;
  };
  using S = Load::script_style;
  // Names match in either letter case, and iwd and iwd1 mean the same style.
  for (const Case& c : {Case{"bg", S::BG2, true}, Case{"BG2", S::BG2, true}, Case{"bg1", S::BG1, false},
                        Case{"Iwd", S::IWD1, false}, Case{"IWD1", S::IWD1, false}, Case{"iwd2", S::IWD2, false},
                        Case{"pst", S::PST, false}}) {
    // Starts from the opposite of the expected value, so a call that leaves the flag alone fails.
    // For bg1 it starts true and must end false.
    Tlk::settings.text_flags_bg2 = !c.bg2_flags;
    EXPECT_EQ(Main::parse_script_style(c.name), c.style) << c.name;
    EXPECT_EQ(Tlk::settings.text_flags_bg2, c.bg2_flags) << c.name;
  }
  Fixture::capture_stdout();
  EXPECT_THROW(Main::parse_script_style("bg3"), Parsing::Parse_error);
  EXPECT_NE(Fixture::captured_stdout().find("unknown SCRIPT_STYLE"), std::string::npos);
  EXPECT_THROW(Util::the_context(), Failure);  // the context pushed for the report is gone again
  EXPECT_EQ(Main::script_style_name(S::NONE), "NONE (ERROR!!!)");
  EXPECT_EQ(Main::script_style_name(S::IWD2), "IWD2");
}

TEST(AnonymousArguments, SortedByExtension) {
  Parsed p;
  p.parse({"a.baf", "b.BCS", "c.bs", "d1.d", "d2.D", "dir/x.dlg", "y.Dlg", "e.eff", "i.ITM", "s.spl", "t.tp2",
           "u.TP", "x.tra", "X.TRA", "x.Tra", "y.trb", "my.tlk"});
  EXPECT_EQ(p.opt.baf, (std::vector<std::string>{"a.baf"}));
  EXPECT_EQ(p.opt.bcs, (std::vector<std::string>{"b.BCS", "c.bs"}));
  // Script sources of this kind go in at the front, so d2.D, given last, comes first; the .baf and
  // .bcs lists keep the given order.
  EXPECT_EQ(p.opt.d, (std::deque<std::string>{"d2.D", "d1.d"}));
  using Pair = std::pair<std::string, std::string>;
  // A dialogue is split into path and extension, both in capitals, and its folder stays in the
  // path: dir/x.dlg becomes DIR/X and DLG.
  EXPECT_EQ(p.opt.dlg, (std::deque<Pair>{{"Y", "DLG"}, {"DIR/X", "DLG"}}));
  EXPECT_EQ(p.opt.eff, (std::deque<std::string>{"e.eff", "i.ITM", "s.spl"}));
  EXPECT_EQ(p.opt.tp2, (std::vector<std::string>{"t.tp2", "u.TP"}));
  // The extension is compared without regard to case, but names that differ in case alone stay
  // separate entries.
  EXPECT_EQ(p.opt.tra, (std::vector<std::string>{"x.tra", "X.TRA", "x.Tra", "y.trb"}));
  EXPECT_EQ(Load::settings.dialog_tlk_path, std::optional<std::string>("my.tlk"));
  // The same object parses again: the option replaces the path that the bare my.tlk had set.
  p.parse({"--tlkin", "other.tlk"});
  EXPECT_EQ(Load::settings.dialog_tlk_path, std::optional<std::string>("other.tlk"));
  // The list already holds three files from the first call, so front() shows that this one was put
  // ahead of them.
  p.parse({"--list-eff", "first.itm"});
  EXPECT_EQ(p.opt.eff.front(), "first.itm");
  EXPECT_FALSE(p.opt.dlg_flags.state_filter);  // nothing so far was a state number
}

TEST(AnonymousArguments, StateNumbers) {
  struct Case {
    std::string arg;
    std::set<int> states;
    bool filter;
  };
  // Both ends of a range count, so 3-5 gives 3, 4 and 5. A backward range selects nothing and
  // leaves the filter off. Text after a leading number can be ignored: 7- and 7x both give 7.
  const std::vector<Case> cases = {
      {"12", {12}, true}, {"3-5", {3, 4, 5}, true}, {"5-3", {}, false}, {"7-", {7}, true},
      {"7x", {7}, true},  {"0-0", {0}, true},       {"2--1", {}, false}, {"+4", {4}, true},
  };
  for (const auto& c : cases) {
    // A new object for each case, since states would otherwise add up from one case to the next.
    Parsed p;
    p.parse({c.arg});
    EXPECT_EQ(std::set<int>(p.opt.dlg_flags.states.begin(), p.opt.dlg_flags.states.end()), c.states) << c.arg;
    EXPECT_EQ(p.opt.dlg_flags.state_filter, c.filter) << c.arg;
  }
  // The biggest range accepted, and one more.
  Parsed p;
  p.parse({"1-65536"});
  EXPECT_EQ(p.opt.dlg_flags.states.size(), 65536u);
  Fixture::capture_stderr();
  // From 0 to 65536 there are 65537 states, one above the limit. This is an option error, unlike
  // an unknown argument, which throws Exit_now.
  EXPECT_THROW(p.parse({"0-65536"}), Myarg::Exit);
  EXPECT_NE(Fixture::captured_stderr().find("state range 0-65536 is too large"), std::string::npos);
}

TEST(AnonymousArguments, UnknownEndsTheRunWithFour) {
  // 1.5 is refused although it starts with a digit, and x7 because the digit does not come first.
  for (const char* arg : {"foo", "a.txt", "x7", "1.5"}) {
    Parsed p;
    Fixture::capture_stdout();
    Fixture::capture_stderr();
    try {
      p.parse({arg});
      // Reached when nothing was thrown. It records the failure without leaving the test, so the
      // captures below are still ended.
      ADD_FAILURE() << arg << " was accepted";
    } catch (const Main::Exit_now& e) {
      EXPECT_EQ(e.status, 4);
    }
    EXPECT_EQ(Fixture::captured_stdout(), "Unknown argument: [" + std::string(arg) + "]\n\n");
    EXPECT_NE(Fixture::captured_stderr().find("  --game X\tset main game directory to X\n"),
              std::string::npos);
  }
}

TEST(OptionTable, BackupFolderIsMadeWhenGiven) {
  Fixture::Temp_dir tmp;
  // Neither bk nor sub exists yet, so the option has to create both levels.
  const std::string dir = tmp.path() + "/bk/sub";
  // The option writes to a global, which is put back at the end so that later tests do not see
  // this folder.
  const auto saved = Util::backup.backup_dir;
  Parsed p;
  p.parse({"--backup", dir});
  EXPECT_TRUE(Util::is_directory(dir));
  EXPECT_EQ(Util::backup.backup_dir, dir);
  // A folder that cannot be made is an option error.
  Fixture::write_file(tmp.path() + "/file", "x");
  Parsed q;
  Fixture::capture_stderr();
  Fixture::capture_stdout();
  EXPECT_THROW(q.parse({"--backup", tmp.path() + "/file/sub"}), Myarg::Exit);
  Fixture::captured_stdout();
  EXPECT_NE(Fixture::captured_stderr().find("cannot make the backup folder"), std::string::npos);
  Util::backup.backup_dir = saved;
}

}  // namespace
