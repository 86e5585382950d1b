/*
 * Turns triggers, actions, objects and whole scripts back into source text, appended to the
 * caller's string, and tests actions against the ICT1 and ICT2 rules. Printing a record runs in a
 * fixed order: best() picks the IDS entry for the id, trigger_values() or action_values() lays out
 * the stored fields as typed values, and args() hands them to the entry's parameters. Objects
 * among them go through object() to the recursive proc(). A Printer serves one call and keeps the
 * tables it has looked up for that call. invalid_for_ict() also needs a parser, which
 * set_parse_al() must have installed beforehand.
 */
#include "script/bcs_print.hpp"

#include <fmt/printf.h>

#include <array>
#include <charconv>
#include <optional>
#include <unordered_map>
#include <variant>

#include "core/case_ins.hpp"
#include "core/util.hpp"
#include "gamedata/key.hpp"

namespace Bcs {

namespace {

using value = std::variant<int32_t, std::string, const object_param*, point>;
// One stored value, tagged with the parameter kind it can fill. An object is held as a pointer
// into the trigger or action, so that record must outlive the list.
struct arg_value {
  ids_arg_kind kind;
  value v;
};

// 24 characters hold any int64_t with its sign, so to_chars cannot run out of room. It writes no
// terminator, hence the append up to r.ptr.
void num(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void symbol(std::string& out, std::string_view s) {
  if (needs_five_quotes(s)) {
    out += "\"\"\"\"\"";
    out += s;
    out += "\"\"\"\"\"";
  } else {
    out += s;
  }
}

// One printing run: the game, the tables it has looked at, the options.
class Printer {
 public:
  // Only references are kept, so the game, the output string and the options must all outlive the
  // Printer.
  Printer(Load::game& g, std::string& out, const print_options& o) : g_(g), out_(out), o_(o) {}

  // A table of the game, or nullptr when it cannot be had (numbers print).
  const ids_map* table(std::string_view name) {
    auto it = tables_.find(name);
    if (it != tables_.end()) return it->second;
    // A failed load is stored as nullptr too, so a table that cannot be had is tried once per
    // Printer rather than for every number printed.
    const ids_map* m = nullptr;
    try {
      m = &get_ids_map(g_, name);
    } catch (const Exn&) {
    }
    tables_.emplace(std::string(name), m);
    return m;
  }
  // For tables that printing cannot do without. table() swallowed the load error, so the load is
  // repeated here outside the try to let the exception reach the caller.
  const ids_map& required(std::string_view name) {
    const ids_map* m = table(name);
    if (!m) return get_ids_map(g_, name);  // raises the load failure
    return *m;
  }

  // Falls back to the plain number when the table or the value is missing, so an unknown value
  // never stops the printing.
  void sym_of_int(std::string_view tab, int32_t v) {
    const ids_map* m = table(tab);
    const ids_entry* e = m ? m->by_value(v) : nullptr;
    if (e)
      symbol(out_, e->symbol);
    else
      num(out_, v);
  }

  // Several entries may share one id and differ in their parameters. The strings that are set
  // decide: with s1 set and s2 empty, an entry with one string parameter matches, while one with
  // none or with two does not. The first match in table order wins. The returned reference points
  // into the table, not into this Printer.
  const ids_entry& best(std::string_view tab, int32_t id, const std::string& s1, const std::string& s2,
                        const char* what) {
    std::vector<const ids_entry*> all = required(tab).every_by_value(id);
    if (all.empty()) {
      Util::log_and_print("Cannot resolve %s 0x%lx\n", what, static_cast<uint32_t>(id));
      throw Not_found();
    }
    // For two or more string parameters both stored strings must be set. For exactly one, only s1
    // is looked at.
    for (const ids_entry* e : all) {
      int strings = 0;
      for (const auto& f : e->formals) strings += f.kind == ids_arg_kind::string;
      if ((strings == 0 && s1.empty() && s2.empty()) || (strings == 1 && !s1.empty()) ||
          (strings >= 2 && !s1.empty() && !s2.empty()))
        return *e;
    }
    // No entry fits the strings, for example two entries with two string parameters each and only
    // s1 set. The id is still known, so the first entry is used.
    return *all.front();
  }

  // ---- Objects ----
  void object(const object_param& o) {
    // The rectangle is formatted here once and passed down, because proc() adds it only at the
    // innermost level it reaches.
    const auto& pos = object_positions(g_.script_style);
    std::string rect_text;
    if (g_.script_style != Load::script_style::BG1 && g_.script_style != Load::script_style::BG2 &&
        o.rect != empty_rect)
      rect_text = fmt::sprintf("[%d.%d.%d.%d]", o.rect[0], o.rect[1], o.rect[2], o.rect[3]);
    proc(o, pos, rect_text, 5, "", "", false);
  }

  // ---- Arguments ----
  void args(const ids_entry& e, std::vector<arg_value>& values) {
    for (size_t i = 0; i < e.formals.size(); ++i) {
      const ids_formal_arg& f = e.formals[i];
      // No value list holds a parameter of kind action, so such a parameter goes straight to the
      // failure below.
      auto it = f.kind == ids_arg_kind::action
                    ? values.end()
                    : std::find_if(values.begin(), values.end(), [&](const arg_value& a) { return a.kind == f.kind; });
      if (it == values.end()) throw Failure("cannot find an argument of the right type");
      value v = std::move(it->v);
      // Removing the value is what makes the next parameter of the same kind take the following
      // one. The value was moved out first, as erase invalidates the iterator.
      values.erase(it);
      // A table named by the parameter comes first. The strref printer of the options is asked
      // only when there is no table, and a plain number is the last resort.
      if (const int32_t* n = std::get_if<int32_t>(&v)) {
        if (!f.table.empty())
          sym_of_int(f.table, *n);
        else if (o_.printer && formal_arg_is_strref(f))
          out_ += o_.printer(*n);
        else
          num(out_, *n);
      } else if (const std::string* s = std::get_if<std::string>(&v)) {
        out_ += '"';
        out_ += *s;
        out_ += '"';
      } else if (const object_param* const* ob = std::get_if<const object_param*>(&v)) {
        object(**ob);
      } else {
        const point& p = std::get<point>(v);
        out_ += '[';
        num(out_, p.x);
        out_ += '.';
        num(out_, p.y);
        out_ += ']';
      }
      if (i + 1 < e.formals.size()) out_ += ',';
    }
  }

  std::vector<arg_value> trigger_values(const bcs_trigger& t, const ids_entry& e) {
    using K = ids_arg_kind;
    // The order within a kind decides which parameter gets which field, so integers must stay i1,
    // i2, i3.
    std::vector<arg_value> v{{K::integer, t.i1}, {K::integer, t.i2}, {K::integer, t.i3}, {K::point, t.point}};
    const int joined = is_concat_string(g_.script_style, e.value);
    // Two joined pairs are split both, as the compiler joined them.
    for (const std::string* s : {&t.s1, &t.s2}) {
      // A string that is not joined is passed whole: both of them for 0, and s2 for every result
      // but 2.
      if (joined == 0 || (joined != 2 && s == &t.s2)) {
        v.push_back({K::string, *s});
        continue;
      }
      // The name goes before the scope, the reverse of how they are stored: "GLOBALFoo" gives
      // "Foo" and then "GLOBAL" as two string arguments.
      auto [name, scope] = split6(*s);
      v.push_back({K::string, std::move(name)});
      v.push_back({K::string, std::move(scope)});
    }
    v.push_back({K::object, &t.obj});
    return v;
  }

  // o1 is left out on purpose: action() prints it as the actor of ActionOverride, and listing it
  // here would shift o2 and o3 by one parameter.
  std::vector<arg_value> action_values(const bcs_action& a, const ids_entry& e) {
    using K = ids_arg_kind;
    std::vector<arg_value> v{{K::object, &a.o2}, {K::object, &a.o3}, {K::integer, a.i1}, {K::point, a.point},
                             {K::integer, a.i2}, {K::integer, a.i3}};
    switch (is_concat_string(g_.script_style, e.value)) {
      // s2 follows the split pair, so a third string parameter receives it whole.
      case 1: {
        auto [name, scope] = split6(a.s1);
        v.push_back({K::string, std::move(name)});
        v.push_back({K::string, std::move(scope)});
        v.push_back({K::string, a.s2});
        break;
      }
      case 2: {
        auto [n1, s1] = split6(a.s1);
        auto [n2, s2] = split6(a.s2);
        v.push_back({K::string, std::move(n1)});
        v.push_back({K::string, std::move(s1)});
        v.push_back({K::string, std::move(n2)});
        v.push_back({K::string, std::move(s2)});
        break;
      }
      // The joined second string is printed unsplit. The empty third value is there for the third
      // string parameter, which would otherwise make args() fail.
      case 3:
        v.push_back({K::string, a.s1});
        v.push_back({K::string, a.s2});
        v.push_back({K::string, std::string()});
        break;
      default:
        v.push_back({K::string, a.s1});
        v.push_back({K::string, a.s2});
    }
    return v;
  }

  // ---- Comments ----
  void comment_of_resource(const std::string& res, const char* ext) {
    out_ += "  // ";
    out_ += name_of(res, ext);
  }
  // Gives the text found in the dialog through the resource's string reference, or the resource
  // name itself when the file cannot be loaded or has fewer than 16 bytes. A comment is only a
  // help to the reader, so these errors do not stop the printing.
  std::string name_of(const std::string& res, const char* ext) {
    try {
      Load::settings.quiet_lookup = true;
      const std::string bytes = Load::load_resource("printing BAF", g_, true, res, ext).bytes;
      if (bytes.size() >= 16) {
        // Reads bytes 12 to 15 as a little-endian number: 10 27 00 00 in hex gives 10000. The
        // casts through unsigned char keep bytes above 127 from being sign-extended into the
        // higher ones.
        const int32_t ref = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned char>(bytes[12])) |
                                                 static_cast<uint32_t>(static_cast<unsigned char>(bytes[13])) << 8 |
                                                 static_cast<uint32_t>(static_cast<unsigned char>(bytes[14])) << 16 |
                                                 static_cast<uint32_t>(static_cast<unsigned char>(bytes[15])) << 24);
        return Tlk::one_line_pretty_print(g_.dialog, ref);
      }
    } catch (const Exn&) {
    }
    return res;
  }

