/*
 * Stores the installer's variables and array elements in hash tables that keep a small stack of
 * values per key, and rewrites %name% references in texts from them. The setters wrap a plain name
 * as "%name%" before it reaches the table, while the getters take the key as it is given.
 * Functions that change a table call note first, so that var_push and var_pop can bracket a
 * function call and undo just the keys it touched. The store fills itself with the built-in
 * variables during static initialisation.
 */
#include "core/var.hpp"

#include <charconv>
#include <cstring>

#include "core/arch.hpp"
#include "core/case_ins.hpp"
#include "core/exn.hpp"
#include "core/intlit.hpp"
#include "core/util.hpp"

namespace Var {

// ---- table -----------------------------------------------------------------

const var_value* table::find(std::string_view key) const {
  auto it = map_.find(key);
  return it == map_.end() ? nullptr : &it->second.top;
}

// Must run before the change it guards, because it copies the key's whole stack as it stands. Only
// the newest save point records anything, and only the first touch counts: setting x to 1, 2 and 3
// after a save logs the value x had before the 1. A key that does not exist yet is logged with no
// stack, which tells restore to erase it.
void table::note(std::string_view key) {
  if (saves_.empty()) return;
  save_point& sp = saves_.back();
  if (sp.touched.find(key) != sp.touched.end()) return;
  sp.touched.emplace(key);
  auto it = map_.find(key);
  sp.log.push_back(undo{std::string(key), it == map_.end() ? std::nullopt : std::optional<stack>(it->second)});
}

void table::clear() {
  // With no save point open there is nothing to undo, so the walk over all keys is skipped.
  if (!saves_.empty())
    for (const auto& kv : map_) note(kv.first);
  map_.clear();
}

void table::save() { saves_.emplace_back(); }

// Save points nest. A change made under an inner save point is logged there alone; undoing the
// inner one brings the key back to its state at that save, which is what the outer log expects to
// find.
bool table::restore() {
  if (saves_.empty()) return false;
  save_point sp = std::move(saves_.back());
  saves_.pop_back();
  for (auto it = sp.log.rbegin(); it != sp.log.rend(); ++it) {
    if (it->old) map_.insert_or_assign(std::move(it->key), std::move(*it->old));
    else map_.erase(it->key);
  }
  return true;
}

// Entries hidden below the top stay as they are, so an assignment inside a function changes the
// local and leaves the outer value to reappear when the local is removed.
void table::replace(std::string_view key, var_value v) {
  note(key);
  auto it = map_.find(key);
  if (it != map_.end()) it->second.top = std::move(v);
  else map_.emplace(std::string(key), stack{std::move(v), {}});
}

void table::add(std::string_view key, var_value v) {
  note(key);
  auto it = map_.find(key);
  if (it == map_.end()) {
    map_.emplace(std::string(key), stack{std::move(v), {}});
    return;
  }
  stack& s = it->second;
  s.below.push_back(std::move(s.top));
  s.top = std::move(v);
}

// The key is looked up before note is called, so removing a missing key adds nothing to the undo
// log. The last element of below is the next newest entry and becomes the new top; when there is
// none, the key itself goes, which keeps size() a count of keys that hold a value.
void table::remove(std::string_view key) {
  auto it = map_.find(key);
  if (it == map_.end()) return;
  note(key);
  it = map_.find(key);
  stack& s = it->second;
  if (s.below.empty()) {
    map_.erase(it);
    return;
  }
  s.top = std::move(s.below.back());
  s.below.pop_back();
}

// f must not add or remove keys of this table, since that can invalidate the iteration over map_.
void table::for_each(const std::function<void(const std::string&, const var_value&)>& f) const {
  for (const auto& [k, s] : map_) {
    f(k, s.top);
    for (auto it = s.below.rbegin(); it != s.below.rend(); ++it) f(k, *it);
  }
}

// ---- store -----------------------------------------------------------------

State state;

const Regex::regexp& var_regexp() {
  static const Regex::regexp re = Regex::compile(var_pattern);
  return re;
}

namespace {

std::string percent_key(std::string_view name) {
  std::string k;
  k.reserve(name.size() + 2);
  k += '%';
  k += name;
  k += '%';
  return k;
}

void append_decimal(std::string& out, int32_t v) {
  // The longest result, "-2147483648", has 11 characters, so the buffer cannot run out. to_chars
  // writes no terminator, and r.ptr marks the end.
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

std::string decimal(int32_t v) {
  std::string s;
  append_decimal(s, v);
  return s;
}

// Appends the value of key to out; false when the key is missing.
bool append_value(std::string& out, std::string_view key) {
  const var_value* v = state.variables.find(key);
  if (!v) return false;
  if (auto* i = std::get_if<int32_t>(v)) append_decimal(out, *i);
  else out += std::get<std::string>(*v);
  return true;
}

// The same rewrite as var_subst over "%[^%]+%" with a variable lookup, by
// a direct scan: a match starts at a "%" whose next "%" is not adjacent.
std::string subst_vars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const char* base = text.data();
  const size_t n = text.size();
  size_t p = 0;
  // p is the first byte not yet copied to out, i the place where the next search starts; they
  // differ once a "%" has been passed over without a copy.
  size_t i = p;  // where to look for the opening "%"
  while (true) {
    const void* a = i < n ? std::memchr(base + i, '%', n - i) : nullptr;
    if (!a) break;
    size_t open = static_cast<const char*>(a) - base;
    const void* b = open + 1 < n ? std::memchr(base + open + 1, '%', n - open - 1) : nullptr;
    if (!b) break;  // no closing "%" anywhere: no further match
    size_t close = static_cast<const char*>(b) - base;
    // In "a%%b%" the first "%" is skipped and the second opens "%b%", so the text before the value
    // comes out as "a%".
    if (close == open + 1) {  // "%%": no match can start at open
      i = close;
      continue;
    }
    out.append(base + p, open - p);
    if (append_value(out, text.substr(open, close - open + 1))) {
      p = i = close + 1;
    } else {
      // The key is missing, so just the opening "%" is copied and its closing "%" is tried as an
      // opener. With only b set, "%a%b%" gives "%a" followed by the value of b.
      out += '%';
      p = open + 1;
      i = close;  // the closing "%" may open the next reference
    }
  }
  out.append(base + p, n - p);
  return out;
}

// The direct scan may stand in for the regular expression only when the source is the same and no
// case folding is asked for.
bool is_var_pattern(const Regex::regexp& re) {
  return re.valid() && !re.case_fold() && re.source() == var_pattern;
}

}  // namespace

void set_int32(std::string_view name, int32_t v) {
  std::string key = percent_key(name);
  if (state.debug_assign) Util::log_and_print("SET %s = %ld\n", key, long(v));
  state.variables.replace(key, v);
}

void set_int(std::string_view name, int64_t n) {
  // Going through unsigned types keeps the low 32 bits: 4294967297 is stored as 1, and 2147483648
  // as -2147483648.
  set_int32(name, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(n))));
}

