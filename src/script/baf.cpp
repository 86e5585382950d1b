#include <fmt/printf.h>

#include <algorithm>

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

// ---- The compile in progress ---------------------------------------------------

// The game and the tables of one running parse; parses may nest (a dialogue
// checks its actions with this compiler), so each restores the outer one.
class Compile {
 public:
  explicit Compile(Load::game& g) : g(g), outer_(current_) { current_ = this; }
  ~Compile() { current_ = outer_; }
  Compile(const Compile&) = delete;
  Compile& operator=(const Compile&) = delete;

  static Compile& get() {
    if (!current_) throw Failure("Internal: no BAF parse is running");
    return *current_;
  }

  const ids_map& triggers() { return fixed(trigger_, "TRIGGER"); }
  const ids_map& actions() { return fixed(action_, "ACTION"); }
  const ids_map& objects() { return fixed(object_, "OBJECT"); }
  // Another table; nullptr when it cannot be loaded (asked once).
  const ids_map* table(std::string_view name) {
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

  Load::game& g;

 private:
  const ids_map& fixed(const ids_map*& slot, const char* name) {
    if (!slot) slot = &Bcs::get_ids_map(g, name);
    return *slot;
  }
  const ids_map* trigger_ = nullptr;
  const ids_map* action_ = nullptr;
  const ids_map* object_ = nullptr;
  std::unordered_map<std::string, const ids_map*, Tlk::text_hash, std::equal_to<>> tables_;
  Compile* outer_;
  static inline Compile* current_ = nullptr;
};

void recovering(const std::string& message) { Script_lex::report("PARSE", message); }

// ---- Lexer ----------------------------------------------------------------------

class Baf_lexer : public Script_lex::Base {
 public:
  using Base::Base;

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
      size_t e = p + 1;
      for (int d = at(e); Script_lex::is_letter(d) || Script_lex::is_digit(d) || d == '_' || d == '#' || d == '-' ||
                          d == '!';
           d = at(++e)) {
      }
      take(e - p);
      const std::string_view w = b_.lexeme();
      if (const int k = keyword(w); k >= 0) return token{k};
      return make_SYMBOL(std::string(w));
    }
    if (c == '0' && at(p + 1) == 'x' && Script_lex::is_digit(at(p + 2))) return make_INTEGER(radix(p + 2, digits_end(p + 2), 16));
    if (Script_lex::is_digit(c)) return make_INTEGER(decimal(p, digits_end(p)));
    if (c == '-' && Script_lex::is_digit(at(p + 1))) return make_INTEGER(decimal(p + 1, digits_end(p + 1)));
    invalid_character();
  }

 private:
  static int keyword(std::string_view w) {
    using namespace Bafparser;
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

  Bafparser::token quote() {
    const std::string_view t = text();
    const size_t p = pos();
    if (t.substr(p, 5) == "\"\"\"\"\"") {
      const size_t e = t.find("\"\"\"\"\"", p + 5);
      if (e == std::string_view::npos) {
        take_to(t.size());
        Util::lex_error("unterminated ~~~~~ string");
      }
      take_to(e + 5);
      return Bafparser::make_SYMBOL(std::string(t.substr(p + 5, e - p - 5)));
    }
    const size_t e = t.find('"', p + 1);
    if (e == std::string_view::npos) invalid_character();
    take_to(e + 1);
    return Bafparser::make_STRING(std::string(t.substr(p + 1, e - p - 1)));
  }

  Bafparser::token tilde(char q) {
    const std::string_view t = text();
    const size_t p = pos();
    if (q == '~' && t.substr(p, 5) == "~~~~~") {
      const size_t e = t.find("~~~~~", p + 5);
      if (e == std::string_view::npos) {
        take_to(t.size());
        Util::lex_error("unterminated ~~~~~ string");
      }
      take_to(e + 5);
      return Bafparser::make_STRING(std::string(t.substr(p + 5, e - p - 5)));
    }
    const size_t e = t.find(q, p + 1);
    if (e == std::string_view::npos) {
      if (at(p + 1) == '!') {
        take(2);
        return Bafparser::token{Bafparser::T_NOT};
      }
      invalid_character();
    }
    take_to(e + 1);
    return Bafparser::make_TILDE_STRING(std::string(t.substr(p + 1, e - p - 1)));
  }
};

