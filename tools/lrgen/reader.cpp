// Reading a grammar file: declarations, "%%", rules, optionally "%%" and
// code copied after the generated parser.
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "grammar.hpp"

namespace lrgen {

namespace {

// Cursor over the whole grammar text held in src. The helpers consume characters from pos and
// leave it just past what they read, so read_grammar can call them one after another. All of them
// move through advance(), which keeps line in step with pos; changing pos directly would make
// later messages name the wrong line.
struct reader {
  std::string path;
  std::string src;
  size_t pos = 0;
  int line = 1;

  // An at of 0 means the current line. Callers pass a saved line when the cursor has already moved
  // on, as with an unterminated comment, which is noticed at the end of the file but reported
  // where it opened. Since this does not return, code_block() can end in a call to it without a
  // return value.
  [[noreturn]] void fail(const std::string& msg, int at = 0) const {
    throw error(path + ":" + std::to_string(at ? at : line) + ": " + msg);
  }

  bool eof() const { return pos >= src.size(); }
  // Past the end this gives '\0' instead of reading outside src, so two-character tests such as
  // peek() == '/' && peek(1) == '*' need no bounds check of their own.
  char peek(size_t k = 0) const { return pos + k < src.size() ? src[pos + k] : '\0'; }
  void advance() {
    if (src[pos] == '\n') ++line;
    ++pos;
  }

  // Skips blanks and both kinds of comment. It loops because a comment may be followed by more
  // blanks or another comment, and stops at the first character that is neither, or at the end.
  void skip_space() {
    for (;;) {
      while (!eof() && std::isspace(static_cast<unsigned char>(peek()))) advance();
      if (peek() == '/' && peek(1) == '/') {
        while (!eof() && peek() != '\n') advance();
      } else if (peek() == '/' && peek(1) == '*') {
        int start = line;
        advance();
        advance();
        while (!eof() && !(peek() == '*' && peek(1) == '/')) advance();
        if (eof()) fail("unterminated comment", start);
        advance();
        advance();
      } else {
        return;
      }
    }
  }

  // The cast matters: the <cctype> functions are undefined for negative values, which a plain char
  // can hold for bytes above 127.
  static bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
  static bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  // Does not check the first character, so callers test ident_start() beforehand; without that
  // test the result could be empty or begin with a digit.
  std::string ident() {
    size_t b = pos;
    while (!eof() && ident_char(peek())) advance();
    return src.substr(b, pos - b);
  }

  // A C++ name that may be qualified (A::b).
  std::string qualified_name() {
    // Blanks are skipped before the name but not inside it: "A::b" is read whole, while "A :: b"
    // ends after "A". A leading "::" is kept.
    skip_space();
    if (!ident_start(peek()) && !(peek() == ':' && peek(1) == ':')) fail("a name is expected here");
    std::string s;
    for (;;) {
      if (peek() == ':' && peek(1) == ':') {
        s += "::";
        advance();
        advance();
      } else if (ident_start(peek())) {
        s += ident();
      } else {
        break;
      }
    }
    return s;
  }

  // "%word" after the percent sign.
  std::string directive() {
    size_t b = pos;
    while (!eof() && (ident_char(peek()) || peek() == '-')) advance();
    return src.substr(b, pos - b);
  }

  // Text between balanced angle brackets, without them.
  std::string type_tag() {
    int start = line;
    advance();  // '<'
    // Nested brackets are counted, so for <std::vector<int>> the depth goes 1, 2, 1, 0 and the
    // result is std::vector<int>. A type must end on the line it starts on.
    int depth = 1;
    size_t b = pos;
    while (!eof()) {
      char c = peek();
      if (c == '<') ++depth;
      if (c == '>' && --depth == 0) break;
      if (c == '\n') fail("unterminated type", start);
      advance();
    }
    if (eof()) fail("unterminated type", start);
    std::string t = src.substr(b, pos - b);
    advance();
    // Normalise blanks so that one type spelled twice is one type.
    std::string out;
    // A run of blanks is only remembered, and written as one space when another character follows.
    // Leading and trailing blanks therefore vanish: " unsigned   int " becomes "unsigned int".
    bool blank = false;
    for (char c : t) {
      if (std::isspace(static_cast<unsigned char>(c))) {
        blank = true;
        continue;
      }
      if (blank && !out.empty()) out += ' ';
      blank = false;
      out += c;
    }
    if (out.empty()) fail("empty type");
    return out;
  }

