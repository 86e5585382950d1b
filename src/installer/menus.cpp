/*
 * Decides for each component of a script whether it is installed, removed, skipped or asked about,
 * then acts on it. The decisions live in the script_context, one per entry of numbers:
 * initial_decisions fills them from the global flags and the script's own, high_level_menu and
 * group_questions rewrite them from the user's answers, and component_loop carries them out. The
 * steps build on each other in that order, since the later ones read what the earlier ones left,
 * mainly the entries still at Ask. The loop passes letters such as "Y" or "U" to handle_letter,
 * whether typed or derived from a decision.
 */
#include "installer/menus.hpp"

#include <algorithm>

#include "core/case_ins.hpp"
#include "core/intlit.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "dialogue/dcompile.hpp"
#include "installer/requirements.hpp"
#include "installer/state/tpstate.hpp"
#include "installer/values/tppe.hpp"
#include "script/dc.hpp"

namespace Tpwork {

namespace {

using D = component_decision;
using namespace Tp::Mod_flag;

template <class F>
bool has_flag(const Tp::tp_mod& m) {
  for (const auto& f : m.mod_flags)
    if (std::holds_alternative<F>(f)) return true;
  return false;
}

bool contains(const std::vector<int>& v, int32_t n) { return std::find(v.begin(), v.end(), n) != v.end(); }

// A list of component numbers asked about once per number: sorted once.
class number_set {
 public:
  template <class R>
  explicit number_set(const R& r) : v_(r.begin(), r.end()) {
    std::sort(v_.begin(), v_.end());
  }
  bool has(int32_t n) const { return std::binary_search(v_.begin(), v_.end(), n); }
  bool empty() const { return v_.empty(); }

