#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/regex.hpp"

#include <fmt/format.h>
#include <pcre2.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <new>
#include <unordered_map>

#include "core/exn.hpp"

namespace Regex {

namespace detail {

struct compiled {
  std::string source;
  bool fold = false;
  int groups = 0;
  std::string translated;  // the PCRE2 form
  pcre2_code* code = nullptr;
  // The same pattern anchored at the start offset, built on first use, so
  // anchored matching can use the JIT too.
  mutable std::once_flag anchored_once;
  mutable pcre2_code* anchored = nullptr;

  compiled() = default;
  compiled(const compiled&) = delete;
  compiled& operator=(const compiled&) = delete;
  ~compiled() {
    pcre2_code_free(code);
    pcre2_code_free(anchored);
  }
};

}  // namespace detail

using detail::compiled;

namespace {

// ---------------------------------------------------------------------------
// Translation of the classic syntax into a PCRE2 pattern.

constexpr int max_nesting = 200;

// The other-case letter of c, or -1: ASCII letters and the Latin-1 letters
// 0xC0-0xDE / 0xE0-0xFE without the multiplication and division signs.
int other_case(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  return -1;
}

bool is_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void put_byte(std::string& out, unsigned char c) {
  if (is_alnum(c)) {
    out += static_cast<char>(c);
  } else {
    static const char hex[] = "0123456789abcdef";
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
  }
}

// Word characters for \b: letters, digits, '_' and the Latin-1 letters.
constexpr const char* word_class = "[0-9A-Za-z_\\xc0-\\xd6\\xd8-\\xf6\\xf8-\\xff]";

struct byte_set {
  bool has[256] = {};
  void add(unsigned char c) { has[c] = true; }
  void fold() {
    for (int c = 0; c < 256; ++c)
      if (has[c]) {
        int o = other_case(static_cast<unsigned char>(c));
        if (o >= 0) has[o] = true;
      }
  }
  void complement() {
    for (bool& b : has) b = !b;
  }
  void emit(std::string& out) const {
    std::string body;
    int c = 0;
    while (c < 256) {
      if (!has[c]) {
        ++c;
        continue;
      }
      int e = c;
      while (e + 1 < 256 && has[e + 1]) ++e;
      put_byte(body, static_cast<unsigned char>(c));
      if (e > c) {
        if (e > c + 1) body += '-';
        put_byte(body, static_cast<unsigned char>(e));
      }
      c = e + 1;
    }
    if (body.empty()) {
      out += "(*FAIL)";
    } else {
      out += '[';
      out += body;
      out += ']';
    }
  }
};

class Translator {
 public:
  // known_groups < 0: not yet known (first pass).
  Translator(std::string_view s, bool fold, int known_groups)
      : s_(s), fold_(fold), known_groups_(known_groups) {}

  std::string run() {
    std::string out;
    alternation(out, 0);
    if (i_ != s_.size()) fail("spurious \\) in regular expression");
    return out;
  }
  int groups() const { return groups_; }
  int max_ref() const { return max_ref_; }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw Failure(fmt::format("invalid regular expression [{}]: {}", s_, why));
  }
  bool at_bs(char c) const { return i_ + 1 < s_.size() && s_[i_] == '\\' && s_[i_ + 1] == c; }

  void alternation(std::string& out, int depth) {
    sequence(out, depth);
    while (at_bs('|')) {
      i_ += 2;
      out += '|';
      sequence(out, depth);
    }
  }

  void sequence(std::string& out, int depth) {
    std::string item;
    while (i_ < s_.size() && !at_bs('|') && !at_bs(')')) {
      item.clear();
      atom(item, depth);
      // Postfix operators stack: each applies to everything before it.
      while (i_ < s_.size() && (s_[i_] == '*' || s_[i_] == '+' || s_[i_] == '?')) {
        item.insert(0, "(?:");
        item += ')';
        item += s_[i_++];
      }
      out += item;
    }
  }

  void literal(std::string& out, unsigned char c) const {
    int o = fold_ ? other_case(c) : -1;
    if (o < 0) {
      put_byte(out, c);
    } else {
      out += '[';
      put_byte(out, c);
      put_byte(out, static_cast<unsigned char>(o));
      out += ']';
    }
  }

