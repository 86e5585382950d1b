#include "tplang/tp.hpp"

#include <unordered_set>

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

tlk_string make_lse_internal(std::string male, std::string male_sound, std::string female,
                             std::string female_sound) {
  return Dc::Local_String{Tlk::lse{std::move(male), std::move(male_sound), std::move(female), std::move(female_sound)}};
}

tlk_string get_lse(const std::string& text) { return make_lse_internal(text, "", text, ""); }

tp_pe_str get_pe_string(std::string text) { return mk_str(Pestr::Lit{std::move(text)}); }

tp_pe get_pe_int(std::string text) { return mk_pe(Pe::String{get_pe_string(std::move(text))}); }

tp_pe_tlk_str get_pe_tlk_string(std::string text) { return get_pe_string(std::move(text)); }

}  // namespace Tp
