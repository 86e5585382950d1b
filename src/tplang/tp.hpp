// The installer syntax tree that the grammars build and the installer engine
// runs, the small builders of text references and values made from plain
// text, and the installer's run-wide settings.
//
// Nodes are immutable once built and shared freely (alternative GLR parses
// hold the same subtrees). They are counted handles; a node whose last
// handle goes is destroyed by one loop that also takes every child whose
// count reaches zero in the meantime, so releasing a tree of any depth (a
// 10,000-deep ELSE chain, a 100,000-entry list) uses a constant amount of
// stack.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/exn.hpp"
#include "script/dc.hpp"

// Declared here so that the tree does not pull in the game loader.
namespace Load {
enum class script_style;
}  // namespace Load

namespace Tp {

// ---- Shared nodes -------------------------------------------------------------

struct node_base {
  mutable uint32_t refs = 0;
  virtual ~node_base() = default;
};

// Drops one count; at zero the node is destroyed, children after it, by one
// loop (see above).
void release(const node_base* n) noexcept;

template <class T>
class ref {
 public:
  ref() = default;
  explicit ref(T* p) : p_(p) {
    if (p_) ++p_->refs;
  }
  ref(const ref& o) : p_(o.p_) {
    if (p_) ++p_->refs;
  }
  ref(ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ref& operator=(ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ref() {
    if (p_) release(p_);
  }
  const T* operator->() const { return p_; }
  const T& operator*() const { return *p_; }
  const T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// An immutable list in source order, shared by handle. A handle sees the
// first size() items of its cell; appending writes in place when the handle
// sees the whole cell and the cell has room (other handles never look past
// their own size, and nothing moves), and otherwise copies into a larger
// cell (moves, when no other handle shares the cell). So lists grow in
// amortised constant time also while alternative parses share them. The
// items follow the cell's header in one allocation.
template <class T>
class list {
  struct cell : node_base {
    uint32_t cap;
    uint32_t count = 0;  // items constructed
    explicit cell(uint32_t c) : cap(c) {}
    ~cell() override {
      for (uint32_t i = 0; i < count; ++i) items()[i].~T();
    }
    cell(const cell&) = delete;
    cell& operator=(const cell&) = delete;
    T* items() { return reinterpret_cast<T*>(this + 1); }
    const T* items() const { return reinterpret_cast<const T*>(this + 1); }
    void add(T&& x) {
      new (items() + count) T(std::move(x));
      ++count;
    }
    void add(const T& x) {
      new (items() + count) T(x);
      ++count;
    }
    static cell* make(size_t cap) {
      static_assert(alignof(T) <= alignof(cell) && sizeof(cell) % alignof(T) == 0);
      if (cap > UINT32_MAX) throw std::bad_alloc();
      return new (::operator new(sizeof(cell) + cap * sizeof(T))) cell(static_cast<uint32_t>(cap));
    }
    // The deleting destructor frees the whole block, items included.
    static void operator delete(void* p) { ::operator delete(p); }
  };

 public:
  list() = default;
  list(std::initializer_list<T> xs) {
    if (xs.size() == 0) return;
    c_ = ref<cell>(cell::make(xs.size()));
    for (const T& x : xs) mut()->add(x);
    n_ = xs.size();
  }
  explicit list(std::vector<T> xs) {
    if (xs.empty()) return;
    c_ = ref<cell>(cell::make(xs.size()));
    for (T& x : xs) mut()->add(std::move(x));
    n_ = xs.size();
  }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const T* begin() const { return c_ ? c_->items() : nullptr; }
  const T* end() const { return c_ ? c_->items() + n_ : nullptr; }
  const T& operator[](size_t i) const { return c_->items()[i]; }
  const T& front() const { return c_->items()[0]; }
  const T& back() const { return c_->items()[n_ - 1]; }
  void push_back(T x) {
    cell* c = mut();
    if (c && n_ == c->count && n_ < c->cap) {
      c->add(std::move(x));
    } else {
      ref<cell> n(cell::make(room(n_)));
      cell* m = const_cast<cell*>(n.get());
      if (c && c->refs == 1 && n_ == c->count) {
        for (size_t i = 0; i < n_; ++i) m->add(std::move(c->items()[i]));
      } else {
        for (size_t i = 0; i < n_; ++i) m->add(static_cast<const T&>(c->items()[i]));
      }
      m->add(std::move(x));
      c_ = std::move(n);
    }
    ++n_;
  }

 private:
  cell* mut() { return const_cast<cell*>(c_.get()); }
  // Room for n + 1 items. Most lists of a script hold a single item, so
  // the first cell has room for exactly one; then 4, 8, 16, ...
  static size_t room(size_t n) { return n == 0 ? 1 : n < 4 ? 4 : 2 * n; }

  ref<cell> c_;
  size_t n_ = 0;
};

// A rare kind far larger than the common ones of its variant, held out of
// line so that it does not set the size of every node: the variant holds
// box<T>, which reads as the kind itself (const T&), and the node builders
// take the kind as they take any other.
template <class T>
class box {
  struct cell : node_base {
    T value;
    explicit cell(T&& x) : value(std::move(x)) {}
  };

 public:
  box(T x) : c_(new cell(std::move(x))) {}
  operator const T&() const { return c_->value; }
  const T& operator*() const { return c_->value; }
  const T* operator->() const { return &c_->value; }

 private:
  ref<cell> c_;
};
template <class T>
struct unboxed {
  using type = T;
};
template <class T>
struct unboxed<box<T>> {
  using type = T;
};

// std::visit, std::get_if and std::get over the kinds of a node, which see
// a boxed kind as the kind itself: a visitor that tells kinds apart by type
// (a catch-all overload, is_same on the kind) must go through these.
template <class F, class... Ts>
decltype(auto) visit_kind(F&& f, const std::variant<Ts...>& v) {
  return std::visit(
      [&f](const auto& k) -> decltype(auto) {
        return f(static_cast<const typename unboxed<std::decay_t<decltype(k)>>::type&>(k));
      },
      v);
}
template <class K, class... Ts>
const K* get_kind_if(const std::variant<Ts...>* v) {
  if constexpr ((std::is_same_v<box<K>, Ts> || ...)) {
    const box<K>* b = std::get_if<box<K>>(v);
    return b ? &**b : nullptr;
  } else {
    return std::get_if<K>(v);
  }
}
template <class K, class... Ts>
const K& get_kind(const std::variant<Ts...>& v) {
  if (const K* k = get_kind_if<K>(&v)) return *k;
  throw std::bad_variant_access();
}

// What a node is built from: one alternative of its variant, by index,
// moved from (see the builders below): the alternative itself, or (whole
// false) the kind that a box alternative holds.
namespace Build {
struct moved_alternative {
  size_t index;
  void* from;
  bool whole = true;
};
// The index of T among the alternatives of V (T or box<T>); their count
// when T is none.
template <class T, class V>
struct alt_index;
template <class T, class... Ts>
struct alt_index<T, std::variant<Ts...>> {
  static constexpr size_t value = [] {
    size_t i = 0;
    (void)((std::is_same_v<T, Ts> || std::is_same_v<box<T>, Ts> ? false : (++i, true)) && ...);
    return i;
  }();
};
// Whether T is held boxed in V.
template <class T, class V>
struct held_boxed;
template <class T, class... Ts>
struct held_boxed<T, std::variant<Ts...>> {
  static constexpr bool value = (std::is_same_v<box<T>, Ts> || ...);
};
template <class T, class V>
Build::moved_alternative alternative(T& x) {
  return {alt_index<T, V>::value, &x, !held_boxed<T, V>::value};
}
template <class T, class V>
concept alternative_of = alt_index<std::decay_t<T>, V>::value < std::variant_size_v<V>;
}  // namespace Build

// ---- Value and string forms -------------------------------------------------------

struct pe_node;
struct pe_str_node;
struct action_node;
struct patch_node;

// Where an inclusion or a call stands in its source, for messages: the
// file (interned by intern_file, so it lives for the run) and the line.
// Nodes the program builds itself have none.
struct site {
  const std::string* file = nullptr;
  int32_t line = 0;
};
const std::string* intern_file(const std::string& name);
using tp_pe = ref<pe_node>;
using tp_pe_str = ref<pe_str_node>;
using tp_action = ref<action_node>;
using tp_patch = ref<patch_node>;

using Dc::tlk_string;

namespace Pestr {
struct Lit { std::string text; };
struct GET_VAR { tp_pe_str inner; };
struct EVALUATE_BUFFER { tp_pe_str inner; };
struct LOWERCASE { tp_pe_str inner; };
struct UPPERCASE { tp_pe_str inner; };
// The read flag: a value operand, the name is replaced by the variable's
// value; the record flag: a target, the index is recorded for the array.
struct Array { tp_pe_str name; list<tp_pe_str> indices; bool read = false; bool record = false; };
}  // namespace Pestr

struct pe_str_node : node_base {
  using kinds = std::variant<Pestr::Lit, Pestr::GET_VAR, Pestr::EVALUATE_BUFFER, Pestr::LOWERCASE,
                             Pestr::UPPERCASE, Pestr::Array>;
  kinds v;
  explicit pe_str_node(kinds k);
  explicit pe_str_node(Build::moved_alternative a);
  ~pe_str_node() override;
};

// A text reference or a string form.
using tp_pe_tlk_str = std::variant<tlk_string, tp_pe_str>;

namespace Pe {
struct One {};  // the constant 1
struct BUFFER_LENGTH {};
struct IS_SILENT {};
struct BYTE_AT { tp_pe off; };
struct SBYTE_AT { tp_pe off; };
struct SHORT_AT { tp_pe off; };
struct SSHORT_AT { tp_pe off; };
struct LONG_AT { tp_pe off; };
struct SLONG_AT { tp_pe off; };
struct Int32 { int32_t n = 0; };
struct Int { int64_t n = 0; };
struct String { tp_pe_str s; };  // a string read as a number or a variable's value
struct STRING_COMPARE { tp_pe_str a, b; bool case_sensitive = false; bool equality = false; };
struct STRING_MATCHES_REGEXP { tp_pe_str a, b; bool matches = false; };
struct NOT { tp_pe a; };
struct PLUS { tp_pe a, b; };
struct MINUS { tp_pe a, b; };
struct TIMES { tp_pe a, b; };
struct DIVIDE { tp_pe a, b; };
struct TIMESTIMES { tp_pe base, exp, divisor; };
struct EQUALS { tp_pe a, b; };
struct AND { tp_pe a, b; };
struct OR { tp_pe a, b; };
struct GT { tp_pe a, b; };
struct GTE { tp_pe a, b; };
struct LT { tp_pe a, b; };
struct LTE { tp_pe a, b; };
struct BAND { tp_pe a, b; };
struct BOR { tp_pe a, b; };
struct BNOT { tp_pe a; };
struct BXOR { tp_pe a, b; };
struct BLSL { tp_pe a, b; };
struct BLSR { tp_pe a, b; };
struct BASR { tp_pe a, b; };
struct ABS { tp_pe a; };
struct RANDOM { tp_pe lo, hi; };
struct STRING_LENGTH { tp_pe_str s; };
struct INDEX {
  bool reverse = false;
  std::optional<bool> case_sensitive;
  std::optional<bool> exact;
  tp_pe_str what;
  std::optional<tp_pe> start;
  std::optional<tp_pe_str> where;  // absent: the buffer
};
struct FILE_CONTAINS_EVALUATED { tp_pe_str file, what; };
struct Cond { tp_pe cond, then_, else_; };
struct MOD_IS_INSTALLED { std::string tp2; tp_pe component; };
struct IS_INSTALLED_AFTER { tp_pe_str tp2a; tp_pe compa; tp_pe_str tp2b; tp_pe compb; };
struct ID_OF_LABEL { tp_pe_str tp2, label; };
struct GAME_IS { std::string games; bool game = true; };
struct VARIABLE_IS_SET { tp_pe_str name; };
struct IDS_OF_SYMBOL { std::string ids, symbol; };
struct STATE_WHICH_SAYS {
  std::optional<tlk_string> text;
  std::optional<std::pair<tp_pe, std::string>> tra;
  std::string dlg;
};
struct IS_AN_INT { tp_pe_str s; };
struct TRA_ENTRY_EXISTS { tp_pe_str entry; list<tp_pe_str> files; };
struct RESOLVE_STR_REF { tlk_string text; };
struct FILE_MD5 { tp_pe_str file, digest; };
struct FILE_EXISTS { tp_pe_str file; };
struct FILE_IS_IN_COMPRESSED_BIF { tp_pe_str file; };
struct BIFF_IS_COMPRESSED { tp_pe_str file; };
struct FILE_EXISTS_IN_GAME { tp_pe_str file; };
struct FILE_SIZE { tp_pe_str file; int32_t size = 0; };
struct FILE_CONTAINS { tp_pe_str file, what; };
}  // namespace Pe

// Values are the most numerous nodes: the kinds larger than two handles are
// boxed, so that a value node takes 40 bytes.
struct pe_node : node_base {
  using kinds = std::variant<
      Pe::One, Pe::BUFFER_LENGTH, Pe::IS_SILENT, Pe::BYTE_AT, Pe::SBYTE_AT, Pe::SHORT_AT, Pe::SSHORT_AT,
      Pe::LONG_AT, Pe::SLONG_AT, Pe::Int32, Pe::Int, Pe::String, box<Pe::STRING_COMPARE>,
      box<Pe::STRING_MATCHES_REGEXP>, Pe::NOT, Pe::PLUS, Pe::MINUS, Pe::TIMES, Pe::DIVIDE, box<Pe::TIMESTIMES>,
      Pe::EQUALS, Pe::AND, Pe::OR, Pe::GT,
      Pe::GTE, Pe::LT, Pe::LTE, Pe::BAND, Pe::BOR, Pe::BNOT, Pe::BXOR, Pe::BLSL, Pe::BLSR, Pe::BASR, Pe::ABS,
      Pe::RANDOM, Pe::STRING_LENGTH, box<Pe::INDEX>, Pe::FILE_CONTAINS_EVALUATED, box<Pe::Cond>,
      box<Pe::MOD_IS_INSTALLED>, box<Pe::IS_INSTALLED_AFTER>, Pe::ID_OF_LABEL, box<Pe::GAME_IS>,
      Pe::VARIABLE_IS_SET, box<Pe::IDS_OF_SYMBOL>, box<Pe::STATE_WHICH_SAYS>, Pe::IS_AN_INT,
      box<Pe::TRA_ENTRY_EXISTS>, box<Pe::RESOLVE_STR_REF>, Pe::FILE_MD5,
      Pe::FILE_EXISTS, Pe::FILE_IS_IN_COMPRESSED_BIF, Pe::BIFF_IS_COMPRESSED, Pe::FILE_EXISTS_IN_GAME,
      box<Pe::FILE_SIZE>, Pe::FILE_CONTAINS>;
  kinds v;
  explicit pe_node(kinds k);
  explicit pe_node(Build::moved_alternative a);
  ~pe_node() override;
};

// ---- Pieces shared by actions and patches -------------------------------------------

// COPY constraints.
namespace When {
struct BUT_ONLY_IF_IT_CHANGES {};
struct IF { tp_pe_str regexp; };
struct UNLESS { tp_pe_str regexp; };
struct IF_SIZE_IS { int32_t size = 0; };
struct IF_EVAL { tp_pe cond; };
}  // namespace When
using tp_when = std::variant<When::BUT_ONLY_IF_IT_CHANGES, When::IF, When::UNLESS, When::IF_SIZE_IS, When::IF_EVAL>;

// Local variables declared at the head of a macro.
namespace Local {
struct LOCAL_SET { tp_pe_str target; tp_pe value; };
struct LOCAL_SPRINT { tp_pe_str target; tp_pe_tlk_str value; };
struct LOCAL_TEXT_SPRINT { tp_pe_str target; tp_pe_str value; };
}  // namespace Local
using tp_local_declaration = std::variant<Local::LOCAL_SET, Local::LOCAL_SPRINT, Local::LOCAL_TEXT_SPRINT>;

// (text, match option, text): ACTION_BASH_FOR, PATCH_BASH_FOR, BIFF.
struct str_reg {
  std::string dir;
  std::optional<bool> exact;
  std::string pattern;
};

// One case of a TRY or MATCH: values (empty for ANY and DEFAULT), a guard, a body.
template <class B>
struct tp_case {
  list<tp_pe> values;
  tp_pe guard;
  list<B> body;
};

using int_args = list<std::pair<tp_pe_str, tp_pe>>;       // INT_VAR
using str_args = list<std::pair<tp_pe_str, tp_pe_str>>;   // STR_VAR, a call's RET
using str_pairs = list<std::pair<std::string, std::string>>;
using assoc_entries = list<std::pair<list<tp_pe_str>, tp_pe_str>>;

enum class backup_mode { none, plus, minus };

// ---- Patches ----------------------------------------------------------------------

namespace Patch {
struct PATCH_RERAISE {};
struct PATCH_SILENT {};
struct PATCH_VERBOSE {};
struct REMOVE_KNOWN_SPELLS {};
struct REMOVE_MEMORIZED_SPELLS {};
struct REMOVE_CRE_EFFECTS {};
struct REMOVE_CRE_ITEMS {};
struct COMPILE_BAF_TO_BCS {};
struct DECOMPILE_BCS_TO_BAF {};
struct COMPILE_D_TO_DLG {};
struct DECOMPILE_DLG_TO_D {};
struct EVALUATE_BUFFER {};
struct REBUILD_CRE_FILE {};

struct PATCH_BASH_FOR { list<str_reg> dirs; list<tp_patch> body; };
struct PATCH_CLEAR_ARRAY { tp_pe_str array; };
struct PATCH_DEFINE_ARRAY { tp_pe_str array; list<std::string> values; };
struct DEFINE_ASSOCIATIVE_ARRAY { tp_pe_str array; assoc_entries entries; };
struct PATCH_PHP_EACH { tp_pe_str array, key, value; list<tp_patch> body; };
struct PATCH_FOR_EACH { tp_pe_str var; list<std::string> values; list<tp_patch> body; };
struct SAY { tp_pe off; tlk_string text; };
struct SAY_EVALUATED { tp_pe off; std::string text; };
struct REPLACE { std::optional<bool> case_sensitive, exact; std::string from; tlk_string to; };
struct REPLACE_TEXTUALLY {
  std::optional<bool> case_sensitive, exact;
  std::string from, to;
  std::optional<tp_pe> length;
};
struct REPLACE_EVALUATE { std::optional<bool> case_sensitive; std::string from; list<tp_patch> patches; std::string to; };
struct REPLACE_BCS_BLOCK { std::string old_file, new_file; std::optional<list<tp_patch>> on_mismatch; };
struct REPLACE_BCS_BLOCK_REGEXP { std::string old_file, new_file; std::optional<list<tp_patch>> on_mismatch; };
struct APPLY_BCS_PATCH { std::string patch_file; std::optional<std::string> copy_file; };
struct WRITE_BYTE { tp_pe off, value; };
struct WRITE_SHORT { tp_pe off, value; };
struct WRITE_LONG { tp_pe off, value; };
struct GET_STRREF { tp_pe index; tp_pe_str target; bool f = false, s = false; };
struct READ_ASCII { tp_pe off; tp_pe_str target; std::optional<std::string> else_; tp_pe length; bool null = true; };
struct READ_STRREF { tp_pe off; tp_pe_str target; std::optional<std::string> else_; bool f = false, s = false; };
struct READ_BYTE { tp_pe off; tp_pe_str target; std::optional<tp_pe> else_; };
struct READ_SBYTE { tp_pe off; tp_pe_str target; std::optional<tp_pe> else_; };
struct READ_SSHORT { tp_pe off; tp_pe_str target; std::optional<tp_pe> else_; };
struct READ_SHORT { tp_pe off; tp_pe_str target; std::optional<tp_pe> else_; };
struct READ_LONG { tp_pe off; tp_pe_str target; std::optional<tp_pe> else_; };
struct READ_SLONG { tp_pe off; tp_pe_str target; std::optional<tp_pe> else_; };
struct PATCH_READLN { tp_pe_str target; };
struct GET_OFFSET_ARRAY { tp_pe_str array; std::array<tp_pe, 7> layout; };
struct GET_OFFSET_ARRAY2 { tp_pe_str array; std::array<tp_pe, 8> layout; };
struct LAUNCH_PATCH_MACRO { std::string name; bool patch_kind = true; };
struct LAUNCH_PATCH_FUNCTION { std::string name; bool patch_kind = true; int_args ints; str_args strs; str_args rets; };
struct ADD_KNOWN_SPELL { std::string spell; tp_pe level; std::string type; };
struct ADD_MEMORIZED_SPELL { std::string spell; tp_pe level; std::string type; tp_pe count; };
struct READ_2DA_ENTRY { tp_pe row, col, req_cols; tp_pe_str target; };
struct READ_2DA_ENTRIES_NOW { std::string name; tp_pe req_cols; };
struct READ_2DA_ENTRY_FORMER { std::string name; tp_pe row, col; std::string target; };
struct COUNT_2DA_ROWS { tp_pe req_cols; tp_pe_str target; };
struct COUNT_2DA_COLS { tp_pe_str target; };
struct COUNT_REGEXP_INSTANCES { std::optional<bool> case_sensitive, exact; std::string regexp; tp_pe_str target; };
struct DESCRIBE_ITEM { std::string target; };
struct PATCH_PRINT { tlk_string text; };
struct PATCH_LOG { tlk_string text; };
struct PATCH_FAIL { tlk_string text; };
struct PATCH_WARN { tlk_string text; };
struct SPRINT { tp_pe_str target; tp_pe_tlk_str value; };
struct SPRINTF { tp_pe_str target; tp_pe_tlk_str format; list<tp_pe> args; };
struct TEXT_SPRINT { tp_pe_str target; tp_pe_str value; };
struct SOURCE_BIFF { tp_pe_str target; tp_pe_str file; };
struct SPACES { tp_pe_str target; tp_pe_str value; };
struct QUOTE { tp_pe_str target; tp_pe_str value; };
struct TO_LOWER { tp_pe_str var; };
struct TO_UPPER { tp_pe_str var; };
struct SNPRINT { tp_pe length; tp_pe_str target; tp_pe_tlk_str value; };
struct WRITE_ASCII { tp_pe off; tp_pe_str value; bool evaluate = false; std::optional<tp_pe> length; };
struct WRITE_ASCII_TERMINATED { tp_pe off; std::string text; };
struct INSERT_BYTES { tp_pe off, count; };
struct DELETE_BYTES { tp_pe off, count; };
struct SET { tp_pe_str target; tp_pe value; };
struct SET_IDS_SYMBOL_OF_INT { std::string target, ids; tp_pe value; };
struct WHILE { tp_pe cond; list<tp_patch> body; };
struct FOR { list<tp_patch> init; tp_pe cond; list<tp_patch> step, body; };
struct PATCH_IF { tp_pe cond; list<tp_patch> then_, else_; };
struct PATCH_TRY { list<tp_patch> body; list<tp_case<tp_patch>> cases; };
struct PATCH_MATCH { tp_pe value; list<tp_case<tp_patch>> cases; };
struct PATCH_REINCLUDE { list<std::string> files; };
struct PATCH_INCLUDE { list<std::string> files; };
struct PATCH_RANDOM_SEED { tp_pe seed; };
struct INNER_ACTION { list<tp_action> actions; };
struct INNER_PATCH { std::string text; list<tp_patch> patches; };
struct INNER_PATCH_FILE { std::string file; list<tp_patch> patches; };
struct INNER_PATCH_SAVE { tp_pe_str target; std::string text; list<tp_patch> patches; };
struct INSERT_2DA_ROW { tp_pe row, req_cols, text; };
struct SET_2DA_ENTRY { tp_pe row, col, req_cols, value; };
struct SET_2DA_ENTRY_LATER { std::string name; tp_pe row, col, value; };
struct SET_2DA_ENTRIES_NOW { std::string name; tp_pe req_cols; };
struct REMOVE_2DA_ROW { tp_pe row, req_cols; };
struct PRETTY_PRINT_2DA { tp_pe value; };
struct EDIT_SAV_FILE { tp_pe mode; list<tp_patch> patches; };
struct map_note { tp_pe x, y; tlk_string text; std::string colour; };
struct ADD_MAP_NOTE { map_note note; };
struct PATCH_GAM { std::string cre, area; tp_pe x, y; };
struct cre_item { std::string item; tp_pe charge1, charge2, charge3; std::string flags, slot; bool equip = false; bool twohanded = true; };
struct ADD_CRE_ITEM { cre_item item; };
struct REPLACE_CRE_ITEM { cre_item item; };
namespace Position {
struct FIRST {};
struct LAST {};
struct AT { tp_pe index; };
struct AFTER { tp_pe_str items; };
struct BEFORE { tp_pe_str items; };
}  // namespace Position
using store_position = std::variant<Position::FIRST, Position::LAST, Position::AT, Position::AFTER, Position::BEFORE>;
struct ADD_STORE_ITEM {
  bool no_plus = true;  // true when PLUS was not written
  std::string item;
  store_position position;
  tp_pe charge1, charge2, charge3;
  std::string flags;
  tp_pe stock;
  std::optional<std::string> infinite;
};
struct REMOVE_CRE_ITEM { list<std::string> items; };
struct SET_BG2_PROFICIENCY { tp_pe proficiency, stars; };
struct REMOVE_KNOWN_SPELL { list<std::string> spells; };
struct REMOVE_MEMORIZED_SPELL { list<std::string> spells; };
struct REMOVE_STORE_ITEM { list<std::string> items; };
struct EXTEND_MOS { std::string direction; tp_pe amount; };
struct WRITE_FILE { tp_pe off; std::string file; bool insert = false; };
struct APPEND_FILE { std::string file; bool evaluate = false; };
struct DECOMPILE_AND_PATCH { list<tp_patch> patches; };
struct REFACTOR_TRIGGER { tp_pe_str from, to; bool case_sensitive = false; bool exact = false; std::optional<std::string> forced; };
struct EVALUATE_BUFFER_SPECIAL { std::string text; };
namespace Dest {
struct Replace {};
struct File { tp_pe a, b; };
struct Var { tp_pe_str target; };
}  // namespace Dest
using destination = std::variant<Dest::Replace, Dest::File, Dest::Var>;
struct DECOMPRESS { tp_pe a, b, c; destination dest; };
struct COMPRESS { tp_pe a, b, c; destination dest; };
}  // namespace Patch

struct patch_node : node_base {
  using kinds = std::variant<
      Patch::PATCH_RERAISE, Patch::PATCH_SILENT, Patch::PATCH_VERBOSE, Patch::REMOVE_KNOWN_SPELLS,
      Patch::REMOVE_MEMORIZED_SPELLS, Patch::REMOVE_CRE_EFFECTS, Patch::REMOVE_CRE_ITEMS, Patch::COMPILE_BAF_TO_BCS,
      Patch::DECOMPILE_BCS_TO_BAF, Patch::COMPILE_D_TO_DLG, Patch::DECOMPILE_DLG_TO_D, Patch::EVALUATE_BUFFER,
      Patch::REBUILD_CRE_FILE, Patch::PATCH_BASH_FOR, Patch::PATCH_CLEAR_ARRAY, Patch::PATCH_DEFINE_ARRAY,
      Patch::DEFINE_ASSOCIATIVE_ARRAY, Patch::PATCH_PHP_EACH, Patch::PATCH_FOR_EACH, box<Patch::SAY>,
      Patch::SAY_EVALUATED, box<Patch::REPLACE>, box<Patch::REPLACE_TEXTUALLY>, box<Patch::REPLACE_EVALUATE>,
      box<Patch::REPLACE_BCS_BLOCK>, box<Patch::REPLACE_BCS_BLOCK_REGEXP>, box<Patch::APPLY_BCS_PATCH>,
      Patch::WRITE_BYTE, Patch::WRITE_SHORT, Patch::WRITE_LONG, Patch::GET_STRREF, box<Patch::READ_ASCII>,
      box<Patch::READ_STRREF>, Patch::READ_BYTE, Patch::READ_SBYTE, Patch::READ_SSHORT, Patch::READ_SHORT,
      Patch::READ_LONG, Patch::READ_SLONG, Patch::PATCH_READLN, box<Patch::GET_OFFSET_ARRAY>,
      box<Patch::GET_OFFSET_ARRAY2>, Patch::LAUNCH_PATCH_MACRO, box<Patch::LAUNCH_PATCH_FUNCTION>,
      box<Patch::ADD_KNOWN_SPELL>, box<Patch::ADD_MEMORIZED_SPELL>, Patch::READ_2DA_ENTRY,
      Patch::READ_2DA_ENTRIES_NOW, box<Patch::READ_2DA_ENTRY_FORMER>, Patch::COUNT_2DA_ROWS, Patch::COUNT_2DA_COLS,
      Patch::COUNT_REGEXP_INSTANCES, Patch::DESCRIBE_ITEM, box<Patch::PATCH_PRINT>, box<Patch::PATCH_LOG>,
      box<Patch::PATCH_FAIL>, box<Patch::PATCH_WARN>, box<Patch::SPRINT>, box<Patch::SPRINTF>, Patch::TEXT_SPRINT,
      Patch::SOURCE_BIFF, Patch::SPACES, Patch::QUOTE, Patch::TO_LOWER, Patch::TO_UPPER, box<Patch::SNPRINT>,
      Patch::WRITE_ASCII, Patch::WRITE_ASCII_TERMINATED, Patch::INSERT_BYTES, Patch::DELETE_BYTES, Patch::SET,
      box<Patch::SET_IDS_SYMBOL_OF_INT>, Patch::WHILE, box<Patch::FOR>, Patch::PATCH_IF, Patch::PATCH_TRY,
      Patch::PATCH_MATCH, Patch::PATCH_REINCLUDE, Patch::PATCH_INCLUDE, Patch::PATCH_RANDOM_SEED,
      Patch::INNER_ACTION, Patch::INNER_PATCH, Patch::INNER_PATCH_FILE, box<Patch::INNER_PATCH_SAVE>,
      Patch::INSERT_2DA_ROW, Patch::SET_2DA_ENTRY, box<Patch::SET_2DA_ENTRY_LATER>, Patch::SET_2DA_ENTRIES_NOW,
      Patch::REMOVE_2DA_ROW, Patch::PRETTY_PRINT_2DA, Patch::EDIT_SAV_FILE, box<Patch::ADD_MAP_NOTE>,
      box<Patch::PATCH_GAM>, box<Patch::ADD_CRE_ITEM>, box<Patch::REPLACE_CRE_ITEM>, box<Patch::ADD_STORE_ITEM>,
      Patch::REMOVE_CRE_ITEM, Patch::SET_BG2_PROFICIENCY, Patch::REMOVE_KNOWN_SPELL, Patch::REMOVE_MEMORIZED_SPELL,
      Patch::REMOVE_STORE_ITEM, Patch::EXTEND_MOS, Patch::WRITE_FILE, Patch::APPEND_FILE, Patch::DECOMPILE_AND_PATCH,
      box<Patch::REFACTOR_TRIGGER>, Patch::EVALUATE_BUFFER_SPECIAL, Patch::DECOMPRESS, Patch::COMPRESS>;
  kinds v;
  site at;
  explicit patch_node(kinds k, site s = {});
  explicit patch_node(Build::moved_alternative a, site s = {});
  ~patch_node() override;
};

// ---- Actions ------------------------------------------------------------------------

namespace Act {
struct CLEAR_MEMORY {};
struct CLEAR_ARRAYS {};
struct CLEAR_CODES {};
struct CLEAR_INLINED {};
struct CLEAR_IDS_MAP {};
struct CLEAR_EVERYTHING {};
struct SILENT {};
struct VERBOSE {};
struct ACTION_RERAISE {};

struct copy_record {
  bool from_game = false;
  bool regexp = false;
  bool glob = false;
  str_pairs files;
  list<tp_patch> patches;
  list<tp_when> when;
  bool backup = true;
  bool third = false;  // never set by the grammar
  bool minus = false;
};
struct copy_large_record {
  bool glob = false;
  str_pairs files;
  bool no_plus = true;  // true when PLUS was not written
};
// A MOVE source: a name, or (folder, match option, pattern).
using move_source = std::variant<std::string, str_reg>;
struct kit_record {
  std::string f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11;
  tlk_string t1, t2, t3;
  std::string f15;
  list<std::string> words;
  std::string f17;
};

struct ACTION_BASH_FOR { list<str_reg> dirs; list<tp_action> body; };
struct ACTION_DEFINE_ARRAY { tp_pe_str array; list<std::string> values; };
struct ACTION_PHP_EACH { tp_pe_str array, key, value; list<tp_action> body; };
struct ACTION_FOR_EACH { tp_pe_str var; list<std::string> values; list<tp_action> body; };
struct ACTION_READLN { tp_pe_str target; };
struct ACTION_CLEAR_ARRAY { tp_pe_str array; };
struct COPY_ALL_GAM_FILES { list<tp_patch> patches; list<tp_when> when; };
struct COPY { copy_record c; };
struct MOVE { list<std::pair<move_source, std::string>> moves; bool no_plus = true; };
struct DISABLE_FROM_KEY { list<tp_pe_str> files; };
struct COPY_LARGE { copy_large_record c; };
struct COPY_RANDOM { list<list<std::string>> groups; list<tp_patch> patches; list<tp_when> when; };
struct RANDOM_SEED { tp_pe seed; };
struct COMPILE { bool evaluate = false; list<std::string> sources; list<tp_patch> patches; list<std::string> using_; };
struct LAUNCH_ACTION_MACRO { std::string name; };
struct LAUNCH_ACTION_FUNCTION { std::string name; int_args ints; str_args strs; str_args rets; };
struct REINCLUDE { list<std::string> files; };
struct INCLUDE { list<std::string> files; };
struct LOAD_TRA { list<std::string> files; };
struct INLINED_FILE { std::string name, contents; };
struct GET_DIRECTORY_ARRAY { tp_pe_str array; tp_pe_str folder, pattern; bool directories = false; };
struct DEFINE_ACTION_MACRO { std::string name; list<tp_local_declaration> locals; list<tp_action> body; };
struct DEFINE_PATCH_MACRO { std::string name; list<tp_local_declaration> locals; list<tp_patch> body; };
struct DEFINE_PATCH_FUNCTION { std::string name; int_args ints; str_args strs; list<tp_pe_str> rets; list<tp_patch> body; };
struct DEFINE_ACTION_FUNCTION { std::string name; int_args ints; str_args strs; list<tp_pe_str> rets; list<tp_action> body; };
struct BIFF { std::string name; list<str_reg> files; };
struct MKDIR { list<std::string> dirs; };
struct OUTER_FOR { list<tp_patch> init; tp_pe cond; list<tp_patch> step; list<tp_action> body; };
struct OUTER_INNER_PATCH { std::string text; list<tp_patch> patches; };
struct OUTER_INNER_PATCH_SAVE { tp_pe_str target; std::string text; list<tp_patch> patches; };
struct OUTER_SET { tp_pe_str target; tp_pe value; };
struct OUTER_SPRINT { tp_pe_str target; tp_pe_tlk_str value; };
struct OUTER_TEXT_SPRINT { tp_pe_str target; tp_pe_str value; };
struct ACTION_DEFINE_ASSOCIATIVE_ARRAY { tp_pe_str array; assoc_entries entries; };
struct OUTER_WHILE { tp_pe cond; list<tp_action> body; };
struct REQUIRE_FILE { std::string file; tlk_string message; };
struct FORBID_FILE { std::string file; tlk_string message; };
struct APPEND { std::string file, text; list<tp_when> when; bool in_game = true; bool keep_crlf = false; backup_mode backup = backup_mode::none; };
struct APPEND_COL { std::string file, text; tp_pe value; list<tp_when> when; bool in_game = true; backup_mode backup = backup_mode::none; };
struct SET_COL { std::string file, text; tp_pe value; list<tp_when> when; bool in_game = true; backup_mode backup = backup_mode::none; };
struct EXTEND_TOP { bool regexp = false; std::string existing, source; list<tp_patch> patches; list<std::string> using_; };
struct EXTEND_BOTTOM { bool regexp = false; std::string existing, source; list<tp_patch> patches; list<std::string> using_; };
struct AT_EXIT { std::string command; bool exact = false; };
struct AT_INTERACTIVE_EXIT { std::string command; bool exact = false; };
struct AT_UNINSTALL { std::string command; bool exact = false; };
struct AT_INTERACTIVE_UNINSTALL { std::string command; bool exact = false; };
struct AT_UNINSTALL_EXIT { std::string command; bool exact = false; };
struct AT_INTERACTIVE_UNINSTALL_EXIT { std::string command; bool exact = false; };
struct AT_NOW { std::string command; bool exact = false; };
struct AT_INTERACTIVE_NOW { std::string command; bool exact = false; };
// Held by pointer: the record is far larger than any other action.
struct ADD_KIT { std::shared_ptr<const kit_record> kit; };
struct COPY_KIT { std::string from, to; str_pairs changes; };
struct ADD_MUSIC { std::string name, file; };
struct ADD_PROJECTILE { std::string file, name; };
struct ADD_AREA_TYPE { tp_pe_str name; };
struct ADD_2DA { std::string table; tp_pe_str name; tlk_string text; };
struct ADD_SPELL {
  std::string file;
  tp_pe type, level;
  std::string ids_name;
  list<tp_patch> patches;
  std::optional<list<tp_patch>> if_existing, on_disable;
};
struct STRING_SET { list<std::pair<std::string, tlk_string>> entries; std::optional<std::string> using_; };
struct STRING_SET_EVALUATE { list<std::pair<tp_pe, tlk_string>> entries; std::optional<std::string> using_; };
struct STRING_SET_RANGE { tp_pe first, last; std::string using_; };
struct FAIL { tlk_string text; };
struct WARN { tlk_string text; };
struct PRINT { tlk_string text; };
struct LOG { tlk_string text; };
struct ACTION_IF { tp_pe cond; list<tp_action> then_, else_; };
struct ACTION_TRY { list<tp_action> body; list<tp_case<tp_action>> cases; };
struct ACTION_MATCH { tp_pe value; list<tp_case<tp_action>> cases; };
struct UNINSTALL { std::string tp2; tp_pe component; };
struct ALTER_TLK { list<tp_patch> patches; };
struct ALTER_TLK_RANGE { tp_pe first, last; list<tp_patch> patches; };
struct ALTER_TLK_LIST { list<tp_pe> indices; list<tp_patch> patches; };
struct DECOMPRESS_BIFF { list<tp_pe_str> files; };
struct ACTION_TO_LOWER { tp_pe_str var; };
struct ACTION_TO_UPPER { tp_pe_str var; };
struct ACTION_GET_STRREF { tp_pe index; tp_pe_str target; bool f = false, s = false; };
}  // namespace Act

struct action_node : node_base {
  using kinds = std::variant<
      Act::CLEAR_MEMORY, Act::CLEAR_ARRAYS, Act::CLEAR_CODES, Act::CLEAR_INLINED, Act::CLEAR_IDS_MAP,
      Act::CLEAR_EVERYTHING, Act::SILENT, Act::VERBOSE, Act::ACTION_RERAISE, Act::ACTION_BASH_FOR,
      Act::ACTION_DEFINE_ARRAY, Act::ACTION_PHP_EACH, Act::ACTION_FOR_EACH, Act::ACTION_READLN,
      Act::ACTION_CLEAR_ARRAY, Act::COPY_ALL_GAM_FILES, Act::COPY, Act::MOVE, Act::DISABLE_FROM_KEY, Act::COPY_LARGE,
      Act::COPY_RANDOM, Act::RANDOM_SEED, Act::COMPILE, Act::LAUNCH_ACTION_MACRO, box<Act::LAUNCH_ACTION_FUNCTION>,
      Act::REINCLUDE, Act::INCLUDE, Act::LOAD_TRA, Act::INLINED_FILE, Act::GET_DIRECTORY_ARRAY,
      Act::DEFINE_ACTION_MACRO, Act::DEFINE_PATCH_MACRO, box<Act::DEFINE_PATCH_FUNCTION>,
      box<Act::DEFINE_ACTION_FUNCTION>, Act::BIFF, Act::MKDIR, Act::OUTER_FOR, Act::OUTER_INNER_PATCH,
      Act::OUTER_INNER_PATCH_SAVE, Act::OUTER_SET, box<Act::OUTER_SPRINT>, Act::OUTER_TEXT_SPRINT,
      Act::ACTION_DEFINE_ASSOCIATIVE_ARRAY, Act::OUTER_WHILE, box<Act::REQUIRE_FILE>, box<Act::FORBID_FILE>,
      box<Act::APPEND>, box<Act::APPEND_COL>, box<Act::SET_COL>, box<Act::EXTEND_TOP>, box<Act::EXTEND_BOTTOM>,
      Act::AT_EXIT, Act::AT_INTERACTIVE_EXIT, Act::AT_UNINSTALL, Act::AT_INTERACTIVE_UNINSTALL,
      Act::AT_UNINSTALL_EXIT, Act::AT_INTERACTIVE_UNINSTALL_EXIT, Act::AT_NOW, Act::AT_INTERACTIVE_NOW, Act::ADD_KIT,
      box<Act::COPY_KIT>, Act::ADD_MUSIC, Act::ADD_PROJECTILE, Act::ADD_AREA_TYPE, box<Act::ADD_2DA>,
      box<Act::ADD_SPELL>, Act::STRING_SET, Act::STRING_SET_EVALUATE, Act::STRING_SET_RANGE, box<Act::FAIL>,
      box<Act::WARN>, box<Act::PRINT>, box<Act::LOG>, Act::ACTION_IF, Act::ACTION_TRY, Act::ACTION_MATCH,
      Act::UNINSTALL, Act::ALTER_TLK, Act::ALTER_TLK_RANGE, Act::ALTER_TLK_LIST, Act::DECOMPRESS_BIFF,
      Act::ACTION_TO_LOWER, Act::ACTION_TO_UPPER, Act::ACTION_GET_STRREF>;
  kinds v;
  site at;
  explicit action_node(kinds k, site s = {});
  explicit action_node(Build::moved_alternative a, site s = {});
  ~action_node() override;
};

// Node builders: mk_pe(Pe::PLUS{a, b}) and the like. Given one alternative,
// they hand it to the node's constructor in tp.cpp by index, so that no
// caller instantiates the conversion to a variant of a hundred alternatives,
// which made every file that builds nodes slow and heavy to compile.
tp_pe mk_pe(pe_node::kinds k);
tp_pe_str mk_str(pe_str_node::kinds k);
tp_patch mk_patch(patch_node::kinds k, site s = {});
tp_action mk_action(action_node::kinds k, site s = {});
template <Build::alternative_of<pe_node::kinds> T>
tp_pe mk_pe(T x) {
  return tp_pe(new pe_node(Build::alternative<T, pe_node::kinds>(x)));
}
template <Build::alternative_of<pe_str_node::kinds> T>
tp_pe_str mk_str(T x) {
  return tp_pe_str(new pe_str_node(Build::alternative<T, pe_str_node::kinds>(x)));
}
template <Build::alternative_of<patch_node::kinds> T>
tp_patch mk_patch(T x, site s = {}) {
  return tp_patch(new patch_node(Build::alternative<T, patch_node::kinds>(x), s));
}
template <Build::alternative_of<action_node::kinds> T>
tp_action mk_action(T x, site s = {}) {
  return tp_action(new action_node(Build::alternative<T, action_node::kinds>(x), s));
}

// ---- Files, flags, languages and components ----------------------------------------------

struct menu_entry {
  tlk_string title;
  list<int32_t> components;
};

namespace Flag {
struct ASK_EVERY_COMPONENT {};
struct VERSION { tlk_string version; };
struct AUTO_TRA { std::string path; };
struct NO_IF_EVAL_BUG { bool value = false; };
struct MENU_STYLE { std::string style; };
struct ALWAYS { list<tp_action> actions; };
struct DEFINE_ACTION_MACRO { std::string name; list<tp_local_declaration> locals; list<tp_action> body; };
struct DEFINE_PATCH_MACRO { std::string name; list<tp_local_declaration> locals; list<tp_patch> body; };
struct ALLOW_MISSING { list<std::string> names; };  // upper-cased
struct SCRIPT_STYLE { Load::script_style style; };
struct LOAD { list<std::string> names; };
struct README { list<std::string> files; };
struct UNINSTALL_ORDER { list<std::string> words; };  // upper-cased
struct QUICK_MENU { list<menu_entry> menus; list<int32_t> always_ask; };
}  // namespace Flag
using tp_flag = std::variant<Flag::ASK_EVERY_COMPONENT, Flag::VERSION, Flag::AUTO_TRA, Flag::NO_IF_EVAL_BUG,
                             Flag::MENU_STYLE, Flag::ALWAYS, Flag::DEFINE_ACTION_MACRO, Flag::DEFINE_PATCH_MACRO,
                             Flag::ALLOW_MISSING, Flag::SCRIPT_STYLE, Flag::LOAD, Flag::README,
                             Flag::UNINSTALL_ORDER, Flag::QUICK_MENU>;

// A translation file of a LANGUAGE entry.
struct Auto_Tra { std::string path; };
using tra_file = std::variant<Auto_Tra>;

struct tp_lang {
  std::string lang_name;
  std::string lang_dir_name;
  list<tra_file> lang_tra_files;
};

namespace Mod_flag {
struct NO_LOG_RECORD {};
struct INSTALL_BY_DEFAULT {};
struct DEPRECATED { tlk_string message; };
struct REQUIRE_COMPONENT { std::string tp2; int32_t component = 0; tlk_string message; };
struct FORBID_COMPONENT { std::string tp2; int32_t component = 0; tlk_string message; };
struct REQUIRE_PREDICATE { tp_pe cond; tlk_string message; };
struct SUBCOMPONENT { tlk_string title; tp_pe cond; bool forced = false; };
struct DESIGNATED { int32_t number = 0; };
struct GROUP { tlk_string name; tp_pe cond; };
struct LABEL { std::string label; };
}  // namespace Mod_flag
using tp_mod_flag = std::variant<Mod_flag::NO_LOG_RECORD, Mod_flag::INSTALL_BY_DEFAULT, Mod_flag::DEPRECATED,
                                 Mod_flag::REQUIRE_COMPONENT, Mod_flag::FORBID_COMPONENT,
                                 Mod_flag::REQUIRE_PREDICATE, Mod_flag::SUBCOMPONENT, Mod_flag::DESIGNATED,
                                 Mod_flag::GROUP, Mod_flag::LABEL>;

struct tp_mod {
  tlk_string mod_name;
  list<tp_action> mod_parts;
  list<tp_mod_flag> mod_flags;
};

struct tp_file {
  std::string tp_filename;
  std::string backup;
  std::string author;
  list<tp_flag> flags;
  list<tp_lang> languages;
  list<tp_mod> module_list;
};

// What the installer grammar's start symbol yields, by kind of file.
using tp_parse_result = std::variant<tp_file, list<tp_action>, list<tp_patch>>;

// ---- Installation log -------------------------------------------------------------------

enum class log_status { Installed, Temporarily_Uninstalled, Permanently_Uninstalled };

struct log_entry {
  std::string path;
  int32_t language = 0;
  int32_t component = 0;
  std::optional<std::string> comment;
  log_status status = log_status::Installed;
};

// ---- Builders ------------------------------------------------------------------------------

tlk_string make_lse_internal(std::string male, std::string male_sound, std::string female,
                             std::string female_sound);
// The same text for both genders, no sounds.
tlk_string get_lse(const std::string& text);
tp_pe_str get_pe_string(std::string text);
// The value that reads the text as a number (or a variable's value) when it
// is evaluated.
tp_pe get_pe_int(std::string text);
tp_pe_tlk_str get_pe_tlk_string(std::string text);

// ---- Installer settings ---------------------------------------------------------------------

// What the command line asks of the installer: filled by the option table,
// read by the component loop.
struct installer_settings {
  bool always_yes = false;
  bool always_uninstall = false;
  bool always_reinstall = false;
  bool ask_every = false;
  int forced_language = -1;              // -1 asks
  std::vector<int> force_install_list;    // newest first
  std::vector<int> force_uninstall_list;  // newest first
  std::optional<int> quick_menu_choice;
  bool forced_mode = false;
  bool skip_at_view = false;
  bool quick_log = false;
  bool debug_boiic = false;
  bool debug_change = false;
  bool continue_on_error = false;
  bool debug_value = false;
};

// The run's settings.
struct installer_flags : installer_settings {
  bool if_eval_bug = true;  // a script's flag turns it off
  const std::string log_name = "Lurmo.log";
};
inline installer_flags flags;

// The loaded installation log, oldest first: read by the parse wrappers,
// changed by the engine as components are installed and undone.
inline std::vector<log_entry> the_log;

}  // namespace Tp
