/*
 * Turns the text of an IDS resource into entries, indexes them by value, exact symbol and
 * upper-cased symbol, and answers lookups from a cache kept per game folder. Each lookup goes
 * through get_ids_map, which on a miss loads the resource, drops a heading line, picks the lexer
 * variant, parses inside a context and stores the finished table. When a value or symbol stands on
 * several lines, the last one wins. The cache owns the tables, so references and entry pointers
 * taken from it end with clear_ids_map, while the by-name lookups return copies.
 */
#include "script/ids.hpp"

#include <memory>

#include "core/context.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "gamedata/key.hpp"
#include "idsparser.hpp"
#include "script/script_lex.hpp"

namespace Bcs {

// ---- The table ------------------------------------------------------------------

const ids_entry* ids_map::by_value(int32_t v) const {
  auto it = by_value_.find(v);
  return it == by_value_.end() ? nullptr : &entries_[it->second.back()];
}

const ids_entry* ids_map::by_symbol(std::string_view s) const {
  // The exact spelling goes first, even over a later line that differs only in case. With the
  // lines "1 Foo" and "2 FOO", Foo gives 1, FOO gives 2, and foo gives 2 through the upper-cased
  // index.
  auto it = by_symbol_.find(s);
  if (it != by_symbol_.end()) return &entries_[it->second.back()];
  it = by_upper_.find(Key::uppercase(s));
  return it == by_upper_.end() ? nullptr : &entries_[it->second.back()];
}

// The pointers aim into entries_ and hold only as long as this table does; an unknown value gives
// an empty vector.
std::vector<const ids_entry*> ids_map::every_by_value(int32_t v) const {
  std::vector<const ids_entry*> r;
  auto it = by_value_.find(v);
  if (it == by_value_.end()) return r;
  for (auto i = it->second.rbegin(); i != it->second.rend(); ++i) r.push_back(&entries_[*i]);
  return r;
}

ids_map make_ids_map(std::vector<ids_entry> entries) {
  ids_map m;
  // The entries must be in place before indexing, since the indexes hold positions in this vector
  // rather than pointers.
  m.entries_ = std::move(entries);
  m.by_value_.reserve(511);
  m.by_symbol_.reserve(511);
  m.by_upper_.reserve(511);
  for (uint32_t i = 0; i < m.entries_.size(); ++i) {
    const ids_entry& e = m.entries_[i];
    m.by_value_[e.value].push_back(i);
    m.by_symbol_[e.symbol].push_back(i);
    m.by_upper_[Key::uppercase(e.symbol)].push_back(i);
  }
  return m;
}

// ---- Lexer -------------------------------------------------------------------------

namespace {

class Ids_lexer : public Script_lex::Base {
 public:
  Ids_lexer(Util::lexbuf& b, bool second) : Base(b), second_(second) {}

  Idsparser::token lex() {
    using namespace Idsparser;
    skip_blanks();
    const int c = at(pos());
    switch (c) {
      case -1: return token{T_EOF};
      case '(': take(1); return token{T_LPAREN};
      case ')': take(1); return token{T_RPAREN};
      case ':': take(1); return token{T_COLON};
      case '*': take(1); return token{T_STAR};
      case ',': take(1); return token{T_COMMA};
      default: break;
    }
    if (Script_lex::is_letter(c) || c == '_' || c == '#') {
      size_t e = pos() + 1;
      while (continues(at(e))) ++e;
      // A symbol may hold inner spaces, so the scan also runs over the blanks behind it. They are
      // consumed but cut from the token: "Foo Bar  " yields "Foo Bar".
      size_t keep = e;
      while (keep > pos() && text()[keep - 1] == ' ') --keep;
      std::string s(text().substr(pos(), keep - pos()));
      take(e - pos());
      return make_STRING(std::move(s));
    }
    // Tested before the decimal case, which would read "0x10" as 0 and leave "x10" to become a
    // symbol. Only a lower-case x with a hex digit behind it counts.
    if (c == '0' && at(pos() + 1) == 'x' && is_hex(at(pos() + 2))) {
      size_t e = pos() + 2;
      while (is_hex(at(e))) ++e;
      return make_INTEGER(radix(pos() + 2, e, 16));
    }
    if (Script_lex::is_digit(c)) return make_INTEGER(decimal(pos(), digits_end(pos())));
    if (c == '-' && Script_lex::is_digit(at(pos() + 1))) return make_INTEGER(decimal(pos() + 1, digits_end(pos() + 1)));
    invalid_character();
  }

