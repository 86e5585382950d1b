/*
 * Rewrites trigger lists in BAF and D sources by one active search-and-replace rule, keeping the
 * logic of negations and OR() groups. set_refactor selects the rule; baf_file and d_file then find
 * each trigger list in the text and pass it to rewrite, which parses it, runs refactor and prints
 * the result. Source outside the changed lists is copied byte for byte. The rule's replacement is
 * parsed by the same trigger parser through parse_triggers, so install_parse_triggers has to run
 * before a rule can replace anything.
 */
#include "script/refactor.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include "core/case_ins.hpp"
#include "core/context.hpp"
#include "core/exn.hpp"
#include "core/util.hpp"
#include "gamedata/tlk.hpp"

namespace Refactorbaf {

// Put in front of a trigger, this text keeps a pattern that must match from the first byte from
// finding it. It consists of name characters, so the parser keeps it and the trigger together as
// one name.
const std::string spacer = "qv#refactor_baf_must_certainly_not_match_against_me";

// Stands in until install_parse_triggers has run; a replacement attempted before that fails
// loudly.
std::function<trigger_list(std::string_view)> parse_triggers = [](std::string_view) -> trigger_list {
  throw Failure("parse_triggers not loaded");
};

void install_parse_triggers() { parse_triggers = Refactorbafparser::trigger_list; }

namespace {

struct rule {
  Regex::regexp pattern;
  std::string replacement;
  bool spacer_used = false;
};

struct Module {
  // Compiled rules by find text, replacement, case sensitivity and exactness, so selecting the
  // same request again compiles nothing.
  std::map<std::tuple<std::string, std::string, bool, bool>, rule> rules;
  // Points into rules, or is null when no rewrite is wanted. Map nodes do not move, so later
  // insertions leave it valid.
  const rule* active = nullptr;
};
Module& module() {
  static Module m;
  return m;
}

// The pattern matches the whole text when matched from its first byte.
bool matches_whole(const Regex::regexp& p, std::string_view text) {
  auto m = Regex::string_match(p, text, 0);
  return m && static_cast<size_t>(m->end()) == text.size();
}

// Splits the replacement at whitespace and joins the words again with single spaces, hiding those
// the pattern itself would match. If See(x) is searched, the replacement "!See(x) Foo()" becomes
// "!", the spacer and "See(x)", then " Foo()".
rule make_rule(const request& r) {
  rule out{r.exact ? Regex::literal(r.find, !r.case_sensitive) : Regex::compile(r.find, !r.case_sensitive), "", false};
  std::string joined;
  for (std::string_view w : Regex::split(Util::whitespace_regexp(), r.replace)) {
    if (w.empty()) continue;
    // The negation mark is set aside for the test and put back before the spacer, since the parser
    // expects it first.
    const bool bang = w[0] == '!';
    std::string_view rest = bang ? w.substr(1) : w;
    if (!joined.empty()) joined += ' ';
    if (matches_whole(out.pattern, rest)) {
      // The copies of the searched trigger in the replacement are hidden
      // from the search until the rewrite is done.
      if (bang) joined += '!';
      joined += spacer;
      joined.append(rest);
      out.spacer_used = true;
    } else {
      joined.append(w);
    }
  }
  out.replacement = std::move(joined);
  return out;
}

bool finds(const Regex::regexp& p, const refactor_element& e) {
  // A trigger that came from the replacement is never searched again; without this a rule whose
  // result matches its own pattern could recurse for ever.
  if (e.replaced) return false;
  if (e.kind == refactor_element::Or) return find(p, e.members);
  return matches_whole(p, e.text);
}

// Elements made here start with replaced unset. A trigger negated by negate_into therefore loses
// its mark, and only the spacer can hide it from another search.
refactor_element make(refactor_element::Kind k, std::string text, std::optional<std::string> obj) {
  refactor_element e;
  e.kind = k;
  e.text = std::move(text);
  e.obj = std::move(obj);
  return e;
}

refactor_element or_group(trigger_list members) {
  refactor_element e;
  e.kind = refactor_element::Or;
  e.members = std::move(members);
  return e;
}

// Carries the object of a replaced TriggerOverride to every trigger of its replacement, members of
// OR groups included. A replacement trigger with an object of its own is refused, as an element
// has room for one.
trigger_list enforce_actor(trigger_list l, const std::string& obj) {
  for (auto& e : l) {
    if (e.kind == refactor_element::Or) {
      e.members = enforce_actor(std::move(e.members), obj);
    } else {
      if (e.obj)
        throw Failure(
            "REFACTOR_*_TRIGGER tries to add TriggerOverride to a trigger that already uses TriggerOverride");
      e.obj = obj;
    }
  }
  return l;
}

void mark(trigger_list& l, bool replaced) {
  for (auto& e : l) {
    e.replaced = replaced;
    mark(e.members, replaced);
  }
}

// Rewrites the bare trigger text, without negation or object. The object is restored here, while
// the negation is left to the caller, which must invert the whole result.
trigger_list sub(const rule& r, const refactor_element& e) {
  trigger_list l = parse_triggers(Regex::global_replace(r.pattern, r.replacement, e.text));
  if (e.obj) l = enforce_actor(std::move(l), *e.obj);
  mark(l, true);
  return l;
}

// Collections that the text fills by putting entries in front are kept in
// insertion order here and read backwards.
void negate_into(const refactor_element& e, std::vector<refactor_element>& either, std::vector<refactor_element>& all) {
  // Negates one element of a conjunction. A plain trigger yields one alternative in either; an OR
  // group yields the negations of its members, which must all hold, and so the recursion swaps the
  // two collections.
  switch (e.kind) {
    case refactor_element::Trigger: either.push_back(make(refactor_element::Not_trigger, e.text, e.obj)); break;
    case refactor_element::Not_trigger: either.push_back(make(refactor_element::Trigger, e.text, e.obj)); break;
    case refactor_element::Or:
      for (auto it = e.members.rbegin(); it != e.members.rend(); ++it) negate_into(*it, all, either);
      break;
  }
}

trigger_list reversed(std::vector<refactor_element> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

// not (e1 and e2 ...) as a conjunction of OR groups.
trigger_list invert(const trigger_list& repl) {
  std::vector<refactor_element> either, all;
  for (const auto& e : repl) negate_into(e, either, all);
  const trigger_list ei = reversed(std::move(either));
  // With no OR group in the replacement, the negation is one group: a b becomes OR(!b, !a). A
  // single trigger gives a group of one, which print_t writes without OR().
  if (all.empty()) return {or_group(ei)};
  trigger_list out;  // in front, for each entry of all in collection order
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    // Each entry of all is joined with the alternatives in ei. For the replacement a OR(b, c),
    // either holds !a and all holds !c and !b, and the result is OR(!c, !a) OR(!b, !a).
    trigger_list m{*it};
    m.insert(m.end(), ei.begin(), ei.end());
    out.push_back(or_group(std::move(m)));
  }
  return reversed(std::move(out));
}

trigger_list subst_one(const rule& r, const refactor_element& e);

// Replaces the first matching member of a group and distributes the OR over the result. If m
// becomes x y, OR(a, m, b) turns into OR(a, b, y) OR(a, b, x), since both x and y must hold
// whenever neither a nor b does.
trigger_list fix_or(const rule& r, const refactor_element& g) {
  std::vector<refactor_element> others;     // front-filled
  std::vector<refactor_element> conjuncts;  // front-filled
  bool done = false;
  for (const auto& m : g.members) {
    if (m.kind == refactor_element::Or) throw Failure("Nested OR()");
    if (!done && finds(r.pattern, m)) {
      done = true;
      trigger_list repl = sub(r, m);
      if (m.kind == refactor_element::Trigger) {
        // The block goes in front: in insertion order it lands reversed.
        for (auto it = repl.rbegin(); it != repl.rend(); ++it) conjuncts.push_back(*it);
      } else {
        // A negated member turns into alternatives, which can stay in the same group: with m
        // replaced by x y, OR(a, !m) becomes OR(a, !x, !y). Only OR groups in the replacement add
        // conjuncts and so split the group.
        for (const auto& e : repl) negate_into(e, others, conjuncts);
      }
    } else {
      others.push_back(m);
    }
  }
  const trigger_list oc = reversed(std::move(others));
  trigger_list R;  // front-filled
  // Also reached when the replacement of a plain member is empty; the member is then simply
  // dropped from the group.
  if (conjuncts.empty()) {
    R.push_back(or_group(flatten_or(oc)));
  } else {
    for (auto it = conjuncts.rbegin(); it != conjuncts.rend(); ++it) {
      trigger_list l{*it};
      l.insert(l.end(), oc.begin(), oc.end());
      R.push_back(or_group(flatten_or(l)));
    }
  }
  R = reversed(std::move(R));
  // Members after the first match were copied into each new group unchanged, so every group may
  // need a pass of its own.
  if (!find(r.pattern, R)) return R;
  // One member per pass: walk R again, each result in front.
  std::vector<trigger_list> blocks;
  for (const auto& e : R) blocks.push_back(subst_one(r, e));
  trigger_list out;
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) out.insert(out.end(), it->begin(), it->end());
  return out;
}

// The result is a conjunction that takes the place of e in its list. It may be empty, one element
// or several, so callers splice it in rather than assign it.
trigger_list subst_one(const rule& r, const refactor_element& e) {
  if (!finds(r.pattern, e)) return {e};
  switch (e.kind) {
    case refactor_element::Trigger: return sub(r, e);
    case refactor_element::Not_trigger: return invert(sub(r, e));
    case refactor_element::Or: break;
  }
  return fix_or(r, e);
}

std::string without_spacer(std::string_view s) {
  std::string r;
  size_t p = 0;
  for (size_t q; (q = s.find(spacer, p)) != std::string_view::npos; p = q + spacer.size()) r.append(s, p, q - p);
  r.append(s, p);
  return r;
}

}  // namespace

