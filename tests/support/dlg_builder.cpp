/*
 * Builds a dialogue file in two passes: the first counts table entries so that every offset is
 * known, the second fills one string per table, and these are joined in the order the offsets
 * assume. Replacement values alter only the stored numbers, never the layout.
 */
#include "dlg_builder.hpp"

#include "core/bytes.hpp"

namespace Fixture {

std::string build_dlg(const Dlg_spec& s) {
  const uint32_t header = s.short_header ? 48 : 52;
  uint32_t n_trans = 0, n_strig = 0, n_ttrig = 0, n_action = 0;
  for (const auto& st : s.states) {
    n_trans += static_cast<uint32_t>(st.trans.size());
    if (st.trigger) ++n_strig;
    for (const auto& t : st.trans) {
      if (t.trigger) ++n_ttrig;
      if (t.action) ++n_action;
    }
  }
  const uint32_t n_states = static_cast<uint32_t>(s.states.size());
  // One state with a trigger and one plain transition, under the 52-byte header, puts the tables
  // at 52, 68, 100, 108 and 108, and the texts at 108: empty tables share the next one's offset.
  const uint32_t state_off = header;
  const uint32_t trans_off = state_off + 16 * n_states;
  const uint32_t strig_off = trans_off + 32 * n_trans;
  const uint32_t ttrig_off = strig_off + 8 * n_strig;
  const uint32_t action_off = ttrig_off + 8 * n_ttrig;
  const uint32_t text_off = action_off + 8 * n_action;

  std::string states, trans, strig, ttrig, actions, texts;
  // The offset must be taken before texts grows. Texts are stored end to end without terminators,
  // so the length is what bounds them.
  auto add = [&](std::string& table, const std::string& text) {
    Util::append_u32(table, text_off + static_cast<uint32_t>(texts.size()));
    Util::append_u32(table, static_cast<uint32_t>(text.size()));
    texts += text;
  };
  uint32_t c_trans = 0, c_strig = 0, c_ttrig = 0, c_action = 0;
  for (const auto& st : s.states) {
    Util::append_u32(states, st.text);
    Util::append_u32(states, st.first_trans.value_or(c_trans));
    Util::append_u32(states, st.trans_count.value_or(static_cast<uint32_t>(st.trans.size())));
    // A state without a trigger stores -1, written as 0xFFFFFFFF.
    int32_t ti = -1;
    if (st.trigger) {
      ti = static_cast<int32_t>(c_strig++);
      add(strig, *st.trigger);
    }
    Util::append_u32(states, static_cast<uint32_t>(st.trigger_index.value_or(ti)));
    for (const auto& t : st.trans) {
      ++c_trans;
      Util::append_u32(trans, t.flags);
      Util::append_u32(trans, t.reply);
      Util::append_u32(trans, t.journal);
      // A transition without a trigger or action stores index 0, the same as a real first entry;
      // only the caller's flags can tell them apart.
      uint32_t tt = 0, ta = 0;
      if (t.trigger) {
        tt = c_ttrig++;
        add(ttrig, *t.trigger);
      }
      if (t.action) {
        ta = c_action++;
        add(actions, *t.action);
      }
      Util::append_u32(trans, t.trigger_index.value_or(tt));
      Util::append_u32(trans, t.action_index.value_or(ta));
      trans += Util::str_to_exact_size(t.target, 8);
      Util::append_u32(trans, t.target_state);
    }
  }
  std::string out = s.signature;
  // Ten words after the 8-byte signature make the 48-byte header; the flags word extends it to 52.
  for (uint32_t v : {s.state_count.value_or(n_states), s.state_offset.value_or(state_off), n_trans,
                     s.trans_offset.value_or(trans_off), s.strig_offset.value_or(strig_off), n_strig,
                     s.ttrig_offset.value_or(ttrig_off), n_ttrig, s.action_offset.value_or(action_off), n_action})
    Util::append_u32(out, v);
  if (!s.short_header) Util::append_u32(out, s.flags);
  return out + states + trans + strig + ttrig + actions + texts + s.tail;
}

}  // namespace Fixture
