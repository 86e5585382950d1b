/*
 * Runs components made of Change functions against a temporary game, using the program's own
 * backup, log and undo code. An Install_env takes over process-wide state (the current folder, the
 * loaded game, Tpstate::globals) and gives it back when destroyed. install applies the changes in
 * order and rolls back when one throws; uninstall undoes a component later. Tests compare tree()
 * before and after with tree_diff, and fault_at makes a chosen file change fail on the way.
 */
#include "install_env.hpp"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "gamedata/key.hpp"
#include "gamedata/tlk.hpp"
#include "installer/state/tplog.hpp"
#include "installer/tpuninstall.hpp"
#include "script/dc.hpp"
#include "support/console_capture.hpp"
#include "support/game_builder.hpp"
#include "tplang/parsewrappers.hpp"

namespace Fixture {

namespace fs = std::filesystem;

Change write_change(std::string path, std::string bytes) {
  return [path = std::move(path), bytes = std::move(bytes)](Load::game&) {
    Case_ins::Atomic_out out = Util::open_for_writing(path, true);
    out.write(bytes);
    out.commit();
  };
}

Change append_change(std::string path, std::string text) {
  // The old text is read when the change runs, not when it is made, so two appends of "a\n" and
  // "b\n" to "base\n" build on one another. A missing file counts as empty.
  return [path = std::move(path), text = std::move(text)](Load::game&) {
    const std::string old = Util::file_exists(path) ? Util::load_file(path) : std::string();
    Case_ins::Atomic_out out = Util::open_for_writing(path, true);
    out.write(old + text);
    out.commit();
  };
}

Change move_change(std::string from, std::string to) {
  return [from = std::move(from), to = std::move(to)](Load::game&) {
    // The names as spelled on disk, so that the undo gives the file back
    // its own spelling.
    const std::string f = Case_ins::fix_name(from), t = Case_ins::fix_name(to);
    // The records are written before the rename, so that a rename which fails or is cut short
    // already has its undo record. Both names also go to the other channel.
    Util::append_record(Util::backup.move_channel, {f, t});
    Util::append_record(Util::backup.other_channel, {f});
    Util::append_record(Util::backup.other_channel, {t});
    Case_ins::rename(from, to);
  };
}

Change strset_change(int32_t index, std::string text) {
  return [index, text = std::move(text)](Load::game& g) { Dc::set_string(g, index, Dc::local_string(text), true); };
}

Change drop_from_key_change(std::string resource) {
  return [resource = std::move(resource)](Load::game& g) {
    Key::key k = Key::remove_files(g.key, {resource}, [](const std::string&) {});
    Case_ins::Atomic_out out = Util::open_for_writing("chitin.key", true);
    Key::save_key(k, out);
    // Moved only after saving, since save_key still needs k.
    g.key = std::move(k);
    Load::close_archives(g);
  };
}

Change fail_change() {
  return [](Load::game&) { throw Failure("the harness component fails"); };
}

// Maps paths relative to dir, with forward slashes, to file contents. Folders themselves are not
// entered, so an empty one leaves no trace, and a missing dir gives an empty tree.
Tree snapshot(const std::string& dir, const std::vector<std::string>& skip) {
  Tree t;
  if (!fs::exists(dir)) return t;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), dir).generic_string();
    const std::string top = rel.substr(0, rel.find('/'));
    // skip is matched against the first part of the path: "harness_backup/0/x" is judged as
    // "harness_backup". A skipped folder is not walked into at all.
    if (std::find(skip.begin(), skip.end(), top) != skip.end()) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) t[rel] = read_file(it->path().string());
  }
  return t;
}

// An empty result means equal trees. The first loop finds lost and changed files, the second those
// that are new; contents are shown when both sides are under 80 bytes.
std::string tree_diff(const Tree& a, const Tree& b) {
  std::string out;
  for (const auto& [k, v] : a) {
    auto it = b.find(k);
    if (it == b.end())
      out += "only before: " + k + "\n";
    else if (it->second != v)
      out += "changed: " + k + (v.size() < 80 && it->second.size() < 80 ? " [" + v + "] -> [" + it->second + "]" : "") + "\n";
  }
  for (const auto& [k, v] : b)
    if (!a.count(k)) out += "only after: " + k + "\n";
  return out;
}

Install_env::Install_env() : old_cwd_(fs::current_path().string()), globals_(std::move(Tpstate::globals)) {
  // The old globals were moved out in the initialiser list, so a fresh value is put in their
  // place.
  Tpstate::globals = Tpstate::tpstate_globals{};
  old_game_ = std::move(Load::state.current_game);
  Game_spec spec = default_game();
  spec.dialog = tlk_of_texts({"zero", "one", "two", "three", "four"});
  spec.dialogf = tlk_of_texts({"zero f", "one f", "two f", "three f", "four f"});
  spec.loose = {{"Override/Base.itm", "base item"},
                {"Data/Extra/Base.itm", "extra base"},
                {"Override/My File.txt", "blank name"},
                {"Override/Chain.txt", "chain"},
                {"Override/Stack.txt", "base\n"}};
  build_game(dir_.path(), spec);
  write_file(dir_ / script,
             "BACKUP ~harness_backup~ AUTHOR ~tester~\n"
             "BEGIN ~Zero~\nBEGIN ~One~\nBEGIN ~Two~\nBEGIN ~Three~\n");
  // Must come before loading, because the script name and the game path "." are relative to the
  // current folder.
  fs::current_path(dir_.path());
  Case_ins::forget_cache();
  Util::set_modder_check_file_exists([](const std::string&) {});
  Load::settings.game_paths = {"."};
  Tp::flags.quick_log = false;
  capture_stdout();
  reload();
  // Our writer's bytes, so that saves after an undo compare equal.
  Tlk::save_tlk(game().dialog_path, game().dialog);
  Tlk::save_tlk(game().dialogf_path, *game().dialogf);
  // The text printed while loading is taken and dropped, so that it does not mix with a test's own
  // output.
  captured_stdout();
}

