/*
 * Checks that resources packed into BIFF archives come back byte for byte, whether the archive is
 * plain, split into compressed blocks (BIFC) or wrapped in one compressed stream (CBF). The
 * Fixture builders make the archive bytes in memory, a test writes them to a temporary folder,
 * load_biff reads the tables, and the extract or copy calls then fetch single resources through
 * the returned object. The save_biff tests run the other way, from loose files to an archive plus
 * an extended key index. Console capture is shared state: once begun it must be ended, also when a
 * call throws.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "core/bytes.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "gamedata/biff.hpp"
#include "gamedata/cbif.hpp"
#include "gamedata/formats.hpp"
#include "gamedata/key.hpp"
#include "support/biff_builder.hpp"
#include "support/key_builder.hpp"
#include "support/log_capture.hpp"
#include "support/console_capture.hpp"

using Fixture::Biff_file;
using Fixture::Biff_tileset;
using Fixture::Log_capture;
using Fixture::stream_contents;

namespace {

constexpr uint16_t ITM = Formats::Type::itm, TIS = Formats::Type::tis, SPL = Formats::Type::spl,
                   TDA = Formats::Type::twoda;

// Three files of different sizes and two tilesets; the file table does not
// start at 20.
struct Sample {
  // The empty file in the middle makes a zero-length read part of the sample, and the 9000-byte
  // file spans at least 90 blocks when the stream is cut into blocks of 100.
  std::vector<Biff_file> files{{Fixture::filler(300, 1), ITM}, {"", SPL}, {Fixture::filler(9000, 2), TDA}};
  // Data length is tile count times tile size: 2 * 5120 = 10240 bytes and 3 * 64 = 192. The second
  // tile size shows up a reader that takes 5120 for granted.
  std::vector<Biff_tileset> tiles{{Fixture::filler(2 * 5120, 3), 2, 5120}, {Fixture::filler(3 * 64, 4), 3, 64}};
  // Must stay below files and tiles: members are initialised in the order they are declared, and
  // this one is built from both.
  std::string plain = Fixture::biff_bytes(files, tiles, /*gap=*/12);
};

// Builds the file that extract_tis is expected to return: a 24-byte header made from the tile
// count and size, then the stored tiles. The signature fills bytes 0-7 and the four numbers go to
// 8, 12, 16 and 20; the value 24 at offset 16 equals the header's own length.
std::string tis_of(const Biff_tileset& t) {
  std::string h = "TIS V1  ";
  Fixture::put32(h, 8, t.tile_count);
  Fixture::put32(h, 12, t.tile_size);
  Fixture::put32(h, 16, 24);
  Fixture::put32(h, 20, 64);
  return h + t.data;
}

// Loads an archive, the console output of load_biff swallowed.
Biff::biff load_quiet(const std::string& path) {
  Fixture::capture_stdout();
  try {
    Biff::biff b = Biff::load_biff(path);
    Fixture::captured_stdout();
    return b;
  } catch (...) {
    // The capture has to end on this path too, or the next capture_stdout of the test would begin
    // inside it.
    Fixture::captured_stdout();
    throw;
  }
}

class BiffTest : public testing::Test {
 protected:
  Fixture::Temp_dir dir;
  Sample s;
  std::string write(const std::string& name, const std::string& bytes) {
    Fixture::write_file(dir / name, bytes);
    return dir / name;
  }
};

}  // namespace

TEST_F(BiffTest, PlainAndCompressedArchivesGiveTheSameResources) {
  // The last two forms differ in block size: the 19732 bytes of resource data need about 200
  // blocks of 100 bytes, while one block of 1 << 20 bytes holds the whole stream.
  const std::string forms[][2] = {{"plain.bif", s.plain},
                                  {"small-blocks.bif", Fixture::bifc_bytes(s.plain, 100)},
                                  {"one-block.bif", Fixture::bifc_bytes(s.plain, 1 << 20)}};
  for (const auto& [name, bytes] : forms) {
    SCOPED_TRACE(name);
    Biff::biff b = load_quiet(write(name, bytes));
    EXPECT_EQ(b.compressed, name != "plain.bif");
    ASSERT_EQ(b.files.size(), 3u);
    ASSERT_EQ(b.tilesets.size(), 2u);
    EXPECT_EQ(b.files[2].locator, 2u);
    // Tileset numbers sit above the low 14 bits of a locator and count from 1, so the second
    // tileset has 2 << 14 = 32768, while file 2 above has plain 2.
    EXPECT_EQ(b.tilesets[1].locator, 2u << 14);
    EXPECT_EQ(b.tilesets[1].tile_size, 64u);
    EXPECT_EQ(b.tilesets[0].type, TIS);
    // Out of order, to move back and forth in the stream.
    for (int i : {2, 0, 1}) EXPECT_EQ(Biff::extract_file(b, i, false), s.files[i].data) << i;
    for (int i : {1, 0}) EXPECT_EQ(Biff::extract_tis(b, i, false), tis_of(s.tiles[i])) << i;
  }
}

