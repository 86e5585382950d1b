#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_capture.hpp"
#include "core/context.hpp"
#include "core/exn.hpp"
#include "tplang/tlexer.hpp"

namespace {

struct Lexed {
  std::string tokens;  // "KIND" or "KIND:value", blank-separated
  int line = 0;
  int col = 0;
};

// Every token of text, up to end of input, with the position after it.
Lexed lex(const std::string& text, bool fast = false) {
  Util::lexbuf buf(text);
  Util::push_context("t.tp2", &buf);
  struct pop {
    ~pop() { Util::pop_context(); }
  } popper;
  Lexed out;
  for (;;) {
    Tlexer::token t = Tlexer::initial(buf, fast);
    if (!out.tokens.empty()) out.tokens += " ";
    out.tokens += Tlexer::tokenKindDesc(t.kind);
    if (t.kind == Tlexer::STRING || t.kind == Tlexer::SOUND) out.tokens += ":" + t.text;
    if (t.kind == Tlexer::INLINED_FILE) out.tokens += ":" + t.name + "=" + t.text;
    if (t.kind >= Tlexer::STRING_REF && t.kind <= Tlexer::FORCED_STRING_REF) out.tokens += std::to_string(t.num);
    if (t.kind == Tlexer::EOF_) break;
  }
  out.line = Util::the_context().line;
  out.col = Util::the_context().col;
  return out;
}

// The report of a lexing error (reports on), or "" when the text lexes.
std::string lex_failure(const std::string& text, bool fast = false) {
  Fixture::capture_stdout();
  try {
    lex(text, fast);
  } catch (const Parsing::Parse_error&) {
    return Fixture::captured_stdout();
  }
  Fixture::captured_stdout();
  return "";
}

struct Case {
  const char* text;
  const char* tokens;
};

}  // namespace

TEST(Tlexer, Tokens) {
  const Case cases[] = {
      // Keywords are upper case and exact; aliases; a keyword written as a word.
      {"COPY copy Copy", "COPY ~~:copy ~~:Copy EOF"},
      {"LAF LPF EVAL MAKE_BIFF", "LAUNCH_ACTION_FUNCTION LAUNCH_PATCH_FUNCTION EVALUATE_BUFFER BIFF EOF"},
      {"PLUS + BAND &", "PLUS PLUS BAND BAND EOF"},
      {"EXTEND IF_FILE_EXISTS", "~~:EXTEND ~~:IF_FILE_EXISTS EOF"},
      // Words: a file name, inner hyphens, hash signs and apostrophes; numbers.
      {"a.b-c#d'e x-1 0x1F -5", "~~:a.b-c#d'e ~~:x-1 ~~:0x1F MINUS ~~:5 EOF"},
      // References.
      {"#12 #-5 @3 !7 !-2 ! 5", "#12 #-5 @3 !7 !-2 NOT ~~:5 EOF"},
      {"#-2147483648 @2147483647", "#-2147483648 @2147483647 EOF"},
      // String forms.
      {"~a~~b~ \"c d\" %e% ~~", "~~:a ~~:b ~~:c d ~~:e ~~: EOF"},
      {"~~~~~a~b~~c~~~~~", "~~:a~b~~c EOF"},
      {"[ snd ] [] [ ] [x]", "[]:snd []: []:  []:x EOF"},
      // Operators: the longest wins.
      {"<<= << < >>= >> ^^= ^^ ^ != => == = ++ += -- -= ** *= , ` $ ( ) ; : ?",
       "BLSL_EQUALS BLSL LT BLSR_EQUALS BLSR BXOR_EQUALS BXOR STRING_CONCAT NOTEQUALS EQUALSGREATER EQUALSEQUALS "
       "EQUALS PLUS_PLUS PLUS_EQUALS MINUS_MINUS MINUS_EQUALS TIMESTIMES TIMES_EQUALS COMMA BNOT DOLLARS LPAREN "
       "RPAREN SEMICOLON COLON QUESTION EOF"},
      {"|| && |= &= /= >= <=", "OR AND OR_EQUALS AND_EQUALS DIVIDE_EQUALS GTE LTE EOF"},
      // Comments nest; a line comment may end the input.
      {"A /* x /* y */ z */ B // c\nC // d", "~~:A ~~:B ~~:C EOF"},
      // Inlined files: the name runs to the line end; the text is every line up
      // to the closing signs.
      {"<<<<<<<<   dir/a b.txt \nl1\nl2\n>>>>>>>> X", "<<<<<<<<:dir/a b.txt =l1\nl2\n ~~:X EOF"},
      {"<<<<<<<<n\r\nx>>>>>>>>", "<<<<<<<<:n=x EOF"},
  };
  for (const Case& c : cases) EXPECT_EQ(lex(c.text).tokens, c.tokens) << c.text;
}

