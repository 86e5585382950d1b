#include "script/diff.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/exn.hpp"
#include "core/regex.hpp"
#include "core/util.hpp"
#include "gamedata/tlk.hpp"

namespace Diff {

std::string fixdouble(std::string_view text) {
  std::string r;
  r.reserve(text.size());
  size_t p = 0;
  for (size_t q; (q = text.find('\r', p)) != std::string_view::npos; p = q + 1) r.append(text, p, q - p);
  r.append(text, p);
  return r;
}

std::string fixnl(std::string_view text) {
  std::string r = fixdouble(text);
  if (!r.empty() && r.back() != '\n') r += '\n';
  return r;
}

namespace {

// Lines of a normalised text, each with its line feed.
std::vector<std::string_view> lines_of(std::string_view t) {
  std::vector<std::string_view> r;
  size_t p = 0;
  while (p < t.size()) {
    size_t e = t.find('\n', p);
    e = e == std::string_view::npos ? t.size() : e + 1;
    r.push_back(t.substr(p, e - p));
    p = e;
  }
  return r;
}

// Myers' O((N+M)D) difference in linear space: the middle snake splits the
// problem in two, so the recursion depth grows with log D only.
class Differ {
 public:
  Differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
      : del_(a.size(), false), ins_(b.size(), false), a_(a), b_(b) {
    const size_t m = a.size() + b.size() + 3;
    vf_.resize(2 * m + 1);
    vb_.resize(2 * m + 1);
  }
  // Lines that occur once in each text and stand in the same order in both
  // cut the texts into independent stretches first; in texts where most
  // lines are unique and few change this keeps the work linear, where
  // Myers alone grows with the text size times the number of changes.
  void run() {
    size_t pa = 0, pb = 0;
    for (auto [i, j] : anchors()) {
      compare(pa, i, pb, j);
      pa = i + 1, pb = j + 1;
    }
    compare(pa, a_.size(), pb, b_.size());
  }
  std::vector<bool> del_, ins_;

 private:
  const std::vector<uint32_t>& a_;
  const std::vector<uint32_t>& b_;
  std::vector<int64_t> vf_, vb_;

  struct Range {
    size_t a0, a1, b0, b1;
  };

  // The longest chain of unique common lines increasing in both texts.
  std::vector<std::pair<size_t, size_t>> anchors() const {
    // Per line number: count in a, count in b, position in a and in b.
    size_t ids = 0;
    for (uint32_t v : a_) ids = std::max(ids, size_t(v) + 1);
    for (uint32_t v : b_) ids = std::max(ids, size_t(v) + 1);
    std::vector<uint32_t> ca(ids, 0), cb(ids, 0);
    std::vector<size_t> where_a(ids, 0);
    for (size_t i = 0; i < a_.size(); ++i) ++ca[a_[i]], where_a[a_[i]] = i;
    for (uint32_t v : b_) ++cb[v];
    std::vector<std::pair<size_t, size_t>> cands;  // (position in a, in b), in b order
    for (size_t j = 0; j < b_.size(); ++j)
      if (ca[b_[j]] == 1 && cb[b_[j]] == 1) cands.emplace_back(where_a[b_[j]], j);
    // Longest increasing subsequence of the a positions (patience sorting).
    std::vector<size_t> tops, prev(cands.size(), SIZE_MAX);
    for (size_t c = 0; c < cands.size(); ++c) {
      auto it = std::lower_bound(tops.begin(), tops.end(), cands[c].first,
                                 [&](size_t t, size_t x) { return cands[t].first < x; });
      if (it != tops.begin()) prev[c] = *(it - 1);
      if (it == tops.end())
        tops.push_back(c);
      else
        *it = c;
    }
    std::vector<std::pair<size_t, size_t>> chain;
    for (size_t c = tops.empty() ? SIZE_MAX : tops.back(); c != SIZE_MAX; c = prev[c]) chain.push_back(cands[c]);
    std::reverse(chain.begin(), chain.end());
    return chain;
  }

