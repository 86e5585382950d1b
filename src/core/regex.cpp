#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/regex.hpp"

#include <fmt/format.h>
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "core/exn.hpp"

namespace Regex {

namespace detail {

// A pattern compiled for the module's own backtracking matcher.
struct program {
  enum op_t : uint8_t {
    byte,           // a: the byte
    bytes,          // a: set index
    bol,
    eol,
    word_boundary,
    ref,            // a: group
    open,           // a: group
    close,          // a: group
    split,          // go on at a; on failure, at b
    jump,           // a: target
    mark,           // a: register := position (a loop round starts)
    clear,          // a: register := none (a first round that may be empty)
    progress,       // a: register; fails when the round consumed nothing
    fail,
    match
  };
  struct instr {
    op_t op;
    int a = 0;
    int b = 0;
  };
  std::vector<instr> code;
  std::vector<std::array<bool, 256>> sets;
  int registers = 0;
  // The bytes a match can start with, when the pattern cannot match empty:
  // a search tries no other position.
  bool starts_known = false;
  std::array<bool, 256> starts{};
};

struct compiled {
  std::string source;
  bool fold = false;
  int groups = 0;
  std::string translated;  // the PCRE2 form
  pcre2_code* code = nullptr;
  bool jit = false;  // code was JIT-compiled: matched with pcre2_jit_match
  // Set instead of code for patterns that PCRE2 would match differently.
  std::unique_ptr<const program> prog;
  // The same pattern anchored at the start offset, built on first use, so
  // anchored matching can use the JIT too.
  mutable std::once_flag anchored_once;
  mutable pcre2_code* anchored = nullptr;
  mutable bool anchored_jit = false;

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
using detail::program;

namespace {

// ---------------------------------------------------------------------------
// Parsing the classic syntax, and its PCRE2 form.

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
  std::array<bool, 256> has{};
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

// The parsed pattern: nodes in one vector, children by index.
struct node {
  enum kind_t : uint8_t { byte, bytes, bol, eol, word_boundary, ref, group, alt, seq, star, plus, opt };
  kind_t kind;
  bool nullable = false;  // can match the empty string
  int arg = 0;            // byte: the byte; bytes: set index; ref, group: group number
  std::vector<int> kids;
};

struct syntax_tree {
  std::vector<node> nodes;
  std::vector<byte_set> sets;
  int root = -1;
  int groups = 0;
  // A loop whose body can match empty: its empty rounds must be rejected,
  // which PCRE2 cannot be told.
  bool empty_rounds = false;
};

class Parser {
 public:
  Parser(std::string_view s, bool fold) : s_(s), fold_(fold) {}

  syntax_tree run() {
    t_.root = alternation(0);
    if (i_ != s_.size()) fail("spurious \\) in regular expression");
    t_.groups = static_cast<int>(closed_.size()) - 1;
    return std::move(t_);
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw Failure(fmt::format("invalid regular expression [{}]: {}", s_, why));
  }
  bool at_bs(char c) const { return i_ + 1 < s_.size() && s_[i_] == '\\' && s_[i_ + 1] == c; }
  static bool is_postfix(char c) { return c == '*' || c == '+' || c == '?'; }

  int add(node n) {
    t_.nodes.push_back(std::move(n));
    return static_cast<int>(t_.nodes.size()) - 1;
  }
  int leaf(node::kind_t k, int arg, bool nullable) { return add(node{k, nullable, arg, {}}); }

  int alternation(int depth) {
    int first = sequence(depth);
    if (!at_bs('|')) return first;
    node a{node::alt, t_.nodes[first].nullable, 0, {first}};
    while (at_bs('|')) {
      i_ += 2;
      int q = sequence(depth);
      a.nullable = a.nullable || t_.nodes[q].nullable;
      a.kids.push_back(q);
    }
    return add(std::move(a));
  }

  int sequence(int depth) {
    node q{node::seq, true, 0, {}};
    while (i_ < s_.size() && !at_bs('|') && !at_bs(')')) {
      int item = atom(depth);
      const size_t ops = i_;
      while (i_ < s_.size() && is_postfix(s_[i_])) ++i_;
      if (i_ > ops) item = postfixes(item, s_.substr(ops, i_ - ops));
      if (item < 0) continue;
      q.nullable = q.nullable && t_.nodes[item].nullable;
      q.kids.push_back(item);
    }
    return add(std::move(q));
  }

