/*
 * Turns BAF text into triggers, actions and whole scripts. The lexer hands tokens to the generated
 * grammar, which calls the builder functions here as it reduces; these reach the running Compile
 * through a global pointer, so a Compile must exist before a parse starts. Arguments wait in a
 * pool in that Compile and are passed around by index. When a call is complete, its name is looked
 * up in the IDS table, its arguments are converted to the kinds of the formals, and the values are
 * dealt out to the record's fields by kind. Errors either end the parse or are reported as
 * recovering, in which case a usable value is put in place and the compile goes on.
 */
#include <fmt/printf.h>

#include <algorithm>
#include <array>

#include "bafparser.hpp"
#include "core/case_ins.hpp"
#include "core/intlit.hpp"
#include "core/modder.hpp"
#include "gamedata/key.hpp"
#include "script/baf_build.hpp"
#include "script/script_lex.hpp"

namespace Baf {

namespace {

using Bcs::ids_arg_kind;
using Bcs::ids_entry;
using Bcs::ids_map;

// The innermost compile in progress, null when there is none. The builder functions take no
// Compile parameter and find it here.
Compile* current = nullptr;

void recovering(const std::string& message) { Script_lex::report("PARSE", message); }

// ---- Lexer ----------------------------------------------------------------------

class Baf_lexer : public Script_lex::Base {
 public:
  using Base::Base;

  // Blanks are skipped first, so every token starts at p. The order of the tests below matters
  // wherever two tokens begin with the same character.
  Bafparser::token lex() {
    using namespace Bafparser;
    skip_blanks();
    const size_t p = pos();
    const int c = at(p);
    switch (c) {
      case -1: return token{T_EOF};
      case '(': take(1); return token{T_LPAREN};
      case ')': take(1); return token{T_RPAREN};
      case '[': take(1); return token{T_LBRACKET};
      case ']': take(1); return token{T_RBRACKET};
      case '.': take(1); return token{T_PERIOD};
      case ',': take(1); return token{T_COMMA};
      case '!': take(1); return token{T_NOT};
      case '"': return quote();
      case '~':
      case '%': return tilde(static_cast<char>(c));
      case '@':
        // Both "@!" and a lone "!" give the negation token; the digit test after it makes "@12" a
        // reference to translation string 12.
        if (at(p + 1) == '!') {
          take(2);
          return token{T_NOT};
        }
        if (Script_lex::is_digit(at(p + 1))) {
          const size_t e = digits_end(p + 1);
          take(1);
          return make_TRANS_REF(decimal(pos(), e));
        }
        invalid_character();
      // Blanks may stand between "#" and its digits, so "# 12" and "#12" both give the integer 12.
      // A "#" that no digit follows is an invalid character.
      case '#': {
        size_t q = p + 1;
        while (at(q) == ' ' || at(q) == '\t') ++q;
        if (!Script_lex::is_digit(at(q))) invalid_character();
        const size_t e = digits_end(q);
        take(q - p);
        return make_INTEGER(decimal(pos(), e));
      }
      default: break;
    }
    if (Script_lex::is_letter(c) || c == '_') {
      const std::string_view t = text();
      // The first character is already known to be a letter or "_", so the scan starts one further
      // on. Digits, "#", "-" and "!" therefore belong to a symbol only after its first character:
      // "A-1" is one symbol, while "!A" is a negation and then a symbol.
      size_t e = p + 1;
      while (e < t.size() && symbol_char(static_cast<unsigned char>(t[e]))) ++e;
      take(e - p);
      const std::string_view w = b_.lexeme();
      // Keywords are compared with the whole word, so "IFFY" stays a symbol although it begins
      // with "IF".
      if (const int k = keyword(w); k >= 0) return token{k};
      return make_SYMBOL(w);
    }
    // Must come before the decimal test, which would take the "0" alone and leave "x10" to be read
    // as a symbol. "0x10" gives 16.
    if (c == '0' && at(p + 1) == 'x' && Script_lex::is_digit(at(p + 2))) return make_INTEGER(radix(p + 2, digits_end(p + 2), 16));
    if (Script_lex::is_digit(c)) return make_INTEGER(decimal(p, digits_end(p)));
    if (c == '-' && Script_lex::is_digit(at(p + 1))) return make_INTEGER(decimal(p + 1, digits_end(p + 1)));
    invalid_character();
  }

