// Regular expressions in the classic syntax scripts are written in.
//
// Syntax: \( \) group, \| alternation, \1-\9 back reference, \b word
// boundary, ^ and $ at line boundaries (start/end of text or next to a LF),
// . any byte but LF, postfix * + ? (stacked on one item they act as one:
// "++" is +, "??" is ?, any other mix is *; never lazy), [...] classes
// (leading ^ complements, a first ] is literal, a-z ranges). A bare
// ( ) | { } is an ordinary character and any other \c stands for c.
// Matching is backtracking leftmost-first over bytes (no UTF-8); folding
// case maps ASCII and Latin-1 letters. Back references compare bytes exactly.
// A round of r* or r+ (after the first) that consumes nothing is rejected
// and backtracked into, so \(\)* leaves its group unset.
//
// Patterns are translated to PCRE2, or, when they hold a loop whose body can
// match empty (which PCRE2 would stop after one empty round), run by a small
// backtracking matcher of our own; both are cached by (text, case flag). A
// bad pattern, or a match that hits a backtracking limit, throws Failure
// naming the pattern. Results are plain values: nothing is remembered
// between calls.
//
// Functions that hand back views into the text (match results, split pieces)
// refuse a temporary std::string, so a view can never outlive its text.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Regex {

namespace detail {
struct compiled;
}

// A compiled pattern; cheap to copy (shared).
class regexp {
 public:
  regexp() = default;
  explicit regexp(std::shared_ptr<const detail::compiled> c) : c_(std::move(c)) {}
  // The pattern as written, and whether it folds case.
  const std::string& source() const;
  bool case_fold() const;
  // Number of \( \) groups.
  int group_count() const;
  const detail::compiled& impl() const;
  bool valid() const { return c_ != nullptr; }

 private:
  std::shared_ptr<const detail::compiled> c_;
};

// One successful match: byte offsets of the whole match (group 0) and of
// every group; -1 for a group that took no part. Holds a view of the text.
class match_result {
 public:
  match_result() = default;
  match_result(std::string_view text, std::vector<int> offsets)
      : text_(text), off_(std::move(offsets)) {}

  int groups() const { return static_cast<int>(off_.size() / 2) - 1; }
  // Offsets of group g; -1 when it did not match or does not exist.
  int start(int g = 0) const { return in_range(g) ? off_[2 * g] : -1; }
  int end(int g = 0) const { return in_range(g) ? off_[2 * g + 1] : -1; }
  bool matched(int g) const { return start(g) >= 0; }
  // Text of group g; throws Not_found when the group did not match.
  std::string_view group(int g) const;
  std::string_view text() const { return group(0); }
  std::string_view subject() const { return text_; }

  // For reuse in loops without reallocating.
  std::vector<int>& offsets() { return off_; }
  void set_subject(std::string_view s) { text_ = s; }

 private:
  bool in_range(int g) const { return g >= 0 && 2 * static_cast<size_t>(g) + 1 < off_.size(); }
  std::string_view text_;
  std::vector<int> off_;
};

namespace detail {
// The pattern run by the module's own backtracking matcher, which otherwise
// serves only patterns with a loop whose body can match empty; not cached.
// For checking the two matchers against each other.
regexp compile_backtracking(std::string_view pattern, bool case_fold = false);
}  // namespace detail

// Compile a pattern in the classic syntax, optionally folding case.
regexp compile(std::string_view pattern, bool case_fold = false);
inline regexp compile_case_fold(std::string_view pattern) { return compile(pattern, true); }
// A pattern that matches exactly the given text.
regexp literal(std::string_view text, bool case_fold = false);
// The text with every special character escaped, so that compile() of the
// result matches the text literally.
std::string quote(std::string_view text);

// Match starting exactly at pos (it need not reach the end of the text).
// pos beyond the text throws Invalid_argument.
std::optional<match_result> string_match(const regexp& re, std::string_view s, size_t pos = 0);
// The first match starting at or after start.
std::optional<match_result> search_forward(const regexp& re, std::string_view s, size_t start = 0);
// The last match starting at or before start (default: the end of s).
std::optional<match_result> search_backward(const regexp& re, std::string_view s, size_t start);
std::optional<match_result> search_backward(const regexp& re, std::string_view s);

