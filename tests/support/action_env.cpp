/*
 * Sets up the process-wide state that installer actions depend on, runs action texts against a
 * temporary game, and puts the former state back on destruction. The constructor saves the flags,
 * globals, current game and working folder before replacing them, and the destructor works back
 * from those copies. Relative paths, the backup folder among them, count from the temporary
 * folder, so they hold while the environment lives. undo_records is separate and replays a
 * component's record files backwards.
 */
#include "action_env.hpp"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <stdexcept>

#include "core/case_ins.hpp"
#include "core/context.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "support/console_capture.hpp"
#include "tplang/parsewrappers.hpp"
#include "tplang/tparser.hpp"

namespace Fixture {

namespace {

// Each library file defines one action macro named after it, so tests can
// tell that the library was included.
std::vector<std::pair<std::string, std::string>> stand_in_library() {
  std::vector<std::pair<std::string, std::string>> r;
  for (const auto& n : Tpaction::auto_include_names())
    r.emplace_back(n, "DEFINE_ACTION_MACRO ~library_" + n + "~ BEGIN END\n");
  // These two do not follow the library_ pattern: a test has to look for fixed_missile_ids and
  // QV#ADD_SPELL to see that they were included.
  r.emplace_back("mw_fix_missile_ids.tpa", "DEFINE_ACTION_MACRO fixed_missile_ids BEGIN END\n");
  r.emplace_back("add_spell.tpa",
                 "DEFINE_ACTION_MACRO QV#ADD_SPELL BEGIN END\n");
  return r;
}

}  // namespace

Action_env::Action_env(const Game_spec& spec, int component) : component_(component), ctx_() {
  // skip_at_view and the two debug flags are saved although they are not set here, so that a
  // change made by a run ends with the environment.
  flags_.continue_on_error = Tp::flags.continue_on_error;
  flags_.if_eval_bug = Tp::flags.if_eval_bug;
  flags_.skip_at_view = Tp::flags.skip_at_view;
  flags_.debug_boiic = Tp::flags.debug_boiic;
  flags_.debug_change = Tp::flags.debug_change;
  Tp::flags.continue_on_error = false;
  Tp::flags.if_eval_bug = true;
  globals_ = std::move(Tpstate::globals);
  // A moved-from object has no dependable contents, so fresh globals are assigned explicitly.
  Tpstate::globals = Tpstate::tpstate_globals{};
  Parsewrappers::install_hooks();
  Parsewrappers::install_script_hooks();
  Parsewrappers::install_tp_hooks();
  Util::set_builtin_inlined(stand_in_library());
  Util::clear_inlined();

  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) throw std::runtime_error("getcwd");
  cwd_ = buf;
  build_game(dir_.path(), spec);
  if (::chdir(dir_.path().c_str()) != 0) throw std::runtime_error("chdir");
  // Relative names now mean files in another folder, so what was cached for the former one must
  // go. The destructor does the same after changing back.
  Case_ins::forget_cache();
  Load::settings.game_paths = {"."};
  capture_stdout();
  try {
    saved_game_ = std::move(Load::state.current_game);
    Load::state.current_game = std::make_unique<Load::game>(Load::load_game());
    // game_ does not own the game: it is valid as long as this game stays the current one in
    // Load::state.
    game_ = Load::state.current_game.get();
  } catch (...) {
    captured_stdout();
    throw;
  }
  captured_stdout();
  // New strings are numbered from the end of the game's dialog: with 10 entries, 0 to 9, the next
  // index is 10.
  Dc::state.next_index = static_cast<Tlk::strref>(game_->dialog.size());

  Var::set_string("TP2_AUTHOR", "tester");
  Var::set_string("LANGUAGE", "english");
  Var::set_string("TP2_FILE_NAME", "setup-test.tp2");
  Var::set_string("TP2_BASE_NAME", "test");
  Var::set_int32("COMPONENT_NUMBER", component);
  Util::set_backup_dir(backup_root(), component);

