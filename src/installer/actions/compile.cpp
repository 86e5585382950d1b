// COMPILE of dialogue and script sources, EXTEND_TOP and EXTEND_BOTTOM of
// game scripts.
#include "core/case_ins.hpp"
#include "core/context.hpp"
#include "core/files.hpp"
#include "core/modder.hpp"
#include "core/names.hpp"
#include "core/restore.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "installer/actions/common.hpp"
#include "installer/values/tphelp_engine.hpp"
#include "script/bcs.hpp"
#include "tplang/parsewrappers.hpp"

namespace Tpaction {

using namespace Tp;

namespace {

// One translation table pushed (a copy of the top one) for a scope, popped
// on every path out of it.
struct Trans_copy {
  // Either push is undone by the single pop_trans in the destructor, so guards must end in reverse
  // order of their creation, as nested scopes do.
  explicit Trans_copy(bool modder) {
    if (modder)
      Dc::push_copy_trans_modder();
    else
      Dc::push_copy_trans();
  }
  ~Trans_copy() { Dc::pop_trans(); }
  // A copied guard would pop the table a second time.
  Trans_copy(const Trans_copy&) = delete;
  Trans_copy& operator=(const Trans_copy&) = delete;
};

// The game made known to the translation services for a scope.
struct Game_while_loading : Util::Restore<Load::game*> {
  explicit Game_while_loading(Load::game& g) : Util::Restore<Load::game*>(Dc::state.game_while_loading, &g) {}
};

// The search resumes after the inserted text, so a replacement that itself contains `what` is not
// expanded again. `what` must not be empty: an empty string is found at each position and the loop
// would not end.
std::string replace_all(std::string s, std::string_view what, std::string_view by) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + by.size()))
    s.replace(at, what.size(), by);
  return s;
}

// Loads the translation file that goes with a source, once per AUTO_TRA flag of the tp2. Source
// "dlg/foo.d" with the path "tra/%s" and the language folder "english" gives
// "tra/english/foo.TRA". Without a tp2 there are no flags to read and nothing happens.
void auto_tra(const context& c, const std::string& source) {
  if (!c.tp) return;
  const std::string stem = Names::split(Names::basename(source)).first;
  for (const auto& f : c.tp->flags)
    if (auto* a = std::get_if<Flag::AUTO_TRA>(&f)) {
      const std::string folder = c.lang ? replace_all(a->path, "%s", c.lang->lang_dir_name) : a->path;
      Parsewrappers::handle_tra_filename(folder + "/" + stem + ".TRA");
    }
}

// Both callers have already run subst over the names, so the case without a language passes them
// on as they are.
void using_files(const context& c, const std::vector<std::string>& names) {
  for (const auto& n : names)
    Parsewrappers::handle_tra_filename(c.lang ? replace_all(subst(n), "%s", c.lang->lang_dir_name) : n);
}

// Speaks up only while the flag that the callers set to true before loading translations still
// stands, so it has to come after auto_tra and, in extend, after using_files.
void setup_tra_warning(const char* kind, const std::string& source) {
  if (Dc::state.only_setup_tra)
    Modder::handle_msg("SETUP_TRA", std::string("WARNING: ") + kind + " " + source + " with strings from setup.tra\n");
}

