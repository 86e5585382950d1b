/*
 * Builds dialogue states and transitions from parsed D source, converts ALTER_TRANS values, groups
 * log entries, and starts the parsers of the file formats. Embedded triggers and actions go
 * through state.check_text when it is installed, and a text that fails the check is kept with a
 * warning. The global state also holds the current unit, which must be set before a block with
 * several texts is built. Of the entry points, only parse_d_file resets that unit and the pending
 * lists.
 */
#include "dialogue/dparser_support.hpp"

#include <fmt/printf.h>

#include "core/intlit.hpp"
#include "core/regex.hpp"
#include "core/util.hpp"
#include "dialogue/dlexer.hpp"
#include "dparser.hpp"
#include "gamedata/key.hpp"

namespace Dparser {

std::string get_current_unit() {
  if (!state.current_unit) Util::parse_error("No current unit (use BEGIN)");
  return *state.current_unit;
}
void set_current_unit(const std::string& name) { state.current_unit = Key::uppercase(name); }
void clear_current_unit() { state.current_unit.reset(); }

namespace {

// With a checker installed, its canonical form replaces the text. A failed check is logged and
// marked through set_errors, and the text comes back as written, so one bad trigger does not end
// the parse.
std::string verify(bool is_action, const std::string& text) {
  if (!state.check_text) return text;
  const Util::parse_context& c = Util::the_context();
  const std::string name = fmt::sprintf("%s list near line %d, column %d of %s", is_action ? "action" : "trigger",
                                        c.line, c.col, c.file);
  try {
    return state.check_text(is_action, text, name);
  } catch (const Exn& e) {
    Util::log_and_print("WARNING: cannot verify %s ~%s~: %s\n", is_action ? "action" : "trigger", text,
                        Util::printexc_to_string(e));
    Util::set_errors(__FILE__, __LINE__);
    return text;
  }
}

// A parse error that is reported and stepped over.
void recoverable(const std::string& message) {
  try {
    Util::parse_error(message);
  } catch (const Parsing::Parse_error&) {
  }
}

}  // namespace

std::string verify_trigger_list(const std::string& text) { return verify(false, text); }
std::string verify_action_list(const std::string& text) { return verify(true, text); }
std::string verify_state_trigger(const std::string& text) { return text.empty() ? text : verify_trigger_list(text); }

// Called once per feature on the same transition. A second REPLY or JOURNAL replaces the first,
// and a second FLAGS value replaces the bits instead of joining them. modder_output only adds the
// complaint about a repeat; the result is the same without it.
void apply_feature(Dlg::dlg_transition& t, feature f) {
  const bool modder = Util::state.modder_output;
  switch (f.kind) {
    case feature::reply:
      if (t.trans_str && modder) recoverable("You may only have one REPLY per transition.  Recovering.");
      t.trans_str = std::move(f.text);
      break;
    case feature::action:
      if (t.action) {
        if (modder) recoverable("You may only have one DO per transition.  Recovering.");
        // The text applied last goes in front: with B() already stored, applying A() gives A()B().
        t.action = f.action_text + *t.action;
      } else {
        t.action = std::move(f.action_text);
      }
      break;
    case feature::journal:
    case feature::solved:
    case feature::unsolved: {
      if (t.journal_str && modder) recoverable("You may only have one JOURNAL per transition.  Recovering.");
      const Dlg::journal_kind k = f.kind == feature::journal  ? Dlg::journal_kind::JOURNAL
                                  : f.kind == feature::solved ? Dlg::journal_kind::SOLVED_JOURNAL
                                                              : Dlg::journal_kind::UNSOLVED_JOURNAL;
      t.journal_str = std::make_pair(k, std::move(f.text));
      break;
    }
    case feature::flags:
      t.other_flags = f.flag_value;
      break;
  }
}

Dc::tlk_string local_string(std::string male, std::string male_sound, std::string female, std::string female_sound) {
  Dc::lse l{std::move(male), std::move(male_sound), std::move(female), std::move(female_sound)};
  // Must come before the move below, which takes the texts out of l.
  Dlg::collect_string(l);
  return Dc::Local_String{std::move(l)};
}

// With several texts, each state but the last leads to the next through a generated label. For
// label a and three texts, a goes to L1, L1 goes to L2, and L2 carries the transitions. Only the
// first state takes the trigger and weight, since the others are entered from the one before.
std::vector<Dlg::dlg_state> make_states(std::optional<int32_t> weight, std::string trigger, std::string label,
                                         std::vector<Dc::tlk_string> texts, std::vector<Dlg::dlg_transition> trans) {
  std::vector<Dlg::dlg_state> out;
  if (texts.size() == 1) {
    Dlg::dlg_state s = Dlg::make_state_trans(std::move(texts[0]), std::move(label), std::move(trans));
    s.state_trigger = std::move(trigger);
    s.state_trigger_no = weight;
    out.push_back(std::move(s));
    return out;
  }
  // The links between chained states name the unit, so this path is a parse error outside one; a
  // block with a single text does not need it.
  const std::string unit = get_current_unit();
  out.reserve(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i + 1 == texts.size()) {
      out.push_back(Dlg::make_state_trans(std::move(texts[i]), std::move(label), std::move(trans)));
      break;
    }
    std::string next = Dc::chain_label();
    Dlg::dlg_state s = Dlg::make_state(std::move(texts[i]), std::move(label), unit, next);
    if (i == 0) {
      s.state_trigger = std::move(trigger);
      s.state_trigger_no = weight;
    }
    out.push_back(std::move(s));
    label = std::move(next);
  }
  return out;
}

