/*
 * Takes one installer script from its settings to the saved log: it numbers the components, picks
 * a language, undoes half-finished installs, asks its questions and then installs or removes
 * components. handle_tp drives these stages around one script_context, which holds the language,
 * the decisions and a Log_index over the global log. A chosen letter goes through handle_letter to
 * install, which writes records into the component's backup folder, runs the actions and rolls
 * back on a failure. Work done by other modules is reached through the table that engine returns.
 * Code that changes log entries must invalidate the index, and end_of_script must follow the
 * component loop however the loop ended.
 */
#include "installer/tpwork.hpp"

#include <algorithm>
#include <optional>

#include "core/arch.hpp"
#include "core/case_ins.hpp"
#include "core/console.hpp"
#include "core/context.hpp"
#include "core/files.hpp"
#include "core/regex.hpp"
#include "core/restore.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "dialogue/dcompile.hpp"
#include "dialogue/parsewrappers.hpp"
#include "installer/actions/tpaction.hpp"
#include "installer/menus.hpp"
#include "installer/mymarshal.hpp"
#include "installer/patches/tppatch.hpp"
#include "installer/requirements.hpp"
#include "installer/state/tplog.hpp"
#include "installer/state/tpstate.hpp"
#include "installer/tpuninstall.hpp"
#include "installer/tpwork_process.hpp"
#include "installer/values/tphelp_engine.hpp"
#include "installer/values/tppe.hpp"
#include "script/dc.hpp"
#include "tplang/parsewrappers.hpp"