  // item under a run of stacked operators. Each applies to the result of
  // the one before, so in "\(\)?+" the first round of + is the whole of
  // \(\)? and sets the group even though it consumes nothing. Over an item
  // that cannot match empty, or a zero-width one without groups, the run is
  // one operator ("++" is +, "??" is ?, any mix is *), which matches the
  // same and keeps nested loops from backtracking over the same bytes.
  // Repeats of one operator act as one in any case.
  int postfixes(int item, std::string_view ops) {
    const node& n = t_.nodes[static_cast<size_t>(item)];
    const bool one = !n.nullable || n.kind == node::bol || n.kind == node::eol || n.kind == node::word_boundary;
    if (one) {
      char op = 0;
      for (char c : ops) op = op == 0 || op == c ? c : '*';
      return postfix(item, op);
    }
    char last = 0;
    for (char c : ops) {
      if (c != last) item = postfix(item, c);
      last = c;
    }
    return item;
  }

  // item under one operator; -1 when the result matches only the empty
  // string without side effects.
  int postfix(int item, char op) {
    node::kind_t k = t_.nodes[item].kind;
    bool nullable = t_.nodes[item].nullable;
    if (op != '?' && (k == node::bol || k == node::eol || k == node::word_boundary)) {
      // Every round of a zero-width loop is empty and so rejected: r* is
      // nothing, r+ its one first round.
      return op == '*' ? -1 : item;
    }
    if (op != '?' && nullable) t_.empty_rounds = true;
    node::kind_t loop = op == '*' ? node::star : op == '+' ? node::plus : node::opt;
    return add(node{loop, op != '+' || nullable, 0, {item}});
  }

  int set_leaf(const byte_set& set) {
    t_.sets.push_back(set);
    return leaf(node::bytes, static_cast<int>(t_.sets.size()) - 1, false);
  }

  int literal(unsigned char c) {
    if (!fold_ || other_case(c) < 0) return leaf(node::byte, c, false);
    byte_set set;
    set.add(c);
    set.fold();
    return set_leaf(set);
  }

  int atom(int depth) {
    unsigned char c = static_cast<unsigned char>(s_[i_++]);
    switch (c) {
      case '\\':
        return backslash(depth);
      case '[':
        return char_class();
      case '^':
        return leaf(node::bol, 0, true);
      case '$':
        return leaf(node::eol, 0, true);
      case '.': {
        byte_set set;
        set.add('\n');
        set.complement();
        return set_leaf(set);
      }
      default:
        return literal(c);
    }
  }

  int backslash(int depth) {
    if (i_ >= s_.size()) return literal('\\');  // a final lone backslash stands for itself
    unsigned char c = static_cast<unsigned char>(s_[i_++]);
    if (c == '(') {
      if (depth >= max_nesting) fail("groups nested too deeply");
      int k = static_cast<int>(closed_.size());
      closed_.push_back(-1);
      int body = alternation(depth + 1);
      if (!at_bs(')')) fail("\\( group not closed by \\)");
      i_ += 2;
      bool nullable = t_.nodes[body].nullable;
      closed_[static_cast<size_t>(k)] = nullable;
      return add(node{node::group, nullable, k, {body}});
    }
    if (c >= '1' && c <= '9') {
      // The group's own nullability once it is closed; before that (a
      // reference in a later round, or to a group never opened) assume
      // the worst.
      size_t n = c - '0';
      return leaf(node::ref, static_cast<int>(n), n >= closed_.size() || closed_[n] != 0);
    }
    if (c == 'b') return leaf(node::word_boundary, 0, true);
    return literal(c);
  }

  int char_class() {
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
    return set_leaf(set);
  }