// Members are destroyed after this body, so the process has left the game folder before dir_ goes.
// The hook is cleared so that a planned fault does not reach a later test.
Install_env::~Install_env() {
  Util::clear_backup_dir();
  Case_ins::test_change_hook = nullptr;
  fs::current_path(old_cwd_);
  Case_ins::forget_cache();
  Load::state.current_game = std::move(old_game_);
  Tpstate::globals = std::move(globals_);
}

namespace {
struct Fault {
  int countdown = 0;
  int count = 0;
  bool exit_at = false;
};
Fault fault;
// With countdown 3 the first two calls pass and the third fails. The countdown is then 0, so later
// calls pass again and the rollback can do its work. A countdown of 0 from the start just counts.
// _exit ends the process at once, running no destructors.
void fault_hook(std::string_view name) {
  ++fault.count;
  if (fault.countdown <= 0 || --fault.countdown > 0) return;
  if (fault.exit_at) ::_exit(77);
  throw Sys_error(std::string(name) + ": No space left on device");
}
}  // namespace

void Install_env::fault_at(int k, bool exit_at) {
  fault = Fault{k, 0, exit_at};
  Case_ins::test_change_hook = fault_hook;
}
int Install_env::changes() { return fault.count; }
// The count is kept, so changes() can still be asked afterwards.
void Install_env::no_fault() { Case_ins::test_change_hook = nullptr; }

void Install_env::reload() {
  Case_ins::forget_cache();
  Parsewrappers::load_log();
  Load::state.current_game = std::make_unique<Load::game>(Load::load_game());
}

// The flags are cleared after both saves, so a save that throws leaves its table marked as
// modified.
void Install_env::save_tlks() {
  Load::game& g = game();
  if (g.dialog_modified) Tlk::save_tlk(g.dialog_path, g.dialog);
  if (g.dialogf && g.dialogf_modified) Tlk::save_tlk(g.dialogf_path, *g.dialogf);
  g.dialog_modified = g.dialogf_modified = false;
}

bool Install_env::install(int32_t n, const std::vector<Change>& changes) {
  Load::game& g = game();
  const Tp::tp_file tp = Parsewrappers::handle_tp2_filename(script);
  const Tp::log_entry entry{Case_ins::fold(script), 0, n, std::nullopt, Tp::log_status::Installed};
  const std::string unsetstr = Util::sprintf("%s/%d/UNSETSTR.%d", tp.backup, n, n);
  auto quick_save = [&] {
    Tp::flags.quick_log = true;
    Tpstate::save_log(g);
    Tp::flags.quick_log = false;
  };
  try {
    Tpuninstall::set_aside_unlogged_records(tp.backup, script, n);
    Util::set_backup_dir(tp.backup, n);
    // With safe_exit the log on disk names the component before its first change, so that a
    // process dying halfway leaves a trace of it. The log in memory is put back, as the component
    // is not installed yet.
    if (Tpstate::globals.safe_exit) {
      auto saved = Tp::the_log;
      Tp::the_log.push_back(entry);
      quick_save();
      Tp::the_log = std::move(saved);
    }
    for (const auto& c : changes) c(g);
    if (!Tpuninstall::record_strset_uninstall_info(g, unsetstr)) throw Failure("STRING_SET records not written");
    Util::clear_backup_dir();
    save_tlks();
  } catch (const Exn&) {
    // The exception may have come from within quick_save, which would leave the flag set.
    Tp::flags.quick_log = false;
    // Repeated here because a change may have thrown before the same call above was reached. It
    // has to come before the backup folder is cleared and the rollback starts.
    Tpuninstall::record_strset_uninstall_info(g, unsetstr);
    Util::clear_backup_dir();
    Tpuninstall::roll_back(g, tp, script, n, true, "");
    save_tlks();
    // The log saved earlier already named the component, so it is saved again after the rollback.
    if (Tpstate::globals.safe_exit) quick_save();
    return false;
  }
  Tp::the_log.push_back(entry);
  return true;
}

bool Install_env::uninstall(int32_t n) {
  const bool ok = Tpuninstall::uninstall(game(), Parsewrappers::handle_tp2_filename, script, n, true);
  // The tables are saved whether or not the undo succeeded, so that the disk matches the strings
  // in memory.
  save_tlks();
  return ok;
}

// Leaves out the backup folder, the log and the script, so that a comparison shows just the game's
// files.
Tree Install_env::tree() const { return snapshot(dir_.path(), {backup_root, "Lurmo.log", script}); }

}  // namespace Fixture
