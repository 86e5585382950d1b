/*
 * Answers questions about the log list and about the numbering of a script's components, and keeps
 * the stack of places the running script has reached. The log queries reduce paths to a key
 * through script_key, so one script matches under several spellings, and most of them treat a
 * temporarily uninstalled entry as still there. Number lookups go through for_each_numbered, which
 * keeps get_nth_module, numbered_modules and get_id_of_label in agreement. Frame objects push and
 * pop the place stack, whose top where() turns into text for messages.
 */
#include "installer/state/tpstate.hpp"

#include <algorithm>
#include <climits>

#include "core/case_ins.hpp"
#include "core/util.hpp"
#include "core/intlit.hpp"
#include "core/var.hpp"
#include "gamedata/key.hpp"
#include "script/dc.hpp"

namespace Tpstate {

namespace {
struct frame_data {
  Tp::site at;
  std::string what;
  bool inclusion;
};
// inclusions equals the number of stack entries whose inclusion is true, so the depth test needs
// no walk over the stack.
struct Frames {
  std::vector<frame_data> stack;
  int inclusions = 0;
};
Frames frames;

// Starts with a blank so that it can be appended to a message. The site's file pointer must not be
// null.
std::string where_of(const frame_data& f) {
  return Util::sprintf(" in [%s] %s at [%s] line %d", f.what, std::string(f.inclusion ? "included" : "called"),
                       *f.at.file, f.at.line);
}
}  // namespace

Frame::Frame(const Tp::site& at, std::string what, bool inclusion) {
  frame_data f{at, std::move(what), inclusion};
  // Checked before anything is pushed: when a constructor throws, its destructor does not run, so
  // the stack and the count must still be unchanged. Plain calls are not limited here.
  if (inclusion && frames.inclusions >= max_inclusion_depth)
    throw Failure(Util::sprintf("inclusion nested more than %d deep%s (a file that includes itself?)",
                                max_inclusion_depth, where_of(f)));
  frames.stack.push_back(std::move(f));
  if (inclusion) ++frames.inclusions;
}

// Takes off the top entry, whichever it is, so frames must end in the reverse order of their
// making, as scoped objects do.
Frame::~Frame() {
  if (frames.stack.back().inclusion) --frames.inclusions;
  frames.stack.pop_back();
}

std::string joined(const Tp::list<std::string>& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

std::string where() { return frames.stack.empty() ? std::string() : where_of(frames.stack.back()); }

namespace {

// The part of an upper-cased path after its last separator, without "SETUP-".
std::string_view script_key(const std::string& upper) {
  std::string_view s = upper;
  size_t cut = s.find_last_of("/\\");
  if (cut != std::string_view::npos) s.remove_prefix(cut + 1);
  if (s.substr(0, 6) == "SETUP-") s.remove_prefix(6);
  return s;
}

// Compares many log entries with one script: the script's key is made once.
struct script_matcher {
  // Must stay declared before key: members are initialised in this order, and key is a view into
  // this string. For the same reason a matcher is not to be copied or moved, as the new key would
  // still point into the old object.
  std::string upper;
  std::string_view key;
  explicit script_matcher(std::string_view script) : upper(Case_ins::fold(script)), key(script_key(upper)) {}
  bool operator()(const std::string& path) const {
    std::string p = Case_ins::fold(path);
    return script_key(p) == key;
  }
};

// The number is compared first, which spares folding the path for most mismatches.
bool is_entry(const Tp::log_entry& e, const script_matcher& m, int32_t n) { return e.component == n && m(e.path); }

// The component numbers of a script in list order, DESIGNATED taken into account.
template <class F>
void for_each_numbered(const Tp::tp_file& tp, F&& f) {
  // A plain component, one with DESIGNATED 10 and another plain one get 0, 10 and 11. DESIGNATED
  // stores one less because the step below adds one; of several on a component the last counts.
  // The unsigned arithmetic wraps where signed arithmetic would overflow.
  int32_t counter = -1;
  for (const auto& m : tp.module_list) {
    for (const auto& fl : m.mod_flags)
      if (auto* d = std::get_if<Tp::Mod_flag::DESIGNATED>(&fl)) counter = int32_t(uint32_t(d->number) - 1u);
    counter = int32_t(uint32_t(counter) + 1u);
    // A callback that returns true ends the walk.
    if (f(counter, m)) return;
  }
}

}  // namespace

// Folders are ignored, so scripts with the same file name in two folders count as the same one.
bool log_match(std::string_view a, std::string_view b) {
  std::string ua = Case_ins::fold(a), ub = Case_ins::fold(b);
  return script_key(ua) == script_key(ub);
}

bool any_installed(std::string_view script) {
  script_matcher m(script);
  for (const auto& e : Tp::the_log)
    if (e.status != Tp::log_status::Permanently_Uninstalled && m(e.path)) return true;
  return false;
}

// The language comes from the first matching entry in the list.
std::optional<int32_t> installed_lang_index(std::string_view script) {
  script_matcher m(script);
  for (const auto& e : Tp::the_log)
    if (e.status != Tp::log_status::Permanently_Uninstalled && m(e.path)) return e.language;
  return std::nullopt;
}

bool safe_to_handle(std::string_view script, int32_t n) {
  if (!globals.safe_exit || !already_installed(script, n)) return true;
  script_matcher m(script);
  const auto& log = Tp::the_log;
  // Walks back from the newest entry. With A and then B installed, B may be handled, but A may
  // not, since B stands after it; an entry that is only temporarily uninstalled does not block.
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    if (is_entry(*it, m, n)) return true;
    if (it->status == Tp::log_status::Installed) return false;
  }
  return true;
}

bool already_installed(std::string_view script, int32_t n) {
  script_matcher m(script);
  for (const auto& e : Tp::the_log)
    if (e.status != Tp::log_status::Permanently_Uninstalled && is_entry(e, m, n)) return true;
  return false;
}

bool temporarily_uninstalled(std::string_view script, int32_t n) {
  script_matcher m(script);
  for (const auto& e : Tp::the_log)
    if (e.status != Tp::log_status::Permanently_Uninstalled && is_entry(e, m, n))
      return e.status == Tp::log_status::Temporarily_Uninstalled;
  return false;
}

bool installed_after(std::string_view a_script, int32_t a_n, std::string_view b_script, int32_t b_n) {
  script_matcher ma(a_script), mb(b_script);
  const auto& log = Tp::the_log;
  // Stops at the first installed entry of b. If there is none, i ends at the size, the ++i below
  // passes it, and the answer is no.
  size_t i = 0;
  while (i < log.size() && !(log[i].status == Tp::log_status::Installed && is_entry(log[i], mb, b_n))) ++i;
  for (++i; i < log.size(); ++i)
    if (log[i].status == Tp::log_status::Installed && is_entry(log[i], ma, a_n)) return true;
  return false;
}

// If two components share a number, the first in the list wins. The reference leads into tp.
const Tp::tp_mod& get_nth_module(const Tp::tp_file& tp, int32_t n, bool report) {
  const Tp::tp_mod* found = nullptr;
  for_each_numbered(tp, [&](int32_t i, const Tp::tp_mod& m) {
    if (i != n) return false;
    found = &m;
    return true;
  });
  if (found) return *found;
  if (report) Util::log_or_print("%s's %dth component not found.", tp.tp_filename, n);
  throw Not_found();
}

std::unordered_map<int32_t, const Tp::tp_mod*> numbered_modules(const Tp::tp_file& tp) {
  std::unordered_map<int32_t, const Tp::tp_mod*> index(tp.module_list.size());
  for_each_numbered(tp, [&](int32_t i, const Tp::tp_mod& m) {
    // emplace keeps the first component of a number, as get_nth_module does. The pointers are
    // valid only while tp's list is unchanged.
    index.emplace(i, &m);
    return false;
  });
  return index;
}

int32_t get_last_module_index(const Tp::tp_file& tp) {
  // A component's last DESIGNATED counts, as in get_nth_module, so no
  // component's number lies beyond the bound.
  int32_t counter = 0, last = 0;
  for (const auto& m : tp.module_list) {
    std::optional<int32_t> designated;
    for (const auto& fl : m.mod_flags)
      if (auto* d = std::get_if<Tp::Mod_flag::DESIGNATED>(&fl)) designated = d->number;
    counter = designated ? *designated : int32_t(uint32_t(counter) + 1u);
    last = std::max(last, counter);
  }
  return last;
}

std::optional<int32_t> get_id_of_label(const Tp::tp_file& tp, std::string_view label) {
  std::optional<int32_t> res;
  for_each_numbered(tp, [&](int32_t i, const Tp::tp_mod& m) {
    for (const auto& fl : m.mod_flags) {
      auto* l = std::get_if<Tp::Mod_flag::LABEL>(&fl);
      if (!l || l->label != label) continue;
      // A label found on a second component turns the result into INT32_MIN. That is still a
      // value, so the "not found" warning below is not printed as well.
      if (res) {
        Util::state.component_warnings = true;
        Util::log_and_print("WARNING: Duplicate LABEL [%s] in tp2 file [%s] (components %d and %d)\n",
                            std::string(label), tp.tp_filename, i, *res);
        res = INT32_MIN;
      } else {
        res = i;
      }
      // Leaves the flags of this component, so the same label twice on one component is no
      // duplicate.
      break;
    }
    return false;
  });
  if (!res) {
    Util::state.component_warnings = true;
    Util::log_and_print("WARNING: LABEL [%s] not found in tp2 file [%s]\n", std::string(label), tp.tp_filename);
  }
  return res;
}

void clear_codes() {
  globals.macros.clear();
  globals.functions.clear();
}

int32_t get_menu_style(const Tp::list<Tp::tp_flag>& flags) {
  for (const auto& f : flags)
    if (auto* m = std::get_if<Tp::Flag::MENU_STYLE>(&f)) return Util::int32_of_literal(m->style);
  return 0;
}

// The ": " is part of the result, so it can follow a name directly; a script without a VERSION
// flag adds nothing.
std::string get_version(const Tp::list<Tp::tp_flag>& flags, Load::game& g) {
  for (const auto& f : flags)
    if (auto* v = std::get_if<Tp::Flag::VERSION>(&f)) return ": " + Dc::single_string_of_tlk_string_safe(g, v->version);
  return {};
}

std::optional<Tp::tlk_string> subcomp_group(const Tp::tp_mod& m) {
  for (const auto& f : m.mod_flags)
    if (auto* s = std::get_if<Tp::Mod_flag::SUBCOMPONENT>(&f)) return s->title;
  return std::nullopt;
}

void append_to_strings_to_print_at_exit(const std::string& text, const std::string& key) {
  auto& l = globals.strings_to_print_at_exit;
  // A key occurs once: a new text replaces the old one and goes to the front, so the list runs
  // from newest to oldest.
  std::erase_if(l, [&](const auto& p) { return p.second == key; });
  l.insert(l.begin(), {text, key});
}

std::string str_of_str_opt(const std::optional<std::string>& s) { return s ? "~" + *s + "~" : std::string(); }

std::string decompile_var(const Tp::tra_file& f) {
  // The value must hold an Auto_Tra; std::get throws std::bad_variant_access otherwise.
  return Var::get_string_special(Var::var_regexp(), std::get<Tp::Auto_Tra>(f).path);
}

}  // namespace Tpstate