// The command is matched without regard to case and returned as written. A value that cannot be
// verified is kept with a warning, while an unknown command throws.
std::pair<std::string, Dc::alter_value> convert_change(const std::string& command, const std::string& value) {
  const std::string up = Key::uppercase(command);
  auto cannot_verify = [&]() -> std::pair<std::string, Dc::alter_value> {
    const Util::parse_context& c = Util::the_context();
    Util::log_and_print("WARNING: can not verify %s parameter for %s", command,
                        fmt::sprintf("ALTER_TRANS stuff list near line %d, column %d of %s", c.line, c.col, c.file));
    Util::set_errors(__FILE__, __LINE__);
    return {command, value};
  };
  if (up == "TRIGGER") return {command, verify_trigger_list(value)};
  if (up == "ACTION") return {command, verify_action_list(value)};
  if (up == "FLAGS") {
    auto n = Util::parse_int32_literal(value);
    if (!n) return cannot_verify();
    return {command, std::to_string(*n)};
  }
  if (up == "EPILOGUE") {
    // The split is on single spaces, so GOTO, two spaces and 5 makes three words and gets the
    // warning. The keywords, unlike the command, must be in upper case.
    std::vector<std::string_view> w;
    size_t from = 0;
    for (;;) {
      size_t sp = value.find(' ', from);
      w.push_back(std::string_view(value).substr(from, sp == std::string::npos ? std::string::npos : sp - from));
      if (sp == std::string::npos) break;
      from = sp + 1;
    }
    const bool ok = (w.size() == 1 && w[0] == "EXIT") || (w.size() == 2 && (w[0] == "GOTO" || w[0] == "+")) ||
                    (w.size() == 3 && w[0] == "EXTERN");
    if (!ok) return cannot_verify();
    return {command, value};
  }
  if (up == "REPLY" || up == "JOURNAL" || up == "SOLVED_JOURNAL" || up == "UNSOLVED_JOURNAL") {
    if (value.empty()) return {command, value};
    if (value[0] == '#') {
      auto n = Util::parse_int32_literal(std::string_view(value).substr(1));
      if (!n) return cannot_verify();
      return {command, "#" + std::to_string(*n)};
    }
    if (value[0] == '@') return {command, Dc::resolve_string_while_loading(Dc::Trans_String{value.substr(1)})};
    return {command, value};
  }
  throw Failure(fmt::sprintf("Unknown ALTER_TRANS command: %s", command));
}

// Triggers A, none, B become A, A, and A with B on a new line. Lines ahead of the first trigger
// stay without one.
void join_group_triggers(std::vector<Dc::chain_line>& group) {
  std::optional<std::string> running;
  for (auto& l : group) {
    if (l.trigger) running = running ? *running + "\n" + *l.trigger : *l.trigger;
    l.trigger = running;
  }
}

void prefix_branch(std::vector<Dc::chain_line>& lines, const std::string& trigger) {
  for (auto& l : lines) l.trigger = l.trigger ? trigger + " " + *l.trigger : trigger;
}

std::vector<log_line> group_log_items(std::vector<log_item> items) {
  std::vector<log_line> out;
  size_t i = 0;
  while (i < items.size()) {
    if (items[i].is_number || i + 2 >= items.size() || !items[i + 1].is_number || !items[i + 2].is_number)
      Util::parse_error("syntax error");
    log_line l{std::move(items[i].text), items[i + 1].number, items[i + 2].number, std::nullopt};
    i += 3;
    // A text after the two numbers is this line's comment unless a number follows it, which makes
    // it the next path. In "a 0 1 note b 0 2" note is a comment; in "a 0 1 b 0 2" b starts a new
    // line.
    if (i < items.size() && !items[i].is_number && (i + 1 == items.size() || !items[i + 1].is_number))
      l.comment = std::move(items[i++].text);
    out.push_back(std::move(l));
  }
  return out;
}

// ---- Entry points -------------------------------------------------------------------

std::vector<Dc::d_action> parse_d_file(Util::lexbuf& buf) {
  // A file never inherits what a failed one left behind.
  state.current_unit.reset();
  // check_text is left installed. Without the reset of the unit above, a file lacking BEGIN would
  // add its states to the unit of the file before it.
  state.pending.clear();
  state.appendi.clear();
  Dlexer::lexer lex(buf);
  return d_file(lex);
}
tra_list parse_tra_file(Util::lexbuf& buf) {
  Dlexer::lexer lex(buf);
  return tra_file(lex);
}
std::vector<log_line> parse_log_file(Util::lexbuf& buf) {
  Dlexer::lexer lex(buf);
  return log_file(lex);
}
std::vector<unsetstr_entry> parse_unsetstr_file(Util::lexbuf& buf) {
  Dlexer::lexer lex(buf);
  return unsetstr_file(lex);
}
std::vector<std::string> parse_args_file(Util::lexbuf& buf) {
  Dlexer::lexer lex(buf);
  return args_file(lex);
}

}  // namespace Dparser