  std::string_view s_;
  bool fold_;
  size_t i_ = 0;
  // Per group number (from 1): -1 while open, else whether it can match
  // empty. Entry 0 is unused.
  std::vector<signed char> closed_ = {0};
  syntax_tree t_;
};

// The tree as a PCRE2 pattern.
void to_pcre2(const syntax_tree& t, int i, std::string& out) {
  const node& n = t.nodes[static_cast<size_t>(i)];
  switch (n.kind) {
    case node::byte:
      put_byte(out, static_cast<unsigned char>(n.arg));
      return;
    case node::bytes:
      t.sets[static_cast<size_t>(n.arg)].emit(out);
      return;
    case node::bol:
      out += '^';
      return;
    case node::eol:
      out += '$';
      return;
    case node::word_boundary:
      out += fmt::format("(?:(?<={0})(?!{0})|(?<!{0})(?={0}))", word_class);
      return;
    case node::ref:
      if (n.arg > t.groups)
        out += "(*FAIL)";  // no such group: it can never have matched
      else
        out += fmt::format("\\g{{{}}}", n.arg);
      return;
    case node::group:
      out += '(';
      to_pcre2(t, n.kids[0], out);
      out += ')';
      return;
    case node::alt:
      for (size_t k = 0; k < n.kids.size(); ++k) {
        if (k) out += '|';
        to_pcre2(t, n.kids[k], out);
      }
      return;
    case node::seq:
      for (int k : n.kids) to_pcre2(t, k, out);
      return;
    case node::star:
    case node::plus:
    case node::opt:
      out += "(?:";
      to_pcre2(t, n.kids[0], out);
      out += ')';
      out += n.kind == node::star ? '*' : n.kind == node::plus ? '+' : '?';
      return;
  }
}

// ---------------------------------------------------------------------------
// The module's own matcher, for patterns with a loop whose body can match
// empty. A round of such a loop that consumes nothing is rejected and
// backtracked into (the first round of r+ is r itself and may be empty);
// PCRE2 instead keeps one empty round and leaves the loop. Everything else
// matches as PCRE2 does: leftmost-first, a group is set when it closes and
// keeps its value from an earlier round, a reference to an unset group fails.

class Program_builder {
 public:
  explicit Program_builder(const syntax_tree& t) : t_(t) {}

  std::unique_ptr<const program> run() {
    auto p = std::make_unique<program>();
    p_ = p.get();
    for (const byte_set& set : t_.sets) p_->sets.push_back(set.has);
    gen(t_.root);
    emit(program::match);
    p_->starts_known = !first_bytes(t_.root);
    return p;
  }

 private:
  int here() const { return static_cast<int>(p_->code.size()); }
  int emit(program::op_t op, int a = 0, int b = 0) {
    p_->code.push_back({op, a, b});
    return here() - 1;
  }

  void gen(int i) {
    const node& n = t_.nodes[static_cast<size_t>(i)];
    switch (n.kind) {
      case node::byte:
        emit(program::byte, n.arg);
        return;
      case node::bytes:
        emit(program::bytes, n.arg);
        return;
      case node::bol:
        emit(program::bol);
        return;
      case node::eol:
        emit(program::eol);
        return;
      case node::word_boundary:
        emit(program::word_boundary);
        return;
      case node::ref:
        emit(n.arg > t_.groups ? program::fail : program::ref, n.arg);
        return;
      case node::group:
        emit(program::open, n.arg);
        gen(n.kids[0]);
        emit(program::close, n.arg);
        return;
      case node::seq:
        for (int k : n.kids) gen(k);
        return;
      case node::alt: {
        std::vector<int> jumps;
        for (size_t k = 0; k + 1 < n.kids.size(); ++k) {
          int sp = emit(program::split, here() + 1);
          gen(n.kids[k]);
          jumps.push_back(emit(program::jump));
          p_->code[static_cast<size_t>(sp)].b = here();
        }
        gen(n.kids.back());
        for (int j : jumps) p_->code[static_cast<size_t>(j)].a = here();
        return;
      }
      case node::opt: {
        int sp = emit(program::split, here() + 1);
        gen(n.kids[0]);
        p_->code[static_cast<size_t>(sp)].b = here();
        return;
      }
      case node::star: {
        bool check = t_.nodes[static_cast<size_t>(n.kids[0])].nullable;
        int reg = check ? p_->registers++ : 0;
        int top = emit(program::split, here() + 1);
        if (check) emit(program::mark, reg);
        gen(n.kids[0]);
        if (check) emit(program::progress, reg);
        emit(program::jump, top);
        p_->code[static_cast<size_t>(top)].b = here();
        return;
      }
      case node::plus: {
        bool check = t_.nodes[static_cast<size_t>(n.kids[0])].nullable;
        int reg = check ? p_->registers++ : 0;
        int first = -1;
        if (check) {
          emit(program::clear, reg);
          first = emit(program::jump);
        }
        int top = here();
        if (check) {
          emit(program::mark, reg);
          p_->code[static_cast<size_t>(first)].a = here();
        }
        gen(n.kids[0]);
        if (check) emit(program::progress, reg);
        emit(program::split, top, here() + 1);
        return;
      }
    }
  }

