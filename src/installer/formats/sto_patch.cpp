// The store patch kinds: their fields evaluated and substituted, then the
// store edits of Sto.
#include "core/case_ins.hpp"
#include "core/exn.hpp"
#include "core/var.hpp"
#include "installer/patches/patch_entries.hpp"
#include "installer/formats/sto.hpp"
#include "installer/values/tppe.hpp"

namespace Sto_patch {

namespace {

namespace P = Tp::Patch;
namespace Pos = Tp::Patch::Position;

std::string subst(const std::string& s) { return Var::get_string(s); }

// Visitor over the patch kinds. Each store overload works out all its arguments first and assigns
// b last, so every expression sees the store bytes as they were before the edit, and a throw
// leaves them unchanged.
struct Apply {
  const Tppatch::context& c;
  std::string& b;

  int32_t eval(const Tp::tp_pe& v) const { return Tppe::eval_pe(b, c.g(), v); }

  void operator()(const P::ADD_STORE_ITEM& p) const {
    Sto::new_item n;
    n.name = Case_ins::fold(subst(p.item));
    Sto::position where;
    std::visit(
        [&](const auto& pos) {
          using T = std::decay_t<decltype(pos)>;
          // Only AT evaluates an index, and only AFTER and BEFORE read name patterns; the final
          // branch takes whatever is not AFTER as BEFORE.
          if constexpr (std::is_same_v<T, Pos::FIRST>) where.k = Sto::position::kind::first;
          else if constexpr (std::is_same_v<T, Pos::LAST>) where.k = Sto::position::kind::last;
          else if constexpr (std::is_same_v<T, Pos::AT>) {
            where.k = Sto::position::kind::at;
            where.index = eval(pos.index);
          } else {
            where.k = std::is_same_v<T, Pos::AFTER> ? Sto::position::kind::after : Sto::position::kind::before;
            where.names = subst(Tppe::eval_pe_str(pos.items));
          }
        },
        p.position);
    n.charges1 = eval(p.charge1);
    n.charges2 = eval(p.charge2);
    n.charges3 = eval(p.charge3);
    n.flags = Sto::flags_of_string(subst(p.flags));
    // An omitted supply word short-circuits to a limited stock, without a call to
    // infinite_of_string.
    n.infinite = p.infinite && Sto::infinite_of_string(subst(*p.infinite));
    // Unlimited supply stores 1 and leaves the stock expression unevaluated.
    n.stock = n.infinite ? 1 : eval(p.stock);
    b = Sto::add_store_item(b, n, p.no_plus, where, c.file);
  }
  void operator()(const P::REMOVE_STORE_ITEM& p) const {
    std::vector<std::string> names;
    // Folded to meet the upper-case names that remove_store_items takes.
    for (const auto& i : p.items) names.push_back(Case_ins::fold(subst(i)));
    b = Sto::remove_store_items(b, names, c.file);
  }
  // Overload resolution prefers the two exact overloads, so this template catches the other patch
  // kinds.
  template <typename T>
  void operator()(const T&) const {
    throw Failure("Internal Error: a patch that is no store patch reached the store entry");
  }
};

}  // namespace

void entry(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p) {
  Tp::visit_kind(Apply{c, buffer}, p.v);
}

}  // namespace Sto_patch
