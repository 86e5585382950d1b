/*
 * Turns D source text into the tokens the parser works on. A call to lex() enters a loop that
 * marks a token start, looks at one character and either skips blanks and comments or returns a
 * token. Words go through the keyword table and become plain strings when it has no entry for
 * them, while text between delimiters bypasses the table. The scanning helpers move the buffer's
 * read position, and the parse context's line and column are brought up to date once a token or
 * comment has been consumed, so a new branch has to do both.
 */
#include "dialogue/dlexer.hpp"

#include <fmt/printf.h>

#include <array>
#include <charconv>
#include <string>
#include <unordered_map>

#include "core/files.hpp"

namespace Dlexer {

using namespace Dparser;

// The match is exact, so a word in lower case is not a keyword and reaches the parser as a string.
// Several spellings may share one token: CHAIN and CHAIN3 both give T_CHAIN3, and EXTEND means
// EXTEND_BOTTOM.
int keyword(std::string_view w) {
  // Built on the first call and kept for the rest of the run. The keys are views of string
  // literals, which live as long as the program.
  static const std::unordered_map<std::string_view, int> table = [] {
    std::unordered_map<std::string_view, int> t(211);
    const std::pair<std::string_view, int> rows[] = {
        {"ADD_STATE_TRIGGER", T_ADD_STATE_TRIGGER},
        {"ADD_TRANS_ACTION", T_ADD_TRANS_ACTION},
        {"ADD_TRANS_TRIGGER", T_ADD_TRANS_TRIGGER},
        {"ALTER_TRANS", T_ALTER_TRANS},
        {"APPEND", T_APPEND},
        {"APPENDI", T_APPENDI},
        {"APPEND_EARLY", T_APPEND_EARLY},
        {"AT", T_AT},
        {"A_S_T", T_ADD_STATE_TRIGGER},
        {"A_T_T", T_ADD_TRANS_TRIGGER},
        {"BEGIN", T_BEGIN},
        {"BRANCH", T_BRANCH},
        {"CHAIN", T_CHAIN3},
        {"CHAIN2", T_CHAIN2},
        {"CHAIN3", T_CHAIN3},
        {"COPY_TRANS", T_COPY_TRANS},
        {"COPY_TRANS_LATE", T_COPY_TRANS_LATE},
        {"DO", T_DO},
        {"END", T_END},
        {"EXTEND", T_EXTEND_BOTTOM},
        {"EXTEND_BOTTOM", T_EXTEND_BOTTOM},
        {"EXTEND_BOTTOM_REGEXP", T_EXTEND_BOTTOM_REGEXP},
        {"EXTEND_TOP", T_EXTEND_TOP},
        {"EXTEND_TOP_REGEXP", T_EXTEND_TOP_REGEXP},
        {"EXTERN", T_EXTERN},
        {"EXIT", T_EXIT},
        {"FLAGS", T_FLAGS},
        {"GOTO", T_GOTO},
        {"IF", T_IF},
        {"IF_FILE_EXISTS", T_IF_FILE_EXISTS},
        {"INTERJECT", T_INTERJECT},
        {"INTERJECT_COPY_TRANS", T_INTERJECT_COPY_TRANS},
        {"INTERJECT_COPY_TRANS2", T_INTERJECT_COPY_TRANS2},
        {"INTERJECT_COPY_TRANS3", T_INTERJECT_COPY_TRANS3},
        {"INTERJECT_COPY_TRANS4", T_INTERJECT_COPY_TRANS4},
        {"I_C_T", T_INTERJECT_COPY_TRANS},
        {"I_C_T2", T_INTERJECT_COPY_TRANS2},
        {"I_C_T3", T_INTERJECT_COPY_TRANS3},
        {"I_C_T4", T_INTERJECT_COPY_TRANS4},
        {"JOURNAL", T_JOURNAL},
        {"REPLACE", T_REPLACE},
        {"REPLACE_ACTION_TEXT", T_REPLACE_ACTION_TEXT},
        {"REPLACE_ACTION_TEXT_PROCESS", T_REPLACE_ACTION_TEXT_PROCESS},
        {"REPLACE_ACTION_TEXT_PROCESS_REGEXP", T_REPLACE_ACTION_TEXT_PROCESS_REGEXP},
        {"REPLACE_ACTION_TEXT_REGEXP", T_REPLACE_ACTION_TEXT_REGEXP},
        {"REPLACE_SAY", T_REPLACE_SAY},
        {"REPLACE_STATE_TRIGGER", T_REPLACE_STATE_TRIGGER},
        {"REPLACE_TRIGGER_TEXT", T_REPLACE_TRIGGER_TEXT},
        {"REPLACE_TRIGGER_TEXT_REGEXP", T_REPLACE_TRIGGER_TEXT_REGEXP},
        {"REPLACE_TRANS_ACTION", T_REPLACE_TRANS_ACTION},
        {"REPLACE_TRANS_TRIGGER", T_REPLACE_TRANS_TRIGGER},
        {"REPLY", T_REPLY},
        {"R_A_T", T_REPLACE_ACTION_TEXT},
        {"R_A_T_P_R", T_REPLACE_ACTION_TEXT_PROCESS_REGEXP},
        {"R_S_T", T_REPLACE_STATE_TRIGGER},
        {"R_T_T", T_REPLACE_TRIGGER_TEXT},
        {"SAFE", T_SAFE},
        {"SAY", T_SAY},
        {"SET_WEIGHT", T_SET_WEIGHT},
        {"SOLVED_JOURNAL", T_SOLVED_JOURNAL},
        {"THEN", T_THEN},
        {"UNLESS", T_UNLESS},
        {"UNSOLVED_JOURNAL", T_UNSOLVED_JOURNAL},
        {"WEIGHT", T_WEIGHT},
    };
    // emplace leaves an existing entry alone, so if a word were listed twice the first row would
    // win.
    for (const auto& [w, k] : rows) t.emplace(w, k);
    return t;
  }();
  auto it = table.find(w);
  return it == table.end() ? -1 : it->second;
}

namespace {

// Digits may start a word, so a bare 12 is lexed as the string "12"; numeric tokens need a leading
// #, ! or @. The parameter is an int because peek() gives a negative value at the end of input,
// which matches none of the ranges.
bool is_word_start(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// The extra characters may continue a word but not begin one: a#b.c-d is a single word, while #12
// goes to number_token.
bool is_word_char(int c) { return is_word_start(c) || c == '#' || c == '.' || c == '-'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

token simple(int kind) { return token{kind, value{}}; }

}  // namespace

// The file name is held as a view, so the characters it refers to must outlive the lexer.
lexer::lexer(Util::lexbuf& buf) : b_(buf), fname_(Util::the_context().file) {}

// Uses the line saved when the token began, because a string that spans lines has moved the
// context's line on by the time the parser asks.
Parsing::position lexer::start_pos() const {
  return {fname_, start_line_, static_cast<int>(b_.bol), static_cast<int>(b_.start_pos)};
}
Parsing::position lexer::curr_pos() const {
  return {fname_, Util::the_context().line, static_cast<int>(b_.bol), static_cast<int>(b_.curr_pos)};
}

token lexer::lex() { return next(); }

void lexer::skip_comment() {
  // After "/*": nested comments must be closed first.
  int depth = 1;
  while (depth > 0) {
    int c = b_.peek();
    if (c < 0) Util::lex_error("unterminated comment");
    if (c == '*' && b_.peek(1) == '/') {
      b_.curr_pos += 2;
      --depth;
    } else if (c == '/' && b_.peek(1) == '*') {
      b_.curr_pos += 2;
      ++depth;
    } else {
      ++b_.curr_pos;
      if (c == '\n') b_.new_line();
    }
  }
}

// The newline is consumed with the comment, so next() does not meet it again. A comment on the
// last line may end at the end of input without an error.
void lexer::skip_line() {
  while (b_.peek() >= 0 && b_.peek() != '\n') ++b_.curr_pos;
  if (b_.peek() == '\n') {
    ++b_.curr_pos;
    b_.new_line();
  }
}

token lexer::widestring() {
  // After "~~~~~".
  std::string text;
  text.reserve(255);
  for (;;) {
    int c = b_.peek();
    if (c < 0) Util::lex_error("unterminated ~~~~~ string");
    // Fewer than five tildes in a row are ordinary text: a~~b followed by the closing five yields
    // a~~b. This is how text containing a tilde can be quoted.
    if (c == '~' && b_.peek(1) == '~' && b_.peek(2) == '~' && b_.peek(3) == '~' && b_.peek(4) == '~') {
      b_.curr_pos += 5;
      return make_STRING(std::move(text));
    }
    ++b_.curr_pos;
    if (c == '\n') b_.new_line();
    text.push_back(static_cast<char>(c));
  }
}

// The caller has already seen a digit, or a minus sign and a digit, so there is at least one digit
// to convert. Reading stops at the first other character: #12ab gives the reference 12 and then
// the word ab.
token lexer::number_token(int kind) {
  // After "#", "!" or "@": an optional "-" and digits.
  const size_t from = b_.curr_pos;
  if (b_.peek() == '-') ++b_.curr_pos;
  while (is_digit(b_.peek())) ++b_.curr_pos;
  std::string_view digits = b_.text().substr(from, b_.curr_pos - from);
  int32_t v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // from_chars reports a value outside 32 bits through ec, so #2147483648 throws while #2147483647
  // is accepted.
  if (ec != std::errc() || p != digits.data() + digits.size()) throw Failure("int_of_string");
  Util::str_adj(b_);
  if (kind == T_STRING_REF) return make_STRING_REF(v);
  if (kind == T_TRANS_REF) return make_TRANS_REF(v);
  return make_FORCED_STRING_REF(v);
}

token lexer::next() {
  for (;;) {
    b_.start_token();
    // Saved on each pass, after any blanks and comments already skipped, so that the start
    // position belongs to the token and not to the space before it.
    start_line_ = Util::the_context().line;
    const int c = b_.peek();
    if (c < 0) return simple(T_EOF);
    const int c1 = b_.peek(1);
    switch (c) {
      case ' ':
      case '\r':
      case '\f':
        ++b_.curr_pos;
        Util::str_adj(b_);
        continue;
      case '\t':
        ++b_.curr_pos;
        Util::tab();
        continue;
      case '\n':
        ++b_.curr_pos;
        b_.new_line();
        Util::newline();
        continue;
      case '/':
        if (c1 == '*') {
          b_.curr_pos += 2;
          skip_comment();
          Util::str_adj(b_);
          continue;
        }
        if (c1 == '/') {
          skip_line();
          Util::str_adj(b_);
          continue;
        }
        // A lone slash leaves the switch and ends in the invalid character error below, as do the
        // other break statements here.
        break;
      case '=':
        if (c1 == '=') {
          b_.curr_pos += 2;
          Util::str_adj(b_);
          return simple(T_EQUALSEQUALS);
        }
        ++b_.curr_pos;
        Util::str_adj(b_);
        return simple(T_EQUALS);
      case '+':
        ++b_.curr_pos;
        Util::str_adj(b_);
        return simple(T_PLUS);
      case '^':
        ++b_.curr_pos;
        Util::str_adj(b_);
        return simple(T_STRING_CONCAT);
      case '(':
        ++b_.curr_pos;
        Util::str_adj(b_);
        return simple(T_LPAREN);
      case ')':
        ++b_.curr_pos;
        Util::str_adj(b_);
        return simple(T_RPAREN);
      case '[': {
        // The bracketed text is taken up to the first closing bracket and may cross lines. Without
        // a closing bracket the opening one is reported as an invalid character.
        const size_t close = b_.text().find(']', b_.curr_pos + 1);
        if (close == std::string_view::npos) break;
        std::string_view inner = b_.text().substr(b_.curr_pos + 1, close - b_.curr_pos - 1);
        b_.curr_pos = close + 1;
        Util::str_adj(b_);
        return make_SOUND(Util::remove_trailing_space(inner));
      }
      case '~':
        // This test has to come before the plain string case, which would read five tildes as two
        // empty strings and the start of a third. Four tildes do give two empty strings.
        if (c1 == '~' && b_.peek(2) == '~' && b_.peek(3) == '~' && b_.peek(4) == '~') {
          b_.curr_pos += 5;
          token t = widestring();
          Util::str_adj(b_);
          return t;
        }
        [[fallthrough]];
      case '"':
      case '%': {
        // A string ends at the next copy of the character that opened it, and there are no
        // escapes. "a~b" therefore keeps its tilde, and ~IF~ is a string although the bare word IF
        // is a keyword.
        const size_t close = b_.text().find(static_cast<char>(c), b_.curr_pos + 1);
        if (close == std::string_view::npos) break;
        std::string text(b_.text().substr(b_.curr_pos + 1, close - b_.curr_pos - 1));
        b_.curr_pos = close + 1;
        Util::str_adj(b_);
        return make_STRING(std::move(text));
      }
      case '#':
      case '!':
      case '@':
        // Looks ahead past an optional minus sign before consuming the mark, so a # that no number
        // follows is still the current character when the error is raised.
        if (is_digit(c1) || (c1 == '-' && is_digit(b_.peek(2)))) {
          ++b_.curr_pos;
          return number_token(c == '#' ? T_STRING_REF : c == '@' ? T_TRANS_REF : T_FORCED_STRING_REF);
        }
        break;
      default:
        if (is_word_start(c)) {
          ++b_.curr_pos;
          while (is_word_char(b_.peek())) ++b_.curr_pos;
          Util::str_adj(b_);
          std::string_view w = b_.lexeme();
          // The lookup is made on the complete word, so APPENDIX is a string and not APPEND with
          // something after it.
          int k = keyword(w);
          if (k >= 0) return simple(k);
          return make_STRING(std::string(w));
        }
        break;
    }
    // The character is consumed first, so that the current lexeme covers it when the error is
    // reported.
    ++b_.curr_pos;
    Util::str_adj(b_);
    Util::lex_error(fmt::sprintf("invalid character [%c]", static_cast<char>(c)));
  }
}

}  // namespace Dlexer
