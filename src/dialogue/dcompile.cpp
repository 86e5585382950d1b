/*
 * Applies a list of dialogue edits to the dialogues held in the shared compiler object and leaves
 * them with numeric targets and resolved strings. dc drives the work in fixed phases: it drops
 * actions on absent files, registers new dialogues, resolves strings, appends early states, loads
 * the named dialogues, expands COPY_TRANS, runs the actions in list order, finishes the remaining
 * copies and turns labels into state numbers. Later phases rely on what earlier ones left in the
 * dialogue table. The table keeps a label index per dialogue, which has to be extended or marked
 * stale whenever states are added or relabelled. An error is reported with its phase and source
 * and passed on; edits already made are not rolled back.
 */
#include "dialogue/dcompile.hpp"

#include <fmt/printf.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/intlit.hpp"
#include "core/modder.hpp"
#include "core/regex.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "gamedata/key.hpp"

namespace Dc {

using Dlg::dialogue;
using Dlg::dlg_state;
using Dlg::dlg_transition;

namespace {

// Joins several lambdas into one visitor for std::visit. A visitor without a generic [](auto&)
// case stops compiling when a new action kind is added, as in action_to_str, names_of and
// process_action; one that has it skips the new kind silently, so those places must be checked by
// hand.
template <class... F>
struct overload : F... {
  using F::operator()...;
};
template <class... F>
overload(F...) -> overload<F...>;

// Calls Key::uppercase only if folding would change some character; a name already in folded form
// is returned as a copy.
std::string upper(const std::string& s) {
  for (char c : s)
    if (Case_ins::fold(c) != c) return Key::uppercase(s);
  return s;
}

std::string exn_text(const Exn& e) { return Util::printexc_to_string(e); }

// For places where an earlier phase must already have loaded the dialogue; a missing one is an
// error here, not a reason to load it.
dialogue& the_dlg(const std::string& name) {
  dialogue* d = compiler.dialogues.find(name);
  if (!d) throw Failure(fmt::sprintf("%s is not loaded", name));
  return *d;
}

}  // namespace

// ---- The dialogue table ---------------------------------------------------------

dlg_table::entry* dlg_table::find_entry(const std::string& name) {
  // index_ maps the uppercase name to a position in list_. Entries are added at the end and
  // cleared all together, so a stored position stays right.
  auto it = index_.find(upper(name));
  return it == index_.end() ? nullptr : &list_[it->second];
}

// The name must not be in the table yet, which callers check with contains. emplace keeps an
// existing index entry, so a second dialogue of the same name could not be found by name. The
// position is taken before push_back, when size() is still the number of the new entry.
Dlg::dialogue& dlg_table::add(const std::string& name, Dlg::dialogue d) {
  std::string k = upper(name);
  index_.emplace(k, list_.size());
  list_.push_back(entry{std::move(k), std::move(d), {}, false});
  return list_.back().d;
}

// The index is built on the first question and reused until relabelled marks it stale. It keeps
// all states that carry a label, so that resolve_label can tell a unique label from a repeated
// one. The returned pointer leads into the index and should be used at once.
const std::vector<int32_t>* dlg_table::states_labelled(entry& e, const std::string& label) {
  if (!e.indexed) {
    e.labels.clear();
    for (size_t i = 0; i < e.d.states.size(); ++i)
      e.labels[e.d.states[i].symbolic_label].push_back(static_cast<int32_t>(i));
    e.indexed = true;
  }
  auto it = e.labels.find(label);
  return it == e.labels.end() ? nullptr : &it->second;
}

// Needed after a state's label changes in place. Plain appends do not need it, since append_state
// extends the index itself.
void dlg_table::relabelled(const std::string& name) {
  if (entry* e = find_entry(name)) e->indexed = false;
}

void dlg_table::clear() {
  list_.clear();
  index_.clear();
}

// The keyword serves in messages and, through names_of, as the stated reason for loading a file.
// Kinds that cover two keywords pick one by their flag.
std::string action_to_str(const d_action& a) {
  return std::visit(overload{
                        [](const Act::CREATE&) -> std::string { return "CREATE"; },
                        [](const Act::APPEND& x) -> std::string { return x.early ? "APPEND_EARLY" : "APPEND"; },
                        [](const Act::EXTEND& x) -> std::string { return x.top ? "EXTEND_TOP" : "EXTEND_BOTTOM"; },
                        [](const Act::REPLACE&) -> std::string { return "REPLACE"; },
                        [](const Act::REPLACE_SAY&) -> std::string { return "REPLACE_SAY"; },
                        [](const Act::ADD_TRANS_TRIGGER&) -> std::string { return "ADD_TRANS_TRIGGER"; },
                        [](const Act::ADD_TRANS_ACTION&) -> std::string { return "ADD_TRANS_ACTION"; },
                        [](const Act::ALTER_TRANS&) -> std::string { return "ALTER_TRANS"; },
                        [](const Act::REPLACE_TRANS& x) -> std::string {
                          return x.trigger ? "REPLACE_TRANS_TRIGGER" : "REPLACE_TRANS_ACTION";
                        },
                        [](const Act::STATE_TRIGGER& x) -> std::string {
                          return x.add ? "ADD_STATE_TRIGGER" : "REPLACE_STATE_TRIGGER";
                        },
                        [](const Act::SET_WEIGHT&) -> std::string { return "SET_WEIGHT"; },
                        [](const Act::CHAIN&) -> std::string { return "CHAIN"; },
                        [](const Act::REPLACE_ACTION_TEXT&) -> std::string { return "REPLACE_ACTION_TEXT"; },
                        [](const Act::REPLACE_TRIGGER_TEXT&) -> std::string { return "REPLACE_TRIGGER_TEXT"; },
                        [](const Act::CHAIN3&) -> std::string { return "CHAIN3"; },
                    },
                    a);
}

// ---- State ------------------------------------------------------------------------

void clear_state() {
  // The caches go together with the table, so the next run looks files up afresh. The label
  // counters are left running, so labels from chain_label do not repeat after a clear.
  compiler.pending.clear();
  compiler.dialogues.clear();
  compiler.exists_cache.clear();
  compiler.located.clear();
}

// Counts up before use: with the counter at 4 the label is "!chain_5".
std::string chain_label() { return fmt::sprintf("!chain_%d", ++compiler.chain_label_counter); }
int get_c3du_counter() { return compiler.line_counter++; }

// If the label index is already built, the new state is entered under its future position, which
// is the size before push_back; if not, a later build will pick it up. The label has to be read
// before s is moved away.
void append_state(const std::string& name, dlg_state s) {
  dlg_table::entry* e = compiler.dialogues.find_entry(name);
  if (!e) throw Failure(fmt::sprintf("%s is not loaded", name));
  if (e->indexed) e->labels[s.symbolic_label].push_back(static_cast<int32_t>(e->d.states.size()));
  e->d.states.push_back(std::move(s));
}

// Asks the game files and not the dialogue table, so a dialogue that has merely been created in
// memory does not count. A failed load and an empty resource both mean "no". The answer is cached
// under the uppercase name, and a file that appears later is not noticed until clear_state.
bool d_file_exists(Load::game& g, const std::string& name) {
  const std::string k = upper(name);
  auto it = compiler.exists_cache.find(k);
  if (it != compiler.exists_cache.end()) return it->second;
  bool r = false;
  try {
    Load::settings.quiet_lookup = true;
    r = !Load::load_resource("FILE_EXISTS_IN_GAME", g, true, k, "DLG").bytes.empty();
  } catch (const Exn&) {
    r = false;
  }
  // Reached after success and after a caught failure alike, so later lookups report their errors
  // again.
  Load::settings.quiet_lookup = false;
  compiler.exists_cache.emplace(k, r);
  return r;
}

// Puts a dialogue into the table unless it is there already. With if_exists a failure is swallowed
// and the dialogue stays absent, so the caller has to check contains before using it; without it
// the error is passed on.
void make_available(const std::string& for_what, Load::game& g, const std::string& name, bool if_exists) {
  if (compiler.dialogues.contains(name)) return;
  try {
    if (if_exists) Load::settings.quiet_lookup = true;
    Load::resource res = Load::load_resource(for_what, g, true, name, "DLG");
    Load::settings.quiet_lookup = false;
    dialogue d = Dlg::load_dlg(name, res.bytes);
    // Thrown inside the try block, so a dialogue that cannot be read is handled just like a
    // missing one, including the if_exists case.
    if (d.unreadable)
      throw file_error("DLG", name + ".DLG", "cannot be read, so nothing can be compiled into it");
    compiler.dialogues.add(name, std::move(d));
  } catch (const Exn&) {
    Load::settings.quiet_lookup = false;
    if (Util::state.debug_mode) Util::log_and_print("File %s is missing.\n", name);
    if (!if_exists) throw;
  }
}

// Finds a dialogue as a source for copying. One in the table is preferred, so copies see the edits
// made so far. Any other is read into a separate cache and stays out of the table, so the later
// phases do not treat it as a dialogue to be processed.
const dialogue& locate_dlg(Load::game& g, const std::string& name) {
  if (dialogue* d = compiler.dialogues.find(name)) return *d;
  const std::string k = upper(name);
  auto it = compiler.located.find(k);
  if (it != compiler.located.end()) return it->second;
  Load::resource res = Load::load_resource("copy_trans", g, true, name, "DLG");
  dialogue d = Dlg::load_dlg(name, res.bytes);
  if (d.unreadable) throw file_error("DLG", name + ".DLG", "cannot be read");
  return compiler.located.emplace(k, std::move(d)).first->second;
}

namespace {

std::optional<int32_t> label_number(const std::string& label) { return Util::parse_int32_literal(label); }

}  // namespace

// Turns a label into a state number. In a loaded dialogue a unique symbolic label wins, a repeated
// one is an error, and an unknown one is accepted only if it reads as a number: "12" with no state
// of that label gives a warning and 12. For a dialogue that is not loaded only numeric labels can
// work. The number is not checked against the state count; callers do that.
int32_t resolve_label(Load::game& g, const std::string& dlg, const std::string& label) {
  if (dlg_table::entry* e = compiler.dialogues.find_entry(dlg)) {
    const std::vector<int32_t>* hits = compiler.dialogues.states_labelled(*e, label);
    if (hits && hits->size() == 1) return (*hits)[0];
    if (hits && hits->size() > 1) {
      Util::log_and_print("ERROR: internal label [%s] appears %d times in processed DLG [%s]\n", label, hits->size(),
                          dlg);
      throw Failure("cannot resolve label");
    }
    if (auto n = label_number(label)) {
      Util::log_and_print("WARNING: internal label [%s] not found in processed DLG [%s]\n", label, dlg);
      Util::set_errors(__FILE__, __LINE__);
      return *n;
    }
    std::string known;
    for (const auto& s : e->d.states) known += " " + s.symbolic_label;
    Util::log_and_print("ERROR: Cannot resolve internal symbolic label [%s] for DLG [%s]\nKnown labels:%s\n", label,
                        dlg, known);
    throw Failure("cannot resolve label");
  }
  // The level is tested first, so the file lookup is spared when this warning is turned off.
  if (Modder::get("MISSING_EXTERN") != Modder::level::NONE && !d_file_exists(g, dlg))
    Modder::handle_deb("MISSING_EXTERN", fmt::sprintf("WARNING: couldn't find the file %s.DLG for EXTERN\n", dlg));
  if (auto n = label_number(label)) return *n;
  Util::log_and_print("ERROR: Cannot resolve external symbolic label [%s] for DLG [%s]\n", label, dlg);
  throw Failure("cannot resolve label");
}

// An "unless" pattern must not be found in the text and is used as written; the other kind must be
// found and has its %name% references replaced first. An empty list passes. Callers hand in "" for
// a transition that has no trigger or action.
bool passes(const conditions& c, const std::string& text) {
  // Every condition must hold.
  for (const auto& cond : c) {
    if (cond.unless) {
      if (Regex::search_forward(Regex::compile(cond.regexp, true), text)) return false;
    } else {
      if (!Regex::search_forward(Regex::compile(Var::get_string(cond.regexp), true), text)) return false;
    }
  }
  return true;
}

namespace {

std::string replace_text(const std::string& old_re, const std::string& new_text, const std::string& text) {
  return Regex::global_replace(Regex::compile(old_re, true), new_text, text);
}

// The new text goes in front, on a line of its own: adding "A" to "B" gives "A\r\nB".
std::string prepend(const std::string& add, const std::string& old) { return add + "\r\n" + old; }

// The strict range check: a bad number ends the run. extend and replace do their own check
// instead, because they warn and go on with the next state.
dlg_state& state_at(dialogue& d, int32_t i, const std::string& what) {
  if (i < 0 || static_cast<size_t>(i) >= d.states.size())
    throw Failure(fmt::sprintf("%s: state %d of %s out of range 0-%d", what, i, d.name, d.states.size()));
  return d.states[static_cast<size_t>(i)];
}

// The transitions selected by numbers (all when none); numbers outside the
// state are skipped.
template <class F>
void each_selected(dlg_state& s, const std::vector<int32_t>& numbers, F&& f) {
  if (numbers.empty()) {
    for (auto& t : s.trans) f(t);
    return;
  }
  for (int32_t n : numbers)
    if (n >= 0 && static_cast<size_t>(n) < s.trans.size()) f(s.trans[static_cast<size_t>(n)]);
}

// text is the value already turned into plain text, used here just to see whether it is empty,
// which means "remove the string". A value given as a reference is returned as that reference and
// not as its text.
std::optional<tlk_string> reference_of(const alter_value& v, const std::string& text) {
  if (text.empty()) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&v)) return tlk_string_of_string(*s);
  return std::get<tlk_string>(v);
}