  // Expects the trigger to be printed already, since the comment runs to the end of the line. The
  // symbol is compared in upper case, so its spelling in the IDS file does not matter.
  void trigger_comment(const bcs_trigger& t, const ids_entry& e) {
    if (!o_.comments) return;
    const std::string sym = Key::uppercase(e.symbol);
    if (sym == "DEAD")
      comment_of_resource(t.s1, "CRE");
    else if (sym == "HASITEM" || sym == "PARTYHASITEM")
      comment_of_resource(t.s1, "ITM");
    else if (!t.obj.name.empty())
      comment_of_resource(t.obj.name, "CRE");
  }

  // May write two comments on one line: the text of the string reference in i1, then the name of
  // the resource in s1.
  void action_comment(const bcs_action& a, const ids_entry& e) {
    if (!o_.comments) return;
    for (const auto& f : e.formals)
      if (formal_arg_is_strref(f)) {
        out_ += "  // ";
        out_ += Tlk::one_line_pretty_print(g_.dialog, a.i1);
        break;
      }
    const std::string sym = Key::uppercase(e.symbol);
    static const char* const spells[] = {"ADDSPECIALABILITY", "APPLYSPELLRES", "FORCESPELLRES", "REALLYFORCESPELLRES",
                                         "SPELLRES"};
    static const char* const creatures[] = {"CREATECREATURE", "CREATECREATUREOBJECT", "CREATECREATUREOBJECTDOOR",
                                            "CREATECREATUREOBJECTOFFSCREEN", "CREATECREATUREOFFSCREEN", "CUTSCENEID"};
    static const char* const items[] = {"CREATEITEM", "DESTROYITEM", "GIVEITEM", "GIVEITEMCREATE", "USEITEM"};
    auto any = [&](const auto& list) {
      for (const char* s : list)
        if (sym == s) return true;
      return false;
    };
    if (any(spells))
      comment_of_resource(a.s1, "SPL");
    else if (any(creatures))
      comment_of_resource(a.s1, "CRE");
    else if (any(items))
      comment_of_resource(a.s1, "ITM");
    else if (sym == "MARKSPELLANDOBJECT")
      for (size_t i = 0; i + 4 <= a.s1.size(); i += 4) {
        out_ += "\n      // ";
        int32_t n = 0;
        const char* b = a.s1.data() + i;
        auto [p, ec] = std::from_chars(b, b + 4, n);
        const ids_map* spell = table("SPELL");
        const ids_entry* se = ec == std::errc() && p == b + 4 && spell ? spell->by_value(n) : nullptr;
        out_ += se ? se->symbol : std::string("???");
      }
  }