  tp_.tp_filename = "setup-test.tp2";
  tp_.backup = backup_root();
  ctx_.game = game_;
  ctx_.script_path = tp_.tp_filename;
  ctx_.tp = &tp_;
  // The hook keeps this, which is sound because the class cannot be copied. The answer is read at
  // the time of the call, so a test may change it between runs.
  ctx_.uninstall = [this](const std::string& script, int32_t n) {
    uninstall_calls.emplace_back(script, n);
    return uninstall_answer;
  };
}

Action_env::~Action_env() {
  Util::clear_backup_dir();
  Util::set_builtin_inlined({});
  Util::clear_inlined();
  Tpstate::globals = std::move(globals_);
  Tp::flags.continue_on_error = flags_.continue_on_error;
  Tp::flags.if_eval_bug = flags_.if_eval_bug;
  Tp::flags.skip_at_view = flags_.skip_at_view;
  Tp::flags.debug_boiic = flags_.debug_boiic;
  Tp::flags.debug_change = flags_.debug_change;
  Parsewrappers::queue.tp2_queue.clear();
  Load::state.current_game = std::move(saved_game_);
  // A destructor must not throw, and dir_ is destroyed right after this body, so going on inside
  // that folder is no option.
  if (::chdir(cwd_.c_str()) != 0) std::abort();
  Case_ins::forget_cache();
}

void Action_env::run(const std::string& tpa) {
  // Parsing comes before the capture, so after a parse failure printed_ still holds the output of
  // the run before.
  const Tp::list<Tp::tp_action> actions = Tparser::parse_tpa_file(Util::Named_text{"test.tpa", tpa});
  capture_stdout();
  try {
    for (const auto& a : actions) Tpaction::process_action_real(ctx_, a);
  } catch (...) {
    printed_ = captured_stdout();
    throw;
  }
  printed_ = captured_stdout();
}

std::string Action_env::run_failing(const std::string& tpa) {
  try {
    run(tpa);
  } catch (const Exn& e) {
    return Util::printexc_to_string(e);
  }
  return "";
}

std::map<std::string, std::string> Action_env::snapshot() const {
  std::map<std::string, std::string> files;
  namespace fs = std::filesystem;
  const fs::path root(dir_.path());
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    // This compares the whole relative path, so a folder named backup deeper down is still walked.
    // Recursion has to be disabled before the iterator advances.
    if (it->is_directory() && rel == backup_root()) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files[rel] = read_file(it->path().string());
  }
  return files;
}

void undo_records(const std::string& root, int n) {
  Util::clear_backup_dir();
  const std::string dir = root + "/" + std::to_string(n) + "/";
  // Record files are named by kind and component, such as backup/0/MOVE.0. A missing one counts as
  // empty.
  auto lines = [&](const char* kind) {
    const std::string name = dir + kind + "." + std::to_string(n);
    return Util::file_exists(name) ? Util::read_record_lines(name) : std::vector<std::string>{};
  };
  // Newest first matters for chains: after a to b and b to c, the file must go from c to b before
  // b can go back to a. Moves precede the mappings so that files have their old names again when
  // those restore or delete by name.
  const auto moves = lines("MOVE");
  for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
    const auto f = Util::parse_record_line(*it);
    Case_ins::rename(f.at(1), f.at(0));
  }
  const auto mappings = lines("MAPPINGS");
  // Two fields name the file and its saved copy, one field a file that did not exist before. Going
  // backwards, the oldest copy of a file recorded twice is written last and wins.
  for (auto it = mappings.rbegin(); it != mappings.rend(); ++it) {
    const auto f = Util::parse_record_line(*it);
    if (f.size() == 2)
      Util::copy_large_file(f[1], f[0], "restoring");
    else
      Util::my_unlink(f.at(0));
  }
}

}  // namespace Fixture
