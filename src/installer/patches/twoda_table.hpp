// 2DA tables seen as text: lines cut at runs of CR and LF (so there are no
// empty lines), words cut at runs of blanks and tabs, rows counted over the
// lines that have at least a required number of words. The edits that keep
// the file's layout and the ones that rewrite it whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Twoda {

// Views into a text that must outlive the view.
class table_view {
 public:
  explicit table_view(std::string_view text);

  size_t lines() const { return lines_.size(); }
  // A line without its line break; it may hold only blanks.
  std::string_view line(size_t i) const { return lines_[i].text; }
  std::span<const std::string_view> words(size_t i) const {
    return {words_.data() + lines_[i].first_word, lines_[i].n_words};
  }
  // The length of the longest word (0 when there is none).
  size_t longest_word() const { return longest_; }
  // The largest number of words on a line (0 when there is no line).
  size_t most_words() const { return most_words_; }

  // How many lines have at least req words (every line when req <= 0).
  size_t count_rows(int32_t req) const;
  // The line of row `row` counting only those lines; none when the rows
  // run out (or row is negative).
  std::optional<size_t> row_line(int32_t row, int32_t req) const;

  bool qualifies(size_t i, int32_t req) const { return req <= 0 || lines_[i].n_words >= size_t(req); }

 private:
  struct line_rec {
    std::string_view text;
    uint32_t first_word = 0, n_words = 0;
  };
  std::vector<line_rec> lines_;
  std::vector<std::string_view> words_;
  size_t longest_ = 0;
  size_t most_words_ = 0;
};

// The word at (row, col); none when the row does not exist. A column
// beyond the row's last word is Invalid_argument ("index out of bounds").
std::optional<std::string_view> entry(const table_view& t, int32_t row, int32_t col, int32_t req);

// The text with the word at (row, col) replaced by value, every other byte
// kept; none when the row does not exist; Invalid_argument for a column
// beyond the row's words.
std::optional<std::string> set_entry(std::string_view text, int32_t row, int32_t col, int32_t req,
                                     std::string_view value);

// Cell (row, col) -> new word; of two changes to a cell the later one wins.
using changes = std::unordered_map<uint64_t, std::string>;
inline uint64_t cell_key(int32_t row, int32_t col) { return (uint64_t(uint32_t(row)) << 32) | uint32_t(col); }

// The whole table written again: every word but a line's last padded with
// blanks to the longest word of the text (at least 4) and followed by one
// blank, the changed cells of qualifying rows replaced, each line ended by
// LF; lines without words are dropped.
std::string rewrite(const table_view& t, int32_t req, const changes& c);

// The lines joined by CR LF with row_text put before row `row`, or after
// the last line when row equals the number of rows; none otherwise.
std::optional<std::string> insert_row(const table_view& t, int32_t row, int32_t req, std::string_view row_text);
// The lines, each followed by CR LF, without row `row`; none when there is
// no such row.
std::optional<std::string> remove_row(const table_view& t, int32_t row, int32_t req);

}  // namespace Twoda
