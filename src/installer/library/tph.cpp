#include "installer/library/tph.hpp"

#include "core/context.hpp"
#include "core/exn.hpp"
#include "installer/actions/tpaction.hpp"

namespace Tph {

namespace {

constexpr const char* order[] = {
    "add_spell.tpa",       "mw_fix_missile_ids.tpa", "qv#pretty_print.tpp",  "kx_are_struct.tpa",
    "kx_cre_validity.tpa", "get_unique_file_name.tpa", "g_functions.tpa",    "g_macros.tpa",
    "res_of_spell_ids.tpa", "zr#addwmpare.tpa",      "qv#macros.tpa",        "qv#tob_hacks.tpa"};

}  // namespace

const std::vector<std::pair<std::string, std::string>>& texts() {
  static const std::vector<std::pair<std::string, std::string>> r = [] {
    std::vector<std::pair<std::string, std::string>> v;
    for (const char* name : order) {
      const std::string_view* text = nullptr;
      for (const auto& [n, t] : embedded())
        if (n == name) text = &t;
      // A missing file is a build fault, not a user's.
      if (!text) throw Failure(std::string("built-in library text missing: ") + name);
      v.emplace_back(name, std::string(*text));
    }
    return v;
  }();
  return r;
}

// The loop and CLEAR_CODES read the same list from the action interpreter.
const std::vector<std::string>& auto_names() { return Tpaction::auto_include_names(); }

void entry() { Util::set_builtin_inlined(texts()); }

}  // namespace Tph
