/*
 * Maps an action's backup mode to a destination and delivers finished bytes there, to disk or the
 * inlined table; the name matchers serve actions that select by pattern.
 */
#include "installer/actions/common.hpp"

#include "core/case_ins.hpp"
#include "core/context.hpp"
#include "core/files.hpp"
#include "core/names.hpp"
#include "core/regex.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "gamedata/key.hpp"
#include "script/ids.hpp"

namespace Tpaction {

// The names run crosswise: mode none, no prefix given, yields a backup, while plus is what turns
// it off.
write_form form_of(Tp::backup_mode b) {
  switch (b) {
    case Tp::backup_mode::none: return write_form::backup;
    case Tp::backup_mode::plus: return write_form::no_backup;
    case Tp::backup_mode::minus: return write_form::inlined;
  }
  return write_form::backup;
}

void write_result(Load::game& g, write_form form, const std::string& dest, std::string_view bytes) {
  Stats::time("saving files", [&] {
    if (form == write_form::inlined) {
      Util::add_inlined(dest, std::string(bytes));
      Util::log_only_modder("Defined Inlined File [%s] (length %d)\n", dest, bytes.size());
      // Leaves only the lambda, so an inlined .ids result still clears the IDS cache below.
      return;
    }
    Case_ins::Atomic_out out = Util::open_for_writing_internal(form == write_form::backup, dest, true);
    out.write(bytes);
    // The rename happens here; a write that raises never reaches it.
    out.commit();
  });
  // Values read from an IDS file before it changed must not outlive it.
  if (Names::check_suffix(dest, ".ids")) Bcs::clear_ids_map(g);
}

bool name_matches(const std::string& pattern, bool exact, const std::string& name) {
  // Despite its name, exact accepts longer names: "sw1h" matches "SW1H01.ITM", and an empty
  // pattern matches everything.
  if (exact) return Case_ins::fold(name).starts_with(Case_ins::fold(pattern));
  return Regex::string_match(Regex::compile(pattern, true), name, 0).has_value();
}

std::vector<std::string> matching_resources(Load::game& g, const std::string& pattern, bool with_override) {
  // Compiled once for the whole list, whereas name_matches compiles on each call.
  const Regex::regexp re = Regex::compile(pattern, true);
  std::vector<std::string> r;
  for (auto& n : Key::list_of_key_resources(g.key, with_override))
    if (Regex::string_match(re, n, 0)) r.push_back(std::move(n));
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace Tpaction
