#include "gamedata/tlk.hpp"

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <utility>

#include "core/bytes.hpp"
#include "core/case_ins.hpp"
#include "core/exn.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "gamedata/file_access.hpp"

namespace Tlk {

namespace {

constexpr std::string_view signature = "TLK V1  ";
constexpr int64_t header_size = 18;
constexpr int64_t entry_size = 26;

using Fd = Case_ins::Fd;

// Opens for reading and returns the size; a missing file is the system's
// failure naming it.
int64_t open_read(const std::string& path, Fd& f) {
  f = Case_ins::openfile(path, O_RDONLY);
  return static_cast<int64_t>(Gamedata_files::fd_size(f.get(), path));
}

// Exactly n bytes at off into buf.
void pread_exact(const Fd& f, const std::string& path, char* buf, int64_t n, int64_t off) {
  Gamedata_files::pread_exact(f.get(), buf, static_cast<size_t>(n), static_cast<uint64_t>(off), path);
}

using Util::u32;

void check_signature(std::string_view head) {
  if (head.size() < 8 || head.substr(0, 8) != signature)
    throw Failure("not a valid TLK file (wrong sig)");
}

void check_header_size(const std::string& path, int64_t size) {
  if (size < header_size)
    throw file_error("TLK", path, fmt::sprintf("truncated: %d bytes, the header needs %d", size, header_size));
}

// The entry count of the header, checked against the file's size before
// anything is allocated for it.
int64_t entry_count(const std::string& path, std::string_view header, int64_t file_size) {
  const int64_t n = u32(header, 10);
  if (header_size + entry_size * n > file_size)
    throw file_error("TLK", path,
                     fmt::sprintf("truncated: %d entries need %d bytes, the file has %d", n,
                                  header_size + entry_size * n, file_size));
  return n;
}

// Fills the fixed fields of entry i from its 26 bytes; returns the text's
// (offset, length) relative to the string data.
std::pair<int64_t, int64_t> decode_entry(std::string_view e, int64_t off, tlk_entry& out) {
  out.flags = Util::u16(e, off);
  out.sound = Util::get_string_of_size(e, off + 2, 8);
  out.volume = Util::s32(e, off + 10);
  out.pitch = Util::s32(e, off + 14);
  return {u32(e, off + 18), u32(e, off + 22)};
}

void report_bad_text(const std::string& path, int64_t i, int64_t data_off, int64_t off, int64_t len,
                     int64_t file_size) {
  Util::log_or_print("[%s] error with string entry %d: %d + %d %d %d\n", path, i, data_off, off, len,
                     file_size);
}

tlk_table finish(const std::string& path, tlk_table t) {
  Util::log_or_print("[%s] %d string entries\n", path, t.size());
  if (t.empty()) {
    Util::log_or_print("[%s] creating default entry #0\n", path);
    tlk_entry e = default_entry();
    e.text = "<NO TEXT>";
    t.push_back(std::move(e));
  }
  return t;
}

// Runs the parse and reports a failure with the file's name before raising
// it again.
template <typename F>
tlk_table reporting(const std::string& path, F&& f) {
  try {
    return f();
  } catch (const Exn&) {
    Util::log_and_print("ERROR unmarshaling TLK file [%s]", path);
    throw;
  }
}

}  // namespace

// The bytes of a whole file, mapped (or, where the system cannot map it,
// read), with the position of its string data.
struct tlk_table::source {
  std::string_view bytes;
  int64_t data_off = 0;
  void* map = nullptr;
  std::string copy;
  source() = default;
  source(const source&) = delete;
  source& operator=(const source&) = delete;
  ~source() {
    if (map) ::munmap(map, bytes.size());
  }
};

namespace {

// Entry i of a checked file: an entry whose text lies outside the file was
// reported when the file was read and has no text.
void decode(const tlk_table::source& s, size_t i, tlk_entry& out) {
  auto [off, len] = decode_entry(s.bytes, header_size + entry_size * static_cast<int64_t>(i), out);
  if (len == 0 || s.data_off + off + len > static_cast<int64_t>(s.bytes.size())) return;
  out.text.assign(s.bytes.substr(static_cast<size_t>(s.data_off + off), static_cast<size_t>(len)));
}

// Checks the header and every entry's place in the file (reporting texts
// outside it, in entry order); the entries are decoded when used.
tlk_table parse_in_memory(const std::string& path, std::shared_ptr<tlk_table::source> src) {
  const std::string_view d = src->bytes;
  check_signature(d);
  return reporting(path, [&] {
    const int64_t size = static_cast<int64_t>(d.size());
    check_header_size(path, size);
    const int64_t n = entry_count(path, d, size);
    const int64_t data_off = u32(d, 14);
    for (int64_t i = 0; i < n; ++i) {
      const int64_t e = header_size + entry_size * i;
      const int64_t off = u32(d, e + 18), len = u32(d, e + 22);
      if (len != 0 && data_off + off + len > size) report_bad_text(path, i, data_off, off, len, size);
    }
    src->data_off = data_off;
    return finish(path, tlk_table(std::move(src), static_cast<size_t>(n)));
  });
}

tlk_table load_fast(const std::string& path, const Fd& f, int64_t size) {
  auto src = std::make_shared<tlk_table::source>();
  Stats::time("load TLK", [&] {
    void* m = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, f.get(), 0);
    if (m != MAP_FAILED) {
      src->map = m;
      src->bytes = std::string_view(static_cast<const char*>(m), static_cast<size_t>(size));
      return;
    }
    src->copy.resize(static_cast<size_t>(size));
    pread_exact(f, path, src->copy.data(), size, 0);
    src->bytes = src->copy;
  });
  return Stats::time("unmarshal TLK", [&] { return parse_in_memory(path, std::move(src)); });
}

// Texts of a large file, read through a window of the file: texts usually
// follow each other, so most are served from memory without a read of their
// own, and no more than the window is held at once.
struct Window {
  static constexpr int64_t span = 1 << 22;
  const Fd& f;
  const std::string& path;
  int64_t file_size;
  std::string buf;
  int64_t start = 0;