  void compare(size_t a0, size_t a1, size_t b0, size_t b1) {
    // An explicit stack keeps deep splits off the call stack.
    std::vector<Range> todo{{a0, a1, b0, b1}};
    while (!todo.empty()) {
      Range r = todo.back();
      todo.pop_back();
      while (r.a0 < r.a1 && r.b0 < r.b1 && a_[r.a0] == b_[r.b0]) ++r.a0, ++r.b0;
      while (r.a0 < r.a1 && r.b0 < r.b1 && a_[r.a1 - 1] == b_[r.b1 - 1]) --r.a1, --r.b1;
      if (r.a0 == r.a1) {
        for (size_t j = r.b0; j < r.b1; ++j) ins_[j] = true;
        continue;
      }
      if (r.b0 == r.b1) {
        for (size_t i = r.a0; i < r.a1; ++i) del_[i] = true;
        continue;
      }
      auto [x, y] = split(r);
      todo.push_back({r.a0 + x, r.a1, r.b0 + y, r.b1});
      todo.push_back({r.a0, r.a0 + x, r.b0, r.b0 + y});
    }
  }

  // A point on the middle snake of two ranges that differ at both ends.
  std::pair<size_t, size_t> split(const Range& r) {
    const int64_t n = static_cast<int64_t>(r.a1 - r.a0), m = static_cast<int64_t>(r.b1 - r.b0);
    const int64_t delta = n - m;
    const bool odd = (delta & 1) != 0;
    const int64_t max = (n + m + 1) / 2;
    const int64_t off = max + 1;
    auto F = [&](int64_t k) -> int64_t& { return vf_[static_cast<size_t>(k + off)]; };
    auto B = [&](int64_t k) -> int64_t& { return vb_[static_cast<size_t>(k + off)]; };
    auto A = [&](int64_t i) { return a_[r.a0 + static_cast<size_t>(i)]; };
    auto Bv = [&](int64_t j) { return b_[r.b0 + static_cast<size_t>(j)]; };
    F(1) = 0;
    B(1) = 0;
    for (int64_t d = 0; d <= max; ++d) {
      for (int64_t k = -d; k <= d; k += 2) {
        int64_t x = (k == -d || (k != d && F(k - 1) < F(k + 1))) ? F(k + 1) : F(k - 1) + 1;
        int64_t y = x - k;
        const int64_t x0 = x, y0 = y;
        while (x < n && y < m && A(x) == Bv(y)) ++x, ++y;
        F(k) = x;
        if (odd && k >= delta - (d - 1) && k <= delta + (d - 1) && F(k) + B(delta - k) >= n)
          return {static_cast<size_t>(x0), static_cast<size_t>(y0)};
      }
      for (int64_t k = -d; k <= d; k += 2) {
        int64_t x = (k == -d || (k != d && B(k - 1) < B(k + 1))) ? B(k + 1) : B(k - 1) + 1;
        int64_t y = x - k;
        while (x < n && y < m && A(n - 1 - x) == Bv(m - 1 - y)) ++x, ++y;
        B(k) = x;
        if (!odd && delta - k >= -d && delta - k <= d && B(k) + F(delta - k) >= n)
          return {static_cast<size_t>(n - x), static_cast<size_t>(m - y)};
      }
    }
    // Not reached: the paths meet by d = max.
    throw Failure("diff: no middle snake");
  }
};

std::string header(size_t s1, size_t l1, size_t s2, size_t l2) {
  // An empty range is named by the line before it.
  return fmt::sprintf("@@ -%d,%d +%d,%d @@\n", l1 ? s1 + 1 : s1, l1, l2 ? s2 + 1 : s2, l2);
}

struct Hunk {
  size_t old_start = 0, old_len = 0, new_start = 0, new_len = 0;  // as written in the header
  std::vector<std::string_view> body;                              // lines with their sign
  bool has_old_len = false;
};

std::optional<size_t> number_at(std::string_view s, size_t& p) {
  if (p >= s.size() || s[p] < '0' || s[p] > '9') return std::nullopt;
  size_t v = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
    v = v * 10 + static_cast<size_t>(s[p] - '0');
    if (v > (size_t(1) << 40)) return std::nullopt;
    ++p;
  }
  return v;
}

// "@@ -a[,b] +c[,d] @@..."
std::optional<Hunk> parse_header(std::string_view line) {
  if (line.substr(0, 4) != "@@ -") return std::nullopt;
  size_t p = 4;
  Hunk h;
  auto a = number_at(line, p);
  if (!a) return std::nullopt;
  h.old_start = *a;
  h.old_len = 1;
  if (p < line.size() && line[p] == ',') {
    ++p;
    auto b = number_at(line, p);
    if (!b) return std::nullopt;
    h.old_len = *b;
  }
  if (line.substr(p, 2) != " +") return std::nullopt;
  p += 2;
  auto c = number_at(line, p);
  if (!c) return std::nullopt;
  h.new_start = *c;
  h.new_len = 1;
  if (p < line.size() && line[p] == ',') {
    ++p;
    auto d = number_at(line, p);
    if (!d) return std::nullopt;
    h.new_len = *d;
  }
  if (line.substr(p, 3) != " @@") return std::nullopt;
  return h;
}

// Hunks of a unified diff. Lines before the first header and between a
// complete hunk and the next header (file headers) are passed over.
std::vector<Hunk> parse_patch(std::string_view patch) {
  std::vector<Hunk> hunks;
  const auto lines = lines_of(patch);
  size_t i = 0;
  while (i < lines.size()) {
    auto h = parse_header(lines[i]);
    ++i;
    if (!h) continue;
    size_t old_left = h->old_len, new_left = h->new_len;
    while (i < lines.size() && (old_left > 0 || new_left > 0)) {
      std::string_view l = lines[i];
      const char c = l.empty() ? ' ' : l[0];
      if (c == '@' && parse_header(l)) break;
      ++i;
      if (c == '\\') continue;  // "\ No newline at end of file"
      if (c == ' ' || l == "\n") {
        if (old_left) --old_left;
        if (new_left) --new_left;
      } else if (c == '-') {
        if (old_left) --old_left;
      } else if (c == '+') {
        if (new_left) --new_left;
      } else {
        continue;
      }
      h->body.push_back(l);
    }
    hunks.push_back(std::move(*h));
  }
  return hunks;
}

std::string_view content(std::string_view body_line) {
  return body_line == "\n" ? body_line : body_line.substr(1);
}

patch_result apply(std::string_view text, std::string_view patch, bool reverse) {
  const auto lines = lines_of(text);
  const char from_sign = reverse ? '+' : '-', to_sign = reverse ? '-' : '+';
  patch_result r;
  r.text.reserve(text.size() + patch.size());
  size_t cur = 0;           // next line of text not yet copied
  int64_t drift = 0;        // where the previous hunk landed against its header
  std::vector<std::string_view> old_lines, new_lines;
  for (const Hunk& h : parse_patch(patch)) {
    old_lines.clear();
    new_lines.clear();
    for (std::string_view l : h.body) {
      const char c = l[0];
      if (c == ' ' || l == "\n") {
        old_lines.push_back(content(l));
        new_lines.push_back(content(l));
      } else if (c == from_sign) {
        old_lines.push_back(l.substr(1));
      } else if (c == to_sign) {
        new_lines.push_back(l.substr(1));
      }
    }
    const size_t start = reverse ? h.new_start : h.old_start;
    const size_t len = reverse ? h.new_len : h.old_len;
    // The header names an empty range by the line before it.
    int64_t want = static_cast<int64_t>(len && start ? start - 1 : start) + drift;
    const size_t k = old_lines.size();
    // Less context at one end than at the other means the hunk touches that
    // end of the text, and may only apply there.
    size_t lead = 0, trail = 0;
    while (lead < h.body.size() && (h.body[lead][0] == ' ' || h.body[lead] == "\n")) ++lead;
    while (trail < h.body.size() - lead &&
           (h.body[h.body.size() - 1 - trail][0] == ' ' || h.body[h.body.size() - 1 - trail] == "\n"))
      ++trail;
    const bool at_start = lead < trail, at_end = trail < lead;
    auto fits = [&](int64_t pos) {
      if (pos < static_cast<int64_t>(cur) || pos + static_cast<int64_t>(k) > static_cast<int64_t>(lines.size()))
        return false;
      if ((at_start && pos != 0) || (at_end && pos + k != lines.size())) return false;
      for (size_t j = 0; j < k; ++j)
        if (lines[static_cast<size_t>(pos) + j] != old_lines[j]) return false;
      return true;
    };
    std::optional<int64_t> at;
    const int64_t span = static_cast<int64_t>(lines.size()) + 1;
    for (int64_t o = 0; o <= span && !at; ++o) {
      if (fits(want + o))
        at = want + o;
      else if (o && fits(want - o))
        at = want - o;
      if (want + o > span && want - o < static_cast<int64_t>(cur)) break;
    }
    if (!at) {
      const size_t os = reverse ? h.new_start : h.old_start, ol = reverse ? h.new_len : h.old_len;
      const size_t ns = reverse ? h.old_start : h.new_start, nl = reverse ? h.old_len : h.new_len;
      r.rejects += fmt::sprintf("@@ -%d,%d +%d,%d @@\n", os, ol, ns, nl);
      for (std::string_view l : h.body) {
        if (l[0] == from_sign)
          r.rejects += '-';
        else if (l[0] == to_sign)
          r.rejects += '+';
        else
          r.rejects += ' ';
        r.rejects.append(content(l) == l ? l : l.substr(1));
      }
      continue;
    }
    drift = *at - (want - drift);
    for (size_t j = cur; j < static_cast<size_t>(*at); ++j) r.text.append(lines[j]);
    for (std::string_view l : new_lines) r.text.append(l);
    cur = static_cast<size_t>(*at) + k;
  }
  for (size_t j = cur; j < lines.size(); ++j) r.text.append(lines[j]);
  return r;
}

}  // namespace