  // ---- Records ----
  const ids_entry& trigger(const bcs_trigger& t, bool with_negation) {
    if (with_negation && t.negated) out_ += '!';
    const ids_entry& e = best("TRIGGER", t.id, t.s1, t.s2, "trigger");
    symbol(out_, e.symbol);
    out_ += '(';
    std::vector<arg_value> v = trigger_values(t, e);
    args(e, v);
    out_ += ')';
    return e;
  }

  void triggers(const std::vector<bcs_trigger>& tl, bool raw) {
    // Counts the lines still to be indented below an OR. After OR(2) the next two lines get four
    // spaces, and the third is back to two.
    int in_or = 0;
    for (size_t i = 0; i < tl.size(); ++i) {
      const bcs_trigger& t = tl[i];
      out_ += in_or > 0 ? "    " : "  ";
      if (in_or > 0) --in_or;
      // Folds a NextTriggerObject record and the trigger after it into one TriggerOverride line.
      // The pair uses up one place of a surrounding OR, as in_or drops once while i advances
      // twice. With raw set the two records print as separate triggers.
      if (!raw && is_next_trigger_object(t)) {
        if (i + 1 == tl.size()) throw Failure("NextTriggerObject() without a next trigger (broken TriggerOverride)");
        const bcs_trigger& inner = tl[i + 1];
        if (is_or(inner)) throw Failure("OR() cannot be used inside NextTriggerObject / TriggerOverride");
        // The negation belongs before TriggerOverride, so it is written here and trigger() is told
        // to leave it out.
        if (inner.negated) out_ += '!';
        out_ += "TriggerOverride(";
        object(t.obj);
        out_ += ',';
        trigger(inner, false);
        out_ += ")\n";
        ++i;
        continue;
      }
      // The inner call runs first, as its result is an argument, so the trigger text comes before
      // its comment.
      trigger_comment(t, trigger(t, true));
      out_ += '\n';
      if (is_or(t)) in_or = t.i1;
    }
  }