void set_refactor(const std::optional<request>& r) {
  Module& m = module();
  if (!r) {
    m.active = nullptr;
    return;
  }
  auto key = std::make_tuple(r->find, r->replace, r->case_sensitive, r->exact);
  auto it = m.rules.find(key);
  // The rule is built before anything is inserted, so a pattern that fails to compile leaves the
  // map and the active rule as they were.
  if (it == m.rules.end()) it = m.rules.emplace(std::move(key), make_rule(*r)).first;
  m.active = &it->second;
}

bool is_active() { return module().active != nullptr; }

bool find(const Regex::regexp& pattern, const trigger_list& l) {
  return std::any_of(l.begin(), l.end(), [&](const refactor_element& e) { return finds(pattern, e); });
}

// Dissolves OR groups one level deep into a single member list and returns it backwards. fix_or
// passes its members in reverse, so they come out in reading order: x, b, a gives a, b, x.
trigger_list flatten_or(const trigger_list& l) {
  trigger_list out;  // front-filled, then taken unreversed
  for (const auto& e : l) {
    if (e.kind == refactor_element::Or)
      out.insert(out.end(), e.members.begin(), e.members.end());
    else
      out.push_back(e);
  }
  return reversed(std::move(out));
}

trigger_list remove_spacer(const trigger_list& l) {
  trigger_list out = l;
  for (auto& e : out) {
    if (e.kind == refactor_element::Or)
      e.members = remove_spacer(e.members);
    else
      e.text = without_spacer(e.text);
  }
  return out;
}