  void atom(std::string& out, int depth) {
    unsigned char c = static_cast<unsigned char>(s_[i_++]);
    switch (c) {
      case '\\':
        backslash(out, depth);
        return;
      case '[':
        char_class(out);
        return;
      case '^':
        out += '^';
        return;
      case '$':
        out += '$';
        return;
      case '.':
        out += "[^\\n]";
        return;
      default:
        literal(out, c);
    }
  }

  void backslash(std::string& out, int depth) {
    if (i_ >= s_.size()) {  // a final lone backslash stands for itself
      literal(out, '\\');
      return;
    }
    unsigned char c = static_cast<unsigned char>(s_[i_++]);
    if (c == '(') {
      if (depth >= max_nesting) fail("groups nested too deeply");
      ++groups_;
      out += '(';
      alternation(out, depth + 1);
      if (!at_bs(')')) fail("\\( group not closed by \\)");
      i_ += 2;
      out += ')';
    } else if (c >= '1' && c <= '9') {
      int n = c - '0';
      if (n > max_ref_) max_ref_ = n;
      if (known_groups_ >= 0 && n > known_groups_) {
        out += "(*FAIL)";  // no such group: it can never have matched
      } else {
        out += "\\g{";
        out += static_cast<char>(c);
        out += '}';
      }
    } else if (c == 'b') {
      out += fmt::format("(?:(?<={0})(?!{0})|(?<!{0})(?={0}))", word_class);
    } else {
      literal(out, c);
    }
  }

  void char_class(std::string& out) {
    byte_set set;
    bool compl_ = false;
    if (i_ < s_.size() && s_[i_] == '^') {
      compl_ = true;
      ++i_;
    }
    size_t start = i_;
    for (;;) {
      if (i_ >= s_.size()) fail("[ class not closed by ]");
      if (s_[i_] == ']' && i_ > start) {
        ++i_;
        break;
      }
      unsigned char c1 = static_cast<unsigned char>(s_[i_]);
      if (i_ + 2 < s_.size() && s_[i_ + 1] == '-' && s_[i_ + 2] != ']') {
        unsigned char c2 = static_cast<unsigned char>(s_[i_ + 2]);
        for (int c = c1; c <= c2; ++c) set.add(static_cast<unsigned char>(c));
        i_ += 3;
      } else {
        set.add(c1);
        ++i_;
      }
    }
    if (fold_) set.fold();
    if (compl_) set.complement();
    set.emit(out);
  }

  std::string_view s_;
  bool fold_;
  int known_groups_;
  size_t i_ = 0;
  int groups_ = 0;
  int max_ref_ = 0;
};

// ---------------------------------------------------------------------------
// PCRE2 plumbing.

std::string pcre2_message(int code) {
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(code, buf, sizeof buf);
  if (n < 0) return fmt::format("PCRE2 error {}", code);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

const uint32_t compile_options =
    PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C;

bool jit_available() {
  static const bool yes = [] {
    uint32_t v = 0;
    return pcre2_config(PCRE2_CONFIG_JIT, &v) >= 0 && v == 1;
  }();
  return yes;
}

pcre2_code* pcre2_build(const std::string& source, const std::string& translated, uint32_t extra) {
  struct ctx_holder {
    pcre2_compile_context* c = pcre2_compile_context_create(nullptr);
    ctx_holder() { pcre2_set_newline(c, PCRE2_NEWLINE_LF); }
    ~ctx_holder() { pcre2_compile_context_free(c); }
  };
  static thread_local ctx_holder* ctx = new ctx_holder;  // kept for the thread's life
  int err = 0;
  PCRE2_SIZE off = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(),
                                   compile_options | extra, &err, &off, ctx->c);
  if (!code) throw Failure(fmt::format("invalid regular expression [{}]: {}", source, pcre2_message(err)));
  if (jit_available()) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter on error
  return code;
}

std::shared_ptr<const compiled> build(std::string_view pattern, bool fold) {
  Translator first(pattern, fold, -1);
  std::string translated = first.run();
  if (first.max_ref() > first.groups()) {
    Translator second(pattern, fold, first.groups());
    translated = second.run();
  }
  auto c = std::make_shared<compiled>();
  c->source = std::string(pattern);
  c->fold = fold;
  c->groups = first.groups();
  c->code = pcre2_build(c->source, translated, 0);
  c->translated = std::move(translated);
  return c;
}

pcre2_code* anchored_code(const compiled& c) {
  std::call_once(c.anchored_once, [&] { c.anchored = pcre2_build(c.source, c.translated, PCRE2_ANCHORED); });
  return c.anchored;
}

// Per-thread match context (limits, JIT stack) and a pool of match data
// blocks. A block is leased for the length of one operation, so callbacks
// that match other patterns meanwhile never disturb it.
struct match_env {
  static constexpr size_t max_pool = 8;
  pcre2_match_context* mctx = nullptr;
  pcre2_jit_stack* jstack = nullptr;
  std::vector<pcre2_match_data*> pool;