// Takes one source through optional evaluation, optional patching and then its compiler. Each
// stage stores its result as an inlined file and changes `name` to it, so the next load_file picks
// up that result: "a.baf" becomes "qv#_compile_eval_buffer/a.baf", and patching puts
// "qv#compile_patches/" in front of that.
void compile_one(const context& c, const Act::COMPILE& k, const std::string& source) {
  Load::game& g = *c.game;
  try {
    // Declared inside the try, so it is popped before the handler below runs and the strings
    // loaded for this source do not reach the next one.
    Trans_copy trans(false);
    Dc::state.only_setup_tra = true;
    auto_tra(c, source);
    setup_tra_warning("COMPILE", source);
    Game_while_loading known(g);
    std::string name = source;
    if (k.evaluate) {
      std::string text = subst(Util::load_file(name));
      name = "qv#_compile_eval_buffer/" + source;
      // The length is logged before the text is moved away on the next line.
      Util::log_only_modder("Defined Inlined File [%s] (length %d)\n", name, text.size());
      Util::add_inlined(name, std::move(text));
    }
    if (!k.patches.empty()) {
      // The patches are told the source's own name, while the bytes come from the current stage.
      std::string text = patch_buffer(c, source, Util::load_file(name), k.patches);
      name = "qv#compile_patches/" + name;
      Util::log_only_modder("Defined Inlined File [%s] (length %d)\n", name, text.size());
      Util::add_inlined(name, std::move(text));
    }
    // Checks the text as it will be compiled, after evaluation and patches. It costs another load,
    // which is avoided when the check is switched off.
    if (Modder::get("MISSING_EVAL") != Modder::level::NONE)
      Tphelp::check_missing_eval("COMPILE " + source, Util::load_file(name));
    // The extension comes from the source, not from the inlined name. A file with another
    // extension, such as a stray text file in a compiled folder, matches neither branch and is
    // passed over.
    const std::string ext = Case_ins::fold(Names::split(source).second);
    if (ext == "BAF")
      Parsewrappers::compile_baf_filename(g, name);
    else if (ext == "D")
      Parsewrappers::handle_d_filename(name);
    if (Util::state.debug_mode) Util::log_and_print("Dc.pop_trans 5253\n");
  } catch (const Exn&) {
    if (Util::state.debug_mode) Util::log_and_print("Dc.pop_trans 5253\n");
    // The error goes on to the caller, so later sources are not compiled and emit_dlg_files is not
    // reached.
    Util::log_and_print("ERROR: compiling [%s]!\n", source);
    throw;
  }
}

// A folder's files (not its sub-folders), or the name itself.
std::vector<std::string> expand_source(const std::string& s) {
  // What is not a directory is passed on without a test for existence; a missing file shows up
  // when compile_one loads it.
  if (!Util::is_directory(s)) return {s};
  std::vector<std::string> r;
  for (const auto& e : Case_ins::list_dir(s))
    if (!Util::is_directory(s + "/" + e)) r.push_back(s + "/" + e);
  return r;
}

