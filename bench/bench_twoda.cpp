// SET_2DA_ENTRIES_NOW: as many deferred changes as rows, applied to a table
// of 1,000 and 10,000 rows. The yardstick is a plain loop that cuts the
// same table into lines and words and writes it out padded, the least a
// whole rewrite costs; a ratio that stays put between the two sizes shows
// the patch is one linear pass.
#include <benchmark/benchmark.h>

#include <string>

#include "core/context.hpp"
#include "core/var.hpp"
#include "gamedata/load.hpp"
#include "installer/patches/tppatch.hpp"
#include "paired.hpp"
#include "tplang/tparser.hpp"

namespace {

constexpr int cols = 10;

std::string make_table(int rows) {
  std::string s = "2DA V1.0\r\n****\r\n   ";
  for (int c = 0; c < cols; ++c) s += " COL" + std::to_string(c);
  s += "\r\n";
  for (int r = 0; r < rows; ++r) {
    s += "ROW" + std::to_string(r);
    for (int c = 0; c < cols; ++c) s += "  " + std::to_string((r * 31 + c * 7) % 1000);
    s += "\r\n";
  }
  return s;
}

// Lines at runs of CR/LF, words at runs of blanks, each word but a line's
// last padded to `width` and one blank.
std::string plain_rewrite(const std::string& t, size_t width) {
  std::string out;
  out.reserve(t.size() * 2);
  size_t p = 0;
  const size_t n = t.size();
  while (p < n) {
    while (p < n && (t[p] == '\r' || t[p] == '\n')) ++p;
    bool first = true;
    size_t pad = 0;
    while (p < n && t[p] != '\r' && t[p] != '\n') {
      if (t[p] == ' ' || t[p] == '\t') {
        ++p;
        continue;
      }
      const size_t w = p;
      while (p < n && t[p] != ' ' && t[p] != '\t' && t[p] != '\r' && t[p] != '\n') ++p;
      if (!first) out.append(pad, ' ');
      out.append(t, w, p - w);
      pad = (p - w < width ? width - (p - w) : 0) + 1;
      first = false;
    }
    if (!first) out.push_back('\n');
  }
  return out;
}

void BM_set_2da_entries_now(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::string table = make_table(rows);
  Load::game g = Load::load_null_game();
  // One change per row, spread over the columns; the change variables stay
  // between rounds, only the count is put back.
  for (int i = 0; i < rows; ++i) {
    const std::string base = "p" + std::to_string(i);
    Var::set_int32(base + "r", i);
    Var::set_int32(base + "c", 1 + i % cols);
    Var::set_string(base + "v", "V" + std::to_string(i));
  }
  const auto now = Tparser::parse_tpp_file(Util::Named_text{"b.tpp", "SET_2DA_ENTRIES_NOW p " + std::to_string(cols + 1)});
  Tppatch::context c;
  c.file = "bench.2da";
  c.game = &g;
  size_t out_size = 0;
  bench::paired(
      state,
      [&] {
        Var::set_int32("p", rows);
        std::string b = table;
        Tppatch::process_patch2(c, b, now);
        out_size = b.size();
        benchmark::DoNotOptimize(b.data());
      },
      [&] {
        std::string b = plain_rewrite(table, 8);
        benchmark::DoNotOptimize(b.data());
      });
  state.counters["bytes_out"] = static_cast<double>(out_size);
}
BENCHMARK(BM_set_2da_entries_now)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
