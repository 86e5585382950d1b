/*
 * Lists a script's components, saves the install log again with component names, and runs batch
 * files of installs and uninstalls. A batch passes from process_script through parse_batch_line to
 * run_batch_line, one line at a time, and steers the installer through the global Tp::flags. The
 * first failure ends the batch.
 */
#include "driver/info.hpp"

#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/intlit.hpp"
#include "core/restore.hpp"
#include "core/util.hpp"
#include "driver/tp2run.hpp"
#include "installer/generators/kit.hpp"
#include "installer/patches/tppatch.hpp"
#include "installer/state/tplog.hpp"
#include "installer/tpwork.hpp"
#include "tplang/parsewrappers.hpp"

namespace Main {

// Builds a log entry marked Installed for each component, though nothing is installed, so that the
// log formatter prints the listing in the log's own form.
void list_components(const Options& o, Theout& out, Load::game& g) {
  if (!o.list_components) return;
  const auto& [path, language] = *o.list_components;
  Tpstate::script_cache scripts;
  const Tp::tp_file& tp = scripts.emplace(path, Parsewrappers::handle_tp2_filename(path)).first->second;
  // Ascending and each number once: a far DESIGNATED costs no walk of every
  // number below it.
  std::vector<Tp::log_entry> entries;
  for (const Tpwork::numbered& c : Tpwork::number_components(tp))
    entries.push_back({path, language, c.n, std::nullopt, Tp::log_status::Installed});
  Tpstate::tra_cache tras;
  output_theout(out, Tpstate::sprintf_log(g, Parsewrappers::handle_tp2_filename, Parsewrappers::get_tra_list_filename,
                                          entries, scripts, tras, false, false));
}

void save_components_name(const Options& o, Load::game& g) {
  if (!o.save_components_name) return;
  // Read before anything is set: a log that does not parse must not be
  // saved as an empty one.
  std::vector<Tp::log_entry> log = Parsewrappers::read_log();
  // quick_log is off only until this function returns; the guard then puts the old value back,
  // also when saving throws.
  Util::Restore<bool> names_on(Tp::flags.quick_log, false);
  Tp::the_log = std::move(log);
  Tpstate::save_log(g);
}

batch_line parse_batch_line(const std::string& line) {
  const std::vector<std::string> fields = Tppatch::split_apart(line);
  std::optional<int32_t> language;
  if (fields.size() >= 2) language = Util::parse_int32_literal(fields[1]);
  if (!language) throw Failure(Util::sprintf("[%s] is not a script followed by a language number", line));
  batch_line b{fields[0], *language, {}};
  std::optional<bool> install;
  for (size_t i = 2; i < fields.size(); ++i) {
    const std::string mode = Case_ins::fold(fields[i]);
    if (mode == "I" || mode == "U") {
      install = mode == "I";
      continue;
    }
    if (!install) throw Failure("wrong installation script");
    const std::optional<int32_t> n = Util::parse_int32_literal(fields[i]);
    if (!n) throw Failure(Util::sprintf("[%s] is neither I, U nor a component number", fields[i]));
    b.pairs.push_back({*install, *n});
  }
  return b;
}

namespace {

// The batch file's lines; a file that cannot be read is no empty batch.
std::vector<std::string> batch_lines(const std::string& name) {
  try {
    if (Util::file_size(name) < 0) throw Failure("no such file");
    return Kit::lines(Util::load_file(name));
  } catch (const Exn& e) {
    throw Failure(Util::sprintf("cannot read the --process-script file [%s]: %s", name, Util::printexc_to_string(e)));
  }
}

void run_batch_line(Load::game& g, const batch_line& b) {
  auto& f = Tp::flags;
  // The flags are global and may still hold values from the options or the previous line, so each
  // line sets them afresh.
  f.always_yes = f.always_uninstall = f.always_reinstall = false;
  f.forced_language = b.language;
  f.force_install_list.clear();
  f.force_uninstall_list.clear();
  f.forced_mode = true;
  for (auto p = b.pairs.rbegin(); p != b.pairs.rend(); ++p)
    Util::log_and_print("%s %d\n", p->install ? "I" : "U", p->component);
  run_script_file(b.script, [&](const Tp::tp_file& tp) {
    // Each pair is a separate installer run with one component in one list and the other list
    // empty. This keeps the typed order: I 1 U 2 I 3 makes three runs, in that sequence.
    for (const batch_line::pair& p : b.pairs) {
      (p.install ? f.force_install_list : f.force_uninstall_list) = {p.component};
      (p.install ? f.force_uninstall_list : f.force_install_list).clear();
      Tpwork::handle_tp(g, b.script, tp);
    }
  });
  // Scripts the line queued (AT_UNINSTALL and the like) are no batch lines:
  // they run now, as after any script run.
  run_queue(g);
  // Deferred actions run at the end of each line, not at program exit, so the next line starts
  // after them. They are moved out first because an action may queue others while the loop runs.
  std::vector<Util::Exit_action> deferred = std::move(Util::state.exit_actions);
  Util::state.exit_actions.clear();
  for (const Util::Exit_action& a : deferred) Util::run_exit_action(a);
}

}  // namespace

void process_script(Run& r, Load::game& g) {
  const std::string& name = r.opt.process_script;
  if (name.empty()) return;
  // Cancels the pause that setup mode asks for; a nonzero exit code still brings it.
  r.pause_at_exit = false;
  apply_installer_options(r.opt);
  // The log is read only once the folder is locked, so that another install cannot change it in
  // between.
  lock_game_folder(r);
  Parsewrappers::load_log();
  const std::vector<std::string> lines = batch_lines(name);
  try {
    for (const std::string& line : lines) {
      batch_line b;
      try {
        // Each line is parsed just before it runs, so a malformed third line stops the batch with
        // the first two already carried out.
        b = parse_batch_line(line);
      } catch (const Failure& e) {
        Util::log_and_print("ERROR: line [%s] of [%s]: %s\n", line, name, Util::printexc_to_string(e));
        throw;
      }
      run_batch_line(g, b);
    }
  } catch (const Exn&) {
    // The exception skips the normal end of run, where the talk tables are saved, so the strings
    // of the lines already run must be kept here.
    keep_talk_tables(r, g);
    throw;
  }
}

}  // namespace Main