// ---- Objects from specifiers --------------------------------------------------

int32_t object_value(Compile& c, const std::string& s) {
  if (const ids_entry* e = c.objects().by_symbol(s)) return e->value;
  if (auto n = Util::parse_int32_literal(s)) return *n;
  Util::parse_error(fmt::sprintf("[%s] not found in OBJECT.IDS", s));
}

void apply_brackets(Compile& c, Bcs::object_param& o, const std::vector<bracket_item>& items) {
  const auto& pos = Bcs::object_positions(c.g.script_style);
  for (size_t i = 0; i < items.size(); ++i) {
    const bracket_item& it = items[i];
    if (i >= pos.size()) {
      if (it.is_number)
        Util::parse_error(fmt::sprintf("assign %d to unknown bracket position %d", it.number, i));
      Util::parse_error(fmt::sprintf("Don't know what to do with the %dth specifier", i));
    }
    int32_t v = it.number;
    if (!it.is_number) {
      const ids_map* m = c.table(pos[i].ids);
      const ids_entry* e = m ? m->by_symbol(it.symbol) : nullptr;
      if (!e) Util::parse_error(fmt::sprintf("unknown object %s specifier [%s]", pos[i].ids, it.symbol));
      v = e->value;
    }
    o.*(pos[i].field) = v;
  }
}

Bcs::object_param object_of_arg(Compile& c, const baf_arg& a) {
  Bcs::object_param o;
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
  if (a.base_rect) o.rect = *a.base_rect;
  for (const auto& l : a.layers) {
    const int32_t v = object_value(c, l.function);
    if (counter < 0 || counter > 4) Util::parse_error("assign to unknown compound position");
    o.identifiers[static_cast<size_t>(4 - counter)] = v;
    --counter;
    if (l.rect) o.rect = *l.rect;
  }
  return o;
}

// ---- Argument matching ---------------------------------------------------------

[[noreturn]] void fatal_mismatch(const std::string& call, const Bcs::ids_formal_arg& f) {
  Util::parse_error(fmt::sprintf("Type mismatch in \"%s\" argument of [%s].\n\tExpecting type \"%s\".", f.name, call,
                                 Ids::print_arg_kind(f.kind)));
}
void recovering_mismatch(const std::string& call, const Bcs::ids_formal_arg& f, bool full_stop) {
  recovering(fmt::sprintf("Type mismatch in \"%s\" argument of [%s].\n\tExpecting type \"%s\". Recovering%s", f.name,
                          call, Ids::print_arg_kind(f.kind), full_stop ? "." : ""));
}

// A symbol for an integer formal with a table.
int32_t symbol_value(Compile& c, const std::string& call, const std::string& s, const Bcs::ids_formal_arg& f) {
  const ids_map* m = c.table(f.table);
  if (const ids_entry* e = m ? m->by_symbol(s) : nullptr) return e->value;
  if (auto n = Util::parse_int32_literal(s)) return *n;
  recovering(fmt::sprintf("[%s] argument [%s] not found in [%s.IDS]", call, s, f.table));
  return 0;
}

