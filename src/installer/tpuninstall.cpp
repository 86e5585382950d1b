#include "installer/tpuninstall.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/arch.hpp"
#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/regex.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/mymarshal.hpp"
#include "installer/state/tplog.hpp"
#include "installer/state/tpstate.hpp"
#include "installer/values/tppe.hpp"
#include "tplang/parsewrappers.hpp"
#include "tplang/tparser.hpp"

namespace Tpuninstall {

namespace {

using Tp::log_status;

const Regex::regexp& tp2_name_re() {
  static const Regex::regexp re = Regex::compile_case_fold(".*[-/]\\([^-/]*\\)\\.tp2$");
  return re;
}

// The part of a script path after its last "-" or "/" and before ".tp2".
std::string tp2_base_name(const std::string& path) {
  if (auto m = Regex::string_match(tp2_name_re(), path)) return std::string(m->group(1));
  return path;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

std::string sentinel_of(const std::string& script, int32_t n) {
  return Util::sprintf("override/spell.ids.%s.%d.marker", lower(tp2_base_name(script)), n);
}

std::string component_dir(const Tp::tp_file& tp, int32_t n) { return tp.backup + "/" + std::to_string(n); }
std::string record(const std::string& dir, const char* kind, int32_t n) {
  return Util::sprintf("%s/%s.%d", dir, kind, n);
}

void unlink_if_there(const std::string& name) { (void)Case_ins::unlink_if_exists(name); }

bool folder_empty(const std::string& dir) {
  try {
    return Case_ins::is_empty_dir(dir);
  } catch (const Exn&) {
    return false;
  }
}

// After a whole undo: what is left in the component folder besides the
// answers (kept for a re-install) are copies whose record was never written
// (the write they prepared did not happen). Records set aside from an
// interrupted install keep theirs.
void drop_unrecorded_copies(const std::string& dir, int32_t n) {
  std::vector<std::string> names;
  try {
    names = Case_ins::list_dir(dir, true);
  } catch (const Exn&) {
    return;
  }
  for (const auto& f : names)
    if (f.find(".interrupted-") != std::string::npos) return;
  const std::string keep[] = {Util::sprintf("ARGS.%d", n), Util::sprintf("READLN.%d", n)};
  for (const auto& f : names) {
    const std::string up = Case_ins::fold(f);
    bool kept = false;
    for (const auto& k : keep) kept = kept || up == k || up == k + ".TEXT";
    if (!kept && !Util::is_directory(dir + "/" + f)) Case_ins::unlink(dir + "/" + f);
  }
}

// The component folder, then the backup root, when nothing is left in them.
void remove_folders_if_empty(const std::string& root, const std::string& dir) {
  if (!Util::is_directory(dir)) return;
  Case_ins::remove_stale_temps(dir);
  if (folder_empty(dir)) Util::my_rmdir(dir);
  // While the component folder stays, the root holds it.
  if (!Util::is_directory(dir) && Util::is_directory(root) && folder_empty(root)) Util::my_rmdir(root);
}

void delete_answers(const std::string& dir, int32_t n) {
  for (const char* k : {"READLN", "ARGS"}) {
    const std::string r = record(dir, k, n);
    unlink_if_there(r);
    unlink_if_there(r + ".TEXT");
  }
}

void reload_key(Load::game& g) {
  const std::string name = Load::find_file_in_path(".", "^chitin.key$");
  g.key = Key::load_key(name, Util::load_file(name));
  Load::close_archives(g);
}

bool is_spell_ids(const std::string& path) {
  const std::string up = Case_ins::fold(path);
  return up == "OVERRIDE/SPELL.IDS" || up == "OVERRIDE\\SPELL.IDS";
}

void set_script_vars(const Tp::tp_file& tp, const std::string& lang_dir, int32_t n) {
  Var::set_string("TP2_AUTHOR", tp.author);
  Var::set_string("LANGUAGE", lang_dir);
  Var::set_string("TP2_FILE_NAME", tp.tp_filename);
  Var::set_string("TP2_BASE_NAME", tp2_base_name(tp.tp_filename));
  Var::set_int32("COMPONENT_NUMBER", n);
}

std::string lang_dir_of(const Tp::tp_file& tp, int32_t l) {
  if (l < 0 || static_cast<size_t>(l) >= tp.languages.size()) return {};
  return tp.languages[static_cast<size_t>(l)].lang_dir_name;
}

// The old entries of replaced strings put back in the game's talk tables,
// most recent change first.
void put_back_strings(Load::game& g, const std::deque<Load::str_set>& triples) {
  for (const auto& t : triples) {
    if (t.ref < 0 || static_cast<size_t>(t.ref) >= g.dialog.size()) {
      Util::log_only("WARNING: Cannot uninstall STRING_SET #%d, out of range 0 -- %d\n", t.ref, g.dialog.size());
      continue;
    }
    const size_t i = static_cast<size_t>(t.ref);
    g.dialog[i] = t.male;
    g.dialog_modified = true;
    if (g.dialogf && i < g.dialogf->size()) {
      (*g.dialogf)[i] = t.female ? *t.female : t.male;
      g.dialogf_modified = true;
    }
  }
  g.dialog_search.reset();
}

// ---- The steps -------------------------------------------------------------------

using Tpstate::record_kind;

// Where this program puts the copy of path when no MAPPINGS line says:
// dir/<dotted path> or dir/<base name>, whichever exists first.
std::optional<std::string> derived_backup(const std::string& dir, const std::string& path) {
  std::string dotted = path;
  for (char& c : dotted)
    if (Case_ins::is_dir_sep(c)) c = '.';
  for (const std::string& c : {dir + "/" + dotted, dir + "/" + Names::basename(path)})
    if (Util::file_exists(c)) return c;
  return std::nullopt;
}

bool same_bytes(const std::string& a, const std::string& b) {
  return Util::file_size(a) == Util::file_size(b) && Util::load_file(a) == Util::load_file(b);
}

// MAPPINGS without UNINSTALL: an undo that stopped while it cleaned up, when
// every file is back as its record says (its backup in place, or gone, and
// a created file gone). Anything else means UNINSTALL went missing, and
// the records are all that is left to restore the files from.
bool cleanup_left(const Tpstate::record_contents& maps) {
  for (const auto& l : maps.lines) {
    if (l.fields.size() == 1 && Util::file_exists(l.fields[0])) return false;
    if (l.fields.size() == 2 && Util::file_exists(l.fields[1]) && !same_bytes(l.fields[0], l.fields[1]))
      return false;
  }
  return true;
}

// Restores the files of UNINSTALL.<n>. Every file is put back (copied over
// it, never deleted first) before any record or backup goes, so running the
// step again after a failure or a kill finishes it. With `expected` (a
// logged component) the records must be there and agree with each other.
bool copy_step(Load::game& g, const Tp::tp_file& tp, const std::string& path, int32_t n, const std::string& dir,
               bool interactive, bool expected) {
  const std::string un = record(dir, "UNINSTALL", n), maps = record(dir, "MAPPINGS", n);
  const bool have_maps = Util::file_exists(maps);
  std::optional<Tpstate::record_contents> mapping_lines;
  std::unordered_set<std::string> inside;  // both records name each file
  if (have_maps) mapping_lines = Tpstate::read_record(maps, dir, record_kind::mappings, false, &inside);
  const bool have_un = Util::file_exists(un);
  if (!have_un) {
    if (have_maps && mapping_lines->refused == 0 && cleanup_left(*mapping_lines)) {
      for (const auto& l : mapping_lines->lines)
        if (l.fields.size() == 2) unlink_if_there(l.fields[1]);
      Case_ins::unlink(maps);
      return true;
    }
    if (!have_maps && !expected) {
      Util::log_only("[%s] not found: no files to restore\n", un);
      return true;
    }
    // What MAPPINGS names is still put back below; the records stay.
    Util::log_and_print("ERROR: [%s] is missing: [%s] component %d cannot be fully uninstalled\n", un, path, n);
  }
  const Tpstate::record_contents names =
      have_un ? Tpstate::read_record(un, dir, record_kind::names, false, &inside) : Tpstate::record_contents{};
  bool ok = have_un && names.refused == 0 && (!mapping_lines || mapping_lines->refused == 0);
  std::vector<std::string> paths;
  std::unordered_set<std::string> listed;
  for (const auto& l : names.lines)
    if (listed.insert(l.fields[0]).second) paths.push_back(l.fields[0]);
  // Path -> its backup, none for a file the component created.
  std::optional<std::unordered_map<std::string, std::optional<std::string>>> table;
  std::unordered_set<std::string> claimed;  // backups some line names
  if (mapping_lines) {
    table.emplace();
    for (const auto& l : mapping_lines->lines) {
      if (l.fields.size() == 1) table->emplace(l.fields[0], std::nullopt);
      if (l.fields.size() == 2) {
        table->emplace(l.fields[0], l.fields[1]);
        claimed.insert(Case_ins::fold(l.fields[1]));
      }
      if (l.fields.empty() || l.fields.size() > 2) continue;
      // Each change is recorded in UNINSTALL before MAPPINGS: a file only
      // MAPPINGS names means UNINSTALL lost lines.
      if (!listed.count(l.fields[0])) {
        if (have_un)
          Util::log_and_print("ERROR: [%s] line %d names [%s], which [%s] does not: [%s] is cut short\n", maps,
                              l.line, l.fields[0], un, un);
        paths.push_back(l.fields[0]);
        listed.insert(l.fields[0]);
        ok = false;
      }
    }
  }
  const int count = static_cast<int>(paths.size());
  Util::log_and_print("Will uninstall %3d files for [%s] component %d.\n", count, path, n);
  std::vector<std::string> used_backups;
  std::unordered_set<std::string> folders, named_folders;
  for (const auto& p : paths) {
    if (is_spell_ids(p)) {
      try {
        const std::string s = sentinel_of(tp.tp_filename, n);
        Util::write_file_atomic(s, "spell.ids edits installed\n");
        if (interactive) Case_ins::unlink(s);
      } catch (const Exn&) {
      }
    }
    std::optional<std::string> backup;
    if (table) {
      auto it = table->find(p);
      if (it != table->end()) {
        backup = it->second;
      } else {
        // Its mapping line was never completed (the file was not changed
        // yet), or it was lost: a copy where this program puts them, that
        // no line claims, is the file's original.
        std::optional<std::string> copy = derived_backup(dir, p);
        if (copy && claimed.count(Case_ins::fold(*copy))) copy.reset();
        if (!copy) {
          Util::log_and_print("WARNING: no backup record for [%s] in [%s]: left as it is\n", p, maps);
          // Only the newest change can have been cut off by a stop; one
          // before it means MAPPINGS lost lines.
          if (expected && &p != &paths.back()) ok = false;
          continue;
        }
        Util::log_and_print("WARNING: no backup record for [%s] in [%s]: restored from [%s]\n", p, maps, *copy);
        backup = copy;
      }
    } else {
      backup = derived_backup(dir, p);
    }
    try {
      if (backup) {
        const Case_ins::Target found(*backup);
        if (!found.exists()) throw Failure("backup [" + *backup + "] missing");
        Util::log_or_print("  Restoring backed-up [%s]\n", *backup);
        // By a second name of the backup, renamed into place: no byte is
        // copied, so a roll-back on a full disk still puts every file back.
        if (!Case_ins::link_over(found, p)) Util::copy_large_file(*backup, p, "restoring a backup");
        used_backups.push_back(*backup);
      } else {
        unlink_if_there(p);
      }
      // The folder's spelling on disk, looked up once per folder named.
      const std::string raw_dir = Names::dirname(p);
      if (named_folders.insert(raw_dir).second) folders.insert(Case_ins::fix_name(raw_dir));
      if (Case_ins::fold(p) == "CHITIN.KEY") reload_key(g);
    } catch (const Exn& e) {
      Util::log_and_print("ERROR: cannot restore [%s]: %s\n", p, Util::printexc_to_string(e));
      ok = false;
    }
  }
  for (const auto& f : folders) Case_ins::remove_stale_temps(f);
  if (!ok) return false;
  // MAPPINGS goes last: while it is there it names the backups to drop.
  // They all leave the component's folder: its listing is read afresh if
  // it is needed again.
  if (used_backups.size() > 1) Case_ins::forget_listing(dir);
  Case_ins::unlink(un);
  for (const auto& b : used_backups) unlink_if_there(b);
  unlink_if_there(maps);
  Util::log_and_print("Uninstalled    %3d files for [%s] component %d.\n", count, path, n);
  return true;
}

// Moves back what MOVE.<n> lists, newest first. A move already undone
// (destination gone, source there) counts as done; nothing is moved over
// an existing file.
bool move_step(const std::string& dir, int32_t n) {
  const std::string rec = record(dir, "MOVE", n);
  if (!Util::file_exists(rec)) return true;
  Tpstate::record_contents moves;
  try {
    moves = Tpstate::read_record(rec, dir, record_kind::moves);
  } catch (const Exn& e) {
    Util::log_and_print("ERROR: cannot read [%s]: %s\n", rec, Util::printexc_to_string(e));
    return false;
  }
  bool ok = moves.refused == 0;
  for (auto it = moves.lines.rbegin(); it != moves.lines.rend(); ++it) {
    const std::vector<std::string>& f = it->fields;
    if (f.size() != 2) continue;
    const std::string &src = f[0], &dst = f[1];
    try {
      const bool src_there = Util::file_exists(src), dst_there = Util::file_exists(dst);
      if (!dst_there && src_there) continue;
      if (!dst_there) throw Failure("neither [" + src + "] nor [" + dst + "] exists");
      if (src_there) throw Failure("[" + src + "] exists");
      Case_ins::rename(dst, src);
    } catch (const Exn& e) {
      Util::log_and_print("ERROR: cannot move [%s] back to [%s]: %s\n", dst, src, Util::printexc_to_string(e));
      ok = false;
    }
  }
  if (ok) Case_ins::unlink(rec);
  return ok;
}

void commands_not_run(const std::string& path, int32_t n, const Exn& e) {
  Util::log_and_print("WARNING: the uninstall commands of [%s] component %d were not run: %s\n", path, n,
                      Util::printexc_to_string(e));
  Util::set_errors(__FILE__, __LINE__);
}

// The uninstall commands come from the script as it is now. When it no
// longer has them (a file it includes does not parse, the component is
// gone), the records are undone all the same: otherwise the component could
// never be removed. Its failure is a warning.
void at_step(Load::game& g, const Tp::tp_file& tp, const std::string& path, int32_t n, bool interactive,
             const std::string& lang_dir) {
  try {
    const Tp::tp_mod& m = Tpstate::get_nth_module(tp, n, true);
    set_script_vars(tp, lang_dir, n);
    handle_at_uninstall(tp, m, true, interactive, g);
  } catch (const Exn& e) {
    commands_not_run(path, n, e);
  }
}

// ---- Uninstall commands --------------------------------------------------------------

struct at_walker {
  Load::game& g;
  bool plain, interactive;

  void command(const std::string& raw, bool exact, bool at_exit) {
    std::string cmd = Var::get_string(raw);
    if (Names::split(Case_ins::fold(cmd)).second == "TP2") {
      Parsewrappers::enqueue_tp2_filename(cmd);
      return;
    }
    if (!exact) cmd = Arch::handle_view_command(cmd, Tp::flags.skip_at_view);
    if (at_exit)
      Util::add_exit_command(cmd, exact);
    else
      Util::exec_command(cmd, exact);
  }

  void include(const Tp::list<std::string>& files, bool again) {
    auto& cache = Tpstate::globals.action_file_cache;
    for (const auto& f0 : files) {
      const std::string f = Var::get_string(f0);
      if (Util::file_size(f) < 0) continue;
      auto it = cache.find(f);
      if (it != cache.end() && !again) {
        if (Util::state.debug_mode) Util::log_and_print("%s is already loaded, restoring the image...\n", f);
      } else {
        if (Util::state.debug_mode) Util::log_and_print("Loading %s...\n", f);
        it = cache.insert_or_assign(f, Tparser::parse_tpa_file(Util::Source{f})).first;
      }
      const Tp::list<Tp::tp_action> actions = it->second;
      walk(actions);
    }
  }

  void walk(const Tp::list<Tp::tp_action>& actions) {
    for (const auto& a : actions) one(a);
  }

  void one(const Tp::tp_action& a) {
    Tp::visit_kind(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, Tp::Act::AT_UNINSTALL>) {
            if (plain) command(k.command, k.exact, false);
          } else if constexpr (std::is_same_v<K, Tp::Act::AT_INTERACTIVE_UNINSTALL>) {
            if (interactive) command(k.command, k.exact, false);
          } else if constexpr (std::is_same_v<K, Tp::Act::AT_UNINSTALL_EXIT>) {
            if (plain) command(k.command, k.exact, true);
          } else if constexpr (std::is_same_v<K, Tp::Act::AT_INTERACTIVE_UNINSTALL_EXIT>) {
            if (interactive) command(k.command, k.exact, true);
          } else if constexpr (std::is_same_v<K, Tp::Act::INCLUDE> || std::is_same_v<K, Tp::Act::REINCLUDE>) {
            // Bounded as when the component was installed: a file that
            // includes itself fails here too.
            std::optional<Tpstate::Frame> frame;
            if (a->at.file) frame.emplace(a->at, Tpstate::joined(k.files), true);
            include(k.files, std::is_same_v<K, Tp::Act::REINCLUDE>);
          } else if constexpr (std::is_same_v<K, Tp::Act::ACTION_IF>) {
            Util::state.value_error_messages = false;
            try {
              const bool yes = Tppe::eval_pe("", g, k.cond) != 0;
              walk(yes ? k.then_ : k.else_);
            } catch (const Exn&) {
              // The condition or its branch ends this action only.
            }
            Util::state.value_error_messages = true;
          } else if constexpr (std::is_same_v<K, Tp::Act::BIFF>) {
            reload_key(g);
          }
        },
        a->v);
  }
};

}  // namespace

