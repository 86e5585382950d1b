/*
 * Helpers that turn parsed pieces into tree nodes and checked values while a source is being
 * parsed. The global stage decides how several of them behave: in the fast stage, outside changes
 * are queued through effect(), and forms that stage must not settle raise a Failure through
 * glr_only_form(), which makes the two-stage parse start over. In the GLR stage the same helpers
 * act at once. The rest convert words, file names and lists, and left_to_right rebuilds a string
 * expression with its array reads marked differently.
 */
#include "tplang/tpgrammar_support.hpp"

#include "core/case_ins.hpp"
#include "core/context.hpp"
#include "core/files.hpp"
#include "core/intlit.hpp"
#include "core/util.hpp"
#include "dialogue/dlg.hpp"

namespace Tpg {

using namespace Tp;

// A queued function runs after the reduction that made it has returned, so it must capture by
// value. The queue keeps the order of the calls.
void effect(std::function<void()> f) {
  if (stage.pending) stage.pending->push_back(std::move(f));
  else f();
}

[[noreturn]] void glr_only_form() { throw Failure("left to the GLR stage"); }

// The fast stage accepts nothing but a literal as a target; the GLR stage lets every form through.
void plain_target(const tp_pe_str& t) {
  if (fast_stage() && !std::holds_alternative<Pestr::Lit>(t->v)) glr_only_form();
}

tp_pe_str target(tp_pe_str t) {
  plain_target(t);
  return t;
}

tp_pe num(int n) { return get_pe_int(std::to_string(n)); }

tp_pe read_of(const tp_pe_str& target) { return mk_pe(Pe::String{target}); }

// The string is returned whether or not it is collected. The closure holds its own copy, and when
// collection is off nothing is queued, so the parse can still count as self-contained.
tlk_string local_lse(std::string male, std::string male_sound, std::string female, std::string female_sound) {
  tlk_string v = make_lse_internal(std::move(male), std::move(male_sound), std::move(female), std::move(female_sound));
  // Only a collection that is on makes this an effect of the parse.
  if (collect_string && Dlg::settings.collect_strings) effect([v] { collect_string(v); });
  return v;
}

tlk_string resolve_while_loading(tlk_string s) {
  // With a game set for loading the reference is resolved now, which may
  // queue a new talk-table string: only the stage whose tree is kept may.
  if (fast_stage() && Dc::state.game_while_loading) glr_only_form();
  return Dc::resolve_string_while_loading(s);
}

// The tree keeps only the number. For n = 100 the result is TLK_Index{100}, while the text goes
// into the loading state under 100, at once or when the queue runs.
tlk_string forced_lse(int32_t n, tlk_string s) {
  if (fast_stage()) {
    // Without a game the GLR stage fails here and reports it.
    if (!Dc::state.game_while_loading) glr_only_form();
    effect([n, s] { Dc::set_string_while_loading(n, s); });
  } else {
    Dc::set_string_while_loading(n, s);
  }
  return Dc::TLK_Index{n};
}

// The comparison ignores case. The bare names are not symmetrical: "BG" means BG2, while "IWD"
// means IWD1.
Load::script_style script_style_of(const std::string& text) {
  std::string u = Case_ins::fold(text);
  if (u == "BG" || u == "BG2") return Load::script_style::BG2;
  if (u == "BG1") return Load::script_style::BG1;
  if (u == "IWD" || u == "IWD1") return Load::script_style::IWD1;
  if (u == "IWD2") return Load::script_style::IWD2;
  if (u == "PST") return Load::script_style::PST;
  Util::parse_error("unknown SCRIPT_STYLE");
}

// Words come out folded, so "copy" becomes "COPY", with order and repeats kept. The error quotes
// the word as it was written.
list<std::string> uninstall_order(const list<std::string>& words) {
  list<std::string> out;
  for (const auto& w : words) {
    std::string u = Case_ins::fold(w);
    if (u != "AT" && u != "COPY" && u != "MOVE" && u != "STRSET")
      throw Failure(w + " not allowed in UNINSTALL_ORDER");
    out.push_back(std::move(u));
  }
  return out;
}

list<int32_t> ints_of(const list<std::string>& texts) {
  list<int32_t> out;
  for (const auto& t : texts) out.push_back(Util::int32_of_literal(t));
  return out;
}

std::vector<Modder::setting> modder_settings(const str_pairs& pairs) {
  std::vector<Modder::setting> out;
  out.reserve(pairs.size());
  for (const auto& [name, level] : pairs) out.push_back(Modder::setting{name, level, 20});
  return out;
}

void apply_modder(const str_pairs& pairs) { Modder::set_modder(modder_settings(pairs)); }

namespace {
// The last path component ("/" and "\" both separate).
size_t last_component(const std::string& s) {
  // Gives 0 when there is no separator and the string's length when it ends in one, so a substr
  // from here is valid either way.
  size_t p = s.find_last_of("/\\");
  return p == std::string::npos ? 0 : p + 1;
}
}  // namespace

// Drops the directory, then the last extension: "dir/a.b.pro" gives "a.b". As the directory goes
// first, a dot in it does not count, and a name without a dot of its own fails.
std::string projectile_name(const std::string& file) {
  std::string base = file.substr(last_component(file));
  size_t dot = base.rfind('.');
  if (dot == std::string::npos) throw Failure("Filename.chop_extension");
  return base.substr(0, dot);
}

std::string dlg_file(const std::string& text) {
  size_t b = last_component(text);
  size_t dot = text.rfind('.');
  // A dot before the last component belongs to a directory: in "mod.v1/foo" the dot is at 3 and
  // the component starts at 7, giving "mod.v1/foo.dlg". The directory is kept, and a missing
  // extension is fine.
  std::string stem = dot != std::string::npos && dot >= b ? text.substr(0, dot) : text;
  return stem + ".dlg";
}

// Runs of spaces and tabs separate words, so an empty word cannot be written directly; "$" stands
// for it. "a  $ b" gives "a", "" and "b".
list<std::string> kit_words(const std::string& text) {
  list<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // Without this, trailing blanks would add an empty word at the end.
    if (i >= text.size()) break;
    size_t e = i;
    while (e < text.size() && text[e] != ' ' && text[e] != '\t') ++e;
    std::string w = text.substr(i, e - i);
    out.push_back(w == "$" ? std::string() : std::move(w));
    i = e;
  }
  return out;
}

