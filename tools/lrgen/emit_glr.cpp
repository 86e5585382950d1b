// The dense layout read by the GLR engine: full action and goto tables (rows
// x columns, int32 little-endian), conflict lists for the shift/reduce cells
// that precedence leaves open, production and state data, and the reduction
// order of the nonterminals. Values travel as Useract::sval_t handles to
// reference-counted boxes, one box type per declared value type.
#include <algorithm>
#include <cctype>
#include <map>

#include "emit_common.hpp"

namespace lrgen {

namespace {

// Reduction order: B before A when A -> alpha B beta with alpha and beta
// nullable (A can cover exactly the span of B); ties and cycles are broken
// by declaration order.
std::vector<int> nonterm_ordinals(const grammar& g) {
  std::vector<bool> nullable = nullable_nonterms(g);
  const size_t NN = static_cast<size_t>(g.nnonterms);
  std::vector<std::vector<bool>> before(NN, std::vector<bool>(NN, false));  // before[B][A]
  for (auto& r : g.rules) {
    for (size_t i = 0; i < r.rhs.size(); ++i) {
      int x = r.rhs[i];
      if (g.is_term(x)) continue;
      auto null_sym = [&](int y) { return !g.is_term(y) && nullable[static_cast<size_t>(g.nt(y))]; };
      bool ok = true;
      for (size_t j = 0; j < r.rhs.size() && ok; ++j)
        if (j != i) ok = null_sym(r.rhs[j]);
      size_t b = static_cast<size_t>(g.nt(x));
      if (ok && b != static_cast<size_t>(r.lhs)) before[b][static_cast<size_t>(r.lhs)] = true;
    }
  }
  std::vector<int> ordinal(NN, -1);
  std::vector<int> pending(NN, 0);
  for (size_t b = 0; b < NN; ++b)
    for (size_t a = 0; a < NN; ++a)
      if (before[b][a]) ++pending[a];
  for (int next = 0; next < g.nnonterms; ++next) {
    size_t pick = NN;
    for (size_t a = 0; a < NN && pick == NN; ++a)
      if (ordinal[a] < 0 && pending[a] == 0) pick = a;
    for (size_t a = 0; a < NN && pick == NN; ++a)
      if (ordinal[a] < 0) pick = a;  // a cycle: take the first declared
    ordinal[pick] = next;
    for (size_t a = 0; a < NN; ++a)
      if (before[pick][a] && ordinal[a] < 0) --pending[a];
  }
  return ordinal;
}

std::string ident_of(const std::string& name) {
  std::string s;
  for (char c : name) s += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : '_';
  return s;
}

}  // namespace

std::vector<output_file> emit_glr(const grammar_file& gf, const std::string& base, const std::string& ns,
                                  std::string& report, int parts) {
  grammar g = augment(gf, true);
  if (gf.expect_terms >= 0 &&
      (g.nterms != gf.expect_terms || g.nnonterms != gf.expect_nonterms ||
       static_cast<int>(g.rules.size()) != gf.expect_prods))
    throw error(gf.path + ": " + std::to_string(g.nterms) + " terminals, " + std::to_string(g.nnonterms) +
                " nonterminals and " + std::to_string(g.rules.size()) + " productions, expected " +
                std::to_string(gf.expect_terms) + ", " + std::to_string(gf.expect_nonterms) + " and " +
                std::to_string(gf.expect_prods));
  if (gf.max_rhs >= 0)
    for (auto& r : g.rules)
      if (static_cast<int>(r.rhs.size()) > gf.max_rhs)
        throw error(gf.path + ": a rule of " + g.nt_names[static_cast<size_t>(r.lhs)] + " has " +
                    std::to_string(r.rhs.size()) + " symbols, more than the " + std::to_string(gf.max_rhs) +
                    " of %max-rhs");
  automaton a = build_automaton(g, true);
  report += a.report;
  report += std::to_string(a.sr_conflicts) + " shift/reduce and " + std::to_string(a.rr_conflicts) +
            " reduce/reduce conflicts\n";
  if (a.rr_conflicts)
    throw error(gf.path + ": " + std::to_string(a.rr_conflicts) +
                " reduce/reduce conflicts, which the GLR tables cannot hold\n" + a.report);
  if (a.sr_conflicts != gf.expect_sr || gf.expect_rr != 0)
    throw error(gf.path + ": " + std::to_string(a.sr_conflicts) + " shift/reduce and 0 reduce/reduce conflicts, expected " +
                std::to_string(gf.expect_sr) + " and " + std::to_string(gf.expect_rr) + "\n" + a.report);
  value_types vt = collect_types(gf, g);
  const int S = a.nstates, T = g.nterms, N = g.nnonterms;
  for (size_t j = 0; j < gf.tokens.size(); ++j)
    if (g.token_term[j] == 0 && vt.token_type[j] != 0)
      throw error(gf.path + ": the end-of-input token " + gf.tokens[j].name + " carries no value");

  // Tables.
  std::vector<int32_t> action_cells, goto_cells, ambig;
  for (int s = 0; s < S; ++s)
    for (int t = 0; t < T; ++t) {
      const action& ac = a.actions[static_cast<size_t>(s)][static_cast<size_t>(t)];
      int32_t code = 0;
      if (ac.kind == act_kind::shift) code = ac.target + 1;
      else if (ac.kind == act_kind::reduce) code = -(ac.target + 1);
      else if (ac.kind == act_kind::conflict) {
        code = S + 1 + static_cast<int32_t>(ambig.size());
        ambig.push_back(static_cast<int32_t>(ac.alts.size()));
        ambig.push_back(ac.alts[0] + 1);
        for (size_t i = 1; i < ac.alts.size(); ++i) ambig.push_back(-(ac.alts[i] + 1));
      }
      if (code) {
        action_cells.push_back(s * T + t);
        action_cells.push_back(code);
      }
    }
  for (int s = 0; s < S; ++s)
    for (int A = 0; A < N; ++A) {
      int target = a.nt_goto[static_cast<size_t>(s)][static_cast<size_t>(A)];
      if (target >= 0) {
        goto_cells.push_back(s * N + A);
        goto_cells.push_back(target);
      }
    }
  if (S >= 0xffff) throw error(gf.path + ": too many states for the goto encoding");
  std::vector<int32_t> rhs_len, lhs_index, entry, term_type, nt_type;
  for (auto& r : g.rules) {
    rhs_len.push_back(static_cast<int32_t>(r.rhs.size()));
    lhs_index.push_back(r.lhs);
  }
  for (int s = 0; s < S; ++s) {
    int x = a.entry_symbol[static_cast<size_t>(s)];
    entry.push_back(x < 0 ? 0 : g.is_term(x) ? x + 1 : -(g.nt(x) + 1));
  }
  for (int t = 0; t < T; ++t) term_type.push_back(symbol_type(vt, g, t));
  for (int A = 0; A < N; ++A) nt_type.push_back(vt.nt_type[static_cast<size_t>(A)]);
  std::vector<int> ordinal = nonterm_ordinals(g);

  const std::string hname = base + ".hpp";
  const std::string cname = base + ".cpp";
  auto type_of = [&](int ti) { return vt.types[static_cast<size_t>(ti)]; };
  int start_type = vt.nt_type[static_cast<size_t>(g.start_nts[0])];

  // Header.
  text_out h;
  h << "// Generated by lrgen from " + base_name(gf.path) + "; do not edit.\n#pragma once\n\n";
  h << "#include <cstddef>\n#include <new>\n#include <string>\n#include <type_traits>\n#include <utility>\n\n"
       "#include \"core/exn.hpp\"\n#include \"tplang/glr/parsetables.hpp\"\n#include \"tplang/glr/useract.hpp\"\n";
  if (!gf.header_code.empty()) h.code_at(gf.path, gf.header_line, gf.header_code, hname);
  h << "\nnamespace " + ns + " {\n\n";
  h << R"(// A value of type T travels as a handle to a counted box; 0 stands for a
// symbol without a value. Duplicating counts, releasing drops a count.
namespace yyglr {
template <class T>
struct box {
  std::size_t refs;
  T value;
};
// Boxes come from a free list per type and thread: a parse makes and drops a
// box at nearly every reduction, more than the general allocator serves
// cheaply. The list holds as many boxes as were ever alive at once. Under
// AddressSanitizer each box is allocated on its own, so that it sees their
// lifetimes.
template <class T>
class box_pool {
  struct node {
    node* next;
  };
  static constexpr std::size_t size = sizeof(box<T>) < sizeof(node) ? sizeof(node) : sizeof(box<T>);
  static constexpr std::align_val_t align{alignof(box<T>) < alignof(node) ? alignof(node) : alignof(box<T>)};
  struct list {
    node* head = nullptr;
    ~list() {
      while (node* n = head) {
        head = n->next;
        ::operator delete(n, align);
      }
    }
  };
  static node*& head() {
    thread_local list l;
    return l.head;
  }

 public:
  static void* get() {
#ifndef __SANITIZE_ADDRESS__
    node*& h = head();
    if (node* n = h) {
      h = n->next;
      return n;
    }
#endif
    return ::operator new(size, align);
  }
  static void put(void* p) noexcept {
#ifndef __SANITIZE_ADDRESS__
    node*& h = head();
    h = ::new (p) node{h};
#else
    ::operator delete(p, align);
#endif
  }
};
template <class T>
Useract::sval_t make(T v) {
  struct slot {  // back to the pool if the value cannot be moved in
    void* p = box_pool<T>::get();
    ~slot() {
      if (p) box_pool<T>::put(p);
    }
  } s;
  auto* b = ::new (s.p) box<T>{1, std::move(v)};
  s.p = nullptr;
  return Useract::sval_of_ptr(b);
}
template <class T>
void drop(box<T>* b) noexcept {
  b->~box<T>();
  box_pool<T>::put(b);
}
template <class T>
const T& peek(Useract::sval_t v) {
  static const T none{};
  return v ? Useract::ptr_of_sval<box<T>>(v)->value : none;
}
// The value itself: moved out when this was the only handle, else copied.
template <class T>
T take(Useract::sval_t v) {
  if (!v) return T{};
  auto* b = Useract::ptr_of_sval<box<T>>(v);
  if (b->refs == 1) {
    struct dropper {  // after the value has been moved into the result
      box<T>* b;
      ~dropper() { drop(b); }
    } d{b};
    return std::move(b->value);
  }
  --b->refs;
  if constexpr (std::is_copy_constructible_v<T>) {
    return b->value;
  } else {
    throw Failure("a shared value cannot be copied");
  }
}
template <class T>
Useract::sval_t dup(Useract::sval_t v) {
  if (v) ++Useract::ptr_of_sval<box<T>>(v)->refs;
  return v;
}
template <class T>
void release(Useract::sval_t v) {
  if (!v) return;
  auto* b = Useract::ptr_of_sval<box<T>>(v);
  if (--b->refs == 0) drop(b);
}
}  // namespace yyglr

)";
  h << "// Terminal indices: the token kinds the lexer reports.\nenum terminal : int {\n";
  for (int t = 0; t < T; ++t) h << "  T_" + g.term_names[static_cast<size_t>(t)] + " = " + std::to_string(t) + ",\n";
  h << "};\n\n// Nonterminal indices.\nenum nonterminal : int {\n";
  for (int A = 0; A < N; ++A) h << "  N_" + ident_of(g.nt_names[static_cast<size_t>(A)]) + " = " + std::to_string(A) + ",\n";
  h << "};\n\n";
  for (size_t j = 0; j < gf.tokens.size(); ++j)
    if (vt.token_type[j])
      h << "// The value of a " + gf.tokens[j].name + " token, for the lexer's sval.\ninline Useract::sval_t sval_" +
               gf.tokens[j].name + "(" + type_of(vt.token_type[j]) + " v) { return yyglr::make<" +
               type_of(vt.token_type[j]) + ">(std::move(v)); }\n";
  h << "\n// The record the GLR engine reads; expand it with Parsetables::build_table.\n"
       "Parsetables::parse_tables tables();\n"
       "// Runs the action of a production over its right-hand side values.\n"
       "Useract::sval_t reduce(int prod, Useract::sval_t* values);\n"
       "// Value management by symbol; a token value the parser never took is\n"
       "// released by the lexer with release_terminal.\n"
       "Useract::sval_t duplicate_terminal(int term, Useract::sval_t v);\n"
       "Useract::sval_t duplicate_nonterm(int nonterm, Useract::sval_t v);\n"
       "void release_terminal(int term, Useract::sval_t v);\n"
       "void release_nonterm(int nonterm, Useract::sval_t v);\n"
       "// The user actions: reduce, the value management above, a merge that keeps\n"
       "// the value already on the link, and the symbol names as descriptions.\n"
       "Useract::tUserActions user_actions();\n";
  if (start_type)
    h << "// The value of a finished parse, taken out of its handle.\n" + type_of(start_type) +
             " result(Useract::sval_t v);\n";
  h << "\n}  // namespace " + ns + "\n";