TEST_F(BiffTest, LoadingReportsTheTables) {
  const std::string p = write("a.bif", s.plain);
  Fixture::capture_stdout();
  Biff::biff b = Biff::load_biff(p);
  EXPECT_EQ(Fixture::captured_stdout(),
            fmt::sprintf("[%s] %d bytes, 3 files, 2 tilesets\n", p, s.plain.size()));
  const std::string bifc = Fixture::bifc_bytes(s.plain, 1000);
  const std::string c = write("c.bif", bifc);
  Fixture::capture_stdout();
  b = Biff::load_biff(c);
  // The size reported is that of the compressed file on disk, not of the stream it unpacks to.
  EXPECT_EQ(Fixture::captured_stdout(),
            fmt::sprintf("[%s] %d bytes (compressed), 3 files, 2 tilesets\n", c, bifc.size()));
}

TEST_F(BiffTest, TileTheFirstTilesetAsATisFile) {
  Biff::biff b = load_quiet(write("a.bif", s.plain));
  std::string t = Biff::extract_tis(b, 0, false);
  ASSERT_EQ(t.size(), 24u + 10240u);
  EXPECT_EQ(t.substr(0, 8), "TIS V1  ");
  EXPECT_EQ(Util::u32(t, 8), 2u);
  EXPECT_EQ(Util::u32(t, 12), 5120u);
  EXPECT_EQ(Util::u32(t, 16), 24u);
  EXPECT_EQ(Util::u32(t, 20), 64u);
}

TEST_F(BiffTest, CompressedRangeInflatesOnlyTheBlocksItTouches) {
  const std::string stream = Fixture::filler(5000, 9);
  // 5000 bytes in blocks of 500 give ten blocks, so byte n lies in block n / 500.
  std::string bifc = Fixture::bifc_bytes(stream, 500);
  auto blocks = Fixture::bifc_block_offsets(bifc);
  ASSERT_EQ(blocks.size(), 10u);
  // Spoil the compressed data of block 3 (bytes 1500-1999): ranges that do
  // not touch it still read, so it was never inflated for them.
  bifc[blocks[3] + 8 + 4] ^= 0x5A;
  // The 8 steps over the two 32-bit lengths that open a block. They stay intact, so the blocks
  // after the spoilt one can still be found.
  bifc[blocks[3] + 8 + 5] ^= 0x5A;
  const std::string p = write("r.bif", bifc);
  int fd = ::open(p.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Biff::read_compressed_biff(fd, p, 2250, 1800), stream.substr(2250, 1800));  // blocks 4-8
  // Ends at byte 1499, the last of block 2, so a range that ran one byte too far would hit the
  // spoilt block.
  EXPECT_EQ(Biff::read_compressed_biff(fd, p, 0, 1500), stream.substr(0, 1500));
  EXPECT_EQ(Biff::read_compressed_biff(fd, p, 4999, 1), stream.substr(4999, 1));
  EXPECT_EQ(Biff::read_compressed_biff(fd, p, 2000, 0), "");
  std::vector<std::string> pieces;
  // The callback gets one piece per block touched: 250 bytes from block 4, 500 from each of blocks
  // 5 to 7 and 50 from block 8, together 1800. Each view is copied into a string, so the check
  // does not rely on it outliving the callback.
  Biff::read_compressed_biff_internal(fd, p, 2250, 1800, [&](std::string_view v) { pieces.emplace_back(v); });
  EXPECT_EQ(pieces.size(), 5u);
  std::string joined;
  for (auto& x : pieces) joined += x;
  EXPECT_EQ(joined, stream.substr(2250, 1800));
  try {
    Biff::read_compressed_biff(fd, p, 1400, 200);
    ADD_FAILURE() << "spoilt block read";
  } catch (const Failure& e) {
    EXPECT_NE(e.message().find("BIFC [" + p + "]: block at offset " + std::to_string(blocks[3])), std::string::npos)
        << e.message();
  }
  EXPECT_THROW(Biff::read_compressed_biff(fd, p, 4990, 20), Failure);  // past the end of the stream
  ::close(fd);
}

