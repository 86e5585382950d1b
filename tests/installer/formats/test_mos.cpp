// MOS images: decoding of built files, encoding round trips, the colour
// reduction, EXTEND_MOS in every mode, and damaged files.
#include <gtest/gtest.h>

#include <set>

#include "core/bytes.hpp"
#include "core/exn.hpp"
#include "core/util.hpp"
#include "installer/formats/mos.hpp"
#include "support/failure_of.hpp"
#include "support/mos_builder.hpp"

namespace {

using Mos::colour;
using Mos::mos_image;
using Mos::pixel;

using Fixture::failure_of;

// Index i becomes a grey with i in each of the three low bytes, so a decoded pixel shows directly
// which palette index it came from.
std::array<uint32_t, 256> grey_palette(bool transparent0) {
  std::array<uint32_t, 256> p{};
  for (uint32_t i = 0; i < 256; ++i) p[i] = i | i << 8 | i << 16;
  if (transparent0) p[0] = Mos::transparent_entry;
  return p;
}

// The largest sum in a 130 x 70 image is 129 + 138 = 267, so the index wraps. Index 0 therefore
// occurs at (0, 0) and again where x + 2y = 256, for example at (128, 64) in the last tile.
int diagonal(int x, int y) { return (x + 2 * y) % 256; }

TEST(Mos, DecodesBuiltFileAcrossPartialTiles) {
  // 130 x 70: 3 x 2 tiles, the last column of tiles 2 wide, the last row 6 high.
  const auto spec = Fixture::mos_of_indexes(130, 70, grey_palette(true), diagonal);
  const mos_image img = Mos::mos_of_str(Fixture::build_mos(spec));
  ASSERT_EQ(img.w, 130);
  ASSERT_EQ(img.h, 70);
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 130; ++x) {
      const int i = diagonal(x, y);
      // Index 0 is the only one that turns transparent, and only because its palette entry holds
      // the special value.
      const pixel want = i == 0 ? Mos::transparent : colour(uint8_t(i), uint8_t(i), uint8_t(i), 0);
      ASSERT_EQ(img.at(x, y), want) << x << "," << y;
    }
  // Entry 0 of other bytes is an ordinary colour.
  EXPECT_EQ(Mos::mos_of_str(Fixture::build_mos(Fixture::mos_of_indexes(130, 70, grey_palette(false), diagonal)))
                .at(0, 0),
            colour(0, 0, 0, 0));
}

// Fewer than 255 values per tile.
mos_image sample(int w, int h) {
  // Within a tile there are at most 16 * 15 colours plus transparent, 241 values, so no reduction
  // takes place and the round trip is exact. x / 64 is constant inside a tile but differs between
  // columns of tiles, which exposes swapped tiles.
  mos_image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.at(x, y) = (x + y) % 17 == 0 ? Mos::transparent : colour(uint8_t(x % 16), uint8_t(y % 15), 7, uint8_t(x / 64));
  return img;
}

TEST(Mos, EncodeThenDecodeGivesTheImage) {
  // The sizes cover a single pixel, one full tile, partial tiles on both edges, and an empty
  // image, which is just the 24-byte header.
  for (auto [w, h] : {std::pair(1, 1), std::pair(64, 64), std::pair(130, 70), std::pair(0, 0)}) {
    const mos_image img = sample(w, h);
    const std::string bytes = Mos::str_of_mos(img);
    EXPECT_EQ(bytes.substr(0, 8), "MOS V1  ");
    // A tile costs 1028 bytes, a 256-entry palette of 1024 and a 4-byte offset, plus a byte per
    // pixel. 130 x 70 gives 24 + 6 * 1028 + 9100 = 15292.
    EXPECT_EQ(bytes.size(), 24 + 1028 * size_t((w + 63) / 64) * size_t((h + 63) / 64) + size_t(w) * size_t(h));
    EXPECT_EQ(Mos::mos_of_str(bytes), img) << w << "x" << h;
  }
  // The colour that entry 0 turns into transparent stays a colour when the
  // tile has no transparent pixel.
  mos_image key(2, 1);
  key.at(0, 0) = colour(0, 255, 0, 0);
  key.at(1, 0) = colour(1, 2, 3, 4);
  EXPECT_EQ(Mos::mos_of_str(Mos::str_of_mos(key)), key);
}

