/*
 * Finds the installer script in setup mode and works through the queue of scripts to install. A
 * script found by name joins those of the command line; run_installer_scripts then hands over the
 * settings, locks the folder, loads the log, fills the queue and runs it until it is empty.
 * Settings and queue are globals shared with the installer, so they must be in place before the
 * first script runs. A script that fails with an exception ends the queue, but the talk tables are
 * saved before the failure goes on.
 */
#include "driver/tp2run.hpp"

#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/names.hpp"
#include "core/util.hpp"
#include "driver/commands.hpp"
#include "installer/state/tplog.hpp"
#include "installer/state/tpstate.hpp"
#include "installer/tpwork.hpp"
#include "tplang/parsewrappers.hpp"

namespace Main {

// For "setup-mymod-v2" the cut after the first "-" leaves "mymod-v2", and the next "-" ends the
// result, "mymod". "-setup-mymod" gives "mymod" too, since its leading "-" is dropped first.
std::string mod_of_base(const std::string& base) {
  std::string_view s = base;
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  const size_t a = s.find('-');
  if (a == std::string_view::npos) return "";
  s.remove_prefix(a + 1);
  return std::string(s.substr(0, s.find('-')));
}

std::vector<std::string> setup_candidates(const std::string& base) {
  const std::string mod = mod_of_base(base);
  if (mod.empty()) return {base + ".TP2"};
  return {base + ".TP2", mod + ".TP2", mod + "/" + base + ".TP2", mod + "/" + mod + ".TP2"};
}

void try_it(Run& r, const std::vector<std::string>& candidates) {
  // The order of the list is the priority: the first candidate with a non-negative size wins, and
  // an empty file counts as found.
  for (const auto& c : candidates)
    if (Util::file_size(c) >= 0) {
      r.opt.tp2.insert(r.opt.tp2.begin(), c);
      return;
    }
  Util::log_and_print(
      "\n\n** ERROR ** [%s.TP2] not found.\nMake sure that you have unpacked the archive correctly and\nthat you are "
      "not trying to run this file from inside an archive.",
      r.base_name);
  // A setup run that finds nothing to install has failed.
  Util::state.exit_code = 1;
}

void find_setup_script(Run& r) {
  // An argument with the extension TP2, in any case, ends the search whether or not that file
  // exists; run_script_file reports a missing one later.
  for (const auto& a : r.args)
    if (Case_ins::fold(Names::split(Names::basename(a)).second) == "TP2") return;
  try_it(r, setup_candidates(r.base_name));
}

void lock_game_folder(Run& r) {
  // A lock already held is kept, so a second call in the same run does not compete with the first.
  if (r.folder_lock.get() >= 0) return;
  const std::string folder = Names::dirname(Tp::flags.log_name);
  try {
    r.folder_lock = Case_ins::lock_folder(folder);
  } catch (const Exn& e) {
    Util::log_and_print("ERROR: cannot lock the folder [%s] for the install: %s\n", folder,
                        Util::printexc_to_string(e));
    throw Exit_now{1};
  }
  if (r.folder_lock.get() < 0) {
    Util::log_and_print("ERROR: another Lurmo run is installing in [%s]; wait until it has finished, then try "
                        "again\n",
                        folder);
    throw Exit_now{1};
  }
  Case_ins::remove_stale_temps(folder);
}

void apply_installer_options(const Options& o) {
  // Only the installer_settings part of the flags is assigned; whatever else Tp::flags holds keeps
  // its value.
  static_cast<Tp::installer_settings&>(Tp::flags) = o.installer;
  Tpstate::globals.safe_exit = o.tpstate.safe_exit;
  Tpstate::globals.clear_memory = o.tpstate.clear_memory;
}

void run_script_file(const std::string& path, const std::function<void(const Tp::tp_file&)>& run) {
  if (Util::file_size(path) < 0) {
    Util::log_and_print("ERROR: installer script [%s] not found\n", path);
    Util::state.exit_code = 1;
    return;
  }
  // The try spans both the parsing and the call of run, so a failure of either is reported with
  // the path.
  try {
    run(Parsewrappers::handle_tp2_filename(path));
  } catch (const Exn& e) {
    Util::log_and_print("ERROR: problem parsing TP file [%s]: %s\n", path, Util::printexc_to_string(e));
    throw;
  }
}

void run_queue(Load::game& g) {
  auto& q = Parsewrappers::queue.tp2_queue;
  while (!q.empty()) {
    // Copied before the pop, because the path is still needed while the script runs and the front
    // element is gone by then.
    const std::string path = q.front();
    q.pop_front();
    run_script_file(path, [&](const Tp::tp_file& tp) { Tpwork::handle_tp(g, path, tp); });
  }
}

void keep_talk_tables(Run& r, Load::game& g) {
  Tpstate::release_log_space();
  // This runs while an earlier failure is being handled. A failure to save stops here, so that the
  // caller's rethrow passes on the first one.
  try {
    if (Util::backup.backup_dir) Util::clear_backup_dir();
    save_talk_tables(r, g);
  } catch (const Exn& e) {
    Util::log_and_print("ERROR: %s\n", Util::printexc_to_string(e));
  }
}

void run_installer_scripts(Run& r, Load::game& g) {
  Options& o = r.opt;
  if (o.tp2.empty()) return;
  const auto& i = o.installer;
  r.pause_at_exit = !(i.always_uninstall || i.always_yes || i.always_reinstall);
  apply_installer_options(o);
  if (!o.installer.force_install_list.empty() || !o.installer.force_uninstall_list.empty()) r.pause_at_exit = false;
  lock_game_folder(r);
  // Loaded only under the lock, so that no other installer run changes the log after it was read.
  Parsewrappers::load_log();
  for (const auto& p : o.tp2) Parsewrappers::enqueue_tp2_filename(p);
  try {
    run_queue(g);
  } catch (const Exn&) {
    // What the components did to the talk tables is kept.
    keep_talk_tables(r, g);
    throw;
  }
}

void default_talk_table_outputs(Run& r, const Load::game& g) {
  Options& o = r.opt;
  // Either output option alone turns the default off for both tables.
  if ((o.tp2.empty() && o.process_script.empty()) || o.nogame || o.tlkout || o.ftlkout) return;
  o.tlkout = g.dialog_path;
  if (g.dialogf) {
    o.ftlkout = g.dialogf_path;
    Util::log_and_print("No --tlkout given: new strings go into the game's [%s] and [%s]\n", g.dialog_path,
                        g.dialogf_path);
  } else {
    Util::log_and_print("No --tlkout given: new strings go into the game's [%s]\n", g.dialog_path);
  }
}

void print_results() {
  const auto& msgs = Tpstate::globals.strings_to_print_at_exit;
  // Walked from the back because the newest message stands at the front.
  for (auto it = msgs.rbegin(); it != msgs.rend(); ++it) Util::log_and_print("\n%s %s\n", it->first, it->second);
}

}  // namespace Main