  match_env() {
    // Room for the whole pool up front: handing a block back, in a
    // destructor, must not allocate.
    pool.reserve(max_pool);
    mctx = pcre2_match_context_create(nullptr);
    if (!mctx) throw std::bad_alloc();
    // Bound the interpreter's backtracking memory (in KiB) well below what
    // would exhaust the machine; the match limit keeps its default.
    pcre2_set_heap_limit(mctx, 512u * 1024);
    if (jit_available()) {
      jstack = pcre2_jit_stack_create(64 * 1024, 16 * 1024 * 1024, nullptr);
      if (jstack) pcre2_jit_stack_assign(mctx, nullptr, jstack);
    }
  }
  ~match_env() {
    for (auto* md : pool) pcre2_match_data_free(md);
    pcre2_jit_stack_free(jstack);
    pcre2_match_context_free(mctx);
  }
};

// Never destroyed: code run at exit (after thread-locals are gone) may
// still match.
match_env& env() {
  static thread_local match_env* e = new match_env;
  return *e;
}

class lease {
 public:
  explicit lease(uint32_t pairs) {
    auto& pool = env().pool;
    for (size_t k = pool.size(); k-- > 0;) {
      if (pcre2_get_ovector_count(pool[k]) >= pairs) {
        md_ = pool[k];
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(k));
        return;
      }
    }
    md_ = pcre2_match_data_create(pairs < 10 ? 10 : pairs, nullptr);
    if (!md_) throw std::bad_alloc();
  }
  ~lease() {
    auto& pool = env().pool;
    if (pool.size() < match_env::max_pool)
      pool.push_back(md_);
    else
      pcre2_match_data_free(md_);
  }
  lease(const lease&) = delete;
  lease& operator=(const lease&) = delete;
  pcre2_match_data* get() const { return md_; }
  const PCRE2_SIZE* ov() const { return pcre2_get_ovector_pointer(md_); }

 private:
  pcre2_match_data* md_ = nullptr;
};

void check_size(std::string_view s) {
  if (s.size() > static_cast<size_t>(INT_MAX)) throw Invalid_argument("Regex: text too long");
}

// One match attempt from start; true when it matched (offsets in md).
bool exec(const compiled& c, bool anchored, std::string_view s, size_t start, pcre2_match_data* md) {
  pcre2_code* code = anchored ? anchored_code(c) : c.code;
  auto subj = reinterpret_cast<PCRE2_SPTR>(s.data());
  int rc = pcre2_match(code, subj, s.size(), start, 0, md, env().mctx);
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT)  // deep backtracking: the interpreter keeps its frames on the heap
    rc = pcre2_match(code, subj, s.size(), start, PCRE2_NO_JIT, md, env().mctx);
  if (rc > 0) {
    // Groups after the last one set may hold stale offsets: clear them.
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    uint32_t last = std::min(pcre2_get_ovector_count(md), static_cast<uint32_t>(c.groups + 1));
    for (uint32_t k = static_cast<uint32_t>(rc); k < last; ++k) ov[2 * k] = ov[2 * k + 1] = PCRE2_UNSET;
    return true;
  }
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  throw Failure(fmt::format("matching regular expression [{}] failed: {}", c.source, pcre2_message(rc)));
}