void set_string(std::string_view name, std::string text) {
  std::string key = percent_key(name);
  if (state.debug_assign) Util::log_and_print("SET %s = ~%s~\n", key, text);
  state.variables.replace(key, std::move(text));
}

void add_local_int32(std::string_view name, int32_t v) {
  std::string key = percent_key(name);
  if (state.debug_assign) Util::log_and_print("SET %s = %ld\n", key, long(v));
  state.variables.add(key, v);
}

void add_local_string(std::string_view name, std::string text) {
  std::string key = percent_key(name);
  if (state.debug_assign) Util::log_and_print("LOCAL_SET %s = ~%s~\n", key, text);
  state.variables.add(key, std::move(text));
}

// Takes away the newest entry however it was set, so each call should answer one earlier
// add_local_*.
void remove_local(std::string_view name) { state.variables.remove(percent_key(name)); }

int32_t get_int32(std::string_view key) {
  const var_value* v = state.variables.find(key);
  if (!v) throw Not_found();
  if (auto* i = std::get_if<int32_t>(v)) return *i;
  return Util::int32_of_literal(std::get<std::string>(*v));
}

int32_t get_int32_extended(std::string_view text) {
  // A literal wins over a variable of the same name. The next attempt swallows its failure,
  // whether the variable is missing or its text is no number, and the error that reaches the
  // caller comes from the last attempt.
  if (auto v = Util::parse_int32_literal(text)) return *v;
  try {
    return get_int32(percent_key(text));
  } catch (const Exn&) {
  }
  try {
    return get_int32(text);
  } catch (const Exn&) {
    if (Util::state.value_error_messages)
      Util::log_and_print("ERROR: cannot convert %s or %%%s%% to an integer\n", std::string(text),
                          std::string(text));
    throw;
  }
}