// Inserts the same transitions into each labelled state. A state number out of range is skipped
// with a warning, while a label that cannot be resolved still throws.
void extend(Load::game& g, const Act::EXTEND& x) {
  const char* kw = x.top ? "EXTEND_TOP" : "EXTEND_BOTTOM";
  for (const auto& label : x.labels) {
    const int32_t i = resolve_label(g, x.name, label);
    dialogue& d = the_dlg(x.name);
    if (i < 0 || static_cast<size_t>(i) >= d.states.size()) {
      Util::log_or_print("WARNING: %s state #%d out of range 0-%d, SKIPPED\n", kw, i, d.states.size());
      continue;
    }
    auto& tr = d.states[static_cast<size_t>(i)].trans;
    const int32_t n = static_cast<int32_t>(tr.size());
    int32_t p = x.position;
    // Position 0 means the very start for EXTEND_TOP and the very end for EXTEND_BOTTOM.
    if (p == 0) {
      tr.insert(x.top ? tr.begin() : tr.end(), x.trans.begin(), x.trans.end());
      continue;
    }
    if (p >= n && p > 0) {
      Util::log_or_print("WARNING: %s #position %d out of range 0-%d\n", kw, p, n);
      // A position at or past the count is pulled back to the last one: with 4 transitions, 6
      // becomes 3.
      p = n - 1;
    }
    if (p < 0) throw Failure(fmt::sprintf("%s #position must be non-negative", kw));
    // The position counts from the top or from the bottom. With 4 transitions and position 1,
    // EXTEND_TOP inserts after the first and EXTEND_BOTTOM before the last, at index 3.
    const int32_t at = x.top ? p : n - p;
    tr.insert(tr.begin() + at, x.trans.begin(), x.trans.end());
  }
}