TEST(Tlexer, FastModeDiffers) {
  EXPECT_EQ(lex("++ -- +=", true).tokens, "PLUS PLUS MINUS MINUS PLUS_EQUALS EOF");
  EXPECT_NE(lex_failure(",", true), "");
  // Words that only one stage knows as keywords end the fast stage.
  for (const char* w : {"VERSION", "LAF", "EVAL", "EXTEND", "IF_FILE_EXISTS", "COMMA", "WRITE_ASCIIL"})
    EXPECT_THROW(lex(w, true), Not_found) << w;
  EXPECT_EQ(lex("COPY INCLUDE ACTION_INCLUDE", true).tokens, "COPY INCLUDE INCLUDE EOF");
}

TEST(Tlexer, Errors) {
  std::string r = lex_failure("COPY {");
  EXPECT_NE(r.find("[t.tp2] LEXER ERROR at line 1"), std::string::npos) << r;
  EXPECT_NE(r.find("invalid character [{]\n HINT: Don't use MS Word to edit your .tp2 files - use "), std::string::npos)
      << r;
  for (const char* bad : {"\\", "]", "}", "'", ".", "\x01", "\xC8", "#a", "# 5", "@x", "~abc", "[abc", "%x", "~~~"})
    EXPECT_NE(lex_failure(bad).find("invalid character"), std::string::npos) << bad;
  EXPECT_NE(lex_failure("/* a /* b */").find("unterminated comment"), std::string::npos);
  EXPECT_NE(lex_failure("~~~~~ abc ~~~~").find("unterminated ~~~~~ string"), std::string::npos);
  EXPECT_NE(lex_failure("<<<<<<<< a\nabc >>>>>>>").find("unterminated inlined file"), std::string::npos);
  // A reference beyond 32 bits is an error at its place, not a wrapped number.
  for (const char* big : {"#99999999999", "@2147483648", "!-2147483649", "#123456789012345678901234567890"}) {
    std::string e = lex_failure(std::string("COPY ") + big);
    EXPECT_NE(e.find("reference number out of range"), std::string::npos) << big;
    EXPECT_NE(e.find("line 1"), std::string::npos) << e;
  }
}

TEST(Tlexer, Positions) {
  Lexed a = lex("AB\tC");
  EXPECT_EQ(a.line, 1);
  EXPECT_EQ(a.col, 9);  // the tab went to column 8, C took one more
  Lexed b = lex("~a\nb\nc~ X");
  EXPECT_EQ(b.line, 3);
  EXPECT_EQ(b.col, 5);  // a new line starts at column 1
  Lexed c = lex("<<<<<<<< f\nx\ny\n>>>>>>>> /* \n */");
  EXPECT_EQ(c.line, 5);
  Lexed d = lex("[a\nb] \"x\ny\"");
  EXPECT_EQ(d.line, 3);
}

TEST(Tlexer, KindDescriptions) {
  EXPECT_EQ(Tlexer::tokenKindDesc(0), "EOF");
  EXPECT_EQ(Tlexer::tokenKindDesc(1), "[]");
  EXPECT_EQ(Tlexer::tokenKindDesc(3), "<<<<<<<<");
  EXPECT_EQ(Tlexer::tokenKindDesc(7), "START_FROM_TP");
  EXPECT_EQ(Tlexer::tokenKindDesc(10), "PATCH_PHP_EACH");
  EXPECT_EQ(Tlexer::tokenKindDesc(385), "BAND");
  EXPECT_THROW(Tlexer::tokenKindDesc(386), Failure);
}
