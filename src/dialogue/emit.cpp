// The D emitter: dialogues printed back as D source, optionally with their
// texts moved into a translation file, and the D that turns one dialogue
// into another.
#include <algorithm>
#include <deque>
#include <map>
#include <set>

#include "core/restore.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "dialogue/dlg.hpp"
#include "gamedata/key.hpp"

namespace Dlg {

std::string print_flags(uint32_t flags) { return flags ? fmt::sprintf(" FLAGS %d", flags) : std::string(); }

namespace {

std::string exn_text(const Exn& e) {
  if (auto* f = dynamic_cast<const Failure*>(&e)) return f->message();
  return Util::printexc_to_string(e);
}

// Fails until settings.reprint_trigger is installed. Empty state triggers pass through here too,
// so no state can be printed without it.
std::string reprint_trigger(const std::string& t) {
  if (!settings.reprint_trigger) throw Failure("Dlg.reprint_trigger not implemented");
  return settings.reprint_trigger(t);
}

// Weights are trivial when they never fall from one state to the next, states without a weight
// being skipped: 0, 1, 1, 5 is trivial, 0, 2, 1 is not. The emitter prints no WEIGHT for trivial
// ones.
bool trivial_weights(const dialogue& d) {
  std::optional<int32_t> last;
  for (const auto& s : d.states)
    if (s.state_trigger_no) {
      if (last && *s.state_trigger_no < *last) return false;
      last = s.state_trigger_no;
    }
  return true;
}

// Holds the request and the output by reference, so both must outlive it. run prints the states in
// order through state; target queues the external targets it meets, and run loads and prints those
// before it takes the next state. trivial is judged once, on the dialogue given to run, and used
// for followed ones too.
struct emitter {
  emitter(const emit_request& req, std::string& o) : r(req), out(o) {}
  const emit_request& r;
  std::string& out;
  bool trivial = true;
  // The followed targets still to print, and every target ever queued, so
  // that targets leading back to each other end.
  std::deque<std::pair<std::string, int32_t>> queue;
  std::set<std::pair<std::string, int32_t>> seen;
  // followed hands out references into this map, which later insertions leave valid.
  std::map<std::string, dialogue> loaded;

  std::string text_of(const tlk_string& ts) {
    const auto* ix = std::get_if<Dc::TLK_Index>(&ts);
    if (!ix) throw Failure(std::holds_alternative<Dc::Local_String>(ts) ? "emit_d:ts: lse" : "emit_d:ts: ts");
    return ref_text(ix->index);
  }

  // A reference keeps one translation number for the whole run, and its entry is written only at
  // its first use. If 500 is the first reference met, it gets @1 and an entry; met again, even in
  // a later dialogue, it prints @1 and adds no entry. Without a translation text, settings.text
  // decides whether the text or the reference is printed.
  std::string ref_text(int32_t n) {
    static const Tlk::tlk_table no_table;
    const std::string m = Tlk::pretty_print(r.male ? *r.male : no_table, n);
    const std::string f = Tlk::pretty_print_opt(r.female, n);
    const bool both = !f.empty() && f != m;
    if (!r.tra) {
      const std::string text = both ? m + " " + f : m;
      if (settings.comments)
        return settings.text ? fmt::sprintf("%s /* #%d */", text, n) : fmt::sprintf("#%d /* %s */", n, text);
      return settings.text ? text : fmt::sprintf("#%d", n);
    }
    auto it = settings.trans_numbers.find(n);
    int number;
    if (it == settings.trans_numbers.end()) {
      number = ++settings.trans_counter;
      settings.trans_numbers.emplace(n, number);
      std::string& t = *r.tra;
      t += fmt::sprintf("@%-3d = ", number);
      // With transref the value of the entry is the reference, and the text becomes a comment
      // behind it.
      if (settings.transref) t += fmt::sprintf("#%d /* ", n);
      t += both ? m + " " + f : m;
      if (settings.transref) t += " */";
      t += "\n";
    } else {
      number = it->second;
    }
    return settings.comments ? fmt::sprintf("@%d /* %s #%d */", number, m, n) : fmt::sprintf("@%d", number);
  }

  std::string action_part(const std::optional<std::string>& a) {
    if (!a) return {};
    if (!r.tra || !r.reprint_action) return " DO ~" + convert_raw_text_out(*a) + "~";
    // The reprinted action ends up between ~ marks, where a comment would become part of the
    // action text, so ref_text has to return the bare @ number here.
    Util::Restore no_comments(settings.comments, false);
    const std::string text = r.reprint_action(*a, [this](int32_t n) { return ref_text(n); });
    return " DO ~" + text + "~";
  }