std::string get_string_exact(std::string_view key) {
  const var_value* v = state.variables.find(key);
  if (!v) throw Not_found();
  if (auto* i = std::get_if<int32_t>(v)) return decimal(*i);
  return std::get<std::string>(*v);
}

std::string var_subst(const Regex::regexp& pattern, const decision& decide, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t p = 0;
  // p may equal the text's length, so that a pattern able to match nothing is still tried at the
  // very end.
  while (p <= text.size()) {
    auto m = Regex::search_forward(pattern, text, p);
    if (!m) break;
    size_t s = size_t(m->start()), e = size_t(m->end());
    out.append(text.substr(p, s - p));
    std::optional<std::string> r = decide(text.substr(s, e - s));
    if (r && e > s) {
      out += *r;
      p = e;
      continue;
    }
    if (r) out += *r;
    // No replacement, or an empty match: keep one byte and move on by one.
    if (s < text.size()) out += text[s];
    p = s + 1;
  }
  // After an empty match at the end p is one past the length, where substr would throw.
  if (p < text.size()) out.append(text.substr(p));
  return out;
}

// Other patterns go through var_subst, with the whole match as the key; a missing key gives no
// replacement, so the search goes on one byte into that match.
std::string get_string_special(const Regex::regexp& pattern, std::string_view text) {
  std::string out;
  if (is_var_pattern(pattern)) {
    out = subst_vars(text);
  } else {
    out = var_subst(
        pattern,
        [](std::string_view m) -> std::optional<std::string> {
          std::string r;
          if (append_value(r, m)) return r;
          return std::nullopt;
        },
        text);
  }
  if (state.debug_assign) Util::log_and_print("GET ~%s~ = ~%s~\n", std::string(text), out);
  return out;
}

std::string get_string(std::string_view text) {
  std::string out = subst_vars(text);
  if (state.debug_assign) Util::log_and_print("GET ~%s~ = ~%s~\n", std::string(text), out);
  return out;
}

void var_push() {
  state.variables.save();
  state.arrays.save();
}

void var_pop() {
  // Each table drops its own newest save point. var_push adds to both, so their depths stay equal
  // as long as the two are saved and restored together.
  if (!state.variables.restore() || !state.arrays.restore()) throw Failure("Var.var_pop: no saved variables");
}

void clear_var() { state.variables.clear(); }
void clear_arr() {
  state.arrays.clear();
  state.array_registry.clear();
}

std::string index_key(const std::vector<std::string>& indices) {
  std::string k;
  for (const auto& i : indices) {
    // The length prefix keeps lists apart: {"a","b"} becomes "1:a1:b", while {"ab"} becomes
    // "2:ab".
    k += std::to_string(i.size());
    k += ':';
    k += i;
  }
  return k;
}

void register_array_index(const std::string& array, std::vector<std::string> indices) {
  array_indices& a = state.array_registry[array];
  // The key is built from indices before they are moved into the list, and insert reports whether
  // the key was new.
  if (a.seen.insert(index_key(indices)).second) a.lists.push_back(std::move(indices));
}

void assoc(std::string_view name, int32_t n) { state.variables.replace(name, n); }

