#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "core/case_ins.hpp"
#include "core/util.hpp"
#include "support/console_capture.hpp"

namespace {

struct UtilLog : ::testing::Test {
  void SetUp() override {
    saved = std::move(Util::state);
    Util::state = Util::State{};
  }
  void TearDown() override { Util::state = std::move(saved); }
  Util::State saved;
};

TEST_F(UtilLog, ConsoleAndLogRouting) {
  Fixture::capture_stdout();
  Util::state.quiet = true;
  Util::log_or_print("a%d", 1);   // no log open: console even when quiet
  Util::log_only("b");            // no log: nowhere
  Util::log_and_print("c");       // quiet, no log: nowhere
  Util::log_or_print_modder("d"); // modder output off
  EXPECT_EQ(Fixture::captured_stdout(), "a1");
}

TEST_F(UtilLog, RoutingWithALogOpen) {
  std::FILE* log = std::tmpfile();
  Util::state.log_channel.reset(log);
  Fixture::capture_stdout();
  Util::log_or_print("1");          // log only
  Util::log_and_print("2");         // console, then log
  Util::log_only_modder("x");       // modder output off: nowhere
  Util::state.modder_output = true;
  Util::log_only_modder("3");
  Util::log_and_print_modder("4");
  Util::state.quiet = true;
  Util::log_and_print("5");         // quiet: log only
  Util::log_and_print_modder("6");
  EXPECT_EQ(Fixture::captured_stdout(), "24");
  std::rewind(log);
  char buf[64] = {};
  EXPECT_EQ(std::string(buf, std::fread(buf, 1, sizeof buf, log)), "123456");
}

// A debug log on a full disk is reported once on the console; the messages
// still reach the console, and nothing raises.
TEST_F(UtilLog, DebugLogThatCannotBeWrittenIsReportedOnceAndEndsNothing) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  Util::state.log_channel.reset(full);
  Util::state.log_file_name = "SETUP-X.DEBUG";
  Fixture::capture_stdout();
  EXPECT_NO_THROW(Util::log_only("lost\n"));
  EXPECT_NO_THROW(Util::log_and_print("seen\n"));
  EXPECT_NO_THROW(Util::log_or_print("%s\n", "kept for the log"));
  const std::string out = Fixture::captured_stdout();
  EXPECT_EQ(out,
            "\nWARNING: the debug log [SETUP-X.DEBUG] cannot be written (Sys_error(\"flush: No space left on "
            "device\")); it ends here, the run goes on\nseen\n");
  EXPECT_TRUE(Util::state.log_broken);
}

TEST_F(UtilLog, FormatsRenderBooleansAndTakeOutsideTextAsArguments) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {Util::sprintf("%b/%b", true, false), "true/false"},
      {Util::sprintf("[%6b][%-6b]", true, false), "[  true][false ]"},
      {Util::sprintf("%B %d%%", false, 50), "false 50%"},
      {Util::sprintf("%s", std::string("50% done")), "50% done"},
      {Util::sprintf("%s|%d|%x|%.2f", "a", -3, 255u, 1.5), "a|-3|ff|1.50"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  // Text from outside reaches the console unchanged, as an argument or as
  // it stands.
  Fixture::capture_stdout();
  const std::string mod_text = "50% done %s %d";
  Util::log_and_print("%s\n", mod_text);
  Util::log_and_print_str(mod_text);
  EXPECT_EQ(Fixture::captured_stdout(), mod_text + "\n" + mod_text);
}

TEST_F(UtilLog, SetErrorsNamesThePlaceOnlyInDebugMode) {
  Fixture::capture_stdout();
  Util::set_errors("a.cpp", 7);
  Util::state.debug_mode = true;
  Util::set_errors("b.cpp", 9);
  EXPECT_EQ(Fixture::captured_stdout(), "Warning at b.cpp.9\n");
  EXPECT_TRUE(Util::state.component_warnings);
}