void replace(Load::game& g, const Act::REPLACE& x) {
  dialogue& d0 = the_dlg(x.name);
  // Weights are trivial when the states that have a trigger carry 0, 1, 2 and so on in state
  // order. Weights 0, 2, 1 give two deviations. A triggered state without a weight still takes up
  // a number. The count is made before anything is replaced, so all warnings of this action refer
  // to the same starting point.
  int deviations = 0, ordinal = 0;
  for (const auto& s : d0.states)
    if (!s.state_trigger.empty()) {
      if (s.state_trigger_no && *s.state_trigger_no != ordinal) ++deviations;
      ++ordinal;
    }
  const bool trivial = deviations == 0;
  for (const auto& ns : x.states) {
    const int32_t n = resolve_label(g, x.name, ns.symbolic_label);
    dialogue& d = the_dlg(x.name);
    if (n < 0 || static_cast<size_t>(n) >= d.states.size()) {
      Util::log_or_print("WARNING: REPLACE %d out of range 0-%d\n", n, d.states.size());
      continue;
    }
    dlg_state& old = d.states[static_cast<size_t>(n)];
    // w is the weight asked for in the replacement, od the one the dialogue has. The warnings
    // differ, but the outcome is the same: od is kept.
    const auto w = ns.state_trigger_no, od = old.state_trigger_no;
    if (trivial && w && od)
      Util::log_or_print("WARNING: REPLACE ignoring specified WEIGHT for state %d (%d).  DLG has trivial weights, using "
                         "weight from DLG (%d).  Use SET_WEIGHT if you want to change state weights.\n",
                         n, *w, *od);
    else if (!trivial && od && !w)
      Util::log_or_print("WARNING: REPLACE specifies no WEIGHT for state %d and DLG uses non-trivial weights.  Using "
                         "weight from DLG (%d). [%d]\n",
                         n, *od, deviations);
    else if (!trivial && od && w && *w != *od)
      Util::log_or_print("WARNING: REPLACE ignoring specified WEIGHT for state %d (%d).  Using weight from DLG (%d).  "
                         "Use SET_WEIGHT if you want to change state weights. [%d]\n",
                         n, *w, *od, deviations);
    dlg_state s = ns;
    // The old weight survives even when it is absent, so REPLACE cannot change the order of state
    // triggers; SET_WEIGHT is the way to do that.
    s.state_trigger_no = od;
    old = std::move(s);
    // The slot now carries the label of the new state, so the index must be rebuilt before the
    // next lookup, which may be the next round of this loop.
    compiler.dialogues.relabelled(x.name);
  }
}

void alter_trans(Load::game& g, const Act::ALTER_TRANS& x) {
  for (const auto& label : x.labels) {
    const int32_t i = resolve_label(g, x.name, label);
    dialogue& d = the_dlg(x.name);
    dlg_state& s = state_at(d, i, "ALTER_TRANS");
    // The changes are applied in the order given, so a later change to the same field wins.
    each_selected(s, x.numbers, [&](dlg_transition& t) {
      for (const auto& [command, value] : x.changes) {
        // A string reference is read as plain text here, so that the emptiness test and the text
        // fields work the same for both kinds of value.
        const std::string text = std::holds_alternative<std::string>(value)
                                     ? std::get<std::string>(value)
                                     : single_string_of_tlk_string(g, std::get<tlk_string>(value));
        const std::string up = Key::uppercase(command);
        if (up == "ACTION") {
          // An empty text removes the action altogether and does not leave an empty one; the
          // trigger, reply and journal below follow the same rule.
          t.action = text.empty() ? std::nullopt : std::optional<std::string>(text);
        } else if (up == "TRIGGER") {
          t.trans_trigger = text.empty() ? std::nullopt : std::optional<std::string>(text);
        } else if (up == "REPLY") {
          t.trans_str = reference_of(value, text);
        } else if (up == "JOURNAL" || up == "SOLVED_JOURNAL" || up == "UNSOLVED_JOURNAL") {
          auto r = reference_of(value, text);
          if (!r) {
            t.journal_str.reset();
          } else {
            const Dlg::journal_kind k = up == "JOURNAL"          ? Dlg::journal_kind::JOURNAL
                                        : up == "SOLVED_JOURNAL" ? Dlg::journal_kind::SOLVED_JOURNAL
                                                                 : Dlg::journal_kind::UNSOLVED_JOURNAL;
            t.journal_str = std::make_pair(k, std::move(*r));
          }
        } else if (up == "FLAGS") {
          // A negative literal keeps its bit pattern when it is stored as unsigned flags.
          t.other_flags = static_cast<uint32_t>(Util::int32_of_literal(text));
        } else if (up == "EPILOGUE") {
          // The word count alone picks the kind of target: one word ends the dialogue, two name a
          // state of this dialogue, three name another dialogue and its state. "EXTERN foo bar"
          // leads to label bar in FOO. Each space separates, so two in a row produce an empty word
          // that counts. names_of splits in the same way to load the target beforehand, and the
          // two must stay in step.
          std::vector<std::string> w;
          size_t from = 0;
          for (;;) {
            size_t sp = text.find(' ', from);
            w.push_back(text.substr(from, sp == std::string::npos ? std::string::npos : sp - from));
            if (sp == std::string::npos) break;
            from = sp + 1;
          }
          if (w.size() == 1)
            t.next = Dlg::Exit{};
          else if (w.size() == 2)
            t.next = Dlg::Symbolic{d.name, w[1], false};
          else if (w.size() == 3)
            t.next = Dlg::Symbolic{upper(w[1]), w[2], false};
          else
            throw Failure("unknown transition in ALTER_STRING");
        } else {
          throw Failure(fmt::sprintf("DCUnknown ALTER_TRANS command: %s", command));
        }
      }
    });
  }
}

// Collects the dialogues whose base name matches one of the patterns, then loads them all before
// returning. names_of leaves patterned actions alone, so this is where their dialogues enter the
// table, in the middle of the action phase. A matching file that cannot be loaded stops the
// action.
std::vector<std::string> dialogues_matching(Load::game& g, const std::vector<std::string>& patterns) {
  std::vector<Regex::regexp> res;
  // Compiled once here, since the test below runs against many file names.
  for (const auto& p : patterns) res.push_back(Regex::compile(p, true));
  std::vector<std::string> names;
  for (const auto& file : Key::search_key_resources(g.key, true, [&](const std::string& f) {
         // Not a structured binding: clang before 16 cannot capture one.
         const auto split = Util::split(Key::uppercase(f));
         const std::string& base = split.first;
         if (split.second != "DLG") return false;
         return std::any_of(res.begin(), res.end(), [&](const Regex::regexp& re) {
           return Regex::string_match(re, std::string_view(base)).has_value();
         });
       }))
    names.push_back(Key::uppercase(Util::split(file).first));
  for (const auto& n : names) make_available("REPLACE_ACTION_TEXT", g, n, false);
  return names;
}