// The template with \0-\9 replaced by the match and its groups and \\ by
// one backslash; any other backslash pair is kept as written. A reference
// to a group that did not match, or a lone backslash at the end, throws
// Failure.
std::string expand_template(std::string_view templ, const match_result& m);

// Replace the first match / every non-overlapping match, left to right, by
// the expanded template. After an empty match the next search starts one
// byte further on.
std::string replace_first(const regexp& re, std::string_view templ, std::string_view s);
std::string global_replace(const regexp& re, std::string_view templ, std::string_view s);
// As above, with the replacement computed from each match.
using substitution = std::function<std::string(const match_result&)>;
std::string substitute_first(const regexp& re, const substitution& f, std::string_view s);
std::string global_substitute(const regexp& re, const substitution& f, std::string_view s);

// Cut s at the matches of the delimiter pattern. split drops one delimiter
// at the very start and an empty piece at the end (so "" gives nothing and
// interior empty pieces stay); split_delim keeps both ends (only "" gives
// nothing). A limit n > 0 gives at most n pieces, the last one the rest of
// the text. A delimiter match that is empty where the previous one ended
// is passed over.
std::vector<std::string_view> split(const regexp& re, std::string_view s, int limit = 0);
std::vector<std::string_view> split_delim(const regexp& re, std::string_view s, int limit = 0);
// Pieces and delimiters in order, empty pieces left out.
struct split_piece {
  bool delim;
  std::string_view text;
  bool operator==(const split_piece&) const = default;
};
std::vector<split_piece> full_split(const regexp& re, std::string_view s, int limit = 0);

// The same calls on a C string, and refusals for temporaries (a view into
// a destroyed string would dangle).
inline std::optional<match_result> string_match(const regexp& re, const char* s, size_t pos = 0) {
  return string_match(re, std::string_view(s), pos);
}
inline std::optional<match_result> search_forward(const regexp& re, const char* s, size_t start = 0) {
  return search_forward(re, std::string_view(s), start);
}
inline std::optional<match_result> search_backward(const regexp& re, const char* s, size_t start) {
  return search_backward(re, std::string_view(s), start);
}
inline std::optional<match_result> search_backward(const regexp& re, const char* s) {
  return search_backward(re, std::string_view(s));
}
inline std::vector<std::string_view> split(const regexp& re, const char* s, int limit = 0) {
  return split(re, std::string_view(s), limit);
}
inline std::vector<std::string_view> split_delim(const regexp& re, const char* s, int limit = 0) {
  return split_delim(re, std::string_view(s), limit);
}
inline std::vector<split_piece> full_split(const regexp& re, const char* s, int limit = 0) {
  return full_split(re, std::string_view(s), limit);
}
std::optional<match_result> string_match(const regexp&, std::string&&, size_t = 0) = delete;
std::optional<match_result> search_forward(const regexp&, std::string&&, size_t = 0) = delete;
std::optional<match_result> search_backward(const regexp&, std::string&&, size_t) = delete;
std::optional<match_result> search_backward(const regexp&, std::string&&) = delete;
std::vector<std::string_view> split(const regexp&, std::string&&, int = 0) = delete;
std::vector<std::string_view> split_delim(const regexp&, std::string&&, int = 0) = delete;
std::vector<split_piece> full_split(const regexp&, std::string&&, int = 0) = delete;

}  // namespace Regex

namespace Util {
// Shared patterns for cutting text into lines and words.
const Regex::regexp& eol_char_regexp();      // [\r\n]
const Regex::regexp& many_newlines_regexp(); // [\r\n]+
const Regex::regexp& blanks_regexp();        // [ \t]+
const Regex::regexp& whitespace_regexp();    // [ \t\r\n]+
const Regex::regexp& word_regexp();          // [^ \t\n\r]+
}  // namespace Util
