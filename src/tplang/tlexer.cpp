/*
 * Turns installer source text into tokens, one for each call of initial. The call skips blanks and
 * comments in a loop, picks a branch by the first byte, and falls through to words and then
 * operators when no delimited form fits. The scanner helpers share the caller's buffer: each step
 * marks a token start, moves the cursor, then counts the bytes read, and that order keeps reported
 * positions right. Words go through a keyword table built once, which also tells the fast stage
 * when to give up with Not_found.
 */
#include "tplang/tlexer.hpp"

#include <array>
#include <unordered_map>

#include "core/exn.hpp"

namespace Tlexer {

namespace {

// Indexed by token kind, so the ten names written out must keep the order of the first ten enum
// values; the rest come from the same tokens.def as the enum and follow it by themselves.
constexpr std::array<const char*, KIND_COUNT> kind_names = {
    "EOF", "SOUND", "STRING", "INLINED_FILE", "STRING_REF", "TRANS_REF", "FORCED_STRING_REF",
    "START_FROM_TP", "START_FROM_TPA", "START_FROM_TPP",
#define TP_TOKEN(name) #name,
#include "tplang/tokens.def"
#undef TP_TOKEN
};

// A keyword-table entry. fast_refused: the word is a keyword of only one of
// the two stages, so the fast stage gives up on it.
struct keyword {
  int16_t kind;  // -1: a plain word in the GLR stage
  bool fast_refused;
};

// Keywords that only the GLR stage knows.
constexpr const char* glr_only[] = {
    "ABS", "ACTION_CLEAR_ARRAY", "ACTION_DEFINE_ASSOCIATIVE_ARRAY", "ACTION_GET_STRREF", "ACTION_GET_STRREF_F",
    "ACTION_GET_STRREF_FS", "ACTION_GET_STRREF_S", "ACTION_MATCH", "ACTION_RERAISE", "ACTION_TO_LOWER",
    "ACTION_TO_UPPER", "ACTION_TRY", "ADD_AREA_TYPE", "ADD_SCHOOL", "ADD_SECTYPE", "ALTER_TLK", "ALTER_TLK_LIST",
    "ALTER_TLK_RANGE", "ALWAYS_ASK", "ANY", "APPEND_COL_OUTER", "AT", "AT_INTERACTIVE_UNINSTALL_EXIT",
    "AT_UNINSTALL_EXIT", "BIFF_IS_COMPRESSED", "BUFFER_LENGTH", "BYTE_AT", "CLEAR_ARRAYS", "CLEAR_CODES",
    "CLEAR_EVERYTHING", "CLEAR_INLINED", "COMMA", "COMPRESS_INTO_FILE", "COMPRESS_INTO_VAR",
    "COMPRESS_REPLACE_FILE", "DECOMPILE_AND_PATCH", "DECOMPRESS_BIFF", "DECOMPRESS_INTO_FILE",
    "DECOMPRESS_INTO_VAR", "DECOMPRESS_REPLACE_FILE", "DEFAULT", "DEFINE_ACTION_FUNCTION", "DEFINE_PATCH_FUNCTION",
    "DISABLE_FROM_KEY", "ENGINE_IS", "EVALUATE_BUFFER_SPECIAL", "EXACT", "GET_OFFSET_ARRAY", "GET_OFFSET_ARRAY2",
    "GET_STRREF_F", "GET_STRREF_FS", "GET_STRREF_S", "ID_OF_LABEL", "IF_EXISTING", "INDEX", "INDEX_BUFFER",
    "INSTALL_ORDER", "INT_VAR", "IS_SILENT", "KEEP_CRLF", "LABEL", "LAUNCH_ACTION_FUNCTION",
    "LAUNCH_PATCH_FUNCTION", "LOG", "LONG_AT", "MINUS_MINUS", "MOVE", "NOGLOB", "ON_DISABLE", "ON_MISMATCH",
    "PATCH_FAIL", "PATCH_LOG", "PATCH_MATCH", "PATCH_RERAISE", "PATCH_TRY", "PATCH_WARN", "PLUS_PLUS",
    "QUICK_MENU", "README", "READ_SLONG", "READ_STRREF_F", "READ_STRREF_FS", "READ_STRREF_S", "REBUILD_CRE_FILE",
    "REFACTOR_BAF_TRIGGER", "REFACTOR_D_TRIGGER", "REFACTOR_TRIGGER", "REMOVE_2DA_ROW", "REMOVE_CRE_EFFECTS",
    "REMOVE_CRE_ITEMS", "REMOVE_KNOWN_SPELLS", "REMOVE_MEMORIZED_SPELLS", "RESOLVE_STR_REF", "RET", "RINDEX",
    "RINDEX_BUFFER", "SBYTE_AT", "SET_BG2_PROFICIENCY", "SHORT_AT", "SLONG_AT", "SOURCE_BIFF", "SPRINTF",
    "SSHORT_AT", "STRING_LENGTH", "STR_VAR", "TRA_ENTRY_EXISTS", "UNINSTALL_ORDER", "VERSION", "WARN", "WHEN",
    "WITH", "WRITE_ASCII_LIST",
    // Aliases the fast stage lacks.
    "ADD_GAM_NPC", "DEFINE_FUNCTION_ACTION", "DEFINE_FUNCTION_PATCH", "EVAL", "FILE_IS_IN_COMPRESSED_BIFF",
    "LAF", "LAM", "LAUNCH_FUNCTION_ACTION", "LAUNCH_FUNCTION_PATCH", "LPF", "LPM",
    "PATCH_DEFINE_ASSOCIATIVE_ARRAY", "WRITE_ASCIIL"};
// 112 token names plus 13 aliases; a word added above needs this sum raised. It must also be a
// token name or an alias, since keywords() looks it up with at(), which throws for an absent key.
static_assert(std::size(glr_only) == 112 + 13);

struct alias {
  const char* word;
  int kind;
};
// Other spellings of existing kinds. The spelling is lost in the token: LAF gives
// K_LAUNCH_ACTION_FUNCTION, and tokenKindDesc then answers LAUNCH_ACTION_FUNCTION.
constexpr alias aliases[] = {
    {"ACTION_INCLUDE", K_INCLUDE},
    {"ACTION_REINCLUDE", K_REINCLUDE},
    {"ADD_GAME_NPC", K_PATCH_GAM},
    {"ADD_GAM_NPC", K_PATCH_GAM},
    {"A_B_P", K_APPLY_BCS_PATCH},
    {"BUT_ONLY", K_BUT_ONLY_IF_IT_CHANGES},
    {"CLEAR_ARRAY", K_PATCH_CLEAR_ARRAY},
    {"DEFINE_ARRAY", K_PATCH_DEFINE_ARRAY},
    {"DEFINE_FUNCTION_ACTION", K_DEFINE_ACTION_FUNCTION},
    {"DEFINE_FUNCTION_PATCH", K_DEFINE_PATCH_FUNCTION},
    {"DEFINE_MACRO_ACTION", K_DEFINE_ACTION_MACRO},
    {"DEFINE_MACRO_PATCH", K_DEFINE_PATCH_MACRO},
    {"EVAL", K_EVALUATE_BUFFER},
    {"FILE_IS_IN_COMPRESSED_BIFF", K_FILE_IS_IN_COMPRESSED_BIF},
    {"I_S_I", K_IF_SIZE_IS},
    {"LAF", K_LAUNCH_ACTION_FUNCTION},
    {"LAM", K_LAUNCH_ACTION_MACRO},
    {"LAUNCH_FUNCTION_ACTION", K_LAUNCH_ACTION_FUNCTION},
    {"LAUNCH_FUNCTION_PATCH", K_LAUNCH_PATCH_FUNCTION},
    {"LAUNCH_MACRO_ACTION", K_LAUNCH_ACTION_MACRO},
    {"LAUNCH_MACRO_PATCH", K_LAUNCH_PATCH_MACRO},
    {"LOOKUP_IDS_SYMBOL_OF_INT", K_SET_IDS_SYMBOL_OF_INT},
    {"LPF", K_LAUNCH_PATCH_FUNCTION},
    {"LPM", K_LAUNCH_PATCH_MACRO},
    {"MAKE_BIFF", K_BIFF},
    {"OUTER_INNER_PATCH", K_OUTER_PATCH},
    {"OUTER_INNER_PATCH_SAVE", K_OUTER_PATCH_SAVE},
    {"PATCH_DEFINE_ASSOCIATIVE_ARRAY", K_DEFINE_ASSOCIATIVE_ARRAY},
    {"PHP_EACH", K_PATCH_PHP_EACH},
    {"R_B_B", K_REPLACE_BCS_BLOCK},
    {"R_B_B_RE", K_REPLACE_BCS_BLOCK_REGEXP},
    {"STRING_COMPARE_REGEXP", K_STRING_MATCHES_REGEXP},
    {"STR_CMP", K_STRING_COMPARE},
    {"SUB_COMPONENT", K_SUBCOMPONENT},
    {"WRITE_ASCIIE", K_WRITE_EVALUATED_ASCII},
    {"WRITE_ASCIIL", K_WRITE_ASCII_LIST},
    {"WRITE_ASCIIT", K_WRITE_ASCII_TERMINATED},
    {"WRITE_ASCII_TERMINATE", K_WRITE_ASCII_TERMINATED},
};

using keyword_table = std::unordered_map<std::string_view, keyword>;

// Built on the first call and shared from then on. The keys are views of string literals, so they
// stay valid for the whole run.
const keyword_table& keywords() {
  static const keyword_table table = [] {
    keyword_table t(211);
    // Starts after the first ten kinds, so names such as INLINED_FILE or START_FROM_TP are not
    // entered as keywords by this loop.
    for (int k = K_FIRST_KEYWORD_MINUS_ONE + 1; k < KIND_COUNT; ++k)
      t.emplace(kind_names[static_cast<size_t>(k)], keyword{static_cast<int16_t>(k), false});
    // emplace leaves an existing entry alone, so a token's own name wins over an alias spelled the
    // same.
    for (const alias& a : aliases) t.emplace(a.word, keyword{static_cast<int16_t>(a.kind), false});
    // Has to follow both loops above, because it only flags entries that are already there.
    for (const char* w : glr_only) t.at(w).fast_refused = true;
    // Words the fast stage has as keywords and the GLR stage as plain words.
    t.emplace("EXTEND", keyword{-1, true});
    // With kind -1 the GLR stage gets an ordinary STRING token, while the fast stage throws on the
    // flag before it looks at the kind.
    t.emplace("IF_FILE_EXISTS", keyword{-1, true});
    return t;
  }();
  return table;
}

// Digits start a word too: there is no number token, and 12 comes out as a STRING with the text
// "12". Bytes above 127 start no word, so outside strings and comments they are invalid
// characters.
bool word_start(int c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
// A minus inside a word belongs to it: a-b is one STRING, while a - b is a word, K_MINUS and a
// word.
bool word_char(int c) { return word_start(c) || c == '#' || c == '\'' || c == '-' || c == '.'; }
bool digit(int c) { return c >= '0' && c <= '9'; }

// The text between two delimiters, counted in the position.
struct scanner {
  Util::lexbuf& b;

  // Accepts n more bytes into the current token.
  void take(size_t n) { b.curr_pos += n; }
  // Counts the token in the position and records it for error reports.
  void count() { Util::str_adj(b); }
  // Cuts the token down to its first byte, so that the message shows just that character. Being
  // noreturn, it also ends the switch cases that call it without a break.
  [[noreturn]] void invalid() {
    b.curr_pos = b.start_pos + 1;
    count();
    std::string ch(b.lexeme());
    Util::lex_error("invalid character [" + ch +
                    "]\n HINT: Don't use MS Word to edit your .tp2 files - use a plain-text editor such as "
                    "Notepad++ or gedit instead.");
  }
  // A run of bytes other than `close` ended by `close`; false when there is none.
  bool delimited(char close, size_t from) {
    std::string_view t = b.text();
    // A match right at `from` counts, so ~~ is an empty string. There is no escape for the closing
    // byte, and line feeds may lie in between.
    size_t e = t.find(close, from);
    if (e == std::string_view::npos) return false;
    b.curr_pos = e + 1;
    return true;
  }
  // The number after #, ! or @: an optional minus and digits; false when no
  // digit follows.
  bool reference(token& tok, int kind) {
    size_t i = b.curr_pos + 1;
    std::string_view t = b.text();
    bool neg = i < t.size() && t[i] == '-';
    size_t d = neg ? i + 1 : i;
    size_t e = d;
    while (e < t.size() && digit(static_cast<unsigned char>(t[e]))) ++e;
    // The cursor has not moved yet, so after a false answer the caller can still try the same
    // place as an operator, as it does for "!=".
    if (e == d) return false;
    b.curr_pos = e;
    count();
    int64_t v = 0;
    for (size_t k = d; k < e; ++k) {
      v = v * 10 + (t[k] - '0');
      // Checked at each digit, so v cannot overflow however long the number is. 2147483648 has to
      // pass here because -2147483648 is a valid reference; without the minus, the INT32_MAX test
      // below rejects it.
      if (v > 2147483648LL) Util::lex_error("reference number out of range");
    }
    if (neg) v = -v;
    if (v > INT32_MAX) Util::lex_error("reference number out of range");
    tok.kind = kind;
    tok.num = static_cast<int32_t>(v);
    return true;
  }

  // Nested block comments; the opening "/*" is read.
  void comment() {
    int depth = 1;
    std::string_view t = b.text();
    while (depth > 0) {
      // Each step is a token of its own, so count() adds only the bytes just taken and not the
      // comment from its start again.
      b.start_token();
      if (b.curr_pos >= t.size()) Util::lex_error("unterminated comment");
      char c = t[b.curr_pos];
      if (c == '*' && b.peek(1) == '/') {
        take(2);
        --depth;
      } else if (c == '/' && b.peek(1) == '*') {
        take(2);
        ++depth;
      } else if (c == '\n') {
        take(1);
        Util::newline();
        b.new_line();
        // Util::newline() has already moved the position, so the count() below must be skipped.
        continue;
      } else {
        take(1);
      }
      count();
    }
  }

  // A line comment: everything up to the line feed, which is counted.
  void endline() {
    std::string_view t = b.text();
    size_t e = t.find('\n', b.curr_pos);
    b.start_token();
    // A comment on the last line may end with the text, without a line feed; this is no error,
    // unlike an open block comment.
    if (e == std::string_view::npos) {
      b.curr_pos = t.size();
      count();
      return;
    }
    b.curr_pos = e;
    count();
    b.start_token();
    take(1);
    Util::newline();
    b.new_line();
  }

  // Tells the buffer of each line feed inside a token that spans lines. new_line() is called with
  // the cursor just past the line feed, so the cursor is moved there for the call and then put
  // back.
  void count_lines_of_lexeme() {
    for (size_t i = b.start_pos; i < b.curr_pos; ++i)
      if (b.text()[i] == '\n') {
        size_t keep = b.curr_pos;
        b.curr_pos = i + 1;
        b.new_line();
        b.curr_pos = keep;
      }
  }
};

std::string trim_sound(std::string_view s) {
  // Stops at one character, so a text of spaces alone shrinks to a single space and not to
  // nothing: "[   ]" gives " ". Only spaces go; tabs and line feeds stay.
  while (s.size() >= 2) {
    if (s.front() == ' ') s.remove_prefix(1);
    else if (s.back() == ' ') s.remove_suffix(1);
    else break;
  }
  return std::string(s);
}

struct op {
  const char* text;
  int kind;
};
// Longest first among those sharing a first character.
constexpr op operators[] = {
    {"^^=", K_BXOR_EQUALS}, {"<<=", K_BLSL_EQUALS}, {">>=", K_BLSR_EQUALS}, {"!=", K_NOTEQUALS},
    {"^^", K_BXOR},         {"<=", K_LTE},          {"**", K_TIMESTIMES},   {"*=", K_TIMES_EQUALS},
    {"+=", K_PLUS_EQUALS},  {"||", K_OR},           {"&&", K_AND},          {"|=", K_OR_EQUALS},
    {"=>", K_EQUALSGREATER}, {"==", K_EQUALSEQUALS}, {">=", K_GTE},         {"--", K_MINUS_MINUS},
    {"-=", K_MINUS_EQUALS}, {"&=", K_AND_EQUALS},   {"++", K_PLUS_PLUS},    {"/=", K_DIVIDE_EQUALS},
    {">>", K_BLSR},         {"<<", K_BLSL},         {";", K_SEMICOLON},     {"&", K_BAND},
    {"/", K_DIVIDE},        {"^", K_STRING_CONCAT}, {"+", K_PLUS},          {"=", K_EQUALS},
    {"|", K_BOR},           {"!", K_NOT},           {"?", K_QUESTION},      {")", K_RPAREN},
    {"(", K_LPAREN},        {"<", K_LT},            {"$", K_DOLLARS},       {":", K_COLON},
    {"*", K_TIMES},         {">", K_GT},            {",", K_COMMA},         {"-", K_MINUS},
    {"`", K_BNOT},
};
static_assert(std::size(operators) == 41);

// The operator at the current place, or nullptr.
const op* match_operator(const Util::lexbuf& b, bool fast) {
  // The caller must have checked that the cursor is before the end of the text, since rest[0] is
  // read below.
  std::string_view rest = b.text().substr(b.curr_pos);
  for (const op& o : operators) {
    if (o.text[0] != rest[0]) continue;
    std::string_view t = o.text;
    if (rest.substr(0, t.size()) != t) continue;
    // In the fast stage the search goes on past "++" and finds "+", so two K_PLUS tokens result. A
    // comma has no shorter match, so it ends as nullptr and an invalid character.
    if (fast && (o.kind == K_COMMA || o.kind == K_PLUS_PLUS || o.kind == K_MINUS_MINUS)) continue;
    return &o;
  }
  return nullptr;
}

}  // namespace

// Returns one token or throws. When Not_found is thrown the word has already been counted, so the
// buffer and the position stand after it, not where the call began.
token initial(Util::lexbuf& b, bool fast) {
  scanner s{b};
  token tok;
  std::string_view t = b.text();
  for (;;) {
    b.start_token();
    if (b.curr_pos >= t.size()) {
      tok.kind = EOF_;
      return tok;
    }
    const int c = static_cast<unsigned char>(t[b.curr_pos]);
    switch (c) {
      case ' ':
      case '\r':
      case '\f':
        s.take(1);
        s.count();
        continue;
      case '\t':
        s.take(1);
        // Tabs and line feeds have their own position calls, which replace count() here.
        Util::tab();
        continue;
      case '\n':
        s.take(1);
        Util::newline();
        b.new_line();
        continue;
      case '/':
        if (b.peek(1) == '*') {
          s.take(2);
          s.count();
          s.comment();
          continue;
        }
        if (b.peek(1) == '/') {
          s.take(2);
          s.count();
          s.endline();
          continue;
        }
        break;
      case '[':
        if (s.delimited(']', b.curr_pos + 1)) {
          s.count();
          s.count_lines_of_lexeme();
          tok.kind = SOUND;
          tok.text = trim_sound(t.substr(b.start_pos + 1, b.curr_pos - b.start_pos - 2));
          return tok;
        }
        s.invalid();
      case '~':
        // Tested before the single tilde, which would read the first two as an empty string. In
        // ~~~~~a~b~~~~~ the closing run is at offset 8, so the text is the 3 bytes from offset 5,
        // "a~b".
        if (t.substr(b.curr_pos, 5) == "~~~~~") {
          size_t e = t.find("~~~~~", b.curr_pos + 5);
          if (e == std::string_view::npos) {
            b.curr_pos = t.size();
            s.count();
            s.count_lines_of_lexeme();
            Util::lex_error("unterminated ~~~~~ string");
          }
          b.curr_pos = e + 5;
          s.count();
          s.count_lines_of_lexeme();
          tok.kind = STRING;
          tok.text = std::string(t.substr(b.start_pos + 5, e - b.start_pos - 5));
          return tok;
        }
        [[fallthrough]];
      case '"':
      case '%':
        if (s.delimited(static_cast<char>(c), b.curr_pos + 1)) {
          s.count();
          s.count_lines_of_lexeme();
          tok.kind = STRING;
          tok.text = std::string(t.substr(b.start_pos + 1, b.curr_pos - b.start_pos - 2));
          return tok;
        }
        s.invalid();
      case '#':
        if (s.reference(tok, STRING_REF)) return tok;
        s.invalid();
      case '@':
        if (s.reference(tok, TRANS_REF)) return tok;
        s.invalid();
      case '!':
        if (s.reference(tok, FORCED_STRING_REF)) return tok;
        // Unlike # and @, a "!" without a number is still an operator, so "!=" and "!" are left to
        // match_operator. "!5" is a forced reference, but "! 5" is K_NOT and a word.
        break;
      case '<':
        if (t.substr(b.curr_pos, 8) == "<<<<<<<<") {
          size_t e = t.find('\n', b.curr_pos + 8);
          // Without a line feed after the marker there is no header line, and the characters are
          // read as operators instead.
          if (e != std::string_view::npos) {
            size_t n = b.curr_pos + 8;
            while (n < e && t[n] == ' ') ++n;
            // Drops the carriage return of a CRLF header from the name. For "<<<<<<<< a.txt",
            // CRLF, "hi", LF and the closing marker, the name is "a.txt" and the text is "hi" with
            // its line feed.
            size_t ne = (e > n && t[e - 1] == '\r') ? e - 1 : e;
            tok.name = std::string(t.substr(n, ne - n));
            b.curr_pos = e + 1;
            s.count();
            b.new_line();
            size_t close = t.find(">>>>>>>>", b.curr_pos);
            size_t body = b.curr_pos;
            // The header is already counted, so the body starts a new token; otherwise its bytes
            // would be counted twice.
            b.start_token();
            if (close == std::string_view::npos) {
              b.curr_pos = t.size();
              s.count();
              s.count_lines_of_lexeme();
              Util::lex_error("unterminated inlined file");
            }
            b.curr_pos = close + 8;
            s.count();
            s.count_lines_of_lexeme();
            tok.kind = INLINED_FILE;
            tok.text = std::string(t.substr(body, close - body));
            return tok;
          }
        }
        break;
      default:
        break;
    }
    if (word_start(c)) {
      size_t e = b.curr_pos + 1;
      while (e < t.size() && word_char(static_cast<unsigned char>(t[e]))) ++e;
      b.curr_pos = e;
      s.count();
      std::string_view w = b.lexeme();
      // Keywords are upper case: a word with a lower-case letter is a plain one.
      bool may_be_keyword = true;
      for (char ch : w)
        if (ch >= 'a' && ch <= 'z') {
          may_be_keyword = false;
          break;
        }
      if (may_be_keyword) {
        const keyword_table& kw = keywords();
        if (auto it = kw.find(w); it != kw.end()) {
          // Must come before the kind test: the entries with kind -1 also have to stop the fast
          // stage.
          if (fast && it->second.fast_refused) throw Not_found();
          if (it->second.kind >= 0) {
            tok.kind = it->second.kind;
            return tok;
          }
        }
      }
      tok.kind = STRING;
      tok.text = std::string(w);
      return tok;
    }
    if (const op* o = match_operator(b, fast)) {
      s.take(std::string_view(o->text).size());
      s.count();
      tok.kind = o->kind;
      return tok;
    }
    // Reached when the byte starts no token of this stage, such as a comma in fast mode.
    s.invalid();
  }
}

int tokenKind(const token& t) { return t.kind; }

// For messages: the first seven kinds are shown as end of file or by their delimiters, the others
// by their token names.
std::string tokenKindDesc(int kind) {
  switch (kind) {
    case EOF_: return "EOF";
    case SOUND: return "[]";
    case STRING: return "~~";
    case INLINED_FILE: return "<<<<<<<<";
    case STRING_REF: return "#";
    case TRANS_REF: return "@";
    case FORCED_STRING_REF: return "!";
    default: break;
  }
  // Guards the array index below; a negative kind would become a huge one in the cast.
  if (kind < 0 || kind >= KIND_COUNT) throw Failure("bad token kind");
  return kind_names[static_cast<size_t>(kind)];
}

// Gives the raw source, delimiters included, unlike token.text. After an inlined file it holds the
// body and closing marker but not the header, which was a token of its own.
std::string string_of(const Util::lexbuf& buf) { return std::string(buf.lexeme()); }

}  // namespace Tlexer