trigger_list refactor(const trigger_list& l) {
  const rule* r = module().active;
  if (!r) return l;
  trigger_list out;
  for (const auto& e : l) {
    trigger_list b = subst_one(*r, e);
    out.insert(out.end(), b.begin(), b.end());
  }
  // The marks serve one rewrite only. Clearing them returns the elements to the state the parser
  // gives them, so that rewrite can compare the result with its input.
  mark(out, false);
  return r->spacer_used ? remove_spacer(out) : out;
}

// An OR group without members prints nothing and one with a single member prints as that member,
// so the count written always matches the triggers that follow.
std::string print_t(const refactor_element& e) {
  switch (e.kind) {
    case refactor_element::Trigger:
      return e.obj ? fmt::sprintf("TriggerOverride(%s,%s)", *e.obj, e.text) : e.text;
    case refactor_element::Not_trigger:
      return e.obj ? fmt::sprintf("!TriggerOverride(%s,%s)", *e.obj, e.text) : "!" + e.text;
    case refactor_element::Or: break;
  }
  if (e.members.empty()) return "";
  if (e.members.size() == 1) return print_t(e.members[0]);
  return fmt::sprintf("OR(%d) ", e.members.size()) + print_tl(e.members);
}

// Each element gets a space in front: a followed by OR(b, c) prints as " a OR(2)  b c".
std::string print_tl(const trigger_list& l) {
  std::string s;
  for (const auto& e : l) {
    s += ' ';
    s += print_t(e);
  }
  return s;
}

}  // namespace Refactorbaf