  void read(int64_t off, int64_t len, std::string& out) {
    if (len > span) {
      out.resize(static_cast<size_t>(len));
      pread_exact(f, path, out.data(), len, off);
      return;
    }
    if (off < start || off + len > start + static_cast<int64_t>(buf.size())) {
      start = off;
      buf.resize(static_cast<size_t>(std::min(span, file_size - off)));
      pread_exact(f, path, buf.data(), static_cast<int64_t>(buf.size()), off);
    }
    out.assign(buf, static_cast<size_t>(off - start), static_cast<size_t>(len));
  }
};

tlk_table load_slow(const std::string& path, const Fd& f, int64_t size) {
  return Stats::time("unmarshal TLK", [&] {
    std::string header(static_cast<size_t>(std::min(size, header_size)), '\0');
    pread_exact(f, path, header.data(), static_cast<int64_t>(header.size()), 0);
    check_signature(header);
    return reporting(path, [&] {
      check_header_size(path, size);
      const int64_t n = entry_count(path, header, size);
      const int64_t data_off = u32(header, 14);
      // The entry table is at most the file's size (checked above).
      std::string entries(static_cast<size_t>(entry_size * n), '\0');
      pread_exact(f, path, entries.data(), entry_size * n, header_size);
      tlk_table t(static_cast<size_t>(n));
      Window window{f, path, size, std::string(), 0};
      for (int64_t i = 0; i < n; ++i) {
        auto [off, len] = decode_entry(entries, entry_size * i, t[i]);
        if (len == 0) continue;
        if (data_off + off + len > size) {
          report_bad_text(path, i, data_off, off, len, size);
          continue;
        }
        window.read(data_off + off, len, t[i].text);
      }
      return finish(path, std::move(t));
    });
  });
}

void fail_too_small() { throw Failure("not a valid TLK file (too small)"); }

}  // namespace

