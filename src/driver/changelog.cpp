/*
 * Finds out which logged components touched the target files and prints the answer target by
 * target. The first pass walks the log in order, reads the record files of every component whose
 * folder is accepted, and appends a change wherever a record line names a target. The second pass
 * prints those lists in the order of the targets and copies saved backups into the output folder.
 * The two passes meet in the map of changes, whose keys come from the targets alone, so lines
 * about other files are dropped at once.
 */
#include "driver/changelog.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/names.hpp"
#include "core/util.hpp"
#include "installer/state/tplog.hpp"
#include "installer/state/tpstate.hpp"
#include "tplang/parsewrappers.hpp"

namespace Main {

namespace {

// Record lines name files as the actions wrote them, with either separator
// and any case.
std::string normal(std::string_view name) {
  std::string k = Case_ins::fold(name);
  std::replace(k.begin(), k.end(), '\\', '/');
  return k;
}

struct change {
  size_t entry;        // in the log
  std::string backup;  // the copy saved before the change; "" for none
  bool mapping;        // from MAPPINGS (else OTHER)
};

// The numbers point at modules of tp, so they are filled in only after the script has reached its
// place in the map, where later insertions do not move it.
struct script {
  Tp::tp_file tp;
  std::unordered_map<int32_t, const Tp::tp_mod*> numbers;
};

[[noreturn]] void empty_line() { throw Failure("Empty line in a MAPPINGS file."); }

}  // namespace

std::string change_log_key(std::string_view target) {
  std::string k = normal(target);
  // Suffixes can be tested in upper case because k is already folded. So chitin.key gives
  // CHITIN.KEY, scripts\a.bs gives SCRIPTS/A.BS and sword.itm gives OVERRIDE/SWORD.ITM.
  if (k.find('/') != std::string::npos || Names::check_suffix(k, ".EXE") || Names::check_suffix(k, ".KEY"))
    return k;
  return "OVERRIDE/" + k;
}

void change_log(const std::deque<std::string>& targets, Theout& out, Load::game& g,
                const Tpstate::script_reader& read_script, const Tpstate::tra_list_reader& read_tra) {
  Parsewrappers::load_log();
  const std::vector<Tp::log_entry>& log = Tp::the_log;
  std::unordered_map<std::string, std::vector<change>> changes(1000);
  // Targets that differ only in case or separator share one list, which is then printed once for
  // each of them.
  for (const auto& t : targets) changes.try_emplace(change_log_key(t));

  std::unordered_map<std::string, script> scripts(100);
  Tpstate::tra_cache tras(100);
  Tpstate::lang_tables langs;
  // Each entry's comment, made when one of its lines first matches.
  std::vector<std::optional<Tpstate::comment_parts>> comments(log.size());
  for (size_t i = 0; i < log.size(); ++i) {
    const Tp::log_entry& e = log[i];
    auto s = scripts.find(e.path);
    if (s == scripts.end()) {
      s = scripts.emplace(e.path, script{read_script(e.path), {}}).first;
      s->second.numbers = Tpstate::numbered_modules(s->second.tp);
    }
    const script& sc = s->second;
    const std::string dir = Util::sprintf("%s/%d", sc.tp.backup, e.component);
    // A refused folder costs only this component: the exit code becomes 1 and the walk goes on
    // with the next log entry.
    if (auto why = Tpstate::unsafe_component_folder(sc.tp.backup, dir)) {
      Util::log_and_print("ERROR: the records in [%s] are not used: %s\n", dir, *why);
      Util::state.exit_code = 1;
      continue;
    }
    // MAPPINGS is read first, so within one component its changes get lower numbers than those
    // from OTHER.
    for (const bool mapping : {true, false}) {
      const std::string rec = Util::sprintf("%s/%s.%d", dir, mapping ? "MAPPINGS" : "OTHER", e.component);
      if (!Util::file_exists(rec)) continue;
      const Tpstate::record_contents lines = Tpstate::read_record(
          rec, dir, mapping ? Tpstate::record_kind::mappings : Tpstate::record_kind::names, true);
      for (const Tpstate::record_line& l : lines.lines) {
        if (l.fields.empty()) empty_line();
        const std::string& name = l.fields[0];
        std::string backup = mapping && l.fields.size() > 1 ? l.fields[1] : std::string();
        // Record names get no OVERRIDE/ prefix, so a line matches a plain target only if it names
        // the override folder itself.
        auto c = changes.find(normal(name));
        if (c == changes.end()) continue;
        Util::log_and_print("%s\n", Util::format_record_line(l.fields));
        if (!comments[i]) {
          auto m = sc.numbers.find(e.component);
          // A miss goes through the lookup that reports it and fails.
          const Tp::tp_mod& mod = m != sc.numbers.end() ? *m->second : Tpstate::get_nth_module(sc.tp, e.component, true);
          comments[i] = Tpstate::comment_of(g, sc.tp, mod, e, read_tra, tras, langs);
        }
        // The entry's comment is filled in by now. The printing pass dereferences it unchecked and
        // relies on this order.
        c->second.push_back({i, std::move(backup), mapping});
      }
    }
  }

  for (const auto& t : targets) {
    // Copies are named by the base name alone, so that they stay in the
    // output folder whatever folder the target names.
    const auto [stem, ext] = Names::split(Names::basename(normal(t)));
    print_theout(out, "\n\n\nMods affecting %s:\n", Case_ins::fold(t));
    int k = 0;
    for (const change& c : changes[change_log_key(t)]) {
      const Tp::log_entry& e = log[c.entry];
      // The number k counts every change, copied or not, so a copy carries the number of its
      // printed line: the third change of sword.itm is saved as SWORD.00002.ITM.
      const bool copied = c.mapping && !c.backup.empty() && Util::file_exists(c.backup);
      if (copied)
        Util::copy_large_file(c.backup, Util::sprintf("%s/%s.%05d.%s", out.folder, stem, k, ext), "--change-log");
      const char* prefix = !c.mapping ? "/* acted upon in an indetectable manner */"
                           : copied   ? ""
                                      : "/* from game biffs */ ";
      const Tpstate::comment_parts& p = *comments[c.entry];
      print_theout(out, "%05d: %s~%s~ %d %d // %s%s%s\n", k, std::string(prefix), e.path, e.language, e.component,
                   p.group, p.name, p.version);
      ++k;
    }
  }
}

void change_log(const Options& o, Theout& out, Load::game& g) {
  if (o.change_log.empty()) return;
  change_log(o.change_log, out, g, Parsewrappers::handle_tp2_filename, Parsewrappers::get_tra_list_filename);
}

}  // namespace Main