void trace_text(const std::string& t) {
  if (Util::state.debug_mode) Util::log_and_print("~%s~\n", t);
}

// ---- Chains ----------------------------------------------------------------------

void chain(const chain2& c) {
  const size_t n = c.lines.size();
  // All labels are made before any state is built, because each state points to the label of the
  // next. For three lines they are the entry label and two fresh ones, and the last state leads to
  // the chain's destination.
  std::vector<std::string> labels(n);
  for (size_t k = 0; k < n; ++k) labels[k] = k == 0 ? c.entry_label : chain_label();
  for (size_t k = 0; k < n; ++k) {
    const bool last = k + 1 == n;
    dlg_state s = Dlg::make_state(c.lines[k].second, labels[k], last ? c.dest_dlg : c.lines[k + 1].first,
                                  last ? c.dest_label : labels[k + 1]);
    append_state(c.lines[k].first, std::move(s));
  }
}

// Removes blanks inside quotes as well, so the result is fit for comparing texts and not for
// storing them.
std::string strip_all_blanks(const std::string& s, bool up) {
  std::string r;
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') r.push_back(c);
  return up ? Key::uppercase(r) : r;
}

// a and b the same action (blanks and letter case aside)? When they are
// not, and b starts with another interjection's SetGlobal, *var is that
// interjection's variable.
bool action_compare(const std::optional<std::string>& a, const std::optional<std::string>& b,
                    std::optional<std::string>* var) {
  if (!a && !b) return true;
  if (!a || !b) return false;
  if (strip_all_blanks(*a, true) == strip_all_blanks(*b, true)) return true;
  // Tries b without its first line. If a is X() and b is SetGlobal("V","GLOBAL",1) followed by X()
  // on the next line, *var becomes V and the result is still false. This is the form of action
  // that process_chain3 builds for a guarded chain, so a change there has to be matched here.
  const size_t eol = b->find_first_of("\r\n");
  const std::string first = b->substr(0, eol);
  const std::string rest = eol == std::string::npos ? std::string() : b->substr(eol);
  static const Regex::regexp sg = Regex::compile("SetGlobal(\"[^\"]*\",\"GLOBAL\",1)");
  if (Regex::string_match(sg, std::string_view(first)) && strip_all_blanks(rest, false) == strip_all_blanks(*a, false)) {
    const size_t q1 = first.find('"');
    const size_t q2 = q1 == std::string::npos ? q1 : first.find('"', q1 + 1);
    *var = q2 == std::string::npos ? std::string() : first.substr(q1 + 1, q2 - q1 - 1);
  }
  return false;
}

// The check is a hook that may be unset, in which case nothing is objected to. An empty result
// means the actions are acceptable for the given mode.
std::string ict_check(const std::string& actions, const char* mode) {
  return invalid_for_ict ? invalid_for_ict(actions, mode) : std::string();
}

std::optional<std::string> combine_some(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a && b) return *a + "\n" + *b;
  return a ? a : b;
}

// Turns one chain into states and, when it has a guard variable, hooks it into an existing state.
// Each line becomes a state of its speaker's dialogue; lines with a trigger can be passed over, so
// a state may need transitions to several later lines and to the ending.
void process_chain3(Load::game& g, const chain3& r0) {
  // Handles the chain once for each tail: three lines give the last line alone, then the last two,
  // then all three. The copy has once_per_tail off, so the recursion goes one level deep. Each
  // tail gets labels of its own.
  if (r0.once_per_tail) {
    const size_t n = r0.lines.size();
    for (size_t len = 1; len <= n; ++len) {
      chain3 c = r0;
      c.once_per_tail = false;
      c.lines.assign(r0.lines.end() - static_cast<std::ptrdiff_t>(len), r0.lines.end());
      if (Util::state.debug_mode) Util::log_and_print("Processing the one long %d\n", len);
      process_chain3(g, c);
    }
    return;
  }
  // Optional lines of absent speakers are dropped before labels are handed out, so the remaining
  // lines link up directly. If none is left the chain vanishes together with its ending.
  std::vector<chain_line> lines;
  lines.reserve(r0.lines.size());
  for (const auto& l : r0.lines)
    if (!l.if_exists || d_file_exists(g, l.speaker)) lines.push_back(l);
  if (lines.empty()) return;
  std::vector<std::pair<std::string, std::string>> bound;
  bound.reserve(lines.size());
  for (const auto& l : lines) bound.emplace_back(l.speaker, chain_label());
  // Without a guard variable the chain is entered from outside under its own label, so the first
  // state must carry it. With one, that label belongs to the existing state being interrupted, and
  // the first line keeps its generated label.
  if (!r0.guard_var) bound[0] = {r0.dialogue, r0.label};

  // A working copy, since the actions may be taken off it below.
  std::vector<dlg_transition> ending = r0.ending;
  std::optional<std::string> moved;
  // Takes the action off the exit transitions so that it can run on the transition into the chain
  // instead. The first exit's action is the one carried over; a different one on another exit is
  // reported, along with the variable of the interjection that seems to have caused it, and is
  // then cleared like the rest.
  if (r0.first_keeps_action) {
    if (ending.empty())
      throw Failure(
          "ERROR: CHAIN3: 'keep first do with first speaker' requires that you have at least one exit transition");
    const std::optional<std::string> a = ending[0].action;
    for (auto& t : ending) {
      std::optional<std::string> var;
      if (!action_compare(a, t.action, &var)) {
        Modder::handle_msg("ICT2_ACTIONS",
                           fmt::sprintf("WARNING: I_C_T2: the interjection point (%s %s) has multiple exit transitions "
                                        "that have different actions!\nFirst Action: ~%s~\nOther Action: ~%s~\n",
                                        r0.dialogue, r0.label, a ? *a : "\"\"", t.action ? *t.action : "\"\""));
        if (var)
          Modder::handle_msg("ICT2_ACTIONS",
                             fmt::sprintf("It is possible (but not guaranteed) that the difference is caused by another "
                                          "mod interjecting here with the following ICT variable: ~%s~.\n",
                                          *var));
        else
          Modder::handle_deb("ICT2_ACTIONS", "");
      }
      t.action.reset();
    }
    moved = a;
    // Some actions are not allowed to move in this mode. The second check, for the other mode,
    // only decides how the advice in the message is worded.
    if (Modder::get("ICT2_ACTIONS") != Modder::level::NONE) {
      const std::string x = moved.value_or("");
      const std::string b = ict_check(x, "ICT2");
      if (!b.empty())
        Modder::handle_deb("ICT2_ACTIONS",
                           fmt::sprintf("WARNING: ICT2/ICT4: The interjection point (%s %s) has actions that must be the "
                                        "last in the dialogue: \"%s\".\nUse ICT1/3%s.\n",
                                        r0.dialogue, r0.label, b,
                                        ict_check(x, "ICT1").empty() ? "" : " and a throwback"));
    }
  }

  // Makes a fresh set of exits for a line. An exit's own action comes first and the line's action
  // follows on a new line; either may be absent.
  auto ending_copies = [&](const std::optional<std::string>& line_action) {
    std::vector<dlg_transition> r;
    r.reserve(ending.size());
    for (const auto& t : ending) {
      dlg_transition c = Dlg::duplicate_trans(t);
      c.action = combine_some(t.action, line_action);
      r.push_back(std::move(c));
    }
    return r;
  };

  for (size_t k = 0; k < lines.size(); ++k) {
    const chain_line& l = lines[k];
    std::vector<dlg_transition> trans;
    if (k + 1 < lines.size()) {
      // Collects the ways onward from this line: one transition to each following line, up to and
      // including the first that has no trigger. Nothing after that line needs a direct link, as
      // it can be entered without a condition.
      std::vector<dlg_transition> walk;
      bool all_triggered = true;
      for (size_t f = k + 1; f < lines.size(); ++f) {
        dlg_transition t = Dlg::make_trans_of_next(Dlg::Symbolic{bound[f].first, bound[f].second, false});
        t.trans_trigger = lines[f].trigger;
        // The line's action is put on each transition that leaves the state, so it runs whichever
        // one is taken.
        t.action = l.action;
        walk.push_back(std::move(t));
        if (!lines[f].trigger) {
          all_triggered = false;
          break;
        }
      }
      // If all later lines have triggers, none of them may apply, so the state also needs the
      // exits. They are placed first and the links follow in reverse, nearest line last. After
      // line A, with B and C conditional and D not, the order is D, C, B; without D it is the
      // exits, C, B.
      if (all_triggered) trans = ending_copies(l.action);
      for (auto it = walk.rbegin(); it != walk.rend(); ++it) trans.push_back(std::move(*it));
    } else {
      trans = ending_copies(l.action);
    }
    dlg_state s = Dlg::make_state_trans(l.text, bound[k].second, std::move(trans));
    // The entry trigger and its weight belong to the chain as a whole, so only the first state
    // receives them.
    if (k == 0 && r0.entry_trigger) {
      s.state_trigger = *r0.entry_trigger;
      s.state_trigger_no = r0.entry_weight;
    }
    append_state(l.speaker, std::move(s));
  }

  // Adds the way into the chain to the interrupted state. It is open while the variable is 0 and
  // sets it to 1, so it is taken once. For variable V and a first line with trigger T() the
  // condition is Global("V","GLOBAL",0) T().
  if (r0.guard_var) {
    const std::string& v = *r0.guard_var;
    dlg_transition t = Dlg::make_trans_of_next(Dlg::Symbolic{bound[0].first, bound[0].second, false});
    t.trans_trigger = fmt::sprintf("Global(\"%s\",\"GLOBAL\",0)%s", v, lines[0].trigger ? " " + *lines[0].trigger : "");
    std::string act = fmt::sprintf("SetGlobal(\"%s\",\"GLOBAL\",1)", v);
    // The action taken from the exits follows SetGlobal on the next line, the layout that
    // action_compare recognises when another chain meets it later.
    if (moved) act += "\n" + *moved;
    t.action = std::move(act);
    Act::EXTEND e{r0.dialogue, {r0.label}, 0, {std::move(t)}, false};
    // Going through process_action gives the new transition the usual label lookup and range check
    // of EXTEND. The chain's states are already appended at this point.
    process_action(g, e);
  }
}

}  // namespace

