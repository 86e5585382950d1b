/*
 * Writes scripts as BCS text and reads that text back. The writer walks blocks, triggers,
 * responses and actions in order and shapes each object by the game's script style; with
 * MISSING_RESREF on it also reports names whose files the game lacks. The reader's lexer feeds a
 * generated grammar, which calls the active Reader as each part ends. Finished parts wait in the
 * Reader's lists until the part that encloses them takes them over. Between the two stand the
 * style tables that the BAF compiler uses as well: the bracket positions of objects, and the calls
 * that join a scope and a name.
 */
#include "script/bcs.hpp"

#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <iterator>

#include "bcsparser.hpp"
#include "core/modder.hpp"
#include "core/stats.hpp"
#include "script/bcs_read.hpp"
#include "script/script_lex.hpp"

namespace Bcs {

// True when the name, one of the listed fields or an identifier is set. The rectangle, avclass and
// classmsk are not consulted.
bool non_empty_object(const object_param& o) {
  if (!o.name.empty()) return true;
  for (int32_t v : {o.ea, o.faction, o.team, o.general, o.race, o.subrace, o.class_, o.specific, o.gender, o.alignment})
    if (v != 0) return true;
  return std::any_of(o.identifiers.begin(), o.identifiers.end(), [](int32_t v) { return v != 0; });
}

// ---- Writer ----------------------------------------------------------------------

namespace {

[[noreturn]] void no_style() { throw Failure("No scripting style specified."); }

void num(std::string& out, int64_t v) {
  if (v == 0) {  // most numbers of a script
    out += '0';
    return;
  }
  // Enough for any 64-bit value: the longest, the smallest negative one, has 20 characters.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<size_t>(r.ptr - buf));
}
// Formatted in a buffer first: one append for a whole record's numbers.
void nums(std::string& out, std::initializer_list<int32_t> vs) {
  char buf[16 * 12];  // up to 14 numbers of at most 11 characters and a blank
  char* p = buf;
  for (int32_t v : vs) {
    // Blanks go between the numbers and not around them, so {3, 0, -1} gives "3 0 -1" and the
    // caller writes whatever separator comes next.
    if (p != buf) *p++ = ' ';
    if (v == 0)
      *p++ = '0';
    else
      p = std::to_chars(p, buf + sizeof buf, v).ptr;
  }
  out.append(buf, static_cast<size_t>(p - buf));
}
void quoted(std::string& out, const std::string& s) {
  out += '"';
  out += s;
  out += '"';
}
void rect_text(std::string& out, const rect& r) {
  out += " [";
  num(out, r[0]);
  out += '.';
  num(out, r[1]);
  out += '.';
  num(out, r[2]);
  out += '.';
  num(out, r[3]);
  out += "] ";
}

// The amount of numbers before the name differs by style: 12 for BG1, BG2 and IWD1, 13 for IWD2,
// 14 for PST. Reader::end_object tells the layouts apart by exactly this count, so a field added
// or dropped here must be matched there.
void write_object(std::string& out, Load::script_style style, const object_param& o) {
  using S = Load::script_style;
  const auto& id = o.identifiers;
  out += "OB\n";
  switch (style) {
    case S::BG1:
    case S::BG2:
    case S::IWD1:
      nums(out, {o.ea, o.general, o.race, o.class_, o.specific, o.gender, o.alignment, id[0], id[1], id[2], id[3],
                 id[4]});
      // Of these three styles only IWD1 has a rectangle; the others get a single blank between the
      // last number and the name.
      if (style == S::IWD1)
        rect_text(out, o.rect);
      else
        out += ' ';
      quoted(out, o.name);
      out += "OB\n";
      return;
    case S::IWD2:
      nums(out, {o.ea, o.general, o.race, o.class_, o.specific, o.gender, o.alignment, o.subrace, id[0], id[1], id[2],
                 id[3], id[4]});
      rect_text(out, o.rect);
      quoted(out, o.name);
      out += ' ';
      // IWD2 alone has two numbers after the name. The reader needs both of them for an object
      // with 13 numbers in front.
      nums(out, {o.avclass, o.classmsk});
      out += " OB\n";
      return;
    case S::PST:
      nums(out, {o.ea, o.faction, o.team, o.general, o.race, o.class_, o.specific, o.gender, o.alignment, id[0], id[1],
                 id[2], id[3], id[4]});
      rect_text(out, o.rect);
      quoted(out, o.name);
      out += "OB\n";
      return;
    case S::NONE:
      break;
  }
  no_style();
}

// ---- Missing-resource checks (MISSING_RESREF) --------------------------------------

const char* trigger_ext(int32_t id) {
  // The extension a trigger's string arguments should have as files, by trigger id; null means
  // that they are not checked.
  switch (id) {
    case 0x0001: case 0x0009: case 0x4042: case 0x4061: case 0x4075: case 0x4077: case 0x4078: case 0x4079:
    case 0x407A: case 0x407B: case 0x407C: case 0x407F: case 0x40A9: case 0x40C2:
      return "itm";
    case 0x4031: return "spl";
    case 0x407E: case 0x40D4: return "are";
    default: return nullptr;
  }
}

// The extensions allowed for the first and second string of an action. Any one of several is
// enough, and an empty list leaves that string unchecked.
struct Action_exts {
  std::vector<const char*> first, second;
};
bool in(int32_t id, std::initializer_list<int32_t> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The first list that holds the id decides. Most kinds use the same extension for both strings;
// the last few entries treat them separately, as 225 does with an area first and then a vvc or
// bam.
Action_exts action_exts(int32_t id) {
  auto both = [](const char* e) { return Action_exts{{e}, {e}}; };
  if (in(id, {7, 194, 219, 228, 231, 232, 233, 238, 252, 295, 323})) return both("cre");
  if (in(id, {9, 11, 14, 15, 34, 82, 97, 116, 140, 169, 188, 193, 204, 257, 278, 292})) return both("itm");
  if (in(id, {31, 95, 113, 114, 160, 181, 191, 192, 240, 279, 318, 319, 337})) return both("spl");
  if (in(id, {91, 108, 110, 170, 185, 189, 197, 251, 264, 277, 310, 347})) return both("are");
  if (in(id, {137, 138, 266, 293, 294, 334})) return both("dlg");
  if (in(id, {161, 199, 220, 226})) return both("2da");
  if (in(id, {60, 120})) return both("bcs");
  if (id == 26) return both("wav");
  if (id == 150) return both("sto");
  if (id == 167) return both("mve");
  if (id == 341) return both("bmp");
  if (id == 225) return {{"are"}, {"vvc", "bam"}};
  if (in(id, {227, 250})) return {{"cre"}, {"vvc", "bam"}};
  if (in(id, {272, 273})) return {{"vvc", "bam"}, {"vvc", "bam"}};
  if (in(id, {350, 351})) return {{"are"}, {}};
  return {};
}

// An empty list gives false, as if the file were missing, so check_action tests for that case
// before it calls this.
bool present(Load::game& g, const std::string& name, const std::vector<const char*>& exts) {
  for (const char* e : exts)
    if (Load::file_exists_in_game(g, name + "." + e)) return true;
  return false;
}

void check_trigger(Load::game& g, const bcs_trigger& t) {
  if (const char* ext = trigger_ext(t.id))
    for (const std::string* s : {&t.s1, &t.s2})
      if (!s->empty() && !present(g, *s, {ext}))
        Modder::handle_deb("MISSING_RESREF",
                           fmt::sprintf("POSSIBLE ERROR: file %s.%s is not found in trigger %d.\n", *s, ext, t.id));
  // With neither a name nor a number, the trigger refers to spell 0, which the check of the
  // strings above can't notice.
  if (t.id == 0x4031 && t.i1 == 0 && t.s1.empty())
    Modder::handle_deb("MISSING_RESREF", fmt::sprintf("POSSIBLE ERROR: spell '0' called for trigger %d.\n", t.id));
}

void check_action(Load::game& g, const bcs_action& a) {
  const Action_exts exts = action_exts(a.id);
  auto check = [&](const std::string& s, const std::vector<const char*>& e) {
    // An unused string or one without known extensions is no error, so both are passed over before
    // the game is searched.
    if (s.empty() || e.empty() || present(g, s, e)) return;
    std::string joined;
    // All the extensions tried go into the message, as in "X.vvc/bam".
    for (const char* x : e) joined += (joined.empty() ? "" : "/") + std::string(x);
    Modder::handle_deb("MISSING_RESREF",
                       fmt::sprintf("POSSIBLE ERROR: file %s.%s is not found in action %d.\n", s, joined, a.id));
  };
  check(a.s1, exts.first);
  check(a.s2, exts.second);
  // The same test as for trigger 0x4031, for actions that name a spell by string or by number: it
  // reports only when both are absent.
  if (in(a.id, {31, 95, 113, 114, 160, 181, 191, 192, 240, 318, 319, 337}) && a.i1 == 0 && a.s1.empty())
    Modder::handle_deb("MISSING_RESREF", fmt::sprintf("POSSIBLE ERROR: spell '0' called for action %d.\n", a.id));
}

}  // namespace

// Appends to out, and text already in it stays. The tags come in pairs, the same word opening and
// closing a part, so the order of the appends below is the file format itself.
void save_bcs(Load::game& g, std::string& out, const bcs_script& script) {
  Stats::time("marshal BCS", [&] {
    const Load::script_style style = g.script_style;
    // Asked once for the whole script; the checks only report and leave the records as they are.
    const bool checks = Modder::enabled("MISSING_RESREF");
    // Room for the usual lengths, so that a large script is not copied as
    // the text grows; pages reserved and not written cost nothing.
    out.reserve(out.size() + 8 + script.size() * 512);
    out += "SC\n";
    for (const condition_response& cr : script) {
      out += "CR\nCO\n";
      for (const bcs_trigger& t : cr.triggers) {
        if (checks) check_trigger(g, t);
        // The style is tested before the trigger's opening tag is written. A script with no
        // triggers and no actions never gets as far as needing a style.
        if (style == Load::script_style::NONE) no_style();
        out += "TR\n";
        // The negation flag sits between the first and the second integer, so i1, i2 and i3 are
        // not adjacent in the text.
        nums(out, {t.id, t.i1, t.negated ? 1 : 0, t.i2, t.i3});
        // PST triggers carry a point, written as "[x,y]" with a comma, whereas the numbers of a
        // rectangle are separated by periods.
        if (style == Load::script_style::PST) {
          out += " [";
          num(out, t.point.x);
          out += ',';
          num(out, t.point.y);
          out += ']';
        }
        out += ' ';
        quoted(out, t.s1);
        out += ' ';
        quoted(out, t.s2);
        out += ' ';
        write_object(out, style, t.obj);
        out += "TR\n";
      }
      out += "CO\nRS\n";
      for (const response& r : cr.responses) {
        out += "RE\n";
        // No blank follows: weight 100 and its first action come out as "100AC". The lexer ends a
        // number at the first character that is no digit, so this reads back as two tokens.
        num(out, r.weight);
        for (const bcs_action& a : r.actions) {
          if (checks) check_action(g, a);
          out += "AC\n";
          num(out, a.id);
          // The three objects are written in the order o1, o2, o3, and end_action assigns them by
          // that order alone.
          write_object(out, style, a.o1);
          write_object(out, style, a.o2);
          write_object(out, style, a.o3);
          nums(out, {a.i1, a.point.x, a.point.y, a.i2, a.i3});
          quoted(out, a.s1);
          out += ' ';
          quoted(out, a.s2);
          out += " AC\n";
        }
        out += "RE\n";
      }
      out += "RS\nCR\n";
    }
    out += "SC\n";
  });
}

const std::vector<object_position>& object_positions(Load::script_style style) {
  using S = Load::script_style;
  using O = object_param;
  // The order in these lists is the order of the items in brackets, and each entry pairs a field
  // with the IDS table for its names. The lists are built on first use and live until the program
  // ends, so the references returned stay valid.
  static const std::vector<object_position> bg = {{&O::ea, "EA"},         {&O::general, "GENERAL"},
                                                  {&O::race, "RACE"},     {&O::class_, "CLASS"},
                                                  {&O::specific, "SPECIFIC"}, {&O::gender, "GENDER"},
                                                  {&O::alignment, "ALIGN"}};
  // Ten positions, three more than in the BG styles, and the alignment table has another name
  // here.
  static const std::vector<object_position> iwd2 = {
      {&O::ea, "EA"},         {&O::general, "GENERAL"},     {&O::race, "RACE"},       {&O::class_, "CLASS"},
      {&O::specific, "SPECIFIC"}, {&O::gender, "GENDER"},   {&O::alignment, "ALIGNMNT"}, {&O::subrace, "SUBRACE"},
      {&O::avclass, "AVCLASS"}, {&O::classmsk, "CLASSMSK"}};
  static const std::vector<object_position> pst = {
      {&O::ea, "EA"},         {&O::faction, "FACTION"},   {&O::team, "TEAM"},     {&O::general, "GENERAL"},
      {&O::race, "RACE"},     {&O::class_, "CLASS"},      {&O::specific, "SPECIFIC"}, {&O::gender, "GENDER"},
      {&O::alignment, "ALIGN"}};
  switch (style) {
    case S::BG1: case S::BG2: case S::IWD1: return bg;
    case S::IWD2: return iwd2;
    case S::PST: return pst;
    case S::NONE: break;
  }
  no_style();
}

// ---- Joined scope and name strings ---------------------------------------------------

namespace {
// Every value that some style joins lies below 0x200 or in 0x4000..0x40FF:
// the answers for those two ranges are one table per style, laid out when
// the program is built; every other value is joined by no style.
constexpr int concat_slots = 0x300;

// Packs both ranges into one index: 0x1E stays 0x1E, and 0x400F becomes 0x200 + 0xF = 0x20F.
// Values outside them, negative ones included, give -1, which must not be used as an index.
constexpr int concat_slot(int32_t v) {
  if (v >= 0 && v < 0x200) return v;
  if (v >= 0x4000 && v < 0x4100) return 0x200 + (v - 0x4000);
  return -1;
}

using concat_table = std::array<std::array<int8_t, concat_slots>, 6>;

constexpr concat_table make_concat_table() {
  using S = Load::script_style;
  // Starts as all zeros, so an id that no list below mentions counts as not joined. 1 stands for
  // one pair of name and scope, 2 for two pairs, 3 for a string on its own followed by two to be
  // joined.
  concat_table t{};
  // Later entries win, so each style lists its kinds from the last checked
  // to the first.
  auto set = [&t](S st, int8_t k, std::initializer_list<int32_t> ids) {
    // An id outside the two ranges would give slot -1 and an index past the array, which stops the
    // program from compiling, since the table is a constant.
    for (int32_t v : ids) t[size_t(st)][size_t(concat_slot(v))] = k;
  };
  auto range = [&t](S st, int8_t k, int32_t lo, int32_t hi) {
    // Both ends are included: 0xE9 to 0xF3 sets eleven entries.
    for (int32_t v = lo; v <= hi; ++v) t[size_t(st)][size_t(concat_slot(v))] = k;
  };
  for (S st : {S::BG1, S::BG2})
    set(st, 1, {0x1E, 0x6D, 0x73, 0xF6, 0x100, 0x10C, 0x129, 0x14F, 0x400F, 0x4034, 0x4035});
  set(S::IWD1, 2, {0xF3, 0xF8, 0x40A6});
  set(S::IWD1, 1, {0x1E, 0x6D, 0x73, 0x8D, 0xA5, 0xF7, 0x100, 0x10C, 0x14F, 0x400F, 0x4034, 0x4035, 0x40A5});
  set(S::IWD2, 3, {0x121});
  set(S::IWD2, 2, {0xF3, 0xF8, 0x40A6});
  set(S::IWD2, 1,
      {0x1E, 0x6D, 0x73, 0xF7, 0x100, 0x10C, 0x132, 0x133, 0x134, 0x14F, 0x400F, 0x4034, 0x4035, 0x40A5});
  range(S::PST, 2, 0xE9, 0xF3);
  range(S::PST, 2, 0x4082, 0x4088);
  set(S::PST, 2, {0xCA, 0x105});
  range(S::PST, 1, 0xE3, 0xE8);
  set(S::PST, 1, {0x1E, 0x6D, 0x73, 0x8D, 0xA5, 0xF4, 0xF5, 0x100, 0x104, 0x10C, 0x14F, 0x400F, 0x4034, 0x4035,
                  0x407F, 0x4080, 0x4081, 0x4095, 0x409C});
  // Without a style only the values every style joins are known.
  t[size_t(S::NONE)].fill(-1);
  set(S::NONE, 1, {0x1E, 0x6D, 0x73, 0x100, 0x10C, 0x14F, 0x400F, 0x4034, 0x4035});
  return t;
}

constexpr concat_table concat_kinds = make_concat_table();
}  // namespace

int is_concat_string(Load::script_style style, int32_t v) {
  // Asked for every trigger and action compiled or printed.
  const int slot = concat_slot(v);
  // BG2 with 0x4034 gives 1, and IWD2 with 0x121 gives 3. Without a style, an id from the short
  // common list still gives 1, but any other yields -1 and so the failure below, because the
  // answer would depend on the game.
  const int k = slot >= 0 ? concat_kinds[size_t(style)][size_t(slot)] : style == Load::script_style::NONE ? -1 : 0;
  if (k < 0) no_style();
  return k;
}

std::pair<std::string, std::string> split6(const std::string& s) {
  // Undoes the joining of a six-letter scope and a name, returning the name first: "GLOBALMet"
  // gives "Met" and "GLOBAL". A text shorter than six characters comes back whole as the second
  // part with an empty first.
  if (s.size() < 6) return {std::string(), s};
  return {s.substr(6), s.substr(0, 6)};
}

// ---- Reader ------------------------------------------------------------------------

namespace {

class Bcs_lexer : public Script_lex::Base {
 public:
  using Base::Base;

