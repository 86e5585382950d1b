#include "installer/formats/mos.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <climits>
#include <cstring>
#include <limits>
#include <set>
#include <tuple>

#include "core/bytes.hpp"
#include "core/exn.hpp"
#include "core/util.hpp"
#include "gamedata/cbif.hpp"

namespace Mos {

namespace {

constexpr int64_t header_size = 24;
constexpr int64_t palette_size = 1024;  // 256 entries of 4 bytes

int tiles_for(int side) { return (side + tile_size - 1) / tile_size; }

Failure damaged(std::string_view name, const std::string& problem) { return file_error("MOS", name, problem); }

}  // namespace

sized size_of_str(std::string_view bytes, std::string_view name) {
  sized r;
  std::string_view sig = bytes.substr(0, 4);
  if (sig == "MOSC") {
    if (bytes.size() < 12) throw file_error("MOSC", name, "header cut short");
    const uint32_t len = Util::u32(bytes, 8);
    try {
      // Cbif bounds the stated length by what the stream could hold and
      // insists that it inflates to exactly that.
      r.inflated = Cbif::uncompress(bytes, 12, static_cast<int64_t>(bytes.size()) - 12, len);
    } catch (const Cbif::Error& e) {
      throw file_error("MOSC", name, e.message());
    }
    r.mos = r.inflated;
    if (r.mos.substr(0, 4) != "MOS ") throw file_error("MOSC", name, "the compressed data is no MOS file");
  } else if (sig == "MOS ") {
    r.mos = bytes;
  } else {
    throw Failure(fmt::sprintf("Not a MOS(C) file: header is %s", std::string(sig)));
  }
  if (r.mos.size() < header_size) throw damaged(name, "header cut short");
  r.w = Util::u16(r.mos, 8);
  r.h = Util::u16(r.mos, 10);
  return r;
}

namespace {

// Checks the header against the size of the file before anything is
// allocated.
void check_layout(std::string_view mos, int w, int h, std::string_view name) {
  const int cols = Util::u16(mos, 12), rows = Util::u16(mos, 14);
  const uint32_t ts = Util::u32(mos, 16);
  if (ts != tile_size) throw damaged(name, fmt::sprintf("MOS tile size %d not supported", ts));
  if (cols != tiles_for(w) || rows != tiles_for(h))
    throw damaged(name, fmt::sprintf("%dx%d tiles do not cover %dx%d pixels", cols, rows, w, h));
  // Every tile has a palette and an offset, and every pixel a byte.
  const uint64_t n = uint64_t(cols) * uint64_t(rows);
  const uint64_t need = header_size + (palette_size + 4) * n + uint64_t(w) * uint64_t(h);
  if (need > mos.size())
    throw damaged(name, fmt::sprintf("%d tiles of %dx%d pixels need %d bytes, the file has %d", n, w, h, need,
                                     mos.size()));
}

// A checked file read pixel by pixel where it stands: each tile's palette
// as pixels and where its indexes start.
class Source {
 public:
  Source(std::string_view mos, int w, int h) : w_(w), cols_(tiles_for(w)) {
    const size_t n = size_t(cols_) * size_t(tiles_for(h));
    const unsigned char* pal = reinterpret_cast<const unsigned char*>(mos.data()) + header_size;
    const unsigned char* data = pal + (palette_size + 4) * n;
    palettes_.resize(256 * n);
    starts_.resize(n);
    for (size_t t = 0; t < n; ++t, pal += palette_size) {
      for (int i = 0; i < 256; ++i) {
        const unsigned char* e = pal + 4 * i;
        palettes_[256 * t + i] = colour(e[0], e[1], e[2], e[3]);
      }
      if (palettes_[256 * t] == transparent_entry) palettes_[256 * t] = transparent;
      const int tx = static_cast<int>(t % size_t(cols_)), ty = static_cast<int>(t / size_t(cols_));
      starts_[t] = data;
      data += size_t(std::min(tile_size, w - tile_size * tx)) * size_t(std::min(tile_size, h - tile_size * ty));
    }
  }
  pixel at(int x, int y) const {
    const int tx = x / tile_size, ty = y / tile_size;
    const size_t t = size_t(ty) * size_t(cols_) + size_t(tx);
    const int tw = std::min(tile_size, w_ - tile_size * tx);
    return palettes_[256 * t + starts_[t][(y % tile_size) * tw + x % tile_size]];
  }