// Carries out one action on dialogues that dc has already loaded. Labels are looked up when the
// action runs, so it sees states appended or replaced by earlier actions in the list. CREATE and
// early APPEND do nothing here because dc has dealt with them in its earlier phases.
void process_action(Load::game& g, const d_action& action) {
  std::visit(
      overload{
          [](const Act::CREATE&) {},
          [&](const Act::APPEND& x) {
            if (x.early) return;
            for (const auto& s : x.states) append_state(x.name, s);
          },
          [&](const Act::EXTEND& x) { extend(g, x); },
          [&](const Act::REPLACE& x) { replace(g, x); },
          [&](const Act::REPLACE_SAY& x) {
            const int32_t i = resolve_label(g, x.name, x.label);
            state_at(the_dlg(x.name), i, "REPLACE_SAY").resp_str = x.text;
          },
          [&](const Act::STATE_TRIGGER& x) {
            for (const auto& label : x.labels) {
              const int32_t i = resolve_label(g, x.name, label);
              dlg_state& s = state_at(the_dlg(x.name), i, x.add ? "ADD_STATE_TRIGGER" : "REPLACE_STATE_TRIGGER");
              // The conditions are tested against the trigger as it is now, including text added
              // by earlier actions.
              if (!passes(x.conds, s.state_trigger)) continue;
              s.state_trigger = x.add ? prepend(x.trigger, s.state_trigger) : x.trigger;
            }
          },
          [&](const Act::SET_WEIGHT& x) {
            const int32_t i = resolve_label(g, x.name, x.label);
            state_at(the_dlg(x.name), i, "SET_WEIGHT").state_trigger_no = x.weight;
          },
          [&](const Act::ADD_TRANS_TRIGGER& x) {
            for (const auto& label : x.labels) {
              const int32_t i = resolve_label(g, x.name, label);
              dlg_state& s = state_at(the_dlg(x.name), i, "ADD_TRANS_TRIGGER");
              auto apply = [&](dlg_transition& t) {
                // A transition without a trigger is tested as an empty text and then takes the new
                // trigger alone, with no line break after it.
                if (t.trans_trigger) {
                  if (passes(x.conds, *t.trans_trigger)) t.trans_trigger = prepend(x.trigger, *t.trans_trigger);
                } else if (passes(x.conds, "")) {
                  t.trans_trigger = x.trigger;
                }
              };
              if (x.numbers.empty()) {
                for (auto& t : s.trans) apply(t);
                continue;
              }
              // The numbers are still texts here and are read when the action runs. Unlike
              // each_selected, which skips numbers outside the state, this stops with an error on
              // one that is not an integer or not in range.
              for (const auto& ns : x.numbers) {
                auto n = Util::parse_int32_literal(ns);
                if (!n) throw Failure("Not An Integer");
                if (*n < 0 || static_cast<size_t>(*n) >= s.trans.size())
                  throw Failure(fmt::sprintf("ADD_TRANS_TRIGGER: transition %d of state %d out of range 0-%d", *n, i,
                                             s.trans.size()));
                apply(s.trans[static_cast<size_t>(*n)]);
              }
            }
          },
          [&](const Act::ADD_TRANS_ACTION& x) {
            for (const auto& label : x.labels) {
              const int32_t i = resolve_label(g, x.name, label);
              each_selected(state_at(the_dlg(x.name), i, "ADD_TRANS_ACTION"), x.numbers, [&](dlg_transition& t) {
                // Follows the same rule as for triggers: an existing action gets the new text in
                // front, a missing one is tested as empty and then set.
                if (t.action) {
                  if (passes(x.conds, *t.action)) t.action = prepend(x.action, *t.action);
                } else if (passes(x.conds, "")) {
                  t.action = x.action;
                }
              });
            }
          },
          [&](const Act::ALTER_TRANS& x) { alter_trans(g, x); },
          [&](const Act::REPLACE_TRANS& x) {
            for (const auto& label : x.labels) {
              const int32_t i = resolve_label(g, x.name, label);
              each_selected(state_at(the_dlg(x.name), i, action_to_str(x)), x.numbers, [&](dlg_transition& t) {
                auto& field = x.trigger ? t.trans_trigger : t.action;
                // A missing trigger or action is left missing; there is no text in which to
                // replace anything.
                if (field && passes(x.conds, *field)) field = replace_text(x.old_text, x.new_text, *field);
              });
            }
          },
          [&](const Act::CHAIN& x) { chain(x.c); },
          [&](const Act::REPLACE_ACTION_TEXT& x) {
            // Patterned names are searched and loaded now; plain names were loaded by names_of.
            const std::vector<std::string> names = x.patterns ? dialogues_matching(g, x.names) : x.names;
            for (const auto& n : names)
              for (auto& s : the_dlg(n).states)
                for (auto& t : s.trans)
                  if (t.action && passes(x.conds, *t.action)) {
                    trace_text(*t.action);
                    t.action = replace_text(x.old_text, x.new_text, *t.action);
                  }
          },
          [&](const Act::REPLACE_TRIGGER_TEXT& x) {
            const std::vector<std::string> names =
                x.pattern ? dialogues_matching(g, {x.name}) : std::vector<std::string>{x.name};
            for (const auto& n : names)
              for (auto& s : the_dlg(n).states) {
                trace_text(s.state_trigger);
                s.state_trigger = replace_text(x.old_text, x.new_text, s.state_trigger);
                for (auto& t : s.trans)
                  if (t.trans_trigger && passes(x.conds, *t.trans_trigger))
                    t.trans_trigger = replace_text(x.old_text, x.new_text, *t.trans_trigger);
              }
          },
          [&](const Act::CHAIN3& x) { process_chain3(g, x.c); },
      },
      action);
}