  // Called on the opening quote q, and leaves the cursor after the closing one. A backslash is
  // skipped together with the character behind it, so in '\'' the middle quote does not end the
  // literal. The second eof() test covers a backslash that is the last character of the file.
  void skip_quoted(char q) {
    int start = line;
    advance();
    while (!eof() && peek() != q) {
      if (peek() == '\\') advance();
      if (!eof()) advance();
    }
    if (eof()) fail("unterminated literal in code", start);
    advance();
  }

  // C++ code between balanced braces, without the outer braces.
  std::string code_block() {
    int start = line;
    advance();  // '{'
    size_t b = pos;
    // Only braces that are code count towards depth. Literals and comments are stepped over first,
    // so a "}" in a string or after // does not close the block. For { if (x) { y(); } } the depth
    // goes 1, 2, 1, 0 and the inner text is returned with its blanks.
    int depth = 1;
    while (!eof()) {
      char c = peek();
      if (c == '"' || c == '\'') {
        // A digit separator (1'000) is not a character literal.
        if (c == '\'' && digit_separator_at(src, pos)) {
          advance();
          continue;
        }
        skip_quoted(c);
        continue;
      }
      if (c == '/' && peek(1) == '/') {
        while (!eof() && peek() != '\n') advance();
        continue;
      }
      if (c == '/' && peek(1) == '*') {
        advance();
        advance();
        while (!eof() && !(peek() == '*' && peek(1) == '/')) advance();
        if (eof()) break;
        advance();
        advance();
        continue;
      }
      if (c == '{') ++depth;
      if (c == '}' && --depth == 0) {
        std::string s = src.substr(b, pos - b);
        advance();
        return s;
      }
      advance();
    }
    fail("unterminated code block", start);
  }

  // Verbatim text up to "%}".
  std::string verbatim(int& first_line) {
    int start = line;
    // Set before any text is consumed, so it is the line on which the "%{" stands, even when the
    // code itself begins on the next one.
    first_line = line;
    size_t b = pos;
    while (!eof() && !(peek() == '%' && peek(1) == '}')) advance();
    if (eof()) fail("missing %}", start);
    std::string s = src.substr(b, pos - b);
    advance();
    advance();
    return s;
  }