// ---- Step order ----------------------------------------------------------------------

std::deque<std::string> validate_uninstall_order(const Tp::tp_file& tp) {
  static const char* const names[] = {"MOVE", "STRSET", "COPY", "AT"};
  bool used[4] = {false, false, false, false};
  int left = 4;
  std::deque<std::string> q;
  for (const auto& f : tp.flags) {
    const auto* o = std::get_if<Tp::Flag::UNINSTALL_ORDER>(&f);
    if (!o) continue;
    for (const auto& w0 : o->words) {
      const std::string w = Case_ins::fold(w0);
      auto at = std::find_if(std::begin(names), std::end(names), [&](const char* s) { return w == s; });
      if (at == std::end(names)) throw Failure(w + " not allowed in UNINSTALL_ORDER");
      const size_t i = static_cast<size_t>(at - std::begin(names));
      if (used[i]) throw Failure(w + " already had an UNINSTALL_ORDER");
      used[i] = true;
      --left;
      q.push_back(w);
    }
  }
  for (size_t i = 0; i < 4; ++i)
    if (!used[i]) q.push_back(names[i]);
  if (left != 0 && left != 4) Util::log_and_print("\nWARNING: some UNINSTALL_ORDER commands are not specified\n\n");
  return q;
}

// ---- One component -------------------------------------------------------------------

