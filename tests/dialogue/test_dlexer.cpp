/*
 * Runs short texts through Dlexer::lexer and compares the tokens with expected ones. The helper
 * tokens flattens one input into a single string, so the first test can keep its cases as pairs of
 * strings. The second test ignores that string and reads the captured console output, where the
 * position of an error is reported. The fixture moves the global Util::state aside and puts it
 * back afterwards, since the quiet flag lives there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_capture.hpp"
#include "core/context.hpp"
#include "core/util.hpp"
#include "dialogue/dlexer.hpp"

namespace {

// The tokens of text, each as NAME or NAME(value), joined by blanks; a
// lexical error as "error".
std::string tokens(const std::string& text) {
  Util::lexbuf buf(text);
  // The name pushed here is the one quoted in messages, as in [test.d]. The matching pop is
  // reached after a Parse_error too, since the catch below does not rethrow.
  Util::push_context("test.d", &buf);
  std::string out;
  try {
    Dlexer::lexer lex(buf);
    for (;;) {
      Dparser::token t = lex.lex();
      if (t.kind == Dparser::T_EOF) break;
      if (!out.empty()) out += " ";
      const auto& names = Dparser::yytables;
      // Kinds fall in two ranges: those below num_const index names_const directly, the rest index
      // names_block after num_const is subtracted.
      if (t.kind < names.num_const) {
        out += names.names_const[t.kind];
      } else {
        out += names.names_block[t.kind - names.num_const];
        if (auto* s = std::get_if<std::string>(&t.value)) out += "(" + *s + ")";
        if (auto* n = std::get_if<int32_t>(&t.value)) out += "(" + std::to_string(*n) + ")";
      }
    }
  } catch (const Parsing::Parse_error&) {
    // Tokens read before the error stay in the string, so a' gives STRING(a) error, while # alone
    // gives just error.
    out += out.empty() ? "error" : " error";
  }
  Util::pop_context();
  return out;
}

struct LexerTest : ::testing::Test {
  void SetUp() override {
    saved = std::move(Util::state);
    Util::state.quiet = true;
  }
  void TearDown() override { Util::state = std::move(saved); }
  Util::State saved;
};

TEST_F(LexerTest, TokensOfTheLanguage) {
  const std::pair<const char*, const char*> cases[] = {
      {"~~ \"\"", "STRING() STRING()"},
      {"~~~~~a ~ b~~~~~", "STRING(a ~ b)"},
      {"~~~~~~x~~~~~", "STRING(~x)"},
      {"~a\nb~ %c% \"d\"", "STRING(a\nb) STRING(c) STRING(d)"},
      {"#-5 #12a @3 !7", "STRING_REF(-5) STRING_REF(12) STRING(a) TRANS_REF(3) FORCED_STRING_REF(7)"},
      {"===", "EQUALSEQUALS EQUALS"},
      {"= + ^ ( )", "EQUALS PLUS STRING_CONCAT LPAREN RPAREN"},
      {"foo.dlg a-b a#b 123", "STRING(foo.dlg) STRING(a-b) STRING(a#b) STRING(123)"},
      {"[ snd01 ] []", "SOUND(snd01) SOUND()"},
      {"chain CHAIN CHAIN3 I_C_T2 EXTEND R_A_T_P_R",
       "STRING(chain) CHAIN3 CHAIN3 INTERJECT_COPY_TRANS2 EXTEND_BOTTOM REPLACE_ACTION_TEXT_PROCESS_REGEXP"},
      {"a // comment", "STRING(a)"},
      {"a /* x /* y */ z */ b", "STRING(a) STRING(b)"},
      {"a'", "STRING(a) error"},
      {"#", "error"},
      {"# 5", "error"},
      {"/* open", "error"},
      {"~~~~~ open", "error"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(tokens(in), want) << in;
}

TEST_F(LexerTest, ErrorsNameTheLineAndColumn) {
  Fixture::capture_stdout();
  Util::state.quiet = false;
  tokens("BEGIN ~x~\n\t  $");
  const std::string said = Fixture::captured_stdout();
  EXPECT_NE(said.find("[test.d] LEXER ERROR at line 2 column"), std::string::npos) << said;
  EXPECT_NE(said.find("invalid character [$]"), std::string::npos) << said;
}

}  // namespace