 private:
  // Letters, digits, "_", "#", "-" and "!" go on a symbol.
  static bool symbol_char(unsigned char d) {
    // Laid out at compile time, with one entry for each byte value; the unsigned parameter keeps
    // bytes from 128 up inside the table.
    static constexpr auto table = [] {
      std::array<bool, 256> r{};
      for (int i = 0; i < 256; ++i)
        r[size_t(i)] = Script_lex::is_letter(i) || Script_lex::is_digit(i) || i == '_' || i == '#' || i == '-' || i == '!';
      return r;
    }();
    return table[d];
  }

  // The token kind of a keyword in any letter case, or -1 for another word. The word must not be
  // empty, since its first byte picks the early exit; or-ing 0x20 into it makes an ASCII letter
  // lower case.
  static int keyword(std::string_view w) {
    using namespace Bafparser;
    // Every keyword begins with one of these letters.
    switch (w[0] | 0x20) {
      case 'i': case 't': case 'r': case 'e': case 'a': break;
      default: return -1;
    }
    static constexpr struct { std::string_view word; token_kind kind; } words[] = {
        {"IF", T_IF},   {"THEN", T_THEN},       {"RESPONSE", T_RESPONSE}, {"END", T_END},
        {"ANYONE", T_ANYONE}, {"ACTIONOVERRIDE", T_ACTIONOVERRIDE}, {"TRIGGEROVERRIDE", T_TRIGGEROVERRIDE},
        {"AT", T_AT}};
    for (const auto& k : words) {
      if (k.word.size() != w.size()) continue;
      bool same = true;
      for (size_t i = 0; i < w.size() && same; ++i) same = Case_ins::fold(w[i]) == k.word[i];
      if (same) return k.kind;
    }
    return -1;
  }

  // The five-quote form is tried first, because its first two quotes alone would pass for an empty
  // string. It gives a symbol, the plain form a string.
  Bafparser::token quote() {
    if (auto five = take_five_quoted("\"\"\"\"\"")) return Bafparser::make_SYMBOL(*five);
    if (auto s = take_quoted('"')) return Bafparser::make_STRING(*s);
    invalid_character();
  }