namespace {

// The undo; `expected` for a logged component, whose records must all be
// there: a missing folder or record is reported, never taken as done.
bool undo_component(Load::game& g, const Tp::tp_file& tp, const std::string& path, int32_t n, bool interactive,
                    const std::string& lang_dir, bool expected) {
  return Stats::time("tp2 uninstall", [&] {
    const std::deque<std::string> order = validate_uninstall_order(tp);
    const std::string dir = component_dir(tp, n);
    bool ok = true;
    try {
      if (auto why = Tpstate::unsafe_component_folder(tp.backup, dir))
        throw Failure("the records in [" + dir + "] are not used: " + *why);
      if (expected && !Util::is_directory(dir))
        throw Failure("the backup folder [" + dir + "] is missing: nothing can be restored");
      unlink_if_there(record(dir, "OTHER", n));
      for (const auto& step : order) {
        if (step == "COPY")
          ok = copy_step(g, tp, path, n, dir, interactive, expected);
        else if (step == "MOVE")
          ok = move_step(dir, n);
        else if (step == "STRSET")
          ok = uninstall_strset(g, Util::sprintf("%s/%d/UNSETSTR.%d", tp.backup, n, n));
        else if (step == "AT")
          at_step(g, tp, path, n, interactive, lang_dir);
        else
          throw Failure("Unknown action during uninstall: " + step);
        if (!ok) break;
      }
      if (ok) {
        if (interactive) delete_answers(dir, n);
        drop_unrecorded_copies(dir, n);
        remove_folders_if_empty(tp.backup, dir);
      }
    } catch (const Exn& e) {
      Util::log_and_print("Error Uninstalling [%s] component %d:\n%s\n", path, n, Util::printexc_to_string(e));
      ok = false;
    }
    if (!ok) {
      Util::log_and_print("ERROR: [%s] component %d is not fully uninstalled; its records stay in [%s] "
                          "for another uninstall to finish the work\n",
                          path, n, dir);
      Util::state.exit_code = 1;
    }
    return ok;
  });
}

}  // namespace