namespace {

using Refactorbaf::refactor_element;
using Refactorbaf::trigger_list;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '#' ||
         c == '.' || c == '\'' || c == '-' || c == '$';
}

// The end of a comment starting at p, or p when none starts there. Block
// comments nest, as the script lexer reads them.
size_t comment_end(std::string_view t, size_t p) {
  if (t.substr(p, 2) == "//") {
    size_t e = t.find('\n', p);
    return e == std::string_view::npos ? t.size() : e;
  }
  if (t.substr(p, 2) == "/*") {
    int depth = 0;
    size_t q = p;
    while (q < t.size()) {
      if (t.substr(q, 2) == "/*") {
        ++depth;
        q += 2;
      } else if (t.substr(q, 2) == "*/") {
        q += 2;
        if (--depth == 0) return q;
      } else {
        ++q;
      }
    }
    // An unclosed block comment runs to the end of the text, so nothing behind it is read as code.
    return t.size();
  }
  return p;
}

size_t skip_blanks(std::string_view t, size_t p) {
  while (p < t.size()) {
    if (is_blank(t[p])) {
      ++p;
      continue;
    }
    size_t e = comment_end(t, p);
    if (e == p) break;
    p = e;
  }
  return p;
}

// A quoted text at p: its end and the bounds of its contents.
struct quoted {
  size_t end, from, to;
};
std::optional<quoted> string_at(std::string_view t, size_t p) {
  if (p >= t.size()) return std::nullopt;
  const char c = t[p];
  // The five-tilde form must be tried first; read as single tildes, it would begin with an empty
  // text and end too early.
  if (c == '~' && t.substr(p, 5) == "~~~~~") {
    size_t e = t.find("~~~~~", p + 5);
    if (e == std::string_view::npos) return quoted{t.size(), p + 5, t.size()};
    return quoted{e + 5, p + 5, e};
  }
  if (c == '~' || c == '"' || c == '%') {
    // The five-quote form needs no case of its own: """""Foo(A)""""" reads as two empty texts,
    // "Foo(A)" and two more empty texts, so the parentheses stay inside quotes.
    size_t e = t.find(c, p + 1);
    if (e == std::string_view::npos) return quoted{t.size(), p + 1, t.size()};
    return quoted{e + 1, p + 1, e};
  }
  return std::nullopt;
}

// The end of the token at p (a comment, a quoted text, a word or one byte).
size_t token_end(std::string_view t, size_t p) {
  size_t e = comment_end(t, p);
  if (e != p) return e;
  if (auto s = string_at(t, p)) return s->end;
  if (is_word_char(t[p])) {
    while (p < t.size() && is_word_char(t[p])) ++p;
    return p;
  }
  return p + 1;
}

// Only w is folded, so k has to be given in folded form already.
bool word_is(std::string_view w, std::string_view k, bool fold) {
  if (w.size() != k.size()) return false;
  for (size_t i = 0; i < w.size(); ++i)
    if ((fold ? Case_ins::fold(w[i]) : w[i]) != k[i]) return false;
  return true;
}

// Parse errors name the trigger text being read.
struct Context_scope {
  std::unique_ptr<Util::lexbuf> buf;
  explicit Context_scope(std::string_view text) : buf(Util::lex_init_from_string("trigger list", std::string(text))) {}
  // Runs on a parse error too, so a failed list does not leave its context on the stack.
  ~Context_scope() { Util::pop_context(); }
  Context_scope(const Context_scope&) = delete;
  Context_scope& operator=(const Context_scope&) = delete;
};