// ---- Copied transitions -------------------------------------------------------------

namespace {

template <class P>
const P* placeholder(const dlg_transition& t) {
  // Null unless the transition's target is a placeholder of kind P, so callers can use it as a
  // test and as access at once.
  return std::get_if<P>(&t.next);
}

std::vector<dlg_transition> copies_of(Load::game& g, const std::string& dlg, const std::string& label, bool safe,
                                      bool first_keeps_action, const dialogue& from, int32_t i) {
  // Copying from a state that does not exist is an error and not a skip, since the placeholder
  // would otherwise have nothing to become.
  if (i < 0 || static_cast<size_t>(i) >= from.states.size()) {
    Util::log_and_print("ERROR: COPY_TRANS %s state #%d out of range 0-%d, SKIPPED\n", dlg, i, from.states.size());
    throw Failure("COPY_TRANS out of range");
  }
  std::vector<dlg_transition> r;
  for (const auto& t : from.states[static_cast<size_t>(i)].trans) r.push_back(Dlg::duplicate_trans(t));
  // Looks for actions that should stay with the original speaker. The check is left out when the
  // source says SAFE, when the actions are to be moved to the first speaker anyway, or when the
  // warning is off. It only reports; the copies are returned either way.
  if (!safe && !first_keeps_action && Modder::get("ICT2_ACTIONS") != Modder::level::NONE) {
    std::string all;
    for (size_t k = 0; k < r.size(); ++k) all += (k ? " " : "") + r[k].action.value_or("");
    const std::string b = ict_check(all, "ICT1");
    if (!b.empty()) {
      Modder::handle_msg("ICT2_ACTIONS",
                         fmt::sprintf("WARNING: COPY_TRANS: the chosen point (%s %s) has actions that must be left with "
                                      "the original speaker: \"%s\"\n",
                                      dlg, label, b));
      Modder::handle_msg("ICT2_ACTIONS",
                         "If this is plain COPY_TRANS(_LATE), make sure that the last speaker is the same dialogue file "
                         "as the one you're COPY_TRANSing from, then add SAFE after COPY_TRANS.\n");
      Modder::handle_deb("ICT2_ACTIONS", fmt::sprintf("If this is INTERJECT_COPY_TRANS: %s.\n",
                                                      ict_check(all, "ICT2").empty()
                                                          ? "use ICT2/4 instead"
                                                          : " add a throwback line and add SAFE after the ICT"));
    }
  }
  (void)g;
  return r;
}

// Early placeholders of one array replaced by copies (phase 4).
std::vector<dlg_transition> pctta(Load::game& g, std::vector<dlg_transition> trans, bool first_keeps_action) {
  // Most useful for lists without a placeholder, which are handed back untouched.
  if (std::none_of(trans.begin(), trans.end(), [](const dlg_transition& t) { return placeholder<Dlg::Copy_Trans>(t); }))
    return trans;
  try {
    std::vector<dlg_transition> r;
    for (auto& t : trans) {
      // The copies take the placeholder's place in the list, so the order of the surrounding
      // transitions is kept. If the source itself still holds placeholders they are copied as they
      // are and not expanded here; late_copier finishes them once they are in the table.
      const auto* p = placeholder<Dlg::Copy_Trans>(t);
      if (!p) {
        r.push_back(std::move(t));
        continue;
      }
      const int32_t i = resolve_label(g, p->dlg, p->label);
      const dialogue& d = locate_dlg(g, p->dlg);
      for (auto& c : copies_of(g, p->dlg, p->label, p->safe, first_keeps_action, d, i)) r.push_back(std::move(c));
    }
    return r;
  } catch (const Exn&) {
    Util::log_and_print("ERROR: Cannot process COPY_TRANS\n");
    throw;
  }
}

// Expands placeholders inside actions that have not run yet. Early appends are left out because
// their states already sit in the table, where dc expands them separately. A chain passes on
// whether its first speaker keeps the action, which turns off the warning in copies_of.
void process_copy_trans(Load::game& g, d_action& a) {
  auto states = [&](std::vector<dlg_state>& ss) {
    for (auto& s : ss) s.trans = pctta(g, std::move(s.trans), false);
  };
  std::visit(overload{
                 [&](Act::APPEND& x) {
                   if (!x.early) states(x.states);
                 },
                 [&](Act::REPLACE& x) { states(x.states); },
                 [&](Act::EXTEND& x) { x.trans = pctta(g, std::move(x.trans), false); },
                 [&](Act::CHAIN3& x) { x.c.ending = pctta(g, std::move(x.c.ending), x.c.first_keeps_action); },
                 [](auto&) {},
             },
             a);
}

// Tests for both kinds, because a COPY_TRANS can be left over from a copied state.
bool has_late(const dlg_state& s) {
  return std::any_of(s.trans.begin(), s.trans.end(), [](const dlg_transition& t) {
    return placeholder<Dlg::Copy_Trans_Late>(t) || placeholder<Dlg::Copy_Trans>(t);
  });
}

// Every placeholder left in the table's dialogues (COPY_TRANS_LATE, and
// COPY_TRANS of states that were appended early) is replaced; a state whose
// source still holds placeholders is finished first.
struct late_copier {
  Load::game& g;

  struct source {
    std::string dlg, label;
    bool safe = false;
  };
  // Brings both placeholder kinds to one shape, so the rest of the copier need not tell them
  // apart.
  static std::optional<source> source_of(const dlg_transition& t) {
    if (const auto* p = placeholder<Dlg::Copy_Trans_Late>(t)) return source{p->dlg, p->label, p->safe};
    if (const auto* q = placeholder<Dlg::Copy_Trans>(t)) return source{q->dlg, q->label, q->safe};
    return std::nullopt;
  }

