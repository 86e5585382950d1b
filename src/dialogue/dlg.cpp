/*
 * Converts dialogues between the bytes of a DLG file and the structures that the compiler edits.
 * load_dlg checks the signature and size, lets read() follow the header's offsets to states,
 * transitions and texts, and returns a dialogue marked unreadable when that fails. save_dlg counts
 * the rows first, because the counts fix the offset of each table, then fills the tables in
 * separate buffers and joins them in that same order. It accepts a dialogue whose texts are talk
 * table indices and whose transitions either exit or name a numbered state; anything else throws.
 */
#include "dialogue/dlg.hpp"

#include <algorithm>
#include <cctype>

#include "core/bytes.hpp"
#include "core/exn.hpp"
#include "core/files.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "gamedata/key.hpp"

namespace Dlg {

// The set decides whether a string is new and the vector keeps the order of first appearance.
// Nothing is recorded unless collecting is switched on.
void collect_string(const Dc::lse& s) {
  if (!settings.collect_strings) return;
  if (settings.collected_set.insert(s).second) settings.collected.push_back(s);
}

// ---- Texts -------------------------------------------------------------------------

namespace {

bool is_blank_or_break(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Replaces the run of blanks or line breaks after a closing parenthesis with one line_end, which
// puts successive calls on lines of their own. With "\n", the text "A()  B() " becomes
// "A()\nB()\n", and "A()B()" is unchanged. Blanks elsewhere are kept.
std::string rewrite_breaks(std::string_view text, std::string_view line_end) {
  std::string r;
  r.reserve(text.size() + 8);
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i++];
    r.push_back(c);
    if (c == ')' && i < text.size() && is_blank_or_break(text[i])) {
      while (i < text.size() && is_blank_or_break(text[i])) ++i;
      r.append(line_end);
    }
  }
  return r;
}

bool has_letter_or_digit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

// The form stored in a DLG file, with CR LF line ends; save_dlg takes the text's length after this
// conversion.
std::string convert_raw_text(std::string_view text) { return rewrite_breaks(text, "\r\n"); }

// Var::get_string is applied first, so the breaks are rewritten in its result and not in the text
// passed in.
std::string convert_raw_text_out(std::string_view text) { return rewrite_breaks(Var::get_string(text), "\n"); }

// An absent text and an empty one both come out as "".
std::string os(const std::optional<std::string>& s) { return s ? convert_raw_text_out(*s) : std::string(); }

// ---- Constructors ---------------------------------------------------------------------

dlg_transition make_trans_of_next(dlg_next next) {
  dlg_transition t;
  t.next = std::move(next);
  return t;
}

dlg_state make_state_trans(tlk_string text, std::string label, std::vector<dlg_transition> trans) {
  dlg_state s;
  s.resp_str = std::move(text);
  s.trans = std::move(trans);
  s.symbolic_label = std::move(label);
  return s;
}

// Builds a state whose single transition goes to a label. The target is symbolic, so it has to be
// resolved to a state number before the dialogue can be saved.
dlg_state make_state(tlk_string text, std::string label, std::string target_dlg, std::string target_label) {
  std::vector<dlg_transition> t;
  t.push_back(make_trans_of_next(Symbolic{std::move(target_dlg), std::move(target_label), false}));
  return make_state_trans(std::move(text), std::move(label), std::move(t));
}

// Accepts only a text that already has its talk table index. The other kinds throw, so strings
// must have been given their indices before save_dlg runs.
int32_t tlk_ify(const tlk_string& s) {
  if (auto* i = std::get_if<Dc::TLK_Index>(&s)) return i->index;
  if (std::holds_alternative<Dc::Local_String>(s)) throw Failure("tlk_ify: ls");
  throw Failure("tlk_ify: ts");
}

// ---- Reading ---------------------------------------------------------------------------

namespace {

// Borrows both the name and the file's bytes, so it must not outlive the call to read() that makes
// it.
struct reader {
  const std::string& name;  // as passed in
  std::string_view b;

