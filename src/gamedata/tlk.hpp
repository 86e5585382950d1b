// Talk tables ("TLK V1  ", dialog.tlk and dialogf.tlk): every text the games
// show, addressed by its index (a talk-table reference).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gamedata/formats.hpp"

namespace Case_ins {
class Atomic_out;
}

namespace Tlk {

struct tlk_entry {
  uint16_t flags = 0;
  std::string sound;   // sound resource, at most 8 bytes as read
  int32_t volume = 0;  // u32 in the file
  int32_t pitch = 0;   // u32 in the file
  std::string text;
  bool operator==(const tlk_entry&) const = default;
};

// A talk table. One read from a file keeps the file's bytes and decodes its
// entries in blocks when they are first used, so that a command that uses a
// few strings of a large table neither builds nor frees all the others.
// Merging keeps both files' bytes: entry i of either comes from its own
// file's entry i, still undecoded.
class tlk_table {
 public:
  tlk_table() = default;
  explicit tlk_table(size_t n);  // n default entries
  tlk_table(std::initializer_list<tlk_entry> entries);
  tlk_table(const tlk_table& o);
  tlk_table& operator=(const tlk_table& o);
  tlk_table(tlk_table&& o) noexcept;  // leaves `o` empty
  tlk_table& operator=(tlk_table&& o) noexcept;
  ~tlk_table();

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const tlk_entry& operator[](size_t i) const { return block_of(i)[i % block]; }
  tlk_entry& operator[](size_t i) { return block_of(i)[i % block]; }
  // Index checked: Invalid_argument when out of range.
  const tlk_entry& at(size_t i) const;
  tlk_entry& at(size_t i);
  void push_back(tlk_entry e);
  // Appends the entries of `more`, from its position `first` on.
  void append(tlk_table&& more, size_t first = 0);
  void append(const tlk_table& more, size_t first = 0);
  // Replaces the first entries by those of `from`, as many as both hold;
  // entries taken over whole are not decoded.
  void merge(tlk_table&& from);
  bool operator==(const tlk_table& o) const;

  // Entry i as views into the table (valid until it changes), without
  // decoding it when it is not decoded yet.
  struct entry_view {
    uint16_t flags;
    std::string_view sound;
    int32_t volume;
    int32_t pitch;
    std::string_view text;
  };
  entry_view view(size_t i) const;

  // The file's bytes, shared by the copies of a table. Its entries are
  // checked when it is read: decoding never fails.
  struct source;
  // A table of the `n` entries of a file already checked.
  tlk_table(std::shared_ptr<const source> src, size_t n);

 private:
  static constexpr size_t block = 256;
  tlk_entry* block_of(size_t i) const;
  tlk_entry* make_block(size_t b) const;
  // Entries [begin, end) not decoded yet are entries of src: entry i is
  // the file's entry i. Spans are in order and do not overlap; an entry in
  // no span and no decoded block is a default entry.
  struct span {
    size_t begin, end;
    std::shared_ptr<const source> src;
  };
  const source* source_of(size_t i) const;
  std::vector<span> spans_;
  size_t size_ = 0;
  mutable std::vector<std::unique_ptr<tlk_entry[]>> blocks_;  // null: not decoded yet
};

// A local string of the source languages: a literal text with optional sounds
// and a separate female text (both texts equal when the literal is given once).
struct lse {
  std::string male_text;
  std::string male_sound;
  std::string female_text;
  std::string female_sound;
  bool operator==(const lse&) const = default;
};

// Text -> every reference filed under it, in the order filed (ascending).
struct text_hash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using text_table = std::unordered_map<std::string, std::vector<strref>, text_hash, std::equal_to<>>;

struct Settings {
  // Entries made from a local string with a text get flags 7 when on (the BG2
  // style), 3 when off.
  bool text_flags_bg2 = false;
};
inline Settings settings;

// Files up to this size are read with one read and parsed in memory.
inline constexpr int64_t max_fast_size = 16777211;

// Flags 0, no sound, volume and pitch 0, empty text.
tlk_entry default_entry();
tlk_table null_tlk();

// Reads a talk table; chooses the reader by the file's size.
tlk_table load_tlk(const std::string& path);
tlk_table load_small_fast_tlk(const std::string& path);
// Streams the entries without holding the whole file.
tlk_table load_big_slow_tlk(const std::string& path);

// The bytes of a "TLK V1  " file holding the table; `path` names it in errors.
std::string marshal_tlk(const std::string& path, const tlk_table& t);
// Writes the table to `path` as a whole (temporary file renamed into place),
// then prints "[path] created, N string entries".
void save_tlk(const std::string& path, const tlk_table& t);
// The same into an output the caller opened (e.g. with a backup for
// uninstalling), which is committed; `path` names the table in the message.
void save_tlk(const std::string& path, const tlk_table& t, Case_ins::Atomic_out& out);

// (male entry, female entry) of a local string.
std::pair<tlk_entry, tlk_entry> lse_to_tlk_string(const lse& s);

// The highest reference whose entries equal the local string, found through
// the text table; nullopt when none (most strings of a new mod are).
std::optional<strref> find_string_fast_opt(const lse& s, const tlk_table& dialog, const tlk_table* dialogf,
                                           const text_table& search);
// The same; Not_found when none.
strref find_string_fast(const lse& s, const tlk_table& dialog, const tlk_table* dialogf, const text_table& search);
// The same with the text table before the female table.
inline strref find_string_fast(const lse& s, const tlk_table& dialog, const text_table& search,
                               const tlk_table* dialogf) {
  return find_string_fast(s, dialog, dialogf, search);
}
// The lowest such reference, by scanning; Not_found when none.
strref find_string(const lse& s, const tlk_table& dialog, const tlk_table* dialogf);

// The text between the lightest delimiter it does not contain.
std::string lurmo_quotify(std::string_view text);
std::string pretty_print_q(const tlk_table& t, strref ref, bool quote, bool sound_only);
std::string pretty_print(const tlk_table& t, strref ref);
std::string one_line_pretty_print(const tlk_table& t, strref ref);
std::string pretty_print_opt(const tlk_table* t, strref ref);
std::string short_print(const tlk_entry& e, int width);

}  // namespace Tlk