void fill(std::vector<int>& off, const compiled& c, const PCRE2_SIZE* ov) {
  size_t n = 2 * static_cast<size_t>(c.groups + 1);
  off.resize(n);
  for (size_t k = 0; k < n; ++k) off[k] = ov[k] == PCRE2_UNSET ? -1 : static_cast<int>(ov[k]);
  // A pair is set only when both ends are.
  for (size_t k = 0; k < n; k += 2)
    if (off[k] < 0 || off[k + 1] < 0) off[k] = off[k + 1] = -1;
}

match_result make_result(const compiled& c, std::string_view s, const PCRE2_SIZE* ov) {
  match_result m;
  m.set_subject(s);
  fill(m.offsets(), c, ov);
  return m;
}

// The first match at or after start that ends beyond start; an empty match
// right at start is passed over by retrying one byte on.
bool search_progress(const compiled& c, std::string_view s, size_t start, pcre2_match_data* md) {
  if (!exec(c, false, s, start, md)) return false;
  if (pcre2_get_ovector_pointer(md)[1] > start) return true;
  if (start < s.size()) return exec(c, false, s, start + 1, md);
  return false;
}

// ---------------------------------------------------------------------------
// Templates.

struct tpl_piece {
  int group;  // -1: literal text; -2: a lone final backslash
  std::string_view text;
};

std::vector<tpl_piece> parse_template(std::string_view t) {
  std::vector<tpl_piece> out;
  size_t lit = 0, i = 0;
  auto flush = [&](size_t upto) {
    if (upto > lit) out.push_back({-1, t.substr(lit, upto - lit)});
  };
  while (i < t.size()) {
    if (t[i] != '\\') {
      ++i;
      continue;
    }
    if (i + 1 >= t.size()) {
      flush(i);
      out.push_back({-2, {}});
      lit = i = t.size();
      break;
    }
    char c = t[i + 1];
    if (c >= '0' && c <= '9') {
      flush(i);
      out.push_back({c - '0', {}});
      lit = i += 2;
    } else if (c == '\\') {
      flush(i);
      lit = i + 1;  // the second backslash starts the next literal run
      i += 2;
    } else {
      i += 2;  // kept as written
    }
  }
  flush(t.size());
  return out;
}

// Expand into out from offsets (PCRE2 or our own) of a match over s.
template <class Get>
void expand_into(std::string& out, std::string_view templ, const std::vector<tpl_piece>& pieces, std::string_view s,
                 Get&& get) {
  for (const auto& p : pieces) {
    if (p.group == -1) {
      out.append(p.text);
    } else if (p.group == -2) {
      throw Failure(fmt::format("replacement text [{}]: lone backslash at the end", templ));
    } else {
      long b, e;
      if (!get(p.group, b, e))
        throw Failure(fmt::format("replacement text [{}]: reference to unmatched group \\{}", templ, p.group));
      out.append(s.substr(static_cast<size_t>(b), static_cast<size_t>(e - b)));
    }
  }
}

// The classic substitution loop: each match is replaced, the text between
// matches is kept, and after an empty match the next search starts one byte
// further on (the skipped byte is kept).
template <class Emit>
std::string substitute(const compiled& c, std::string_view s, bool first_only, Emit&& emit) {
  check_size(s);
  lease md(static_cast<uint32_t>(c.groups + 1));
  std::string out;
  out.reserve(s.size());
  size_t start = 0;
  bool last_empty = false;
  for (;;) {
    size_t from = last_empty ? start + 1 : start;
    if (from > s.size() || !exec(c, false, s, from, md.get())) break;
    const PCRE2_SIZE* ov = md.ov();
    size_t pos = ov[0], end = ov[1];
    out.append(s.substr(start, pos - start));
    emit(out, ov);
    start = end;
    last_empty = end == pos;
    if (first_only) break;
  }
  out.append(s.substr(start));
  return out;
}