std::string xdiff_diff(std::string_view a, std::string_view b, int context) {
  const auto la = lines_of(a), lb = lines_of(b);
  // Lines become numbers so the comparison in the inner loop is cheap; an
  // open-addressed table of first occurrences keeps this pass cache-friendly.
  std::vector<std::string_view> firsts;
  size_t cap = 16;
  while (cap < 2 * (la.size() + lb.size())) cap <<= 1;
  std::vector<uint32_t> slots(cap, UINT32_MAX);
  const std::hash<std::string_view> hasher;
  auto number = [&](const std::vector<std::string_view>& ls) {
    std::vector<uint32_t> v;
    v.reserve(ls.size());
    for (std::string_view l : ls) {
      size_t h = hasher(l) & (cap - 1);
      while (slots[h] != UINT32_MAX && firsts[slots[h]] != l) h = (h + 1) & (cap - 1);
      if (slots[h] == UINT32_MAX) {
        slots[h] = static_cast<uint32_t>(firsts.size());
        firsts.push_back(l);
      }
      v.push_back(slots[h]);
    }
    return v;
  };
  const auto na = number(la), nb = number(lb);
  Differ d(na, nb);
  d.run();
  const size_t ctx = context < 0 ? 0 : static_cast<size_t>(context);

  // Walk both texts in step; a change opens a hunk that runs until more than
  // twice the context of unchanged lines follows it.
  std::string out;
  size_t i = 0, j = 0;
  const size_t n = la.size(), m = lb.size();
  while (i < n || j < m) {
    if (i < n && j < m && !d.del_[i] && !d.ins_[j]) {
      ++i, ++j;
      continue;
    }
    // A change at (i, j): the hunk starts ctx lines earlier.
    const size_t back = std::min({ctx, i, j});
    size_t hi = i - back, hj = j - back;
    size_t ei = i, ej = j;  // end of the last change seen
    size_t ci = i, cj = j;
    while (true) {
      while (ci < n && d.del_[ci]) ++ci;
      while (cj < m && d.ins_[cj]) ++cj;
      ei = ci, ej = cj;
      // Count the unchanged lines to the next change.
      size_t run = 0;
      while (ci + run < n && cj + run < m && !d.del_[ci + run] && !d.ins_[cj + run]) ++run;
      const bool at_end = ci + run >= n && cj + run >= m;
      if (at_end || run > 2 * ctx) break;
      ci += run, cj += run;
    }
    const size_t tail_i = std::min(n, ei + ctx), tail_j = std::min(m, ej + ctx);
    const size_t tail = std::min(tail_i - ei, tail_j - ej);
    out += header(hi, ei + tail - hi, hj, ej + tail - hj);
    // Body: context, then the deletions and insertions of each change.
    while (hi < ei + tail || hj < ej + tail) {
      const size_t before = hi + hj;
      if (hi < n && hj < m && !d.del_[hi] && !d.ins_[hj] && hi < ei + tail) {
        out += ' ';
        out.append(la[hi]);
        ++hi, ++hj;
        continue;
      }
      while (hi < n && d.del_[hi]) {
        out += '-';
        out.append(la[hi++]);
      }
      while (hj < m && d.ins_[hj]) {
        out += '+';
        out.append(lb[hj++]);
      }
      if (hi + hj == before) throw Failure("diff: hunk walk lost its place");
    }
    i = hi, j = hj;
  }
  return out;
}