bool uninstall_tp2_component(Load::game& g, const Tp::tp_file& tp, const std::string& path, int32_t n,
                             bool interactive, const std::string& lang_dir) {
  return undo_component(g, tp, path, n, interactive, lang_dir, false);
}

bool record_strset_uninstall_info(Load::game& g, const std::string& path) {
  if (g.str_sets.empty()) return true;
  try {
    Mymarshal::write_unsetstr(path, g.str_sets);
  } catch (const Exn& e) {
    Util::log_and_print("WARNING: Unable to write STRING_SET uninstall info to [%s]: %s\n", path,
                        Util::printexc_to_string(e));
    Util::set_errors(__FILE__, __LINE__);
    return false;
  }
  g.str_sets.clear();
  return true;
}

bool uninstall_strset(Load::game& g, const std::string& path) {
  if (!Util::file_exists(path)) {
    Util::log_only("[%s] SET_STRING uninstall info not found\n", path);
    // A twin without its record is left over from an undo that stopped.
    unlink_if_there(path + ".TEXT");
    return true;
  }
  try {
    put_back_strings(g, Mymarshal::read_unsetstr(path));
  } catch (const Exn& e) {
    Util::log_and_print("ERROR: Unable to uninstall STRING_SET references from [%s]: %s\n", path,
                        Util::printexc_to_string(e));
    return false;
  }
  Case_ins::unlink(path);
  unlink_if_there(path + ".TEXT");
  return true;
}

