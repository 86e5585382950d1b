// Control flow, arrays, functions and macros, inclusion of patch files,
// patching of a second buffer and actions run from inside a patch.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/case_ins.hpp"
#include "core/context.hpp"
#include "core/exn.hpp"
#include "core/names.hpp"
#include "core/regex.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/patches/common.hpp"
#include "installer/patches/own.hpp"
#include "installer/state/tpstate.hpp"
#include "installer/values/random.hpp"
#include "installer/values/tphelp_engine.hpp"
#include "tplang/tparser.hpp"

namespace Tppatch::Own {

namespace P = Tp::Patch;

namespace {

// Takes text already in string form; a tp_pe_str must go through Tppe::eval_pe_str first, and the
// callers below that hold one do so.
std::string subst(std::string_view s) { return Var::get_string(s); }

// Removes the local bindings added through it when the scope ends, also
// when the body between failed.
class Locals {
 public:
  Locals() = default;
  // A copy would carry the same list of names, and its destructor would remove each binding a
  // second time.
  Locals(const Locals&) = delete;
  Locals& operator=(const Locals&) = delete;
  ~Locals() {
    // Walks backwards so that bindings go in the reverse order of their adding, the last one
    // first.
    for (auto it = names_.rbegin(); it != names_.rend(); ++it) Var::remove_local(*it);
  }
  void add_string(std::string name, std::string text) {
    // The name is recorded only after the binding exists, so an add that throws leaves nothing
    // extra for the destructor to remove. It is moved afterwards because the call above still
    // needs it.
    Var::add_local_string(name, std::move(text));
    names_.push_back(std::move(name));
  }
  void add_int(std::string name, int32_t v) {
    Var::add_local_int32(name, v);
    names_.push_back(std::move(name));
  }