patch_result xdiff_patch(std::string_view text, std::string_view patch) { return apply(text, patch, false); }

patch_result xdiff_revpatch(std::string_view text, std::string_view patch) { return apply(text, patch, true); }

do_patch_result do_patch(std::string_view text_in, std::string_view patch_in, bool verbose) {
  const std::string text = fixnl(text_in), patch = fixnl(patch_in);
  patch_result pr = xdiff_patch(text, patch);
  static const Regex::regexp hdr = Regex::compile("@@ -[0-9]+,[0-9]+ \\+[0-9]+,[0-9]+ @@");
  const auto pieces = Regex::full_split(hdr, pr.rejects);
  do_patch_result r;
  r.text = std::move(pr.text);
  for (size_t p = 0; p < pieces.size(); p += 2) {
    if (!pieces[p].delim || p + 1 >= pieces.size() || pieces[p + 1].delim) {
      Util::log_and_print("do_patch: chunk from Xdiff.diff has wrong format.");
      throw Not_found();
    }
    std::string chunk(pieces[p].text);
    chunk.append(pieces[p + 1].text);
    const bool failed = !xdiff_revpatch(text, chunk).rejects.empty();
    std::string shown;
    if (verbose) {
      static const Regex::regexp bol = Regex::compile("^");
      shown = fixdouble(Regex::global_replace(bol, "    ", chunk));
    }
    if (failed) {
      ++r.failed;
      Util::log_or_print("!!! FAILED PATCH CHUNK:\n");
    } else {
      ++r.already_applied;
      Util::log_or_print("*** CHUNK ALREADY APPLIED:\n");
    }
    if (verbose) Util::log_or_print("%s\n", shown);
  }
  if (r.failed > 0)
    Util::log_and_print("The following patch:\n\n%s\n\nfailed on the following text:\n\n%s\n\n", patch, text);
  return r;
}