void handle_at_uninstall(const Tp::tp_file& tp, const Tp::tp_mod& m, bool run_plain, bool run_interactive,
                         Load::game& g) {
  at_walker w{g, run_plain, run_interactive};
  for (const auto& f : tp.flags)
    if (const auto* a = std::get_if<Tp::Flag::ALWAYS>(&f)) w.walk(a->actions);
  w.walk(m.mod_parts);
}

// ---- The stack -----------------------------------------------------------------------

std::string find_best_file(const std::vector<std::string>& names) {
  for (const auto& n : names) {
    if (Util::file_exists(n)) return n;
    const std::string base = Names::basename(n);
    if (Util::file_exists(base)) return base;
  }
  throw Failure("TP2 not found!");
}

namespace {
const char* const too_old =
    "ERROR: This Mod is too old (or too new) to uninstall that component for you.\n"
    "Upgrade to the newest versions of this mod and that one and try again.\n";
}

bool uninstall(Load::game& g, const script_reader& reader, const std::string& s, int32_t n, bool interactive) {
  Util::log_or_print("uninstall: %s %d\n", s, n);
  Var::set_int32("COMPONENT_NUMBER", n);
  if (!Tpstate::already_installed(s, n)) {
    Util::log_and_print("Internal Error: trying to uninstall non-installed mod component [%s] %d\n", s, n);
    Util::set_errors(__FILE__, __LINE__);
    return false;
  }
  if (Tpstate::temporarily_uninstalled(s, n)) {
    Util::log_or_print("uninstall: %s %d already temporarily uninstalled\n", s, n);
    temp_to_perm_uninstalled(s, n, reader, g);
    return true;
  }
  auto& log = Tp::the_log;
  for (size_t k = log.size(); k-- > 0;) {
    const Tp::log_entry e = log[k];
    if (e.component == n && Tpstate::log_match(e.path, s)) {
      switch (e.status) {
        case log_status::Installed: {
          bool undone = false;
          try {
            const Tp::tp_file tp = reader(find_best_file({e.path, s}));
            undone = undo_component(g, tp, e.path, e.component, interactive, lang_dir_of(tp, e.language), true);
          } catch (const Exn&) {
            Util::log_and_print("%s", too_old);
            Util::set_errors(__FILE__, __LINE__);
            return false;
          }
          // A failed undo keeps the component installed: its records are
          // there for the next try.
          if (!undone) return false;
          log[k].status = log_status::Permanently_Uninstalled;
          return true;
        }
        case log_status::Temporarily_Uninstalled:
          log[k].status = log_status::Permanently_Uninstalled;
          return true;
        case log_status::Permanently_Uninstalled:
          Util::log_and_print("Internal Error: mod component [%s] %d already uninstalled\n", s, n);
          Util::set_errors(__FILE__, __LINE__);
          return true;
      }
    }
    if (e.status != log_status::Installed) continue;
    if (Tpstate::globals.safe_exit) throw Failure("Cannot perform stack uninstalls in --safe-exit mode");
    Util::log_or_print("We must temporarily uninstall [%s] component %d\n", e.path, e.component);
    try {
      const Tp::tp_file tp = reader(find_best_file({e.path}));
      if (!undo_component(g, tp, e.path, e.component, false, lang_dir_of(tp, e.language), true))
        throw Failure(Util::sprintf("the undo of [%s] component %d did not finish", e.path, e.component));
    } catch (const Exn& x) {
      Util::log_and_print("%s[%s]\n", too_old, Util::printexc_to_string(x));
      Util::set_errors(__FILE__, __LINE__);
      return false;
    }
    log[k].status = log_status::Temporarily_Uninstalled;
  }
  return true;
}