// The source is loaded, patched and compiled once, and the resulting blocks are then put into each
// target. Because that happens before the target loop, an error in the source stops the action
// with no target written.
void extend(const context& c, bool regexp, const std::string& target0, const std::string& source0,
            const list<tp_patch>& patches, const list<std::string>& using_, bool top) {
  Load::game& g = *c.game;
  Util::log_and_print("Extending game scripts ...\n");
  const std::string target = subst(target0), source = subst(source0);
  std::vector<std::string> targets;
  if (regexp) {
    targets = matching_resources(g, target, true);
    std::reverse(targets.begin(), targets.end());
  }
  // Serves the plain form as well as a regexp that matched nothing: in both cases the target text
  // itself is taken as the name.
  if (targets.empty()) targets.push_back(target);
  Trans_copy trans(true);
  Dc::state.only_setup_tra = true;
  auto_tra(c, source);
  std::vector<std::string> names;
  for (const auto& u : using_) names.push_back(subst(u));
  using_files(c, names);
  setup_tra_warning("EXTEND*", source);
  std::string text = Util::load_file(source);
  // Has to precede the patching, which moves `text` away. Failures in this pass are swallowed by
  // reading_pass.
  if (Tp::flags.if_eval_bug) reading_pass(c, source, text, patches);
  try {
    text = patch_buffer(c, source, std::move(text), patches);
  } catch (const Exn&) {
    Util::log_and_print("ERROR: [%s] -> [%s] Patching Failed (EXTEND_TOP/BOTTOM)\n", source, target);
    throw;
  }
  Bcs::bcs_script blocks;
  {
    Game_while_loading known(g);
    blocks = Parsewrappers::handle_script_buffer(source, std::move(text));
  }
  for (const auto& t : targets) {
    const std::string up = Case_ins::fold(t);
    auto [name, ext] = Names::split(up);
    std::string old;
    {
      // A target that exists nowhere reads as an empty script; one that
      // cannot be read fails the action.
      std::vector<std::string> saved = Load::settings.allowed_missing;
      // The list is put back by hand on both paths, since the allowance must cover this one load
      // and no other.
      Load::settings.allowed_missing.insert(Load::settings.allowed_missing.begin(), up);
      try {
        old = Load::load_resource("EXTEND_TOP/EXTEND_BOTTOM", g, true, name, ext).bytes;
      } catch (const Exn&) {
        Load::settings.allowed_missing = std::move(saved);
        throw;
      }
      Load::settings.allowed_missing = std::move(saved);
    }
    Bcs::bcs_script script;
    // An empty target skips the parser and starts as an empty script, so it ends up holding just
    // the new blocks.
    if (!old.empty()) script = Parsewrappers::handle_script_buffer(t, std::move(old));
    // The blocks keep their own order at either end: blocks A, B and an old script X give A, B, X
    // at the top or X, A, B at the bottom.
    if (top)
      script.insert(script.begin(), blocks.begin(), blocks.end());
    else
      script.insert(script.end(), blocks.begin(), blocks.end());
    // A target with a slash is taken as a path; a bare name goes to the override folder.
    const std::string dest = t.find('/') != std::string::npos ? t : "override/" + t;
    Stats::time("saving files", [&] {
      std::string bytes;
      // The script is turned into bytes before the target is opened, so an error here comes before
      // the target is touched.
      Bcs::save_bcs(g, bytes, script);
      Case_ins::Atomic_out out = Util::open_for_writing_internal(true, dest, true);
      out.write(bytes);
      out.commit();
    });
    Util::log_or_print("Extended script [%s] with [%s]\n", t, source);
  }
}

}  // namespace

// Loads the USING translations into one table shared by the whole action; compile_one then pushes
// a further copy for each file. Folders are expanded twice, first to count and then to compile.
void run(const context& c, const Act::COMPILE& k) {
  std::vector<std::string> sources, usings;
  for (const auto& s : k.sources) sources.push_back(subst(s));
  for (const auto& u : k.using_) usings.push_back(subst(u));
  int dialogues = 0, scripts = 0;
  for (const auto& s : sources)
    for (const auto& f : expand_source(s)) {
      const std::string ext = Case_ins::fold(Names::split(f).second);
      if (ext == "D") ++dialogues;
      if (ext == "BAF") ++scripts;
    }
  // Two D files and one BAF file give "Compiling 2 dialogue files and 1 script ...".
  std::string line = "Compiling ";
  if (dialogues) line += Util::sprintf("%d dialogue file%s ", dialogues, std::string(dialogues > 1 ? "s" : ""));
  if (dialogues && scripts) line += "and ";
  if (scripts) line += Util::sprintf("%d script%s ", scripts, std::string(scripts > 1 ? "s" : ""));
  Util::log_and_print_str(line + "...\n");
  Trans_copy trans(true);
  Dc::state.only_setup_tra = true;
  using_files(c, usings);
  for (const auto& s : sources)
    for (const auto& f : expand_source(s)) compile_one(c, k, f);
  Util::log_or_print("Processing %d dialogues/scripts ...\n", sources.size());
  // Runs once, after the last source and while the table pushed above is still in place.
  Parsewrappers::emit_dlg_files(*c.game, "override");
}

void run(const context& c, const Act::EXTEND_TOP& k) { extend(c, k.regexp, k.existing, k.source, k.patches, k.using_, true); }
void run(const context& c, const Act::EXTEND_BOTTOM& k) {
  extend(c, k.regexp, k.existing, k.source, k.patches, k.using_, false);
}

}  // namespace Tpaction
