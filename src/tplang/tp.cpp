#include "tplang/tp.hpp"

#include <cstddef>
#include <memory>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>

namespace Tp {

void release(const node_base* n) noexcept {
  if (--n->refs != 0) return;
  // Destroying a node releases its children; while a loop runs here they
  // are queued for it instead of being destroyed from inside the parent's
  // destructor, so the stack stays flat whatever the depth of the tree.
  // Never destroyed, so trees held by other statics may still go at exit.
  static std::vector<const node_base*>& queue = *new std::vector<const node_base*>();
  static bool running = false;
  queue.push_back(n);
  if (running) return;
  running = true;
  while (!queue.empty()) {
    const node_base* x = queue.back();
    queue.pop_back();
    delete x;
  }
  running = false;
}

const std::string* intern_file(const std::string& name) {
  // Never destroyed: sites in trees held by statics may be read at exit.
  static std::unordered_set<std::string>& names = *new std::unordered_set<std::string>();
  return &*names.insert(name).first;
}


namespace {

// Moves the alternative at index a.index into v, which holds its first one.
// By emplace: constructing a variant by index (and so moving one) makes the
// compiler build a chain of constructors per alternative, quadratic in their
// number.
template <class V, size_t... I>
void emplace_at(V& v, Build::moved_alternative a, std::index_sequence<I...>) {
  static constexpr void (*const emplacers[])(V&, void*, bool) = {+[](V& v, void* p, bool whole) {
    using T = std::variant_alternative_t<I, V>;
    using K = typename unboxed<T>::type;
    // Else emplace goes through a temporary variant.
    static_assert(std::is_nothrow_move_constructible_v<T>);
    if constexpr (std::is_same_v<T, K>) {
      v.template emplace<I>(std::move(*static_cast<T*>(p)));
    } else if (whole) {
      v.template emplace<I>(std::move(*static_cast<T*>(p)));
    } else {
      v.template emplace<I>(T(std::move(*static_cast<K*>(p))));
    }
  }...};
  emplacers[a.index](v, a.from, a.whole);
}

template <class V>
void emplace_at(V& v, Build::moved_alternative a) {
  emplace_at(v, a, std::make_index_sequence<std::variant_size_v<V>>());
}

template <class V>
Build::moved_alternative moved_from(V& k) {
  return {k.index(), std::visit([](auto& x) -> void* { return std::addressof(x); }, k)};
}

}  // namespace

pe_str_node::pe_str_node(Build::moved_alternative a) { emplace_at(v, a); }
pe_node::pe_node(Build::moved_alternative a) { emplace_at(v, a); }
patch_node::patch_node(Build::moved_alternative a, site s) : at(s) { emplace_at(v, a); }
action_node::action_node(Build::moved_alternative a, site s) : at(s) { emplace_at(v, a); }
pe_str_node::pe_str_node(kinds k) : pe_str_node(moved_from(k)) {}
pe_node::pe_node(kinds k) : pe_node(moved_from(k)) {}
patch_node::patch_node(kinds k, site s) : patch_node(moved_from(k), s) {}
action_node::action_node(kinds k, site s) : action_node(moved_from(k), s) {}
pe_str_node::~pe_str_node() = default;
pe_node::~pe_node() = default;
patch_node::~patch_node() = default;
action_node::~action_node() = default;

tp_pe mk_pe(pe_node::kinds k) { return tp_pe(new pe_node(moved_from(k))); }
tp_pe_str mk_str(pe_str_node::kinds k) { return tp_pe_str(new pe_str_node(moved_from(k))); }
tp_patch mk_patch(patch_node::kinds k, site s) { return tp_patch(new patch_node(moved_from(k), s)); }
tp_action mk_action(action_node::kinds k, site s) { return tp_action(new action_node(moved_from(k), s)); }

tlk_string make_lse_internal(std::string male, std::string male_sound, std::string female,
                             std::string female_sound) {
  return Dc::Local_String{Tlk::lse{std::move(male), std::move(male_sound), std::move(female), std::move(female_sound)}};
}

tlk_string get_lse(const std::string& text) { return make_lse_internal(text, "", text, ""); }

tp_pe_str get_pe_string(std::string text) { return mk_str(Pestr::Lit{std::move(text)}); }

tp_pe get_pe_int(std::string text) { return mk_pe(Pe::String{get_pe_string(std::move(text))}); }

tp_pe_tlk_str get_pe_tlk_string(std::string text) { return get_pe_string(std::move(text)); }

}  // namespace Tp
