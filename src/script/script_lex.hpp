// What the IDS, BCS and BAF lexers share: position keeping in the current
// parse context (every byte accepted moves its column, a line feed its
// line, a tab to the next multiple of 8), blanks and comments, and the
// decimal and hexadecimal numbers of script texts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/context.hpp"
#include "core/exn.hpp"
#include "core/parsing.hpp"
#include "core/util.hpp"

namespace Script_lex {

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

class Base {
 public:
  // Reads b under the current parse context, which the caller pushed.
  explicit Base(Util::lexbuf& b) : b_(b), c_(&Util::the_context()) { c_->lexbuf = &b; }

  Parsing::position start_pos() const { return {c_->file, b_.line, int(b_.bol), int(b_.start_pos)}; }
  Parsing::position curr_pos() const { return {c_->file, b_.line, int(b_.bol), int(b_.curr_pos)}; }

 protected:
  std::string_view text() const { return b_.text(); }
  size_t pos() const { return b_.curr_pos; }
  int at(size_t p) const { return p < b_.size() ? static_cast<unsigned char>(b_.text()[p]) : -1; }

  // Accepts the n bytes at curr_pos as the current token; none is a line feed.
  [[gnu::always_inline]] void take(size_t n) {
    b_.start_pos = b_.curr_pos;
    b_.curr_pos += n;
    c_->col += static_cast<int>(n);
    c_->delta += static_cast<int>(n);
  }
  // Accepts the bytes up to `end` as the current token, which may hold line
  // feeds.
  void take_to(size_t end) {
    b_.start_pos = b_.curr_pos;
    count(b_.curr_pos, end);
    b_.curr_pos = end;
  }

  // A string between two `mark`s (five tildes or five double quotes)
  // starting here: its text, taken with both marks; nullopt when no mark
  // starts here. A mark that is never closed is an error.
  std::optional<std::string_view> take_five_quoted(std::string_view mark) {
    const std::string_view t = text();
    const size_t p = pos();
    if (t.substr(p, mark.size()) != mark) return std::nullopt;
    const size_t e = t.find(mark, p + mark.size());
    if (e == std::string_view::npos) {
      take_to(t.size());
      Util::lex_error("unterminated ~~~~~ string");
    }
    take_to(e + mark.size());
    return t.substr(p + mark.size(), e - p - mark.size());
  }
  // A string between two `q`s starting here, taken; nullopt (nothing taken)
  // when it is not closed.
  std::optional<std::string_view> take_quoted(char q) {
    const std::string_view t = text();
    const size_t p = pos();
    const size_t e = t.find(q, p + 1);
    if (e == std::string_view::npos) return std::nullopt;
    take_to(e + 1);
    return t.substr(p + 1, e - p - 1);
  }

  // Skips blanks and both comment forms; "unterminated comment" when a
  // block comment (they nest) reaches the end. Blanks are the usual case and
  // are skipped here; comments out of line.
  void skip_blanks() {
    const std::string_view t = b_.text();
    size_t p = blanks(b_.curr_pos);
    if (p + 1 < t.size() && t[p] == '/' && (t[p + 1] == '/' || t[p + 1] == '*')) p = comments(p);
    b_.curr_pos = p;
    b_.start_pos = p;
  }

  [[noreturn]] void invalid_character() {
    take(1);
    Util::lex_error("invalid character [" + std::string(b_.lexeme()) + "]");
  }

  // "-"? digits at curr_pos (the caller checked that there are digits).
  // Values beyond 32 bits are refused; those above 2147483647 wrap, as
  // unsigned numbers written into compiled scripts do.
  int32_t decimal(size_t digits_from, size_t end) {
    uint64_t v = 0;
    for (size_t i = digits_from; i < end; ++i) {
      v = v * 10 + static_cast<unsigned>(b_.text()[i] - '0');
      if (v > 0xFFFFFFFFull) too_big(end);
    }
    const bool neg = digits_from > b_.curr_pos;
    if (neg && v > 0x80000000ull) too_big(end);
    take(end - b_.curr_pos);
    const uint32_t u = static_cast<uint32_t>(v);
    return static_cast<int32_t>(neg ? 0u - u : u);
  }
  // Digits of the given base from `digits_from` to `end` after a prefix.
  int32_t radix(size_t digits_from, size_t end, unsigned base) {
    uint64_t v = 0;
    for (size_t i = digits_from; i < end; ++i) {
      const int c = b_.text()[i];
      const unsigned d = is_digit(c) ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
      v = v * base + d;
      if (v > 0xFFFFFFFFull) too_big(end);
    }
    take(end - b_.curr_pos);
    return static_cast<int32_t>(static_cast<uint32_t>(v));
  }
  size_t digits_end(size_t p) const {
    while (is_digit(at(p))) ++p;
    return p;
  }