// ---- The table ----------------------------------------------------------------

tlk_table::tlk_table(size_t n) : size_(n), blocks_((n + block - 1) / block) {}

tlk_table::tlk_table(std::initializer_list<tlk_entry> entries) {
  for (const auto& e : entries) push_back(e);
}

tlk_table::tlk_table(std::shared_ptr<const source> src, size_t n) : size_(n), blocks_((n + block - 1) / block) {
  if (n > 0) spans_.push_back({0, n, std::move(src)});
}

tlk_table::tlk_table(const tlk_table& o) : spans_(o.spans_), size_(o.size_), blocks_(o.blocks_.size()) {
  for (size_t b = 0; b < blocks_.size(); ++b)
    if (o.blocks_[b]) {
      blocks_[b] = std::make_unique<tlk_entry[]>(block);
      std::copy(o.blocks_[b].get(), o.blocks_[b].get() + block, blocks_[b].get());
    }
}

tlk_table::tlk_table(tlk_table&& o) noexcept
    : spans_(std::move(o.spans_)), size_(std::exchange(o.size_, 0)), blocks_(std::move(o.blocks_)) {
  o.spans_.clear();
  o.blocks_.clear();
}

tlk_table& tlk_table::operator=(tlk_table&& o) noexcept {
  if (this != &o) {
    spans_ = std::move(o.spans_);
    size_ = std::exchange(o.size_, 0);
    blocks_ = std::move(o.blocks_);
    o.spans_.clear();
    o.blocks_.clear();
  }
  return *this;
}

tlk_table& tlk_table::operator=(const tlk_table& o) {
  if (this != &o) *this = tlk_table(o);
  return *this;
}

tlk_table::~tlk_table() = default;

const tlk_table::source* tlk_table::source_of(size_t i) const {
  // One span per file merged: a few at most.
  for (const span& s : spans_)
    if (i < s.end) return i >= s.begin ? s.src.get() : nullptr;
  return nullptr;
}

tlk_entry* tlk_table::block_of(size_t i) const {
  tlk_entry* p = blocks_[i / block].get();
  return p ? p : make_block(i / block);
}

tlk_entry* tlk_table::make_block(size_t b) const {
  auto p = std::make_unique<tlk_entry[]>(block);
  const size_t first = b * block, last = std::min(first + block, size_);
  for (const span& s : spans_)
    for (size_t i = std::max(first, s.begin); i < std::min(last, s.end); ++i) decode(*s.src, i, p[i - first]);
  blocks_[b] = std::move(p);
  return blocks_[b].get();
}

const tlk_entry& tlk_table::at(size_t i) const {
  if (i >= size_) Util::index_out_of_bounds();
  return (*this)[i];
}

tlk_entry& tlk_table::at(size_t i) {
  if (i >= size_) Util::index_out_of_bounds();
  return (*this)[i];
}

void tlk_table::push_back(tlk_entry e) {
  if (size_ % block == 0) blocks_.emplace_back();
  block_of(size_)[size_ % block] = std::move(e);
  ++size_;
}

void tlk_table::append(tlk_table&& more, size_t first) {
  for (size_t i = first; i < more.size(); ++i) push_back(std::move(more[i]));
}

void tlk_table::append(const tlk_table& more, size_t first) {
  for (size_t i = first; i < more.size(); ++i) push_back(more[i]);
}

