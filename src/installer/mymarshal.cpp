/*
 * Turns lists of talk-table string sets and plain texts into record files, and back. A writer
 * encodes its list in memory, builds the text form too, and hands both to write_pair. A reader
 * goes through read_either, which decodes the binary file with a checked reader and turns to the
 * text twin when that fails. The encoders and decoders must agree on the order and width of each
 * field, so a change to one side needs the same change on the other and a new layout_version.
 * Nothing is kept between calls.
 */
#include "installer/mymarshal.hpp"

#include "core/bytes.hpp"
#include "core/case_ins.hpp"
#include "core/context.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "dialogue/dparser_support.hpp"

namespace Mymarshal {

namespace {

// "LURMOREC", the layout version, the kind of list, the item count; then
// the items; nothing after the last.
constexpr std::string_view magic = "LURMOREC";
constexpr uint32_t layout_version = 1;
// 17 bytes: magic, version, kind byte, item count.
constexpr size_t header_size = 8 + 4 + 1 + 4;

// reader::start takes these fields apart in the same order.
void header(std::string& b, kind k, size_t count) {
  b.append(magic);
  Util::append_u32(b, layout_version);
  b.push_back(static_cast<char>(k));
  Util::append_u32(b, static_cast<uint32_t>(count));
}

// The length goes first and no terminator follows, so a text may hold newlines or zero bytes.
// "abc" takes 4 + 3 = 7 bytes.
void put_text(std::string& b, std::string_view t) {
  Util::append_u32(b, static_cast<uint32_t>(t.size()));
  b.append(t);
}

// With an empty sound and text this is 18 bytes, the figure decode_unsetstr counts on. Volume and
// pitch keep their bit pattern through the cast, and reader::entry casts them back, so -1 survives
// the trip.
void put_entry(std::string& b, const Tlk::tlk_entry& e) {
  Util::append_u16(b, e.flags);
  put_text(b, e.sound);
  Util::append_u32(b, static_cast<uint32_t>(e.volume));
  Util::append_u32(b, static_cast<uint32_t>(e.pitch));
  put_text(b, e.text);
}

// A reader over the bytes of one record file; every read is checked.
struct reader {
  // path is a reference and b a view, so a reader must not outlive the arguments of the decoder
  // that made it.
  const std::string& path;
  std::string_view b;
  size_t pos = 0;
  [[noreturn]] void bad(std::string_view what) const { throw file_error("RECORD", path, what); }
  void need(size_t n) const {
    // pos never passes b.size(), so the subtraction cannot wrap.
    if (n > b.size() - pos) bad("truncated");
  }
  uint8_t u8() { need(1); return Util::u8(b, static_cast<int64_t>(pos++)); }
  uint16_t u16() { need(2); uint16_t v = Util::u16(b, static_cast<int64_t>(pos)); pos += 2; return v; }
  uint32_t u32() { need(4); uint32_t v = Util::u32(b, static_cast<int64_t>(pos)); pos += 4; return v; }
  std::string text() {
    const uint32_t n = u32();
    // The length is checked before the copy, so a damaged one cannot ask for a huge string.
    need(n);
    std::string t(b.substr(pos, n));
    pos += n;
    return t;
  }
  Tlk::tlk_entry entry() {
    Tlk::tlk_entry e;
    e.flags = u16();
    e.sound = text();
    e.volume = static_cast<int32_t>(u32());
    e.pitch = static_cast<int32_t>(u32());
    e.text = text();
    return e;
  }
  // The item count after a header of kind k; each item takes at least
  // min_item bytes, so a count the file cannot hold is refused before
  // anything is allocated.
  size_t start(kind k, size_t min_item) {
    // The size test covers the whole header, so a short file is refused before any field is read.
    if (b.size() < header_size || b.substr(0, magic.size()) != magic) bad("not a record file of this program");
    pos = magic.size();
    if (u32() != layout_version) bad("record layout of another version");
    if (u8() != static_cast<uint8_t>(k)) bad("record of another kind");
    const size_t count = u32();
    // Dividing avoids a product that could overflow. A 40-byte texts file has 23 bytes after the
    // header, so at 4 bytes an item it can hold at most 5.
    if (count > (b.size() - pos) / min_item) bad("item count beyond the end of the file");
    return count;
  }
  void finish() const {
    if (pos != b.size()) bad("bytes after the last item");
  }
};

// One line for each set, with both entries written out. Without a female entry the male one is
// repeated, so index 5 with the text "Hi" gives "#5 ~~~~~Hi~~~~~ [] #7 #0 #0 ~~~~~Hi~~~~~ [] #7 #0
// #0" when its sound is empty and its flags are 7.
std::string unsetstr_text(const std::deque<Load::str_set>& triples) {
  std::string t;
  auto fields = [&](const Tlk::tlk_entry& e) {
    t += Util::sprintf("~~~~~%s~~~~~ [%s] #%d #%d #%d", e.text, e.sound, e.flags, e.volume, e.pitch);
  };
  for (const auto& s : triples) {
    t += Util::sprintf("#%d ", s.ref);
    fields(s.male);
    t += ' ';
    fields(s.female ? *s.female : s.male);
    t += '\n';
  }
  return t;
}

std::string texts_text(const std::vector<std::string>& texts) {
  std::string t;
  for (const auto& s : texts) t += "~~~~~" + s + "~~~~~\n";
  return t;
}

// Binary file first, then its twin: each written whole, so a reader sees
// the old file or the new one.
void write_whole(const std::string& path, const std::string& bytes) {
  // A new file too goes through a temporary: a half-written record must
  // never have the record's name. A link there is replaced, not followed.
  Case_ins::Atomic_out out(path, 0666, Case_ins::New_file::via_temp, Case_ins::Links::replace);
  out.write(bytes);
  out.commit();
}

void write_pair(const std::string& path, const std::string& binary, const std::string& text) {
  write_whole(path, binary);
  write_whole(path + ".TEXT", text);
}

// A missing binary file falls through without an exception; an Exn from loading or decoding is
// swallowed. Errors from the twin reach the caller, as there is nothing further to try.
template <class T, class Decode, class Parse>
T read_either(const std::string& path, const char* timer, Decode&& decode, Parse&& parse) {
  try {
    // The decoder sees a view of the temporary string from load_file. That is enough because the
    // decoders copy each text into strings of their own before returning.
    if (Util::file_exists(path)) return decode(path, Util::load_file(path));
  } catch (const Exn&) {
    // Missing, damaged or foreign: the portable twin says the same.
  }
  return Util::parse_file(true, Util::Source{path + ".TEXT"}, timer, parse);
}

}  // namespace

std::string encode_unsetstr(const std::deque<Load::str_set>& triples) {
  std::string b;
  header(b, kind::unsetstr, triples.size());
  for (const auto& s : triples) {
    Util::append_u32(b, static_cast<uint32_t>(s.ref));
    put_entry(b, s.male);
    // This flag byte tells the decoder whether a second entry follows.
    b.push_back(s.female ? 1 : 0);
    if (s.female) put_entry(b, *s.female);
  }
  return b;
}

std::string encode_texts(const std::vector<std::string>& texts) {
  std::string b;
  header(b, kind::texts, texts.size());
  for (const auto& t : texts) put_text(b, t);
  return b;
}

// The smallest item has no female entry: 4 bytes of index, 18 of male entry and 1 of flag, 23 in
// all.
std::deque<Load::str_set> decode_unsetstr(const std::string& path, std::string_view bytes) {
  reader r{path, bytes};
  // index, two entries of at least 2 + 4 + 4 + 4 + 4 bytes, a flag
  const size_t count = r.start(kind::unsetstr, 4 + 18 + 1);
  std::deque<Load::str_set> out;
  for (size_t i = 0; i < count; ++i) {
    Load::str_set s;
    s.ref = static_cast<Tlk::strref>(r.u32());
    s.male = r.entry();
    switch (r.u8()) {
      case 0: break;
      case 1: s.female = r.entry(); break;
      default: r.bad("bad female-entry flag");
    }
    out.push_back(std::move(s));
  }
  r.finish();
  return out;
}

std::vector<std::string> decode_texts(const std::string& path, std::string_view bytes) {
  reader r{path, bytes};
  const size_t count = r.start(kind::texts, 4);
  std::vector<std::string> out;
  // start has already held count to what the file's length allows, so this reservation is bounded
  // as well.
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(r.text());
  r.finish();
  return out;
}

void write_unsetstr(const std::string& path, const std::deque<Load::str_set>& triples) {
  write_pair(path, encode_unsetstr(triples), unsetstr_text(triples));
}
void write_cli_vars(const std::string& path, const std::vector<std::string>& texts) {
  write_pair(path, encode_texts(texts), texts_text(texts));
}
// Same kind byte and layout as write_cli_vars; only the path tells the two records apart.
void write_readln(const std::string& path, const std::vector<std::string>& texts) {
  write_pair(path, encode_texts(texts), texts_text(texts));
}

std::deque<Load::str_set> read_unsetstr(const std::string& path) {
  return read_either<std::deque<Load::str_set>>(path, "parsing unsetstr files", decode_unsetstr,
                                                [](Util::lexbuf& b) {
                                                  std::deque<Load::str_set> out;
                                                  // The parser's own records are rebuilt as str_set,
                                                  // moving the entries out of the parsed list.
                                                  for (auto& e : Dparser::parse_unsetstr_file(b))
                                                    out.push_back({e.index, std::move(e.male), std::move(e.female)});
                                                  return out;
                                                });
}

namespace {
std::vector<std::string> read_texts(const std::string& path, const char* timer) {
  return read_either<std::vector<std::string>>(path, timer, decode_texts,
                                               [](Util::lexbuf& b) { return Dparser::parse_args_file(b); });
}
}  // namespace

std::vector<std::string> read_cli_vars(const std::string& path) { return read_texts(path, "parsing args files"); }
std::vector<std::string> read_readln(const std::string& path) { return read_texts(path, "parsing readln files"); }

}  // namespace Mymarshal
