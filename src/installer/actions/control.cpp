// Inclusion, translations, inlined files, folder listings and creation,
// commands now and at exit, UNINSTALL, file requirements and the macro and
// function definitions.
#include "core/arch.hpp"
#include "core/case_ins.hpp"
#include "core/context.hpp"
#include "core/files.hpp"
#include "core/names.hpp"
#include "core/regex.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/actions/common.hpp"
#include "installer/patches/tppatch.hpp"
#include "installer/state/tpstate.hpp"
#include "installer/values/tppe.hpp"
#include "tplang/parsewrappers.hpp"
#include "tplang/tparser.hpp"

namespace Tpaction {

using namespace Tp;

namespace {

// What is cached is the parsed action list, keyed by the substituted name, not the effect of
// running it: a second INCLUDE runs the actions again without reading the file, while REINCLUDE
// parses it anew.
void include(const context& c, const list<std::string>& files, bool again) {
  for (const auto& f : files) {
    // Substituted inside the loop, so a file's actions can set a variable that the name of a later
    // file uses.
    const std::string name = subst(f);
    auto& cache = Tpstate::globals.action_file_cache;
    auto it = cache.find(name);
    if (it != cache.end() && !again) {
      if (Util::state.debug_mode) Util::log_and_print("%s is already loaded, restoring the image...\n", name);
    } else {
      if (Util::state.debug_mode) Util::log_and_print("Loading %s...\n", name);
      list<tp_action> actions = Tparser::parse_tpa_file(Util::Source{name});
      // Replaces an older entry, which a plain insert would keep. The parse comes first, so a file
      // that fails to parse leaves the earlier entry as it was.
      it = cache.insert_or_assign(name, std::move(actions)).first;
    }
    // The cache may change under nested inclusions: run from a copy.
    const list<tp_action> actions = it->second;
    for (const auto& a : actions) nested(c, a);
  }
}

// The command of an AT_* kind; true when it was a script, queued to run
// after this one.
bool queued_script(const std::string& command) {
  // The whole command is taken as a file name and its extension is compared without regard to
  // case, so "more.tp2" and "more.TP2" are both queued.
  if (Case_ins::fold(Names::split(command).second) != "TP2") return false;
  Parsewrappers::enqueue_tp2_filename(command);
  return true;
}

// Variables are substituted here, when the action runs, so later changes to them do not alter the
// stored command. An exact command bypasses the view handling.
void at_exit(const std::string& command0, bool exact) {
  const std::string command = subst(command0);
  if (queued_script(command)) return;
  Util::add_exit_command(exact ? command : Arch::handle_view_command(command, Tp::flags.skip_at_view), exact);
}

// Differs from at_exit in running the command at once; a TP2 is still only queued.
void at_now(const std::string& command0, bool exact) {
  const std::string command = subst(command0);
  if (queued_script(command)) return;
  const std::string line = exact ? command : Arch::handle_view_command(command, Tp::flags.skip_at_view);
  // An empty line, given so or left by the view handling, runs nothing.
  if (!line.empty()) Util::exec_command(line, exact);
}

}  // namespace

void run(const context& c, const Act::INCLUDE& k) { include(c, k.files, false); }
void run(const context& c, const Act::REINCLUDE& k) { include(c, k.files, true); }

void run(const context&, const Act::LOAD_TRA& k) {
  std::vector<std::string> names;
  for (const auto& f : k.files) names.push_back(subst(f));
  Util::log_and_print("loading %d tra file%s\n", names.size(), std::string(names.size() == 1 ? "" : "s"));
  for (const auto& n : names) Parsewrappers::handle_tra_filename(subst(n));
}

// Variables are expanded in the name but not in the contents, which are stored as written.
void run(const context&, const Act::INLINED_FILE& k) {
  const std::string name = subst(k.name);
  Util::log_only_modder("Defined Inlined File [%s] (length %d)\n", name, k.contents.size());
  Util::add_inlined(name, k.contents);
}

// Fills array elements 0, 1, 2 and so on with "folder/entry" paths. The index moves on only for an
// entry that has passed all the tests, so the numbering has no gaps.
void run(const context&, const Act::GET_DIRECTORY_ARRAY& k) {
  const std::string folder = subst(Tppe::eval_pe_str(k.folder));
  std::string pattern = subst(Tppe::eval_pe_str(k.pattern));
  // The default pattern accepts every name except "." and "..": "a", ".cfg" and "..x" match
  // through one of its alternatives, while one dot or two dots alone match none.
  if (pattern.empty()) pattern = "^\\(\\|[^.]\\|\\.\\...*\\|[^.]..*\\|\\.[^.].*\\)$";
  const Regex::regexp re = Regex::compile(pattern, true);
  int32_t index = 0;
  for (const auto& e : Case_ins::list_dir(folder)) {
    if (!Regex::string_match(re, e, 0)) continue;
    const std::string path = folder + "/" + e;
    struct stat st;
    // Skips an entry that can no longer be found after the listing.
    if (!Case_ins::stat_if_exists(path, st)) continue;
    // One call yields either directories or regular files; other kinds of entry, such as sockets,
    // are left out in both modes.
    if (k.directories ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) continue;
    // The element's variable name is produced by evaluating an array expression, so it follows the
    // same naming as arrays written in a script.
    const tp_pe_str element =
        mk_str(Pestr::Array{k.array, {mk_str(Pestr::Lit{std::to_string(index++)})}, false, true});
    Var::set_string(Tppe::eval_pe_str(element), path);
  }
}

void run(const context&, const Act::MKDIR& k) {
  Util::log_and_print("Creating %d director%s\n", k.dirs.size(), std::string(k.dirs.size() == 1 ? "y" : "ies"));
  for (const auto& d : k.dirs) {
    const std::string name = subst(d);
    // A folder that cannot be made is reported and the loop goes on; the action itself does not
    // fail.
    try {
      Util::recursive_mkdir(name, 0777);
    } catch (const Exn& e) {
      Util::log_and_print("Problem %s on %s : tp\n", Util::printexc_to_string(e), name);
    }
  }
}

void run(const context&, const Act::AT_EXIT& k) { at_exit(k.command, k.exact); }
// Outside interactive mode this does nothing and says nothing. Otherwise it is rebuilt as a plain
// AT_EXIT and run as a nested action.
void run(const context& c, const Act::AT_INTERACTIVE_EXIT& k) {
  if (Tpstate::globals.interactive) nested(c, Act::AT_EXIT{k.command, k.exact});
}
void run(const context&, const Act::AT_NOW& k) { at_now(k.command, k.exact); }
void run(const context& c, const Act::AT_INTERACTIVE_NOW& k) {
  if (Tpstate::globals.interactive) nested(c, Act::AT_NOW{k.command, k.exact});
}

// A component that is not installed counts as success. That test comes first, so in safe-exit mode
// the action fails only if there is really something to remove.
void run(const context& c, const Act::UNINSTALL& k) {
  const int32_t n = Tppe::eval_pe("", *c.game, k.component);
  const std::string tp2 = subst(k.tp2);
  if (!Tpstate::already_installed(tp2, n)) {
    Util::log_or_print("%s component #%d not present, good.\n", tp2, n);
    return;
  }
  if (Tpstate::globals.safe_exit) throw Failure("cannot UNINSTALL when in --safe-exit mode.");
  // A context without an uninstall callback is treated like an uninstall that failed.
  if (!c.uninstall || !c.uninstall(tp2, n)) throw Failure(Util::sprintf("unable to uninstall %s component #%d", tp2, n));
}

// Success returns early; otherwise the script's message is printed before the throw, because the
// Failure carries only the file name. The name is used as written, without substitution.
void run(const context& c, const Act::REQUIRE_FILE& k) {
  Util::log_and_print("Checking for required files ...\n");
  const bool present = Tppe::vask_file_exists(k.file, c.game->key);
  if (present) {
    Util::log_or_print("[%s] found: %d bytes\n", k.file, Util::file_size(k.file));
    return;
  }
  Util::log_and_print("[%s] not found\n", k.file);
  Util::log_and_print("\n%s\n", Dc::single_string_of_tlk_string(*c.game, k.message));
  throw Failure(k.file);
}

// The mirror of REQUIRE_FILE: here finding the file prints the message and throws.
void run(const context& c, const Act::FORBID_FILE& k) {
  Util::log_and_print("Checking for forbidden files ...\n");
  if (Tppe::vask_file_exists(k.file, c.game->key)) {
    Util::log_and_print("[%s] found: %d bytes\n", k.file, Util::file_size(k.file));
    Util::log_and_print("\n%s\n", Dc::single_string_of_tlk_string(*c.game, k.message));
    throw Failure(k.file);
  }
  Util::log_or_print("[%s] not found (as desired)\n", k.file);
}

// Definitions are kept as the defining action, under the name and kind.
void run(const context&, const Act::DEFINE_ACTION_MACRO& k) {
  // The boolean separates action code (false) from patch code (true) within one table.
  Tppatch::define_code(Tpstate::globals.macros, k.name, false, mk_action(k));
}
void run(const context&, const Act::DEFINE_PATCH_MACRO& k) {
  Tppatch::define_code(Tpstate::globals.macros, k.name, true, mk_action(k));
}
void run(const context&, const Act::DEFINE_ACTION_FUNCTION& k) {
  // Functions live in a table of their own, apart from the macros.
  Tppatch::define_code(Tpstate::globals.functions, k.name, false, mk_action(k));
}
void run(const context&, const Act::DEFINE_PATCH_FUNCTION& k) {
  Tppatch::define_code(Tpstate::globals.functions, k.name, true, mk_action(k));
}

}  // namespace Tpaction
