// Byte reads and writes: widths and signedness, the bounds of every kind,
// ELSE defaults, THIS/STHIS, texts in fixed fields, insertions and
// deletions at the ends, talk-table references and offset arrays.
#include <gtest/gtest.h>

#include <string>

#include "core/var.hpp"
#include "support/file_helpers.hpp"
#include "support/patch_env.hpp"

namespace {

using std::string;

// Each test runs patch text over a buffer through env, either with run, which hands back the new
// buffer, or with attempt, which hands back buffer, error and printed text together. Variables set
// by one run can be read by var and by later runs of the same test.
struct BytePatches : ::testing::Test {
  Fixture::Patch_env env;
  // Variables are stored with their percent signs, so these are put round the bare name before the
  // lookup.
  string var(const string& n) { return Var::get_string_exact("%" + n + "%"); }
};

// A patch over a buffer: the resulting buffer, or the printed failure.
struct write_row {
  const char* patch;
  string buffer;
  string want;  // the buffer, or the failure
};

// One table serves successes and failures: want holds the new buffer for the first and the failure
// text for the second.
TEST_F(BytePatches, WritesAndLengthChanges) {
  const string four("\x01\x02\x03\x04", 4);
  // WRITE_BYTE takes -256 to 255 and stores the low byte, so -256 gives 00. WRITE_SHORT keeps the
  // low 16 bits: 70000 is 0x11170, stored as 70 11. The old byte ff is 255 as THIS and -1 as
  // STHIS, so adding 1 is refused for the first and gives 0 for the second. WRITE_ASCIIT also
  // needs room for its closing zero: two letters fit at offset 1 of four bytes but not at 2.
  // Buffers with zero bytes are built with a length, since a plain literal would end at the first
  // zero.
  const write_row rows[] = {
      {"WRITE_BYTE 0 0xab", four, string("\xab\x02\x03\x04", 4)},
      {"WRITE_BYTE 1 (0 - 1)", four, string("\x01\xff\x03\x04", 4)},
      {"WRITE_BYTE 1 (0 - 256)", four, string("\x01\x00\x03\x04", 4)},
      {"WRITE_BYTE 1 256", four, "Invalid_argument(\"WRITE_BYTE value 256 is not a byte\")"},
      {"WRITE_BYTE 1 (0 - 257)", four, "Invalid_argument(\"WRITE_BYTE value -257 is not a byte\")"},
      {"WRITE_SHORT 0 70000", four, string("\x70\x11\x03\x04", 4)},
      {"WRITE_SHORT 2 (0 - 1)", four, string("\x01\x02\xff\xff", 4)},
      {"WRITE_SHORT 3 1", four, "Failure(\"test.bin: write out of bounds\")"},
      {"WRITE_LONG 0 0x11223344", four, string("\x44\x33\x22\x11", 4)},
      {"WRITE_LONG 1 0", four, "Failure(\"test.bin: write out of bounds\")"},
      {"WRITE_LONG (0 - 1) 0", four, "Failure(\"test.bin: write out of bounds\")"},
      // THIS and STHIS: the old value, read only when the new value needs it.
      {"WRITE_SHORT 0 THIS + 5", four, string("\x06\x02\x03\x04", 4)},
      {"WRITE_BYTE 0 STHIS + 1", string("\xff", 1), string("\x00", 1)},
      {"WRITE_BYTE 0 THIS + 1", string("\xff", 1), "Invalid_argument(\"WRITE_BYTE value 256 is not a byte\")"},
      {"WRITE_LONG 4 THIS + 1", four, "Failure(\"test.bin: read out of bounds\")"},
      // Texts: cut or padded to a given length, else written as they are.
      {"WRITE_ASCII 0 ~abcdefghij~ #8", string(10, '.'), "abcdefgh.."},
      {"WRITE_ASCII 0 ~ab~ #8", string(10, '.'), string("ab\0\0\0\0\0\0..", 10)},
      {"WRITE_ASCII 1 ~xy~", four, string("\x01xy\x04", 4)},
      {"WRITE_ASCII 3 ~xy~", four, "Failure(\"test.bin: write out of bounds\")"},
      {"WRITE_ASCII 0 ~xy~ (0 - 1)", four, "Failure(\"test.bin: write out of bounds\")"},
      {"WRITE_ASCIIT 1 ~ab~", four, string("\x01" "ab\0", 4)},
      {"WRITE_ASCIIT 2 ~ab~", four, "Failure(\"test.bin: write out of bounds\")"},
      {"WRITE_ASCII_LIST 0 ~a~ ~bcdefghijk~", string(16, '.'), string("a\0\0\0\0\0\0\0bcdefghi", 16)},
      // Insertions and deletions at both ends.
      {"INSERT_BYTES 4 2", four, string("\x01\x02\x03\x04\0\0", 6)},
      {"INSERT_BYTES 0 1", four, string("\0\x01\x02\x03\x04", 5)},
      {"INSERT_BYTES 5 1", four, "Failure(\"INSERT_BYTES out of bounds\")"},
      {"DELETE_BYTES 4 0", four, four},
      {"DELETE_BYTES 0 4", four, ""},
      {"DELETE_BYTES 1 4", four, "Failure(\"DELETE_BYTES out of bounds\")"},
      {"DELETE_BYTES 2 (0 - 1)", four, "Failure(\"DELETE_BYTES out of bounds\")"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.patch);
    Fixture::Patch_outcome o = env.attempt(r.patch, r.buffer);
    // Neither kind of mistake slips through: a patch that should fail but works has its buffer
    // compared with the failure text, and a patch that fails unexpectedly has its error compared
    // with the wanted buffer.
    if (o.error.empty()) {
      EXPECT_EQ(o.buffer, r.want);
    } else {
      EXPECT_EQ(o.error, r.want);
      EXPECT_EQ(o.buffer, r.buffer);  // a failed patch changes nothing
    }
  }
}

TEST_F(BytePatches, OutOfBoundsMessagesNameSizesAndFile) {
  // Four bytes from offset 1 need a file of at least five.
  Fixture::Patch_outcome o = env.attempt("READ_LONG 1 x", "abcd");
  EXPECT_EQ(o.printed, "ERROR: illegal 4-byte read from offset 1 of 4-byte file test.bin\n");
  o = env.attempt("WRITE_LONG 1 0x41424344", "abcd");
  // The bytes are shown in the order they would be stored: 0x41424344 has its low byte 44 first,
  // which reads DCBA.
  EXPECT_EQ(o.printed, "ERROR: illegal 4-byte write (DCBA) offset 1 of 4-byte file test.bin\n");
  o = env.attempt("INSERT_BYTES 7 1", "abcd");
  // This message gives the file length and the point asked for, but unlike the two above it has
  // neither the ERROR prefix nor the file name.
  EXPECT_EQ(o.printed, "INSERT_BYTES out of bounds - file is long 4, point given is 7\n");
}

// The same bytes are read with and without a sign. Values are little-endian: ff 7f is 0x7fff, and
// 00 80 is 0x8000, which is -32768 signed and 32768 unsigned.
TEST_F(BytePatches, ReadsWidthsSignednessAndDefaults) {
  const string b("\xff\x7f\x00\x80\xff\xff\xff\xff", 8);
  env.run(
      "READ_BYTE 0 ub READ_SBYTE 0 sb READ_SSHORT 0 ss1 READ_SSHORT 2 ss2 READ_SHORT 2 us "
      "READ_LONG 4 l READ_SLONG 4 sl READ_LONG 4 edge READ_BYTE 8 d ELSE 7 READ_LONG 5 d2 ELSE 0 - 2 "
      "SPRINT n ~dyn~ READ_BYTE 1 ~%n%_v~",
      b);
  EXPECT_EQ(var("ub"), "255");
  EXPECT_EQ(var("sb"), "-1");
  EXPECT_EQ(var("ss1"), "32767");
  EXPECT_EQ(var("ss2"), "-32768");
  EXPECT_EQ(var("us"), "32768");
  // READ_LONG gives the same -1 as READ_SLONG for four ff bytes, so a 32-bit value is signed under
  // both names.
  EXPECT_EQ(var("l"), "-1");
  EXPECT_EQ(var("sl"), "-1");
  // Offset 8 is the first one past the eight bytes, so ELSE applies. The four-byte read at 5
  // starts inside but would end outside, and takes its default as well.
  EXPECT_EQ(var("d"), "7");
  EXPECT_EQ(var("d2"), "-2");
  EXPECT_EQ(var("dyn_v"), "127");  // the name is substituted

  // No buffer is passed here, and even offset 0 counts as out of bounds.
  Fixture::Patch_outcome o = env.attempt("READ_BYTE 0 e ELSE 3");
  EXPECT_EQ(o.error, "");
  EXPECT_EQ(o.printed, "");  // a default is taken silently
  EXPECT_EQ(var("e"), "3");
  EXPECT_EQ(env.attempt("READ_BYTE (0 - 1) e", "x").error, "Failure(\"test.bin: read out of bounds\")");
}

// With NULL the text ends at the first zero byte, and without it the zero and what follows are
// kept. Asking for five of the four bytes takes the ELSE text instead of a shortened read.
TEST_F(BytePatches, ReadAscii) {
  const string b("AB\0C", 4);
  env.run("READ_ASCII 0 cut (4) NULL READ_ASCII 0 whole (4) READ_ASCII 0 deflt ELSE ~none~ (5) "
          "READ_ASCII 1 neg ELSE ~n~ (0 - 1)",
          b);
  EXPECT_EQ(var("cut"), "AB");
  EXPECT_EQ(var("whole"), b);
  EXPECT_EQ(var("deflt"), "none");
  EXPECT_EQ(var("neg"), "n");  // a negative length is out of bounds
  EXPECT_EQ(env.attempt("READ_ASCII 0 v (0 - 1)", b).error, "Failure(\"test.bin: read out of bounds\")");
  env.run("READ_ASCII 0 eight", "abcdefghij");
  // When no length is given, eight bytes are read: the last two of the ten letters are left out.
  EXPECT_EQ(var("eight"), "abcdefgh");
}

TEST_F(BytePatches, SayAddsStringsOnlyWhenItCanWrite) {
  // Counted first because the checks below are about growth, whatever is pending already.
  const size_t before = Dc::state.pending.size();
  Fixture::Patch_outcome o = env.attempt("SAY 2 ~hello~", "abcd");
  // A reference takes four bytes, and offset 2 of four leaves two. The bounds must be tested
  // before the string is added, or each refused SAY would leave an unused string behind.
  EXPECT_EQ(o.error, "Failure(\"test.bin: write out of bounds\")");
  EXPECT_EQ(Dc::state.pending.size(), before);
  o = env.attempt("SAY_EVALUATED 1 ~x%y%~", "abcd");
  EXPECT_EQ(o.error, "Failure(\"test.bin: write out of bounds\")");
  EXPECT_EQ(Dc::state.pending.size(), before);

  // y is set between the two SAYs, so the evaluated text becomes xz. Offsets 0 and 4 fill the
  // eight bytes exactly.
  const string out = env.run("SAY 0 ~hello~ SPRINT y ~z~ SAY_EVALUATED 4 ~x%y%~ READ_LONG 0 a READ_LONG 4 b", string(8, '\0'));
  EXPECT_EQ(Dc::state.pending.size(), before + 2);
  EXPECT_NE(var("a"), var("b"));
  // Read back through the talk table, the new strings give their texts.
  env.run("READ_STRREF 0 t1 READ_STRREF 4 t2 READ_STRREF 8 t3 ELSE ~gone~", out);
  EXPECT_EQ(var("t1"), "hello");
  EXPECT_EQ(var("t2"), "xz");
  EXPECT_EQ(var("t3"), "gone");
}

TEST_F(BytePatches, FilesWrittenInsertedAppended) {
  Fixture::Temp_dir d;
  const string f = d.path() + "/part.bin";
  Fixture::write_file(f, "XY%v%");
  const string name = "~" + f + "~";
  // Writing replaces as many bytes as the file has: its five characters cover b to f, and the g
  // stays. Inserting moves the rest along, and offset 7, the very end, is still allowed.
  EXPECT_EQ(env.run("WRITE_FILE 1 " + name, "abcdefg"), "aXY%v%g");
  EXPECT_EQ(env.run("INSERT_FILE 7 " + name, "abcdefg"), "abcdefgXY%v%");
  EXPECT_EQ(env.run("SPRINT v ~!~ APPEND_FILE_EVALUATE " + name, "ab"), "abXY!");
  // v is set by now, yet the plain form appends the file as it stands. The percent signs are
  // replaced by the EVALUATE form alone.
  EXPECT_EQ(env.run("APPEND_FILE " + name, "ab"), "abXY%v%");
  // Five bytes from offset 3 would need eight, and the buffer has six. WRITE_FILE does not
  // lengthen the buffer to fit.
  Fixture::Patch_outcome o = env.attempt("WRITE_FILE 3 " + name, "abcdef");
  EXPECT_EQ(o.error, "Failure(\"ERROR: cannot process WRITE_FILE\")");
  EXPECT_EQ(o.buffer, "abcdef");
  EXPECT_EQ(env.attempt("INSERT_FILE 8 " + name, "abcdefg").error, "Failure(\"INSERT_FILE out of bounds\")");
  EXPECT_EQ(env.attempt("WRITE_FILE (0 - 1) " + name, "abcdefg").error, "Failure(\"WRITE_FILE out of bounds\")");
  EXPECT_NE(env.attempt("APPEND_FILE ~" + d.path() + "/none~", "ab").error, "");
}

// An entry's offset is the start offset plus (index + k) times the entry size, with k counted from
// 0.
TEST_F(BytePatches, OffsetArrays) {
  // offset 16 at 0 (4 bytes), count 3 at 4 (2 bytes), index 1 at 6 (2 bytes)
  string b(32, '\0');
  b[0] = 16, b[4] = 3, b[6] = 1;
  env.run("GET_OFFSET_ARRAY arr 0 4 4 2 6 2 8 "
          "PHP_EACH arr AS k => v BEGIN SPRINT ~all~ ~%all%%k%:%v%,~ END",
          b);
  // The values are 16 + 1 * 8 = 24, then 32 and 40. The leading %all% is there because the
  // variable was still unset when the first body ran, and an unset name is left in the text as
  // written.
  EXPECT_EQ(var("all"), "%all%0:24,1:32,2:40,");
  EXPECT_EQ(env.runner.actions, 1);  // the array is cleared through the actions

  // Count and index positions moved by the base; a zero count registers the name.
  string b2(16, '\0');
  // The base 8 moves the count's position 2 to byte 10, but the start offset is still read at byte
  // 0. An index width of 0 means index 0, so the entries are 4 and 8.
  b2[0] = 4, b2[10] = 2;
  env.run("GET_OFFSET_ARRAY2 two 8 0 4 2 2 0 0 4", b2);
  EXPECT_EQ(var("two_0"), "4");
  EXPECT_EQ(var("two_1"), "8");
  env.run("GET_OFFSET_ARRAY none 0 4 4 2 6 2 8", string(8, '\0'));
  EXPECT_EQ(Var::state.array_registry.count("none"), 1u);
  EXPECT_TRUE(Var::state.array_registry["none"].lists.empty());

  // The count reads as 2147483647 in a file of eight bytes. It has to end in a failure and not in
  // an attempt to register that many entries.
  Fixture::Patch_outcome o = env.attempt("GET_OFFSET_ARRAY huge 0 4 4 4 0 0 8", string("\0\0\0\0\xff\xff\xff\x7f", 8));
  EXPECT_EQ(o.error, "Failure(\"test.bin: read out of bounds (GET_OFFSET_ARRAY)\")");
  // A width of 3 is no supported field size. It is an internal failure, apart from the bounds
  // error that the next case gets for four bytes at offset 2.
  EXPECT_EQ(env.attempt("GET_OFFSET_ARRAY w 0 3 0 0 0 0 8", "abcd").error,
            "Failure(\"TP_PatchGetOffsetArray internal\")");
  EXPECT_EQ(env.attempt("GET_OFFSET_ARRAY w 2 4 0 0 0 0 8", "abcd").error,
            "Failure(\"test.bin: read out of bounds (GET_OFFSET_ARRAY)\")");
}

}  // namespace