bool uninstall(const std::string& script, int32_t n) {
  return uninstall(Load::the_game(), Parsewrappers::cached_tp2_filename, script, n, Tpstate::globals.interactive);
}

void temp_to_perm_uninstalled(const std::string& s, int32_t n, const script_reader& reader, Load::game& g) {
  Util::my_unlink(sentinel_of(s, n));
  auto& log = Tp::the_log;
  for (size_t k = 0; k < log.size(); ++k) {
    const Tp::log_entry e = log[k];
    if (e.status != log_status::Temporarily_Uninstalled || e.component != n || !Tpstate::log_match(e.path, s))
      continue;
    const Tp::tp_file tp = reader(find_best_file({e.path, s}));
    set_script_vars(tp, lang_dir_of(tp, e.language), n);
    Util::log_only("Running AT_INTERACTIVE_EXITs in ~%s~ %d %d %s\n", Case_ins::fold(e.path), e.language, n,
                   Tpstate::str_of_str_opt(e.comment));
    try {
      handle_at_uninstall(tp, Tpstate::get_nth_module(tp, n, true), false, true, g);
    } catch (const Exn& x) {
      // As in the AT step: the component goes all the same.
      commands_not_run(e.path, n, x);
    }
    const std::string dir = component_dir(tp, n);
    delete_answers(dir, n);
    remove_folders_if_empty(tp.backup, dir);
    log[k].status = log_status::Permanently_Uninstalled;
    return;
  }
}