  void action(const bcs_action& a) {
    const bool over = non_empty_object(a.o1);
    if (over) {
      out_ += "ActionOverride(";
      object(a.o1);
      out_ += ',';
    }
    const ids_entry& e = best("ACTION", a.id, a.s1, a.s2, "action");
    symbol(out_, e.symbol);
    out_ += '(';
    std::vector<arg_value> v = action_values(a, e);
    args(e, v);
    out_ += ')';
    // The bracket must be closed before action_comment() runs, or it would end up inside the
    // comment.
    if (over) out_ += ')';
    action_comment(a, e);
  }

  void script(const bcs_script& s) {
    for (const condition_response& cr : s) {
      out_ += "IF\n";
      triggers(cr.triggers, false);
      out_ += "THEN\n";
      for (const response& r : cr.responses) {
        out_ += "  RESPONSE #";
        num(out_, r.weight);
        out_ += '\n';
        for (const bcs_action& a : r.actions) {
          out_ += "    ";
          action(a);
          out_ += '\n';
        }
      }
      out_ += "END\n\n";
    }
  }

 private:
  // The values of NextTriggerObject and OR in TRIGGER.IDS (any case).
  std::optional<int32_t> trigger_value(std::optional<std::optional<int32_t>>& slot, std::string_view sym) {
    // The outer optional tells whether the lookup was done, the inner one whether the symbol
    // exists. A symbol missing from TRIGGER.IDS is thus remembered as well, and then no trigger id
    // compares equal to it.
    if (!slot) {
      const ids_entry* e = required("TRIGGER").by_symbol(sym);
      slot = e ? std::optional<int32_t>(e->value) : std::nullopt;
    }
    return *slot;
  }
  bool is_next_trigger_object(const bcs_trigger& t) { return trigger_value(nto_, "NEXTTRIGGEROBJECT") == t.id; }
  bool is_or(const bcs_trigger& t) { return trigger_value(or_, "OR") == t.id; }
  std::optional<std::optional<int32_t>> nto_, or_;