  std::string target(const dialogue& d, const dlg_next& next) {
    if (std::holds_alternative<Exit>(next)) return " EXIT";
    if (auto* a = std::get_if<Absolute>(&next)) {
      if (a->dlg == d.name) return fmt::sprintf(" GOTO %d", a->state);
      if (r.follow_externs) {
        std::pair<std::string, int32_t> k{a->dlg, a->state};
        // push_front makes the walk depth first with the latest target ahead: after transitions to
        // A 1 and then B 2, B 2 and the targets it queues are printed before A 1. seen keeps a
        // target from being queued twice.
        if (seen.insert(k).second) queue.push_front(std::move(k));
      }
      return fmt::sprintf(" EXTERN ~%s~ %d", a->dlg, a->state);
    }
    if (std::holds_alternative<Symbolic>(next)) throw Failure("emit_d : symbolic next");
    throw Failure("emit_d : unresolved COPY_TRANS");
  }

  // A non-empty prefix marks a state of a followed dialogue; the filters below apply to it as
  // well. Text goes straight into out, so a failure leaves what was printed so far. A failing
  // transition is logged, then its state, and the exception is passed on.
  void state(const dialogue& d, size_t i, const std::string& prefix, const std::vector<int32_t>& later_min) {
    const int32_t si = static_cast<int32_t>(i);
    if (r.only_state && *r.only_state != si) return;
    if (settings.state_filter && !settings.states.count(si)) return;
    const dlg_state& s = d.states[i];
    if (r.toplevel_only && s.state_trigger.empty()) return;
    const bool commented = !prefix.empty() && settings.comments;
    try {
      out += "\n";
      out += prefix;
      out += commented ? "IF /* " : "IF ";
      if (!trivial && !s.state_trigger.empty() && s.state_trigger_no) {
        const int32_t w = *s.state_trigger_no;
        out += fmt::sprintf("WEIGHT #%d ", w);
        // The minimum tells whether the scan below would find anything. With weights 2, 0, 1 on
        // triggered states, state 0 compares 2 with a later minimum of 0 and lists states 1 and 2;
        // state 1 lists none.
        if (settings.comments && i + 1 < later_min.size() && later_min[i + 1] < w) {
          out += "/* Triggers after states #:";
          for (size_t j = i + 1; j < d.states.size(); ++j)
            if (!d.states[j].state_trigger.empty() && d.states[j].state_trigger_no &&
                *d.states[j].state_trigger_no < w)
              out += fmt::sprintf(" %d", j);
          out += " even though they appear after this state */\n";
        }
      }
      out += "~" + convert_raw_text_out(reprint_trigger(s.state_trigger)) + "~ THEN BEGIN " + prefix +
             std::to_string(i);
      if (settings.from && settings.comments) {
        out += " // from:";
        auto it = settings.xref.find({d.name, si});
        if (it != settings.xref.end()) {
          std::vector<const xref_source*> shown;
          // Sources are walked from the last recorded to the first, and repeats are dropped.
          for (auto src = it->second.rbegin(); src != it->second.rend(); ++src) {
            if (std::any_of(shown.begin(), shown.end(), [&](const xref_source* x) { return *x == *src; })) continue;
            shown.push_back(&*src);
            out += src->dlg == d.name ? fmt::sprintf(" %d.%d", src->state, src->trans)
                                      : fmt::sprintf(" %s:%d.%d", src->dlg, src->state, src->trans);
          }
        }
      }
      // The line break in front also ends the "// from:" comment.
      out += "\n  SAY " + text_of(s.resp_str) + "\n";
      for (size_t j = 0; j < s.trans.size(); ++j) {
        const dlg_transition& t = s.trans[j];
        try {
          out += "  IF ~";
          if (t.trans_trigger) out += convert_raw_text_out(reprint_trigger(*t.trans_trigger));
          out += "~ THEN";
          if (t.trans_str) out += " REPLY " + text_of(*t.trans_str);
          out += action_part(t.action);
          if (t.journal_str) {
            // Indexed by journal_kind, so the order must match that enum.
            static const char* const kw[] = {" JOURNAL ", " SOLVED_JOURNAL ", " UNSOLVED_JOURNAL "};
            out += kw[static_cast<int>(t.journal_str->first)] + text_of(t.journal_str->second);
          }
          out += print_flags(t.other_flags);
          out += target(d, t.next);
          out += "\n";
        } catch (const Exn& e) {
          Util::log_and_print("ERROR: problem emitting trans %d: %s\n", j, exn_text(e));
          throw;
        }
      }
      out += commented ? "END */\n" : "END\n";
    } catch (const Exn& e) {
      Util::log_and_print("ERROR: problem emitting state %d: %s\n", i, exn_text(e));
      throw;
    }
  }

  // later_min[i]: the smallest weight of a triggered state from i on.
  static std::vector<int32_t> later_minima(const dialogue& d) {
    // The extra last element lets the loop read m[i + 1] for the last state too. Weights 2, 0, 1
    // give 0, 0, 1, INT32_MAX.
    std::vector<int32_t> m(d.states.size() + 1, INT32_MAX);
    for (size_t i = d.states.size(); i-- > 0;) {
      const dlg_state& s = d.states[i];
      int32_t w = (!s.state_trigger.empty() && s.state_trigger_no) ? *s.state_trigger_no : INT32_MAX;
      m[i] = std::min(w, m[i + 1]);
    }
    return m;
  }