  // Five tildes give a STRING, single "~" or "%" delimiters a TILDE_STRING, which the grammar can
  // tell apart. "~!" is taken as a negation only after no delimited text was found, so "~!abc~"
  // remains a text.
  Bafparser::token tilde(char q) {
    if (q == '~')
      if (auto five = take_five_quoted("~~~~~")) return Bafparser::make_STRING(*five);
    if (auto s = take_quoted(q)) return Bafparser::make_TILDE_STRING(*s);
    if (at(pos() + 1) == '!') {
      take(2);
      return Bafparser::token{Bafparser::T_NOT};
    }
    invalid_character();
  }
};


// ---- Objects from specifiers --------------------------------------------------

int32_t object_value(Compile& c, std::string_view s) {
  // The table goes first, so an entry whose name looks like a number wins over the number itself.
  // A name that is neither in OBJECT.IDS nor a literal ends the parse.
  if (const ids_entry* e = c.objects().by_symbol(s)) return e->value;
  if (auto n = Util::parse_int32_literal(s)) return *n;
  Util::parse_error(fmt::sprintf("[%s] not found in OBJECT.IDS", std::string(s)));
}

// The place of an item in the brackets selects the field, by the list for the game's style. In the
// BG styles [1.0.3] sets ea to 1, general to 0 and race to 3; the positions after the last item
// keep the values the object had. More items than the style has positions end the parse.
void apply_brackets(Compile& c, Bcs::object_param& o, const std::vector<bracket_item>& items) {
  const auto& pos = Bcs::object_positions(c.g.script_style);
  for (size_t i = 0; i < items.size(); ++i) {
    const bracket_item& it = items[i];
    if (i >= pos.size()) {
      if (it.is_number) Util::parse_error(fmt::sprintf("assign %d to unknown bracket position %d", it.number, i));
      Util::parse_error(fmt::sprintf("Don't know what to do with the %dth specifier", i));
    }
    int32_t v = it.number;
    if (!it.is_number) {
      // Each position has its own IDS table. A table that can't be loaded comes back null and is
      // treated like a name that isn't in it.
      const ids_map* m = c.table(pos[i].ids);
      const ids_entry* e = m ? m->by_symbol(it.symbol) : nullptr;
      if (!e) Util::parse_error(fmt::sprintf("unknown object %s specifier [%s]", pos[i].ids, std::string(it.symbol)));
      v = e->value;
    }
    o.*(pos[i].field) = v;
  }
}

// Fills the identifiers from the inside out; 4 - counter is the next free index. For A(B(C)) the
// base C goes to index 0 and sets counter to 3, then B goes to 4 - 3 = 1 and A to 2. A quoted or
// bracket base uses no identifier, so there the innermost function takes index 0.
void object_of_arg(Compile& c, const baf_arg& a, Bcs::object_param& o) {
  int counter = 4;
  switch (a.base) {
    case baf_arg::kind::Symbol:
      o.identifiers[0] = object_value(c, a.text);
      counter = 3;
      break;
    case baf_arg::kind::Number:
      o.identifiers[0] = a.number;
      counter = 3;
      recovering(fmt::sprintf(
          "expecting compound object specifier or [bracket.object.specifier], got integer %d. Recovering.", a.number));
      break;
    case baf_arg::kind::Quoted:
      o.name = a.text;
      break;
    case baf_arg::kind::Bracket:
      apply_brackets(c, o, a.items);
      break;
  }
  // The base's rectangle goes in first and each layer that has one replaces it, so the outermost
  // rectangle given is the one kept.
  if (a.base_rect) o.rect = *a.base_rect;
  for (const auto& l : a.layers) {
    // An empty function name marks a layer that was written as a number; number_arg makes such
    // layers.
    const int32_t v = l.function.empty() ? l.number : object_value(c, l.function);
    // The object has five identifiers. A symbol base leaves room for four functions, a bracket
    // base for five; one more brings counter to -1 and ends the parse before the array is overrun.
    if (counter < 0 || counter > 4) Util::parse_error("assign to unknown compound position");
    o.identifiers[static_cast<size_t>(4 - counter)] = v;
    --counter;
    if (l.rect) o.rect = *l.rect;
  }
}

// The object of an argument, built in the value slot.
void object_into(Compile& c, const baf_arg& a, baf_value& out) { object_of_arg(c, a, out.emplace<Bcs::object_param>()); }

// ---- Argument matching ---------------------------------------------------------

[[noreturn]] void fatal_mismatch(std::string_view call, const Bcs::ids_formal_arg& f) {
  Util::parse_error(fmt::sprintf("Type mismatch in \"%s\" argument of [%s].\n\tExpecting type \"%s\".", f.name,
                                 std::string(call), Ids::print_arg_kind(f.kind)));
}
// Unlike fatal_mismatch, this returns, and the caller must then store a value of the formal's kind
// itself.
void recovering_mismatch(std::string_view call, const Bcs::ids_formal_arg& f, bool full_stop) {
  recovering(fmt::sprintf("Type mismatch in \"%s\" argument of [%s].\n\tExpecting type \"%s\". Recovering%s", f.name,
                          std::string(call), Ids::print_arg_kind(f.kind), full_stop ? "." : ""));
}

// A symbol for an integer formal with a table.
int32_t symbol_value(Compile& c, std::string_view call, std::string_view s, const Bcs::ids_formal_arg& f) {
  // Tried in this order: the formal's table, then the text as a number. With no table loaded, "12"
  // still gives 12.
  const ids_map* m = c.table(f.table);
  if (const ids_entry* e = m ? m->by_symbol(s) : nullptr) return e->value;
  if (auto n = Util::parse_int32_literal(s)) return *n;
  // A 0 stands where the name was: the compiled script is wrong, whatever
  // the report is called.
  Util::state.exit_code = 1;
  recovering(fmt::sprintf("[%s] argument [%s] not found in [%s.IDS]", std::string(call), std::string(s), f.table));
  return 0;
}

// Stores in out a value of the type that belongs to the formal's kind, or ends the parse;
// take_next relies on this match. The formal decides, not the way the argument was written: the
// quoted text "5" becomes a string, an object name or an integer according to f.kind. Object
// functions make sense only for an object formal, so compound arguments are settled before the
// base is looked at.
void convert(Compile& c, std::string_view call, const baf_arg& a, const Bcs::ids_formal_arg& f, baf_value& out) {
  const ids_arg_kind k = f.kind;
  if (k == ids_arg_kind::action) fatal_mismatch(call, f);
  if (a.compound()) {
    if (k != ids_arg_kind::object) fatal_mismatch(call, f);
    object_into(c, a, out);
    return;
  }
  switch (a.base) {
    case baf_arg::kind::Symbol:
      switch (k) {
        case ids_arg_kind::object: object_into(c, a, out); return;
        case ids_arg_kind::integer:
          if (f.table.empty()) fatal_mismatch(call, f);
          out = symbol_value(c, call, a.text, f);
          return;
        case ids_arg_kind::string:
          recovering_mismatch(call, f, true);
          out.emplace<std::string>(a.text);
          return;
        default: fatal_mismatch(call, f);
      }
    case baf_arg::kind::Number:
      switch (k) {
        case ids_arg_kind::object:
          recovering_mismatch(call, f, false);
          object_into(c, a, out);
          return;
        case ids_arg_kind::integer: out = a.number; return;
        default: fatal_mismatch(call, f);
      }
    case baf_arg::kind::Quoted:
      switch (k) {
        case ids_arg_kind::object:
          out.emplace<Bcs::object_param>().name = a.text;
          return;
        case ids_arg_kind::integer:
          // With a table, the quoted text is looked up like a bare symbol. Without one, "12" gives
          // 12 and a text that is no number gives 0 with no report.
          out = !f.table.empty() ? symbol_value(c, call, a.text, f) : Util::parse_int32_literal(a.text).value_or(0);
          return;
        case ids_arg_kind::string: out.emplace<std::string>(a.text); return;
        default: fatal_mismatch(call, f);
      }
    case baf_arg::kind::Bracket: {
      if (k == ids_arg_kind::object) {
        object_into(c, a, out);
        return;
      }
      const auto& it = a.items;
      // [100.200] is the point x = 100, y = 200. The same brackets for an object formal were taken
      // above as specifiers, so the formal's kind has to be tested first.
      if (k == ids_arg_kind::point && it.size() == 2 && it[0].is_number && it[1].is_number) {
        out = Bcs::point{it[0].number, it[1].number};
        return;
      }
      // A single name in brackets is accepted for an integer with a table and is looked up as if
      // the brackets weren't there.
      if (k == ids_arg_kind::integer && it.size() == 1 && !it[0].is_number && !f.table.empty()) {
        out = symbol_value(c, call, it[0].symbol, f);
        return;
      }
      fatal_mismatch(call, f);
    }
  }
  fatal_mismatch(call, f);
}

// Values taken are marked with the action kind (no value has it) rather than
// erased, so that taking costs no moves of the others.
// Into `dst` (which holds the default already when nothing is left).
template <typename T>
void take_next(matched_list& l, ids_arg_kind k, T& dst) {
  // The first value of kind k that is not yet taken, so repeated calls walk the values of one kind
  // in argument order whatever other kinds lie between them.
  for (matched_arg& a : l) {
    if (a.kind != k) continue;
    // The kind and the type held in the variant must agree. A mismatch means the list was filled
    // wrongly, and it throws rather than yielding a default.
    T* v = std::get_if<T>(&a.value);
    if (!v) throw Failure(k == ids_arg_kind::integer   ? "get_next_int"
                          : k == ids_arg_kind::string  ? "get_next_string"
                          : k == ids_arg_kind::object  ? "get_next_object"
                                                       : "get_next_point");
    a.kind = ids_arg_kind::action;
    dst = std::move(*v);
    return;
  }
}
// The type of the destination selects the kind to take, so a plain sequence of next calls on a
// record's fields states which argument goes where.
void next(matched_list& l, int32_t& dst) { take_next(l, ids_arg_kind::integer, dst); }
void next(matched_list& l, std::string& dst) { take_next(l, ids_arg_kind::string, dst); }
void next(matched_list& l, Bcs::object_param& dst) { take_next(l, ids_arg_kind::object, dst); }
void next(matched_list& l, Bcs::point& dst) { take_next(l, ids_arg_kind::point, dst); }

// ---- Joined scope and name strings ---------------------------------------------------

bool valid_scope(Compile& c, const std::string& scope) {
  // With the AREA_VARIABLES check off, every scope passes and the game files are not searched.
  if (!Modder::enabled("AREA_VARIABLES")) return true;
  const std::string u = Case_ins::fold(scope);
  if (u.empty() || u == "GLOBAL" || u == "LOCALS" || u == "KAPUTZ" || u == "MYAREA") return true;
  // "AR" and four digits pass without a lookup, and characters after the sixth are not examined.
  // Other names must have an .ARE file in the game.
  if (u.size() >= 6 && u[0] == 'A' && u[1] == 'R' && Script_lex::is_digit(u[2]) && Script_lex::is_digit(u[3]) &&
      Script_lex::is_digit(u[4]) && Script_lex::is_digit(u[5]))
    return true;
  return Load::file_exists_in_game(c.g, scope + ".ARE");
}

void check_pair(Compile& c, const std::string& name, const std::string& scope, const char* typo_form) {
  if (name.size() > 32)
    Modder::handle_deb("AREA_VARIABLES",
                       fmt::sprintf("This expression is too long in the first part: Global(\"%s\",\"%s\")\n", name, scope));
  if (!valid_scope(c, scope)) Modder::handle_deb("AREA_VARIABLES", fmt::sprintf(typo_form, name, scope));
}

// Some triggers and actions store a scope and a name as one string. For those, the separate
// strings are taken out of the matched list and the joined ones put in, before the record's fields
// are filled. Which calls these are depends on the game style and the IDS value.
void join_strings(Compile& c, const ids_entry& e, matched_list& m) {
  const int kind = Bcs::is_concat_string(c.g.script_style, e.value);
  if (kind == 0) return;
  auto s = [&] { return get_next_string(m); };
  // Joined strings must precede the strings still waiting in the list, since take_next goes from
  // the front. The new value is appended and then rotated to the first place.
  auto front = [&](std::string v) {
    matched_arg& a = m.emplace_back();
    a.kind = ids_arg_kind::string;
    a.value.emplace<std::string>(std::move(v));
    std::rotate(m.begin(), m.end() - 1, m.end());
  };
  if (kind == 1) {
    // Separate initialisers in one declaration run from left to right, so the name is surely taken
    // before the scope. Global("Met","LOCALS") becomes the single string "LOCALSMet".
    std::string name = s(), scope = s();
    check_pair(c, name, scope, "This expression has a typo in the second part: Global(\"%s\",\"%s\")\n");
    front(scope + name);
  } else if (kind == 2) {
    // Two pairs of name and scope. The second pair is put in front first, so that the first one
    // ends up ahead of it: "A", "GLOBAL", "B", "LOCALS" becomes "GLOBALA", "LOCALSB".
    std::string n1 = s(), s1 = s(), n2 = s(), s2 = s();
    const char* typo = "This expression has a typo in the second part: *Global*(\"%s\",\"%s\")\n";
    check_pair(c, n1, s1, typo);
    check_pair(c, n2, s2, typo);
    front(s2 + n2);
    front(s1 + n1);
  } else {
    // The first string stays alone and the second is put before the third: "A", "B", "D" becomes
    // "A", "BD".
    std::string a = s(), b = s(), d = s();
    front(b + d);
    front(a);
  }
}

const std::vector<Bcs::ids_formal_arg> actor_formals{{ids_arg_kind::object, "Actor", ""}};

// The entry of a name, the arguments from `first` matched to its formals.
const ids_entry& match_call(Compile& c, const ids_map& table, const char* table_name, std::string_view name,
                            size_t first) {
  // The entry returned lies in the IDS table, not in the argument pool, so it is still usable
  // after the arguments are popped. The converted values are left in c.matched for the caller,
  // which must use them before the next match clears the list.
  const ids_entry* e = table.by_symbol(name);
  if (!e) Util::parse_error(fmt::sprintf("[%s] not found in %s", std::string(name), table_name));
  // A call without arguments has no element at first, hence the null pointer with a count of 0.
  // The pool may be popped only after this, because the conversion reads from it.
  verify_arg_list(name, c.args_top() > first ? &c.arg(first) : nullptr, c.args_top() - first, e->formals, c.matched);
  c.pop_args(first);
  join_strings(c, *e, c.matched);
  return *e;
}

// Matches the pooled arguments from index actor on against the one object formal, then releases
// them. Further arguments are reported and ignored.
Bcs::object_param actor_of(Compile& c, const char* call, size_t actor) {
  verify_arg_list(call, c.args_top() > actor ? &c.arg(actor) : nullptr, c.args_top() - actor, actor_formals, c.matched);
  c.pop_args(actor);
  return get_next_object(c.matched);
}

}  // namespace

// ---- The compile in progress ---------------------------------------------------

Compile::Compile(Load::game& game) : g(game), outer_(current) { current = this; }
// Puts the enclosing compile back, so one compile may run inside another; they must end in the
// reverse order of their start.
Compile::~Compile() { current = outer_; }

Compile& Compile::get() {
  if (!current) throw Failure("Internal: no BAF parse is running");
  return *current;
}

// The table is fetched at first use and its address kept for the rest of the compile. A load
// failure goes up to the caller here, since no call can be compiled without these tables.
const ids_map& Compile::fixed(const ids_map*& slot, const char* name) {
  if (!slot) slot = &Bcs::get_ids_map(g, name);
  return *slot;
}
const ids_map& Compile::triggers() { return fixed(trigger_, "TRIGGER"); }
const ids_map& Compile::actions() { return fixed(action_, "ACTION"); }
const ids_map& Compile::objects() { return fixed(object_, "OBJECT"); }

// The table of a formal or a bracket position, or null when it can't be loaded. The null is
// remembered too, so a missing table is asked for once per compile and not for every argument that
// names it.
const ids_map* Compile::table(std::string_view name) {
  auto it = tables_.find(name);
  if (it != tables_.end()) return it->second;
  const ids_map* m = nullptr;
  try {
    m = &Bcs::get_ids_map(g, name);
  } catch (const Failure&) {
  } catch (const Not_found&) {
  }
  tables_.emplace(std::string(name), m);
  return m;
}

// A slot at args_used_ may still hold an earlier argument, so each field is reset. A layer left
// over, for instance, would make the new argument compound. Callers keep the index, which they
// read from args_top before calling this.
baf_arg& Compile::new_arg() {
  if (args_used_ == args_.size()) return args_.emplace_back(), ++args_used_, args_.back();
  baf_arg& a = args_[args_used_++];
  // Reused: the lists keep their room.
  a.base = baf_arg::kind::Symbol;
  a.text = {};
  a.number = 0;
  a.items.clear();
  a.base_rect.reset();
  a.layers.clear();
  return a;
}

// ---- Argument matching ---------------------------------------------------------

void verify_arg_list(std::string_view call, baf_arg* actuals, size_t n_actuals,
                     const std::vector<Bcs::ids_formal_arg>& formals, matched_list& m) {
  // The caller's list is cleared and refilled, so its storage serves one call after another.
  Compile& c = Compile::get();
  m.clear();
  // Pairs are matched up to the shorter list. With three arguments for two formals the third is
  // not even converted; with one argument for two formals the second gets no entry, and its field
  // later keeps its default.
  const size_t n = std::min(n_actuals, formals.size());
  for (size_t i = 0; i < n; ++i) {
    matched_arg& a = m.emplace_back();
    a.kind = formals[i].kind;
    convert(c, call, actuals[i], formals[i], a.value);
  }
  if (n_actuals > formals.size())
    recovering(fmt::sprintf("Too many arguments to [%s]. Recovering.", std::string(call)));
  else if (n_actuals < formals.size())
    recovering(fmt::sprintf("Not enough arguments to [%s]. Recovering.", std::string(call)));
}

template <typename T>
static T next_value(matched_list& l) {
  T v{};
  next(l, v);
  return v;
}
int32_t get_next_int(matched_list& l) { return next_value<int32_t>(l); }
std::string get_next_string(matched_list& l) { return next_value<std::string>(l); }
Bcs::object_param get_next_object(matched_list& l) { return next_value<Bcs::object_param>(l); }
Bcs::point get_next_point(matched_list& l) { return next_value<Bcs::point>(l); }

// ---- Built by the grammar ----------------------------------------------------

size_t symbol_arg(std::string_view s, int64_t call, std::optional<Bcs::rect> r) {
  // A negative call starts a new argument. Otherwise call is the index of the argument this
  // function is applied to: for F(Myself), "Myself" makes the argument and F is added to it as a
  // layer, the index staying the same.
  Compile& c = Compile::get();
  if (call >= 0) {
    c.arg(size_t(call)).layers.push_back({s, 0, r});
    return size_t(call);
  }
  const size_t i = c.args_top();
  baf_arg& a = c.new_arg();
  a.text = s;
  a.base_rect = r;
  return i;
}

int64_t myself_arg() { return int64_t(symbol_arg("Myself", -1, std::nullopt)); }

// A number used as an object function is reported but kept, as a layer with no function name;
// object_of_arg then uses the number directly.
size_t number_arg(int32_t n, int64_t call, std::optional<Bcs::rect> r) {
  Compile& c = Compile::get();
  if (call >= 0) {
    recovering("Numerical object.ids reference. Recovering.");
    c.arg(size_t(call)).layers.push_back({{}, n, r});
    return size_t(call);
  }
  const size_t i = c.args_top();
  baf_arg& a = c.new_arg();
  a.base = baf_arg::kind::Number;
  a.number = n;
  a.base_rect = r;
  return i;
}

size_t quoted_arg(std::string_view s, std::optional<Bcs::rect> r) {
  Compile& c = Compile::get();
  const size_t i = c.args_top();
  baf_arg& a = c.new_arg();
  a.base = baf_arg::kind::Quoted;
  a.text = s;
  a.base_rect = r;
  return i;
}

size_t bracket_arg(size_t first, std::optional<Bcs::rect> r) {
  Compile& c = Compile::get();
  const size_t i = c.args_top();
  baf_arg& a = c.new_arg();
  a.base = baf_arg::kind::Bracket;
  // c.items works as a stack shared by the bracket lists being read, and first is where this one
  // began. With first = 2 and five items on it, the last three are copied and the stack goes back
  // to two.
  a.items.assign(c.items.begin() + static_cast<std::ptrdiff_t>(first), c.items.end());
  c.items.resize(first);
  a.base_rect = r;
  return i;
}

namespace {
size_t resolved(const Dc::tlk_string& s, int32_t unresolved, const std::string& failure) {
  const Dc::tlk_string r = Dc::resolve_string_while_loading(s);
  int32_t n = unresolved;
  if (const auto* i = std::get_if<Dc::TLK_Index>(&r))
    n = i->index;
  else if (!Dc::state.suspend_resolution)
    Util::parse_error(failure);
  return number_arg(n, -1, std::nullopt);
}
}  // namespace

size_t text_arg(Dc::lse l) {
  if (Dc::state.literal_read) Dc::state.literal_read(l);
  // The message needs the text, so it is composed before l is moved into the resolver's argument.
  std::string failure = fmt::sprintf("unable to resolve TLK string ~%s~", l.male_text);
  return resolved(Dc::Local_String{std::move(l)}, 0, failure);
}

size_t trans_arg(Dc::Trans_String t) {
  std::string failure = std::holds_alternative<int32_t>(t.ref)
                            ? fmt::sprintf("unable to resolve translation string @%d", std::get<int32_t>(t.ref))
                            : fmt::sprintf("unable to resolve translation string @%s", std::get<std::string>(t.ref));
  return resolved(t, 1, failure);
}

void make_trigger(bool negated, std::string_view name, size_t first) {
  Compile& c = Compile::get();
  // The trigger is appended only after the match has succeeded, so a call that fails adds nothing
  // to the list.
  const ids_entry& e = match_call(c, c.triggers(), "TRIGGER.IDS", name, first);
  matched_list& m = c.matched;
  Bcs::bcs_trigger& t = c.trigger_list.emplace_back();
  t.id = e.value;
  t.negated = negated;
  // The three integers go to i1, i2 and i3 in argument order, and the strings to s1 and s2. Only
  // the order among fields of one kind counts: moving point changes nothing, but swapping i2 and
  // i3 would swap their arguments.
  next(m, t.i1);
  next(m, t.i2);
  next(m, t.s1);
  next(m, t.s2);
  next(m, t.obj);
  next(m, t.point);
  next(m, t.i3);
}

void make_action(std::string_view name, size_t first) {
  Compile& c = Compile::get();
  const ids_entry& e = match_call(c, c.actions(), "ACTION.IDS", name, first);
  matched_list& m = c.matched;
  Bcs::bcs_action& a = c.action_list.emplace_back();
  a.id = e.value;
  // The objects start at o2 because o1 is the actor, which action_override fills. An action with
  // one object argument leaves o3 at its default.
  next(m, a.o2);
  next(m, a.o3);
  next(m, a.i1);
  next(m, a.point);
  next(m, a.i2);
  next(m, a.i3);
  next(m, a.s1);
  next(m, a.s2);
}

// Changes the action built last, so the inner action must be made first. That also pops the inner
// call's arguments, which leaves the actor as the top of the pool for actor_of.
void action_override(size_t actor) {
  Compile& c = Compile::get();
  c.action_list.back().o1 = actor_of(c, "ActionOverride", actor);
}

void trigger_override(bool negated, size_t actor) {
  Compile& c = Compile::get();
  Bcs::bcs_trigger& inner = c.trigger_list.back();
  // When the table has no OR entry there is nothing to compare with, and the test is passed over.
  const ids_entry* or_entry = c.triggers().by_symbol("OR");
  if (or_entry && inner.id == or_entry->value)
    Util::parse_error("OR() not allowed inside TriggerOverride() not allowed");
  if (inner.negated) Util::parse_error("inner trigger in TriggerOverride() is negated");
  // A negation before TriggerOverride is carried by the inner trigger: !TriggerOverride(A,T())
  // gives NextTriggerObject(A) followed by !T().
  inner.negated = negated;
  const ids_entry* nto = c.triggers().by_symbol("NextTriggerObject");
  if (!nto) Util::parse_error("[NextTriggerObject] not found in TRIGGER.IDS for TriggerOverride; missing ToBEx?");
  Bcs::bcs_trigger t;
  t.id = nto->value;
  t.obj = actor_of(c, "TriggerOverride", actor);
  // NextTriggerObject, then the inner trigger.
  c.trigger_list.push_back(std::move(t));
  // The append may have moved the list's storage, so inner must not be used from here on; the two
  // triggers are reached by index instead.
  std::swap(c.trigger_list[c.trigger_list.size() - 1], c.trigger_list[c.trigger_list.size() - 2]);
}

}  // namespace Baf

namespace Bcs {

bcs_script parse_baf(Util::lexbuf& b) {
  // Made before the parse, because the grammar's calls look for it through Compile::get.
  Baf::Compile c(Load::the_game());
  Baf::Baf_lexer lex(b);
  Bafparser::baf_file(lex);
  return std::move(c.blocks);
}

std::vector<bcs_trigger> parse_baf_triggers(Util::lexbuf& b) {
  Baf::Compile c(Load::the_game());
  Baf::Baf_lexer lex(b);
  Bafparser::trigger_list(lex);
  return c.take_triggers();
}

std::vector<bcs_action> parse_baf_actions(Util::lexbuf& b) {
  Baf::Compile c(Load::the_game());
  Baf::Baf_lexer lex(b);
  Bafparser::action_list(lex);
  return c.take_actions();
}

}  // namespace Bcs