  Bcsparser::token lex() {
    using namespace Bcsparser;
    skip_blanks();
    const int c = at(pos());
    switch (c) {
      case -1: return token{T_EOF};
      case '(': take(1); return token{T_LPAREN};
      case ')': take(1); return token{T_RPAREN};
      case '[': take(1); return token{T_LBRACKET};
      case ']': take(1); return token{T_RBRACKET};
      case '!': take(1); return token{T_NOT};
      case '.': take(1); return token{T_PERIOD};
      case ',': take(1); return token{T_COMMA};
      case '"':
      case '~': return string_token(static_cast<char>(c));
      default: break;
    }
    if (Script_lex::is_letter(c)) {
      // The whole word is scanned before it is compared, so "OBX" is reported as one invalid
      // keyword and not read as OB with something after it.
      size_t e = pos() + 1;
      for (int d = at(e); Script_lex::is_letter(d) || Script_lex::is_digit(d) || d == '_' || d == '#' || d == '-' ||
                          d == '.';
           d = at(++e)) {
      }
      take(e - pos());
      const std::string_view w = b_.lexeme();
      // All the keywords have two capital letters. The comparison is exact, so "sc" is refused.
      if (w.size() == 2) {
        static constexpr struct { char a, b; token_kind k; } words[] = {
            {'S', 'C', T_SC}, {'C', 'R', T_CR}, {'C', 'O', T_CO}, {'T', 'R', T_TR},
            {'R', 'S', T_RS}, {'R', 'E', T_RE}, {'A', 'C', T_AC}, {'O', 'B', T_OB}};
        for (const auto& k : words)
          if (w[0] == k.a && w[1] == k.b) return token{k.k};
      }
      Util::lex_error("invalid keyword [" + std::string(w) + "]");
    }
    if (Script_lex::is_digit(c)) return make_INTEGER(decimal(pos(), digits_end(pos())));
    if (c == '-' && Script_lex::is_digit(at(pos() + 1))) return make_INTEGER(decimal(pos() + 1, digits_end(pos() + 1)));
    invalid_character();
  }

