/*
 * Checks the command-line parser Myarg and the line reader of Console that its usage text waits
 * on. A test builds a table of options with callbacks, runs parse over a list whose first word is
 * the program name, and compares what the callbacks received. Wrong input ends parse with an Exit
 * exception holding a status, which run turns into a plain value together with the captured error
 * text.
 */
#include <gtest/gtest.h>

#include "core/console.hpp"
#include "core/myarg.hpp"
#include "support/console_capture.hpp"

namespace {

using Myarg::option_spec;

struct MyargTest : ::testing::Test {
  void SetUp() override {
    saved_term = Myarg::term;
    // With xterm the usage text is printed without pauses, so the error tests need no injected
    // input; the pause test changes this itself.
    Myarg::term = "xterm";
  }
  void TearDown() override {
    Myarg::term = saved_term;
    // Injected lines would otherwise still be the input of the next test.
    Console::reset_source();
  }
  std::string saved_term;

  // Runs the parser; returns the exit status (-1 when it returned) and the
  // standard-error text.
  std::pair<int, std::string> run(const Myarg::table& t, std::vector<std::string> args,
                                  std::function<void(const std::string&)> anon = [](const std::string&) {}) {
    Fixture::capture_stderr();
    int status = -1;
    try {
      Myarg::parse(args, t, anon, "HEADER");
    } catch (const Myarg::Exit& e) {
      status = e.status;
    }
    return {status, Fixture::captured_stderr()};
  }
};

TEST_F(MyargTest, ConsumesEachKind) {
  bool set = false, clr = true;
  int units = 0;
  std::vector<std::string> got;
  // The tag is copied into the returned function because the parameter is gone by the time the
  // parser calls it; got is shared by reference, so the entries land in one list in parse order.
  auto rec = [&](std::string tag) { return [&got, tag](const std::string& s) { got.push_back(tag + s); }; };
  Myarg::table t = {
      Myarg::title("\nGroup:\n"),
      {"-u", option_spec::Unit([&] { ++units; }), ""},
      {"-set", option_spec::Set(set), ""},
      {"-clr", option_spec::Clear(clr), ""},
      {"-s", option_spec::String(rec("s:")), ""},
      {"-two", option_spec::TwoStrings([&](const std::string& a, const std::string& b) { got.push_back(a + "+" + b); }), ""},
      {"-i", option_spec::Int([&](int n) { got.push_back("i:" + std::to_string(n)); }), ""},
      {"-f", option_spec::Float([&](double d) { got.push_back("f:" + std::to_string(d)); }), ""},
      {"-tup", option_spec::Tuple({option_spec::String(rec("t:")), option_spec::Int([&](int n) { got.push_back("ti:" + std::to_string(n)); })}), ""},
      {"-list", option_spec::List(option_spec::String(rec("l:"))), ""},
      {"-rest", option_spec::Rest(option_spec::String(rec("r:"))), ""},
  };
  auto [st, err] = run(t,
                       {"prog", "-u", "-set", "-clr", "-s", "-x", "a1", "-two", "p", "q", "-i", "0x10", "-f", "2.5",
                        "-tup", "k", "-3", "-list", "a", "", "b", "-u", "-rest", "z", "-u"},
                       rec("anon:"));
  EXPECT_EQ(st, -1);
  EXPECT_EQ(err, "");
  // Two and not three: the -u at index 1 counts, the one that ends -list counts, and the last is
  // taken by -rest as plain text.
  EXPECT_EQ(units, 2);
  EXPECT_TRUE(set);
  EXPECT_FALSE(clr);
  // -s takes "-x" as its argument; List stops before "-u" but not at "";
  // Rest takes everything, options included.
  std::vector<std::string> want = {"s:-x", "anon:a1", "p+q", "i:16", "f:2.500000", "t:k", "ti:-3",
                                   "l:a", "l:", "l:b", "r:z", "r:-u"};
  EXPECT_EQ(got, want);
  // The list has 25 words, indexes 0 to 24, so current ends one past the last.
  EXPECT_EQ(Myarg::current, 25);
}

TEST_F(MyargTest, ErrorsPrintUsageAndExit) {
  bool flag = false;
  Myarg::table t = {
      {"-s", option_spec::String([](const std::string&) {}), "takes one"},
      {"-i", option_spec::Int([](int) {}), ""},
      {"-f", option_spec::Float([](double) {}), ""},
      {"-bad", option_spec::String([](const std::string& a) { throw Myarg::Bad("no " + a); }), ""},
      {"-two", option_spec::TwoStrings([](const std::string&, const std::string&) {}), ""},
      {"-flag", option_spec::Set(flag), ""},
  };
  // This text follows each error line, and --help prints it alone with status 0 in place of 2. An
  // entry with an empty description still gets the blank after its name.
  const std::string usage =
      "HEADER\n  -s takes one\n  -i \n  -f \n  -bad \n  -two \n  -flag \n"
      "  -help\t\tdisplay this list of options\n  --help\tdisplay this list of options\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string line;
  } cases[] = {
      {{"p", "-"}, 2, "p: unknown option `-'.\n"},
      {{"p", "-flag", "-nope"}, 2, "p: unknown option `-nope'.\n"},
      {{"p", "-s"}, 2, "p: option `-s' needs an argument.\n"},
      {{"p", "-two", "a"}, 2, "p: option `-two' needs an argument.\n"},
      {{"p", "-i", "12x"}, 2, "p: wrong argument `12x'; option `-i' expects an integer.\n"},
      {{"p", "-f", "x1"}, 2, "p: wrong argument `x1'; option `-f' expects a floating-point number.\n"},
      {{"p", "-bad", "v"}, 2, "p: no v.\n"},
      {{"p", "--help"}, 0, ""},
      {{"p", "-help", "-s"}, 0, ""},
  };
  for (const auto& c : cases) {
    // In the last row -help ends the parse at once, so the missing argument of -s is not reported.
    auto [st, err] = run(t, c.args);
    EXPECT_EQ(st, c.status) << c.args[1];
    EXPECT_EQ(err, c.line + usage) << c.args[1];
  }
  // A rejection by the receiver of plain arguments is a message error too.
  auto [st, err] = run(t, {"p", "plain"}, [](const std::string& s) { throw Myarg::Bad("what is " + s); });
  EXPECT_EQ(st, 2);
  EXPECT_EQ(err, "p: what is plain.\n" + usage);
}