// The list rewritten by the active rule, when the rule finds something in it.
std::optional<std::string> rewrite(std::string_view list_text) {
  if (!Refactorbaf::is_active()) return std::nullopt;
  // Every trigger list is parsed while a rule is active, so a malformed list raises an error even
  // where the rule would have found nothing.
  trigger_list l = Refactorbaf::parse_triggers(list_text);
  trigger_list r = Refactorbaf::refactor(l);
  // An unchanged list gives no value, which lets the callers keep its original spacing and
  // comments. A changed list is printed anew and loses them.
  if (r == l) return std::nullopt;
  return Refactorbaf::print_tl(r);
}

}  // namespace

namespace Refactorbafparser {

Refactorbaf::trigger_list trigger_list(std::string_view t) {
  Context_scope scope(t);
  Refactorbaf::trigger_list out;
  std::optional<refactor_element> group;
  // Number of triggers the open group still expects. add sends elements into the group until this
  // reaches zero, then moves the group to the list; in OR(2) a b c, c ends up outside.
  size_t pending = 0;
  auto add = [&](refactor_element e) {
    if (!group) {
      out.push_back(std::move(e));
      return;
    }
    group->members.push_back(std::move(e));
    if (--pending == 0) {
      out.push_back(std::move(*group));
      group.reset();
    }
  };
  size_t p = skip_blanks(t, 0);
  while (p < t.size()) {
    bool neg = false;
    if (t[p] == '!') {
      neg = true;
      p = skip_blanks(t, p + 1);
    }
    const size_t n0 = p;
    while (p < t.size() && !is_blank(t[p]) && t[p] != '(' && t[p] != ')' && t[p] != '!' && comment_end(t, p) == p &&
           !string_at(t, p))
      ++p;
    if (p < t.size() && t[p] == ')') throw Failure("Wrong state");
    if (p == n0) Util::parse_error(fmt::sprintf("not a trigger: %s", std::string(t.substr(p, 20))));
    const std::string_view name = t.substr(n0, p - n0);
    // Blanks and comments between a name and its parenthesis are skipped and not kept, so "See
    // (x)" is stored as "See(x)" and matches the same pattern.
    size_t q = skip_blanks(t, p);
    std::string_view args;
    if (q < t.size() && t[q] == '(') {
      // The argument text up to the matching parenthesis; quoted texts may
      // hold parentheses.
      int depth = 0;
      size_t a = q;
      while (a < t.size()) {
        if (auto s = string_at(t, a)) {
          a = s->end;
          continue;
        }
        if (t[a] == '(') ++depth;
        if (t[a] == ')' && --depth == 0) break;
        ++a;
      }
      if (a >= t.size()) throw Failure("Wrong state");
      // The slice includes both parentheses, so empty args means that none were written, while
      // "()" still counts as arguments.
      args = t.substr(q, a + 1 - q);
      p = a + 1;
    }
    p = skip_blanks(t, p);
    if (word_is(name, "OR", true) && !args.empty()) {
      if (group) Util::parse_error("Can't nest OR()");
      if (neg) Util::parse_error("OR() cannot be negated");
      const int32_t count = Util::my_int_of_string(args.substr(1, args.size() - 2));
      if (count <= 0) {
        // A group with a count of zero or less takes no members and must not be opened, because
        // add would decrement pending below zero.
        out.push_back(refactor_element{refactor_element::Or, "", std::nullopt, {}, false});
        continue;
      }
      group = refactor_element{refactor_element::Or, "", std::nullopt, {}, false};
      pending = static_cast<size_t>(count);
      continue;
    }
    const auto kind = neg ? refactor_element::Not_trigger : refactor_element::Trigger;
    // The object and the inner trigger are stored apart, so patterns see only the trigger:
    // TriggerOverride(Myself,See(x)) gives the object Myself and the text See(x). A leading ! is
    // kept in the kind.
    if (word_is(name, "TRIGGEROVERRIDE", true) && !args.empty()) {
      const std::string_view inner = args.substr(1, args.size() - 2);
      // The first comma ends the object; later ones belong to the arguments of the inner trigger.
      const size_t comma = inner.find(',');
      if (comma == std::string_view::npos) Util::parse_error("TriggerOverride needs an object and a trigger");
      add(refactor_element{kind, std::string(inner.substr(comma + 1)), std::string(inner.substr(0, comma)), {}, false});
      continue;
    }
    std::string text(name);
    text.append(args);
    add(refactor_element{kind, std::move(text), std::nullopt, {}, false});
  }
  if (group) {
    group.reset();
    pending = 0;
    Util::parse_error("Unfinished OR()");
  }
  return out;
}

std::string baf_file(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  size_t p = 0, copied = 0;
  while (p < t.size()) {
    // Moving token by token skips quoted texts and comments whole, so an IF inside them starts no
    // list, nor does one that is part of a longer word.
    const size_t e = token_end(t, p);
    if (!word_is(t.substr(p, e - p), "IF", true)) {
      p = e;
      continue;
    }
    // The list runs to THEN, outside quoted texts and comments.
    size_t q = e, then_at = std::string_view::npos;
    while (q < t.size()) {
      const size_t qe = token_end(t, q);
      if (word_is(t.substr(q, qe - q), "THEN", true)) {
        then_at = q;
        break;
      }
      q = qe;
    }
    // Without a THEN there is no complete list, and the rest of the text is copied as it stands.
    if (then_at == std::string_view::npos) break;
    if (auto r = rewrite(t.substr(e, then_at - e))) {
      // copied marks the end of the source already written out. Only a changed list moves it, so
      // untouched stretches are copied in one piece later.
      out.append(t, copied, p - copied);
      out += "IF " + *r + " THEN";
      copied = then_at + 4;
    }
    p = then_at + 4;
  }
  out.append(t, copied);
  return out;
}

}  // namespace Refactorbafparser