baf_value convert(Compile& c, const std::string& call, baf_arg& a, const Bcs::ids_formal_arg& f) {
  const ids_arg_kind k = f.kind;
  if (k == ids_arg_kind::action) fatal_mismatch(call, f);
  if (a.compound()) {
    if (k != ids_arg_kind::object) fatal_mismatch(call, f);
    return object_of_arg(c, a);
  }
  switch (a.base) {
    case baf_arg::kind::Symbol:
      switch (k) {
        case ids_arg_kind::object: return object_of_arg(c, a);
        case ids_arg_kind::integer:
          if (f.table.empty()) fatal_mismatch(call, f);
          return symbol_value(c, call, a.text, f);
        case ids_arg_kind::string: recovering_mismatch(call, f, true); return std::move(a.text);
        default: fatal_mismatch(call, f);
      }
    case baf_arg::kind::Number:
      switch (k) {
        case ids_arg_kind::object: recovering_mismatch(call, f, false); return object_of_arg(c, a);
        case ids_arg_kind::integer: return a.number;
        default: fatal_mismatch(call, f);
      }
    case baf_arg::kind::Quoted:
      switch (k) {
        case ids_arg_kind::object: {
          Bcs::object_param o;
          o.name = std::move(a.text);
          return o;
        }
        case ids_arg_kind::integer:
          if (!f.table.empty()) return symbol_value(c, call, a.text, f);
          return Util::parse_int32_literal(a.text).value_or(0);
        case ids_arg_kind::string: return std::move(a.text);
        default: fatal_mismatch(call, f);
      }
    case baf_arg::kind::Bracket: {
      if (k == ids_arg_kind::object) return object_of_arg(c, a);
      const auto& it = a.items;
      if (k == ids_arg_kind::point && it.size() == 2 && it[0].is_number && it[1].is_number)
        return Bcs::point{it[0].number, it[1].number};
      if (k == ids_arg_kind::integer && it.size() == 1 && !it[0].is_number && !f.table.empty())
        return symbol_value(c, call, it[0].symbol, f);
      fatal_mismatch(call, f);
    }
  }
  fatal_mismatch(call, f);
}

template <typename T>
T take_next(matched_list& l, ids_arg_kind k, T def) {
  for (auto it = l.begin(); it != l.end(); ++it) {
    if (it->kind != k) continue;
    T* v = std::get_if<T>(&it->value);
    if (!v) throw Failure(k == ids_arg_kind::integer   ? "get_next_int"
                          : k == ids_arg_kind::string  ? "get_next_string"
                          : k == ids_arg_kind::object  ? "get_next_object"
                                                       : "get_next_point");
    T r = std::move(*v);
    l.erase(it);
    return r;
  }
  return def;
}

// ---- Joined scope and name strings ---------------------------------------------------

bool valid_scope(Compile& c, const std::string& scope) {
  if (!Modder::enabled("AREA_VARIABLES")) return true;
  const std::string u = Key::uppercase(scope);
  if (u.empty() || u == "GLOBAL" || u == "LOCALS" || u == "KAPUTZ" || u == "MYAREA") return true;
  if (u.size() >= 6 && u[0] == 'A' && u[1] == 'R' && Script_lex::is_digit(u[2]) && Script_lex::is_digit(u[3]) &&
      Script_lex::is_digit(u[4]) && Script_lex::is_digit(u[5]))
    return true;
  return Load::file_exists_in_game(c.g, scope + ".ARE");
}

void check_pair(Compile& c, const std::string& name, const std::string& scope, const char* typo_form) {
  if (name.size() > 32)
    Modder::handle_deb("AREA_VARIABLES",
                       fmt::sprintf("This expression is too long in the first part: Global(\"%s\",\"%s\")\n", name, scope));
  if (!valid_scope(c, scope))
    Modder::handle_deb("AREA_VARIABLES", fmt::sprintf(typo_form, name, scope));
}

void join_strings(Compile& c, const ids_entry& e, matched_list& m) {
  const int kind = Bcs::is_concat_string(c.g.script_style, e.value);
  if (kind == 0) return;
  auto s = [&] { return get_next_string(m); };
  auto front = [&](std::string v) {
    matched_arg& a = m.emplace_back();
    a.kind = ids_arg_kind::string;
    a.value.emplace<std::string>(std::move(v));
    std::rotate(m.begin(), m.end() - 1, m.end());
  };
  if (kind == 1) {
    std::string name = s(), scope = s();
    check_pair(c, name, scope, "This expression has a typo in the second part: Global(\"%s\",\"%s\")\n");
    front(scope + name);
  } else if (kind == 2) {
    std::string n1 = s(), s1 = s(), n2 = s(), s2 = s();
    const char* typo = "This expression has a typo in the second part: *Global*(\"%s\",\"%s\")\n";
    check_pair(c, n1, s1, typo);
    check_pair(c, n2, s2, typo);
    front(s2 + n2);
    front(s1 + n1);
  } else {
    std::string a = s(), b = s(), d = s();
    front(b + d);
    front(a);
  }
}