 private:
  int w_, cols_;
  std::vector<pixel> palettes_;
  std::vector<const unsigned char*> starts_;
};

mos_image decode(std::string_view mos, int w, int h, std::string_view name) {
  check_layout(mos, w, h, name);
  mos_image img(w, h);
  const int cols = tiles_for(w), rows = tiles_for(h);
  const unsigned char* pal = reinterpret_cast<const unsigned char*>(mos.data()) + header_size;
  const unsigned char* data = pal + (palette_size + 4) * size_t(cols) * size_t(rows);
  std::array<pixel, 256> entries;
  for (int ty = 0; ty < rows; ++ty) {
    const int th = std::min(tile_size, h - tile_size * ty);
    for (int tx = 0; tx < cols; ++tx, pal += palette_size) {
      const int tw = std::min(tile_size, w - tile_size * tx);
      for (int i = 0; i < 256; ++i) {
        const unsigned char* e = pal + 4 * i;
        entries[i] = colour(e[0], e[1], e[2], e[3]);
      }
      if (entries[0] == transparent_entry) entries[0] = transparent;
      for (int ey = 0; ey < th; ++ey) {
        pixel* out = &img.at(tile_size * tx, tile_size * ty + ey);
        for (int ex = 0; ex < tw; ++ex) out[ex] = entries[*data++];
      }
    }
  }
  return img;
}

}  // namespace

mos_image mos_of_str(std::string_view bytes, std::string_view name) {
  sized s = size_of_str(bytes, name);
  return decode(s.mos, s.w, s.h, name);
}

// ---- Colour reduction ----------------------------------------------------------

namespace {

inline int comp(pixel p, int i) { return static_cast<int>((p >> (8 * i)) & 0xff); }

inline int64_t distance(pixel a, pixel b) {
  int64_t d = 0;
  for (int i = 0; i < 4; ++i) {
    const int64_t x = comp(a, i) - comp(b, i);
    d += x * x;
  }
  return d;
}

// The live colours in a grid of k^4 cells over the colour cube, so that the
// nearest colour is found by looking at the cells around a colour, ring by
// ring, instead of at every colour. The grid gets coarser as colours merge
// away, keeping about one colour per cell.
class Colour_grid {
 public:
  explicit Colour_grid(std::span<const std::pair<pixel, uint32_t>> counts) : counts_(counts), pos_(counts.size()) {}

  void rebuild(const std::vector<uint32_t>& live) {
    int bits = 0;
    while (bits < 4 && (size_t(1) << (4 * (bits + 1))) <= live.size()) ++bits;
    bits_ = bits;
    k_ = 1 << bits;
    width_ = 256 >> bits;
    cells_.assign(size_t(1) << (4 * bits), {});
    for (uint32_t i : live) add(i);
  }
  int cells() const { return 1 << (4 * bits_); }
  void add(uint32_t i) {
    auto& c = cells_[cell_of(counts_[i].first)];
    pos_[i] = static_cast<uint32_t>(c.size());
    c.push_back(i);
  }
  void remove(uint32_t i) {
    auto& c = cells_[cell_of(counts_[i].first)];
    const uint32_t p = pos_[i];
    c[p] = c.back();
    pos_[c[p]] = p;
    c.pop_back();
  }
  // The live colour nearest to that of i (i itself excluded); ties go to the
  // lowest order key. None when i is alone.
  template <class Key>
  std::optional<uint32_t> nearest(uint32_t i, const Key& key) const {
    const pixel c = counts_[i].first;
    int at[4];
    for (int d = 0; d < 4; ++d) at[d] = comp(c, d) >> (8 - bits_);
    std::optional<uint32_t> best;
    int64_t best_d = 0;
    auto consider = [&](int x0, int x1, int x2, int x3) {
      const size_t cell = size_t(x0) | size_t(x1) << bits_ | size_t(x2) << (2 * bits_) | size_t(x3) << (3 * bits_);
      for (uint32_t j : cells_[cell]) {
        if (j == i) continue;
        const int64_t d = distance(c, counts_[j].first);
        if (!best || d < best_d || (d == best_d && key(j) < key(*best))) {
          best = j;
          best_d = d;
        }
      }
    };
    for (int r = 0; r < k_; ++r) {
      // The cells at Chebyshev distance exactly r from i's cell.
      for (int d0 = -r; d0 <= r; ++d0) {
        const int x0 = at[0] + d0;
        if (x0 < 0 || x0 >= k_) continue;
        for (int d1 = -r; d1 <= r; ++d1) {
          const int x1 = at[1] + d1;
          if (x1 < 0 || x1 >= k_) continue;
          for (int d2 = -r; d2 <= r; ++d2) {
            const int x2 = at[2] + d2;
            if (x2 < 0 || x2 >= k_) continue;
            const bool inner = std::max({std::abs(d0), std::abs(d1), std::abs(d2)}) < r;
            for (int d3 = -r; d3 <= r; d3 += (inner ? 2 * r : 1)) {
              const int x3 = at[3] + d3;
              if (x3 >= 0 && x3 < k_) consider(x0, x1, x2, x3);
              if (r == 0) break;
            }
          }
        }
      }
      // A colour in a cell further out differs by more than r cell widths
      // in some component.
      const int64_t bound = int64_t(r) * width_;
      if (best && best_d <= bound * bound) break;
    }
    return best;
  }

