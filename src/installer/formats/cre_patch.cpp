// The creature patch kinds: their fields evaluated and substituted, then the
// creature edits of Cre.
#include <fmt/printf.h>

#include "core/case_ins.hpp"
#include "core/exn.hpp"
#include "core/intlit.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/formats/cre.hpp"
#include "installer/patches/patch_entries.hpp"
#include "installer/values/tppe.hpp"
#include "script/ids.hpp"

namespace Cre_patch {

namespace {

namespace P = Tp::Patch;

// Expands the variables in a patch text with the variables set at the time of the call.
std::string subst(const std::string& s) { return Var::get_string(s); }

// Substitution comes before folding, so a variable whose value is in lower case is folded as well.
// The removals in Cre expect upper-cased names.
std::vector<std::string> upper_names(const Tp::list<std::string>& names) {
  std::vector<std::string> r;
  r.reserve(names.size());
  for (const auto& n : names) r.push_back(Case_ins::fold(subst(n)));
  return r;
}

// A visitor with one overload per creature patch. Each passes a view of `b` to a Cre function that
// returns a new string, and assigns it only once that call has returned, so an edit that throws
// leaves the buffer as it was.
struct Apply {
  const Tppatch::context& c;
  std::string& b;
  Cre::family f;

  // Evaluates against the buffer as it stands, that is, before the edit being prepared is stored
  // in `b`.
  int32_t eval(const Tp::tp_pe& v) const { return Tppe::eval_pe(b, c.g(), v); }

  // The slot words stay text here because their numbers depend on the family, which add_cre_item
  // and replace_cre_item receive. `kind` serves only to name the patch when a flag word is
  // unknown.
  Cre::new_item item_of(const P::cre_item& i, const char* kind) const {
    Cre::new_item n;
    n.name = Case_ins::fold(subst(i.item));
    n.charges1 = eval(i.charge1);
    n.charges2 = eval(i.charge2);
    n.charges3 = eval(i.charge3);
    n.flags = Cre::item_flags_of_string(subst(i.flags), kind);
    n.slots = subst(i.slot);
    n.equip = i.equip;
    n.one_handed = i.twohanded;  // true unless TWOHANDED was written
    return n;
  }

  void operator()(const P::REMOVE_KNOWN_SPELLS&) const { b = Cre::remove_all(b, Cre::bulk::known_spells, c.file, f); }
  void operator()(const P::REMOVE_MEMORIZED_SPELLS&) const {
    b = Cre::remove_all(b, Cre::bulk::memorised_spells, c.file, f);
  }
  void operator()(const P::REMOVE_CRE_EFFECTS&) const { b = Cre::remove_all(b, Cre::bulk::effects, c.file, f); }
  void operator()(const P::REMOVE_CRE_ITEMS&) const { b = Cre::remove_all(b, Cre::bulk::items, c.file, f); }
  void operator()(const P::REBUILD_CRE_FILE&) const { b = Cre::rebuild(b, c.file, f); }
  void operator()(const P::ADD_KNOWN_SPELL& p) const {
    const int level = eval(p.level);
    const int type = Cre::spell_type_of_string(subst(p.type));
    b = Cre::add_known_spell(b, subst(p.spell), level, type, c.file, f);
  }
  void operator()(const P::ADD_MEMORIZED_SPELL& p) const {
    const int level = eval(p.level);
    const int count = eval(p.count);
    const std::string name = subst(p.spell);
    const std::string type = subst(p.type);
    // Works on a copy, so `b` changes only when both the memorised and the known part have
    // succeeded.
    std::string out = Cre::add_memorised_spell(b, name, level, Cre::spell_type_of_string(type), count, c.file, f);
    // The spell is made known too, as a patch of its own.
    Tppatch::process_patch2(c, out, {Tp::mk_patch(P::ADD_KNOWN_SPELL{name, p.level, type})});
    b = std::move(out);
  }
  void operator()(const P::ADD_CRE_ITEM& p) const {
    b = Cre::add_cre_item(b, item_of(p.item, "ADD_CRE_ITEM"), c.file, f);
  }
  void operator()(const P::REPLACE_CRE_ITEM& p) const {
    b = Cre::replace_cre_item(b, item_of(p.item, "REPLACE_CRE_ITEM"), c.file, f);
  }
  void operator()(const P::REMOVE_CRE_ITEM& p) const { b = Cre::remove_cre_items(b, upper_names(p.items), c.file, f); }
  void operator()(const P::REMOVE_KNOWN_SPELL& p) const {
    b = Cre::remove_known_spells(b, upper_names(p.spells), c.file, f);
  }
  void operator()(const P::REMOVE_MEMORIZED_SPELL& p) const {
    b = Cre::remove_memorised_spells(b, upper_names(p.spells), c.file, f);
  }
  // The proficiency may be a symbol of STATS or an expression. A string "89" parses as an integer
  // and goes straight to eval; another string is looked up in upper case, and when that throws the
  // whole expression is evaluated instead.
  void operator()(const P::SET_BG2_PROFICIENCY& p) const {
    const int32_t points = eval(p.stars);
    int32_t prof;
    const auto* s = std::get_if<Tp::Pe::String>(&p.proficiency->v);
    const std::string name = s ? Case_ins::fold(subst(Tppe::eval_pe_str(s->s))) : "";
    // A number is no symbol: it is not looked up.
    if (s && !Util::parse_int32_literal(name)) {
      try {
        prof = Bcs::ids_of_sym(c.g(), "STATS", name).value;
      } catch (const Exn&) {
        prof = eval(p.proficiency);
      }
    } else {
      prof = eval(p.proficiency);
    }
    if (Util::state.debug_mode) Util::log_and_print("SET_BG2_PROFICIENCY %d points in %d\n", points, prof);
    b = Cre::set_bg2_proficiency(b, prof, points, c.file, f);
  }
  // Overload resolution prefers the exact non-template overloads above, so this one takes just the
  // remaining patch kinds. It lets the visit compile for them and fails at run time.
  template <typename T>
  void operator()(const T&) const {
    throw Failure("Internal Error: a patch that is no creature patch reached the creature entry");
  }
};

}  // namespace

// The slot layout follows the loaded game's style, not the creature's signature.
void entry(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p) {
  Tp::visit_kind(Apply{c, buffer, Cre::family_of(c.g().script_style)}, p.v);
}

}  // namespace Cre_patch
