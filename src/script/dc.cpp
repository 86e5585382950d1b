/*
 * Turns text references into talk-table numbers. A reference is followed through the top
 * translation table until it ends in an index or a literal; a literal is then looked up in the
 * loaded table, next among the queued strings, and joins the queue if neither has it. The queue is
 * kept in three containers of the shared state that must agree: order, text to number, and number
 * to text. Lookups by number try the loaded table first, so next_index has to be at least that
 * table's size before anything is queued.
 */
#include "script/dc.hpp"

#include <algorithm>
#include <charconv>

#include "core/modder.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "core/var.hpp"

namespace Dc {

size_t lse_hash::operator()(const lse& s) const noexcept {
  std::hash<std::string> h;
  size_t r = h(s.male_text);
  // A literal given once holds the same text twice and two empty sounds. With plain xor those
  // pairs would cancel and every such string would hash to 0; the multiplication between steps
  // prevents that.
  for (const std::string* f : {&s.male_sound, &s.female_text, &s.female_sound})
    r = (r ^ h(*f)) * 1099511628211ull;
  return r;
}

// Only the stack and the queue are cleared; the loading game and the flags in the state keep their
// values.
void reset() {
  state.trans_stack.assign(1, trans_table(511));
  state.pending.clear();
  state.pending_index.clear();
  state.pending_text.clear();
  state.next_index = 0;
}

// ---- The translation stack ---------------------------------------------------

namespace {
// The reference points into the stack's vector, so it must not be kept across a push or pop.
trans_table& top() {
  if (state.trans_stack.empty()) throw Failure("hd");
  return state.trans_stack.back();
}
void debug(const char* text) {
  if (Util::state.debug_mode) Util::log_and_print_str(text);
}
}  // namespace

// Lookups read the top table alone, so an empty one hides all translations below it until it is
// popped.
void push_trans() {
  debug("Push_Trans()\n");
  state.trans_stack.emplace_back(511);
}

// Strings added after this go into the copy and vanish with pop_trans, leaving the table below as
// it was.
void push_copy_trans() {
  debug("Push_Copy_Trans()\n");
  if (state.trans_stack.empty())
    state.trans_stack.emplace_back(511);
  else
    state.trans_stack.push_back(state.trans_stack.back());
}

// The SETUP_TRA level decides what the new table inherits: FAIL nothing, so inherited numbers
// count as missing; WARN a copy whose entries are marked; NONE a plain copy.
void push_copy_trans_modder() {
  debug("Push_Copy_Trans_Modder(): ");
  switch (Modder::get("SETUP_TRA")) {
    case Modder::level::FAIL:
      push_trans();
      break;
    case Modder::level::WARN: {
      debug("Modder algorithm.\n");
      trans_table t = state.trans_stack.empty() ? trans_table(511) : state.trans_stack.back();
      // The mark makes the resolver warn when such an entry is used. add_trans_strings replaces
      // the whole entry and so clears it for numbers the new source defines itself.
      for (auto& [n, e] : t) e.defined_here = false;
      state.trans_stack.push_back(std::move(t));
      break;
    }
    case Modder::level::NONE:
      push_copy_trans();
      break;
  }
}

// Popping the last table is allowed and leaves the stack empty; lookups and additions then fail in
// top() until the next push.
void pop_trans() {
  debug("Pop_Trans()\n");
  if (state.trans_stack.empty()) throw Failure("tl");
  state.trans_stack.pop_back();
}

void add_trans_strings(const std::vector<std::pair<int32_t, tlk_string>>& strings) {
  trans_table& t = top();
  // A number that is already present is overwritten, so the last definition wins.
  for (const auto& [n, s] : strings) t.insert_or_assign(n, trans_entry{s, true});
}

// ---- Resolution ----------------------------------------------------------------

namespace {

int32_t number_of(const Trans_String& t) {
  if (const int32_t* n = std::get_if<int32_t>(&t.ref)) return *n;
  return Var::get_int32_extended(std::get<std::string>(t.ref));
}

void no_translation(int32_t n) { Util::log_and_print("ERROR: No translation provided for @%d\n", n); }

// Follows @N through the top table; each number is taken once, so a table
// whose entries lead back to themselves is an error, not an endless walk.
class Trans_walk {
 public:
  // The entry of n, or nullptr when the top table has none.
  const trans_entry* step(int32_t n) {
    // With @1 leading to @2 and @2 back to @1, the third step finds 1 already seen and reports "@1
    // -> @2 -> @1".
    if (std::find(seen_.begin(), seen_.end(), n) != seen_.end()) {
      std::string chain;
      for (int32_t s : seen_) chain += fmt::sprintf("@%d -> ", s);
      throw Failure(fmt::sprintf("circular translation reference %s@%d", chain, n));
    }
    seen_.push_back(n);
    const trans_table& t = top();
    auto it = t.find(n);
    return it == t.end() ? nullptr : &it->second;
  }