std::string replace_impl(const regexp& re, std::string_view templ, std::string_view s, bool first_only) {
  const compiled& c = re.impl();
  auto pieces = parse_template(templ);
  uint32_t pairs = static_cast<uint32_t>(c.groups + 1);
  return substitute(c, s, first_only, [&](std::string& out, const PCRE2_SIZE* ov) {
    expand_into(out, templ, pieces, s, [&](int g, long& b, long& e) {
      if (static_cast<uint32_t>(g) >= pairs || ov[2 * g] == PCRE2_UNSET || ov[2 * g + 1] == PCRE2_UNSET)
        return false;
      b = static_cast<long>(ov[2 * g]);
      e = static_cast<long>(ov[2 * g + 1]);
      return true;
    });
  });
}

std::string substitute_impl(const regexp& re, const substitution& f, std::string_view s, bool first_only) {
  const compiled& c = re.impl();
  match_result m;
  m.set_subject(s);
  return substitute(c, s, first_only, [&](std::string& out, const PCRE2_SIZE* ov) {
    fill(m.offsets(), c, ov);
    out += f(m);
  });
}

// ---------------------------------------------------------------------------
// Cache.

struct cache_t {
  std::mutex mu;
  std::unordered_map<std::string, std::shared_ptr<const compiled>> map;
};

cache_t& cache() {
  static cache_t* c = new cache_t;  // never destroyed: shared patterns may be used at exit
  return *c;
}

constexpr size_t cache_limit = 4096;

}  // namespace

// ---------------------------------------------------------------------------
// Public interface.

const compiled& regexp::impl() const {
  if (!c_) throw Invalid_argument("Regex: empty regexp");
  return *c_;
}
const std::string& regexp::source() const { return impl().source; }
bool regexp::case_fold() const { return impl().fold; }
int regexp::group_count() const { return impl().groups; }

std::string_view match_result::group(int g) const {
  if (!matched(g)) throw Not_found();
  return text_.substr(static_cast<size_t>(off_[2 * g]), static_cast<size_t>(off_[2 * g + 1] - off_[2 * g]));
}

regexp compile(std::string_view pattern, bool case_fold) {
  std::string key;
  key.reserve(pattern.size() + 1);
  key += case_fold ? 'i' : 's';
  key.append(pattern);
  auto& ch = cache();
  {
    std::lock_guard<std::mutex> g(ch.mu);
    auto it = ch.map.find(key);
    if (it != ch.map.end()) return regexp(it->second);
  }
  auto c = build(pattern, case_fold);
  std::lock_guard<std::mutex> g(ch.mu);
  // Handles keep their own pattern alive, so dropping the table is safe.
  if (ch.map.size() >= cache_limit) ch.map.clear();
  ch.map.emplace(std::move(key), c);
  return regexp(std::move(c));
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    switch (c) {
      case '[':
      case ']':
      case '*':
      case '.':
      case '\\':
      case '?':
      case '+':
      case '^':
      case '$':
        out += '\\';
        [[fallthrough]];
      default:
        out += c;
    }
  }
  return out;
}

regexp literal(std::string_view text, bool case_fold) { return compile(quote(text), case_fold); }

namespace {
// One match attempt at pos: anchored there, or searching forward from it.
std::optional<match_result> match_at(const regexp& re, std::string_view s, size_t pos, bool anchored,
                                     const char* who) {
  const compiled& c = re.impl();
  check_size(s);
  if (pos > s.size()) throw Invalid_argument(who);
  lease md(static_cast<uint32_t>(c.groups + 1));
  if (!exec(c, anchored, s, pos, md.get())) return std::nullopt;
  return make_result(c, s, md.ov());
}
}  // namespace

std::optional<match_result> string_match(const regexp& re, std::string_view s, size_t pos) {
  return match_at(re, s, pos, true, "Regex.string_match");
}

std::optional<match_result> search_forward(const regexp& re, std::string_view s, size_t start) {
  return match_at(re, s, start, false, "Regex.search_forward");
}