  Util::lexbuf& b_;
  Util::parse_context* c_;

 private:
  // 1: a blank of one column, 2: line feed, 3: tab, 0: anything else.
  static constexpr std::array<uint8_t, 256> blank_kind = [] {
    std::array<uint8_t, 256> k{};
    k[' '] = k['\r'] = k['\f'] = 1;
    k['\n'] = 2;
    k['\t'] = 3;
    return k;
  }();

  // The end of the run of blanks from p, with the position kept.
  size_t blanks(size_t p) {
    const std::string_view t = b_.text();
    const size_t n = t.size();
    int col = c_->col, delta = c_->delta;
    while (p < n) {
      const uint8_t k = blank_kind[static_cast<unsigned char>(t[p])];
      if (k == 1) {
        const size_t from = p;
        while (++p < n && blank_kind[static_cast<unsigned char>(t[p])] == 1) {
        }
        col += static_cast<int>(p - from);
        delta += static_cast<int>(p - from);
        continue;
      }
      if (k == 0) break;
      if (k == 2) {
        col = 1;
        delta = 0;
        ++c_->line;
        ++b_.line;
        b_.bol = static_cast<int64_t>(p + 1);
      } else {
        col = col - (col % 8) + 8;
      }
      ++p;
    }
    c_->col = col;
    c_->delta = delta;
    return p;
  }

  // Comments and the blanks between them from p, which starts one.
  [[gnu::noinline]] size_t comments(size_t p) {
    const std::string_view t = b_.text();
    const size_t n = t.size();
    while (p + 1 < n && t[p] == '/') {
      if (t[p + 1] == '/') {
        size_t e = t.find('\n', p);
        if (e == std::string_view::npos) e = n;
        count(p, e);
        p = e;
      } else if (t[p + 1] == '*') {
        const size_t start = p;
        int depth = 0;
        size_t q = p;
        while (q < n) {
          if (t[q] == '/' && q + 1 < n && t[q + 1] == '*') {
            ++depth;
            q += 2;
          } else if (t[q] == '*' && q + 1 < n && t[q + 1] == '/') {
            q += 2;
            if (--depth == 0) break;
          } else {
            ++q;
          }
        }
        count(start, q);
        if (depth > 0) {
          b_.start_pos = start;
          b_.curr_pos = q;
          Util::lex_error("unterminated comment");
        }
        p = q;
      } else {
        break;
      }
      p = blanks(p);
    }
    return p;
  }

  void line_feed(size_t after) {
    ++c_->line;
    c_->col = 1;
    c_->delta = 0;
    ++b_.line;
    b_.bol = static_cast<int64_t>(after);
  }
  void count(size_t from, size_t to) {
    const std::string_view t = b_.text();
    for (size_t i = from; i < to; ++i) {
      if (t[i] == '\n') {
        line_feed(i + 1);
      } else {
        ++c_->col;
        ++c_->delta;
      }
    }
  }
  [[noreturn]] void too_big(size_t end) {
    take(end - b_.curr_pos);
    Util::lex_error("integer out of range [" + std::string(b_.lexeme()) + "]");
  }
};

}  // namespace Script_lex

namespace Script_lex {
// A report through the shared error format after which the parse goes on.
// What it reports was made up or dropped, so the component is not a clean
// success (the warnings flag), and after an error the run is not either
// (the error flag).
inline void report(std::string_view kind, std::string_view message) {
  if (Util::contexts.report_errors) {
    Util::set_errors(__FILE__, __LINE__);
    if (Util::contexts.context_stack.empty() || !Util::the_context().warn_only) Util::state.exit_code = 1;
  }
  try {
    Util::input_error(kind, message);
  } catch (const Parsing::Parse_error&) {
  }
}
}  // namespace Script_lex