  // Adds the bytes that node i can start with to starts; true when it can
  // also match empty (what follows it then counts too).
  bool first_bytes(int i) {
    const node& n = t_.nodes[static_cast<size_t>(i)];
    auto& out = p_->starts;
    switch (n.kind) {
      case node::byte:
        out[static_cast<size_t>(n.arg)] = true;
        return false;
      case node::bytes: {
        const auto& set = p_->sets[static_cast<size_t>(n.arg)];
        for (size_t c = 0; c < 256; ++c) out[c] = out[c] || set[c];
        return false;
      }
      case node::bol:
      case node::eol:
      case node::word_boundary:
        return true;
      case node::ref:
        if (n.arg > t_.groups) return false;  // never matches
        out.fill(true);
        return true;
      case node::group:
      case node::plus:
        return first_bytes(n.kids[0]);
      case node::star:
      case node::opt:
        first_bytes(n.kids[0]);
        return true;
      case node::seq:
        for (int k : n.kids)
          if (!first_bytes(k)) return false;
        return true;
      case node::alt: {
        bool empty = false;
        for (int k : n.kids) empty = first_bytes(k) || empty;
        return empty;
      }
    }
    return true;
  }

  const syntax_tree& t_;
  program* p_ = nullptr;
};

// Per-thread room for the matcher: the saved state slots and the backtrack
// stack, kept between calls.
struct backtrack_scratch {
  // pc >= 0: a choice, resume at pc with the position in val; pc < 0: undo,
  // slot ~pc gets val back.
  struct entry {
    int pc;
    int val;
  };
  std::vector<int> slots;
  std::vector<entry> stack;
};

// Bounds like PCRE2's: choices taken per attempt, and stack entries (the
// same 512 MiB as the interpreter's heap limit).
constexpr long backtrack_limit = 10'000'000;
constexpr size_t stack_limit = (512u << 20) / sizeof(backtrack_scratch::entry);

std::string pcre2_message(int code);

bool is_word_byte(unsigned char c) {
  return is_alnum(c) || c == '_' || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// One attempt anchored at start; on success the offsets go to ov.
bool backtrack_at(const compiled& c, std::string_view s, int start, PCRE2_SIZE* ov, backtrack_scratch& sc) {
  const program& p = *c.prog;
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const int n = static_cast<int>(s.size());
  // Slots: group pairs, then each group's pending start, then the loop
  // registers; -1 is unset.
  const int pairs = c.groups + 1;
  const int opens = 2 * pairs;
  const int regs = opens + pairs;
  auto& slots = sc.slots;
  slots.assign(static_cast<size_t>(regs + p.registers), -1);
  auto& st = sc.stack;
  st.clear();
  auto push = [&](int pc, int val) {
    if (st.size() >= stack_limit)
      throw Failure(fmt::format("matching regular expression [{}] failed: {}", c.source,
                                pcre2_message(PCRE2_ERROR_HEAPLIMIT)));
    st.push_back({pc, val});
  };
  auto set = [&](int slot, int v) {
    push(~slot, slots[static_cast<size_t>(slot)]);
    slots[static_cast<size_t>(slot)] = v;
  };
  long budget = backtrack_limit;
  int pc = 0, pos = start;
  for (;;) {
    const program::instr& in = p.code[static_cast<size_t>(pc)];
    bool ok = true;
    switch (in.op) {
      case program::byte:
        ok = pos < n && b[pos] == in.a;
        pos += ok;
        break;
      case program::bytes:
        ok = pos < n && p.sets[static_cast<size_t>(in.a)][b[pos]];
        pos += ok;
        break;
      case program::bol:
        ok = pos == 0 || b[pos - 1] == '\n';
        break;
      case program::eol:
        ok = pos == n || b[pos] == '\n';
        break;
      case program::word_boundary:
        ok = (pos > 0 && is_word_byte(b[pos - 1])) != (pos < n && is_word_byte(b[pos]));
        break;
      case program::ref: {
        int gs = slots[2 * static_cast<size_t>(in.a)], ge = slots[2 * static_cast<size_t>(in.a) + 1];
        ok = gs >= 0 && ge - gs <= n - pos && std::memcmp(b + pos, b + gs, static_cast<size_t>(ge - gs)) == 0;
        if (ok) pos += ge - gs;
        break;
      }
      case program::open:
        set(opens + in.a, pos);
        break;
      case program::close:
        set(2 * in.a, slots[static_cast<size_t>(opens + in.a)]);
        set(2 * in.a + 1, pos);
        break;
      case program::split:
        push(in.b, pos);
        pc = in.a;
        continue;
      case program::jump:
        pc = in.a;
        continue;
      case program::mark:
        set(regs + in.a, pos);
        break;
      case program::clear:
        set(regs + in.a, -1);
        break;
      case program::progress:
        ok = slots[static_cast<size_t>(regs + in.a)] != pos;
        break;
      case program::fail:
        ok = false;
        break;
      case program::match:
        ov[0] = static_cast<PCRE2_SIZE>(start);
        ov[1] = static_cast<PCRE2_SIZE>(pos);
        for (size_t k = 2; k < 2 * static_cast<size_t>(pairs); k += 2) {
          bool set_ = slots[k] >= 0;
          ov[k] = set_ ? static_cast<PCRE2_SIZE>(slots[k]) : PCRE2_UNSET;
          ov[k + 1] = set_ ? static_cast<PCRE2_SIZE>(slots[k + 1]) : PCRE2_UNSET;
        }
        return true;
    }
    if (ok) {
      ++pc;
      continue;
    }
    for (;;) {  // back to the latest choice, undoing state on the way
      if (st.empty()) return false;
      backtrack_scratch::entry e = st.back();
      st.pop_back();
      if (e.pc < 0) {
        slots[static_cast<size_t>(~e.pc)] = e.val;
        continue;
      }
      if (--budget < 0)
        throw Failure(fmt::format("matching regular expression [{}] failed: {}", c.source,
                                  pcre2_message(PCRE2_ERROR_MATCHLIMIT)));
      pc = e.pc;
      pos = e.val;
      break;
    }
  }
}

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

bool is_jit(const pcre2_code* code) {
  size_t size = 0;
  return pcre2_pattern_info(code, PCRE2_INFO_JITSIZE, &size) == 0 && size > 0;
}

// own: run by our matcher even where PCRE2 would do (for cross-checks).
std::shared_ptr<const compiled> build(std::string_view pattern, bool fold, bool own) {
  syntax_tree t = Parser(pattern, fold).run();
  auto c = std::make_shared<compiled>();
  c->source = std::string(pattern);
  c->fold = fold;
  c->groups = t.groups;
  if (own || t.empty_rounds) {
    c->prog = Program_builder(t).run();
  } else {
    to_pcre2(t, t.root, c->translated);
    c->code = pcre2_build(c->source, c->translated, 0);
    c->jit = is_jit(c->code);
  }
  return c;
}

pcre2_code* anchored_code(const compiled& c) {
  std::call_once(c.anchored_once, [&] {
    c.anchored = pcre2_build(c.source, c.translated, PCRE2_ANCHORED);
    c.anchored_jit = is_jit(c.anchored);
  });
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
  backtrack_scratch scratch;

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
  if (c.prog) {
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    auto& sc = env().scratch;
    struct trim {  // a deep match leaves a large stack; do not keep it for the thread's life
      backtrack_scratch& sc;
      ~trim() {
        if (sc.stack.capacity() > (1u << 20)) std::vector<backtrack_scratch::entry>().swap(sc.stack);
      }
    } t{sc};
    const program& prog = *c.prog;
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t p = start;; ++p) {
      if (prog.starts_known) {
        if (!anchored)
          while (p < n && !prog.starts[b[p]]) ++p;
        if (p >= n || !prog.starts[b[p]]) return false;
      }
      if (backtrack_at(c, s, static_cast<int>(p), ov, sc)) return true;
      if (anchored || p >= n) return false;
    }
  }
  pcre2_code* code = anchored ? anchored_code(c) : c.code;
  auto subj = reinterpret_cast<PCRE2_SPTR>(s.data());
  // The JIT entry skips the generic wrapper's option checks.
  int rc = (anchored ? c.anchored_jit : c.jit) ? pcre2_jit_match(code, subj, s.size(), start, 0, md, env().mctx)
                                               : pcre2_match(code, subj, s.size(), start, 0, md, env().mctx);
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
  out.reserve(s.size() + s.size() / 8 + 64);  // replacements usually grow the text a little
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
  auto c = build(pattern, case_fold, false);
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

regexp detail::compile_backtracking(std::string_view pattern, bool case_fold) {
  return regexp(build(pattern, case_fold, true));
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