 private:
  std::vector<int32_t> seen_;
};

lse substituted(const lse& l) {
  return lse{Var::get_string(l.male_text), Var::get_string(l.male_sound), Var::get_string(l.female_text),
             Var::get_string(l.female_sound)};
}

Tlk::strref resolve_local(bool may_add, Load::game& g, const lse& l0) {
  // Variables are expanded before the search, so literals that differ in source but expand to the
  // same text share one number.
  lse l = substituted(l0);
  std::optional<Tlk::strref> hit = Stats::time("find local string", [&] {
    return Tlk::find_string_fast_opt(l, g.dialog, g.dialogf_ptr(), Load::dialog_search_of(g));
  });
  if (hit) return *hit;
  return Stats::time("strings to add", [&]() -> Tlk::strref {
    auto it = state.pending_index.find(l);
    if (it != state.pending_index.end()) return it->second;
    if (!may_add) throw Not_found();
    const Tlk::strref idx = state.next_index++;
    state.pending.push_back(l);
    state.pending_text.insert_or_assign(idx, l);
    // The text is moved away here, so the two copies above have to be made first.
    state.pending_index.emplace(std::move(l), idx);
    return idx;
  });
}

}  // namespace

// An index is returned as it stands, with no range check. For @5 whose entry is a literal, the
// first pass swaps in the literal and the second returns its number.
tlk_string resolve_tlk_string_internal(bool may_add, bool report_missing, Load::game& g, const tlk_string& s0) {
  Trans_walk walk;
  const tlk_string* s = &s0;
  for (;;) {
    if (std::holds_alternative<TLK_Index>(*s)) return *s;
    if (const auto* l = std::get_if<Local_String>(s)) return TLK_Index{resolve_local(may_add, g, l->text)};
    const int32_t n = number_of(std::get<Trans_String>(*s));
    const trans_entry* e = walk.step(n);
    if (!e) {
      if (report_missing) no_translation(n);
      throw Not_found();
    }
    if (!e->defined_here && Modder::get("SETUP_TRA") == Modder::level::WARN) {
      Util::set_errors(__FILE__, __LINE__);
      Util::log_and_print("WARNING: @%i taken from setup.tra.\n", n);
    }
    s = &e->value;
  }
}

tlk_string resolve_tlk_string(Load::game& g, const tlk_string& s) {
  return resolve_tlk_string_internal(true, true, g, s);
}

std::optional<tlk_string> resolve_tlk_string_opt(Load::game& g, const std::optional<tlk_string>& s) {
  if (!s) return std::nullopt;
  return resolve_tlk_string(g, *s);
}

// With no game set the reference comes back unresolved, and the caller must be ready for that.
tlk_string resolve_string_while_loading(const tlk_string& s) {
  return state.game_while_loading ? resolve_tlk_string(*state.game_while_loading, s) : s;
}

namespace {
// Follows references as the resolver does but yields text, so nothing is queued. A literal gives
// its male text without variable expansion, and on_missing either throws or supplies a substitute.
template <typename OnIndex, typename OnMissing>
std::string text_of(const tlk_string& s0, OnIndex on_index, OnMissing on_missing) {
  Trans_walk walk;
  const tlk_string* s = &s0;
  for (;;) {
    if (const auto* i = std::get_if<TLK_Index>(s)) return on_index(i->index);
    if (const auto* l = std::get_if<Local_String>(s)) return l->text.male_text;
    const int32_t n = number_of(std::get<Trans_String>(*s));
    const trans_entry* e = walk.step(n);
    if (!e) return on_missing(n);
    s = &e->value;
  }
}
}  // namespace

std::string single_string_of_tlk_string(Load::game& g, const tlk_string& s) {
  return text_of(
      s, [&](int32_t i) { return Tlk::pretty_print_q(g.dialog, i, false, false); },
      [](int32_t n) -> std::string {
        if (state.trans_errors) no_translation(n);
        throw Not_found();
      });
}

// A missing translation or an index outside the loaded table gives placeholder text instead of an
// exception; a circular reference still throws.
std::string single_string_of_tlk_string_safe(Load::game& g, const tlk_string& s) {
  return text_of(
      s,
      [&](int32_t i) {
        if (i < 0 || static_cast<size_t>(i) >= g.dialog.size()) return fmt::sprintf("<Invalid Strref %d>", i);
        return Tlk::lurmo_quotify(g.dialog[static_cast<size_t>(i)].text);
      },
      [](int32_t n) {
        no_translation(n);
        Util::log_and_print("Continuing despite error.\n");
        Util::set_errors(__FILE__, __LINE__);
        return fmt::sprintf("UNDEFINED STRING:   @%d", n);
      });
}

std::string pretty_print_no_quote(const Tlk::tlk_table& t, int64_t index, bool female, bool sound) {
  if (index >= 0 && index < static_cast<int64_t>(t.size())) return Tlk::pretty_print_q(t, index, false, sound);
  // Checked before the narrowing cast, which would otherwise turn 4294967297 into 1 and could pick
  // an unrelated queued string.
  if (index >= INT32_MIN && index <= INT32_MAX) {
    auto it = state.pending_text.find(static_cast<Tlk::strref>(index));
    if (it != state.pending_text.end()) {
      const lse& l = it->second;
      return female ? (sound ? l.female_sound : l.female_text) : (sound ? l.male_sound : l.male_text);
    }
  }
  return Tlk::pretty_print_q(t, index, false, sound);
}

// ---- SET_STRING ----------------------------------------------------------------

void set_string(Load::game& g, int32_t index, const tlk_string& s0, bool allow_index) {
  // Loaded and queued strings together: with 100 loaded and 3 queued, 0 to 102 can be set.
  const int64_t limit = static_cast<int64_t>(g.dialog.size()) + static_cast<int64_t>(state.pending.size());
  // The new (male, female) entries.
  std::pair<Tlk::tlk_entry, Tlk::tlk_entry> entries;
  {
    // The source is walked here rather than resolved, because its texts are needed and resolving
    // would queue a literal as a new string.
    Trans_walk walk;
    const tlk_string* s = &s0;
    for (;;) {
      if (const auto* ti = std::get_if<TLK_Index>(s)) {
        const int32_t i = ti->index;
        if (!allow_index) throw Failure("SET_STRING does not allow #strrefs");
        // This only logs; an index with neither a loaded nor a queued string ends in Not_found
        // below.
        if (i < 0 || i >= limit) Util::log_and_print("SET_STRING %d out of range 0 -- %d\n", i, limit);
        if (i >= 0 && static_cast<size_t>(i) < g.dialog.size()) {
          const Tlk::tlk_entry& m = g.dialog[static_cast<size_t>(i)];
          const Tlk::tlk_entry& f =
              g.dialogf && static_cast<size_t>(i) < g.dialogf->size() ? (*g.dialogf)[static_cast<size_t>(i)] : m;
          entries = {m, f};
        } else {
          auto it = state.pending_text.find(i);
          if (it == state.pending_text.end()) throw Not_found();
          entries = Tlk::lse_to_tlk_string(it->second);
        }
        break;
      }
      if (const auto* l = std::get_if<Local_String>(s)) {
        entries = Tlk::lse_to_tlk_string(l->text);
        break;
      }
      const int32_t n = number_of(std::get<Trans_String>(*s));
      const trans_entry* e = walk.step(n);
      if (!e) {
        no_translation(n);
        throw Not_found();
      }
      s = &e->value;
    }
  }
  for (Tlk::tlk_entry* e : {&entries.first, &entries.second}) {
    // Expansion comes after the source is chosen, so texts copied from another entry are expanded
    // too.
    e->text = Var::get_string(e->text);
    e->sound = Var::get_string(e->sound);
  }
  if (index < 0 || index >= limit) {
    Util::log_and_print("SET_STRING %d out of range 0 -- %d\n", index, limit);
    throw Failure("SET_STRING out of range");
  }
  const size_t at = static_cast<size_t>(index);
  if (at < g.dialog.size()) {
    Load::str_set undo{index, g.dialog[at], std::nullopt};
    if (g.dialogf && at < g.dialogf->size()) undo.female = (*g.dialogf)[at];
    else undo.female = g.dialog[at];
    // Saved before the overwrite, newest first: after A becomes B and then C, the list holds B,
    // then A, and undoing from the front ends at A.
    g.str_sets.push_front(std::move(undo));
    g.dialog[at] = std::move(entries.first);
    if (g.dialogf && at < g.dialogf->size()) {
      (*g.dialogf)[at] = std::move(entries.second);
      g.dialogf_modified = true;
    }
  } else {
    auto it = state.pending_text.find(index);
    if (it == state.pending_text.end()) throw Not_found();
    // A copy, since the entry is overwritten below while the old text is still needed to find it
    // in the index and the queue.
    const lse old = it->second;
    auto [om, of] = Tlk::lse_to_tlk_string(old);
    g.str_sets.push_front(Load::str_set{index, std::move(om), std::move(of)});
    lse now{entries.first.text, entries.first.sound, entries.second.text, entries.second.sound};
    it->second = now;
    // Erase before insert: if the new text equals the old, the other order would remove the entry
    // just written.
    state.pending_index.erase(old);
    state.pending_index.insert_or_assign(now, index);
    for (lse& q : state.pending)
      if (q == old) q = now;
  }
  g.dialog_modified = true;
}

void set_string_while_loading(int32_t index, const tlk_string& s) {
  if (!state.game_while_loading) throw Failure("cannot set strings at this point: no game loaded");
  set_string(*state.game_while_loading, index, s, true);
}

// Numbers are sorted because the table has no order of its own. Resolving queues literals the talk
// table lacks, and those get no output line.
void test_trans(const printer& p, Load::game& g) {
  const trans_table& t = top();
  std::vector<int32_t> numbers;
  numbers.reserve(t.size());
  for (const auto& [n, e] : t) numbers.push_back(n);
  std::sort(numbers.begin(), numbers.end());
  for (int32_t n : numbers) {
    const tlk_string r = resolve_tlk_string(g, t.at(n).value);
    const int32_t i = std::get<TLK_Index>(r).index;
    if (i >= 0 && static_cast<size_t>(i) < g.dialog.size()) p(fmt::sprintf("@%d is #%d\n", n, i));
  }
}

tlk_string tlk_string_of_string(const std::string& s) {
  if (!s.empty() && s[0] == '@') throw Failure("Unresolved local_string in alter_trans (internal)");
  if (!s.empty() && s[0] == '#') {
    int32_t n = 0;
    const char* b = s.data() + 1;
    const char* e = s.data() + s.size();
    auto [p, ec] = std::from_chars(b, e, n);
    // The whole rest must be a number that fits: "#12" passes, while "#", "#12x" and an
    // overflowing value fail.
    if (ec != std::errc() || p != e || b == e) throw Failure("not a string reference: " + s);
    return TLK_Index{n};
  }
  return local_string(s);
}

}  // namespace Dc