TEST_F(BiffTest, IndexOutsideTheTables) {
  Biff::biff b = load_quiet(write("a.bif", Fixture::biff_bytes({{"a"}, {"b"}, {"c"}}, {})));
  Fixture::capture_stdout();
  try {
    // With the last argument false a bad index is both printed and thrown; with true, as further
    // down, it is thrown without a line. The thrown text is short and leaves the range and the
    // file name to the printed line.
    Biff::extract_file(b, 5, false);
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "invalid biff file entry");
  }
  EXPECT_EQ(Fixture::captured_stdout(),
            fmt::sprintf("ERROR: BIFF [%s] has file entries 0--2, cannot extract file at entry 5 (this BIFF and your KEY "
                         "file don't match)\n",
                         b.filename));  // one failure, one line
  Fixture::capture_stdout();
  EXPECT_THROW(Biff::extract_file(b, -1, true), Failure);
  EXPECT_THROW(Biff::extract_tis(b, 0, true), Failure);
  EXPECT_EQ(Fixture::captured_stdout(), "");
  Fixture::capture_stdout();
  try {
    Biff::extract_tis(b, 0, false);
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "invalid biff tileset entry");
  }
  // With no tilesets the last valid index prints as 0 - 1 = -1, and after the two dashes of the
  // range that reads 0---1.
  EXPECT_NE(Fixture::captured_stdout().find("has tileset entries 0---1, cannot extract tileset at entry 0"),
            std::string::npos);
}

TEST_F(BiffTest, CopyWritesTheResourceToAChannel) {
  const std::string forms[] = {s.plain, Fixture::bifc_bytes(s.plain, 700)};
  for (const auto& bytes : forms) {
    Biff::biff b = load_quiet(write("c.bif", bytes));
    for (int i = 0; i < 3; ++i) {
      std::FILE* f = std::tmpfile();
      Biff::copy_file(b, i, f, false);
      EXPECT_EQ(stream_contents(f), s.files[i].data);
      std::fclose(f);
    }
    std::FILE* f = std::tmpfile();
    // For copy_file the last argument selects the table, not quietness as in the extract calls:
    // true copies tileset 0 with its header.
    Biff::copy_file(b, 0, f, true);
    EXPECT_EQ(stream_contents(f), tis_of(s.tiles[0]));
    std::fclose(f);
    // Range checks of a copy are never quiet; a bad index is one line.
    f = std::tmpfile();
    Fixture::capture_stdout();
    EXPECT_THROW(Biff::copy_file(b, 3, f, false), Failure);
    EXPECT_EQ(Fixture::captured_stdout(),
              fmt::sprintf("ERROR: BIFF [%s] has file entries 0--2, cannot extract file at entry 3 (this BIFF and "
                           "your KEY file don't match)\n",
                           b.filename));
    std::fclose(f);
  }
}