 private:
  // Five tildes are tried before one, since the first two of them alone would read as an empty
  // string.
  Bcsparser::token string_token(char q) {
    if (q == '~')
      if (auto five = take_five_quoted("~~~~~")) return Bcsparser::make_STRING(*five);
    if (auto s = take_quoted(q)) return Bcsparser::make_STRING(*s);
    invalid_character();
  }

};

}  // namespace

bcs_script read_bcs(Util::lexbuf& b) {
  // Has to exist before the parse, because the grammar's calls go to the Reader that reader()
  // returns.
  Bcs_read::Reader r;
  Bcs_lexer lex(b);
  Bcsparser::bcs_file(lex);
  return r.take_script();
}

}  // namespace Bcs

namespace Bcs_read {

namespace {
Reader* current = nullptr;

// Moves the elements into a new list and empties the old one, which keeps its room for the next
// part. Moving the list itself would give that room away and leave the next part to allocate
// again.
template <typename T>
std::vector<T> take(std::vector<T>& from) {
  std::vector<T> r(std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  from.clear();
  return r;
}
}  // namespace

Reader::Reader() : outer_(current) { current = this; }
// Gives the place back to the enclosing read, so reads may be nested as long as the inner one ends
// first.
Reader::~Reader() { current = outer_; }

Reader& reader() {
  if (!current) throw Failure("Internal: no BCS read is running");
  return *current;
}

void Reader::end_object(size_t first, const std::optional<Bcs::rect>& r, std::string_view name, size_t after) {
  // numbers is a stack: this object's numbers start at first, and those after its name start at
  // after. An IWD2 object at first = 0 with after = 13 and 15 numbers in all has count 13 and
  // extra 2. The pointer is good only while numbers doesn't grow, and nothing here adds to it.
  const int32_t* n = numbers.data() + first;
  const size_t count = after - first, extra = numbers.size() - after;
  Bcs::object_param& o = objects_.emplace_back();
  auto ids = [&](size_t from) {
    for (size_t i = 0; i < 5; ++i) o.identifiers[i] = n[from + i];
  };
  // The layout follows from the count alone, without asking for the game's style: 12 is BG1, BG2
  // or IWD1, 13 is IWD2 and 14 is PST.
  switch (count) {
    case 12:
      o.ea = n[0], o.general = n[1], o.race = n[2], o.class_ = n[3], o.specific = n[4], o.gender = n[5];
      o.alignment = n[6];
      ids(7);
      break;
    case 13:
      // Checked before the reads at n[13] and n[14], which would otherwise run past the end of the
      // list.
      if (extra < 2)
        Util::parse_error(fmt::sprintf("OB list of 13 entries needs 2 numbers after its name, not %d", extra));
      o.ea = n[0], o.general = n[1], o.race = n[2], o.class_ = n[3], o.specific = n[4], o.gender = n[5];
      o.alignment = n[6], o.subrace = n[7];
      ids(8);
      o.avclass = n[count];
      o.classmsk = n[count + 1];
      break;
    case 14:
      o.ea = n[0], o.faction = n[1], o.team = n[2], o.general = n[3], o.race = n[4], o.class_ = n[5];
      o.specific = n[6], o.gender = n[7], o.alignment = n[8];
      ids(9);
      break;
    default:
      Util::parse_error(fmt::sprintf("OB list has %d entries", count));
  }
  o.name = name;
  o.rect = r.value_or(Bcs::empty_rect);
  // Drops this object's numbers and leaves those below first, which belong to the part around it.
  numbers.resize(first);
}

void Reader::end_trigger(int32_t id, int32_t i1) {
  // id and i1 come as parameters, the other values from tail, which must hold this trigger's data
  // by now. The object finished last is the trigger's own, so at least one must be waiting.
  Bcs::bcs_trigger& t = triggers_.emplace_back();
  t.id = id;
  t.i1 = i1;
  t.negated = tail.negated;
  t.i2 = tail.i2;
  t.i3 = tail.i3;
  t.point = tail.point;
  t.s1 = tail.s1;
  t.s2 = tail.s2;
  t.obj = std::move(objects_.back());
  objects_.pop_back();
}

void Reader::end_action(int32_t id, int32_t i1, Bcs::point p, int32_t i2, int32_t i3,
                        std::optional<std::string_view> s1, std::optional<std::string_view> s2) {
  Bcs::bcs_action& a = actions_.emplace_back();
  // The last three objects belong to this action, in the order they were read. At least three must
  // be waiting, or the unsigned subtraction would wrap around.
  const size_t o = objects_.size() - 3;
  a.id = id;
  a.o1 = std::move(objects_[o]);
  a.o2 = std::move(objects_[o + 1]);
  a.o3 = std::move(objects_[o + 2]);
  objects_.resize(o);
  a.i1 = i1;
  a.point = p;
  a.i2 = i2;
  a.i3 = i3;
  // A string absent from the text is replaced by an object's name, that of o2 for s1 and of o3 for
  // s2. The objects must already be in place for this.
  a.s1 = s1 ? std::string(*s1) : a.o2.name;
  a.s2 = s2 ? std::string(*s2) : a.o3.name;
}

// Takes all the actions waiting, so a response has to be ended before the actions of the next one
// are read.
void Reader::end_response(int32_t weight) { responses_.push_back(Bcs::response{weight, take(actions_)}); }

// The members of a braced list are evaluated in order, and both lists are left empty for the next
// block.
void Reader::end_block() { script_.push_back(Bcs::condition_response{take(triggers_), take(responses_)}); }

}  // namespace Bcs_read