  // Reads an unsigned decimal number; a sign is refused. The limit is checked after each digit, so
  // v cannot overflow however many digits follow; 1000000 itself is accepted.
  int number() {
    skip_space();
    if (!std::isdigit(static_cast<unsigned char>(peek()))) fail("a number is expected here");
    long v = 0;
    while (std::isdigit(static_cast<unsigned char>(peek()))) {
      v = v * 10 + (peek() - '0');
      if (v > 1000000) fail("number too large");
      advance();
    }
    return static_cast<int>(v);
  }
};

}  // namespace

// Reads the declarations, then the rules, and throws at the first fault, so a returned
// grammar_file has passed every check here. Names on right-hand sides are not checked against the
// declared tokens or the rules at this stage.
grammar_file read_grammar(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw error(path + ": cannot open the grammar file");
  std::ostringstream ss;
  ss << in.rdbuf();
  reader r;
  r.path = path;
  r.src = ss.str();
  grammar_file gf;
  gf.path = path;

  std::set<std::string> token_names;
  int prec_level = 0;
  // Finds or adds a token. A type may be supplied later: after "%token NUM", "%left <int> NUM"
  // gives it the type int, and a mention without a type leaves the earlier one alone. The
  // reference points into gf.tokens, so use it before adding another token.
  auto declare_token = [&](const std::string& name, const std::string& type, int line) -> token_decl& {
    if (name == "error") r.fail("\"error\" is the error token and cannot be declared", line);
    for (auto& t : gf.tokens)
      if (t.name == name) {
        if (!type.empty() && t.type.empty()) t.type = type;
        else if (!type.empty() && t.type != type) r.fail("token " + name + " declared with two types", line);
        return t;
      }
    gf.tokens.push_back({name, type, 0, assoc::none, line});
    token_names.insert(name);
    return gf.tokens.back();
  };

  // Declarations.
  for (;;) {
    r.skip_space();
    if (r.eof()) r.fail("missing %% before the rules");
    if (r.peek() != '%') r.fail("a declaration is expected here");
    r.advance();
    if (r.peek() == '%') {
      r.advance();
      break;
    }
    if (r.peek() == '{') {
      r.advance();
      int l;
      gf.prologue += r.verbatim(l);
      // Several blocks are joined in order, but the line of the first is kept; 0 stands for not
      // yet set.
      if (!gf.prologue_line) gf.prologue_line = l;
      continue;
    }
    int dline = r.line;
    std::string d = r.directive();
    // The brace must follow the word directly. With a blank between them no branch matches and the
    // declaration is reported as unknown.
    if (d == "header" && r.peek() == '{') {
      r.advance();
      int l;
      gf.header_code += r.verbatim(l);
      if (!gf.header_line) gf.header_line = l;
    } else if (d == "namespace") {
      gf.ns = r.qualified_name();
    } else if (d == "error-function") {
      gf.error_function = r.qualified_name();
    } else if (d == "eof") {
      r.skip_space();
      int nline = r.line;
      if (!reader::ident_start(r.peek())) r.fail("%eof needs a token");
      gf.eof_token = r.ident();
      // Looks at the tokens seen so far, so %eof has to come after the declaration of its token.
      if (!token_names.count(gf.eof_token)) r.fail("%eof names an undeclared token " + gf.eof_token, nline);
      for (auto& t : gf.tokens)
        if (t.name == gf.eof_token && !t.type.empty()) r.fail("the %eof token carries no value", nline);
    } else if (d == "expect") {
      gf.expect_sr = r.number();
    } else if (d == "expect-rr") {
      gf.expect_rr = r.number();
    } else if (d == "expect-size") {
      gf.expect_terms = r.number();
      gf.expect_nonterms = r.number();
      gf.expect_prods = r.number();
    } else if (d == "max-rhs") {
      gf.max_rhs = r.number();
    } else if (d == "token" || d == "left" || d == "right" || d == "nonassoc" || d == "type" ||
               d == "start") {
      std::string type;
      r.skip_space();
      if (r.peek() == '<') type = r.type_tag();
      if (d == "type" && type.empty()) r.fail("%type needs a <type>", dline);
      if (d == "start" && !type.empty()) r.fail("%start takes no type", dline);
      assoc as = d == "left" ? assoc::left : d == "right" ? assoc::right
                 : d == "nonassoc" ? assoc::nonassoc : assoc::none;
      // One level per line, not per name: after "%left PLUS MINUS" and "%left STAR", PLUS and
      // MINUS have level 1 and STAR has 2. Levels start at 1 because a prec of 0 means that none
      // was given, which the check for a repeated precedence relies on.
      if (as != assoc::none) ++prec_level;
      int count = 0;
      for (;;) {
        r.skip_space();
        // The list may run over several lines and ends at the first character that cannot start a
        // name. Unless that is the next '%', the outer loop rejects it.
        if (!reader::ident_start(r.peek())) break;
        int nline = r.line;
        std::string name = r.ident();
        ++count;
        if (d == "type") {
          if (token_names.count(name)) r.fail(name + " is a token; give its type in %token", nline);
          if (gf.nt_types.count(name) && gf.nt_types[name] != type)
            r.fail("nonterminal " + name + " declared with two types", nline);
          gf.nt_types[name] = type;
        } else if (d == "start") {
          for (auto& s : gf.starts)
            if (s == name) r.fail("start symbol " + name + " given twice", nline);
          gf.starts.push_back(name);
        } else {
          if (d == "token" && token_names.count(name) && as == assoc::none) {
            // A repeated %token is an error; precedence lines may name declared tokens.
            r.fail("token " + name + " declared twice", nline);
          }
          // A precedence line also declares names not seen before. A %token for the same name must
          // therefore come first, since afterwards it counts as a repetition.
          token_decl& t = declare_token(name, type, nline);
          if (as != assoc::none) {
            if (t.prec) r.fail("precedence of " + name + " given twice", nline);
            t.prec = prec_level;
            t.as = as;
          }
        }
      }
      if (count == 0) r.fail("%" + d + " names nothing", dline);
    } else {
      r.fail("unknown declaration %" + d, dline);
    }
  }

  // Rules.
  for (;;) {
    r.skip_space();
    if (r.eof()) break;
    if (r.peek() == '%' && r.peek(1) == '%') {
      r.advance();
      r.advance();
      gf.trailer_line = r.line;
      // Taken as it stands, starting right behind the "%%", so the rest of that line belongs to it
      // and trailer_line matches its first character.
      gf.trailer = r.src.substr(r.pos);
      break;
    }
    if (!reader::ident_start(r.peek())) r.fail("a rule is expected here");
    int lline = r.line;
    std::string lhs = r.ident();
    if (token_names.count(lhs)) r.fail(lhs + " is a token and cannot have rules", lline);
    if (lhs == "error") r.fail("the error token cannot have rules", lline);
    r.skip_space();
    if (r.peek() != ':') r.fail("':' expected after " + lhs);
    r.advance();
    // One pass per alternative, each becoming a rule_decl of its own with the same lhs. "a : | B
    // ;" gives two: one with an empty rhs and one with B. %empty is thus optional and merely
    // states the intent.
    for (;;) {
      rule_decl rd;
      rd.lhs = lhs;
      rd.line = r.line;
      bool empty_mark = false;
      for (;;) {
        r.skip_space();
        char c = r.peek();
        // The end of the file has to leave the loop here, or the '\0' from peek() would be
        // reported as an unexpected character instead of a missing ';'.
        if (c == '|' || c == ';' || r.eof()) break;
        if (c == '{') {
          if (rd.has_action) r.fail("a rule has one action, at its end");
          rd.action_line = r.line;
          rd.action = r.code_block();
          rd.has_action = true;
          continue;
        }
        if (c == '%') {
          r.advance();
          std::string d = r.directive();
          if (d == "prec") {
            r.skip_space();
            if (!reader::ident_start(r.peek())) r.fail("%prec needs a token");
            int pline = r.line;
            rd.prec_token = r.ident();
            if (!token_names.count(rd.prec_token)) r.fail("%prec names an undeclared token " + rd.prec_token, pline);
          } else if (d == "empty") {
            empty_mark = true;
          } else {
            r.fail("unknown %" + d + " in a rule");
          }
          continue;
        }
        if (!reader::ident_start(c)) r.fail(std::string("unexpected character '") + c + "' in a rule");
        // After the action no more symbols may follow, but %prec and %empty are still accepted
        // there.
        if (rd.has_action) r.fail("actions are allowed only at the end of a rule");
        rd.rhs.push_back(r.ident());
      }
      if (empty_mark && !rd.rhs.empty()) r.fail("%empty in a rule that is not empty", rd.line);
      gf.rules.push_back(std::move(rd));
      // Uses lhs because rd has just been moved from.
      if (r.eof()) r.fail("missing ';' at the end of the rules of " + lhs);
      char c = r.peek();
      r.advance();
      if (c == ';') break;
    }
  }
  if (gf.rules.empty()) r.fail("the grammar has no rules");
  if (gf.ns.empty()) r.fail("the grammar needs a %namespace", 1);
  return gf;
}

}  // namespace lrgen