namespace Tpwork {

// ---- Numbering and the log index -----------------------------------------------------

std::vector<numbered> number_components(const Tp::tp_file& tp) {
  // A component without DESIGNATED takes the previous component's number plus one. Three
  // components with DESIGNATED 10 on the second get 0, 10 and 11.
  std::vector<numbered> v;
  v.reserve(tp.module_list.size());
  int32_t counter = -1;
  size_t index = 0;
  for (const Tp::tp_mod& m : tp.module_list) {
    // Unsigned arithmetic keeps the step past 2147483647 from being signed overflow: the result
    // turns negative, and the test below reports it unless a DESIGNATED replaces it first.
    counter = int32_t(uint32_t(counter) + 1u);
    for (const auto& f : m.mod_flags)
      if (auto* d = std::get_if<Tp::Mod_flag::DESIGNATED>(&f)) counter = d->number;
    if (counter < 0)
      throw Failure(Util::sprintf("component %d of [%s] has the negative number %d: check its DESIGNATED", int(index),
                                  tp.tp_filename, counter));
    // The entry points into tp.module_list, so the parsed script must outlive the returned vector
    // and its list must not change meanwhile.
    v.push_back({counter, &m});
    ++index;
  }
  // The first component of a number wins: a stable sort keeps script order.
  std::stable_sort(v.begin(), v.end(), [](const numbered& a, const numbered& b) { return a.n < b.n; });
  v.erase(std::unique(v.begin(), v.end(), [](const numbered& a, const numbered& b) { return a.n == b.n; }), v.end());
  return v;
}

// Rebuilds the index when it is marked invalid or the log's length has changed. A change that
// keeps the length, such as a new status in an existing entry, is not noticed here, so whoever
// makes one must call invalidate.
void Log_index::refresh() {
  const auto& log = Tp::the_log;
  if (valid_ && seen_size_ == log.size()) return;
  first_.clear();
  numbers_.clear();
  first_language_.reset();
  // Paths repeat: each distinct one is compared with the script once.
  std::unordered_map<std::string, bool> same;
  for (const auto& e : log) {
    if (e.status == Tp::log_status::Permanently_Uninstalled) continue;
    auto [it, fresh] = same.try_emplace(e.path, false);
    if (fresh) it->second = Tpstate::log_match(e.path, script_);
    if (!it->second) continue;
    // The script's language is that of its earliest entry that is not permanently uninstalled,
    // whichever component the entry belongs to.
    if (!first_language_) first_language_ = e.language;
    // With several entries for one component the earliest counts. try_emplace refuses the later
    // ones, so each number enters numbers_ once.
    if (first_.try_emplace(e.component, entry{e.language, e.status == Tp::log_status::Temporarily_Uninstalled}).second)
      numbers_.push_back(e.component);
  }
  std::sort(numbers_.begin(), numbers_.end());
  valid_ = true;
  seen_size_ = log.size();
}

// Takes over one entry just pushed to the end of the log without a full rebuild. It works only
// when the index was exactly one entry behind: with 5 entries seen and 6 in the log it updates,
// with 7 it gives up and the next query rebuilds.
void Log_index::note_appended(const Tp::log_entry& e) {
  if (!valid_ || seen_size_ + 1 != Tp::the_log.size()) {
    valid_ = false;
    return;
  }
  ++seen_size_;
  if (e.status == Tp::log_status::Permanently_Uninstalled || !Tpstate::log_match(e.path, script_)) return;
  if (!first_language_) first_language_ = e.language;
  // Inserting at the upper bound keeps numbers_ in ascending order, as the sort in refresh leaves
  // it.
  if (first_.try_emplace(e.component, entry{e.language, e.status == Tp::log_status::Temporarily_Uninstalled}).second)
    numbers_.insert(std::upper_bound(numbers_.begin(), numbers_.end(), e.component), e.component);
}

// A temporarily uninstalled component counts as installed here too, because its entry is still in
// the index; temporarily_uninstalled tells the two apart.
bool Log_index::installed(int32_t n) {
  refresh();
  return first_.count(n) != 0;
}
bool Log_index::temporarily_uninstalled(int32_t n) {
  refresh();
  auto it = first_.find(n);
  return it != first_.end() && it->second.temporary;
}
bool Log_index::any_installed() {
  refresh();
  return !first_.empty();
}
std::optional<int32_t> Log_index::installed_lang_index() {
  refresh();
  return first_language_;
}
const std::vector<int32_t>& Log_index::installed_numbers() {
  refresh();
  return numbers_;
}

// ---- The context -----------------------------------------------------------------------

script_context::script_context(Load::game& g, std::string script_path, const Tp::tp_file& file)
    : game(g), script(std::move(script_path)), tp(file), numbers(number_components(file)), log(script) {
  // decisions runs parallel to numbers: position i in both means the same component, which slot
  // and decision rely on. numbers must therefore not be reordered or resized after this.
  decisions.assign(numbers.size(), component_decision::Ask);
  last = Tpstate::get_last_module_index(file);
}

// Binary search, which depends on numbers being sorted and free of duplicates. With components 0,
// 10 and 11, slot(10) is 1, while slot(5) stops at 10, sees another number and gives nothing.
std::optional<size_t> script_context::slot(int32_t n) const {
  auto it = std::lower_bound(numbers.begin(), numbers.end(), n, [](const numbered& a, int32_t k) { return a.n < k; });
  if (it == numbers.end() || it->n != n) return std::nullopt;
  return size_t(it - numbers.begin());
}

// Returns a reference so that the caller can change the decision in place. A number without a
// component is an internal error, not a default.
component_decision& script_context::decision(int32_t n) {
  auto s = slot(n);
  if (!s) throw Failure(Util::sprintf("Internal Error: no component numbered %d in [%s]", n, tp.tp_filename));
  return decisions[*s];
}

std::string script_context::name_of(const Tp::tp_mod& m) { return Dc::single_string_of_tlk_string_safe(game, m.mod_name); }

// ---- Small helpers -----------------------------------------------------------------------

std::string get_trans(Load::game& g, int32_t n) { return Dc::single_string_of_tlk_string(g, Dc::Trans_String{n}); }

// The end of input is recognised by the exact text of the failure, so the message here and where
// it is raised must stay the same.
bool is_end_of_input(const Exn& e) {
  auto* f = dynamic_cast<const Failure*>(&e);
  return f && f->message() == "no more input";
}

std::string read_answer() { return Case_ins::fold(Console::read_line()); }

// Keeps what stands between the last dash or slash and the extension: both mymod/setup-foo.tp2 and
// foo/foo.tp2 give foo. A name with neither character does not match the pattern.
std::string tp2_base_name(const std::string& file_name) {
  static const Regex::regexp re = Regex::compile_case_fold(".*[-/]\\([^-/]*\\)\\.tp2$");
  return Regex::replace_first(re, "\\1", file_name);
}


namespace {

std::string trans(script_context& c, int32_t n) { return get_trans(c.game, n); }

template <class F>
bool has_mod_flag(const Tp::tp_mod& m) {
  for (const auto& f : m.mod_flags)
    if (std::holds_alternative<F>(f)) return true;
  return false;
}

std::string argv_name(size_t i) { return "argv[" + std::to_string(i) + "]"; }

// Sets the quiet flag for a scope and puts the old value back.
struct quiet_scope {
  // The old value is read by the member initialiser, before the constructor body overwrites the
  // flag.
  bool old = Util::state.quiet;
  explicit quiet_scope(bool on) { Util::state.quiet = on; }
  ~quiet_scope() { Util::state.quiet = old; }
};

Tp::log_entry entry_of(script_context& c, int32_t n, const std::string& name) {
  return {Case_ins::fold(c.script), c.lang_index, n, name, Tp::log_status::Installed};
}

// The log saved in quick form, with entry when one is given.
void quick_save(script_context& c, const std::optional<Tp::log_entry>& entry) {
  // The entry is in the in-memory log only while the file is written. Both ways out cut the log
  // back to its old length, because install pushes the entry itself once the component has
  // finished and it would otherwise be listed twice.
  auto& log = Tp::the_log;
  const size_t size = log.size();
  if (entry) log.push_back(*entry);
  const bool quick = Tp::flags.quick_log;
  // save_log sees the quick form through this global flag, so the user's own setting has to come
  // back on success and on failure alike.
  Tp::flags.quick_log = true;
  try {
    engine().save_log(c);
  } catch (const Exn&) {
    Tp::flags.quick_log = quick;
    log.resize(size);
    throw;
  }
  Tp::flags.quick_log = quick;
  log.resize(size);
  // The next save's space again; without it, that save is written as usual.
  try {
    engine().reserve_log(c);
  } catch (const Exn&) {
  }
}

}  // namespace

std::string language_folder(const script_context& c) {
  // A script without languages leaves no usable index, so the range is tested and the folder is
  // then empty.
  if (c.lang_index >= 0 && size_t(c.lang_index) < c.tp.languages.size())
    return c.tp.languages[size_t(c.lang_index)].lang_dir_name;
  return "";
}

namespace {

void uninstall_or_fail(script_context& c, int32_t n) {
  const bool ok = engine().uninstall(c, n);
  // The index is dropped before the result is looked at: an uninstall that fails may already have
  // temporarily removed components installed later.
  c.log.invalidate();
  if (!ok) throw Failure("uninstallation error");
}

// The --args values of this program run, recorded once, in the first
// interactive installation.
void record_args() {
  auto& values = Var::state.argv_values;
  // Once values holds a list, even an empty one, later calls do nothing, so each component of the
  // run records the same arguments.
  if (!Tpstate::globals.interactive || values) return;
  values.emplace();
  for (size_t i = 0;; ++i) {
    const std::string ref = "%" + argv_name(i) + "%";
    const std::string v = Var::get_string(ref);
    // A reference that comes back unchanged stands for a variable that is not set, which marks the
    // end. With argv[0] and argv[1] set, the loop stores two values and stops at i = 2.
    if (v == ref) break;
    if (Util::state.debug_mode) Util::log_and_print("%%argv[%d]%% = %s\n", int(i), v);
    values->push_back(v);
  }
}

// written: the values just written to args_file, which need no reading back.
void replay_args(const std::string& args_file, const std::vector<std::string>* written) {
  // Without fresh values and without a record file the current argv variables stay as they are.
  if (!written && Util::file_size(args_file) < 0) return;
  // Old values go first, so that a shorter list leaves none behind: after three arguments,
  // replaying a record with one must not keep argv[1] and argv[2].
  for (size_t i = 0; Var::state.variables.mem("%" + argv_name(i) + "%"); ++i) {
    if (Util::state.debug_mode)
      Util::log_and_print("removing the pair %%argv[%d]%% = %s\n", int(i),
                          Var::get_string_exact("%" + argv_name(i) + "%"));
    Var::state.variables.remove("%" + argv_name(i) + "%");
  }
  try {
    const std::vector<std::string> values = written ? *written : engine().read_cli_vars(args_file);
    for (size_t i = 0; i < values.size(); ++i) Var::set_string(argv_name(i), values[i]);
  } catch (const Exn& e) {
    // An unreadable record is only a warning. The component is still installed, but the old argv
    // variables have already been removed.
    Util::set_errors(__FILE__, __LINE__);
    Util::log_and_print("WARNING: Unable to read --args references from [%s]: %s\n", args_file,
                        Util::printexc_to_string(e));
  }
}

void replay_readln(const std::string& readln_file) {
  // An interactive run asks the questions itself, so recorded answers are loaded only when nobody
  // is there to answer, as in the re-install pass.
  if (Util::file_size(readln_file) < 0 || Tpstate::globals.interactive) return;
  try {
    Tpstate::globals.readln_answers = engine().read_readln(readln_file);
  } catch (const Exn& e) {
    Util::set_errors(__FILE__, __LINE__);
    Util::log_and_print("WARNING: Unable to read readln references from [%s]: %s\n", readln_file,
                        Util::printexc_to_string(e));
  }
}

// The actions of the component and what surrounds them; a failure leaves
// the caller to roll back.
void install_protected(script_context& c, const Tp::tp_mod& m, int32_t n, const std::string& name,
                       const std::string& readln_file) {
  // Set before anything runs, so that the included files and the ALWAYS actions can already read
  // both variables.
  Var::set_int32("COMPONENT_NUMBER", n);
  Var::set_int32("INTERACTIVE", Tpstate::globals.interactive ? 1 : 0);
  {
    // The inner block ends the silence before the component's own actions, and does so even when
    // an include throws.
    quiet_scope q(true);
    Tp::list<std::string> files;
    for (const auto& f : Tpaction::auto_include_names()) files.push_back(f);
    engine().run_action(c, Tp::mk_action(Tp::Act::INCLUDE{files}));
  }
  // With safe_exit the log file names the component before its ALWAYS actions and its own actions
  // can change files, so a run killed midway leaves an entry to uninstall by. If the component
  // fails, install saves the log again without it.
  if (Tpstate::globals.safe_exit && !has_mod_flag<Tp::Mod_flag::NO_LOG_RECORD>(m)) quick_save(c, entry_of(c, n, name));
  apply_file_flags(c);
  replay_readln(readln_file);
  for (const Tp::tp_action& a : m.mod_parts) engine().run_action(c, a);
  auto& answers = Tpstate::globals.readln_answers;
  if (Tpstate::globals.interactive)
    engine().write_readln(readln_file, std::vector<std::string>(answers.rbegin(), answers.rend()));
  // Cleared once they are saved, so that the next component does not inherit this one's answers.
  answers.clear();
  Util::state.quiet = false;
}

// Installs one component, removing the present copy first when there is one. Unmet requirements
// give skipped, or uninstalled if a copy was just removed. When the actions fail, the component is
// rolled back and the exception goes on to the caller with answered untouched, so the caller
// decides whether the question is still open.
letter_result install(script_context& c, bool installed, const std::string& name, const Tp::tp_mod& m,
                      bool& answered, int32_t n) {
  // The old copy goes first, so that the requirement tests and the new backups see the game
  // without it.
  if (installed) {
    Util::log_and_print("\n%s%s%s\n", trans(c, -1013), name, trans(c, -1014));
    uninstall_or_fail(c, n);
    Util::log_and_print("\n%s [%s]\n\n", trans(c, -1015), name);
  }
  bool head_fails = false;
  // The lowest-numbered member of a subcomponent group speaks for the whole group. With members 3,
  // 4 and 5, installing 5 also needs the requirements of 3 to hold.
  if (const Tp::tlk_string* g = subcomp_group(m)) {
    for (const numbered& x : c.numbers) {
      const Tp::tlk_string* xg = subcomp_group(*x.mod);
      if (!xg || !(*xg == *g)) continue;
      try {
        head_fails = fails_requirements(c, *x.mod);
      } catch (const Exn&) {
        // The head's trouble is its own; this component's test decides.
      }
      break;
    }
  }
  if (fails_requirements(c, m) || head_fails) {
    answered = true;
    Util::log_and_print("%s [%s%s\n", trans(c, -1020), name, trans(c, -1037));
    return installed ? letter_result::uninstalled : letter_result::skipped;
  }
  const std::string backup = c.tp.backup;
  // Has to run before the new install starts its own records in the same folder.
  Tpuninstall::set_aside_unlogged_records(backup, c.script, n);
  Util::set_backup_dir(backup, n);
  // With the backup folder b and component 10 the record files are b/10/UNSETSTR.10, b/10/ARGS.10
  // and b/10/READLN.10.
  const std::string base = backup + "/" + std::to_string(n) + "/";
  const std::string unsetstr_file = base + "UNSETSTR." + std::to_string(n);
  const std::string args_file = base + "ARGS." + std::to_string(n);
  const std::string readln_file = base + "READLN." + std::to_string(n);
  record_args();
  std::optional<std::vector<std::string>> written;
  // Only an interactive install writes the ARGS record. Any other leaves written empty, and
  // replay_args then reads the values of the earlier install back from the file.
  if (Tpstate::globals.interactive) {
    written = Var::state.argv_values.value_or(std::vector<std::string>{});
    engine().write_cli_vars(args_file, *written);
  }
  replay_args(args_file, written ? &*written : nullptr);
  Util::log_and_print("\n%s [%s]%s\n", trans(c, -1016), name, getmsg(c));
  try {
    install_protected(c, m, n, name, readln_file);
  } catch (const Exn&) {
    Util::state.quiet = false;
    Tpstate::append_to_strings_to_print_at_exit(trans(c, -1032), name);
    Util::state.exit_code = 1;
    Util::log_and_print("\n%s%s%s\n", trans(c, -1017), name, trans(c, -1018));
    Dc::clear_state();
    // The replaced strings must be on disk before the roll-back, which restores them from this
    // record.
    engine().record_strset(c, unsetstr_file);
    // Replacing the channels with empty ones lets go of the record files before the roll-back
    // reads and removes them.
    Util::backup.uninstall_channel = {};
    Util::backup.mappings_channel = {};
    Util::backup.move_channel = {};
    Util::backup.other_channel = {};
    engine().rollback(c, n);
    // What the roll-back warned about belongs to this failed component, not
    // to the next one.
    Util::state.component_warnings = false;
    c.log.invalidate();
    engine().print_log();
    // Takes back the entry that install_protected saved early. If the roll-back did not finish,
    // its records now have no log entry, which is the state restore_interrupted looks for in the
    // next run.
    if (Tpstate::globals.safe_exit && !has_mod_flag<Tp::Mod_flag::NO_LOG_RECORD>(m)) quick_save(c, std::nullopt);
    throw;
  }
  Util::log_and_print("\n\n");
  engine().record_strset(c, unsetstr_file);
  std::string result = trans(c, -1019);
  // The warning flag is reset as it is read, so that one component's warnings do not colour the
  // result of the next.
  if (Util::state.component_warnings) {
    Util::state.component_warnings = false;
    result = trans(c, -1033);
  }
  Tpstate::append_to_strings_to_print_at_exit(result, name);
  if (!has_mod_flag<Tp::Mod_flag::NO_LOG_RECORD>(m)) {
    Tp::the_log.push_back(entry_of(c, n, name));
    // Must directly follow the push, since note_appended expects the log to be exactly one entry
    // longer than the index.
    c.log.note_appended(Tp::the_log.back());
  }
  answered = true;
  return letter_result::installed;
}

}  // namespace

// Loads the default strings first and the chosen language's TRA files after them. A script without
// languages gets the defaults alone, and LANGUAGE is not set.
void lang_init(script_context& c) {
  Tphelp::init_default_strings();
  if (!c.language) return;
  const Tp::tp_lang& l = *c.language;
  Var::set_string("LANGUAGE", l.lang_dir_name);
  Util::log_and_print("%s [%s]\n", trans(c, -1035), l.lang_name);
  Util::log_or_print("[%s] has %d top-level TRA files\n", l.lang_name, int(l.lang_tra_files.size()));
  for (const Tp::tra_file& f : l.lang_tra_files)
    Parsewrappers::handle_tra_filename(Arch::backslash_to_slash(Tpstate::decompile_var(f)));
}

std::string getmsg(script_context& c) {
  for (const auto& f : c.tp.flags)
    if (auto* v = std::get_if<Tp::Flag::VERSION>(&f))
      return " [" + Dc::single_string_of_tlk_string_safe(c.game, v->version) + "]";
  return "";
}

// Carries out one answer for component n. unsettled means that nothing was done and the question
// is still open, as for an unknown letter; the other results name what happened, and answered
// tells the caller that the question is closed.
letter_result handle_letter(script_context& c, const std::string& answer, bool installed, bool temp_uninstalled,
                            const std::string& name, const Tp::tp_mod& m, bool& answered, int32_t n) {
  const Tp::tlk_string* group = subcomp_group(m);
  const bool other_member = group && any_member_of_subcomp_group_installed(c, *group);
  std::string a = answer;
  if (temp_uninstalled && a == "N") a = "R";  // skipping it would lose it
  if (a == "N") {
    Util::log_and_print("\n%s [%s]\n", trans(c, -1020), name);
    answered = true;
    return letter_result::skipped;
  }
  // Q settles all components still undecided in one go: a forced subcomponent whose requirements
  // hold becomes Install, the others Skip. Decisions made earlier are kept.
  if (a == "Q") {
    for (size_t i = 0; i < c.numbers.size(); ++i) {
      if (c.decisions[i] != component_decision::Ask) {
        answered = true;
        continue;
      }
      const Tp::tp_mod& x = *c.numbers[i].mod;
      c.decisions[i] = subcomp_group(x) && subcomp_forced(x) && !fails_requirements(c, x) ? component_decision::Install
                                                                                           : component_decision::Skip;
      if (Util::state.debug_mode)
        Util::log_and_print("component %d is %s\n", c.numbers[i].n,
                            std::string(c.decisions[i] == component_decision::Install ? "Install" : "Skip"));
    }
    // Numbers between the components have none.
    if (c.numbers.size() < size_t(c.last) + 1) answered = true;
    return letter_result::skipped;
  }
  // Tested only after N and Q, which do not touch the game's files.
  if (!Tpstate::safe_to_handle(c.script, n)) return letter_result::unsettled;
  if (a == "U") {
    if (!installed) {
      Util::log_and_print("\nYou can't uninstall the non-installed component [%s] (component #%d)\n", name, n);
      return letter_result::unsettled;
    }
    Util::log_and_print("\n%s%s%s%d%s\n", trans(c, -1021), name, trans(c, -1022), n, trans(c, -1023));
    uninstall_or_fail(c, n);
    Util::log_and_print("\n\n%s%s%s%d%s\n", trans(c, -1024), name, trans(c, -1022), n, trans(c, -1023));
    answered = true;
    return letter_result::uninstalled;
  }
  // Only one member of a group may be installed at a time. A member that is itself installed
  // passes, since other_member may be true because of that very component.
  if ((a == "I" || a == "Y") && other_member && !c.installed(n)) {
    Util::log_or_print("Skipping [%s] because another subcomponent of [%s] is already installed.\n", name,
                       Dc::single_string_of_tlk_string_safe(c.game, *group));
    answered = true;
    return letter_result::skipped;
  }
  if (a != "I" && a != "R" && a != "Y") return letter_result::unsettled;
  return install(c, installed, name, m, answered, n);
}

// Reports a failure and gets ready for the next component. It must be called while the exception
// is being handled, because the bare throw passes on the current one. Without either auto-skip
// flag answered stays as it was, so the question can be asked again.
void handle_error_generic(script_context& c, bool auto_skip_a, bool auto_skip_b, bool& answered,
                          const std::string& name, const Exn& e) {
  // Called from a handler: the end of input goes on to end the run.
  if (is_end_of_input(e)) throw;
  Util::state.exit_code = 1;
  Util::log_and_print("ERROR: %s\n", Util::printexc_to_string(e));
  Dc::clear_state();
  if (!Util::state.log_file_name.empty())
    Util::log_and_print("%s %s %s %s\n", trans(c, -1004), Util::state.log_file_name, trans(c, -1005), c.tp.author);
  if (auto_skip_a || auto_skip_b) {
    Util::log_and_print("Automatically Skipping [%s] because of error.\n", name);
    answered = true;
  }
  // Loads the strings again after the state was cleared, so that later messages and components
  // find them.
  lang_init(c);
}

// Runs for each component that is installed, not once per script. The flags take effect in file
// order, so an ALWAYS action can use only those macros of the script's flags that stand before it,
// unless an earlier component's run already defined them.
void apply_file_flags(script_context& c) {
  for (const auto& f : c.tp.flags) {
    if (std::holds_alternative<Tp::Flag::NO_IF_EVAL_BUG>(f)) {
      Tp::flags.if_eval_bug = false;
    } else if (auto* al = std::get_if<Tp::Flag::ALWAYS>(&f)) {
      for (const Tp::tp_action& a : al->actions) engine().run_action(c, a);
    } else if (auto* pm = std::get_if<Tp::Flag::DEFINE_PATCH_MACRO>(&f)) {
      Tppatch::define_code(Tpstate::globals.macros, pm->name, true,
                           Tp::mk_action(Tp::Act::DEFINE_PATCH_MACRO{pm->name, pm->locals, pm->body}));
    } else if (auto* am = std::get_if<Tp::Flag::DEFINE_ACTION_MACRO>(&f)) {
      Tppatch::define_code(Tpstate::globals.macros, am->name, false,
                           Tp::mk_action(Tp::Act::DEFINE_ACTION_MACRO{am->name, am->locals, am->body}));
    }
  }
}

// The list holds alternatives: the first file that exists is offered and the rest are ignored,
// whether the answer is yes or no. The message at the end appears only when none exists.
void offer_readme(script_context& c, const Tp::list<std::string>& files) {
  const auto& fl = Tp::flags;
  for (const std::string& file : files) {
    const std::string name = Var::get_string(file);
    if (Util::file_size(name) < 0) continue;
    std::string a;
    // Options that already settle what to do, and runs without a user, count as a no without
    // asking.
    if (fl.always_yes || fl.always_uninstall || fl.always_reinstall || !fl.force_uninstall_list.empty() ||
        !fl.force_install_list.empty() || fl.quick_menu_choice || fl.skip_at_view || !Tpstate::globals.interactive)
      a = "N";
    while (a != "Y" && a != "N") {
      Util::log_and_print("\n%s\n", trans(c, -1034));
      a = read_answer();
    }
    if (a == "Y") engine().view({Arch::view_command, Arch::slash_to_backslash(name)});
    return;
  }
  Util::log_and_print("\nCouldn't open the readme: file not found.\n");
}

namespace {

// A single language is taken without a question. With several, a valid forced language wins over
// the one in the log, and the user is asked only when neither gives an index in range: logged 0
// and forced 2 give 2.
void choose_language(script_context& c) {
  const auto& langs = c.tp.languages;
  if (langs.empty()) return;
  if (langs.size() == 1) {
    c.language = &langs[0];
    c.lang_index = 0;
    return;
  }
  const int32_t count = int32_t(langs.size());
  std::optional<int32_t> pick;
  if (auto logged = c.log.installed_lang_index(); logged && *logged >= 0 && *logged < count) pick = *logged;
  if (Tp::flags.forced_language >= 0 && Tp::flags.forced_language < count) pick = Tp::flags.forced_language;
  while (!pick) {
    Util::log_and_print("\nChoose your language:\n");
    for (int32_t i = 0; i < count; ++i) Util::log_and_print("%2d [%s]\n", i, langs[size_t(i)].lang_name);
    auto k = answer_number(read_answer());
    if (k && *k >= 0 && *k < count) pick = *k;
  }
  c.language = &langs[size_t(*pick)];
  c.lang_index = *pick;
}

}  // namespace

// Counts the items and notes whether the script has anything installed or left to install. A
// subcomponent group is one item however many members it has, so two plain components and a group
// of three make 3.
void survey(script_context& c) {
  std::vector<const Tp::tlk_string*> groups;
  int items = 0;
  for (const Tp::tp_mod& m : c.tp.module_list) {
    const Tp::tlk_string* g = subcomp_group(m);
    if (!g) {
      ++items;
    } else if (std::none_of(groups.begin(), groups.end(), [&](const Tp::tlk_string* x) { return *x == *g; })) {
      groups.push_back(g);
      ++items;
    }
  }
  c.item_count = items;
  std::vector<const Tp::tlk_string*> noted;
  auto is_noted = [&](const Tp::tlk_string* g) {
    return std::any_of(noted.begin(), noted.end(), [&](const Tp::tlk_string* x) { return *x == *g; });
  };
  for (const numbered& x : c.numbers) {
    // numbers is in ascending order, so nothing after this point can be in range either.
    if (x.n > c.last) break;
    const Tp::tlk_string* g = subcomp_group(*x.mod);
    if (c.installed(x.n)) {
      c.anything_installed = true;
      if (g && !is_noted(g)) noted.push_back(g);
    } else if (!has_mod_flag<Tp::Mod_flag::DEPRECATED>(*x.mod) && (!g || !is_noted(g))) {
      c.anything_not_installed = true;
    }
  }
}

namespace {

void quick_menu_checks(script_context& c) {
  const Tp::Flag::QUICK_MENU* q = quick_menu(c.tp);
  auto& fl = Tp::flags;
  if (fl.quick_menu_choice && !q) throw Failure("--quick-menu given without a QUICK_MENU defined");
  if (!q) return;
  auto has0 = [](const Tp::list<int32_t>& l) { return std::find(l.begin(), l.end(), 0) != l.end(); };
  if (has0(q->always_ask)) throw Failure("ERROR: QUICK_MENU has component 0 in ALWAYS_ASK");
  for (const auto& sel : q->menus)
    if (has0(sel.components)) throw Failure("ERROR: QUICK_MENU has component 0 in a pre-defined selection");
  if (!fl.quick_menu_choice) return;
  // The choice counts from 1: with three menus 1 to 3 are valid, and 1 selects menus[0].
  const int k = *fl.quick_menu_choice;
  const int count = int(q->menus.size());
  if (k < 1 || k > count) throw Failure(Util::sprintf("--quick-menu %d out of range 1-%d", k, count));
  // With a quick menu chosen, forced numbers must come from ALWAYS_ASK. This is tested before the
  // menu's own components join force_install_list below, as those need not be in it.
  auto in_ask = [&](int n) { return std::find(q->always_ask.begin(), q->always_ask.end(), n) != q->always_ask.end(); };
  for (const auto* list : {&fl.force_install_list, &fl.force_uninstall_list})
    for (int n : *list)
      if (!in_ask(n)) throw Failure(Util::sprintf("Component %d is not in ALWAYS_ASK and --quick-menu was given", n));
  // Each number goes to the front, so the menu's order is reversed: components 3 and 4 added to a
  // list holding 9 give 4, 3, 9.
  for (int32_t n : q->menus[size_t(k - 1)].components) fl.force_install_list.insert(fl.force_install_list.begin(), n);
}

// A script with a QUICK_MENU has to define component 0 as an empty placeholder, without actions or
// flags.
void quick_menu_component_zero(script_context& c) {
  if (!quick_menu(c.tp)) return;
  auto s = c.slot(0);
  if (!s) throw Failure("ERROR: QUICK_MENU and component 0 isn't defined.");
  const Tp::tp_mod& m = *c.numbers[*s].mod;
  if (!m.mod_parts.empty() || !m.mod_flags.empty()) throw Failure("ERROR: QUICK_MENU and component 0 is non-empty.");
}

// The re-install pass and the log, run once the component loop has begun.
void end_of_script(script_context& c) {
  // Components put back here must not ask again: with the flag off they replay the ARGS and READLN
  // records of their earlier install.
  Tpstate::globals.interactive = false;
  std::vector<Tp::log_entry> log = engine().reinstall_pass(c, Tp::the_log);
  log.insert(log.end(), c.collected.begin(), c.collected.end());
  Tp::the_log = std::move(log);
  c.collected.clear();
  // The new log can be as long as the old one, and the index would not notice the exchange by
  // itself.
  c.log.invalidate();
  engine().save_log(c);
}

}  // namespace

// Runs a script from its settings to the saved log. A failure before the component loop leaves at
// once; from the loop on, end_of_script is run in either case.
void handle_tp(Load::game& g, const std::string& script_path, const Tp::tp_file& tp) {
  script_context c(g, script_path, tp);  // a negative number fails here, before anything changes

  // The file's own settings hold while it runs, however that ends.
  std::vector<std::string> missing;
  for (const auto& f : tp.flags)
    if (auto* am = std::get_if<Tp::Flag::ALLOW_MISSING>(&f)) missing.insert(missing.begin(), am->names.begin(), am->names.end());
  Util::Restore keep_missing(Load::settings.allowed_missing, std::move(missing));
  // Saved before the loop below may change them, so that the next script starts with the earlier
  // style and text flags.
  Util::Restore keep_style(g.script_style);
  Util::Restore keep_text_flags(Tlk::settings.text_flags_bg2);
  for (const auto& f : tp.flags)
    if (auto* s = std::get_if<Tp::Flag::SCRIPT_STYLE>(&f)) {
      g.script_style = s->style;
      Tlk::settings.text_flags_bg2 = s->style == Load::script_style::BG2;
    }

  // Called only for its failure: a bad UNINSTALL_ORDER stops the run here, before any question is
  // asked.
  engine().validate_uninstall_order(tp);
  choose_language(c);
  Var::set_string("TP2_AUTHOR", tp.author);
  Var::set_string("TP2_FILE_NAME", tp.tp_filename);
  Var::set_string("TP2_BASE_NAME", tp2_base_name(tp.tp_filename));
  lang_init(c);
  // A log that cannot be saved would leave changes that nothing records:
  // it is known before anything changes.
  try {
    engine().reserve_log(c);
  } catch (const Exn& e) {
    Util::log_and_print("ERROR: the installation log [%s] cannot be written: %s\nNothing was changed: make room "
                        "on the disk (or make the folder writable) and try again.\n",
                        Tp::flags.log_name, Util::printexc_to_string(e));
    throw;
  }
  // What a killed run left half-installed goes first: nothing below may
  // take those files for the game's own.
  engine().restore_interrupted(c);
  c.log.invalidate();

  // The readme is offered only when the log has no component of this script.
  if (!c.log.any_installed())
    for (const auto& f : tp.flags)
      if (auto* r = std::get_if<Tp::Flag::README>(&f)) offer_readme(c, r->files);

  survey(c);
  quick_menu_checks(c);
  initial_decisions(c);
  quick_menu_component_zero(c);
  high_level_menu(c);
  group_questions(c);
  engine().print_log();

  try {
    component_loop(c);
  } catch (const Exn&) {
    // Nothing may stay temporarily uninstalled or unlogged, whatever ended
    // the loop.
    try {
      end_of_script(c);
    } catch (const Exn& e) {
      Util::log_and_print("ERROR: %s\n", Util::printexc_to_string(e));
    }
    // Passes on the loop's own failure. An error from end_of_script was only printed above, so it
    // cannot take its place.
    throw;
  }
  end_of_script(c);
}

namespace {

// The result holds pointers and a reference into c, so it must not outlive c.
Tpaction::context action_context(script_context& c) {
  Tpaction::context a;
  a.lang = c.language;
  a.game = &c.game;
  a.script_path = c.script;
  a.tp = &c.tp;
  // UNINSTALL changes the log behind the index's back.
  a.uninstall = [&c](const std::string& script, int32_t n) {
    // The destructor marks the index as stale after the uninstall has finished, also when it
    // throws.
    struct stale {
      Log_index& log;
      ~stale() { log.invalidate(); }
    } s{c.log};
    return Tpuninstall::uninstall(script, n);
  };
  return a;
}

// The re-install pass puts back components of any script: each gets a
// context of its own, with the language the pass chose.
std::vector<Tp::log_entry> reinstall(script_context& c, std::vector<Tp::log_entry> log) {
  Tpwork::reinstaller r;
  r.game = &c.game;
  // The pass announces each language through set_language, and the install step reads it from
  // these two variables, captured by reference.
  const Tp::tp_lang* lang = c.language;
  int32_t lang_index = c.lang_index;
  r.set_language = [&](const Tp::tp_lang* l, int32_t i) {
    lang = l;
    lang_index = i;
  };
  r.checks = [&](const Tp::tp_file& tp, const Tp::tp_mod& m, int32_t n, const std::string& comment) {
    return !reinstall_checks(c, tp, m, tp.tp_filename, n, comment);
  };
  r.install = [&](const Tp::tp_file& tp, const Tp::tp_mod& m, int32_t n, const std::string& name) {
    // The component may belong to another script, so it needs its own numbering and log index
    // instead of those of c.
    script_context sub(c.game, tp.tp_filename, tp);
    sub.language = lang;
    sub.lang_index = lang_index;
    sub.enabled_groups = c.enabled_groups;
    bool answered = false;
    // installed is false because the component was already removed, so install goes straight to
    // putting it back. The entry that install pushes to the global log does not last:
    // end_of_script replaces that log with the list returned here.
    return handle_letter(sub, "R", false, false, name, m, answered, n) == letter_result::installed;
  };
  std::vector<Tp::log_entry> out = Tpwork::process(std::move(log), r, c.collected);
  c.language = lang;
  c.lang_index = lang_index;
  return out;
}

}  // namespace

// The table is built on the first call and shared from then on. The reference is not const, so
// replacing an entry affects later calls everywhere.
Engine& engine() {
  static Engine e = [] {
    Engine d;
    d.run_action = [](script_context& c, const Tp::tp_action& a) { Tpaction::process_action_real(action_context(c), a); };
    d.uninstall = [](script_context& c, int32_t n) {
      // The interactive flag is read at the time of the call, so an uninstall after end_of_script
      // has cleared it runs as non-interactive.
      return Tpuninstall::uninstall(c.game, Parsewrappers::cached_tp2_filename, c.script, n,
                                    Tpstate::globals.interactive);
    };
    d.rollback = [](script_context& c, int32_t n) {
      (void)Tpuninstall::roll_back(c.game, c.tp, c.script, n, Tpstate::globals.interactive, language_folder(c));
    };
    d.record_strset = [](script_context& c, const std::string& path) {
      Tpuninstall::record_strset_uninstall_info(c.game, path);
    };
    d.save_log = [](script_context& c) { Tpstate::save_log(c.game); };
    d.restore_interrupted = [](script_context& c) {
      Tpuninstall::restore_interrupted(c.game, c.tp, c.script, c.lang_index, Tpstate::globals.interactive);
    };
    d.reserve_log = [](script_context& c) { Tpstate::reserve_log_space(c.numbers.size()); };
    d.print_log = [] { Tpstate::print_log(); };
    d.reinstall_pass = reinstall;
    d.validate_uninstall_order = [](const Tp::tp_file& tp) { (void)Tpuninstall::validate_uninstall_order(tp); };
    d.write_cli_vars = Mymarshal::write_cli_vars;
    d.read_cli_vars = Mymarshal::read_cli_vars;
    d.write_readln = Mymarshal::write_readln;
    d.read_readln = Mymarshal::read_readln;
    d.view = [](const std::vector<std::string>& argv) {
      // The viewer is looked up on the PATH by env, and run without a shell.
      std::vector<std::string> args{"env"};
      // The viewer and the file name stay separate arguments, so a name with spaces arrives whole.
      args.insert(args.end(), argv.begin(), argv.end());
      int err = 0;
      pid_t pid = Arch::spawn(Arch::Child{"/usr/bin/env", args, std::nullopt}, &err);
      // Only a failed start is an error; the exit status of the viewer is ignored.
      if (pid < 0) throw Sys_error::of_errno(argv.empty() ? "viewer" : argv[0], err);
      (void)Arch::wait_foreground(pid);
    };
    return d;
  }();
  return e;
}

}  // namespace Tpwork