void all_the_assoc() {
  static const std::pair<const char*, int32_t> offsets[] = {
      {"AREA_CITY", 252}, {"AREA_DAY", 260}, {"AREA_DUNGEON", 256}, {"AREA_FOREST", 248},
      {"AREA_NIGHT", 264}, {"ATTACK1", 220}, {"ATTACK2", 224}, {"ATTACK3", 228},
      {"ATTACK4", 232}, {"BATTLE_CRY1", 200}, {"BATTLE_CRY2", 204}, {"BATTLE_CRY3", 208},
      {"BATTLE_CRY4", 212}, {"BATTLE_CRY5", 216}, {"BIO", 460}, {"BORED", 196},
      {"COMPLIMENT1", 352}, {"COMPLIMENT2", 356}, {"COMPLIMENT3", 360}, {"CRITICAL_HIT", 424},
      {"CRITICAL_MISS", 428}, {"DAMAGE", 236}, {"DESC", 84}, {"DIALOGUE_DEFAULT", 412},
      {"DIALOGUE_HOSTILE", 408}, {"DYING", 240}, {"EXISTANCE1", 444}, {"EXISTANCE2", 448},
      {"EXISTANCE3", 452}, {"EXISTANCE4", 456}, {"EXISTANCE5", 460}, {"HAPPY", 172},
      {"HURT", 244}, {"IDENTIFIED_DESC", 84}, {"INITIAL_MEETING", 164}, {"INSULT", 340},
      {"INTERACTION1", 320}, {"INTERACTION2", 324}, {"INTERACTION3", 328}, {"INTERACTION4", 332},
      {"INTERACTION5", 336}, {"INVENTORY_FULL", 436}, {"LEADER", 188}, {"MISCELLANEOUS", 384},
      {"MORALE", 168}, {"NAME1", 8}, {"NAME2", 12}, {"PICKED_POCKET", 440},
      {"REACT_TO_DIE_GENERAL", 376}, {"REACT_TO_DIE_SPECIFIC", 380},
      {"RESPONSE_TO_COMPLIMENT2", 388}, {"RESPONSE_TO_COMPLIMENT3", 392},
      {"RESPONSE_TO_INSULT1", 396}, {"RESPONSE_TO_INSULT2", 400}, {"RESPONSE_TO_INSULT3", 404},
      {"SELECT_ACTION1", 292}, {"SELECT_ACTION2", 296}, {"SELECT_ACTION3", 300},
      {"SELECT_ACTION4", 304}, {"SELECT_ACTION5", 308}, {"SELECT_ACTION6", 312},
      {"SELECT_ACTION7", 316}, {"SELECT_COMMON1", 268}, {"SELECT_COMMON2", 272},
      {"SELECT_COMMON3", 276}, {"SELECT_COMMON4", 280}, {"SELECT_COMMON5", 284},
      {"SELECT_COMMON6", 288}, {"SELECT_RARE1", 416}, {"SELECT_RARE2", 420}, {"SPECIAL1", 364},
      {"SPECIAL2", 368}, {"SPECIAL3", 372}, {"TARGET_IMMUNE", 432}, {"TIRED", 192},
      {"UNHAPPY_ANNOYED", 176}, {"UNHAPPY_BREAKING", 184}, {"UNHAPPY_SERIOUS", 180},
      {"UNIDENTIFIED_DESC", 80}, {"HIDDEN_IN_SHADOWS", 444}, {"SPELL_DISRUPTED", 448},
      {"SET_A_TRAP", 452}, {"STORE_NAME", 12}, {"SCRIPT_OVERRIDE", 584}, {"SCRIPT_CLASS", 592},
      {"SCRIPT_RACE", 600}, {"SCRIPT_GENERAL", 608}, {"SCRIPT_DEFAULT", 616}, {"DEATHVAR", 640},
      {"DIALOG", 716}, {"AREA_SCRIPT", 148}, {"SCRIPT_AREA", 148}, {"PORTRAIT_SMALL", 52},
      {"PORTRAIT_LARGE", 60}, {"DIALOG_DEFAULT", 412}, {"DIALOG_HOSTILE", 408},
      {"UNHAPPY_BREAKING_POINT", 184},
  };
  for (const auto& [name, n] : offsets) assoc(name, n);

  // The shift is done unsigned so that bit 31 is well defined. BIT4 is 16 and BIT31 is
  // -2147483648.
  for (int i = 0; i < 32; ++i)
    set_int32("BIT" + std::to_string(i), static_cast<int32_t>(uint32_t{1} << i));

  set_string("WNL", "\r\n");
  set_string("MNL", "\r");
  set_string("LNL", "\n");
  set_string("TAB", "\t");

  // A game whose folder cannot be found, or is given as ".", still gets its variable, with an
  // empty text, so scripts can test it without a missing name.
  static const char* games[] = {"bg1", "bg2", "pst", "iwd1", "iwd2"};
  for (const char* g : games) {
    const std::string name = "REGISTRY_" + Case_ins::fold(g) + "_PATH";
    std::string path;
    try {
      path = Arch::game_path_by_type(g);
    } catch (const Exn&) {
      path.clear();
    }
    if (path == ".") path.clear();
    set_string(name, std::move(path));
  }
}

namespace {
// Start-up: the store begins with the built-in variables.
[[maybe_unused]] const bool started = [] {
  // state is defined above in the same file, so it is already constructed when this initialiser
  // runs.
  all_the_assoc();
  Arch2::associate_these();
  return true;
}();
}  // namespace

}  // namespace Var

namespace Arch2 {

// Uses set_string, so a second call after the version text has been stored replaces the start-up
// values and adds no further entries.
void associate_these() {
  Var::set_string("LURMO_ARCH", Arch::arch_name());
  Var::set_string("LURMO_OS", Arch::os_name());
  Var::set_string("LURMO_VER", Util::state.version_text);
}

}  // namespace Arch2