  // Source.
  text_out c;
  c << "// Generated by lrgen from " + base_name(gf.path) + "; do not edit.\n#include \"" + base_name(hname) +
           "\"\n\n#include <cstdint>\n#include <string>\n";
  if (!gf.prologue.empty()) c.code_at(gf.path, gf.prologue_line, gf.prologue, cname);
  // The actions, in contiguous runs of about the same amount of code when
  // they are split; split, they live in namespace yyact of every file.
  const size_t first = static_cast<size_t>(g.first_user_rule);
  std::vector<text_out> part_out(parts > 1 ? static_cast<size_t>(parts) : 0);
  std::vector<std::string> part_name;
  std::vector<size_t> part_of(g.rules.size(), 0);
  if (parts > 1) {
    auto cost = [&](size_t r) { return 200 + gf.rules[static_cast<size_t>(g.rules[r].src)].action.size(); };
    size_t total = 0, done = 0;
    for (size_t r = first; r < g.rules.size(); ++r) total += cost(r);
    for (size_t r = first; r < g.rules.size(); ++r) {
      part_of[r] = std::min(static_cast<size_t>(parts) - 1, done * static_cast<size_t>(parts) / total);
      done += cost(r);
    }
    for (size_t k = 0; k < part_out.size(); ++k) {
      part_name.push_back(base + "_act" + std::to_string(k + 1) + ".cpp");
      text_out& o = part_out[k];
      o << "// Generated by lrgen from " + base_name(gf.path) + "; do not edit.\n#include \"" + base_name(hname) +
               "\"\n\n#include <cstdint>\n#include <string>\n";
      if (!gf.prologue.empty()) o.code_at(gf.path, gf.prologue_line, gf.prologue, part_name[k]);
      o << "\nnamespace " + ns + "::yyact {\n\nusing Useract::sval_t;\n";
    }
    c << "\nnamespace " + ns + "::yyact {\n";
    for (size_t r = first; r < g.rules.size(); ++r) c << "Useract::sval_t yyact_" + std::to_string(r) + "(Useract::sval_t*);\n";
    c << "}  // namespace " + ns + "::yyact\n";
  }
  c << "\nnamespace " + ns + " {\nnamespace {\n\nusing Useract::sval_t;\n";
  if (parts > 1) c << "using namespace yyact;\n";
  c << "\nsval_t yyact_0(sval_t* yyv) { return yyv[0]; }\n";
  for (size_t r = first; r < g.rules.size(); ++r) {
    const rule& ru = g.rules[r];
    const rule_decl& rd = gf.rules[static_cast<size_t>(ru.src)];
    int lt = vt.nt_type[static_cast<size_t>(ru.lhs)];
    auto val = [&](int n) { return n == 0 ? std::string("yyres") : "yy" + std::to_string(n); };
    auto pos = [&](int) { return std::string(); };
    text_out& o = parts > 1 ? part_out[part_of[r]] : c;
    const std::string& oname = parts > 1 ? part_name[part_of[r]] : cname;
    o << "\n// " + g.nt_names[static_cast<size_t>(ru.lhs)] + ":";
    for (auto& s : rd.rhs) o << " " + s;
    o << "\nsval_t yyact_" + std::to_string(r) + "([[maybe_unused]] sval_t* yyv) {\n";
    if (!rd.has_action) {
      // No action: $1's handle is passed on when the types agree, the
      // other values are dropped.
      bool pass = lt && !ru.rhs.empty();
      if (pass && symbol_type(vt, g, ru.rhs[0]) != lt)
        throw error(gf.path + ":" + std::to_string(rd.line) + ": rule of " +
                    g.nt_names[static_cast<size_t>(ru.lhs)] + " needs an action: $1 has another type");
      for (size_t i = pass ? 1 : 0; i < ru.rhs.size(); ++i)
        if (int ti = symbol_type(vt, g, ru.rhs[i]))
          o << "  yyglr::release<" + type_of(ti) + ">(yyv[" + std::to_string(i) + "]);\n";
      if (pass) o << "  return yyv[0];\n}\n";
      else if (lt) o << "  return yyglr::make<" + type_of(lt) + ">(" + type_of(lt) + "{});\n}\n";
      else o << "  return 0;\n}\n";
      continue;
    }
    for (size_t i = 0; i < ru.rhs.size(); ++i) {
      int ti = symbol_type(vt, g, ru.rhs[i]);
      if (ti)
        o << "  [[maybe_unused]] " + type_of(ti) + " yy" + std::to_string(i + 1) + " = yyglr::take<" + type_of(ti) +
                 ">(yyv[" + std::to_string(i) + "]);\n";
    }
    if (lt) o << "  " + type_of(lt) + " yyres{};\n";
    std::string body = rewrite_action(gf, g, vt, static_cast<int>(r), val, pos);
    o.code_at(gf.path, rd.action_line, "  {" + body + "}", oname);
    if (lt) o << "  return yyglr::make<" + type_of(lt) + ">(std::move(yyres));\n";
    else o << "  return 0;\n";
    o << "}\n";
  }
  c << "\nsval_t (*const yyactions[])(sval_t*) = {";
  for (size_t r = 0; r < g.rules.size(); ++r) c << std::string(r % 8 ? " " : "\n    ") + "yyact_" + std::to_string(r) + ",";
  c << "\n};\n\n";
  auto arr = [&](const std::string& name, const std::vector<int32_t>& v) {
    c << "const int32_t " + name + "[] = " + int_array(v) + ";\n";
  };
  arr("yyaction_cells", action_cells);
  arr("yygoto_cells", goto_cells);
  arr("yyrhs_len", rhs_len);
  arr("yylhs_index", lhs_index);
  arr("yyentry_symbol", entry);
  arr("yyambig", ambig);
  arr("yyordinal", std::vector<int32_t>(ordinal.begin(), ordinal.end()));
  arr("yyterm_type", term_type);
  arr("yynt_type", nt_type);
  auto names = [&](const std::string& name, const std::vector<std::string>& v) {
    c << "const char* const " + name + "[] = {";
    for (auto& s : v) c << "\n    " + c_string(s) + ",";
    c << "\n};\n";
  };
  names("yyterm_names", g.term_names);
  names("yynt_names", g.nt_names);
  c << "\nvoid yyput(std::string& s, int32_t index, int32_t v) {\n"
       "  uint32_t u = static_cast<uint32_t>(v);\n"
       "  size_t i = static_cast<size_t>(index) * 4;\n"
       "  for (int k = 0; k < 4; ++k) s[i + static_cast<size_t>(k)] = static_cast<char>((u >> (8 * k)) & 0xff);\n"
       "}\n\n";
  auto by_type = [&](const std::string& fn, const std::string& table, const std::string& count,
                     const std::string& op, bool returns) {
    c << std::string(returns ? "sval_t " : "void ") + fn + "(int sym, [[maybe_unused]] sval_t v) {\n"
         "  if (sym < 0 || sym >= " + count + ") Parsetables::index_error();\n"
         "  switch (" + table + "[sym]) {\n";
    for (size_t ti = 1; ti < vt.types.size(); ++ti)
      c << "    case " + std::to_string(ti) + ": " + (returns ? "return " : "") + "yyglr::" + op + "<" + vt.types[ti] +
               ">(v);" + (returns ? "" : " break;") + "\n";
    c << "    default: " + std::string(returns ? "return v;" : "break;") + "\n  }\n}\n";
  };
  by_type("yydup_term", "yyterm_type", std::to_string(T), "dup", true);
  by_type("yydup_nt", "yynt_type", std::to_string(N), "dup", true);
  by_type("yyrel_term", "yyterm_type", std::to_string(T), "release", false);
  by_type("yyrel_nt", "yynt_type", std::to_string(N), "release", false);
  c << "\n}  // namespace\n\n";
  std::string counts_S = std::to_string(S), counts_T = std::to_string(T), counts_N = std::to_string(N);
  c << "Parsetables::parse_tables tables() {\n  Parsetables::parse_tables t;\n"
       "  t.termCount = " + counts_T + ";\n  t.nontermCount = " + counts_N + ";\n  t.prodCount = " +
           std::to_string(g.rules.size()) + ";\n  t.stateCount = " + counts_S + ";\n"
       "  t.actionRowLen = " + counts_T + ";\n"
       "  t.encodedActions.assign(size_t(" + counts_S + ") * " + counts_T + " * 4, '\\0');\n"
       "  for (size_t i = 0; i < " + std::to_string(action_cells.size()) + "; i += 2)\n"
       "    yyput(t.encodedActions, yyaction_cells[i], yyaction_cells[i + 1]);\n"
       "  t.gotoRowLen = " + counts_N + ";\n"
       "  t.encodedGotos.assign(size_t(" + counts_S + ") * " + counts_N + " * 4, '\\0');\n"
       "  for (int32_t i = 0; i < " + counts_S + " * " + counts_N + "; ++i) yyput(t.encodedGotos, i, Parsetables::cNO_GOTO);\n"
       "  for (size_t i = 0; i < " + std::to_string(goto_cells.size()) + "; i += 2)\n"
       "    yyput(t.encodedGotos, yygoto_cells[i], yygoto_cells[i + 1]);\n"
       "  t.rhsLen.assign(yyrhs_len, yyrhs_len + " + std::to_string(rhs_len.size()) + ");\n"
       "  t.lhsIndex.assign(yylhs_index, yylhs_index + " + std::to_string(lhs_index.size()) + ");\n"
       "  t.stateEntrySymbol.assign(yyentry_symbol, yyentry_symbol + " + counts_S + ");\n"
       "  t.ambigListLen = " + std::to_string(ambig.size()) + ";\n"
       "  t.ambigLists.assign(yyambig, yyambig + " + std::to_string(ambig.size()) + ");\n"
       "  t.nontermOrdinal.assign(yyordinal, yyordinal + " + counts_N + ");\n"
       "  t.startState = 0;\n  t.finalProd = 0;\n"
       "  t.termNames.assign(yyterm_names, yyterm_names + " + counts_T + ");\n"
       "  t.nontermNames.assign(yynt_names, yynt_names + " + counts_N + ");\n"
       "  return t;\n}\n\n";
  c << "sval_t reduce(int prod, sval_t* values) {\n"
       "  if (prod < 0 || prod >= " + std::to_string(g.rules.size()) + ") throw Failure(\"bad production index\");\n"
       "  return yyactions[prod](values);\n}\n\n";
  c << "sval_t duplicate_terminal(int term, sval_t v) { return yydup_term(term, v); }\n"
       "sval_t duplicate_nonterm(int nonterm, sval_t v) { return yydup_nt(nonterm, v); }\n"
       "void release_terminal(int term, sval_t v) { yyrel_term(term, v); }\n"
       "void release_nonterm(int nonterm, sval_t v) { yyrel_nt(nonterm, v); }\n\n";
  c << "Useract::tUserActions user_actions() {\n  Useract::tUserActions u;\n"
       "  u.reductionAction = reduce;\n"
       "  u.duplicateTerminalValue = yydup_term;\n"
       "  u.duplicateNontermValue = yydup_nt;\n"
       "  u.deallocateTerminalValue = yyrel_term;\n"
       "  u.deallocateNontermValue = yyrel_nt;\n"
       "  u.mergeAlternativeParses = [](int nt, sval_t on_link, sval_t fresh) {\n"
       "    yyrel_nt(nt, fresh);\n    return on_link;\n  };\n"
       "  u.keepNontermValue = [](int, sval_t) { return true; };\n"
       "  auto term_name = [](int t) -> std::string {\n"
       "    if (t < 0 || t >= " + counts_T + ") Parsetables::index_error();\n    return yyterm_names[t];\n  };\n"
       "  auto nt_name = [](int n) -> std::string {\n"
       "    if (n < 0 || n >= " + counts_N + ") Parsetables::index_error();\n    return yynt_names[n];\n  };\n"
       "  u.terminalDescription = [term_name](int t, sval_t) { return term_name(t); };\n"
       "  u.nonterminalDescription = [nt_name](int n, sval_t) { return nt_name(n); };\n"
       "  u.terminalName = term_name;\n  u.nonterminalName = nt_name;\n  return u;\n}\n";
  if (start_type)
    c << "\n" + type_of(start_type) + " result(sval_t v) { return yyglr::take<" + type_of(start_type) + ">(v); }\n";
  c << "\n}  // namespace " + ns + "\n";
  if (!gf.trailer.empty()) c.code_at(gf.path, gf.trailer_line, gf.trailer, cname);
  std::vector<output_file> files{{hname, h.text}, {cname, c.text}};
  for (size_t k = 0; k < part_out.size(); ++k) {
    part_out[k] << "\n}  // namespace " + ns + "::yyact\n";
    files.push_back({part_name[k], std::move(part_out[k].text)});
  }
  return files;
}

}  // namespace lrgen