 private:
  std::vector<int32_t> v_;
};

number_set always_ask(const Tp::tp_file& tp) {
  const auto* q = quick_menu(tp);
  return q ? number_set(q->always_ask) : number_set(std::vector<int32_t>{});
}

bool menus_suppressed() {
  const auto& f = Tp::flags;
  return f.always_yes || f.always_uninstall || f.always_reinstall || f.forced_mode;
}

std::string trans(script_context& c, int32_t n) { return get_trans(c.game, n); }
// A prompt whose %variables% are replaced.
std::string trans_subst(script_context& c, int32_t n) { return Var::get_string(get_trans(c.game, n)); }

std::string text_of(script_context& c, const Tp::tlk_string& s) {
  return Dc::single_string_of_tlk_string_safe(c.game, s);
}

// A forced SUBCOMPONENT member that meets its requirements.
bool forced_member_ok(script_context& c, const Tp::tp_mod& m) {
  return subcomp_group(m) && subcomp_forced(m) && !fails_requirements(c, m);
}

// The answer Q to a component or group question, and S or Q to the high-
// level ones: every undecided component is skipped, except forced members.
void quit_undecided(script_context& c) {
  for (size_t i = 0; i < c.numbers.size(); ++i)
    if (c.decisions[i] == D::Ask) c.decisions[i] = forced_member_ok(c, *c.numbers[i].mod) ? D::Install : D::Skip;
}

}  // namespace

const Tp::Flag::QUICK_MENU* quick_menu(const Tp::tp_file& tp) {
  for (const auto& f : tp.flags)
    if (auto* q = std::get_if<Tp::Flag::QUICK_MENU>(&f)) return q;
  return nullptr;
}

std::optional<int32_t> answer_number(std::string_view line) { return Util::parse_int32_literal(line); }

// The first rule that matches wins, so the global flags beat the script's: a number in both force
// lists is installed, and INSTALL_BY_DEFAULT counts only when neither list has entries.
component_decision initial_decision(script_context& c, int32_t n) {
  auto s = c.slot(n);
  if (!s) return D::Ask;
  const auto& f = Tp::flags;
  if (f.always_yes || contains(f.force_install_list, n)) return D::Install;
  if (f.always_uninstall || contains(f.force_uninstall_list, n)) return c.installed(n) ? D::Uninstall : D::Skip;
  if (f.always_reinstall) return c.installed(n) ? D::Install : D::Skip;
  // One entry in either list makes the rest of the script skip: with 3 alone in
  // force_install_list, 3 is Install and 4 is Skip.
  if (!f.force_install_list.empty() || !f.force_uninstall_list.empty()) return D::Skip;
  if (has_flag<INSTALL_BY_DEFAULT>(*c.numbers[*s].mod)) return D::Install;
  if (const auto* q = quick_menu(c.tp))
    return n == 0 ? D::Install : std::find(q->always_ask.begin(), q->always_ask.end(), n) != q->always_ask.end() ? D::Ask : D::Skip;
  return D::Ask;
}

void initial_decisions(script_context& c) {
  for (size_t i = 0; i < c.numbers.size(); ++i) c.decisions[i] = initial_decision(c, c.numbers[i].n);
}

// a and b are the decisions for installed and absent components, cc and d the same pair for
// ALWAYS_ASK numbers. INSTALL_BY_DEFAULT overrides all four unless cc is Uninstall, which is how a
// caller asks for a full removal.
void set_state(script_context& c, D a, D b, D cc, D d) {
  const number_set ask = always_ask(c.tp);
  for (size_t i = 0; i < c.numbers.size(); ++i) {
    const int32_t n = c.numbers[i].n;
    if (has_flag<INSTALL_BY_DEFAULT>(*c.numbers[i].mod) && cc != D::Uninstall)
      c.decisions[i] = D::Install;
    else if (ask.has(n))
      c.decisions[i] = c.installed(n) ? cc : d;
    else
      c.decisions[i] = c.installed(n) ? a : b;
  }
}

bool selection_matches(script_context& c, const Tp::Flag::QUICK_MENU& q, const Tp::menu_entry& sel) {
  // Only selected and installed numbers can break the match: every other
  // number is neither installed nor selected.
  const number_set ask(q.always_ask), chosen(sel.components);
  // Checked before any comparison, so the contradiction is reported even when nothing is
  // installed.
  for (int32_t n : sel.components)
    if (ask.has(n)) throw Failure(Util::sprintf("Component %d is both in ALWAYS_ASK and QUICK_MENU", n));
  bool match = true;
  for (int32_t n : sel.components)
    if (n > 0 && n <= c.last && !c.installed(n)) match = false;
  if (!match) return false;
  // Installed numbers outside the selection spoil the match, except component 0 and the ALWAYS_ASK
  // ones. With selection 1 2, ALWAYS_ASK 5 and c.last at 5 or more, installed 0 1 2 5 matches and
  // 0 1 2 3 does not.
  for (int32_t n : c.log.installed_numbers())
    if (n > 0 && n <= c.last && !ask.has(n) && !chosen.has(n)) return false;
  return true;
}

namespace {

void print_item_count(script_context& c) {
  Util::log_and_print("\n%s %d %s", trans_subst(c, -1000), c.item_count, trans(c, -1001));
}

void quick_menu_question(script_context& c, const Tp::Flag::QUICK_MENU& q) {
  print_item_count(c);
  auto set0 = [&](D d) {
    if (c.has_component(0)) c.decision(0) = d;
  };
  for (;;) {
    Util::log_and_print("\n%s\n", trans(c, c.anything_installed ? -1039 : -1038));
    int k = 1;
    for (const Tp::menu_entry& sel : q.menus) {
      Util::log_and_print("%2d] %s%s\n", k++, text_of(c, sel.title),
                          selection_matches(c, q, sel) ? trans(c, -1027) : std::string());
    }
    const std::string a = read_answer();
    if (a == "A") {
      set_state(c, D::Ask, D::Ask, D::Ask, D::Ask);
      set0(D::Install);
      return;
    }
    if (a == "R" && c.anything_installed) {
      set_state(c, D::Install, D::Skip, D::Install, D::Skip);
      set0(D::Install);
      return;
    }
    if (a == "S") {
      // INSTALL_BY_DEFAULT components still come out as Install here, since cc is Skip and not
      // Uninstall.
      set_state(c, D::Skip, D::Skip, D::Skip, D::Skip);
      return;
    }
    if (a == "U" && c.anything_installed) {
      set_state(c, D::Uninstall, D::Skip, D::Uninstall, D::Skip);
      set0(D::Uninstall);
      return;
    }
    auto k2 = answer_number(a);
    if (k2 && *k2 >= 1 && size_t(*k2) <= q.menus.size()) {
      const Tp::menu_entry& sel = q.menus[size_t(*k2 - 1)];
      c.selection_chosen = true;
      // Installed components outside the selection are removed and ALWAYS_ASK ones are asked
      // about. Component 0 and the selected numbers are set to Install afterwards, so this call
      // must come first. selection_chosen, set above, later limits group_questions to the
      // ALWAYS_ASK numbers.
      set_state(c, D::Uninstall, D::Skip, D::Ask, D::Ask);
      set0(D::Install);
      Util::log_and_print("Installing selection %s\n", text_of(c, sel.title));
      for (int32_t n : sel.components)
        if (c.has_component(n)) c.decision(n) = D::Install;
      return;
    }
  }
}

bool script_has_group(const script_context& c) {
  for (const auto& x : c.numbers)
    if (has_flag<GROUP>(*x.mod)) return true;
  return false;
}

bool script_has_flag_ask_every(const Tp::tp_file& tp) {
  for (const auto& f : tp.flags)
    if (std::holds_alternative<Tp::Flag::ASK_EVERY_COMPONENT>(f)) return true;
  return false;
}

// The two high-level questions share their answers; `installed_side` says
// whether the question is about components already installed (true) or not
// yet installed (false). "I"/"R" install every component on that side.
void install_side(script_context& c, bool installed_side) {
  // Subcomponent members go to Ask whichever side is asked about, since the user picks among them;
  // other components not on this side keep their decisions.
  for (size_t i = 0; i < c.numbers.size(); ++i) {
    const Tp::tp_mod& m = *c.numbers[i].mod;
    if (subcomp_group(m))
      c.decisions[i] = D::Ask;
    else if (c.installed(c.numbers[i].n) == installed_side)
      c.decisions[i] = D::Install;
  }
}

// "S"/"Q": skip every undecided component on that side, install forced ones.
void skip_side(script_context& c, bool installed_side) {
  for (size_t i = 0; i < c.numbers.size(); ++i) {
    if (c.decisions[i] != D::Ask) continue;
    const Tp::tp_mod& m = *c.numbers[i].mod;
    const bool inst = c.installed(c.numbers[i].n);
    // An absent forced member that meets its requirements is installed whichever side is asked
    // about. For other group members the side is that of the whole group, so one installed member
    // puts the absent ones on the installed side too.
    if (forced_member_ok(c, m) && !inst)
      c.decisions[i] = D::Install;
    else if (const Tp::tlk_string* g = subcomp_group(m)) {
      if (any_member_of_subcomp_group_installed(c, *g) == installed_side) c.decisions[i] = D::Skip;
    } else if (inst == installed_side)
      c.decisions[i] = D::Skip;
  }
}

void side_question(script_context& c, bool installed_side) {
  for (;;) {
    Util::log_and_print("\n%s", trans(c, installed_side ? -1003 : -1002));
    const std::string a = read_answer();
    if (a == "A") return;
    if (a == "I" || a == "R") {
      install_side(c, installed_side);
      return;
    }
    if (installed_side && a == "U") {
      // The order of the two passes matters: the first skips whole groups that have an installed
      // member, the second overwrites the installed ones with Uninstall. A group with 4 installed
      // and 5 absent ends as 4 Uninstall, 5 Skip.
      for (size_t i = 0; i < c.numbers.size(); ++i) {
        const Tp::tlk_string* g = subcomp_group(*c.numbers[i].mod);
        if (g && any_member_of_subcomp_group_installed(c, *g)) c.decisions[i] = D::Skip;
      }
      for (size_t i = 0; i < c.numbers.size(); ++i)
        if (c.installed(c.numbers[i].n)) c.decisions[i] = D::Uninstall;
      return;
    }
    if (a == "S" || a == "Q") {
      skip_side(c, installed_side);
      return;
    }
    if (a == "X") {
      c.search_mode = true;
      return;
    }
  }
}

}  // namespace

void high_level_menu(script_context& c) {
  if (menus_suppressed()) return;
  if (const auto* q = quick_menu(c.tp)) {
    quick_menu_question(c, *q);
    return;
  }
  // The general questions come only with five or more items, and not when GROUP flags or an
  // ask-every setting call for finer questions.
  if (c.item_count <= 4 || script_has_group(c) || Tp::flags.ask_every || script_has_flag_ask_every(c.tp)) return;
  print_item_count(c);
  if (c.anything_not_installed) side_question(c, false);
  if (c.anything_installed) side_question(c, true);
}

namespace {

struct group_item {
  Tp::tlk_string name;
  std::vector<Tp::tp_pe> preds;  // script order
};

// The GROUP names ordered by the last component whose first GROUP flag
// names them, each with the predicates of every GROUP flag of that name.
std::vector<group_item> group_list(script_context& c) {
  std::vector<group_item> all;
  auto find = [&](const Tp::tlk_string& n) -> group_item* {
    for (auto& g : all)
      if (g.name == n) return &g;
    return nullptr;
  };
  for (const Tp::tp_mod& m : c.tp.module_list)
    for (const auto& f : m.mod_flags)
      if (auto* g = std::get_if<GROUP>(&f)) {
        if (auto* it = find(g->name))
          it->preds.push_back(g->cond);
        else
          all.push_back({g->name, {g->cond}});
      }
  std::vector<group_item> order;
  const auto& mods = c.tp.module_list;
  // Walking backwards and inserting at the front gives the order: components whose first groups
  // are A, B, A build "A", then "B A", then find A already seen. A name that is nowhere a
  // component's first GROUP never enters the list, so it is never asked about.
  for (size_t i = mods.size(); i-- > 0;) {
    for (const auto& f : mods[i].mod_flags) {
      auto* g = std::get_if<GROUP>(&f);
      if (!g) continue;
      bool seen = false;
      for (const auto& o : order) seen = seen || o.name == g->name;
      if (!seen) order.insert(order.begin(), *find(g->name));
      break;
    }
  }
  return order;
}

bool has_group_named(const Tp::tp_mod& m, const Tp::tlk_string& name) {
  for (const auto& f : m.mod_flags)
    if (auto* g = std::get_if<GROUP>(&f); g && g->name == name) return true;
  return false;
}

bool group_predicate(script_context& c, const group_item& g) {
  struct restore {
    bool old = Dc::state.trans_errors;
    ~restore() { Dc::state.trans_errors = true; }
  } r;
  Dc::state.trans_errors = false;
  try {
    // One true predicate is enough, so a group is closed only when all of its predicates evaluate
    // to false.
    for (const auto& p : g.preds)
      if (Tppe::is_true(Tppe::eval_pe("", c.game, p))) return true;
    return false;
  } catch (const Exn&) {
    return true;  // a predicate that cannot be evaluated does not hide its group
  }
}

}  // namespace

// Undecided GROUP components are first set to Skip, and a Y sets those of that group back to Ask.
// An N or a closed group therefore needs no further work to leave them skipped, and components
// already at Install or Uninstall are not touched.
void group_questions(script_context& c) {
  if (menus_suppressed() || !script_has_group(c)) return;
  const number_set ask = always_ask(c.tp);
  auto eligible = [&](size_t i) { return !c.selection_chosen || ask.has(c.numbers[i].n); };
  bool any = false;
  for (size_t i = 0; i < c.numbers.size(); ++i)
    if (c.decisions[i] == D::Ask && has_flag<GROUP>(*c.numbers[i].mod) && eligible(i)) {
      c.decisions[i] = D::Skip;
      any = true;
    }
  if (!any) return;
  for (const group_item& g : group_list(c)) {
    const std::string name = text_of(c, g.name);
    // Evaluated afresh for each group. A component naming groups A and B returns to Ask on a Y to
    // A and no longer waits for B; if it was B's only one, B gets the notice below instead of a
    // question.
    auto waiting = [&](size_t i) {
      return c.decisions[i] == D::Skip && has_group_named(*c.numbers[i].mod, g.name) && eligible(i);
    };
    bool some = false;
    for (size_t i = 0; i < c.numbers.size() && !some; ++i) some = waiting(i);
    if (!group_predicate(c, g) || !some) {
      Util::log_and_print("\n%s%s%s\n", trans(c, -1036), name, trans(c, -1037));
      continue;
    }
    for (;;) {
      Util::log_and_print("\n%s%s%s", trans_subst(c, -1028), name, trans(c, -1029));
      const std::string a = read_answer();
      if (a == "N") {
        c.enabled_groups.emplace_back(g.name, false);
        break;
      }
      if (a == "Y") {
        for (size_t i = 0; i < c.numbers.size(); ++i)
          if (waiting(i)) c.decisions[i] = D::Ask;
        c.enabled_groups.emplace_back(g.name, true);
        break;
      }
    }
  }
}

namespace {

// Asks about one component until it is handled.
void ask_about_module(script_context& c, int32_t n, const Tp::tp_mod& m, const std::string& name, bool auto_a,
                      bool auto_b) {
  bool answered = false;
  // Nothing in this function sets answered to true: handle_letter or with_error_handler has to, or
  // the decision must turn to Skip, for the loop to end.
  while (!answered && c.decision(n) != D::Skip) {
    with_error_handler(c, auto_a, auto_b, answered, name, [&] {
      const bool inst = c.installed(n), temp = c.temporarily_uninstalled(n);
      Util::log_and_print("\n%s%s%s", trans(c, -1006), name, trans(c, inst ? -1007 : -1008));
      if (!Tpstate::safe_to_handle(c.script, n)) Util::log_and_print("\nBecause of --safe-exit, only [N] and [Q] are acceptable. ");
      const std::string a = read_answer();
      handle_letter(c, a, inst, temp, name, m, answered, n);
      Dc::clear_state();
    });
  }
}

bool asked(const script_context& c, const Tp::tlk_string& g) {
  return std::find(c.asked_groups.begin(), c.asked_groups.end(), g) != c.asked_groups.end();
}

void ask_about_module_with_subcomp(script_context& c, const Tp::tlk_string& g, const std::string& gname,
                                   bool auto_a, bool auto_b) {
  if (asked(c, g)) {
    Util::log_or_print("Already Asked About [%s]\n", gname);
    return;
  }
  // Recorded before the question, so later members of the group that reach this function return at
  // the top.
  c.asked_groups.push_back(g);
  const bool any_inst = any_member_of_subcomp_group_installed(c, g);
  std::vector<size_t> members;
  for (size_t i = 0; i < c.numbers.size(); ++i) {
    const Tp::tlk_string* mg = subcomp_group(*c.numbers[i].mod);
    if (mg && *mg == g) members.push_back(i);
  }
  bool answered = false;
  // Looks up the installed state at each call, because one answer can send several letters and the
  // earlier ones may change it.
  auto letter = [&](size_t i, const std::string& a) {
    const int32_t n = c.numbers[i].n;
    const Tp::tp_mod& m = *c.numbers[i].mod;
    handle_letter(c, a, c.installed(n), c.temporarily_uninstalled(n), c.name_of(m), m, answered, n);
  };
  while (!answered) {
    bool read = false;
    with_error_handler(c, auto_a, auto_b, answered, gname, [&] {
      bool removed = false, forced = false, offerable = false;
      for (size_t i : members) {
        const Tp::tp_mod& m = *c.numbers[i].mod;
        const int32_t n = c.numbers[i].n;
        // Only an installed member that fails both its requirements and its predicate is removed
        // here; it then counts neither for forced nor for offerable.
        if (fails_requirements(c, m) && !subcomp_predicate(c, m) && c.installed(n)) {
          Util::log_and_print("Uninstalling the component %s because its predicate is no longer true.\n",
                              c.name_of(m));
          letter(i, "U");
          removed = true;
        } else {
          forced = forced || subcomp_forced(m);
          offerable = offerable || subcomp_predicate(c, m) || !fails_requirements(c, m);
        }
      }
      if (!offerable) {
        answered = true;
        return;
      }
      // any_inst was taken before the removals above, so a removal switches to the prompt used
      // when nothing in the group is installed.
      const bool inst_prompt = any_inst && !removed;
      const int32_t prompt = inst_prompt ? (forced ? -1031 : -1025) : (forced ? -1030 : -1026);
      Util::log_and_print("\n%s%s%s\n", trans(c, -1006), gname, trans(c, prompt));
      std::vector<size_t> choices, installed_listed;
      bool note = false;
      for (size_t i : members) {
        const Tp::tp_mod& m = *c.numbers[i].mod;
        const int32_t n = c.numbers[i].n;
        if (!subcomp_predicate(c, m) || fails_requirements(c, m)) continue;
        // The number shown is the position in choices, not the component number: with members 10,
        // 11 and 12 and 11 ruled out, the answer 2 means choices[1], component 12.
        choices.push_back(i);
        const bool inst = c.installed(n);
        Util::log_and_print("%2d] %s", int(choices.size()), c.name_of(m));
        if (inst) {
          Util::log_and_print("%s\n", trans(c, -1027));
          installed_listed.push_back(i);
        } else {
          Util::log_and_print("\n");
        }
        if (!Tpstate::safe_to_handle(c.script, n)) note = true;
      }
      if (note) Util::log_and_print("Because of --safe-exit, only [N] and [Q] are acceptable.\n");
      std::string a = read_answer();
      read = true;
      std::optional<size_t> inst_member;
      if (!installed_listed.empty()) inst_member = installed_listed.back();
      // N would leave a temporarily removed member out, so it is turned into R, which acts on that
      // member.
      if (inst_member && c.temporarily_uninstalled(c.numbers[*inst_member].n) && a == "N") a = "R";
      // N is refused only for a forced group shown with the not-installed prompt: it then matches
      // no test below and the question returns.
      if (a == "N" && (inst_prompt || !forced)) {
        answered = true;
        return;
      }
      if (a == "Q") {
        quit_undecided(c);
        answered = true;
        return;
      }
      // A forced group cannot be emptied with U. With note set, anything but N and the Q handled
      // above asks again.
      if ((a == "U" && forced) || (note && a != "N")) {
        answered = false;
        return;
      }
      if (a == "R" || a == "U") {
        if (inst_member) {
          letter(*inst_member, a);
          answered = true;
        }
        return;
      }
      auto k = answer_number(a);
      if (k && *k >= 1 && size_t(*k) <= choices.size()) {
        const size_t i = choices[size_t(*k - 1)];
        // Choosing the installed member sends it "I". Otherwise the installed members are removed,
        // last listed first, before the new one goes in, so that they are not in place together:
        // with 10 installed as choice 1 and 12 as choice 2, the answer 2 sends U for 10, then Y
        // for 12.
        if (c.installed(c.numbers[i].n)) {
          letter(i, "I");
        } else {
          Util::log_or_print("Uninstalling All Other Subcomponents of [%s]\n", gname);
          for (auto it = installed_listed.rbegin(); it != installed_listed.rend(); ++it) letter(*it, "U");
          Util::log_or_print("Done Uninstalling All Other Subcomponents of [%s]\n", gname);
          letter(i, "Y");
        }
        answered = true;
      }
    });
    // A failure before the question would come back on every turn.
    if (!read) answered = true;
  }
}

// Components in script order with their numbers.
template <class F>
void for_each_component(const Tp::tp_file& tp, F&& f) {
  // DESIGNATED sets the counter and later components count on from it: no flag, DESIGNATED 10, no
  // flag gives 0, 10, 11.
  int32_t counter = -1;
  for (const Tp::tp_mod& m : tp.module_list) {
    // The sum is done unsigned, so a DESIGNATED number at the int32 maximum wraps instead of
    // overflowing a signed value.
    counter = int32_t(uint32_t(counter) + 1u);
    for (const auto& fl : m.mod_flags)
      if (auto* d = std::get_if<DESIGNATED>(&fl)) counter = d->number;
    f(counter, m);
  }
}

void original_menu_style(script_context& c) {
  const bool yes = Tp::flags.always_yes, forced = Tp::flags.forced_mode;
  for_each_component(c.tp, [&](int32_t n, const Tp::tp_mod& m) {
    // A reference into the decisions, so a Q given at an earlier subcomponent question, which
    // rewrites the Ask entries through quit_undecided, is seen here.
    D& d = c.decision(n);
    if (has_flag<INSTALL_BY_DEFAULT>(m) && d == D::Ask) d = D::Install;
    const std::string name = c.name_of(m);
    bool answered = false;
    // A check that fails (a predicate the game cannot answer) is this
    // component's error, not the run's.
    with_error_handler(c, yes, forced, answered, name, [&] { component_checks(c, m, c.installed(n), name, d); });
    if (answered) return;
    Dc::clear_state();
    switch (d) {
      case D::Install:
        with_error_handler(c, yes, forced, answered, name, [&] {
          handle_letter(c, "Y", c.installed(n), c.temporarily_uninstalled(n), name, m, answered, n);
        });
        break;
      case D::Uninstall:
        with_error_handler(c, yes, forced, answered, name, [&] {
          handle_letter(c, "U", c.installed(n), c.temporarily_uninstalled(n), name, m, answered, n);
        });
        break;
      case D::Skip:
        // Putting back a temporarily removed component is not optional: a
        // failure here ends the run.
        if (c.temporarily_uninstalled(n)) handle_letter(c, "I", true, true, name, m, answered, n);
        // Skipping one member marks the whole group as asked, so a later member still at Ask is
        // only logged, not offered.
        if (const Tp::tlk_string* g = subcomp_group(m); g && !asked(c, *g)) c.asked_groups.push_back(*g);
        break;
      case D::Ask:
        if (const Tp::tlk_string* g = subcomp_group(m))
          ask_about_module_with_subcomp(c, *g, text_of(c, *g), yes, forced);
        else
          ask_about_module(c, n, m, name, yes, forced);
        break;
    }
  });
}

void search_loop(script_context& c) {
  for (;;) {
    Util::log_and_print("\n%s", trans(c, -1009));
    const std::string typed = read_answer();
    // Apart from an exception, an empty line is the only way out of the loop.
    if (typed.empty()) return;
    for_each_component(c.tp, [&](int32_t n, const Tp::tp_mod& m) {
      const std::string name = c.name_of(m);
      // The typed text is looked for anywhere in the folded name, so one word can match several
      // components. Each match is asked about in script order unless its decision is Skip, and
      // subcomponent members are asked about singly.
      if (Case_ins::fold(name).find(typed) == std::string::npos) return;
      if (c.decision(n) == D::Skip) return;
      ask_about_module(c, n, m, name, false, false);
    });
  }
}

}  // namespace

void component_loop(script_context& c) {
  if (c.search_mode)
    search_loop(c);
  else
    original_menu_style(c);
}

}  // namespace Tpwork