  const dialogue& followed(const std::string& name) {
    auto it = loaded.find(name);
    if (it != loaded.end()) return it->second;
    if (!r.game) throw Failure("no game loaded");
    Load::resource res = Load::load_resource(name, *r.game, true, name, "DLG");
    // An unreadable file is cached as an empty dialogue, so a state asked of it fails the range
    // check in run and gives a warning.
    return loaded.emplace(name, load_dlg(name, res.bytes)).first->second;
  }

  void run(const dialogue& d, const std::string& output_name) {
    if (r.tra && settings.comments) *r.tra += fmt::sprintf("// %s translation file\n", d.name);
    trivial = trivial_weights(d);
    // With only_state no BEGIN is printed, which lets dlg_compare put single states inside its own
    // REPLACE and APPEND blocks.
    if (!r.only_state) {
      if (d.flags == 0)
        out += fmt::sprintf("BEGIN ~%s~\n", d.name);
      else if (settings.comments)
        out += fmt::sprintf("BEGIN ~%s~ %d // non-zero flags may indicate non-pausing dialogue\n", d.name, d.flags);
      else
        out += fmt::sprintf("BEGIN ~%s~ %d\n", d.name, d.flags);
      if (settings.comments && !trivial)
        out +=
            "//////////////////////////////////////////////////\n// WARNING: this file contains non-trivial "
            "WEIGHTs\n//////////////////////////////////////////////////\n";
    }
    const std::vector<int32_t> mins = trivial ? std::vector<int32_t>{} : later_minima(d);
    for (size_t i = 0; i < d.states.size(); ++i) {
      state(d, i, "", mins);
      while (!queue.empty()) {
        // Copied out, because pop_front destroys the element.
        auto [name, s] = queue.front();
        queue.pop_front();
        const dialogue& other = followed(name);
        if (s < 0 || static_cast<size_t>(s) >= other.states.size()) {
          Util::log_and_print("WARNING: %s has no state %d to follow\n", name, s);
          continue;
        }
        const std::vector<int32_t> other_mins = trivial ? std::vector<int32_t>{} : later_minima(other);
        state(other, static_cast<size_t>(s), name + " ", other_mins);
      }
    }
    if (!r.only_state) Util::log_or_print("[%s] created from [%s.DLG]\n", output_name, d.name);
  }
};

}  // namespace

void emit_d(const dialogue& d, const std::string& output_name, const emit_request& r, std::string& out) {
  Stats::time("emit D", [&] {
    emitter e(r, out);
    e.run(d, output_name);
  });
}

// States are matched by index. With 5 old states and 3 new ones, states 3 and 4 are replaced by
// disabled copies; with 3 old and 5 new, states 3 and 4 are appended.
void dlg_compare(std::string& out, const dialogue& old_d, const dialogue& new_d, const emit_request& r) {
  const size_t o = old_d.states.size(), w = new_d.states.size();
  if (o > w) {
    out += "//////////////////////////////////////////////////\n// NOTICE: initial dialogue has more states than the "
           "resulting one.\n";
    out += fmt::sprintf("// State %d and following don't exist in the resulting file.\n", w);
    out += "// They're overwritten with a blank state because I can't delete them.\n"
           "//////////////////////////////////////////////////\n";
  }
  out += fmt::sprintf("REPLACE ~%s~\n\n", old_d.name);
  dialogue n = new_d;
  for (size_t j = w; j < o; ++j) {
    dlg_state s = old_d.states[j];
    s.symbolic_label = fmt::sprintf("state_that_should_not_exist_%d", j);
    // The leading False() keeps the trigger from holding. It also makes the state differ from the
    // old one, so the comparison below prints it.
    s.state_trigger = "False()\n" + s.state_trigger;
    n.states.push_back(std::move(s));
  }
  emit_request one = r;
  // These options are turned off because the output must hold exactly the chosen state:
  // toplevel_only would drop a changed state without a trigger, and following could bring states
  // of other dialogues into the block.
  one.tra = nullptr;
  one.follow_externs = false;
  one.toplevel_only = false;
  for (size_t i = 0; i < o; ++i) {
    if (i == w)
      out += "//////////////////////////////////////////////////\n// NOTICE: states that should be deleted start from "
             "here.\n//////////////////////////////////////////////////\n";
    if (!(n.states[i] == old_d.states[i])) {
      one.only_state = static_cast<int32_t>(i);
      emit_d(n, "", one, out);
    }
  }
  out += "\nEND\n";
  out += fmt::sprintf("APPEND ~%s~\n\n", old_d.name);
  // When the new dialogue has no more states than the old one, the loop does nothing and the
  // APPEND block stays empty.
  for (size_t i = o; i < w; ++i) {
    one.only_state = static_cast<int32_t>(i);
    emit_d(n, "", one, out);
  }
  out += "\nEND\n";
}

}  // namespace Dlg