 private:
  size_t cell_of(pixel p) const {
    const int s = 8 - bits_;
    return size_t(comp(p, 0) >> s) | size_t(comp(p, 1) >> s) << bits_ | size_t(comp(p, 2) >> s) << (2 * bits_) |
           size_t(comp(p, 3) >> s) << (3 * bits_);
  }
  std::span<const std::pair<pixel, uint32_t>> counts_;
  std::vector<uint32_t> pos_;
  std::vector<std::vector<uint32_t>> cells_;
  int bits_ = 0, k_ = 1, width_ = 256;
};

}  // namespace

std::vector<uint32_t> reduce_palette(std::span<const std::pair<pixel, uint32_t>> counts) {
  const size_t n = counts.size();
  std::vector<uint32_t> to(n);
  for (size_t i = 0; i < n; ++i) to[i] = static_cast<uint32_t>(i);
  if (n < 255) return to;
  const bool has_transparent =
      std::any_of(counts.begin(), counts.end(), [](const auto& c) { return c.first == transparent; });
  // The order of the text's list: ascending count, stable; a colour that
  // gains a count moves in front of those that already had the new count.
  std::vector<uint64_t> cnt(n);
  std::vector<int64_t> seq(n);
  std::vector<uint32_t> live;
  live.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    cnt[i] = counts[i].second;
    if (counts[i].first != transparent) live.push_back(static_cast<uint32_t>(i));
  }
  std::stable_sort(live.begin(), live.end(), [&](uint32_t a, uint32_t b) { return cnt[a] < cnt[b]; });
  std::set<std::tuple<uint64_t, int64_t, uint32_t>> order;
  for (size_t p = 0; p < live.size(); ++p) {
    seq[live[p]] = static_cast<int64_t>(p);
    order.emplace(cnt[live[p]], seq[live[p]], live[p]);
  }
  int64_t front = -1;
  auto key = [&](uint32_t j) { return std::pair(cnt[j], seq[j]); };
  Colour_grid grid(counts);
  grid.rebuild(live);
  size_t alive = live.size();
  while (alive + (has_transparent ? 1 : 0) >= 255) {
    const uint32_t c = std::get<2>(*order.begin());
    order.erase(order.begin());
    grid.remove(c);
    --alive;
    const std::optional<uint32_t> t = grid.nearest(c, key);
    if (!t) break;  // cannot happen with 254 colours left, but never loop
    order.erase({cnt[*t], seq[*t], *t});
    cnt[*t] += cnt[c];
    seq[*t] = front--;
    order.emplace(cnt[*t], seq[*t], *t);
    to[c] = *t;
    if (alive * 4 < static_cast<size_t>(grid.cells()) && grid.cells() > 1) {
      live.clear();
      for (const auto& o : order) live.push_back(std::get<2>(o));
      grid.rebuild(live);
    }
  }
  // Chains of merges lead to a survivor.
  for (size_t i = 0; i < n; ++i) {
    uint32_t r = to[i];
    while (to[r] != r) r = to[r];
    for (uint32_t j = static_cast<uint32_t>(i); to[j] != r;) {
      const uint32_t next = to[j];
      to[j] = r;
      j = next;
    }
  }
  return to;
}