void tlk_table::merge(tlk_table&& from) {
  const size_t n = std::min(size_, from.size_);
  tlk_table rest = std::move(*this);
  *this = std::move(from);
  // Entries of `from` past n are left behind: cut to n.
  size_ = n;
  while (!spans_.empty() && spans_.back().begin >= n) spans_.pop_back();
  if (!spans_.empty()) spans_.back().end = std::min(spans_.back().end, n);
  blocks_.resize((n + block - 1) / block);
  if (n % block != 0 && blocks_.back())
    std::fill(blocks_.back().get() + n % block, blocks_.back().get() + block, tlk_entry{});
  if (rest.size_ <= n) return;
  // The rest of the old table follows at the same places: its entries in
  // the block shared with the merged ones are copied, its later blocks and
  // the spans of its files are taken over as they are.
  const size_t first_whole = (n + block - 1) / block;  // the first block wholly past n
  const size_t shared_end = std::min(first_whole * block, rest.size_);
  if (n < shared_end) {
    tlk_entry* p = block_of(n);
    for (size_t i = n; i < shared_end; ++i) p[i % block] = std::move(rest[i]);
  }
  blocks_.resize((rest.size_ + block - 1) / block);
  for (size_t b = first_whole; b < blocks_.size(); ++b) blocks_[b] = std::move(rest.blocks_[b]);
  for (span& s : rest.spans_)
    if (s.end > shared_end) spans_.push_back({std::max(s.begin, shared_end), s.end, std::move(s.src)});
  size_ = rest.size_;
}

namespace {
// Little-endian fields of an entry record known to lie inside the file.
uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void put_le32(char* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<char>(v >> (8 * k));
}
}  // namespace

tlk_table::entry_view tlk_table::view(size_t i) const {
  if (const tlk_entry* p = blocks_[i / block].get()) {
    const tlk_entry& e = p[i % block];
    return {e.flags, e.sound, e.volume, e.pitch, e.text};
  }
  const source* src = source_of(i);
  if (!src) return {0, {}, 0, 0, {}};  // a default entry never touched
  // Not decoded: read in place, as decode() would. The file was checked to
  // hold every entry record when it was read.
  const std::string_view d = src->bytes;
  const size_t e = static_cast<size_t>(header_size) + static_cast<size_t>(entry_size) * i;
  const auto* r = reinterpret_cast<const unsigned char*>(d.data()) + e;
  size_t sound_len = 0;
  while (sound_len < 8 && r[2 + sound_len] != 0) ++sound_len;
  const int64_t off = le32(r + 18), len = le32(r + 22);
  std::string_view text;
  if (len != 0 && src->data_off + off + len <= static_cast<int64_t>(d.size()))
    text = d.substr(static_cast<size_t>(src->data_off + off), static_cast<size_t>(len));
  return {static_cast<uint16_t>(r[0] | r[1] << 8), d.substr(e + 2, sound_len), static_cast<int32_t>(le32(r + 10)),
          static_cast<int32_t>(le32(r + 14)), text};
}

bool tlk_table::operator==(const tlk_table& o) const {
  if (size_ != o.size_) return false;
  for (size_t i = 0; i < size_; ++i)
    if (!((*this)[i] == o[i])) return false;
  return true;
}

// ---- Reading and writing -------------------------------------------------------

tlk_entry default_entry() { return tlk_entry{}; }

tlk_table null_tlk() { return {}; }

tlk_table load_tlk(const std::string& path) {
  Fd f;
  int64_t size = open_read(path, f);
  if (size < 8) fail_too_small();
  if (size > max_fast_size) return load_slow(path, f, size);
  return load_fast(path, f, size);
}

tlk_table load_small_fast_tlk(const std::string& path) {
  Fd f;
  int64_t size = open_read(path, f);
  if (size < 8) fail_too_small();
  if (size > max_fast_size)
    throw file_error("TLK", path, fmt::sprintf("too large to read in one piece (%d bytes)", size));
  return load_fast(path, f, size);
}

tlk_table load_big_slow_tlk(const std::string& path) {
  Fd f;
  int64_t size = open_read(path, f);
  if (size < 8) fail_too_small();
  return load_slow(path, f, size);
}