// Damage to either form, found when the archive is opened or when its
// resources are read; the failure, or the line printed when opening fails,
// names the file.
TEST_F(BiffTest, DamagedArchivesFailNamingTheFile) {
  enum Form { plain, bifc };
  auto with32 = [](std::string b, size_t off, uint32_t v) {
    Fixture::put32(b, off, v);
    return b;
  };
  auto flip = [](std::string b, size_t off) {
    b[off] ^= 0x55;
    return b;
  };
  const std::string good = Fixture::biff_bytes({{"abc"}, {Fixture::filler(600, 5)}}, {{"tt", 1, 2}});
  // Positions of the second file entry and the first tileset entry. The latter depends on the file
  // count, 2, because the tileset table follows the file table.
  const size_t f1 = Fixture::biff_file_entry(1), t0 = Fixture::biff_tileset_entry(2, 0);
  // The header and the single table entry fit in block 0 together with the start of the data.
  // Damage to block 0 therefore shows when the archive is opened, and damage to blocks 1 and 2
  // when the file is read.
  const std::string one_file = Fixture::biff_bytes({{Fixture::filler(3000, 6)}}, {});
  const std::string packed = Fixture::bifc_bytes(one_file, 1024);
  const auto blocks = Fixture::bifc_block_offsets(packed);
  ASSERT_EQ(blocks.size(), 3u);
  // A stream whose table claims more entries than the stream holds.
  const std::string short_stream = Fixture::bifc_bytes(with32(one_file, Fixture::biff_nf, 1000), 1024);
  // A row pairs the damage with text the failure must contain. For the huge tile data, 4294967295
  // tiles of 4294967295 bytes plus the 24-byte header make 18446744065119617049, which fits an
  // unsigned 64-bit number but not a signed one; 0xFFFFFF00 and 0xFFFFFFF0 likewise have to print
  // as 4294967040 and 4294967280.
  struct Case {
    Form form;
    const char* what;
    std::string data;
    bool at_load;        // fails when opened, else when its resources are read
    const char* expect;  // in the failure's text
  } cases[] = {
      {plain, "7 bytes", good.substr(0, 7), true, "not a valid BIFF file (wrong sig)"},
      {plain, "other signature", "BIFFV1.1" + good.substr(8), true, "BIFF file signature unsupported: BIFFV1.1"},
      {plain, "header cut", good.substr(0, 15), true, "header cut short"},
      {plain, "huge file count", with32(good, Fixture::biff_nf, 0xFFFFFFFF), true,
       "4294967295 file and 1 tileset entries"},
      {plain, "huge tileset count", with32(good, Fixture::biff_nt, 0x80000000), true, "2 file and 2147483648 tileset"},
      {plain, "table offset past end", with32(good, Fixture::biff_file_offset, 0xFFFFFF00), true, "run past the end"},
      {plain, "tables cut", good.substr(0, t0 + 10), true, "run past the end"},
      {plain, "file data past end", with32(good, f1 + 4, static_cast<uint32_t>(good.size() - 10)), false,
       "file 1 (600 bytes at offset"},
      {plain, "file size huge", with32(good, f1 + 8, 0xFFFFFFFF), false, "file 1 has 4294967295 bytes, more than can be loaded"},
      {plain, "tile data huge", with32(with32(good, t0 + 8, 0xFFFFFFFF), t0 + 12, 0xFFFFFFFF), false,
       "tileset 0 has 18446744065119617049 bytes"},  // the whole TIS file, never a negative size
      {bifc, "no blocks", packed.substr(0, 12), true, "lie past the end of the uncompressed data"},
      {bifc, "header cut", packed.substr(0, 10), true, "header cut short"},
      {bifc, "block header cut", packed.substr(0, blocks[1] + 5), false, "block header at offset"},
      {bifc, "block data cut", packed.substr(0, blocks[2] + 20), false, "holds"},
      {bifc, "first block longer than the file", with32(packed, blocks[0] + 4, 0xFFFFFF00), true,
       "holds 4294967040 bytes"},
      {bifc, "absurd uncompressed length", with32(packed, blocks[1], 0xFFFFFFF0), false, "claims 4294967280 bytes"},
      {bifc, "spoilt deflate data", flip(packed, blocks[1] + 8 + 6), false, "block at offset"},
      {bifc, "wrong uncompressed length", with32(packed, blocks[2], 1000), false, "wrong uncompressed size"},
      {bifc, "table past the stream", short_stream, true, "lie past the end of the uncompressed data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.form == plain ? "plain: " : "BIFC: ") + c.what);
    const std::string p = write("bad.bif", c.data);
    Fixture::capture_stdout();
    std::string failure;
    // The outer handler takes failures of load_biff and the inner one those of the extract calls.
    // at_load is checked on both paths, so a failure at the wrong stage is reported even when its
    // text fits.
    try {
      Biff::biff b = Biff::load_biff(p);
      EXPECT_FALSE(c.at_load) << "opened";
      EXPECT_EQ(b.compressed, c.form == bifc);
      try {
        // Files are read before tilesets and the first failure ends both loops, so a case has to
        // leave the entries ahead of its damage readable.
        for (size_t i = 0; i < b.files.size(); ++i) Biff::extract_file(b, static_cast<int>(i), true);
        for (size_t i = 0; i < b.tilesets.size(); ++i) Biff::extract_tis(b, static_cast<int>(i), true);
        ADD_FAILURE() << "no failure";
      } catch (const Failure& e) {
        failure = e.message();
        EXPECT_NE(failure.find("[" + p + "]"), std::string::npos) << failure;
      }
    } catch (const Failure& e) {
      EXPECT_TRUE(c.at_load) << e.message();
      failure = e.message();
    }
    const std::string out = Fixture::captured_stdout();
    if (c.at_load) {
      EXPECT_NE(out.find("ERROR: BIFF [" + p + "] cannot be loaded: "), std::string::npos) << out;
    }
    EXPECT_NE(failure.find(c.expect), std::string::npos) << failure;
  }
}

TEST(Cbif, CompressAndUncompress) {
  const std::string data = Fixture::filler(50000, 7);
  const std::string z = Cbif::compress(9, data, 0, static_cast<int64_t>(data.size()));
  EXPECT_LT(z.size(), data.size());
  EXPECT_EQ(Cbif::uncompress(z, 0, static_cast<int64_t>(z.size()), 50000), data);
  EXPECT_EQ(Cbif::compress(data, 0, static_cast<int64_t>(data.size()), 9), z);  // level last
  // Incompressible input outgrows the first output buffer.
  std::string noise(3000, '\0');
  // Multiplication binds before the shift and the shift before ^. For i = 1: 7919 >> 3 = 989, 989
  // ^ 31 = 962, and the cast keeps the low eight bits, 194.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u) >> 3 ^ i * 31u);
  const std::string zn = Cbif::compress(0, "xx" + noise, 2, 3000);
  EXPECT_EQ(Cbif::uncompress("yy" + zn, 2, static_cast<int64_t>(zn.size()), 3000), noise);
  const std::string ze = Cbif::compress(6, "", 0, 0);
  EXPECT_EQ(Cbif::uncompress(ze, 0, static_cast<int64_t>(ze.size()), 0), "");
}

TEST(Cbif, BadArgumentsAndCorruptData) {
  const std::string data = Fixture::filler(4000, 8);
  const std::string z = Cbif::compress(6, data, 0, 4000);
  const int64_t n = static_cast<int64_t>(z.size());
  // Runs f and gives the text of what it throws. Without an exception the text is one that matches
  // no expected string, so a case that succeeds is reported.
  auto message = [](auto f) {
    try {
      f();
    } catch (const std::exception& e) {
      return Util::printexc_to_string(e);
    }
    return std::string("no failure");
  };
  std::string spoilt = z;
  spoilt[n / 2] ^= 0x33;
  spoilt[n / 2 + 1] ^= 0x33;
  // The range cases miss by one: 3990 + 11 = 4001 of 4000 bytes, and offset 1 plus the full length
  // n. The size cases ask for 3999 and 4001 where the stream holds 4000, and the last asks for
  // 2^40 bytes from 10.
  struct Case {
    const char* what;
    std::function<void()> f;
    const char* expect;
  } cases[] = {
      {"level 10", [&] { Cbif::compress(10, data, 0, 10); }, "Invalid_argument(\"Gz.compress\")"},
      {"level -1", [&] { Cbif::compress(-1, data, 0, 10); }, "Invalid_argument(\"Gz.compress\")"},
      {"compress range", [&] { Cbif::compress(6, data, 3990, 11); }, "Invalid_argument(\"Gz.compress\")"},
      {"uncompress range", [&] { Cbif::uncompress(z, 1, n, 4000); }, "Invalid_argument(\"Gz.uncompress\")"},
      {"negative size", [&] { Cbif::uncompress(z, 0, n, -1); }, "Invalid_argument(\"Gz.uncompress\")"},
      {"spoilt stream", [&] { Cbif::uncompress(spoilt, 0, n, 4000); }, "invalid or incomplete deflate data"},
      {"cut stream", [&] { Cbif::uncompress(z, 0, n - 5, 4000); }, "invalid or incomplete deflate data"},
      {"not zlib", [&] { Cbif::uncompress(data, 0, 100, 4000); }, "invalid or incomplete deflate data"},
      {"too small", [&] { Cbif::uncompress(z, 0, n, 3999); }, "Cbif.Error(\"uncompress\")"},
      {"too large", [&] { Cbif::uncompress(z, 0, n, 4001); }, "wrong uncompressed size"},
      {"impossible size", [&] { Cbif::uncompress(z, 0, 10, 1LL << 40); }, "wrong uncompressed size"},
  };
  // A streamed message is evaluated just when the check fails, so f runs a second time only then.
  for (const auto& c : cases) EXPECT_NE(message(c.f).find(c.expect), std::string::npos) << c.what << ": " << message(c.f);

  // Global state: it is switched off again before the check, so that the tests that follow do not
  // start in debug mode.
  Util::state.debug_mode = true;
  Fixture::capture_stdout();
  Cbif::uncompress(z, 0, n, 4000);
  Cbif::compress(1, data, 0, 5);
  Util::state.debug_mode = false;
  EXPECT_EQ(Fixture::captured_stdout(), "Begin uncompress\nBegin compress\n");
}

TEST(Cbif, ConvertsCbfUnderTheGameFolderCreatingItsFolders) {
  Fixture::Temp_dir dir;
  Sample s;
  Fixture::write_file(dir / "Data/AREA01.CBF", Fixture::cbf_bytes(s.plain));
  // Neither cache nor cache/data exists yet, so the conversion has to make both.
  const std::string target = dir / "cache/data/area01.bif";
  EXPECT_EQ(Cbif::cbf2bif(dir / "Data/AREA01.CBF", target), static_cast<int64_t>(s.plain.size()));
  EXPECT_EQ(Fixture::read_file(target), s.plain);
  Biff::biff b = load_quiet(target);
  EXPECT_EQ(Biff::extract_file(b, 2, false), s.files[2].data);
  // Nothing was made in the current folder.
  EXPECT_FALSE(Util::is_directory("cache/data"));
}

TEST(Cbif, DamagedCbfFails) {
  Fixture::Temp_dir dir;
  const std::string plain = Fixture::biff_bytes({{Fixture::filler(20000, 3)}});
  // The five-character name fixes the layout: signature at 0, name length at 8, name at 12,
  // uncompressed size at 17 and the second size at 21. The offsets 12 + 5 below rest on it.
  const std::string good = Fixture::cbf_bytes(plain, "A.CBF");
  auto named = [&](size_t n) { return Fixture::cbf_bytes(plain, std::string(n, 'N')); };
  std::string spoilt = good;
  spoilt[good.size() / 2] ^= 0x21;
  spoilt[good.size() / 2 + 1] ^= 0x21;
  std::string lying = good;
  Fixture::put32(lying, 12 + 5, 100);  // uncompressed size below the stream's
  std::string boasting = good;
  Fixture::put32(boasting, 12 + 5, static_cast<uint32_t>(plain.size() + 1));  // above the stream's
  const std::string cbf = dir / "x.cbf";
  struct Case {
    const char* what;
    std::string data;
    std::string expect;
  } cases[] = {
      {"name length 0", named(0), "corrupt CBF file " + cbf},
      {"name length 129", named(129), "corrupt CBF file " + cbf},
      {"signature", "BIF V1.1" + good.substr(8), "incorrect CBF header for file " + cbf},
      {"signature cut", good.substr(0, 5), "Failed to read 8 bytes from file " + cbf},
      {"name length cut", good.substr(0, 10), "Failed to read 4 bytes from file " + cbf},
      {"sizes cut", good.substr(0, 12 + 5 + 6), "Failed to read 4 bytes from file " + cbf},
      {"stream cut", good.substr(0, good.size() - 40), "invalid or incomplete deflate data: " + cbf},
      {"stream spoilt", spoilt, "invalid or incomplete deflate data: " + cbf},
      {"stream longer than its size", lying, "corrupt CBF file " + cbf},
      {"stream shorter than its size", boasting, "corrupt CBF file " + cbf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture::write_file(cbf, c.data);
    try {
      Cbif::cbf2bif(cbf, dir / "out/x.bif");
      ADD_FAILURE() << "no failure";
    } catch (const Cbif::Error& e) {
      EXPECT_EQ(e.message(), c.expect);
    }
    // A failed conversion leaves no archive behind.
    EXPECT_FALSE(Util::file_exists(dir / "out/x.bif"));
  }
  // 128 is the longest name accepted; 129 fails in the table above.
  Fixture::write_file(cbf, named(128));
  EXPECT_EQ(Cbif::cbf2bif(cbf, dir / "out/x.bif"), static_cast<int64_t>(plain.size()));
  try {
    Cbif::cbf2bif(dir / "none.cbf", dir / "out/y.bif");
    ADD_FAILURE();
  } catch (const Cbif::Error& e) {
    EXPECT_EQ(e.message(), "failure opening file: " + (dir / "none.cbf"));
  }
  // A file stands where the target's folder would go.
  Fixture::write_file(dir / "blocked", "");
  // The folder cannot be made because a file has its name; the error names the target, not the
  // source.
  try {
    Cbif::cbf2bif(cbf, dir / "blocked/x.bif");
    ADD_FAILURE();
  } catch (const Cbif::Error& e) {
    EXPECT_EQ(e.message(), "failure opening file: " + (dir / "blocked/x.bif"));
  }
}

class SaveBiff : public testing::Test {
 protected:
  Fixture::Temp_dir dir;
  // Puts in a hook that accepts any path, so the missing file listed in the first test raises
  // nothing there.
  void SetUp() override { Util::set_modder_check_file_exists([](const std::string&) {}); }
  std::string put(const std::string& name, const std::string& bytes) {
    Fixture::write_file(dir / name, bytes);
    return dir / name;
  }
};

TEST_F(SaveBiff, BuildsAnArchiveAndExtendsTheIndex) {
  const std::string tis_body = Fixture::filler(2 * 5120, 11);
  std::string tis_head = "TIS V1  ";
  Fixture::put32(tis_head, 8, 2);
  Fixture::put32(tis_head, 12, 5120);
  Fixture::put32(tis_head, 16, 24);
  Fixture::put32(tis_head, 20, 64);
  // No header, and 100 bytes more than one tile: 5220 / 5120 gives a tile count of 1.
  const std::string bare_tis = Fixture::filler(5120 + 100, 12);
  // Seven paths, four of them stored. The odd type, the empty file and the missing one are left
  // out, and numbers go to the stored ones in list order, so fire.spl, last in the list, becomes
  // file 1.
  std::vector<std::string> paths{put("src/sword.itm", Fixture::filler(700, 13)),
                                 put("src/AR01.tis", tis_head + tis_body),
                                 put("src/odd.xyz", "unknown type"),
                                 put("src/empty.itm", ""),
                                 dir / "src/missing.itm",
                                 put("src/bare.TIS", bare_tis),
                                 put("src/fire.spl", Fixture::filler(50, 14))};
  // The old index already has SWORD, which the new archive replaces, and KEEP, which has to
  // survive with its old numbers.
  Key::key old = Key::load_key("K", Fixture::key_bytes({{"data\\old.bif"}}, {{"SWORD", ITM, 4, 0, 0}, {"KEEP", ITM, 5, 0, 0}}));
  const std::string archive = dir / "data/new.bif";
  Fixture::write_file(archive, "");  // the folder exists; the old file is replaced
  Log_capture log;
  Fixture::capture_stdout();
  Key::key k = Biff::save_biff(old, archive, paths);
  const std::string out = Fixture::captured_stdout();
  // The total counts input sizes: 700 + 10264 + 5220 + 50 = 16234. The 24 header bytes of AR01.tis
  // are in it although they are not stored.
  EXPECT_NE(out.find(fmt::sprintf("[%s] will contain 4 resources totalling %d bytes\n", archive,
                                  700 + 24 + 10240 + 5220 + 50)),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ERROR: unknown resource extension [XYZ]"), std::string::npos);
  const std::string lt = log.text();
  EXPECT_NE(lt.find("WARNING: Not including [" + (dir / "src/odd.xyz") + "]: unknown resource type\n"), lt.npos);
  EXPECT_NE(lt.find("KEY: Duplicate: SWORD.3ed\n"), lt.npos);
  EXPECT_NE(lt.find("[" + archive + "] incorporating [" + paths[0] + "]\n"), lt.npos);
  EXPECT_EQ(lt.find("empty.itm"), lt.npos);

  ASSERT_EQ(k.biffs.size(), 2u);
  // The index stores paths with backslashes, so the expected name is converted the same way.
  std::string stored = archive;
  for (auto& c : stored)
    if (c == '/') c = '\\';
  EXPECT_EQ(k.biffs[1].filename, stored);
  EXPECT_EQ(k.biffs[1].locations, 1);
  EXPECT_EQ(k.biffs[1].length, Util::file_size(archive));
  // Newest first, the old SWORD dropped, then the tilesets in order.
  std::vector<Key::resource_entry> want{{"FIRE", SPL, 1, 0, 1}, {"SWORD", ITM, 0, 0, 1}, {"KEEP", ITM, 5, 0, 0},
                                        {"AR01", TIS, 0, 1, 1}, {"BARE", TIS, 0, 2, 1}};
  // The three numbers are file number, tileset number and archive number. Tilesets count from 1,
  // which leaves 0 for plain files: AR01 has 1 and BARE has 2, both in archive 1.
  EXPECT_EQ(k.resources, want);
  EXPECT_EQ(Key::find_resource(k, "SWORD", "ITM").bif_index, 1);

  Biff::biff b = load_quiet(archive);
  ASSERT_EQ(b.files.size(), 2u);
  ASSERT_EQ(b.tilesets.size(), 2u);
  EXPECT_EQ(Biff::extract_file(b, 0, false), Fixture::read_file(paths[0]));
  EXPECT_EQ(Biff::extract_file(b, 1, false), Fixture::read_file(paths[6]));
  // A TIS with its own header is stored without it; one without is stored
  // whole, tiles counted from the stored length.
  EXPECT_EQ(b.tilesets[0].tile_count, 2u);
  EXPECT_EQ(Biff::extract_tis(b, 0, false).substr(24), tis_body);
  EXPECT_EQ(b.tilesets[1].tile_count, 1u);
  EXPECT_EQ(b.tilesets[1].tile_size, 5120u);
  EXPECT_EQ(b.tilesets[1].locator, 2u << 14);
  // The second tileset starts right after the 10240 stored bytes of the first, with no padding; a
  // header stored by mistake would shift it by 24.
  const uint32_t after_first = b.tilesets[0].data_offset + 10240;
  EXPECT_EQ(b.tilesets[1].data_offset, after_first);
  // The archive ends with the full 5220 bytes, the 100 that fill no tile included.
  EXPECT_EQ(Util::file_size(archive), static_cast<int64_t>(after_first + bare_tis.size()));

  // The index written and read back finds the new resources in the archive.
  Key::save_key(k, dir / "CHITIN.KEY");
  Key::key back = Key::load_key("K", Fixture::read_file(dir / "CHITIN.KEY"));
  auto loc = Key::bif_of_resource(back, "bare", "tis");
  EXPECT_EQ(loc.tileset_index, 2);
}

TEST_F(SaveBiff, RefusesAnArchiveTheIndexCannotAddress) {
  std::vector<std::string> paths;
  for (int i = 0; i < 64; ++i) paths.push_back(put(fmt::sprintf("t/T%02d.TIS", i), std::string(5120, 'x')));
  const std::string archive = dir / "big.bif";
  Fixture::capture_stdout();
  // Tileset numbers count from 1, so the 64th would get 64, one above the highest number the index
  // takes; six bits end at 63. With one path fewer, as below, the same call succeeds.
  EXPECT_THROW(Biff::save_biff(Key::null_key(), archive, paths), Failure);
  Fixture::captured_stdout();
  EXPECT_FALSE(Util::file_exists(archive));
  paths.pop_back();
  Fixture::capture_stdout();
  Key::key k = Biff::save_biff(Key::null_key(), archive, paths);
  Fixture::captured_stdout();
  // Tilesets come last in the list and in order, so back() is the one with the highest number.
  EXPECT_EQ(k.resources.back().tileset_index, 63);
  EXPECT_NO_THROW(Key::marshal_key(k));
}