bool roll_back(Load::game& g, const Tp::tp_file& tp, const std::string& path, int32_t n, bool interactive,
               const std::string& lang_dir) {
  // Replaced strings whose record could not be written (a full disk) are
  // still in memory: they go back from there.
  put_back_strings(g, g.str_sets);
  g.str_sets.clear();
  if (uninstall_tp2_component(g, tp, path, n, interactive, lang_dir)) {
    // Nothing will replay the answers of a component that is not installed.
    const std::string dir = component_dir(tp, n);
    delete_answers(dir, n);
    remove_folders_if_empty(tp.backup, dir);
    return true;
  }
  Util::log_and_print("ERROR: the roll-back of [%s] component %d did not finish; the component is not installed, "
                      "and its records stay in [%s] for the next run to finish the work\n",
                      path, n, component_dir(tp, n));
  return false;
}

namespace {
// The component numbers of a backup root's folders that hold an UNINSTALL
// record, the most recently written first. Temporaries of killed runs go,
// and so do the folders they leave empty.
std::vector<int32_t> recorded_components(const std::string& root, const std::string& path) {
  std::vector<std::pair<struct timespec, int32_t>> found;
  std::vector<std::string> names;
  if (root.empty()) return {};
  try {
    names = Case_ins::list_dir(root, true);
  } catch (const Exn&) {
    return {};
  }
  for (const auto& name : names) {
    if (name.empty() || name.size() > 9 || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const int32_t n = static_cast<int32_t>(std::stol(name));
    if (std::to_string(n) != name) continue;
    const std::string dir = root + "/" + name;
    if (Tpstate::unsafe_component_folder(root, dir)) continue;
    // A run killed before its first record leaves only temporaries behind.
    Case_ins::remove_stale_temps(dir);
    struct stat st;
    const std::string un = record(dir, "UNINSTALL", n);
    if (!Case_ins::is_symlink(un) && !Case_ins::exists(un) && !Tpstate::already_installed(path, n) &&
        !Case_ins::exists(record(dir, "MAPPINGS", n)) && folder_empty(dir)) {
      Util::my_rmdir(dir);
      continue;
    }
    // A link standing as the record was never written by an install: the
    // next backup removes it.
    if (Case_ins::is_symlink(un) || !Case_ins::stat_if_exists(un, st) || !S_ISREG(st.st_mode)) continue;
    found.emplace_back(st.st_mtim, n);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first.tv_sec != b.first.tv_sec) return a.first.tv_sec > b.first.tv_sec;
    if (a.first.tv_nsec != b.first.tv_nsec) return a.first.tv_nsec > b.first.tv_nsec;
    return a.second > b.second;
  });
  std::vector<int32_t> out;
  for (const auto& f : found) out.push_back(f.second);
  return out;
}
}  // namespace