namespace Refactordparser {

// Trigger lists are quoted texts here, recognised by what stands in front of them. Keywords are
// compared in upper case only, unlike in baf_file.
std::string d_file(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  size_t p = 0, copied = 0;
  // The trigger string at s (a quoted text), rewritten in place.
  auto take = [&](const quoted& s, size_t start) {
    if (auto r = rewrite(t.substr(s.from, s.to - s.from))) {
      // Copies up to the opening quote only, since lurmo_quotify supplies new quotes around the
      // rewritten list; the old closing quote is skipped through s.end.
      out.append(t, copied, start - copied);
      out += Tlk::lurmo_quotify(*r);
      copied = s.end;
    }
  };
  while (p < t.size()) {
    const size_t e = token_end(t, p);
    const std::string_view tok = t.substr(p, e - p);
    if (tok == "IF") {
      // IF [WEIGHT #n] ~trigger~
      size_t q = skip_blanks(t, e);
      // The byte after WEIGHT is checked so that a longer word beginning with it is not taken for
      // the keyword.
      if (t.substr(q, 6) == "WEIGHT" && (q + 6 >= t.size() || !is_word_char(t[q + 6]))) {
        q = skip_blanks(t, q + 6);
        if (q < t.size() && t[q] == '#') q = token_end(t, q + 1);
        q = skip_blanks(t, q);
      }
      if (auto s = string_at(t, q)) {
        take(*s, q);
        p = s->end;
        continue;
      }
    } else if (tok == "+" && !(e < t.size() && t[e] == '+')) {
      // + ~trigger~ + reply
      size_t q = skip_blanks(t, e);
      if (auto s = string_at(t, q)) {
        const size_t after = skip_blanks(t, s->end);
        // Only a second plus shows that the quoted text was a trigger. Without it the text is
        // skipped unchanged, so that ordinary text is not parsed as triggers.
        if (after < t.size() && t[after] == '+') take(*s, q);
        p = s->end;
        continue;
      }
    } else if (tok == "+") {
      p = e + 1;  // "++": a reply without a trigger
      continue;
    }
    p = e;
  }
  out.append(t, copied);
  return out;
}

}  // namespace Refactordparser