  // A state's placeholders replaced; a state they copy from that still has
  // placeholders is done first. An explicit stack, so that long runs of
  // states copying each other cannot exhaust the call stack.
  void state(const std::string& name, int32_t i) {
    // The top of the stack is the state being worked on; active holds the states still waiting. If
    // A copies B and B copies C, where C has no placeholders, the stack grows from A to A, B; B is
    // rewritten and popped, and A is then scanned again and finds B finished.
    std::vector<std::pair<std::string, int32_t>> stack{{name, i}};
    std::set<std::pair<std::string, int32_t>> active{{Key::uppercase(name), i}};
    try {
      while (!stack.empty()) {
        // A copy and not a reference, because emplace_back below may move the stack's elements.
        const auto [n, k] = stack.back();
        dlg_state& st = the_dlg(n).states[static_cast<size_t>(k)];
        bool waiting = false;
        for (const auto& t : st.trans) {
          auto src = source_of(t);
          if (!src) continue;
          dialogue* d = compiler.dialogues.find(src->dlg);
          // A source outside the table comes straight from a file and has no placeholders to wait
          // for.
          if (!d) continue;
          const int32_t j = resolve_label(g, src->dlg, src->label);
          // A number out of range is not handled here; copies_of reports it when the transitions
          // are actually copied.
          if (j < 0 || static_cast<size_t>(j) >= d->states.size() || !has_late(d->states[static_cast<size_t>(j)]))
            continue;
          // The source is already waiting further down the stack, so the copies form a circle, as
          // when A copies B and B copies A, and could never be finished.
          if (!active.insert({d->name, j}).second)
            throw Failure(fmt::sprintf("COPY_TRANS_LATE: state %d of %s copies its own transitions", j, d->name));
          stack.emplace_back(d->name, j);
          waiting = true;
          break;
        }
        if (waiting) continue;
        // By now all sources are finished. The new list is built aside and put in place at the
        // end; locate_dlg does not add to the table, so st stays valid meanwhile.
        std::vector<dlg_transition> r;
        for (const auto& t : st.trans) {
          auto src = source_of(t);
          if (!src) {
            r.push_back(t);
            continue;
          }
          const int32_t j = resolve_label(g, src->dlg, src->label);
          const dialogue& from = locate_dlg(g, src->dlg);
          for (auto& c : copies_of(g, src->dlg, src->label, src->safe, false, from, j)) r.push_back(std::move(c));
        }
        st.trans = std::move(r);
        active.erase({the_dlg(n).name, k});
        stack.pop_back();
      }
    } catch (const Exn&) {
      Util::log_and_print("ERROR: Cannot process COPY_TRANS\n");
      throw;
    }
  }
};

bool preprocess_ife_trans(Load::game& g, std::vector<dlg_transition>& trans) {
  const auto before = trans.size();
  // Drops only transitions that name a label in another file and are marked as optional; unmarked
  // ones stay even if the file is missing.
  trans.erase(std::remove_if(trans.begin(), trans.end(),
                             [&](const dlg_transition& t) {
                               const auto* s = std::get_if<Dlg::Symbolic>(&t.next);
                               return s && s->if_exists && !d_file_exists(g, s->dlg);
                             }),
              trans.end());
  return trans.size() != before;
}

// Phase 1: false when the action goes.
bool preprocess_ife(Load::game& g, d_action& a) {
  try {
    // An optional APPEND or CHAIN3 goes as a whole when its dialogue is absent. For the actions
    // that stay, single optional transitions are removed below. Optional lines within a chain are
    // not handled here but in process_chain3.
    if (auto* x = std::get_if<Act::APPEND>(&a); x && x->if_exists && !d_file_exists(g, x->name)) return false;
    if (auto* x = std::get_if<Act::CHAIN3>(&a); x && x->c.if_exists && !d_file_exists(g, x->c.dialogue)) return false;
    auto states = [&](std::vector<dlg_state>& ss) {
      for (auto& s : ss) preprocess_ife_trans(g, s.trans);
    };
    std::visit(overload{
                   [&](Act::CREATE& x) { states(x.d.states); },
                   [&](Act::APPEND& x) { states(x.states); },
                   [&](Act::REPLACE& x) { states(x.states); },
                   [&](Act::EXTEND& x) { preprocess_ife_trans(g, x.trans); },
                   [&](Act::CHAIN3& x) { preprocess_ife_trans(g, x.c.ending); },
                   [](auto&) {},
               },
               a);
    return true;
  } catch (const Exn&) {
    Util::log_and_print("ERROR: Cannot process IF_FILE_EXISTS\n");
    throw;
  }
}

// Loads the dialogues an action names before any copying or editing starts, so that labels can be
// looked up by name and a missing file stops the run before the action phase. Names given as
// patterns are left for dialogues_matching.
void names_of(Load::game& g, const d_action& a) {
  const std::string kw = action_to_str(a);
  auto one = [&](const std::string& n) { make_available(kw, g, n, false); };
  std::visit(overload{
                 [](const Act::CREATE&) {},
                 [&](const Act::APPEND& x) { make_available(kw, g, x.name, x.if_exists); },
                 [&](const Act::EXTEND& x) { one(x.name); },
                 [&](const Act::REPLACE& x) { one(x.name); },
                 [&](const Act::REPLACE_SAY& x) { one(x.name); },
                 [&](const Act::ADD_TRANS_TRIGGER& x) { one(x.name); },
                 [&](const Act::ADD_TRANS_ACTION& x) { one(x.name); },
                 [&](const Act::ALTER_TRANS& x) {
                   one(x.name);
                   // A new EXTERN target must be loaded too, or its symbolic labels could not be
                   // resolved afterwards. "EXTERN foo bar" loads FOO; the one-word and two-word
                   // forms need no other file.
                   for (const auto& [command, value] : x.changes) {
                     if (Key::uppercase(command) != "EPILOGUE") continue;
                     if (!std::holds_alternative<std::string>(value)) throw Failure("LSE on EPILOGUE in ALTER_TRANS");
                     const std::string& v = std::get<std::string>(value);
                     std::vector<std::string> w;
                     size_t from = 0;
                     for (;;) {
                       size_t sp = v.find(' ', from);
                       w.push_back(v.substr(from, sp == std::string::npos ? std::string::npos : sp - from));
                       if (sp == std::string::npos) break;
                       from = sp + 1;
                     }
                     if (w.size() == 3 && w[0] == "EXTERN") one(upper(w[1]));
                   }
                 },
                 [&](const Act::REPLACE_TRANS& x) { one(x.name); },
                 [&](const Act::STATE_TRIGGER& x) { one(x.name); },
                 [&](const Act::SET_WEIGHT& x) { one(x.name); },
                 [&](const Act::CHAIN& x) {
                   one(x.c.entry_dlg);
                   for (const auto& l : x.c.lines) one(l.first);
                 },
                 [&](const Act::REPLACE_ACTION_TEXT& x) {
                   if (!x.patterns)
                     for (const auto& n : x.names) one(n);
                 },
                 [&](const Act::REPLACE_TRIGGER_TEXT& x) {
                   if (!x.pattern) one(x.name);
                 },
                 [&](const Act::CHAIN3& x) {
                   make_available(kw, g, x.c.dialogue, x.c.if_exists);
                   for (const auto& l : x.c.lines) make_available(kw, g, l.speaker, l.if_exists);
                 },
             },
             a);
}

// New strings are queued in the order the sources give them.
void resolve_strings(Load::game& g, d_action& a) {
  auto res = [&](tlk_string& s) {
    // A string that is already an index is left alone, so going over it again does no harm.
    if (!std::holds_alternative<TLK_Index>(s)) s = resolve_tlk_string(g, s);
  };
  auto trans = [&](std::vector<dlg_transition>& ts) {
    for (auto& t : ts) {
      if (t.trans_str) res(*t.trans_str);
      if (t.journal_str) res(t.journal_str->second);
    }
  };
  auto states = [&](std::vector<dlg_state>& ss) {
    for (auto& s : ss) {
      res(s.resp_str);
      trans(s.trans);
    }
  };
  // Set before the strings are touched, so that the error message can name the dialogue. Action
  // kinds that are not listed, such as ALTER_TRANS, may still bring in unresolved strings;
  // postprocess_dlg picks those up from the finished states.
  std::string name;
  try {
    std::visit(overload{
                   [&](Act::CREATE& x) {
                     name = x.d.name;
                     // The states of a new dialogue have been moved into the table by the CREATE
                     // phase, so they are resolved there and not in the action.
                     if (dialogue* d = compiler.dialogues.find(x.d.name)) states(d->states);
                   },
                   [&](Act::APPEND& x) {
                     name = x.name;
                     states(x.states);
                   },
                   [&](Act::REPLACE& x) {
                     name = x.name;
                     states(x.states);
                   },
                   [&](Act::EXTEND& x) {
                     name = x.name;
                     trans(x.trans);
                   },
                   [&](Act::REPLACE_SAY& x) {
                     name = x.name;
                     res(x.text);
                   },
                   [&](Act::CHAIN& x) {
                     name = x.c.entry_dlg;
                     for (auto& l : x.c.lines) res(l.second);
                   },
                   [&](Act::CHAIN3& x) {
                     name = x.c.dialogue;
                     for (auto& l : x.c.lines)
                       if (!l.if_exists || d_file_exists(g, l.speaker)) res(l.text);
                     trans(x.c.ending);
                   },
                   [](auto&) {},
               },
               a);
  } catch (const Exn&) {
    Util::log_and_print("ERROR: cannot resolve strings in %s\n", name);
    throw;
  }
}

}  // namespace