 private:
  // Setting bit 0x20 folds A-F onto a-f; the end marker -1 stays negative and so fails both
  // ranges.
  static bool is_hex(int c) { return Script_lex::is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
  // Decides which bytes extend a symbol once it has begun. With second_ set, "Foo(a,b)" is one
  // symbol; without it the symbol ends at Foo and the parentheses and comma become tokens of their
  // own.
  bool continues(int c) const {
    if (Script_lex::is_letter(c) || Script_lex::is_digit(c)) return true;
    switch (c) {
      case ' ': case '!': case '#': case '\'': case '-': case '.': case '/': case '_':
        return true;
      case '(': case ')': case ',': case '?':
        return second_;
      default:
        return false;
    }
  }
  bool second_;
};

// The cache: game folder -> upper-cased IDS name -> table.
struct Cache {
  std::unordered_map<std::string, std::unordered_map<std::string, std::unique_ptr<ids_map>>> games{7};
};
Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

std::vector<ids_entry> parse_ids(Util::lexbuf& b, bool second_lexer) {
  Ids_lexer lex(b, second_lexer);
  return Idsparser::ids_file(lex);
}

bool first_line_is_entry(std::string_view t) {
  // "[0-9][xX]?[0-9]* .*" from the line's first character.
  size_t p = 0;
  if (p >= t.size() || !Script_lex::is_digit(t[p])) return false;
  ++p;
  if (p < t.size() && (t[p] == 'x' || t[p] == 'X')) ++p;
  while (p < t.size() && Script_lex::is_digit(t[p])) ++p;
  // The space is what tells an entry from a count line: "10 Foo" passes, while a bare "12", also
  // with a carriage return behind it, is taken as a heading.
  return p < t.size() && t[p] == ' ';
}

const ids_map& get_ids_map(Load::game& g, std::string_view name0) {
  // The cache key is upper-cased, so every spelling of a name shares one table, and the
  // comparisons with ACTION, TRIGGER and ANIMATE below rely on it.
  const std::string name = Key::uppercase(name0);
  auto& games = cache().games;
  auto git = games.find(g.game_path);
  if (git != games.end()) {
    auto it = git->second.find(name);
    if (it != git->second.end()) return *it->second;
  }
  std::string text = Load::load_resource("get_ids_map", g, true, name, "IDS").bytes;
  const size_t lf = text.find('\n');
  // A text without any line feed is refused here, even if its single line would be an entry.
  if (lf == std::string::npos) throw Not_found();
  const bool keep_first = first_line_is_entry(std::string_view(text).substr(0, lf));
  if (Util::state.debug_mode)
    Util::log_and_print("%s.ids: the first line is %sOK\n", name, keep_first ? "" : "not ");
  // The heading's own line feed stays, so the entries keep the line numbers they have in the
  // resource.
  if (!keep_first) text.erase(0, lf);
  const auto style = g.script_style;
  // ACTION and TRIGGER keep the first lexer because their parentheses and commas delimit formal
  // arguments instead of belonging to the symbol.
  const bool second = ((style == Load::script_style::IWD1 || style == Load::script_style::IWD2) &&
                       name != "ACTION" && name != "TRIGGER") ||
                      (style == Load::script_style::PST && name == "ANIMATE");
  std::vector<ids_entry> entries;
  {
    Util::lexbuf b(std::move(text));
    // The context holds a pointer to the local b, so it must be gone before b is destroyed.
    // Unwinding to this depth on an exception also removes contexts pushed above it during the
    // parse.
    const size_t depth = Util::contexts.context_stack.size();
    Util::push_context(name, &b);
    try {
      entries = Stats::time("parsing .ids files", [&] { return parse_ids(b, second); });
    } catch (...) {
      while (Util::contexts.context_stack.size() > depth) Util::contexts.context_stack.pop_back();
      throw;
    }
    Util::pop_context();
  }
  Util::log_or_print_modder("[%s.IDS] parsed\n", name);
  auto& inner = games[g.game_path];
  if (inner.empty()) inner.reserve(511);
  auto& slot = inner[name];
  // The slot is made only after a successful parse, so a failed table is tried again on the next
  // call. Holding it by unique_ptr keeps its address stable when the hash maps grow.
  slot = std::make_unique<ids_map>(make_ids_map(std::move(entries)));
  return *slot;
}

void clear_ids_map(Load::game& g) {
  auto& games = cache().games;
  auto it = games.find(g.game_path);
  if (it == games.end()) return;
  // Destroys the tables, so no reference from get_ids_map for this game may be used afterwards.
  it->second.clear();
  Util::log_or_print("[*.IDS] forgotten\n");
}

// ---- Lookups ---------------------------------------------------------------------

bool needs_five_quotes(std::string_view s) {
  return s.find_first_of("\",.()") != std::string_view::npos;
}

// Foo(A) becomes """""Foo(A)""""", ten bytes longer, while a plain symbol comes back unchanged.
std::string five_quotes_string(std::string_view s) {
  if (!needs_five_quotes(s)) return std::string(s);
  std::string r;
  r.reserve(s.size() + 10);
  r += "\"\"\"\"\"";
  r += s;
  r += "\"\"\"\"\"";
  return r;
}

ids_entry five_quotes(ids_entry e) {
  e.symbol = five_quotes_string(e.symbol);
  return e;
}

ids_entry ids_of_int(Load::game& g, std::string_view name, int32_t value) {
  const ids_entry* e = get_ids_map(g, name).by_value(value);
  if (!e) throw Not_found();
  return five_quotes(*e);
}

// Unlike the single lookups, an unknown value gives an empty list here instead of Not_found.
std::vector<ids_entry> every_ids_of_int(Load::game& g, std::string_view name, int32_t value) {
  std::vector<ids_entry> r;
  for (const ids_entry* e : get_ids_map(g, name).every_by_value(value)) r.push_back(five_quotes(*e));
  return r;
}

// The symbol comes back as the table spells it, without the five quotes that ids_of_int adds.
ids_entry ids_of_sym(Load::game& g, std::string_view name, std::string_view symbol) {
  const ids_entry* e = get_ids_map(g, name).by_symbol(symbol);
  if (!e) throw Not_found();
  return *e;
}

int32_t int_of_sym(Load::game& g, std::string_view name, std::string_view symbol) {
  const ids_entry* e = get_ids_map(g, name).by_symbol(symbol);
  if (!e) throw Not_found();
  return e->value;
}

std::string sym_of_int(Load::game& g, std::string_view name, int32_t value) {
  try {
    if (const ids_entry* e = get_ids_map(g, name).by_value(value)) return five_quotes_string(e->symbol);
  } catch (const Exn&) {
    // A missing or unreadable table prints the number.
  }
  return std::to_string(value);
}

}  // namespace Bcs

namespace Ids {
const char* print_arg_kind(Bcs::ids_arg_kind k) {
  switch (k) {
    case Bcs::ids_arg_kind::object: return "object";
    case Bcs::ids_arg_kind::action: return "action";
    case Bcs::ids_arg_kind::point: return "point";
    case Bcs::ids_arg_kind::string: return "string";
    case Bcs::ids_arg_kind::integer: return "integer";
  }
  return "?";
}
}  // namespace Ids