// An opaque colour comes first in the tile, so numbering colours in order of appearance would give
// it index 0. That index is reserved for transparent as soon as the tile has such a pixel.
TEST(Mos, TransparencyTakesEntryZero) {
  mos_image img(3, 1);
  img.at(0, 0) = colour(9, 9, 9, 0);
  img.at(1, 0) = Mos::transparent;
  img.at(2, 0) = colour(9, 9, 9, 0);
  const std::string bytes = Mos::str_of_mos(img);
  EXPECT_EQ(Util::u32(bytes, 24), Mos::transparent_entry);
  // With a single tile the pixel data begins right after the header, one offset and one palette.
  const size_t data = 24 + 1028;
  EXPECT_EQ(Util::u8(bytes, data + 1), 0);
  EXPECT_NE(Util::u8(bytes, data), 0);
  EXPECT_EQ(Mos::mos_of_str(bytes), img);
}

// A tile of 300 colours: 250 frequent ones and 50 rare ones, each rare one
// next to a frequent one. The rare ones merge into their neighbours; the
// frequent ones and transparent are kept.
TEST(Mos, ThreeHundredColourTileIsReduced) {
  for (bool with_transparent : {false, true}) {
    mos_image img(64, 64);
    // rare(i) differs from frequent(5 * i) by 1 in the third component and in nothing else, so
    // that is its nearest neighbour. The largest index used is 5 * 49 = 245, within the 250
    // frequent colours.
    auto frequent = [](int i) { return colour(uint8_t(i), uint8_t(4 * (i % 50)), 100, 0); };
    auto rare = [&](int i) { return colour(uint8_t(5 * i), uint8_t(4 * ((5 * i) % 50)), 101, 0); };
    int k = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x, ++k) {
        // Each rare colour is used once, in the first 50 pixels, and transparent ten times after
        // them. Every frequent colour occurs at least 16 times, so the rare ones are the first to
        // be merged.
        if (k < 50) img.at(x, y) = rare(k);
        else if (with_transparent && k < 60) img.at(x, y) = Mos::transparent;
        else img.at(x, y) = frequent(k % 250);
      }
    const mos_image out = Mos::mos_of_str(Mos::str_of_mos(img));
    std::set<pixel> kinds(out.px.begin(), out.px.end());
    EXPECT_EQ(kinds.size(), 254u);
    // Merged until 254 values are left: 46 of the rare colours go (47 when
    // transparent is one of the values).
    int merged = 0;
    k = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x, ++k) {
        if (k < 50 && out.at(x, y) != rare(k)) {
          EXPECT_EQ(out.at(x, y), frequent(5 * k)) << k;
          ++merged;
        } else {
          EXPECT_EQ(out.at(x, y), img.at(x, y)) << k;
        }
      }
    // 300 values less 254 is 46. Transparent is a 301st value that must survive, which costs one
    // more rare colour: 47.
    EXPECT_EQ(merged, with_transparent ? 47 : 46);
    const std::string bytes = Mos::str_of_mos(img);
    if (with_transparent) {
      EXPECT_EQ(Util::u32(bytes, 24), Mos::transparent_entry);
    }
  }
}

TEST(Mos, ReductionMergesLeastFrequentIntoNearest) {
  // 255 colours: one of count 1 must go, into the nearest of the others.
  std::vector<std::pair<pixel, uint32_t>> counts;
  // Colour i gets count 2 + i, which leaves the last colour, with count 1, as the only least
  // frequent one. It is 3 away from colour 40 and further from the others, so to[254] must be 40.
  // The result maps each position to the position of the colour that replaces it.
  for (int i = 0; i < 254; ++i) counts.emplace_back(colour(uint8_t(i), 0, 0, 0), 2 + i);
  counts.emplace_back(colour(40, 3, 0, 0), 1);
  const auto to = Mos::reduce_palette(counts);
  EXPECT_EQ(to[254], 40u);
  for (uint32_t i = 0; i < 254; ++i) EXPECT_EQ(to[i], i);
  // Below 255 nothing changes.
  counts.pop_back();
  const auto same = Mos::reduce_palette(counts);
  for (uint32_t i = 0; i < 254; ++i) EXPECT_EQ(same[i], i);
}