TEST_F(UtilLog, SetErrorsAndExitCommands) {
  Util::set_errors(__FILE__, __LINE__);
  EXPECT_TRUE(Util::state.component_warnings);
  Util::add_exit_command("x", false);
  Util::add_exit_command("x", false);
  Util::add_exit_command("x", true);
  EXPECT_EQ(Util::state.exit_actions.size(), 2u);
}

std::string slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST_F(UtilLog, InitLogWritesHeaderAndCommandLine) {
  char tmpl[] = "/tmp/lurmo-log-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  Case_ins::forget_cache();
  Util::state.argv = {"lurmo", "--log", "my log.txt", "x.tp2"};
  {
    std::ofstream(dir + "/Setup.Debug") << "older run\n";
  }
  // An existing log of another letter case is the one replaced.
  Util::init_log("23002", dir + "/SETUP.DEBUG");
  ASSERT_NE(Util::state.log_channel, nullptr);
  EXPECT_EQ(Util::state.log_file_name, dir + "/SETUP.DEBUG");
  Util::log_only("after\n");
  Util::close_log();
  EXPECT_EQ(Util::state.log_channel, nullptr);
  const std::string header = "Lurmo v 23002 Log\n\n lurmo --log my log.txt x.tp2\n";
  EXPECT_EQ(slurp(dir + "/Setup.Debug"), header + "after\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/SETUP.DEBUG"));

  Util::state.append_log = true;
  Util::init_log("23002", dir + "/setup.debug");
  // A second log replaces the first, which is closed, not left open.
  const auto open_files = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  };
  const auto before = open_files();
  Util::init_log("23002", dir + "/second.log");
  EXPECT_EQ(open_files(), before);
  EXPECT_EQ(Util::state.log_file_name, dir + "/second.log");
  Util::close_log();
  EXPECT_EQ(slurp(dir + "/Setup.Debug"), header + "after\n" + header);

  // A log that cannot be opened: a warning on the console even when quiet,
  // no line break after it, and the run goes on without a log.
  Util::state.quiet = true;
  Fixture::capture_stdout();
  Util::init_log("1", dir + "/no/such/folder.log");
  EXPECT_EQ(Fixture::captured_stdout(),
            "WARNING: unable to open log file [" + dir + "/no/such/folder.log]: Sys_error(\"" + dir +
                "/no/such/folder.log: No such file or directory\")");
  EXPECT_EQ(Util::state.log_channel, nullptr);
  std::filesystem::remove_all(dir);
}

TEST_F(UtilLog, BacktraceFlagAddsTheTraceRecordedWhereTheErrorWasMade) {
  Util::state.print_backtrace = true;
  // Made while nothing was recorded: the text stays its own.
  EXPECT_EQ(Util::printexc_to_string(Failure("x")), "Failure(\"x\")");
  EXPECT_EQ(Util::printexc_to_string(std::make_exception_ptr(Not_found())), "Not_found");

  Exn::record_traces(true);
  std::exception_ptr raised;
  try {
    throw Failure("y");
  } catch (...) {
    raised = std::current_exception();
  }
  const Failure copied("z");
  Exn::record_traces(false);
  const std::string text = Util::printexc_to_string(raised);
  ASSERT_EQ(text.rfind("Failure(\"y\")\nRaised at ", 0), 0u) << text;
  EXPECT_NE(text.find("\nCalled from "), std::string::npos) << text;
  EXPECT_NE(text.back(), '\n');
  // Copies carry the trace; without the flag it is not shown.
  const Failure copy = copied;
  EXPECT_EQ(copy.trace_text(), copied.trace_text());
  EXPECT_FALSE(copy.trace_text().empty());
  Util::state.print_backtrace = false;
  EXPECT_EQ(Util::printexc_to_string(copy), "Failure(\"z\")");
}

TEST(Exn, PrintedForms) {
  EXPECT_EQ(Util::printexc_to_string(Failure("a \"b\"\n")), "Failure(\"a \\\"b\\\"\\n\")");
  EXPECT_EQ(Util::printexc_to_string(Not_found()), "Not_found");
  EXPECT_EQ(Util::printexc_to_string(Sys_error("f: No such file or directory")),
            "Sys_error(\"f: No such file or directory\")");
}

}  // namespace