const Bcs::ids_formal_arg actor_formal{ids_arg_kind::object, "Actor", ""};

}  // namespace

matched_list verify_arg_list(const std::string& call, std::vector<baf_arg> actuals,
                             const std::vector<Bcs::ids_formal_arg>& formals) {
  Compile& c = Compile::get();
  matched_list m;
  m.reserve(formals.size());
  const size_t n = std::min(actuals.size(), formals.size());
  for (size_t i = 0; i < n; ++i) m.push_back({formals[i].kind, convert(c, call, actuals[i], formals[i])});
  if (actuals.size() > formals.size())
    recovering(fmt::sprintf("Too many arguments to [%s]. Recovering.", call));
  else if (actuals.size() < formals.size())
    recovering(fmt::sprintf("Not enough arguments to [%s]. Recovering.", call));
  return m;
}

int32_t get_next_int(matched_list& l) { return take_next<int32_t>(l, ids_arg_kind::integer, 0); }
std::string get_next_string(matched_list& l) { return take_next<std::string>(l, ids_arg_kind::string, {}); }
Bcs::object_param get_next_object(matched_list& l) { return take_next<Bcs::object_param>(l, ids_arg_kind::object, {}); }
Bcs::point get_next_point(matched_list& l) { return take_next<Bcs::point>(l, ids_arg_kind::point, {}); }

// ---- Built by the grammar ----------------------------------------------------

baf_arg symbol_arg(std::string s, std::optional<baf_arg> call, std::optional<Bcs::rect> r) {
  if (call) {
    call->layers.push_back({std::move(s), r});
    return std::move(*call);
  }
  baf_arg a;
  a.text = std::move(s);
  a.base_rect = r;
  return a;
}

baf_arg number_arg(int32_t n, std::optional<baf_arg> call, std::optional<Bcs::rect> r) {
  if (call) {
    recovering("Numerical object.ids reference. Recovering.");
    call->layers.push_back({std::to_string(n), r});
    return std::move(*call);
  }
  baf_arg a;
  a.base = baf_arg::kind::Number;
  a.number = n;
  a.base_rect = r;
  return a;
}

baf_arg quoted_arg(std::string s, std::optional<Bcs::rect> r) {
  baf_arg a;
  a.base = baf_arg::kind::Quoted;
  a.text = std::move(s);
  a.base_rect = r;
  return a;
}

baf_arg bracket_arg(std::vector<bracket_item> items, std::optional<Bcs::rect> r) {
  baf_arg a;
  a.base = baf_arg::kind::Bracket;
  a.items = std::move(items);
  a.base_rect = r;
  return a;
}

namespace {
baf_arg resolved(const Dc::tlk_string& s, int32_t unresolved, const std::string& failure) {
  const Dc::tlk_string r = Dc::resolve_string_while_loading(s);
  baf_arg a;
  a.base = baf_arg::kind::Number;
  if (const auto* i = std::get_if<Dc::TLK_Index>(&r))
    a.number = i->index;
  else if (Dc::state.suspend_resolution)
    a.number = unresolved;
  else
    Util::parse_error(failure);
  return a;
}
}  // namespace

baf_arg text_arg(Dc::lse l) {
  std::string failure = fmt::sprintf("unable to resolve TLK string ~%s~", l.male_text);
  return resolved(Dc::Local_String{std::move(l)}, 0, failure);
}