void restore_interrupted(Load::game& g, const Tp::tp_file& tp, const std::string& path, int32_t lang_index,
                         bool interactive) {
  for (const int32_t n : recorded_components(tp.backup, path)) {
    if (Tpstate::already_installed(path, n)) continue;
    // A component that is never logged keeps its records for good.
    bool unlogged_by_design = false;
    try {
      for (const auto& f : Tpstate::get_nth_module(tp, n, false).mod_flags)
        unlogged_by_design = unlogged_by_design || std::holds_alternative<Tp::Mod_flag::NO_LOG_RECORD>(f);
    } catch (const Exn&) {
    }
    if (unlogged_by_design) continue;
    Util::log_and_print("WARNING: the installation of [%s] component %d did not finish (its records are in [%s] "
                        "but the log does not list it): restoring the files it changed first\n",
                        path, n, component_dir(tp, n));
    if (roll_back(g, tp, path, n, interactive, lang_dir_of(tp, lang_index)))
      Util::log_and_print("Restored the files of the unfinished installation of [%s] component %d\n", path, n);
  }
}

void set_aside_unlogged_records(const std::string& backup_root, const std::string& script, int32_t n) {
  const std::string dir = backup_root + "/" + std::to_string(n);
  const std::string un = record(dir, "UNINSTALL", n);
  // A folder that is not ours is refused by the backup that follows.
  if (Tpstate::unsafe_component_folder(backup_root, dir)) return;
  if (Util::file_size(un) <= 0 || Tpstate::already_installed(script, n)) return;
  int k = 1;
  while (Util::file_exists(Util::sprintf("%s.interrupted-%d", un, k))) ++k;
  const std::string suffix = Util::sprintf(".interrupted-%d", k);
  for (const char* kind : {"MAPPINGS", "MOVE", "UNSETSTR", "UNINSTALL"}) {
    const std::string r = record(dir, kind, n);
    for (const std::string& f : {r, r + ".TEXT"})
      if (Util::file_exists(f)) Case_ins::rename(f, f + suffix);
  }
  Util::log_and_print("WARNING: [%s] holds the records of an installation of component %d that did not finish "
                      "and is not in the log; they are kept as [%s%s]\n",
                      dir, n, un, suffix);
  Util::set_errors(__FILE__, __LINE__);
}


}  // namespace Tpuninstall
