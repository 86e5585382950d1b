/*
 * Splits table text into lines and words once, then answers lookups and builds edited copies from
 * that index. The index holds views, so the text must outlive the table_view and any word taken
 * from it. Rows are counted from 0 over the lines that qualify for a required column count. The
 * editing functions return new text and leave their input alone; an empty optional means that the
 * row was not found.
 */
#include "installer/patches/twoda_table.hpp"

#include <algorithm>

#include "core/exn.hpp"

namespace Twoda {

namespace {
bool is_eol(char c) { return c == '\r' || c == '\n'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// For "A  BB\r\n\r\nC" this records two lines with 2 and 1 words, starting at words 0 and 2. Runs
// of line ends are skipped whole, so empty lines leave no record, while a line of blanks alone is
// kept with no words.
table_view::table_view(std::string_view text) {
  const size_t n = text.size();
  size_t p = 0;
  while (p < n) {
    while (p < n && is_eol(text[p])) ++p;
    if (p == n) break;
    const size_t start = p;
    line_rec l;
    l.first_word = static_cast<uint32_t>(words_.size());
    while (p < n && !is_eol(text[p])) {
      if (is_blank(text[p])) {
        ++p;
        continue;
      }
      const size_t w = p;
      while (p < n && !is_eol(text[p]) && !is_blank(text[p])) ++p;
      words_.push_back(text.substr(w, p - w));
      longest_ = std::max(longest_, p - w);
    }
    l.text = text.substr(start, p - start);
    l.n_words = static_cast<uint32_t>(words_.size() - l.first_word);
    most_words_ = std::max<size_t>(most_words_, l.n_words);
    lines_.push_back(l);
  }
}

size_t table_view::count_rows(int32_t req) const {
  // Must come before the cast below: a negative req would become a huge size_t and match nothing.
  if (req <= 0) return lines_.size();
  return static_cast<size_t>(
      std::count_if(lines_.begin(), lines_.end(), [&](const line_rec& l) { return l.n_words >= size_t(req); }));
}

std::optional<size_t> table_view::row_line(int32_t row, int32_t req) const {
  if (row < 0) return std::nullopt;
  int64_t left = row;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (!qualifies(i, req)) continue;
    if (left-- == 0) return i;
  }
  return std::nullopt;
}

std::optional<std::string_view> entry(const table_view& t, int32_t row, int32_t col, int32_t req) {
  const auto line = t.row_line(row, req);
  if (!line) return std::nullopt;
  const auto ws = t.words(*line);
  if (col < 0 || size_t(col) >= ws.size()) throw Invalid_argument("index out of bounds");
  return ws[size_t(col)];
}

std::optional<std::string> set_entry(std::string_view text, int32_t row, int32_t col, int32_t req,
                                     std::string_view value) {
  const table_view t(text);
  const auto old = entry(t, row, col, req);
  if (!old) return std::nullopt;
  // The word's own place in the text: line ends, indentation and the
  // spacing of the other columns stay byte for byte.
  const size_t from = static_cast<size_t>(old->data() - text.data());
  std::string out;
  out.reserve(text.size() - old->size() + value.size());
  out.append(text.substr(0, from));
  out.append(value);
  out.append(text.substr(from + old->size()));
  return out;
}

std::string rewrite(const table_view& t, int32_t req, const changes& c) {
  // Measured on the old words, so a longer replacement overflows its column and is followed by a
  // single blank. At width 4, a word of 2 letters gets 3 blanks.
  const size_t width = std::max<size_t>(t.longest_word(), 4);
  std::string out;
  size_t words = 0;
  for (size_t i = 0; i < t.lines(); ++i) words += t.words(i).size();
  out.reserve(words * (width + 1) + t.lines());
  int32_t row = 0;
  for (size_t i = 0; i < t.lines(); ++i) {
    const auto ws = t.words(i);
    if (ws.empty()) continue;
    const bool counted = t.qualifies(i, req);
    for (size_t k = 0; k < ws.size(); ++k) {
      std::string_view w = ws[k];
      if (counted && !c.empty()) {
        auto it = c.find(cell_key(row, static_cast<int32_t>(k)));
        if (it != c.end()) w = it->second;
      }
      out.append(w);
      if (k + 1 < ws.size()) out.append(w.size() < width ? width - w.size() + 1 : 1, ' ');
    }
    out.push_back('\n');
    if (counted) ++row;
  }
  return out;
}

std::optional<std::string> insert_row(const table_view& t, int32_t row, int32_t req, std::string_view row_text) {
  if (row < 0) return std::nullopt;
  std::string out;
  bool done = false;
  auto put_row = [&] {
    if (!row_text.empty()) {
      out.append(row_text);
      out.append("\r\n");
    }
    done = true;
  };
  int32_t r = 0;
  for (size_t i = 0; i < t.lines(); ++i) {
    // The qualifying test must stand first, since r may advance only on lines that count.
    if (t.qualifies(i, req) && r++ == row) put_row();
    out.append(t.line(i));
    out.append("\r\n");
  }
  // A row equal to the number of qualifying lines appends at the end: with 3 rows, 0 to 3 are
  // accepted and 4 fails.
  if (!done && r == row) put_row();
  if (!done) return std::nullopt;
  return out;
}

// Removing the only line gives an empty string, which is still a success.
std::optional<std::string> remove_row(const table_view& t, int32_t row, int32_t req) {
  const auto gone = t.row_line(row, req);
  if (!gone) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < t.lines(); ++i) {
    if (i == *gone) continue;
    out.append(t.line(i));
    out.append("\r\n");
  }
  return out;
}

}  // namespace Twoda
