// Generated patch lists over generated buffers. The input's first bytes
// make a buffer, the rest a list of patches (byte writes and reads, length
// changes, texts, regular expressions, variables, and PATCH_IF, FOR,
// PATCH_TRY and INNER_PATCH_SAVE around them). Every patch either works or
// fails with the program's own failure, and a byte, text or variable patch
// that fails leaves the buffer exactly as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "core/exn.hpp"
#include "core/var.hpp"
#include "fuzz_support.hpp"
#include "installer/patches/tppatch.hpp"

namespace {

using namespace Tp;

// A cursor over the fuzz bytes that the generators below consume as they go. Past the end byte()
// gives 0, so they need no length checks of their own and a truncated input still yields complete
// patches.
struct input {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  int32_t word() { return int32_t(uint32_t(byte()) | uint32_t(byte()) << 8 | uint32_t(byte()) << 16 | uint32_t(byte()) << 24); }
  bool done() const { return n == 0; }
  // Up to 8 bytes, fewer when the input ends: a length byte of 11 asks for 2, since 11 % 9 is 2.
  std::string text() {
    const size_t len = byte() % 9;
    std::string s;
    for (size_t i = 0; i < len && n > 0; ++i) s.push_back(char(byte()));
    return s;
  }
};

tp_pe num(int32_t v) { return mk_pe(Pe::Int32{v}); }

// A value: mostly near the buffer, sometimes anything.
tp_pe value(input& in) {
  switch (in.byte() % 6) {
    case 0: return num(int8_t(in.byte()));
    case 1: return num(int16_t(in.byte() | in.byte() << 8));
    // The buffer's length less 0 to 7, worked out when the patch runs, so it follows earlier
    // length changes and falls around the buffer's end.
    case 2: return mk_pe(Pe::MINUS{mk_pe(Pe::BUFFER_LENGTH{}), num(in.byte() % 8)});
    case 3: return mk_pe(Pe::BYTE_AT{num(in.byte() % 32)});
    case 4: return mk_pe(Pe::String{get_pe_string(in.text())});
    default: return num(in.word());
  }
}
// A count that cannot make the buffer huge.
tp_pe small(input& in) { return num(int32_t(in.byte() % 64) - 4); }
// Only v0 to v3 exist, so that patches often read or overwrite a variable that an earlier one set.
tp_pe_str name(input& in) { return get_pe_string(std::string("v") + char('0' + in.byte() % 4)); }
// Three outcomes from one byte: remainder 0 leaves the option out, 1 gives true and 2 gives false.
std::optional<bool> option(input& in) {
  const uint8_t b = in.byte() % 3;
  return b == 0 ? std::nullopt : std::optional<bool>(b == 1);
}

// Declared ahead because patch() and patches() call each other through patch_of().
tp_patch patch(input& in, int depth);

// At most three patches, one level deeper than the patch that holds them.
list<tp_patch> patches(input& in, int depth) {
  list<tp_patch> ps;
  const int k = in.byte() % 4;
  for (int i = 0; i < k && !in.done(); ++i) ps.push_back(patch(in, depth + 1));
  return ps;
}

// Kinds from 0 to 27 are single patches; the rest hold patch lists.
constexpr int single_kinds = 28;

// Builds the patch of the given kind, taking its fields from the input. Braced initialisers are
// evaluated left to right, so the order of the fields fixes which bytes each one gets; changing a
// case or renumbering the kinds changes what existing seeds and corpus files mean.
tp_patch patch_of(int kind, input& in, int depth) {
  namespace P = Patch;
  switch (kind) {
    case 0: return mk_patch(P::WRITE_BYTE{value(in), value(in)});
    case 1: return mk_patch(P::WRITE_SHORT{value(in), value(in)});
    case 2: return mk_patch(P::WRITE_LONG{value(in), value(in)});
    case 3: return mk_patch(P::READ_BYTE{value(in), name(in), {}});
    case 4: return mk_patch(P::READ_SSHORT{value(in), name(in), std::optional<tp_pe>(value(in))});
    case 5: return mk_patch(P::READ_LONG{value(in), name(in), {}});
    case 6: return mk_patch(P::READ_ASCII{value(in), name(in), {}, value(in), bool(in.byte() & 1)});
    case 7: return mk_patch(P::INSERT_BYTES{value(in), small(in)});
    case 8: return mk_patch(P::DELETE_BYTES{value(in), value(in)});
    case 9: return mk_patch(P::WRITE_ASCII{value(in), get_pe_string(in.text()), bool(in.byte() & 1), {}});
    case 10: return mk_patch(P::WRITE_ASCII{value(in), get_pe_string(in.text()), false, value(in)});
    case 11: return mk_patch(P::WRITE_ASCII_TERMINATED{value(in), in.text()});
    case 12: return mk_patch(P::REPLACE_TEXTUALLY{option(in), option(in), in.text(), in.text(), {}});
    case 13: return mk_patch(P::REPLACE_TEXTUALLY{option(in), option(in), in.text(), in.text(), value(in)});
    case 14: return mk_patch(P::COUNT_REGEXP_INSTANCES{option(in), option(in), in.text(), name(in)});
    case 15: return mk_patch(P::EVALUATE_BUFFER{});
    case 16: return mk_patch(P::EVALUATE_BUFFER_SPECIAL{in.text()});
    case 17: return mk_patch(P::SET{name(in), value(in)});
    case 18: return mk_patch(P::TEXT_SPRINT{name(in), get_pe_string(in.text())});
    case 19: return mk_patch(P::SNPRINT{value(in), name(in), get_pe_string(in.text())});
    case 20: return mk_patch(P::TO_UPPER{name(in)});
    case 21: return mk_patch(P::SPRINTF{name(in), get_pe_string(in.text()), list<tp_pe>{value(in), value(in)}});
    case 22: {
      std::array<tp_pe, 7> layout;
      // The low bit of a byte picks a small number or a free value for each of the seven entries.
      for (auto& v : layout) v = in.byte() & 1 ? small(in) : value(in);
      return mk_patch(P::GET_OFFSET_ARRAY{name(in), layout});
    }
    // The inner patch list stays empty, which lets this count as a single patch.
    case 23: return mk_patch(P::REPLACE_EVALUATE{option(in), in.text(), list<tp_patch>{}, in.text()});
    case 24: return mk_patch(P::QUOTE{name(in), get_pe_string(in.text())});
    case 25: return mk_patch(P::READ_SBYTE{value(in), name(in), std::optional<tp_pe>(value(in))});
    case 26: return mk_patch(P::PATCH_SILENT{});
    case 27: return mk_patch(P::SPACES{name(in), get_pe_string(in.text())});
    case 28: return mk_patch(P::PATCH_IF{value(in), patches(in, depth), patches(in, depth)});
    case 29: {
      const tp_pe_str i = get_pe_string("i");
      list<tp_patch> init{mk_patch(P::SET{i, num(0)})};
      list<tp_patch> step{mk_patch(P::SET{i, mk_pe(Pe::PLUS{mk_pe(Pe::String{i}), num(1)})})};
      tp_pe cond = mk_pe(Pe::LT{mk_pe(Pe::String{i}), num(in.byte() % 4)});
      return mk_patch(P::FOR{init, cond, step, patches(in, depth)});
    }
    case 30: {
      // Built before the return statement, so the handler's patches take their bytes ahead of the
      // tried ones.
      list<tp_case<tp_patch>> cases{tp_case<tp_patch>{{}, mk_pe(Pe::One{}), patches(in, depth)}};
      return mk_patch(P::PATCH_TRY{patches(in, depth), cases});
    }
    default: return mk_patch(P::INNER_PATCH_SAVE{name(in), in.text(), patches(in, depth)});
  }
}

// Picks a nested patch. From depth 3 on only single kinds are left, which bounds the recursion:
// byte 28 gives PATCH_IF at depth 1 but WRITE_BYTE at depth 3.
tp_patch patch(input& in, int depth) {
  const int kinds = depth < 3 ? single_kinds + 4 : single_kinds;
  return patch_of(in.byte() % kinds, in, depth);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The lengths are explicit because the seeds contain NUL bytes, and the literals are split so
  // that a hex escape does not swallow the letters after it. In the first seed 8 takes abcdefgh as
  // the buffer, 0 picks WRITE_BYTE, and 0 then 3 make its first value 3.
  fuzz_init({std::string("\x08" "abcdefgh" "\x00\x00\x03\x05\x00\x00\x02\x00\x00\x00\x00", 20),
             std::string("\x10" "0123456789abcdef" "\x0c\x02\x61\x62\x02\x03xyz\x1c\x00\x02\x01\x05", 31),
             std::string("\x04" "%v0%" "\x0f\x11\x01\x00\x05\x1e\x02\x07\x00\x00\x01\x00\x08\x00", 20)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  input in{data, size};
  std::string buffer;
  const size_t len = in.byte();
  for (size_t i = 0; i < len && !in.done(); ++i) buffer.push_back(char(in.byte()));
  // Variables and arrays are global, so they are emptied here to keep one run from affecting the
  // next.
  Var::clear_var();
  Var::clear_arr();
  Load::game g = Load::load_null_game();
  Tppatch::context c;
  c.file = "fuzz.bin";
  c.game = &g;
  for (int count = 0; count < 16 && !in.done(); ++count) {
    // Chosen here and not through patch(), because the check after a failure needs to know the
    // kind.
    const int kind = in.byte() % (single_kinds + 4);
    const tp_patch p = patch_of(kind, in, 0);
    const std::string before = buffer;
    try {
      Tppatch::process_patch2_real(c, buffer, p);
    } catch (const Exn&) {
      // A patch that holds others may fail after some of them have already changed the buffer, so
      // only single kinds must leave it as it was. Exceptions other than Exn are not caught and
      // end the run as a crash.
      if (kind < single_kinds) FUZZ_CHECK(buffer == before);
    }
  }
  // Puts back the value that fuzz_init set, whatever this run's patches did to it.
  Util::state.quiet = true;
  return 0;
}