 private:
  // Holds one entry per add, in order and with duplicates kept, so a name bound twice is also
  // removed twice.
  std::vector<std::string> names_;
};

// A guard matches the whole text, case-insensitively.
bool whole_match(const std::string& guard, const std::string& text) {
  // The match begins at the start of the text, so comparing its end with the text size is enough
  // to prove that the whole was covered.
  if (auto m = Regex::string_match(Regex::compile(guard, true), text); m && size_t(m->end()) == text.size())
    return true;
  // Leftmost-first matching may stop short where a longer way exists.
  auto m = Regex::string_match(Regex::compile("\\(" + guard + "\\)$", true), text);
  // With the alternatives a, then ab, and the text ab, the first try stops at end 1 of 2; the
  // grouped form tied to the end is pushed on to ab and gives 2. The end is compared here too, so
  // a $ accepted at an earlier line end would not count.
  return m && size_t(m->end()) == text.size();
}

// PATCH_MATCH's choice among the cases on the text t, then its body.
void match_cases(const context& c, std::string& b, const std::string& t,
                 const Tp::list<Tp::tp_case<Tp::tp_patch>>& cases) {
  // Order decides: the first case that is chosen runs, and the values and conditions of later ones
  // are not evaluated.
  for (const auto& k : cases) {
    // A case with values needs one of them to match, then its WHEN
    // condition (1 when none is written) to hold; ANY and DEFAULT only
    // the condition.
    bool chosen = k.values.empty();
    for (const Tp::tp_pe& v : k.values)
      if (whole_match(Tppe::string_of_pe(b, c.g(), v), t)) {
        chosen = true;
        break;
      }
    // The short circuit matters: when no value matched, the WHEN condition is not evaluated, so it
    // can neither fail nor have effects.
    chosen = chosen && ev(c, b, k.guard) != 0;
    if (chosen) {
      process_patch2(c, b, k.body);
      return;
    }
  }
  // Reached when the list is empty or no case was chosen. PATCH_TRY shares this function, so an
  // error without a fitting case ends in this message as well.
  throw Failure("PATCH_MATCH internal failure: didn't find the default state");
}

void include(const context& c, std::string& b, const Tp::list<std::string>& files, bool again) {
  auto& cache = Tpstate::globals.patch_file_cache;
  for (const std::string& f : files) {
    // Names are substituted one by one, after the files before them have run, so an earlier file
    // can set a variable used in a later name.
    const std::string name = subst(f);
    Tp::list<Tp::tp_patch> ps;
    auto it = cache.find(name);
    // With again set, a cached entry is ignored and the file is parsed anew; the fresh result then
    // replaces the entry for later plain includes.
    if (!again && it != cache.end()) {
      if (Util::state.debug_mode) Util::log_and_print("%s is already loaded, restoring the image...\n", name);
      // Taken into ps instead of being used through the iterator, since the patches run below may
      // include files themselves and change the cache.
      ps = it->second;
    } else {
      if (Util::state.debug_mode) Util::log_and_print("Loading %s...\n", name);
      ps = Tparser::parse_tpp_file(name);
      // Stored after parsing, so a file that fails to parse leaves the cache as it was, and before
      // running, so a nested include of the same name finds it.
      cache.insert_or_assign(name, ps);
    }
    process_patch2(c, b, ps);
  }
}

// A value copied from one variable key to another name.
void set_from(const std::string& name, const std::string& key, const std::string& fallback) {
  // The key is looked up in its %name% form. An integer stays an integer under the new name
  // instead of turning into text, and a missing key gives the fallback text.
  if (const Var::var_value* v = Var::state.variables.find(key)) {
    if (auto* n = std::get_if<int32_t>(v)) Var::set_int32(name, *n);
    else Var::set_string(name, std::get<std::string>(*v));
  } else {
    Var::set_string(name, fallback);
  }
}

}  // namespace

// ---- Switches -------------------------------------------------------------------------

void apply(const context&, std::string&, const P::PATCH_RERAISE&) { std::rethrow_exception(Tpstate::globals.last_exception); }
void apply(const context&, std::string&, const P::PATCH_SILENT&) { Util::state.quiet = true; }
void apply(const context&, std::string&, const P::PATCH_VERBOSE&) { Util::state.quiet = false; }

void apply(const context& c, std::string& b, const P::PATCH_RANDOM_SEED& p) {
  bool seeded = false;
  {
    // A seed that cannot be evaluated is an accepted case here, so its error messages are held
    // back while it is tried.
    Restore<bool> quiet(Util::state.value_error_messages, false);
    try {
      // The cast wraps negative seeds: -1 becomes 4294967295. A given number thus yields a
      // repeatable sequence.
      Tppe::random_generator.seed(uint32_t(ev(c, b, p.seed)));
      seeded = true;
    } catch (const Exn&) {
    }
  }
  // Without a usable seed the generator starts from the system's random source, so runs differ.
  if (!seeded) Tppe::random_generator.seed(std::random_device{}());
  Util::state.value_error_messages = true;
}

// ---- Conditions and loops ----------------------------------------------------------------

void apply(const context& c, std::string& b, const P::PATCH_IF& p) {
  // The condition is evaluated once, on the buffer before either branch touches it; any nonzero
  // value, negative ones included, selects then_.
  process_patch2(c, b, ev(c, b, p.cond) != 0 ? p.then_ : p.else_);
}

void apply(const context& c, std::string& b, const P::WHILE& p) {
  while (ev(c, b, p.cond) != 0) process_patch2(c, b, p.body);
}

void apply(const context& c, std::string& b, const P::FOR& p) {
  // Runs once even when the condition is false from the start. No scope is opened, so a counter
  // set here keeps its final value after the loop.
  process_patch2(c, b, p.init);
  while (ev(c, b, p.cond) != 0) {
    process_patch2(c, b, p.body);
    process_patch2(c, b, p.step);
  }
}

void apply(const context& c, std::string& b, const P::PATCH_FOR_EACH& p) {
  const std::string var = Tppe::eval_pe_str(p.var);
  std::vector<std::string> values;
  values.reserve(p.values.size());
  // All values are substituted before the first pass, so a body that changes a variable named in a
  // later value does not alter that value.
  for (const std::string& v : p.values) values.push_back(subst(v));
  for (std::string& v : values) {
    Var::set_string(var, std::move(v));
    process_patch2(c, b, p.body);
  }
}

void apply(const context& c, std::string& b, const P::PATCH_MATCH& p) {
  // The value is turned into text once, before any case is tried, so numbers are also compared as
  // text.
  match_cases(c, b, Tppe::string_of_pe(b, c.g(), p.value), p.cases);
}

void apply(const context& c, std::string& b, const P::PATCH_TRY& p) {
  // The cases start from the buffer as the try found it: the failed body
  // may have written into it before it failed.
  std::string before = b;
  try {
    // The body works directly on the caller's buffer. On success its changes stand and no case
    // runs.
    process_patch2(c, b, p.body);
    return;
  } catch (const Exn& e) {
    // Kept for PATCH_RERAISE, which throws it again. There is one slot, so another PATCH_TRY
    // failing inside the chosen case overwrites it.
    Tpstate::globals.last_exception = std::current_exception();
    Var::set_string("ERROR_MESSAGE", Util::printexc_to_string(e));
  }
  b = std::move(before);
  // Runs outside the try block, so a failure or PATCH_RERAISE in a case leaves this patch and
  // reaches an enclosing PATCH_TRY.
  match_cases(c, b, Var::get_string_exact("%ERROR_MESSAGE%"), p.cases);
}

void apply(const context& c, std::string& b, const P::PATCH_BASH_FOR& p) {
  // Paths are gathered in full before any body runs, so files the body creates or removes do not
  // change the list. A file matched by two items is listed twice.
  std::vector<std::string> paths;
  for (const Tp::str_reg& item : p.dirs) {
    const std::string dir = subst(item.dir);
    const std::string pattern = subst(item.pattern);
    const Regex::regexp re = item.exact.value_or(false) ? Regex::literal(pattern, true) : Regex::compile(pattern, true);
    for (const std::string& name : Case_ins::list_dir(dir, true)) {
      const std::string path = dir + "/" + name;
      if (Case_ins::is_directory(path) || !Case_ins::exists(path)) continue;
      // No end check follows, unlike in whole_match, so a pattern covering just the beginning of
      // the name is enough.
      if (!Regex::string_match(re, name)) continue;
      std::string up = path;
      for (char& ch : up)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
      paths.push_back(std::move(up));
    }
  }
  for (const std::string& path : paths) {
    // Moves back to just after the last separator: for DIR/AB.ITM it stops at 4, giving the file
    // AB.ITM and the directory DIR.
    size_t cut = path.size();
    while (cut > 0 && !Names::is_dir_sep(path[cut - 1])) --cut;
    const std::string file = path.substr(cut);
    const auto [res, ext] = Names::split(file);
    Var::set_string("BASH_FOR_DIRECTORY", cut > 0 ? path.substr(0, cut - 1) : std::string());
    Var::set_string("BASH_FOR_FILESPEC", path);
    Var::set_string("BASH_FOR_FILE", file);
    Var::set_string("BASH_FOR_RES", res);
    Var::set_string("BASH_FOR_EXT", ext);
    Var::set_int(std::string("BASH_FOR_SIZE"), Case_ins::file_size(path));
    process_patch2(c, b, p.body);
  }
}

// ---- Arrays ---------------------------------------------------------------------------

void apply(const context&, std::string&, const P::PATCH_CLEAR_ARRAY& p) {
  Var::state.array_registry.erase(Tppe::eval_pe_str(p.array));
}

void apply(const context&, std::string&, const P::PATCH_DEFINE_ARRAY& p) {
  const std::string name = Tppe::eval_pe_str(p.array);
  size_t i = 0;
  // Indices are the texts 0, 1, 2 and so on. Each value is substituted just before it is stored,
  // so it can refer to elements set earlier in the same list.
  for (const std::string& v : p.values) set_element(name, {std::to_string(i++)}, subst(v));
}

void apply(const context&, std::string&, const P::DEFINE_ASSOCIATIVE_ARRAY& p) {
  const std::string name = Tppe::eval_pe_str(p.array);
  for (const auto& [keys, value] : p.entries) {
    std::vector<std::string> indices;
    indices.reserve(keys.size());
    // Several keys make one element with several indices, in the order written; PATCH_PHP_EACH
    // later joins them with underscores to find the value.
    for (const Tp::tp_pe_str& k : keys) indices.push_back(subst(Tppe::eval_pe_str(k)));
    set_element(name, std::move(indices), subst(Tppe::eval_pe_str(value)));
  }
}

void apply(const context& c, std::string& b, const P::PATCH_PHP_EACH& p) {
  const std::string name = subst(Tppe::eval_pe_str(p.array));
  const std::string key = Tppe::eval_pe_str(p.key);
  const std::string value = Tppe::eval_pe_str(p.value);
  auto it = Var::state.array_registry.find(name);
  if (it == Var::state.array_registry.end()) return;
  // The body may add to the array; the walk covers the entries it began with.
  const std::vector<std::vector<std::string>> entries = it->second.lists;
  for (const auto& indices : entries) {
    // The first index is read below, so an entry without indices has to be passed over.
    if (indices.empty()) continue;
    // Declared inside the loop so that the numbered key variables vanish after each pass; a
    // shorter entry then does not see leftovers of a longer one.
    Locals locals;
    Var::set_string(key, indices[0]);
    std::string element = name;
    for (size_t i = 0; i < indices.size(); ++i) {
      // For array t, key k and indices a and b, this binds k_0 to a and k_1 to b, while element
      // grows to t_a_b.
      locals.add_string(key + "_" + std::to_string(i), indices[i]);
      element += '_';
      element += indices[i];
    }
    // Continuing that example, the value variable receives what %t_a_b% holds, or the text t_a_b
    // when no such variable exists.
    set_from(value, "%" + element + "%", element);
    process_patch2(c, b, p.body);
  }
}

// ---- Functions and macros -------------------------------------------------------------

void apply(const context& c, std::string& b, const P::LAUNCH_PATCH_FUNCTION& p) {
  const std::string fname = subst(p.name);
  const Tpstate::code_def* def = find_code(Tpstate::globals.functions, fname, p.patch_kind);
  // Stays null both for an unknown name and for a definition that holds something other than an
  // action; both end in the Failure below.
  const Tp::tp_action* a = def ? std::get_if<Tp::tp_action>(def) : nullptr;
  const Tp::int_args* int_defaults = nullptr;
  const Tp::str_args* str_defaults = nullptr;
  const Tp::list<Tp::tp_pe_str>* ret_names = nullptr;
  Tp::list<Tp::tp_patch> body;
  if (a && *a) {
    if (auto* f = Tp::get_kind_if<Tp::Act::DEFINE_PATCH_FUNCTION>(&(*a)->v)) {
      int_defaults = &f->ints, str_defaults = &f->strs, ret_names = &f->rets, body = f->body;
    } else if (auto* f = Tp::get_kind_if<Tp::Act::DEFINE_ACTION_FUNCTION>(&(*a)->v)) {
      int_defaults = &f->ints, str_defaults = &f->strs, ret_names = &f->rets;
      // An action function becomes a single INNER_ACTION patch, so the rest of the call is the
      // same for both kinds, but it needs a context with a runner.
      body = Tp::list<Tp::tp_patch>{Tp::mk_patch(P::INNER_ACTION{f->body})};
    }
  }
  if (!int_defaults) throw Failure("Unknown function: " + fname);

  // Lives outside the scope below because the results must survive the undoing of the variables.
  std::vector<std::pair<std::string, std::string>> returned;  // (name, value as text)
  {
    Var_scope scope;  // everything the call sets is undone, also on failure
    std::vector<std::string> given;
    auto is_given = [&](const std::string& n) { return std::find(given.begin(), given.end(), n) != given.end(); };
    for (const auto& [n, v] : p.ints) {
      std::string name = Tppe::eval_pe_str(n);
      // Evaluated inside the new scope, with the arguments before it already set.
      const int32_t x = ev(c, b, v);
      Var::set_int32(name, x);
      given.push_back(std::move(name));
    }
    for (const auto& [n, v] : p.strs) {
      std::string name = Tppe::eval_pe_str(n);
      std::string text = Tppe::eval_pe_str(v);
      Tphelp::check_missing_eval(
          Util::sprintf("STR_VAR \"%s\" = \"%s\" of LAUNCH_PATCH_FUNCTION \"%s\"", name, text, fname), text);
      Var::set_string(name, std::move(text));
      given.push_back(std::move(name));
    }
    for (const auto& [n, v] : *int_defaults) {
      std::string name = Tppe::eval_pe_str(n);
      // Defaults come after all given arguments, so they can build on them, and are not evaluated
      // for a given name. The list of given names is shared by both kinds: a name passed as
      // STR_VAR also suppresses an integer default.
      if (!is_given(name)) Var::set_int32(name, ev(c, b, v));
    }
    for (const auto& [n, v] : *str_defaults) {
      std::string name = Tppe::eval_pe_str(n);
      if (!is_given(name)) Var::set_string(name, Tppe::eval_pe_str(v));
    }
    // Only variables are undone afterwards; what the body does to the buffer stays.
    process_patch2(c, b, body);
    for (const Tp::tp_pe_str& r : *ret_names) {
      std::string name = Tppe::eval_pe_str(r);
      // Has to happen before the scope closes, while the function's own values are still in place.
      std::string v = Var::get_string_exact("%" + name + "%");
      returned.emplace_back(std::move(name), std::move(v));
    }
  }
  for (const auto& [caller, n] : p.rets) {
    const std::string target = Tppe::eval_pe_str(caller);
    const std::string name = Tppe::eval_pe_str(n);
    auto it = std::find_if(returned.begin(), returned.end(), [&](const auto& r) { return r.first == name; });
    // Only names the definition declares can be fetched, and they must agree exactly in case.
    // Targets handled before the failing one stay set.
    if (it == returned.end()) throw Failure("Unknown return value: " + name);
    // Results come back as text, numbers included.
    Var::set_string(target, it->second);
  }
}

void apply(const context& c, std::string& b, const P::LAUNCH_PATCH_MACRO& p) {
  const std::string mname = subst(p.name);
  const Tpstate::code_def* def = find_code(Tpstate::globals.macros, mname, p.patch_kind);
  const Tp::tp_action* a = def ? std::get_if<Tp::tp_action>(def) : nullptr;
  // Also tells whether the macro was found: null means unknown, while an empty list is a valid
  // macro without locals.
  const Tp::list<Tp::tp_local_declaration>* locals = nullptr;
  Tp::list<Tp::tp_patch> body;
  if (a && *a) {
    if (auto* m = std::get_if<Tp::Act::DEFINE_PATCH_MACRO>(&(*a)->v)) {
      locals = &m->locals, body = m->body;
    } else if (auto* m = std::get_if<Tp::Act::DEFINE_ACTION_MACRO>(&(*a)->v)) {
      locals = &m->locals;
      body = Tp::list<Tp::tp_patch>{Tp::mk_patch(P::INNER_ACTION{m->body})};
    }
  }
  if (!locals) throw Failure("Unknown macro: " + mname);
  Locals added;  // removed again when the body ends, whichever way
  for (const Tp::tp_local_declaration& d : *locals) {
    if (auto* s = std::get_if<Tp::Local::LOCAL_SET>(&d)) {
      // Computed before the local is added, so the expression still sees an outer variable of the
      // same name: with x at 4, a local x set to x + 1 becomes 5.
      const int32_t v = ev(c, b, s->value);
      added.add_int(Tppe::eval_pe_str(s->target), v);
    } else if (auto* s = std::get_if<Tp::Local::LOCAL_SPRINT>(&d)) {
      std::string text = subst(Tppe::eval_pe_tlk_str(c.g(), s->value));
      added.add_string(Tppe::eval_pe_str(s->target), std::move(text));
    } else if (auto* s = std::get_if<Tp::Local::LOCAL_TEXT_SPRINT>(&d)) {
      std::string text = subst(Tppe::eval_pe_str(s->value));
      added.add_string(Tppe::eval_pe_str(s->target), std::move(text));
    }
  }
  process_patch2(c, b, body);
}

// ---- Inclusion, actions and second buffers ---------------------------------------------------

void apply(const context& c, std::string& b, const P::PATCH_INCLUDE& p) { include(c, b, p.files, false); }
void apply(const context& c, std::string& b, const P::PATCH_REINCLUDE& p) { include(c, b, p.files, true); }

void apply(const context& c, std::string&, const P::INNER_ACTION& p) {
  // Checked before the loop, so even an empty action list fails without a runner.
  if (!c.runner) throw Failure("INNER_ACTION: no action interpreter to run the actions");
  for (const Tp::tp_action& a : p.actions) c.runner->run_action(c.action_ctx, c.g(), a);
}

void apply(const context& c, std::string&, const P::INNER_PATCH& p) {
  std::string inner = subst(p.text);
  // The context's name quotes the text as it was before the patches changed it.
  process_patch2(c.renamed("INNER_PATCH " + exn_quote(inner)), inner, p.patches);
}

void apply(const context& c, std::string&, const P::INNER_PATCH_SAVE& p) {
  std::string inner = subst(p.text);
  process_patch2(c.renamed("INNER_PATCH_SAVE " + exn_quote(inner)), inner, p.patches);
  // Reached only if every patch succeeded. The target's name is evaluated now, so the patches can
  // influence it.
  Var::set_string(Tppe::eval_pe_str(p.target), std::move(inner));
}

void apply(const context& c, std::string& b, const P::INNER_PATCH_FILE& p) {
  const std::string res = subst(p.file);
  // A missing resource is no error: the patches are skipped.
  if (ev(c, b, Tp::mk_pe(Tp::Pe::FILE_EXISTS_IN_GAME{Tp::get_pe_string(res)})) == 0) return;
  const auto [name, ext] = Names::split(res);
  std::string inner = Load::load_resource("INNER_PATCH_FILE", c.g(), true, name, ext).bytes;
  process_patch2(c.renamed("INNER_PATCH_FILE " + exn_quote(res)), inner, p.patches);
}

}  // namespace Tppatch::Own
