// Byte reads and writes: numbers, texts, talk-table references and whole
// files, field by field.
#include <string>

#include "core/bytes.hpp"
#include "core/exn.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/patches/common.hpp"
#include "installer/patches/own.hpp"
#include "installer/values/tphelp_engine.hpp"
#include "script/dc.hpp"

namespace Tppatch::Own {

namespace P = Tp::Patch;

namespace {

// The signed and unsigned members differ only when reading; bytes_of stores both alike. lng has no
// unsigned partner.
enum class width { byte, sbyte, shrt, sshort, lng };

int64_t size_of(width w) {
  switch (w) {
    case width::byte:
    case width::sbyte: return 1;
    case width::shrt:
    case width::sshort: return 2;
    case width::lng: return 4;
  }
  return 4;
}

// The number at off, which the caller has checked.
int32_t number_at(std::string_view b, int64_t off, width w) {
  switch (w) {
    case width::byte: return Util::u8(b, off);
    case width::sbyte: return int8_t(Util::u8(b, off));
    case width::shrt: return Util::u16(b, off);
    case width::sshort: return int16_t(Util::u16(b, off));
    case width::lng: return Util::s32(b, off);
  }
  return 0;
}

// The fallback is evaluated only when the number does not lie wholly inside the buffer. With no
// fallback, bounds_check is left to report the bad offset.
void read_number(std::string_view file, Load::game& g, std::string_view b, const Tp::tp_pe& off_v,
                 const Tp::tp_pe_str& target, const std::optional<Tp::tp_pe>& else_, width w) {
  const int64_t off = ev(b, g, off_v);
  const std::string name = var_name(target);
  const int64_t n = size_of(w);
  if (in_bounds(b, off, n)) {
    Var::set_int32(name, number_at(b, off, w));
  } else if (else_) {
    Var::set_int32(name, ev(b, g, *else_));
  } else {
    bounds_check(file, b, off, n);
  }
}

void get_strref(Load::game& g, int32_t index, const std::string& name, bool female, bool sound) {
  // The female table is used only when it is asked for and the game has one; otherwise the main
  // table serves, with the female flag still passed on.
  const Tlk::tlk_table& t = female && g.dialogf ? *g.dialogf : g.dialog;
  Var::set_string(name, Dc::pretty_print_no_quote(t, index, female, sound));
}

// The stored form of a WRITE_BYTE/SHORT/LONG value, little-endian.
std::string bytes_of(int32_t v, width w) {
  std::string out;
  switch (w) {
    case width::byte:
    case width::sbyte:
      // Negative values down to -256 are taken and raised by 256, so -1 is stored as 255, -128 as
      // 128 and -256 as 0.
      if (v < -256 || v > 255) throw Invalid_argument(Util::sprintf("WRITE_BYTE value %d is not a byte", int64_t(v)));
      out.push_back(char(v < 0 ? v + 256 : v));
      break;
    case width::shrt:
    // Wider numbers are cut to 16 bits without complaint: 70000 is stored as 4464.
    case width::sshort: Util::append_u16(out, uint16_t(uint32_t(v) & 0xffff)); break;
    case width::lng: Util::append_u32(out, uint32_t(v)); break;
  }
  return out;
}

// Evaluates the value first without the old number, and only if that fails reads the old number
// and evaluates again. An expression that needs THIS or STHIS is therefore evaluated twice, while
// the offset is worked out once.
void write_number(const context& c, std::string& b, const Tp::tp_pe& off_v, const Tp::tp_pe& value, width w) {
  const int64_t off = ev(c, b, off_v);
  const int64_t n = size_of(w);
  int32_t v = 0;
  bool done = false;
  {
    // Failing here is expected for a value that uses THIS, so error messages are held back for
    // this block only. The second evaluation reports its errors, and an exception from it leaves
    // the function.
    Restore<bool> quiet(Util::state.value_error_messages, false);
    try {
      v = ev(c, b, value);
      done = true;
    } catch (const Exn&) {
    }
  }
  if (!done) {
    // The value names the old one: THIS (unsigned) and STHIS (signed),
    // which live only while it is evaluated again.
    Var_scope scope;
    // The old number is about to be read, so the offset has to be checked here and not just before
    // the write.
    bounds_check(c.file, b, off, n);
    // For an old byte of 0xF0 THIS is 240 and STHIS is -16. At four bytes both use lng, so the two
    // are equal.
    const width u = n == 1 ? width::byte : n == 2 ? width::shrt : width::lng;
    const width s = n == 1 ? width::sbyte : n == 2 ? width::sshort : width::lng;
    Var::set_int32("THIS", number_at(b, off, u));
    Var::set_int32("STHIS", number_at(b, off, s));
    v = ev(c, b, value);
  }
  const std::string bytes = bytes_of(v, w);
  bounds_check_write(c.file, b, off, n, bytes);
  // bytes holds exactly n bytes, so the buffer keeps its length.
  b.replace(size_t(off), bytes.size(), bytes);
}

// Overwrites in place without changing the length of the buffer. shown is passed to the bounds
// check alone and is not what gets written.
void write_checked(const context& c, std::string& b, int64_t off, std::string_view bytes, std::string_view shown) {
  bounds_check_write(c.file, b, off, int64_t(bytes.size()), shown);
  b.replace(size_t(off), bytes.size(), bytes);
}

// SAY, SAY_EVALUATED and REPLACE: the talk-table index of a text, added
// when new. Missing translations are reported.
int32_t resolve(Load::game& g, const Dc::tlk_string& text, const char* kind, const char* failure) {
  Dc::tlk_string r = Dc::resolve_tlk_string_internal(true, true, g, text);
  // Any result other than an index counts as unresolved: kind goes into the logged line, failure
  // into the exception.
  if (auto* i = std::get_if<Dc::TLK_Index>(&r)) return int32_t(i->index);
  Util::log_and_print("ERROR: cannot resolve %s patch\n", std::string(kind));
  throw Failure(failure);
}

// An offset where bytes go in (INSERT_BYTES, INSERT_FILE, WRITE_FILE).
void check_insert_point(std::string_view kind, std::string_view b, int64_t off) {
  // An offset equal to the length is accepted, which means inserting at the very end.
  if (off >= 0 && off <= int64_t(b.size())) return;
  Util::log_and_print("%s out of bounds - file is long %d, point given is %d\n", std::string(kind), int64_t(b.size()),
                      off);
  throw Failure(std::string(kind) + " out of bounds");
}

// One number of GET_OFFSET_ARRAY's layout: (position, width).
int32_t layout_read(const context& c, std::string_view b, const Tp::tp_pe& pos_v, const Tp::tp_pe& width_v,
                    int32_t base) {
  // The sum is made in 64 bits, so a large position plus base cannot wrap into a valid offset.
  const int64_t pos = int64_t(ev(c, b, pos_v)) + base;
  const int32_t wd = ev(c, b, width_v);
  // Width 0 stands for a field the layout lacks: it reads as 0 and its position, though evaluated,
  // is not checked.
  if (wd == 0) return 0;
  if (wd != 2 && wd != 4) throw Failure("TP_PatchGetOffsetArray internal");
  if (!in_bounds(b, pos, wd)) {
    Util::log_and_print("ERROR: illegal %d-byte read from offset %d of %d-byte file %s\n", int64_t(wd), pos,
                        int64_t(b.size()), c.file);
    throw Failure(c.file + ": read out of bounds (GET_OFFSET_ARRAY)");
  }
  // Two-byte fields are unsigned, four-byte ones signed, so a count or index of width 4 can come
  // out negative.
  return wd == 2 ? int32_t(Util::u16(b, pos)) : Util::s32(b, pos);
}

// v points at seven expressions: a position and width each for the table offset, the count and the
// first index, then the entry size. Element k becomes offset + (index + k) * size. With offset
// 100, index 2, count 3 and size 16 the elements are 132, 148 and 164.
void offset_array(const context& c, std::string_view b, const Tp::tp_pe_str& array, const Tp::tp_pe* v,
                  int32_t base) {
  const std::string name = Tppe::eval_pe_str(array);
  const int32_t offset = layout_read(c, b, v[0], v[1], 0);
  const int32_t count = layout_read(c, b, v[2], v[3], base);
  const int32_t index = layout_read(c, b, v[4], v[5], base);
  const int32_t size = ev(c, b, v[6]);
  if (Util::state.debug_mode)
    Util::log_and_print("offset %d count %d index %d length %d\n", int64_t(offset), int64_t(count), int64_t(index),
                        int64_t(size));
  // Every entry lies in the file: a count beyond its length is a damaged
  // or misread header, not billions of entries.
  if (count > int64_t(b.size())) {
    Util::log_and_print("ERROR: GET_OFFSET_ARRAY count %d exceeds the length of %d-byte file %s\n", int64_t(count),
                        int64_t(b.size()), c.file);
    throw Failure(c.file + ": read out of bounds (GET_OFFSET_ARRAY)");
  }
  // Clearing comes after the checks, so a refused layout leaves an earlier array as it was. A zero
  // or negative count still gets this far and yields an empty array.
  clear_array(c, name);
  for (int32_t k = 0; k < count; ++k) {
    // Worked out in 64 bits and then cut to the low 32, so an oversized result wraps when it is
    // stored.
    const int64_t at = int64_t(offset) + (int64_t(index) + k) * int64_t(size);
    set_element(name, {std::to_string(k)}, std::to_string(int32_t(uint32_t(uint64_t(at)))));
  }
}

}  // namespace

// Joins the indices to the name with underscores, so array "a" with indices "1" and "x" sets the
// variable a_1_x. The index list is registered as well, since the joined name alone does not show
// where one index ends and the next begins.
void set_element(const std::string& array, std::vector<std::string> indices, std::string value) {
  std::string var = array;
  for (const auto& i : indices) {
    var += '_';
    var += i;
  }
  Var::set_string(var, std::move(value));
  Var::register_array_index(array, std::move(indices));
}

// With a runner the script's own clearing action does the work. Without one only the registry
// entry is dropped, and the element variables stay set.
void clear_array(const context& c, const std::string& array) {
  if (c.runner) {
    c.runner->run_action(c.action_ctx, c.g(), Tp::mk_action(Tp::Act::ACTION_CLEAR_ARRAY{Tp::get_pe_string(array)}));
  } else {
    Var::state.array_registry.erase(array);
  }
  // Registers the name again with no indices, so an array that receives no elements is still known
  // as an array.
  Var::state.array_registry.try_emplace(array);
}

// ---- READ step --------------------------------------------------------------------

void read(std::string_view f, Load::game& g, std::string_view b, const P::READ_BYTE& p) {
  read_number(f, g, b, p.off, p.target, p.else_, width::byte);
}
void read(std::string_view f, Load::game& g, std::string_view b, const P::READ_SBYTE& p) {
  read_number(f, g, b, p.off, p.target, p.else_, width::sbyte);
}
void read(std::string_view f, Load::game& g, std::string_view b, const P::READ_SHORT& p) {
  read_number(f, g, b, p.off, p.target, p.else_, width::shrt);
}
void read(std::string_view f, Load::game& g, std::string_view b, const P::READ_SSHORT& p) {
  read_number(f, g, b, p.off, p.target, p.else_, width::sshort);
}
void read(std::string_view f, Load::game& g, std::string_view b, const P::READ_LONG& p) {
  read_number(f, g, b, p.off, p.target, p.else_, width::lng);
}
// Shares the width of READ_LONG, because number_at already reads four bytes as signed.
void read(std::string_view f, Load::game& g, std::string_view b, const P::READ_SLONG& p) {
  read_number(f, g, b, p.off, p.target, p.else_, width::lng);
}

// Offset and length are both evaluated before the check, and the fallback text has its variables
// expanded only when it is used.
void read(std::string_view f, Load::game& g, std::string_view b, const P::READ_ASCII& p) {
  const int64_t off = ev(b, g, p.off);
  const int64_t n = ev(b, g, p.length);
  const std::string name = var_name(p.target);
  if (in_bounds(b, off, n)) {
    std::string_view s = b.substr(size_t(off), size_t(n));
    // Cuts at the first zero byte. A four-byte field holding "AB" and two zeros gives "AB"; with
    // no zero in the field, find returns npos and the whole field is kept.
    if (p.null) s = s.substr(0, s.find('\0'));
    Var::set_string(name, std::string(s));
  } else if (p.else_) {
    Var::set_string(name, Var::get_string(*p.else_));
  } else {
    bounds_check(f, b, off, n);  // a negative length is out of bounds too
  }
}

// Takes the index from the expression itself, not from a position in the buffer, so there is no
// bounds check and no fallback.
void read(std::string_view, Load::game& g, std::string_view b, const P::GET_STRREF& p) {
  const int32_t index = ev(b, g, p.index);
  get_strref(g, index, var_name(p.target), p.f, p.s);
}

void read(std::string_view f, Load::game& g, std::string_view b, const P::READ_STRREF& p) {
  const int64_t off = ev(b, g, p.off);
  const std::string name = var_name(p.target);
  if (in_bounds(b, off, 4)) {
    // The four bytes are the talk-table index; what lands in the variable is the text found for
    // it.
    get_strref(g, Util::s32(b, off), name, p.f, p.s);
  } else if (p.else_) {
    Var::set_string(name, Var::get_string(*p.else_));
  } else {
    bounds_check(f, b, off, 4);
  }
}

// ---- Writes -----------------------------------------------------------------------

void apply(const context& c, std::string& b, const P::WRITE_BYTE& p) { write_number(c, b, p.off, p.value, width::byte); }
void apply(const context& c, std::string& b, const P::WRITE_SHORT& p) { write_number(c, b, p.off, p.value, width::shrt); }
void apply(const context& c, std::string& b, const P::WRITE_LONG& p) { write_number(c, b, p.off, p.value, width::lng); }

// SAY and SAY_EVALUATED check the offset first, so one that cannot be
// written adds no string.
void apply(const context& c, std::string& b, const P::SAY& p) {
  const int64_t off = ev(c, b, p.off);
  if (!in_bounds(b, off, 4)) bounds_check_write(c.file, b, off, 4, Dc::single_string_of_tlk_string_safe(c.g(), p.text));
  std::string bytes;
  // May add a string to the talk table, which is why it has to follow the offset check.
  Util::append_u32(bytes, uint32_t(resolve(c.g(), p.text, "SAY", "resolve")));
  b.replace(size_t(off), 4, bytes);
}

void apply(const context& c, std::string& b, const P::SAY_EVALUATED& p) {
  const int64_t off = ev(c, b, p.off);
  // The text is passed as the script has it; its variables are expanded on the next line, after
  // the check.
  if (!in_bounds(b, off, 4)) bounds_check_write(c.file, b, off, 4, p.text);
  const std::string text = Var::get_string(p.text);
  std::string bytes;
  // Wrapping the expanded text as a local string lets it go through the same lookup as SAY.
  Util::append_u32(bytes, uint32_t(resolve(c.g(), Dc::local_string(text), "SAY_EVALUATED", "SAY_EVALUATED resolve")));
  b.replace(size_t(off), 4, bytes);
}

void apply(const context& c, std::string& b, const P::WRITE_ASCII& p) {
  const int64_t off = ev(c, b, p.off);
  std::string text = Tppe::eval_pe_str(p.value);
  if (p.evaluate) text = Var::get_string(text);
  // Looks at the text after any expansion, so with evaluate set only what is left unexpanded can
  // be noticed.
  Tphelp::check_missing_eval(Util::sprintf("WRITE_ASCII %d \"%s\" (should be WRITE_ASCIIE)", off, text), text);
  if (p.length) {
    const int64_t n = ev(c, b, *p.length);
    bounds_check_write(c.file, b, off, n, text);  // before the field is made: n may be huge, or negative
    // The field is exactly n bytes whatever the length of the text. Without a length the text's
    // own bytes are written and no terminator is added.
    text = Util::str_to_exact_size(text, size_t(n));
  }
  write_checked(c, b, off, text, text);
}

void apply(const context& c, std::string& b, const P::WRITE_ASCII_TERMINATED& p) {
  const int64_t off = ev(c, b, p.off);
  std::string text = Var::get_string(p.text);
  // The terminator is added before the check, so it needs room too: "abc" takes 4 bytes.
  text.push_back('\0');
  write_checked(c, b, off, text, text);
}

// ---- Length changes ---------------------------------------------------------------

void apply(const context& c, std::string& b, const P::INSERT_BYTES& p) {
  const int64_t count = ev(c, b, p.count);
  const int64_t off = ev(c, b, p.off);
  // Negative arguments give Invalid_argument, while an offset past the end gives Failure from
  // check_insert_point.
  if (off < 0 || count < 0)
    throw Invalid_argument(Util::sprintf("INSERT_BYTES of %d bytes at offset %d", count, off));
  check_insert_point("INSERT_BYTES", b, off);
  // The new bytes are zeros and what stood at off moves up. Inserting 4 at offset 6 of a 10-byte
  // buffer moves old bytes 6 to 9 to 10 to 13.
  b.insert(size_t(off), size_t(count), '\0');
}

void apply(const context& c, std::string& b, const P::DELETE_BYTES& p) {
  const int64_t off = ev(c, b, p.off);
  const int64_t count = ev(c, b, p.count);
  if (off < 0) throw Invalid_argument(Util::sprintf("DELETE_BYTES of %d bytes at offset %d", count, off));
  // The range must end within the buffer. With 10 bytes, deleting 2 at offset 8 is accepted and 3
  // is refused; a count of 0 at offset 10 removes nothing.
  if (count < 0 || off + count > int64_t(b.size())) {
    Util::log_and_print("DELETE_BYTES out of bounds - file is long %d, point given is %d, bytes were %d\n",
                        int64_t(b.size()), off, count);
    throw Failure("DELETE_BYTES out of bounds");
  }
  b.erase(size_t(off), size_t(count));
}

void apply(const context& c, std::string& b, const P::WRITE_FILE& p) {
  const int64_t off = ev(c, b, p.off);
  const std::string name = Var::get_string(p.file);
  // Loaded before the offset is checked, so a file that cannot be read fails first.
  const std::string data = Util::load_file(name);
  check_insert_point(p.insert ? "INSERT_FILE" : "WRITE_FILE", b, off);
  if (p.insert) {
    b.insert(size_t(off), data);
    return;
  }
  // Overwriting does not grow the buffer, unlike inserting. check_insert_point has made sure off
  // is within the length, so the difference is not negative: from offset 15 of 20 bytes, 5 bytes
  // fit and 6 do not.
  if (int64_t(b.size()) - off < int64_t(data.size())) {
    Util::log_and_print("Not enough room for [%s] (%d bytes) if you start at position %d in a %d byte buffer!", name,
                        int64_t(data.size()), off, int64_t(b.size()));
    throw Failure("ERROR: cannot process WRITE_FILE");
  }
  b.replace(size_t(off), data.size(), data);
}

void apply(const context&, std::string& b, const P::APPEND_FILE& p) {
  const std::string name = Var::get_string(p.file);
  std::string data = Util::load_file(name);
  // Here the contents of the file are expanded, not just its name.
  if (p.evaluate) data = Var::get_string(data);
  b += data;
}

void apply(const context& c, std::string& b, const P::GET_OFFSET_ARRAY& p) {
  offset_array(c, b, p.array, p.layout.data(), 0);
}

void apply(const context& c, std::string& b, const P::GET_OFFSET_ARRAY2& p) {
  // The base moves the count and index positions only.
  const int32_t base = ev(c, b, p.layout[0]);
  // The first expression is the base, so the remaining seven line up with what offset_array
  // expects. With base 40 a count position of 8 is read at 48.
  offset_array(c, b, p.array, p.layout.data() + 1, base);
}

}  // namespace Tppatch::Own