TEST(Mos, DamagedFilesFail) {
  // 70 x 10 pixels take two tiles side by side, 24 + 2 * 1028 + 700 = 2780 bytes. The row that
  // cuts the file at 2779 is thus short by a single byte.
  const auto good = Fixture::mos_of_indexes(70, 10, grey_palette(false), diagonal);
  const std::string mos = Fixture::build_mos(good);
  auto with = [&](auto change) {
    Fixture::Mos_spec s = good;
    change(s);
    return Fixture::build_mos(s);
  };
  struct row {
    std::string bytes, message;
  };
  // A declared size one too large is noticed after unpacking, when the data comes out shorter; one
  // too small fails in the unpacking itself because the output doesn't fit. The last row is
  // shorter than the compressed header but already recognised as compressed by its first letters.
  const row rows[] = {
      {"BAM V1  " + std::string(40, '\0'), "Failure(\"Not a MOS(C) file: header is BAM \")"},
      {mos.substr(0, 20), "Failure(\"MOS [x.mos]: header cut short\")"},
      {with([](auto& s) { s.tile_size = 32; }), "Failure(\"MOS [x.mos]: MOS tile size 32 not supported\")"},
      {with([](auto& s) { s.cols = 1; }), "Failure(\"MOS [x.mos]: 1x1 tiles do not cover 70x10 pixels\")"},
      {with([](auto& s) { s.cut_to = 24 + 2 * 1028 + 699; }),
       "Failure(\"MOS [x.mos]: 2 tiles of 70x10 pixels need 2780 bytes, the file has 2779\")"},
      {Fixture::build_mosc(mos, uint32_t(mos.size() + 1)), "Failure(\"MOSC [x.mos]: wrong uncompressed size\")"},
      {Fixture::build_mosc(mos, uint32_t(mos.size() - 1)), "Failure(\"MOSC [x.mos]: uncompress\")"},
      {Fixture::build_mosc(mos, 0x7FFFFFFF), "Failure(\"MOSC [x.mos]: wrong uncompressed size\")"},
      {Fixture::build_mosc(mos).substr(0, 40), "Failure(\"MOSC [x.mos]: invalid or incomplete deflate data\")"},
      {"MOSCV1", "Failure(\"MOSC [x.mos]: header cut short\")"},
  };
  for (const auto& r : rows) EXPECT_EQ(failure_of([&] { Mos::mos_of_str(r.bytes, "x.mos"); }), r.message);
  // An undamaged compressed file must decode to the same image; otherwise the failures above could
  // come from the builder.
  EXPECT_EQ(Mos::mos_of_str(Fixture::build_mosc(mos)), Mos::mos_of_str(mos));
}

// Images written as rows of letters: '0' is black, any other letter a colour
// of its own.
mos_image picture(const std::vector<std::string>& rows) {
  // The width is taken from the first row, so there must be at least one row and no other may be
  // shorter.
  mos_image img(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      const char c = rows[y][x];
      img.at(x, y) = c == '0' ? colour(0, 0, 0, 0) : colour(uint8_t(c), 1, 2, 3);
    }
  return img;
}

TEST(ExtendMos, EveryModeOnKnownPixels) {
  const std::vector<std::string> old = {"abc", "def"};
  struct row {
    std::string mode;
    int size;
    std::vector<std::string> want;
  };
  // With an odd number of new columns or rows the centred modes put the smaller half first: 3 to 6
  // adds one before and two after. In the numbered modes the band is inserted at n and the old
  // columns from n follow it: H1 to 5 is a, bc, bc. An n past the end is taken as the last column
  // or row, so H9 repeats c.
  const row rows[] = {
      {"RIGHT", 5, {"abc00", "def00"}},
      {"LEFT", 5, {"00abc", "00def"}},
      {"HCENT", 6, {"0abc00", "0def00"}},
      {"TOP", 4, {"000", "000", "abc", "def"}},
      {"BOTTOM", 3, {"abc", "def", "000"}},
      {"VCENT", 5, {"000", "abc", "def", "000", "000"}},
      // Numbered: the band repeats the old columns (rows) from n on.
      {"H1", 5, {"abcbc", "defef"}},
      {"H0", 4, {"aabc", "ddef"}},
      {"H9", 5, {"abccc", "defff"}},
      {"V1", 3, {"abc", "def", "def"}},
      {"V0", 4, {"abc", "def", "abc", "def"}},
      {"V2", 4, {"abc", "def", "def", "def"}},
  };
  const std::string bytes = Mos::str_of_mos(picture(old));
  for (const auto& r : rows)
    EXPECT_EQ(Mos::mos_of_str(Mos::extend_mos(bytes, r.mode, r.size)), picture(r.want)) << r.mode << " " << r.size;
}

