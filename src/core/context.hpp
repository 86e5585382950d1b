// Parse contexts (file name, line and column of the source being read, kept
// on a stack so that one parse may start another), the one format of lexical
// and syntax error reports, whole-source parsing, and the table of inlined
// files: named texts that are found before the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/exn.hpp"
#include "core/stats.hpp"

namespace Util {

// ---- Input buffer of the lexers ---------------------------------------------
//
// The whole input as one text (owned, or a view of text that outlives the
// buffer) and the bounds of the last matched token. A lexer starts a token
// with start_token(), advances curr_pos over the bytes it accepts, and the
// token is then lexeme(). Error reports show lexeme() as "Near Text".
// Buffers are neither copied nor moved (contexts point at them); make them
// with std::make_unique or on the stack. A buffer that goes takes itself out
// of every context that still points at it, so a report never reads a
// buffer that is gone.
struct position {
  int line = 1;         // line number, as kept by new_line()
  int64_t bol = 0;      // offset of the start of that line
  int64_t cnum = 0;     // offset of the character
};

class lexbuf {
 public:
  // Over a text the buffer keeps.
  explicit lexbuf(std::string text) : owned_(std::move(text)), text_(owned_) {}
  // Over a text that must outlive the buffer.
  struct view_t {};
  lexbuf(view_t, std::string_view text) : text_(text) {}
  lexbuf(const lexbuf&) = delete;
  lexbuf& operator=(const lexbuf&) = delete;
  ~lexbuf();

  std::string_view text() const { return text_; }
  size_t size() const { return text_.size(); }
  bool at_end() const { return curr_pos >= text_.size(); }
  // Byte k places after curr_pos, or -1 past the end.
  int peek(size_t k = 0) const {
    return curr_pos + k < text_.size() ? static_cast<unsigned char>(text_[curr_pos + k]) : -1;
  }
  void start_token() { start_pos = curr_pos; }
  std::string_view lexeme() const { return text_.substr(start_pos, curr_pos - start_pos); }

  // Positions for parsers; line/bol advance only when the lexer calls
  // new_line() after accepting a "\n".
  position start_p() const { return {line, bol, static_cast<int64_t>(start_pos)}; }
  position curr_p() const { return {line, bol, static_cast<int64_t>(curr_pos)}; }
  void new_line() { ++line; bol = static_cast<int64_t>(curr_pos); }

  size_t start_pos = 0;  // first byte of the last matched token
  size_t curr_pos = 0;   // one past it: where the next token starts
  int line = 1;
  int64_t bol = 0;

 private:
  std::string owned_;
  std::string_view text_;
};

// ---- Parse contexts --------------------------------------------------------------

struct parse_context {
  int line = 1;
  int col = 0;    // 0 for a fresh file, 1 after every line break
  int delta = 0;  // columns advanced on this line through str_adj
  std::string file;
  Util::lexbuf* lexbuf = nullptr;  // the last buffer handed to str_adj (not owned)
  bool warn_only = false;  // reports say "WARNING" instead of "ERROR"
};

struct Context_state {
  // Newest on top (back). A deque, so references to contexts stay valid
  // while inner parses push and pop.
  std::deque<parse_context> context_stack;
  bool no_context_ok = false;
  bool report_errors = true;
};
inline Context_state contexts;

// Pushes {line 1, col 0, delta 0, file, buf, warn_only false}.
void push_context(std::string file, lexbuf* buf);
void pop_context();
// The top context; fails with "no current parsing context" when there is none.
parse_context& the_context();

// Buffers with a context pushed for them; the caller pops the context.
// lex_init reads the open file whole ("\r\n" reaches the lexer as "\n").
std::unique_ptr<lexbuf> lex_init(std::string file, std::FILE* channel);
std::unique_ptr<lexbuf> lex_init_from_string(std::string file, std::string text);
// A text inside the current source: the new context continues the current
// one's position, and its errors are warnings.
std::unique_ptr<lexbuf> lex_init_from_internal_string(std::string file, std::string text);

// Position keeping, called by the lexers for every token.
void newline();
void tab();
void str_adj(lexbuf& buf);

// Reports (when contexts.report_errors is set) and fails with
// Parsing::Parse_error.
[[noreturn]] void input_error(std::string_view kind, std::string_view message);
[[noreturn]] void lex_error(std::string_view message);
[[noreturn]] void parse_error(std::string_view message);

// A 32-bit integer: optional "-", decimal digits, or 0x/0o/0b (either case)
// and digits; "_" after the first digit skipped. Decimal up to 2147483648
// (read as -2147483648), prefixed forms up to 0xFFFFFFFF wrap. Anything else
// gives parse_error("Not An Integer").
int32_t my_int_of_string(std::string_view text);

// ---- Parsing a whole source ------------------------------------------------------

// A file name (looked up among the inlined files first), or a name and a text.
struct Named_text {
  std::string name;
  std::string text;
};
using Source = std::variant<std::string, Named_text>;

void parse_file_impl(bool report, const Source& source, const std::string& timer,
                     const std::function<void(lexbuf&)>& run);

// Parses a source under a fresh context, timed under timer; on failure the
// error is reported and raised again. The context is popped and
// contexts.report_errors restored on every path.
template <typename F>
auto parse_file(bool report, const Source& source, const std::string& timer, F&& parse_fn)
    -> decltype(parse_fn(std::declval<lexbuf&>())) {
  using R = decltype(parse_fn(std::declval<lexbuf&>()));
  if constexpr (std::is_void_v<R>) {
    parse_file_impl(report, source, timer, [&](lexbuf& b) { parse_fn(b); });
  } else {
    std::optional<R> result;
    parse_file_impl(report, source, timer, [&](lexbuf& b) { result.emplace(parse_fn(b)); });
    return std::move(*result);
  }
}

// ---- Inlined files ----------------------------------------------------------------

// Adds a named text; a later entry of a name hides the earlier ones.
void add_inlined(std::string name, std::string text);
// The text of the newest entry of name (compared exactly), or nullptr.
const std::string* find_inlined(std::string_view name);
// Removes every entry, then adds the built-in library texts again.
void clear_inlined();
// The built-in library texts, added now and again by every clear_inlined().
void set_builtin_inlined(std::vector<std::pair<std::string, std::string>> texts);

}  // namespace Util