  // Identifiers outermost first from index k (5 = I5 ... 1 = I1).
  void proc(const object_param& o, const std::vector<object_position>& pos, const std::string& rect_text, int k,
            const char* prefix, const char* suffix, bool nested) {
    // Identifiers are stored innermost first, so the walk goes down from k. With I1 = A and I2 =
    // B, and nothing else set, it prints B(A): each inner level gets the brackets as prefix and
    // suffix, and a level with nothing to print writes none.
    for (; k >= 1; --k) {
      const int32_t v = o.identifiers[static_cast<size_t>(k - 1)];
      if (v == 0) continue;
      out_ += prefix;
      sym_of_int("OBJECT", v);
      proc(o, pos, rect_text, k - 1, "(", ")", true);
      out_ += suffix;
      return;
    }
    // Zero fields at the end are dropped and those in between are kept as 0: the values 2, 0, 3,
    // 0, 0 print three positions, the middle one as a plain 0 without a table lookup.
    size_t last = pos.size();
    while (last > 0 && o.*(pos[last - 1].field) == 0) --last;
    if (last > 0) {
      out_ += prefix;
      out_ += '[';
      for (size_t i = 0; i < last; ++i) {
        if (i) out_ += '.';
        const int32_t v = o.*(pos[i].field);
        if (v == 0)
          out_ += '0';
        else
          sym_of_int(pos[i].ids, v);
      }
      out_ += ']';
      out_ += rect_text;
      // All fields are zero and there is no name. Only an object without identifiers becomes
      // [ANYONE]; below an identifier, nothing but the rectangle is added.
      out_ += suffix;
    } else if (!nested && o.name.empty()) {
      out_ += "[ANYONE]";
      out_ += rect_text;
    } else if (!o.name.empty()) {
      out_ += prefix;
      out_ += '"';
      out_ += o.name;
      out_ += '"';
      out_ += rect_text;
      out_ += suffix;
    } else {
      out_ += rect_text;
    }
  }

  Load::game& g_;
  std::string& out_;
  const print_options& o_;
  std::unordered_map<std::string, const ids_map*, Tlk::text_hash, std::equal_to<>> tables_;
};

}  // namespace

void print_script_text(Load::game& g, std::string& out, const print_options& o, const bcs_script& s) {
  Printer(g, out, o).script(s);
}

// One Printer serves the whole list, so each IDS table is looked up once for all the actions.
void print_script_text(Load::game& g, std::string& out, const print_options& o, const std::vector<bcs_action>& al) {
  Printer p(g, out, o);
  for (const bcs_action& a : al) {
    p.action(a);
    out += '\n';
  }
}

void print_script_text(Load::game& g, std::string& out, const print_options& o, const std::vector<bcs_trigger>& tl,
                       bool raw) {
  Printer(g, out, o).triggers(tl, raw);
}

// The Printer is needed only for its choice of entry; the string and options are there to
// construct it and nothing is printed.
ids_entry best_ids_of_trigger(Load::game& g, const bcs_trigger& t) {
  std::string out;
  print_options o;
  return five_quotes(Printer(g, out, o).best("TRIGGER", t.id, t.s1, t.s2, "trigger"));
}

ids_entry best_ids_of_action(Load::game& g, const bcs_action& a) {
  std::string out;
  print_options o;
  return five_quotes(Printer(g, out, o).best("ACTION", a.id, a.s1, a.s2, "action"));
}

std::string print_obj(Load::game& g, const object_param& ob) {
  std::string out;
  print_options o;
  Printer(g, out, o).object(ob);
  return out;
}

// Goes by the parameter's name alone, in any case, so IDS files that name the parameter otherwise
// get no string reference handling.
bool formal_arg_is_strref(const ids_formal_arg& f) {
  const std::string n = Key::uppercase(f.name);
  return n == "STRREF" || n == "STRINGREF";
}

// ---- Interjection checks ---------------------------------------------------------

bool is_invalid_for_ict2(const bcs_action& a) {
  switch (a.id) {
    case 96: case 120: case 121: case 150: case 167: case 338: return true;
    default: return false;
  }
}