Act::copy_record copy_record(bool from_game, bool regexp, bool glob, str_pairs files, patches p, whens w,
                             backup_mode b) {
  Act::copy_record c;
  c.from_game = from_game;
  c.regexp = regexp;
  c.glob = glob;
  c.files = std::move(files);
  c.patches = std::move(p);
  c.when = std::move(w);
  // The mode spreads over two flags: plus clears backup, minus sets both backup and minus, and any
  // other mode sets backup alone.
  c.backup = b != backup_mode::plus;
  c.third = false;
  c.minus = b == backup_mode::minus;
  return c;
}

void write_ascii_list(patches& into, const tp_pe& start, const pestrs& elems) {
  // Goes from the last element to the first, so three elements are appended with offsets 16, 8 and
  // 0 from start. Testing before the decrement lets the unsigned index stop at zero, and an empty
  // list adds nothing.
  for (size_t k = elems.size(); k-- > 0;) {
    tp_pe off = mk_pe(Pe::PLUS{mk_pe(Pe::TIMES{num(static_cast<int>(k)), num(8)}), start});
    into.push_back(mk_patch(Patch::WRITE_ASCII{std::move(off), elems[k], true, num(8)}));
  }
}

tp_patch replace_textually_len(opt_bool cs, opt_bool exact, std::string from, std::string to, tp_pe len) {
  if (fast_stage()) {
    // The fast stage keeps the match option present and false, whatever
    // was written.
    return mk_patch(Patch::REPLACE_TEXTUALLY{cs, false, std::move(from), std::move(to), std::move(len)});
  }
  // True only for an option that is present and false. An absent or true one passes, and the node
  // stores no value for either.
  if (exact == false) throw Failure("cannot EVALUATE_REGEXP ");
  return mk_patch(Patch::REPLACE_TEXTUALLY{cs, std::nullopt, std::move(from), std::move(to), std::move(len)});
}

// Being an effect, the warning is not printed by a fast parse that later fails, so the GLR pass
// does not repeat it. It also keeps the parse from counting as self-contained.
void add_spell_constraints_warning() {
  effect([] { Util::log_and_print_modder("\n\nWARNING: ignoring non-empty constraint list on ADD_SPELL\n\n"); });
}

}  // namespace Tpg

namespace Trealparser {

using namespace Tp;

// Builds a new tree and leaves the given one unchanged, descending through array names, indices
// and inner expressions until it reaches literals.
tp_pe_str left_to_right(const tp_pe_str& s) {
  return std::visit(
      [&](const auto& k) -> tp_pe_str {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, Pestr::Lit>) {
          return get_pe_string(k.text);
        } else if constexpr (std::is_same_v<K, Pestr::Array>) {
          list<tp_pe_str> idx;
          for (const auto& i : k.indices) idx.push_back(left_to_right(i));
          // Only read without record is switched, to record without read; the other combinations
          // are copied as they are.
          bool reading = k.read && !k.record;
          return mk_str(Pestr::Array{left_to_right(k.name), std::move(idx), reading ? false : k.read,
                                     reading ? true : k.record});
        } else {
          // Every remaining kind must be constructible from its inner expression alone, or this
          // stops compiling.
          return mk_str(K{left_to_right(k.inner)});
        }
      },
      s->v);
}

}  // namespace Trealparser