// Finishes one dialogue: strings that came in during the action phase are resolved first, then
// each symbolic target becomes a state number. It has to run after the last phase that adds or
// relabels states. States keep their labels, so other dialogues can still be resolved against one
// that is already done.
void postprocess_dlg(Load::game& g, const std::string& name, dialogue& d) {
  Stats::time("resolve strings", [&] {
    try {
      for (auto& s : d.states) {
        if (!std::holds_alternative<TLK_Index>(s.resp_str)) s.resp_str = resolve_tlk_string(g, s.resp_str);
        for (auto& t : s.trans) {
          if (t.trans_str && !std::holds_alternative<TLK_Index>(*t.trans_str))
            t.trans_str = resolve_tlk_string(g, *t.trans_str);
          if (t.journal_str && !std::holds_alternative<TLK_Index>(t.journal_str->second))
            t.journal_str->second = resolve_tlk_string(g, t.journal_str->second);
        }
      }
    } catch (const Exn&) {
      Util::log_and_print("ERROR: cannot resolve strings in %s\n", d.name);
      throw;
    }
  });
  Stats::time("resolve labels", [&] {
    for (auto& s : d.states)
      for (auto& t : s.trans)
        if (auto* sym = std::get_if<Dlg::Symbolic>(&t.next)) {
          const int32_t n = resolve_label(g, sym->dlg, sym->label);
          // The new value is built in full, with its own copy of the dialogue name, before the
          // assignment destroys the target that sym points into.
          t.next = Dlg::Absolute{sym->dlg, n};
        }
  });
  (void)name;
}

// Runs the whole list. phase and file are kept up to date only so that the handler at the end can
// say where an error arose.
void dc(Load::game& g, std::vector<std::pair<std::string, d_action>>& actions) {
  std::string phase, file;
  try {
    phase = "preprocess IF_FILE_EXISTS";
    {
      // Surviving actions are moved over in their old order, on which the later phases depend.
      std::vector<std::pair<std::string, d_action>> kept;
      kept.reserve(actions.size());
      for (auto& [f, a] : actions) {
        file = f;
        if (preprocess_ife(g, a)) kept.emplace_back(std::move(f), std::move(a));
      }
      actions = std::move(kept);
    }
    phase = "preprocessing CREATE";
    for (auto& [f, a] : actions) {
      file = f;
      auto* c = std::get_if<Act::CREATE>(&a);
      if (!c) continue;
      const std::string& n = c->d.name;
      // A name already in the table would end up with two entries, so a second BEGIN, or one after
      // the dialogue was loaded, is refused.
      if (compiler.dialogues.contains(n)) {
        Util::log_and_print("BEGIN %s when %s is already loaded/created\n", n, n);
        Util::log_and_print("(you should say BEGIN %s exactly once and before APPEND %s, etc.)\n", n, n);
        throw Failure("invalid D file");
      }
      Util::log_or_print("Adding %s to internal list of available DLGs\n", n);
      dialogue d;
      d.name = n;
      // The states leave the action and live in the table from now on, which is where
      // resolve_strings looks for them.
      std::swap(d.states, c->d.states);
      d.flags = c->d.flags;
      compiler.dialogues.add(n, std::move(d));
    }
    phase = "resolving strings";
    // Has to come before the early appends, which empty their actions: the strings are still in
    // source order here.
    for (auto& [f, a] : actions) {
      file = f;
      resolve_strings(g, a);
    }
    phase = "preprocessing APPEND_EARLY";
    for (auto& [f, a] : actions) {
      file = f;
      auto* x = std::get_if<Act::APPEND>(&a);
      if (!x || !x->early) continue;
      make_available("APPEND_EARLY", g, x->name, x->if_exists);
      // An optional dialogue that could not be loaded is passed over without an error.
      if (!compiler.dialogues.contains(x->name)) continue;
      // Early states enter the table before COPY_TRANS is expanded, so they can serve as sources
      // for it, and their own placeholders are expanded along with the table's.
      for (auto& s : x->states) append_state(x->name, std::move(s));
      x->states.clear();
    }
    for (auto& [f, a] : actions) {
      file = f;
      names_of(g, a);
    }
    phase = "processing COPY_TRANS";
    // Neither label lookup nor locate_dlg adds to the dialogue table, so it can be walked while
    // the copies are made.
    for (auto& e : compiler.dialogues.entries())
      for (auto& s : e.d.states) s.trans = pctta(g, std::move(s.trans), false);
    for (auto& [f, a] : actions) {
      file = f;
      process_copy_trans(g, a);
    }
    phase = "processing .D actions";
    // The list order is the order of effect: an action works on what the ones before it have left.
    for (auto& [f, a] : actions) {
      file = f;
      process_action(g, a);
    }
    phase = "processing COPY_TRANS_LATE";
    // From here on the work goes by dialogue and no longer by action, so there is no source to
    // name in an error.
    file.clear();
    {
      late_copier lc{g};
      // Visits each state, though some may already have been finished as the source of an earlier
      // one. The copier changes transitions only, so the number of states stays fixed during the
      // loop.
      for (auto& e : compiler.dialogues.entries())
        for (size_t i = 0; i < e.d.states.size(); ++i) lc.state(e.key, static_cast<int32_t>(i));
    }
    phase = "postprocessing";
    // Covers every dialogue in the table, including those loaded merely as the target of a
    // transition.
    for (auto& e : compiler.dialogues.entries()) postprocess_dlg(g, e.key, e.d);
  } catch (const Exn& e) {
    Util::log_and_print("ERROR: %s [%s]: %s\n", phase, file, exn_text(e));
    throw;
  }
}

}  // namespace Dc