namespace {
// 0: never, 1: always, 2: an object identifier is 1, 3: a LOCALS scope.
const std::array<uint8_t, 352>& ict1_tests() {
  // Built once on the first call. Both ends of each range are included, so {84, 92} covers nine
  // ids, and an id in no range keeps 0. The highest id is 351, the last index of the array.
  static const std::array<uint8_t, 352> t = [] {
    std::array<uint8_t, 352> r{};
    auto set = [&](std::initializer_list<std::pair<int, int>> ranges, uint8_t v) {
      for (auto [a, b] : ranges)
        for (int i = a; i <= b; ++i) r[static_cast<size_t>(i)] = v;
    };
    set({{0, 0}, {2, 3}, {5, 5}, {8, 11}, {13, 25}, {27, 29}, {31, 31}, {33, 34}, {36, 40}, {47, 48}, {60, 62},
         {69, 69}, {82, 82}, {84, 92}, {94, 95}, {97, 98}, {100, 100}, {102, 108}, {110, 114}, {116, 119},
         {124, 124}, {128, 131}, {134, 134}, {137, 139}, {141, 141}, {146, 147}, {149, 149}, {152, 152},
         {160, 160}, {166, 166}, {168, 169}, {171, 171}, {174, 176}, {179, 182}, {184, 184}, {188, 189},
         {191, 194}, {198, 198}, {200, 200}, {204, 204}, {207, 208}, {212, 212}, {215, 217}, {219, 226},
         {229, 229}, {239, 240}, {242, 242}, {244, 245}, {247, 248}, {257, 258}, {260, 261}, {265, 267},
         {270, 270}, {274, 274}, {276, 277}, {279, 285}, {288, 290}, {293, 294}, {296, 297}, {306, 306},
         {318, 319}, {324, 325}, {334, 334}, {336, 337}, {339, 339}, {345, 345}, {348, 348}, {350, 351}},
        1);
    set({{50, 50}, {68, 68}, {125, 127}, {132, 133}, {140, 140}, {151, 151}, {153, 159}, {197, 197}, {227, 227},
         {232, 234}, {241, 241}, {249, 250}, {252, 252}, {259, 259}, {262, 262}, {269, 269}, {271, 271},
         {273, 273}, {278, 278}, {291, 291}, {295, 295}, {298, 298}, {311, 311}, {320, 320}, {322, 322},
         {342, 342}, {346, 346}, {349, 349}},
        2);
    set({{30, 30}, {109, 109}, {115, 115}, {256, 256}, {268, 268}, {335, 335}}, 3);
    return r;
  }();
  return t;
}
}  // namespace

bool is_invalid_for_ict1(const bcs_action& a) {
  // Guards the index into the 352 entries; ids outside them count as valid.
  if (a.id < 0 || a.id > 351) return false;
  bool test = false;
  switch (ict1_tests()[static_cast<size_t>(a.id)]) {
    case 1: test = true; break;
    case 2:
      // One identifier equal to 1 in any of the three objects, at any of the five nesting levels,
      // is enough.
      for (const object_param* o : {&a.o1, &a.o2, &a.o3})
        for (int32_t v : o->identifiers) test = test || v == 1;
      break;
    case 3:
      // Either string may carry the scope: "LOCALSfoo" splits into foo and LOCALS.
      for (const std::string* s : {&a.s1, &a.s2}) test = test || Key::uppercase(split6(*s).second) == "LOCALS";
      break;
    default: break;
  }
  // Applies to every class of test, even the unconditional one: an action whose override actor is
  // given by name passes. An actor given by identifiers or fields does not have this effect.
  return test && a.o1.name.empty();
}

namespace {
// A static inside the function is constructed on first use, so set_parse_al() works even when
// called during the start-up initialisation of another source file.
action_list_parser& parse_al_cell() {
  static action_list_parser p;
  return p;
}
}  // namespace

void set_parse_al(action_list_parser p) { parse_al_cell() = std::move(p); }

std::vector<bcs_action> parse_al(const std::string& text) {
  if (!parse_al_cell()) throw Failure("Internal: Bcs.parse_al is not loaded");
  return parse_al_cell()(text);
}

// Returns the offending actions as text, one after another in their original order, or an empty
// string when there are none. The text is parsed before the mode is checked, so a parse error is
// raised first.
std::string invalid_for_ict(const std::string& action_text, const std::string& mode) {
  std::vector<bcs_action> al = parse_al(action_text);
  bool (*test)(const bcs_action&);
  if (mode == "ICT1")
    test = is_invalid_for_ict1;
  else if (mode == "ICT2")
    test = is_invalid_for_ict2;
  else
    throw Failure("invalid_for_ict internal type mismatch");
  std::vector<bcs_action> bad;
  for (auto& a : al)
    if (test(a)) bad.push_back(std::move(a));
  if (bad.empty()) return "";
  std::string out;
  out.reserve(500);
  print_options o;
  print_script_text(Load::the_game(), out, o, bad);
  // Each action ends with a newline; the last one is removed. The list is not empty at this point,
  // so out has a character to drop.
  out.pop_back();
  return out;
}

}  // namespace Bcs