  // A text of one of the trigger and action tables; "" (with a warning)
  // when the entry or its text lies outside the file.
  std::string get_trigger(int32_t index, int64_t table) const {
    // A negative index means that there is no text, which is normal and gives no warning; save_dlg
    // writes -1 for a state without a trigger.
    if (index < 0) return {};
    const int64_t at = table + trig_size * index;
    // The table entry must lie inside the file before its offset and length are read. Both are
    // then held in 64 bits, so their sum cannot wrap round and pass the next test.
    if (at >= 0 && at + trig_size <= static_cast<int64_t>(b.size())) {
      const int64_t off = Util::u32(b, at);
      const int64_t len = Util::u32(b, at + 4);
      if (off + len <= static_cast<int64_t>(b.size())) return Util::collapse_cr(b.substr(off, len));
    }
    Util::log_or_print("WARNING: %s has an invalid trigger/action (%d), defaulting to \"\"\n", name, index);
    return {};
  }
};

// Divides the remaining space by the row size instead of multiplying the count, so a huge count
// cannot overflow. With 100 bytes, an offset of 52 and rows of 16, 48 / 16 allows 3 rows and a
// count of 4 throws.
void check_table(std::string_view b, int64_t off, int64_t count, int64_t size, const char* what) {
  if (off < 0 || count < 0 || off > static_cast<int64_t>(b.size()) ||
      count > (static_cast<int64_t>(b.size()) - off) / size)
    throw Failure(fmt::sprintf("the %s table (%d entries at %d) runs past the end of the file (%d bytes)", what,
                               count, off, b.size()));
}

dialogue read(const std::string& name, const std::string& uname, std::string_view b) {
  dialogue d;
  d.name = uname;
  const reader r{name, b};
  const int64_t n_states = Util::u32(b, 0x08);
  const int64_t state_off = Util::u32(b, 0x0C);
  const int64_t trans_off = Util::u32(b, 0x14);
  const int64_t strig_off = Util::u32(b, 0x18);
  const int64_t ttrig_off = Util::u32(b, 0x20);
  const int64_t action_off = Util::u32(b, 0x28);
  // When the state table begins where the short header ends, the bytes at 0x30 already belong to
  // that table, so the flags are taken as 0.
  d.flags = state_off == short_header_size ? 0 : Util::u32(b, 0x30);
  // Checked before the reserve below, so that a damaged count is reported instead of causing a
  // huge allocation.
  check_table(b, state_off, n_states, state_size, "state");
  d.states.reserve(static_cast<size_t>(n_states));
  for (int64_t i = 0; i < n_states; ++i) {
    try {
      const int64_t at = state_off + state_size * i;
      dlg_state s;
      s.resp_str = Dc::TLK_Index{Util::s32(b, at)};
      const int64_t first = Util::u32(b, at + 4);
      const int64_t count = Util::u32(b, at + 8);
      const int32_t trig = Util::s32(b, at + 12);
      s.state_trigger = r.get_trigger(trig, strig_off);
      // The number is kept as the state's place in the weight order, which save_dlg sorts by. A
      // state whose trigger text is empty gets none.
      if (!s.state_trigger.empty()) s.state_trigger_no = trig;
      // A loaded state is labelled with its own number, so labels such as "12" find it.
      s.symbolic_label = std::to_string(i);
      if (first > INT32_MAX) throw Failure("first transition index out of range");
      // A state owns a run of rows in the shared transition table, so the run is checked from its
      // first row and not from the start of the table.
      check_table(b, trans_off + trans_size * first, count, trans_size, "transition");
      s.trans.reserve(static_cast<size_t>(count));
      for (int64_t j = 0; j < count; ++j) {
        const int64_t t_at = trans_off + trans_size * (first + j);
        uint32_t flags = Util::u32(b, t_at);
        dlg_transition t;
        journal_kind kind = journal_kind::JOURNAL;
        // The journal kind moves out of the flag bits into its own value. The bit is cleared so
        // that it does not also end up in other_flags; save_dlg sets it again from the kind.
        if (flags & Flag::unsolved) {
          kind = journal_kind::UNSOLVED_JOURNAL;
          flags &= ~Flag::unsolved;
        } else if (flags & Flag::solved) {
          kind = journal_kind::SOLVED_JOURNAL;
          flags &= ~Flag::solved;
        }
        if (flags & Flag::exit) {
          t.next = Exit{};
        } else {
          std::string target = Key::uppercase(Util::get_string_of_size(b, t_at + 0x14, 8));
          const int32_t st = Util::s32(b, t_at + 0x1C);
          // Records that this transition of this state leads to the target, for lookups in the
          // reverse direction. It has to come before the next line, which moves the target name
          // away.
          if (settings.from) settings.xref[{target, st}].push_back({uname, static_cast<int32_t>(i), static_cast<int32_t>(j)});
          t.next = Absolute{std::move(target), st};
        }
        // The flag decides whether there is an action, not its text: a set flag with an unusable
        // index gives an action that is present but empty.
        if (flags & Flag::action) t.action = r.get_trigger(Util::s32(b, t_at + 0x10), action_off);
        if (flags & Flag::trigger) t.trans_trigger = r.get_trigger(Util::s32(b, t_at + 0x0C), ttrig_off);
        if (flags & Flag::journal) t.journal_str = std::make_pair(kind, tlk_string(Dc::TLK_Index{Util::s32(b, t_at + 8)}));
        if (flags & Flag::reply) t.trans_str = Dc::TLK_Index{Util::s32(b, t_at + 4)};
        // Drops the low five bits and keeps the rest as read. save_dlg starts from this value and
        // adds the bits that follow from the transition's fields.
        t.other_flags = flags & ~uint32_t(0x1F);
        s.trans.push_back(std::move(t));
      }
      d.states.push_back(std::move(s));
    } catch (const Exn& e) {
      // Adds the number of the failing state to the log, then passes the exception on to load_dlg,
      // which gives up the whole dialogue.
      Util::log_and_print("ERROR: problem loading state %d: %s\n", i, Util::printexc_to_string(e));
      throw;
    }
  }
  return d;
}

}  // namespace

// Bad contents do not reach the caller as an Exn: the result is an empty dialogue that has its
// name and the unreadable mark, and the error is recorded. Callers that need the states must look
// at that mark.
dialogue load_dlg(const std::string& name, std::string_view bytes) {
  return Stats::time("unmarshal DLG", [&] {
    const std::string uname = Key::uppercase(Util::split(name).first);
    dialogue d;
    d.name = uname;
    try {
      if (bytes.substr(0, signature.size()) != signature) throw Failure("not a valid DLG file (wrong sig)");
      // read() fetches header fields at fixed offsets, so the header's full size must be present
      // before it is called.
      if (static_cast<int64_t>(bytes.size()) < header_size) {
        Util::log_and_print("WARNING: %s is not a valid DLG file (too small)\n", uname);
        d.unreadable = true;
        Util::set_errors(__FILE__, __LINE__);
        return d;
      }
      d = read(name, uname, bytes);
    } catch (const Exn& e) {
      const auto* f = dynamic_cast<const Failure*>(&e);
      Util::log_and_print("WARNING: %s\n",
                          file_error("DLG", name, f ? f->message() : Util::printexc_to_string(e)).message());
      Util::set_errors(__FILE__, __LINE__);
      // Starts again from an empty dialogue so that nothing but the name and the mark is returned.
      d = dialogue{};
      d.name = uname;
      d.unreadable = true;
      return d;
    }
    Util::log_or_print("[%s.DLG] loaded\n", name);
    return d;
  });
}

// ---- Writing ---------------------------------------------------------------------------

std::string save_dlg(dialogue& d) {
  return Stats::time("marshal DLG", [&] {
    // An unreadable dialogue has no states, so writing it would replace the file's contents with
    // an empty dialogue.
    if (d.unreadable)
      throw file_error("DLG", d.name, "was not read correctly; it is not written back over the file it came from");
    int64_t n_trans = 0, n_strig = 0, n_ttrig = 0, n_action = 0;
    for (const auto& s : d.states) {
      n_trans += static_cast<int64_t>(s.trans.size());
      // Only state triggers that have text take a row. A transition's trigger or action takes one
      // whenever it is present, even if empty, and the writing pass below has to count in the same
      // way.
      if (!s.state_trigger.empty()) ++n_strig;
      for (const auto& t : s.trans) {
        if (t.trans_trigger) ++n_ttrig;
        if (t.action) ++n_action;
      }
    }
    const int64_t n_states = static_cast<int64_t>(d.states.size());
    const int64_t state_off = header_size;
    // Each table starts where the one before it ends. A state takes 16 bytes and a transition 32,
    // so with 2 states and 3 transitions trans_off is state_off + 32 and strig_off is trans_off +
    // 96.
    const int64_t trans_off = state_off + state_size * n_states;
    const int64_t strig_off = trans_off + trans_size * n_trans;
    const int64_t ttrig_off = strig_off + trig_size * n_strig;
    const int64_t action_off = ttrig_off + trig_size * n_ttrig;
    const int64_t text_off = action_off + trig_size * n_action;
    if (text_off > INT32_MAX) throw file_error("DLG", d.name, "too large for the format");

    // Labels become the numbers the states have in the written file, which changes the caller's
    // dialogue. Earlier labels are lost here, so transitions must no longer depend on them.
    for (size_t i = 0; i < d.states.size(); ++i) d.states[i].symbolic_label = std::to_string(i);

    std::string states, trans, strig, ttrig, actions, texts;
    states.reserve(static_cast<size_t>(state_size * n_states));
    trans.reserve(static_cast<size_t>(trans_size * n_trans));
    // Appends an (offset, length) row to the given table and the text to the shared text area. The
    // offset is absolute and must be taken before the text is added: with 10 bytes stored already,
    // the next text begins at text_off + 10.
    auto add_trig = [&](std::string& table, const std::string& text) {
      std::string c = convert_raw_text(text);
      Util::append_u32(table, static_cast<uint32_t>(text_off + static_cast<int64_t>(texts.size())));
      Util::append_u32(table, static_cast<uint32_t>(c.size()));
      texts += c;
    };

    // The state-trigger table in weight order.
    std::vector<size_t> order(d.states.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // States with a trigger number come first in ascending order, then those with trigger text but
    // no number, then the rest. If state 0 has number 5, state 1 has number 2 and state 2 has text
    // alone, the order is 1, 0, 2. The sort must be stable so that equal numbers stay in state
    // order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      const dlg_state& x = d.states[a];
      const dlg_state& y = d.states[b];
      if (x.state_trigger_no && y.state_trigger_no) return *x.state_trigger_no < *y.state_trigger_no;
      if (x.state_trigger_no || y.state_trigger_no) return x.state_trigger_no.has_value();
      const bool tx = !x.state_trigger.empty(), ty = !y.state_trigger.empty();
      if (tx != ty) return tx;
      return false;  // stable: ascending state number
    });
    // States without trigger text keep -1, which get_trigger reads back as no trigger.
    std::vector<int32_t> strig_index(d.states.size(), -1);
    int32_t next_strig = 0;
    for (size_t i : order)
      if (!d.states[i].state_trigger.empty()) {
        strig_index[i] = next_strig++;
        add_trig(strig, d.states[i].state_trigger);
      }

    int64_t c_trans = 0, c_ttrig = 0, c_action = 0;
    for (size_t i = 0; i < d.states.size(); ++i) {
      const dlg_state& s = d.states[i];
      Util::append_u32(states, static_cast<uint32_t>(tlk_ify(s.resp_str)));
      // The index of the state's first transition, written before the loop below advances the
      // counter. States with 2 and 3 transitions get 0 and 2.
      Util::append_u32(states, static_cast<uint32_t>(c_trans));
      Util::append_u32(states, static_cast<uint32_t>(s.trans.size()));
      Util::append_u32(states, static_cast<uint32_t>(strig_index[i]));
      for (const auto& t : s.trans) {
        ++c_trans;
        uint32_t flags = t.other_flags;
        if (t.trans_str) flags |= Flag::reply;
        if (t.trans_trigger) flags |= Flag::trigger;
        // An action without a letter or digit, such as a blank one, still gets its table row, but
        // without the flag it is not read back as an action.
        if (t.action && has_letter_or_digit(*t.action)) flags |= Flag::action;
        if (std::holds_alternative<Exit>(t.next)) flags |= Flag::exit;
        if (t.journal_str) {
          flags |= Flag::journal;
          if (t.journal_str->first == journal_kind::SOLVED_JOURNAL) flags |= Flag::solved;
          if (t.journal_str->first == journal_kind::UNSOLVED_JOURNAL) flags |= Flag::unsolved;
        }
        Util::append_u32(trans, flags);
        Util::append_u32(trans, t.trans_str ? static_cast<uint32_t>(tlk_ify(*t.trans_str)) : 0xFFFFFFFFu);
        Util::append_u32(trans, t.journal_str ? static_cast<uint32_t>(tlk_ify(t.journal_str->second)) : 0u);
        if (t.trans_trigger) {
          // The index written here and the row added next must stay paired, since the row's
          // position in the table is its index.
          Util::append_u32(trans, static_cast<uint32_t>(c_ttrig++));
          add_trig(ttrig, *t.trans_trigger);
        } else {
          Util::append_u32(trans, 0);
        }
        if (t.action) {
          Util::append_u32(trans, static_cast<uint32_t>(c_action++));
          add_trig(actions, *t.action);
        } else {
          Util::append_u32(trans, 0);
        }
        if (std::holds_alternative<Exit>(t.next)) {
          // Twelve zero bytes stand for the 8 of the target name and the 4 of the state number, so
          // that rows keep the same width.
          trans.append(12, '\0');
        } else if (auto* a = std::get_if<Absolute>(&t.next)) {
          if (a->dlg.size() > 8)
            Util::log_and_print("WARNING: %s state %d: the target name [%s] is longer than 8 characters; cut to [%s]\n",
                                d.name, i, a->dlg, a->dlg.substr(0, 8));
          trans += Util::str_to_exact_size(a->dlg, 8);
          Util::append_u32(trans, static_cast<uint32_t>(a->state));
        } else if (std::holds_alternative<Symbolic>(t.next)) {
          // Labels and copied transitions have to be resolved by the compiler before saving; the
          // file can hold only a dialogue name and a state number.
          throw Failure("emit_dlg symbolic transition");
        } else {
          throw Failure("unresolved COPY_TRANS");
        }
      }
    }
    // The offsets were worked out from the first pass. If the second pass wrote a different number
    // of rows, they would point into the wrong table, so no bytes are returned.
    if (c_trans != n_trans) throw Failure("trans count mismatch");
    if (next_strig != n_strig) throw Failure("strig count mismatch");
    if (c_ttrig != n_ttrig) throw Failure("ttrig count mismatch");
    if (c_action != n_action) throw Failure("action count mismatch");

    std::string out;
    out.reserve(static_cast<size_t>(text_off) + texts.size());
    out += signature;
    // The order of these fields is fixed by the format and is the one read() relies on: the state
    // count is at 0x08, the state offset at 0x0C, and the flags follow at 0x30.
    for (int64_t v : {n_states, state_off, n_trans, trans_off, strig_off, n_strig, ttrig_off, n_ttrig, action_off,
                      n_action})
      Util::append_u32(out, static_cast<uint32_t>(v));
    Util::append_u32(out, d.flags);
    // The buffers must be joined in the order used for the offsets above, with the texts last
    // because text_off is where the final table ends.
    out += states;
    out += trans;
    out += strig;
    out += ttrig;
    out += actions;
    out += texts;
    Util::log_or_print("[%s.DLG] saved\t%d states, %d trans, %d strig, %d ttrig, %d actions\n", d.name, n_states,
                       n_trans, n_strig, n_ttrig, n_action);
    return out;
  });
}

}  // namespace Dlg