// ---- Encoding --------------------------------------------------------------------

namespace {

// The distinct values of one tile in the order of their first pixel, with
// their counts, and each pixel's index among them: an open-addressing table
// sized for a whole tile, emptied slot by slot between tiles.
class Tile_counter {
 public:
  Tile_counter() : keys_(size, empty), vals_(size) {}
  void clear() {
    for (uint32_t s : used_) keys_[s] = empty;
    used_.clear();
    counts.clear();
  }
  uint32_t add(pixel p) {
    uint32_t s = static_cast<uint32_t>((p * 0x9E3779B97F4A7C15ull) >> (64 - bits));
    while (keys_[s] != empty) {
      if (keys_[s] == p) {
        ++counts[vals_[s]].second;
        return vals_[s];
      }
      s = (s + 1) & (size - 1);
    }
    keys_[s] = p;
    vals_[s] = static_cast<uint32_t>(counts.size());
    used_.push_back(s);
    counts.emplace_back(p, 1);
    return vals_[s];
  }
  std::vector<std::pair<pixel, uint32_t>> counts;

 private:
  static constexpr int bits = 13;  // twice a tile's pixel count
  static constexpr uint32_t size = 1u << bits;
  static constexpr pixel empty = ~pixel(0);
  std::vector<pixel> keys_;
  std::vector<uint32_t> vals_;
  std::vector<uint32_t> used_;
};

// Encodes a w x h image whose pixels `row` gives: row(y, x0, n, out) puts
// the n pixels from (x0, y) on into out.
template <class Rows>
std::string encode(int w, int h, const Rows& row) {
  const int cols = tiles_for(w), rows = tiles_for(h);
  const size_t n = size_t(cols) * size_t(rows);
  std::string out(header_size + (palette_size + 4) * n + size_t(w) * size_t(h), '\0');
  std::memcpy(out.data(), "MOS V1  ", 8);
  Util::put_u16(out, 8, static_cast<uint16_t>(w));
  Util::put_u16(out, 10, static_cast<uint16_t>(h));
  Util::put_u16(out, 12, static_cast<uint16_t>(cols));
  Util::put_u16(out, 14, static_cast<uint16_t>(rows));
  Util::put_u32(out, 16, tile_size);
  Util::put_u32(out, 20, header_size);
  unsigned char* const base = reinterpret_cast<unsigned char*>(out.data());
  unsigned char* pal = base + header_size;
  unsigned char* offsets = pal + palette_size * n;
  unsigned char* const data0 = offsets + 4 * n;
  unsigned char* data = data0;
  Tile_counter counter;
  std::vector<uint32_t> of_pixel(tile_size * tile_size);
  std::vector<pixel> line(tile_size);
  std::vector<int> index;
  for (int ty = 0; ty < rows; ++ty) {
    const int th = std::min(tile_size, h - tile_size * ty);
    for (int tx = 0; tx < cols; ++tx, pal += palette_size, offsets += 4) {
      const int tw = std::min(tile_size, w - tile_size * tx);
      counter.clear();
      size_t k = 0;
      for (int ey = 0; ey < th; ++ey) {
        row(tile_size * ty + ey, tile_size * tx, tw, line.data());
        for (int ex = 0; ex < tw; ++ex) of_pixel[k++] = counter.add(line[ex]);
      }
      const uint32_t rel = static_cast<uint32_t>(data - data0);
      for (int b = 0; b < 4; ++b) offsets[b] = static_cast<unsigned char>(rel >> (8 * b));
      const auto& counts = counter.counts;
      const std::vector<uint32_t> to = reduce_palette(counts);
      // Transparent takes entry 0. Without it, entry 0 must not hold the
      // colour that reads back as transparent there: the colours then
      // start at 1.
      bool has_transparent = false, has_key_colour = false;
      for (size_t i = 0; i < counts.size(); ++i) {
        if (to[i] != i) continue;
        has_transparent |= counts[i].first == transparent;
        has_key_colour |= counts[i].first == transparent_entry;
      }
      index.assign(counts.size(), -1);
      int next = (has_transparent || has_key_colour) ? 1 : 0;
      for (size_t i = 0; i < counts.size(); ++i) {
        if (to[i] != i) continue;
        const pixel p = counts[i].first;
        if (p == transparent) {
          index[i] = 0;
          pal[1] = 255;
          continue;
        }
        if (next >= 256) throw Failure("Over 256 individual colors");
        index[i] = next;
        unsigned char* e = pal + 4 * next++;
        for (int b = 0; b < 4; ++b) e[b] = static_cast<unsigned char>(p >> (8 * b));
      }
      for (size_t i = 0; i < k; ++i) *data++ = static_cast<unsigned char>(index[to[of_pixel[i]]]);
    }
  }
  return out;
}

}  // namespace