namespace {

[[noreturn, gnu::cold]] void too_large(const std::string& path, const tlk_table& t) {
  int64_t total = 0;
  for (size_t i = 0; i < t.size(); ++i) total += static_cast<int64_t>(t.view(i).text.size());
  throw file_error("TLK", path, fmt::sprintf("would be too large (%d bytes of text)", total));
}

// Lays out the bytes of the table and hands them to `put` in pieces of
// about 256 KiB: a piece that stays in the caches is written much faster
// than one buffer the size of the file. Texts that follow each other in
// memory (those of one file read, in its order) go out as one run, and a
// long run straight from where it lies. A table too large for its 32-bit
// offsets fails before the texts: the caller drops what was put.
template <typename Put>
void marshal_pieces(const std::string& path, const tlk_table& t, Put&& put) {
  constexpr size_t piece = 256 * 1024;
  const size_t n = t.size();
  const uint64_t data_off = static_cast<uint64_t>(header_size) + static_cast<uint64_t>(entry_size) * n;
  if (data_off > UINT32_MAX) too_large(path, t);
  std::string buf;
  buf.reserve(piece + 4096);
  auto pass = [&] {
    if (buf.size() < piece) return;
    put(std::string_view(buf));
    buf.clear();
  };
  buf.append(signature);
  buf.append(2, '\0');
  Util::append_u32(buf, static_cast<uint32_t>(n));
  Util::append_u32(buf, static_cast<uint32_t>(data_off));
  uint64_t off = 0;
  for (size_t i = 0; i < n; ++i) {
    const tlk_table::entry_view e = t.view(i);
    char rec[entry_size] = {};
    rec[0] = static_cast<char>(e.flags & 0xff);
    rec[1] = static_cast<char>(e.flags >> 8);
    const std::string_view sound = e.sound.substr(0, 8);
    std::copy(sound.begin(), sound.end(), rec + 2);
    put_le32(rec + 10, static_cast<uint32_t>(e.volume));
    put_le32(rec + 14, static_cast<uint32_t>(e.pitch));
    put_le32(rec + 18, static_cast<uint32_t>(off));
    put_le32(rec + 22, static_cast<uint32_t>(e.text.size()));
    off += e.text.size();
    // Offsets and lengths are 32-bit fields: a larger table cannot be stored.
    if (data_off + off > UINT32_MAX) too_large(path, t);
    buf.append(rec, sizeof rec);
    pass();
  }
  auto emit = [&](std::string_view run) {
    if (run.size() < piece) {
      buf.append(run);
      pass();
      return;
    }
    if (!buf.empty()) put(std::string_view(buf));
    buf.clear();
    put(run);
  };
  std::string_view run;
  for (size_t i = 0; i < n; ++i) {
    const std::string_view text = t.view(i).text;
    if (text.empty()) continue;
    if (!run.empty() && text.data() == run.data() + run.size()) {
      run = std::string_view(run.data(), run.size() + text.size());
      continue;
    }
    emit(run);
    run = text;
  }
  emit(run);
  if (!buf.empty()) put(std::string_view(buf));
}

}  // namespace

std::string marshal_tlk(const std::string& path, const tlk_table& t) {
  std::string out;
  marshal_pieces(path, t, [&out](std::string_view p) { out.append(p); });
  return out;
}

void save_tlk(const std::string& path, const tlk_table& t) {
  Case_ins::Atomic_out out(path);
  save_tlk(path, t, out);
}

void save_tlk(const std::string& path, const tlk_table& t, Case_ins::Atomic_out& out) {
  Stats::time("marshal and save TLK", [&] {
    marshal_pieces(path, t, [&out](std::string_view p) { out.write(p); });
    out.commit();
  });
  Util::log_and_print("[%s] created, %d string entries\n", path, t.size());
}