std::string get_patch(std::string_view old_text, std::string_view new_text, int context) {
  try {
    return fixdouble(xdiff_diff(fixnl(old_text), fixnl(new_text), context));
  } catch (const Exn& e) {
    Util::log_and_print("create_patch: couldn't create patch: %s\n", Util::printexc_to_string(e));
    throw Not_found();
  }
}

void compare_rt(const std::function<void(const std::string&)>& output, std::string_view old_text,
                std::string_view new_text) {
  const auto& nl = Util::many_newlines_regexp();
  const auto a = Regex::split(nl, old_text), b = Regex::split(nl, new_text);
  const size_t n = std::min(a.size(), b.size());
  if (a.size() != b.size())
    Util::log_and_print("WARNING: compare_rt: the %s text has %d more lines; they are not compared\n",
                        a.size() > b.size() ? "old" : "new", std::max(a.size(), b.size()) - n);
  std::unordered_map<std::string_view, std::unordered_set<std::string_view>> partners;
  std::vector<std::string_view> ambiguous;
  std::unordered_set<std::string_view> noted;
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i])
      output(fmt::sprintf("REPLACE_TEXTUALLY CASE_SENSITIVE EXACT_MATCH %s %s", Tlk::lurmo_quotify(a[i]),
                          Tlk::lurmo_quotify(b[i])));
    output("\n");
    auto it = partners.find(a[i]);
    if (it == partners.end()) {
      partners[a[i]].insert(b[i]);
    } else if (it->second.insert(b[i]).second && noted.insert(a[i]).second) {
      ambiguous.push_back(a[i]);
    }
  }
  if (!ambiguous.empty()) {
    output("\n");
    for (std::string_view l : ambiguous)
      output(fmt::sprintf("// will mismatch when a source line is %s\n", Tlk::lurmo_quotify(l)));
  }
}

}  // namespace Diff
