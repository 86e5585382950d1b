/*
 * Checks how parsing keeps track of its position and reports errors through a stack of contexts. A
 * tiny lexer, words(), moves the position functions over a text and fails on certain words; tests
 * run it through Util::parse_file and compare the captured console output to the letter. A nested
 * parse puts its own context on top of the outer one, and each failure has to leave the stack as
 * it was before. The contexts, settings and inlined texts are global, so the fixture resets them
 * around each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/context.hpp"
#include "core/util.hpp"
#include "support/console_capture.hpp"

namespace fs = std::filesystem;

namespace {

// A small lexer over words: blanks advance through str_adj, tabs and line
// feeds through tab() and newline(). "BAD" is a syntax error, "LEX" a
// lexical one, "INNER" runs a nested parse of the text "x\nBAD",
// "INTERNAL" lexes the internal string "zz BAD" and leaves its context
// behind when that fails, "STRAY" hands the context a buffer that then
// goes and fails.
std::vector<std::string> words(Util::lexbuf& b);

// Filled when the nested parse of "INNER" fails, so a test can tell that the error was caught
// inside and the outer parse went on.
std::vector<std::string> inner_reports;

// Handles one token per pass and returns the plain words; blanks, tabs and line feeds serve to
// move the position. The failing words leave by exception, so words collected before them are
// lost.
std::vector<std::string> words(Util::lexbuf& b) {
  std::vector<std::string> out;
  for (;;) {
    // Marks the start of the lexeme, so it must come before curr_pos moves.
    b.start_token();
    int c = b.peek();
    if (c < 0) return out;
    ++b.curr_pos;
    if (c == '\n') {
      Util::newline();
    } else if (c == '\t') {
      Util::tab();
    } else if (c <= ' ') {
      Util::str_adj(b);
    } else {
      while (b.peek() > ' ') ++b.curr_pos;
      // Must run before the checks below: an error takes its columns from the context, which has
      // to cover the word by then.
      Util::str_adj(b);
      std::string w(b.lexeme());
      if (w == "BAD") Util::parse_error("syntax error");
      if (w == "LEX") Util::lex_error("bad character");
      if (w == "INTERNAL") {
        auto inner = Util::lex_init_from_internal_string("", "zz BAD");
        words(*inner);
      }
      if (w == "STRAY") {
        {
          // The inner block ends this buffer's life before the throw, while the context has last
          // been adjusted from it.
          Util::lexbuf gone("gone");
          gone.curr_pos = 4;
          Util::str_adj(gone);
        }
        throw Failure("stray");
      }
      if (w == "INNER") {
        try {
          Util::parse_file(true, Util::Named_text{"inner.d", "x\nBAD"}, "t", words);
        } catch (const Parsing::Parse_error&) {
          inner_reports.push_back("caught");
        }
      }
      out.push_back(w);
    }
  }
}

struct Context : ::testing::Test {
  void SetUp() override {
    // State is moved aside and replaced by a fresh value, since a moved-from object has no
    // dependable contents.
    saved = std::move(Util::state);
    Util::state = Util::State{};
    Util::contexts = Util::Context_state{};
    Util::clear_inlined();
    inner_reports.clear();
  }
  void TearDown() override {
    // Contexts and inlined texts are reset, not restored: a test that stopped early may leave
    // contexts for buffers that no longer exist.
    Util::contexts = Util::Context_state{};
    Util::clear_inlined();
    Util::state = std::move(saved);
  }
  // The console output of a parse of text, and whether it failed.
  std::string run(const Util::Source& src, bool report = true, bool* failed = nullptr) {
    Fixture::capture_stdout();
    bool f = false;
    try {
      // Parse_error alone is turned into a flag. Tests that expect another exception call
      // parse_file themselves.
      Util::parse_file(report, src, "parsing test files", words);
    } catch (const Parsing::Parse_error&) {
      f = true;
    }
    if (failed) *failed = f;
    return Fixture::captured_stdout();
  }
  Util::State saved;
};

TEST_F(Context, ReportsNameLineAndColumnRange) {
  struct Row { const char* text; const char* where; const char* near; };
  for (const Row& r : std::initializer_list<Row>{
           {"BAD", "line 1 column 0-2", "BAD"},
           {"ok ok\n  BAD", "line 2 column 1-5", "BAD"},
           {"\tBAD", "line 1 column 8-10", "BAD"},
           {"x\n\t\tBAD", "line 2 column 16-18", "BAD"},
           {"a\nb\n\nLEXX LEX", "line 4 column 1-8", "LEX"},
       }) {
    SCOPED_TRACE(r.text);
    bool failed = false;
    std::string out = run(Util::Named_text{"t.tp2", r.text}, true, &failed);
    EXPECT_TRUE(failed);
    std::string kind = std::string(r.near) == "LEX" ? "LEXER" : "PARSE";
    std::string msg = kind == "LEXER" ? "bad character" : "syntax error";
    // A failure is reported twice: first where parse_error or lex_error is called, with its kind
    // and message, then by parse_file, which names the exception and has no kind, hence the two
    // spaces before ERROR.
    std::string first = "\n[t.tp2] " + kind + " ERROR at " + r.where + "\nNear Text: " + r.near + "\n\t" + msg + "\n";
    std::string second = "\n[t.tp2]  ERROR at " + std::string(r.where) + "\nNear Text: " + r.near +
                         "\n\tParsing.Parse_error\n";
    EXPECT_EQ(out, first + second + "ERROR: parsing [t.tp2]: Parsing.Parse_error\n");
  }
}

TEST_F(Context, ReportingOffIsSilentAndTheSettingIsRestored) {
  for (bool before : {true, false}) {
    // Both starting values are tried, so a parse that simply set the flag to a constant at its end
    // would fail one round.
    Util::contexts.report_errors = before;
    bool failed = false;
    EXPECT_EQ(run(Util::Named_text{"t", "a BAD"}, false, &failed), "");
    EXPECT_TRUE(failed);
    EXPECT_EQ(Util::contexts.report_errors, before);
    EXPECT_TRUE(Util::contexts.context_stack.empty());
    // A parse that succeeds has to restore the setting too, here after being asked for the
    // opposite.
    run(Util::Named_text{"t", "a b"}, !before);
    EXPECT_EQ(Util::contexts.report_errors, before);
  }
  Util::state.modder_output = true;
  // Success is silent unless modder_output is on.
  EXPECT_EQ(run(Util::Named_text{"t.baf", "a b"}), "[t.baf] parsed\n");
  Util::state.modder_output = false;
  auto r = Util::parse_file(true, Util::Named_text{"t.baf", "a\tb\nc"}, "x", words);
  EXPECT_EQ(r, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(Context, OtherFailuresAreReportedWithTheirText) {
  Fixture::capture_stdout();
  EXPECT_THROW(Util::parse_file(true, Util::Named_text{"f.d", "abc"}, "t",
                                [](Util::lexbuf& b) -> int {
                                  // The callback moves over "abc" by hand, so the report has the
                                  // range 0-2 and a text to show.
                                  b.curr_pos = 3;
                                  Util::str_adj(b);
                                  throw Failure("boom");
                                }),
               Failure);
  // The exception is thrown directly and not through parse_error, so there is a single report,
  // followed by the closing line.
  EXPECT_EQ(Fixture::captured_stdout(),
            "\n[f.d]  ERROR at line 1 column 0-2\nNear Text: abc\n\tFailure(\"boom\")\n"
            "ERROR: parsing [f.d]: Failure(\"boom\")\n");
  EXPECT_TRUE(Util::contexts.context_stack.empty());
}

TEST_F(Context, InlinedFilesComeBeforeTheDiskAndClearRestoresTheLibrary) {
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/lurmo-ctx-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string path = dir + "/lib.tpa";
  // The unnamed stream closes at the end of the statement, so the text is on disk before it is
  // parsed.
  std::ofstream(path, std::ios::binary) << "disk\r\ntext";
  auto text_of = [](Util::lexbuf& b) { return std::string(b.text()); };
  EXPECT_EQ(Util::parse_file(true, path, "t", text_of), "disk\ntext") << "CRLF read as LF from disk";

  Util::add_inlined(path, "first");
  Util::add_inlined(path, "second\r\n");
  // The later of two texts for one name wins, and it keeps its CRLF, unlike text read from disk.
  EXPECT_EQ(Util::parse_file(true, path, "t", text_of), "second\r\n") << "inlined text unchanged";
  Util::add_inlined("ALWAYS.TPH", "user");
  // Setting the library replaces the user's text of the same name at once, and clearing brings
  // back the library and not nothing.
  Util::set_builtin_inlined({{"ALWAYS.TPH", "library"}});
  EXPECT_EQ(*Util::find_inlined("ALWAYS.TPH"), "library");
  Util::clear_inlined();
  EXPECT_EQ(Util::parse_file(true, path, "t", text_of), "disk\ntext");
  EXPECT_EQ(*Util::find_inlined("ALWAYS.TPH"), "library");
  EXPECT_EQ(Util::find_inlined("always.tph"), nullptr) << "names compare exactly";
  // Empties the library first, since clear_inlined would otherwise restore it for the tests that
  // follow.
  Util::set_builtin_inlined({});
  Util::clear_inlined();
  EXPECT_EQ(Util::find_inlined("ALWAYS.TPH"), nullptr);

  // Missing everywhere: the failure to open, nothing reported, state kept.
  Util::contexts.report_errors = false;
  Fixture::capture_stdout();
  // Opening fails before there is a text to point at, so the exception passes without a report
  // although reporting was asked for.
  EXPECT_THROW(Util::parse_file(true, dir + "/none.tp2", "t", text_of), Sys_error);
  EXPECT_EQ(Fixture::captured_stdout(), "");
  EXPECT_FALSE(Util::contexts.report_errors);
  EXPECT_TRUE(Util::contexts.context_stack.empty());
  fs::remove_all(dir);
}

TEST_F(Context, EmptyStack) {
  for (bool ok : {false, true}) {
    // The flag silences the messages and nothing more: the_context() throws either way, and
    // popping an empty stack does not throw.
    Util::contexts.no_context_ok = ok;
    Fixture::capture_stdout();
    try {
      Util::the_context();
      ADD_FAILURE();
    } catch (const Failure& e) {
      EXPECT_EQ(e.message(), "no current parsing context");
    }
    Util::pop_context();
    EXPECT_EQ(Fixture::captured_stdout(),
              ok ? "" : "ERROR: no current parsing context\nERROR: no current parsing context to pop!\n");
  }
}

TEST_F(Context, InternalStringsContinueTheEnclosingPositionAsWarnings) {
  auto outer = Util::lex_init_from_string("outer.d", "abc def");
  // The reference is used again after another context was pushed and popped, so the entry must
  // keep its address.
  Util::parse_context& c = Util::the_context();
  // The outer token ends at column 10 and is 4 wide, so it starts at 6. The inner text counts from
  // there: "BAD" lies at 6-8.
  c.line = 3;
  c.col = 10;
  c.delta = 4;
  auto inner = Util::lex_init_from_internal_string("", "BAD");
  EXPECT_TRUE(Util::the_context().warn_only);
  Fixture::capture_stdout();
  // A warning differs in its wording alone; the exception is thrown all the same.
  EXPECT_THROW(words(*inner), Parsing::Parse_error);
  EXPECT_EQ(Fixture::captured_stdout(),
            "\n[] PARSE WARNING at line 3 column 6-8\nNear Text: BAD\n\tsyntax error\n");
  Util::pop_context();
  EXPECT_EQ(&Util::the_context(), &c);
  EXPECT_EQ(c.line, 3);
  Util::pop_context();
}

TEST_F(Context, NestedParseReportsTheInnerFileAndLeavesTheOuterIntact) {
  bool failed = false;
  std::string out = run(Util::Named_text{"outer.tp2", "a INNER\nb  BAD"}, true, &failed);
  EXPECT_TRUE(failed);
  EXPECT_EQ(inner_reports, std::vector<std::string>{"caught"});
  EXPECT_NE(out.find("\n[inner.d] PARSE ERROR at line 2 column 1-3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR: parsing [inner.d]: Parsing.Parse_error\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n[outer.tp2] PARSE ERROR at line 2 column 1-6\n"), std::string::npos) << out;
  EXPECT_TRUE(Util::contexts.context_stack.empty());
}

// The failed inner text's buffer is gone by the time the outer parse
// reports; the report is about the outer source and reads only live text
// (AddressSanitizer checks the second part).
TEST_F(Context, FailedParseWithContextsLeftBehindReportsTheOuterSource) {
  bool failed = false;
  std::string out = run(Util::Named_text{"outer.tp2", "a INTERNAL"}, true, &failed);
  EXPECT_TRUE(failed);
  // "INTERNAL" comes after "a ", and the unbroken run starts at column 0, so the inner "zz BAD" is
  // counted from 0 and gives 0-5. The second report is back on the outer range, 0-9.
  EXPECT_EQ(out,
            "\n[] PARSE WARNING at line 1 column 0-5\nNear Text: BAD\n\tsyntax error\n"
            "\n[outer.tp2]  ERROR at line 1 column 0-9\nNear Text: INTERNAL\n\tParsing.Parse_error\n"
            "ERROR: parsing [outer.tp2]: Parsing.Parse_error\n");
  EXPECT_TRUE(Util::contexts.context_stack.empty());

  Fixture::capture_stdout();
  EXPECT_THROW(Util::parse_file(true, Util::Named_text{"s.tp2", "STRAY"}, "t", words), Failure);
  // "STRAY" is 5 wide and the lost buffer added 4, hence 0-8. The near text is empty, as the
  // buffer it would come from is gone.
  EXPECT_EQ(Fixture::captured_stdout(),
            "\n[s.tp2]  ERROR at line 1 column 0-8\nNear Text: \n\tFailure(\"stray\")\n"
            "ERROR: parsing [s.tp2]: Failure(\"stray\")\n");
  EXPECT_TRUE(Util::contexts.context_stack.empty());
}

// Results are 32-bit and wrap: 0xFFFFFFFF becomes -1. Decimal 2147483648 is still taken, as
// INT32_MIN, but one more is refused; with a prefix the limit is 0xFFFFFFFF.
TEST_F(Context, MyIntOfString) {
  struct Row { const char* text; int32_t value; };
  for (const Row& r : std::initializer_list<Row>{{"12", 12},
                                                 {"-7", -7},
                                                 {"0", 0},
                                                 {"007", 7},
                                                 {"0x1F", 31},
                                                 {"0XfF", 255},
                                                 {"0o17", 15},
                                                 {"0b101", 5},
                                                 {"1_000", 1000},
                                                 {"2147483647", INT32_MAX},
                                                 {"2147483648", INT32_MIN},
                                                 {"-2147483648", INT32_MIN},
                                                 {"0xFFFFFFFF", -1},
                                                 {"0x8000_0000", INT32_MIN},
                                                 {"-0x10", -16}})
    EXPECT_EQ(Util::my_int_of_string(r.text), r.value) << r.text;

  // A bad number is reported at the current position, so a context has to exist; without one the
  // failure would be about the missing context.
  auto b = Util::lex_init_from_string("n.d", "");
  // Underscores may separate digits but not come first or right after a prefix. Signs other than
  // minus, blanks on either side and a bare prefix are refused as well.
  for (auto bad : {"", "-", "+1", " 1", "1 ", "2147483649", "0x100000000", "_1", "0x_1", "0x", "12a", "0b2",
                   "1.5"}) {
    Fixture::capture_stdout();
    EXPECT_THROW(Util::my_int_of_string(bad), Parsing::Parse_error) << bad;
    std::string out = Fixture::captured_stdout();
    EXPECT_NE(out.find("\tNot An Integer\n"), std::string::npos) << out;
  }
  Util::pop_context();
}

}  // namespace