TEST(ExtendMos, BandRepeatsInRunsOfAHundred) {
  mos_image img(300, 1);
  // The first component wraps at 256 and the second counts the wraps, so each of the 300 columns
  // has its own colour.
  for (int x = 0; x < 300; ++x) img.at(x, 0) = colour(uint8_t(x), uint8_t(x >> 8), 0, 0);
  const mos_image out = Mos::mos_of_str(Mos::extend_mos(Mos::str_of_mos(img), "H10", 550));
  ASSERT_EQ(out.w, 550);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(out.at(x, 0), img.at(x, 0));
  // The inserted band is 250 wide and repeats old columns 10 to 109 in runs of 100, 100 and 50,
  // although 290 columns are available from 10 on. The old columns from 10 then follow, moved by
  // 250.
  for (int k = 0; k < 250; ++k) EXPECT_EQ(out.at(10 + k, 0), img.at(10 + k % 100, 0)) << k;
  for (int x = 10; x < 300; ++x) EXPECT_EQ(out.at(x + 250, 0), img.at(x, 0));
}

TEST(ExtendMos, RightOfAHundredByFifty) {
  const std::string out = Mos::extend_mos(Mos::str_of_mos(sample(100, 50)), "RIGHT", 130);
  EXPECT_EQ(Util::u16(out, 8), 130);
  EXPECT_EQ(Util::u16(out, 10), 50);
  // 130 pixels need three columns of 64-pixel tiles where 100 needed two. The new black area fills
  // up the partial second tile and starts the third.
  EXPECT_EQ(Util::u16(out, 12), 3);
  EXPECT_EQ(Util::u16(out, 14), 1);
  const mos_image img = Mos::mos_of_str(out);
  for (int y = 0; y < 50; ++y)
    for (int x = 100; x < 130; ++x) ASSERT_EQ(img.at(x, y), colour(0, 0, 0, 0));
}

TEST(ExtendMos, UnchangedSizeAndFailures) {
  const std::string mos = Mos::str_of_mos(sample(10, 8));
  const std::string mosc = Fixture::build_mosc(mos);
  // When the size doesn't change the input bytes are returned as they are, so a compressed file
  // stays compressed.
  EXPECT_EQ(Mos::extend_mos(mosc, "BOTTOM", 8), mosc);
  EXPECT_EQ(Mos::extend_mos(mos, "H3", 10), mos);
  EXPECT_EQ(Mos::mos_of_str(Mos::extend_mos(mosc, "TOP", 9)).h, 9);
  struct row {
    std::string mode;
    int size;
    std::string message;
  };
  // The image is 10 wide and 8 high, and the size is compared with the side the mode works on: 9
  // is too small for LEFT, 7 for V1. The limit 65535 is the largest value the 16-bit size fields
  // hold.
  const row rows[] = {
      {"LEFT", 9, "Failure(\"EXTEND_MOS can't shrink\")"},
      {"V1", 7, "Failure(\"EXTEND_MOS can't shrink\")"},
      {"HX", 20, "Failure(\"Unknown EXTEND_MOS mode: HX\")"},
      {"H", 20, "Failure(\"Unknown EXTEND_MOS mode: H\")"},
      {"X1", 20, "Failure(\"Unknown EXTEND_MOS mode: X1\")"},
      {"RIGHT", 65536, "Failure(\"EXTEND_MOS to 65536: a MOS is at most 65535 pixels wide and high\")"},
  };
  for (const auto& r : rows) EXPECT_EQ(failure_of([&] { Mos::extend_mos(mos, r.mode, r.size); }), r.message);
}

}  // namespace