std::string str_of_mos(const mos_image& image) {
  return encode(image.w, image.h, [&](int y, int x0, int n, pixel* out) {
    std::copy_n(image.px.data() + size_t(y) * size_t(image.w) + size_t(x0), n, out);
  });
}

// ---- EXTEND_MOS ------------------------------------------------------------------

std::string extend_mos(std::string_view bytes, const std::string& mode, int32_t size, std::string_view name) {
  sized s = size_of_str(bytes, name);
  const int w = s.w, h = s.h;
  const char first = mode.empty() ? '\0' : mode[0];
  const std::string rest = mode.empty() ? std::string() : mode.substr(1);
  const bool numbered = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (Util::state.debug_mode)
    Util::log_and_print("Extend_mos %s %d to a %dx%d (%c %b)\n", mode, size, w, h, first, numbered);
  bool vertical;
  if (mode == "TOP" || mode == "BOTTOM" || mode == "VCENT" || (numbered && first == 'V')) vertical = true;
  else if (mode == "LEFT" || mode == "RIGHT" || mode == "HCENT" || (numbered && first == 'H')) vertical = false;
  else throw Failure(fmt::sprintf("Unknown EXTEND_MOS mode: %s", mode));
  if ((vertical && h > size) || (!vertical && w > size)) throw Failure("EXTEND_MOS can't shrink");
  if (size > max_side)
    throw Failure(fmt::sprintf("EXTEND_MOS to %d: a MOS is at most %d pixels wide and high", size, max_side));
  const int nw = vertical ? w : size, nh = vertical ? size : h;
  if (nw == w && nh == h) return std::string(bytes);
  // n beyond the image means the band is added at its far side.
  int n = 0;
  if (numbered) {
    const int limit = vertical ? h : w;
    for (char c : rest) n = std::min(limit, n * 10 + (c - '0'));
  }
  const int dx = size - w, dy = size - h;
  int px = 0, py = 0;
  if (mode == "TOP") py = dy;
  else if (mode == "VCENT") py = dy / 2;
  else if (mode == "LEFT") px = dx;
  else if (mode == "HCENT") px = dx / 2;
  check_layout(s.mos, w, h, name);
  // Each new column (row) shows an old column (row) or black: the old image
  // at its place, and for the numbered modes the opened band repeating the
  // old image from n on in runs of at most 100 lines, so a widened map shows
  // terrain rather than black. The new image is encoded straight from the
  // old file, without a matrix of either.
  auto lines = [&](int old, int grown, int place, int d) {
    std::vector<int> from(static_cast<size_t>(grown), -1);
    for (int i = 0; i < grown; ++i) {
      if (!numbered || d == 0) {
        if (i - place >= 0 && i - place < old) from[i] = i - place;
      } else if (i < n) {
        from[i] = i;
      } else if (i < n + d) {
        if (old > 0) from[i] = std::min(n + (i - n) % 100, old - 1);
      } else {
        from[i] = i - d;
      }
    }
    return from;
  };
  const std::vector<int> xs = lines(w, nw, px, vertical ? 0 : dx);
  const std::vector<int> ys = lines(h, nh, py, vertical ? dy : 0);
  const Source old(s.mos, w, h);
  const pixel black = colour(0, 0, 0, 0);
  return encode(nw, nh, [&](int y, int x0, int count, pixel* out) {
    const int sy = ys[y];
    for (int i = 0; i < count; ++i) {
      const int sx = xs[x0 + i];
      out[i] = sy < 0 || sx < 0 ? black : old.at(sx, sy);
    }
  });
}

}  // namespace Mos