namespace {
uint16_t flags_of(const std::string& text, const std::string& sound) {
  if (!text.empty()) return settings.text_flags_bg2 ? 7 : 3;
  return sound.empty() ? 0 : 2;
}

// Compared in place: a lookup decodes no entries.
bool matches(const lse& s, const tlk_table& dialog, const tlk_table* dialogf, size_t i) {
  if (i >= dialog.size()) return false;
  const tlk_table::entry_view m = dialog.view(i);
  if (m.text != s.male_text || m.sound != s.male_sound) return false;
  if (!dialogf) return true;
  if (i >= dialogf->size()) return false;
  const tlk_table::entry_view f = dialogf->view(i);
  return f.text == s.female_text && f.sound == s.female_sound;
}
}  // namespace

std::pair<tlk_entry, tlk_entry> lse_to_tlk_string(const lse& s) {
  tlk_entry m{flags_of(s.male_text, s.male_sound), s.male_sound, 0, 0, s.male_text};
  tlk_entry f{flags_of(s.female_text, s.female_sound), s.female_sound, 0, 0, s.female_text};
  return {std::move(m), std::move(f)};
}

std::optional<strref> find_string_fast_opt(const lse& s, const tlk_table& dialog, const tlk_table* dialogf,
                                           const text_table& search) {
  auto it = search.find(std::string_view(s.male_text));
  if (it != search.end())
    for (auto r = it->second.rbegin(); r != it->second.rend(); ++r)
      if (*r >= 0 && matches(s, dialog, dialogf, static_cast<size_t>(*r))) return *r;
  return std::nullopt;
}

strref find_string_fast(const lse& s, const tlk_table& dialog, const tlk_table* dialogf, const text_table& search) {
  if (std::optional<strref> r = find_string_fast_opt(s, dialog, dialogf, search)) return *r;
  throw Not_found();
}

strref find_string(const lse& s, const tlk_table& dialog, const tlk_table* dialogf) {
  for (size_t i = 0; i < dialog.size(); ++i)
    if (matches(s, dialog, dialogf, i)) return static_cast<strref>(i);
  throw Not_found();
}

std::string lurmo_quotify(std::string_view text) {
  for (std::string_view d : {"~", "\"", "%"})
    if (text.find(d) == std::string_view::npos) {
      std::string r;
      r.reserve(text.size() + 2);
      r.append(d).append(text).append(d);
      return r;
    }
  if (text.find("~~~~~") == std::string_view::npos) {
    std::string r;
    r.reserve(text.size() + 10);
    r.append("~~~~~").append(text).append("~~~~~");
    return r;
  }
  throw Failure("cannot put Lurmo quotes around " + std::string(text));
}

std::string pretty_print_q(const tlk_table& t, strref ref, bool quote, bool sound_only) {
  if (ref < 0 || static_cast<size_t>(ref) >= t.size()) return fmt::sprintf("<Invalid Strref %d>", ref);
  const tlk_entry& e = t[static_cast<size_t>(ref)];
  if (sound_only) return e.sound;
  if (!quote) return e.text;
  std::string r = lurmo_quotify(e.text);
  if (!e.sound.empty()) r += " [" + e.sound + "]";
  return r;
}

std::string pretty_print(const tlk_table& t, strref ref) { return pretty_print_q(t, ref, true, false); }

std::string one_line_pretty_print(const tlk_table& t, strref ref) {
  std::string s = pretty_print(t, ref);
  std::string r;
  r.reserve(s.size());
  for (char c : s)
    if (c != '\r' && c != '\n') r += c;
  return r;
}

std::string pretty_print_opt(const tlk_table* t, strref ref) { return t ? pretty_print(*t, ref) : std::string(); }

std::string short_print(const tlk_entry& e, int width) {
  if (static_cast<int64_t>(e.text.size()) > width) {
    size_t keep = width > 3 ? static_cast<size_t>(width - 3) : 0;
    return lurmo_quotify(e.text.substr(0, keep) + "...");
  }
  return lurmo_quotify(e.text);
}

}  // namespace Tlk