std::optional<match_result> search_backward(const regexp& re, std::string_view s, size_t start) {
  const compiled& c = re.impl();
  check_size(s);
  if (start > s.size()) throw Invalid_argument("Regex.search_backward");
  lease md(static_cast<uint32_t>(c.groups + 1));
  for (size_t p = start + 1; p-- > 0;)
    if (exec(c, true, s, p, md.get())) return make_result(c, s, md.ov());
  return std::nullopt;
}

std::optional<match_result> search_backward(const regexp& re, std::string_view s) {
  return search_backward(re, s, s.size());
}

std::string expand_template(std::string_view templ, const match_result& m) {
  auto pieces = parse_template(templ);
  std::string out;
  expand_into(out, templ, pieces, m.subject(), [&](int g, long& b, long& e) {
    if (!m.matched(g)) return false;
    b = m.start(g);
    e = m.end(g);
    return true;
  });
  return out;
}

std::string replace_first(const regexp& re, std::string_view templ, std::string_view s) {
  return replace_impl(re, templ, s, true);
}
std::string global_replace(const regexp& re, std::string_view templ, std::string_view s) {
  return replace_impl(re, templ, s, false);
}
std::string substitute_first(const regexp& re, const substitution& f, std::string_view s) {
  return substitute_impl(re, f, s, true);
}
std::string global_substitute(const regexp& re, const substitution& f, std::string_view s) {
  return substitute_impl(re, f, s, false);
}

std::vector<std::string_view> split(const regexp& re, std::string_view s, int limit) {
  const compiled& c = re.impl();
  check_size(s);
  lease md(static_cast<uint32_t>(c.groups + 1));
  std::vector<std::string_view> out;
  size_t start = exec(c, true, s, 0, md.get()) ? md.ov()[1] : 0;
  for (int n = limit; start < s.size(); --n) {
    if (n == 1 || !search_progress(c, s, start, md.get())) {
      out.push_back(s.substr(start));
      break;
    }
    const PCRE2_SIZE* ov = md.ov();
    out.push_back(s.substr(start, ov[0] - start));
    start = ov[1];
  }
  return out;
}

std::vector<std::string_view> split_delim(const regexp& re, std::string_view s, int limit) {
  const compiled& c = re.impl();
  check_size(s);
  std::vector<std::string_view> out;
  if (s.empty()) return out;
  lease md(static_cast<uint32_t>(c.groups + 1));
  size_t start = 0;
  for (int n = limit; start <= s.size(); --n) {
    if (n == 1 || !search_progress(c, s, start, md.get())) {
      out.push_back(s.substr(start));
      break;
    }
    const PCRE2_SIZE* ov = md.ov();
    out.push_back(s.substr(start, ov[0] - start));
    start = ov[1];
  }
  return out;
}

std::vector<split_piece> full_split(const regexp& re, std::string_view s, int limit) {
  const compiled& c = re.impl();
  check_size(s);
  lease md(static_cast<uint32_t>(c.groups + 1));
  std::vector<split_piece> out;
  size_t start = 0;
  for (int n = limit; start < s.size(); --n) {
    if (n == 1 || !search_progress(c, s, start, md.get())) {
      out.push_back({false, s.substr(start)});
      break;
    }
    const PCRE2_SIZE* ov = md.ov();
    if (ov[0] > start) out.push_back({false, s.substr(start, ov[0] - start)});
    out.push_back({true, s.substr(ov[0], ov[1] - ov[0])});
    start = ov[1];
  }
  return out;
}

}  // namespace Regex

namespace Util {
const Regex::regexp& eol_char_regexp() {
  static const Regex::regexp r = Regex::compile("[\r\n]");
  return r;
}
const Regex::regexp& many_newlines_regexp() {
  static const Regex::regexp r = Regex::compile("[\r\n]+");
  return r;
}
const Regex::regexp& blanks_regexp() {
  static const Regex::regexp r = Regex::compile("[ \t]+");
  return r;
}
const Regex::regexp& whitespace_regexp() {
  static const Regex::regexp r = Regex::compile("[ \t\r\n]+");
  return r;
}
const Regex::regexp& word_regexp() {
  static const Regex::regexp r = Regex::compile("[^ \t\n\r]+");
  return r;
}
}  // namespace Util