baf_arg trans_arg(Dc::Trans_String t) {
  std::string failure = std::holds_alternative<int32_t>(t.ref)
                            ? fmt::sprintf("unable to resolve translation string @%d", std::get<int32_t>(t.ref))
                            : fmt::sprintf("unable to resolve translation string @%s", std::get<std::string>(t.ref));
  return resolved(t, 1, failure);
}

Bcs::bcs_trigger make_trigger(bool negated, const std::string& name, std::vector<baf_arg> args) {
  Compile& c = Compile::get();
  const ids_entry* e = c.triggers().by_symbol(name);
  if (!e) Util::parse_error(fmt::sprintf("[%s] not found in TRIGGER.IDS", name));
  matched_list m = verify_arg_list(name, std::move(args), e->formals);
  join_strings(c, *e, m);
  Bcs::bcs_trigger t;
  t.id = e->value;
  t.negated = negated;
  t.i1 = get_next_int(m);
  t.i2 = get_next_int(m);
  t.s1 = get_next_string(m);
  t.s2 = get_next_string(m);
  t.obj = get_next_object(m);
  t.point = get_next_point(m);
  t.i3 = get_next_int(m);
  return t;
}

Bcs::bcs_action make_action(const std::string& name, std::vector<baf_arg> args) {
  Compile& c = Compile::get();
  const ids_entry* e = c.actions().by_symbol(name);
  if (!e) Util::parse_error(fmt::sprintf("[%s] not found in ACTION.IDS", name));
  matched_list m = verify_arg_list(name, std::move(args), e->formals);
  join_strings(c, *e, m);
  Bcs::bcs_action a;
  a.id = e->value;
  a.o2 = get_next_object(m);
  a.o3 = get_next_object(m);
  a.i1 = get_next_int(m);
  a.point = get_next_point(m);
  a.i2 = get_next_int(m);
  a.i3 = get_next_int(m);
  a.s1 = get_next_string(m);
  a.s2 = get_next_string(m);
  return a;
}

void action_override(Bcs::bcs_action& a, baf_arg actor) {
  std::vector<baf_arg> one;
  one.push_back(std::move(actor));
  matched_list m = verify_arg_list("ActionOverride", std::move(one), {actor_formal});
  a.o1 = get_next_object(m);
}

void trigger_override(std::vector<Bcs::bcs_trigger>& list, bool negated, baf_arg actor, Bcs::bcs_trigger inner) {
  Compile& c = Compile::get();
  const ids_entry* or_entry = c.triggers().by_symbol("OR");
  if (or_entry && inner.id == or_entry->value)
    Util::parse_error("OR() not allowed inside TriggerOverride() not allowed");
  if (inner.negated) Util::parse_error("inner trigger in TriggerOverride() is negated");
  std::vector<baf_arg> one;
  one.push_back(std::move(actor));
  matched_list m = verify_arg_list("TriggerOverride", std::move(one), {actor_formal});
  inner.negated = negated;
  const ids_entry* nto = c.triggers().by_symbol("NextTriggerObject");
  if (!nto) Util::parse_error("[NextTriggerObject] not found in TRIGGER.IDS for TriggerOverride; missing ToBEx?");
  Bcs::bcs_trigger t;
  t.id = nto->value;
  t.obj = get_next_object(m);
  list.push_back(std::move(t));
  list.push_back(std::move(inner));
}

}  // namespace Baf

namespace Bcs {

bcs_script parse_baf(Util::lexbuf& b) {
  Baf::Compile c(Load::the_game());
  Baf::Baf_lexer lex(b);
  return Bafparser::baf_file(lex);
}

std::vector<bcs_trigger> parse_baf_triggers(Util::lexbuf& b) {
  Baf::Compile c(Load::the_game());
  Baf::Baf_lexer lex(b);
  return Bafparser::trigger_list(lex);
}

std::vector<bcs_action> parse_baf_actions(Util::lexbuf& b) {
  Baf::Compile c(Load::the_game());
  Baf::Baf_lexer lex(b);
  return Bafparser::action_list(lex);
}

}  // namespace Bcs