TEST_F(MyargTest, TableFaultsComeFirst) {
  bool b = false;
  int anon = 0;
  auto count = [&](const std::string&) { ++anon; };
  Myarg::table tuple = {{"-t", option_spec::Tuple({option_spec::Set(b)}), ""}};
  Myarg::table rest = {{"-r", option_spec::Rest(option_spec::Unit([] {})), ""}};
  Myarg::table list = {{"-l", option_spec::List(option_spec::List(option_spec::String(count))), ""}};
  // The fault sits one level down here, so the check has to look inside a List as well.
  Myarg::table inner = {{"-l", option_spec::List(option_spec::Tuple({option_spec::Clear(b)})), ""}};
  std::vector<std::string> args = {"p", "a"};
  const std::string tuple_msg = "Internal error: cannot nest tuple specs";
  const std::string nest_msg = "Internal error: cannot nest recursive specs";
  std::pair<const Myarg::table*, std::string> cases[] = {
      {&tuple, tuple_msg}, {&rest, nest_msg}, {&list, nest_msg}, {&inner, tuple_msg}};
  for (const auto& [t, msg] : cases) {
    try {
      Myarg::parse(args, *t, count, "");
      ADD_FAILURE() << msg;
    } catch (const Failure& f) {
      EXPECT_EQ(f.message(), msg);
    }
  }
  // No plain argument was delivered, so the table is checked before the first word is handled.
  EXPECT_EQ(anon, 0);
  EXPECT_THROW(Myarg::assoc3("-x", tuple), Not_found);
  EXPECT_EQ(Myarg::assoc3("-t", tuple).k, option_spec::kind::Tuple);
}

Myarg::table numbered(int n) {
  Myarg::table t;
  for (int i = 1; i <= n; ++i) t.push_back({"-o" + std::to_string(i), option_spec::Unit([] {}), ""});
  return t;
}

const std::string pause = "\n\t\tPress Enter For More Options\n";

// Where the pauses fall: the entry numbers printed right after each pause.
std::vector<int> pauses_before(const std::string& out) {
  std::vector<int> at;
  for (size_t p = out.find(pause); p != std::string::npos; p = out.find(pause, p + 1)) {
    // The 4 skips two blanks, the dash and the o; stoi then reads the digits and stops at the
    // blank, so "  -o11 " gives 11. An entry must follow each pause.
    size_t k = p + pause.size() + 4;  // past "  -o"
    at.push_back(std::stoi(out.substr(k)));
  }
  return at;
}

TEST_F(MyargTest, UsagePausesEveryElevenEntries) {
  Myarg::table t = numbered(34);
  Myarg::term = "dumb";
  Console::inject_lines({"", "", ""});
  Fixture::capture_stderr();
  Myarg::usage(t, "H");
  EXPECT_EQ(pauses_before(Fixture::captured_stderr()), (std::vector<int>{11, 22, 33}));
  EXPECT_FALSE(Console::try_read_line());  // one line read per pause

  Myarg::term = "xterm";
  Fixture::capture_stderr();
  Myarg::usage(t, "H");
  EXPECT_EQ(pauses_before(Fixture::captured_stderr()), std::vector<int>{});

  // End of input: one prompt, then the rest without waiting.
  Myarg::term = "";
  // An empty list means end of input at the first read. The pause before entry 11 is shown, the
  // read finds nothing, and the remaining 24 entries follow without a prompt.
  Console::inject_lines({});
  Fixture::capture_stderr();
  Myarg::usage(t, "H");
  std::string out = Fixture::captured_stderr();
  EXPECT_EQ(pauses_before(out), std::vector<int>{11});
  EXPECT_NE(out.find("  -o34 \n"), std::string::npos);
}

TEST_F(MyargTest, HelpLinesOnlyWhenNotInTable) {
  auto tail = [](Myarg::table t) {
    Fixture::capture_stderr();
    Myarg::usage(t, "H");
    return Fixture::captured_stderr();
  };
  auto unit = option_spec::Unit([] {});
  EXPECT_EQ(tail({{"-help", unit, "mine"}, {"--help", unit, "too"}}), "H\n  -help mine\n  --help too\n");
  // A -help entry alone keeps out both added lines, but a --help entry alone, in the row below,
  // still gets the -help line.
  EXPECT_EQ(tail({{"-help", unit, "mine"}}), "H\n  -help mine\n");
  EXPECT_EQ(tail({{"--help", unit, "mine"}}), "H\n  --help mine\n  -help\t\tdisplay this list of options\n");
}

TEST(Console, InjectedLinesThenEndOfInput) {
  // A CR at the end of a line is dropped and one in the middle stays. An empty line is still a
  // line; only after the last one does try_read_line come back empty and read_line throw.
  Console::inject_lines({"yes\r", "", "a\rb"});
  EXPECT_EQ(Console::read_line(), "yes");
  EXPECT_EQ(Console::read_line(), "");
  EXPECT_EQ(Console::read_line(), "a\rb");
  EXPECT_FALSE(Console::try_read_line());
  try {
    Console::read_line();
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "no more input");
  }
  Console::reset_source();
}

}  // namespace
