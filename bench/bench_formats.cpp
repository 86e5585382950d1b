// The game formats the patches edit, against yardsticks in the same run:
//  - EXTEND_MOS of a 2048 x 2048 MOS with 256 colours in every tile (so each
//    tile goes through the colour reduction) against the same on 1024 x 1024:
//    the ratio is the cost of four times the pixels (bar: at most 4.5);
//  - the colour reduction of 8,192 colours against 4,096 (bar: at most 2.5,
//    so no step of it is linear in the colours);
//  - EDIT_SAV_FILE without patches on a save of about 50 MiB against zlib
//    inflating and deflating its members (bar: at most 1.5).
#include <zlib.h>

#include <random>

#include "core/bytes.hpp"
#include "installer/formats/mos.hpp"
#include "installer/patches/patch_entries.hpp"
#include "installer/formats/sav.hpp"
#include "paired.hpp"

namespace {

// 256 colours in every tile: pixel (x, y) of a tile takes colour number
// (x + 64 y) mod 256 of its tile's own set.
std::string mos_of_side(int side) {
  Mos::mos_image img(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int i = (x % 64 + 64 * (y % 64)) % 256;
      const int t = (x / 64 + y / 64) % 7;
      img.at(x, y) = Mos::colour(uint8_t(i), uint8_t(t * 30), uint8_t(255 - i), 0);
    }
  return Mos::str_of_mos(img);
}

void BM_ExtendMosScaling(benchmark::State& state) {
  const std::string big = mos_of_side(2048), small = mos_of_side(1024);
  bench::paired(
      state, [&] { benchmark::DoNotOptimize(Mos::extend_mos(big, "H1024", 3072)); },
      [&] { benchmark::DoNotOptimize(Mos::extend_mos(small, "H512", 1536)); });
}
BENCHMARK(BM_ExtendMosScaling)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

std::vector<std::pair<Mos::pixel, uint32_t>> random_colours(size_t n) {
  std::mt19937 rng(12345);
  std::vector<std::pair<Mos::pixel, uint32_t>> c;
  std::unordered_map<uint32_t, bool> seen;
  while (c.size() < n) {
    const uint32_t v = static_cast<uint32_t>(rng());
    if (seen.emplace(v, true).second) c.emplace_back(v, 1 + rng() % 4);
  }
  return c;
}

void BM_ColourReduction(benchmark::State& state) {
  const auto big = random_colours(8192), small = random_colours(4096);
  bench::paired(
      state, [&] { benchmark::DoNotOptimize(Mos::reduce_palette(big)); },
      [&] { benchmark::DoNotOptimize(Mos::reduce_palette(small)); });
}
BENCHMARK(BM_ColourReduction)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Members of 2 MiB of half-compressible bytes, about 50 MiB stored.
Sav::sav_archive big_save() {
  std::mt19937 rng(7);
  Sav::sav_archive a;
  for (int m = 0; a.size() < 50; ++m) {
    std::string s(2 << 20, '\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i % 3 == 0 ? rng() : i / 64);
    a.push_back({"AR" + std::to_string(1000 + m) + ".ARE", std::move(s)});
  }
  return a;
}

void BM_EditSavFile(benchmark::State& state) {
  const std::string bytes = Sav::str_of_sav(1, big_save());
  const Sav::sav_archive members = Sav::sav_of_str(bytes);
  state.counters["save_MiB"] = double(bytes.size()) / (1 << 20);
  Load::game g;
  Tppatch::context c;
  c.file = "big.sav";
  c.game = &g;
  const Tp::tp_patch edit = Tp::mk_patch(Tp::Patch::EDIT_SAV_FILE{Tp::get_pe_int("1"), {}});
  bench::paired(
      state,
      [&] {
        std::string buf = bytes;
        Sav_patch::entry(c, buf, *edit);
        benchmark::DoNotOptimize(buf);
      },
      [&] {
        // zlib alone: each member inflated, then deflated at the same level.
        size_t pos = 8;
        size_t out = 0;
        for (const auto& m : members) {
          pos += 4 + m.name.size() + 1;
          const uint32_t clen = Util::u32(bytes, static_cast<int64_t>(pos + 4));
          pos += 8;
          std::string plain(m.contents.size(), '\0');
          uLongf got = static_cast<uLongf>(plain.size());
          uncompress(reinterpret_cast<Bytef*>(plain.data()), &got,
                     reinterpret_cast<const Bytef*>(bytes.data() + pos), clen);
          pos += clen;
          uLongf cap = compressBound(static_cast<uLong>(plain.size()));
          std::string z(cap, '\0');
          compress2(reinterpret_cast<Bytef*>(z.data()), &cap, reinterpret_cast<const Bytef*>(plain.data()),
                    static_cast<uLong>(plain.size()), 1);
          out += cap;
        }
        benchmark::DoNotOptimize(out);
      });
}
BENCHMARK(BM_EditSavFile)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
