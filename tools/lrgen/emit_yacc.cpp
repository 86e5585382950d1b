// The packed yacc layout read by Parsing::yyparse: default reductions for
// states whose sole action is one reduction, default gotos, and first-fit
// packing of the shift, reduction and goto vectors into one table with a
// check column.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "emit_common.hpp"

namespace lrgen {

namespace {

using vec = std::vector<std::pair<int, int>>;  // (key, target), keys ascending

struct packed {
  std::vector<int> base;  // per vector, 0 = empty
  std::vector<int> table;
  std::vector<int> check;
};

packed pack(const std::vector<vec>& vs) {
  packed p;
  p.base.assign(vs.size(), 0);
  std::vector<size_t> order;
  for (size_t i = 0; i < vs.size(); ++i)
    if (!vs[i].empty()) order.push_back(i);
  auto width = [&](size_t i) { return vs[i].back().first - vs[i].front().first; };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (vs[a].size() != vs[b].size()) return vs[a].size() > vs[b].size();
    return width(a) > width(b);
  });
  std::map<vec, int> same;
  std::set<int> used;
  size_t lowzero = 0;
  for (size_t i : order) {
    const vec& v = vs[i];
    if (auto it = same.find(v); it != same.end()) {
      p.base[i] = it->second;
      continue;
    }
    int b = static_cast<int>(lowzero) - v.front().first;
    for (;; ++b) {
      if (b == 0 || used.count(b)) continue;
      bool ok = true;
      for (auto& [k, t] : v) {
        size_t slot = static_cast<size_t>(b + k);
        if (slot < p.check.size() && p.check[slot] != -1) {
          ok = false;
          break;
        }
      }
      if (ok) break;
    }
    for (auto& [k, t] : v) {
      size_t slot = static_cast<size_t>(b + k);
      if (slot >= p.check.size()) {
        p.check.resize(slot + 1, -1);
        p.table.resize(slot + 1, 0);
      }
      p.check[slot] = k;
      p.table[slot] = t;
    }
    used.insert(b);
    same[v] = b;
    p.base[i] = b;
    while (lowzero < p.check.size() && p.check[lowzero] != -1) ++lowzero;
  }
  if (p.check.empty()) {
    p.check.push_back(-1);
    p.table.push_back(0);
  }
  return p;
}

// Whether the grammar's code reads positions: @n or @$ in an action, or a
// position function of core/parsing.hpp named anywhere in the file's code.
// Code elsewhere that reads them needs %locations.
bool reads_positions(const grammar_file& gf) {
  if (gf.locations) return true;
  auto names_one = [](const std::string& code) {
    for (const char* f : {"symbol_start", "symbol_end", "rhs_start", "rhs_end"})
      if (code.find(f) != std::string::npos) return true;
    return false;
  };
  auto has_at = [](const std::string& code) {
    for (size_t i = code.find('@'); i != std::string::npos && i + 1 < code.size(); i = code.find('@', i + 1))
      if (code[i + 1] == '$' || std::isdigit(static_cast<unsigned char>(code[i + 1]))) return true;
    return false;
  };
  if (names_one(gf.header_code) || names_one(gf.prologue) || names_one(gf.trailer)) return true;
  for (const rule_decl& r : gf.rules)
    if (r.has_action && (names_one(r.action) || has_at(r.action))) return true;
  return false;
}

std::vector<int16_t> narrow(const std::vector<int>& v, const std::string& what) {
  std::vector<int16_t> o;
  o.reserve(v.size());
  for (int x : v) {
    if (x < -32768 || x > 32767) throw error("the " + what + " does not fit the 16-bit table layout");
    o.push_back(static_cast<int16_t>(x));
  }
  return o;
}

}  // namespace

std::vector<output_file> emit_yacc(const grammar_file& gf, const std::string& base, const std::string& ns,
                                   std::string& report) {
  grammar g = augment(gf, false);
  automaton a = build_automaton(g, false);
  report += a.report;
  report += std::to_string(a.sr_conflicts) + " shift/reduce and " + std::to_string(a.rr_conflicts) +
            " reduce/reduce conflicts\n";
  if (a.sr_conflicts != gf.expect_sr || a.rr_conflicts != gf.expect_rr)
    throw error(gf.path + ": " + std::to_string(a.sr_conflicts) + " shift/reduce and " +
                std::to_string(a.rr_conflicts) + " reduce/reduce conflicts, expected " +
                std::to_string(gf.expect_sr) + " and " + std::to_string(gf.expect_rr) + "\n" + a.report);
  value_types vt = collect_types(gf, g);

  auto code = [&](int t) {
    if (t <= g.nentries) return t;  // end of input, entry terminals
    if (t == g.error_term) return 256;
    return 257 + (t - g.error_term - 1);
  };
  const size_t NS = static_cast<size_t>(a.nstates);
  const size_t NT = static_cast<size_t>(g.nterms);
  const size_t NN = static_cast<size_t>(g.nnonterms);

  std::vector<int> defred(NS, 0), dgoto(NN, 0);
  std::vector<vec> vs(2 * NS + NN);
  for (size_t s = 0; s < NS; ++s) {
    std::set<int> reds;
    bool shifts = false, errors = false;
    for (size_t t = 0; t < NT; ++t) {
      const action& ac = a.actions[s][t];
      if (ac.kind == act_kind::shift) shifts = true;
      if (ac.kind == act_kind::reduce) reds.insert(ac.target);
      if (ac.explicit_error) errors = true;
    }
    if (!shifts && !errors && reds.size() == 1) defred[s] = *reds.begin();
    for (size_t t = 0; t < NT; ++t) {
      const action& ac = a.actions[s][t];
      if (ac.kind == act_kind::shift) vs[s].push_back({code(static_cast<int>(t)), ac.target});
      if (ac.kind == act_kind::reduce && !defred[s]) vs[NS + s].push_back({code(static_cast<int>(t)), ac.target});
    }
    std::sort(vs[s].begin(), vs[s].end());
    std::sort(vs[NS + s].begin(), vs[NS + s].end());
  }
  for (size_t A = 0; A < NN; ++A) {
    std::map<int, int> freq;
    for (size_t s = 0; s < NS; ++s)
      if (a.nt_goto[s][A] >= 0) ++freq[a.nt_goto[s][A]];
    int best = 0, bestn = 0;
    for (auto [t, n] : freq)
      if (n > bestn) {
        best = t;
        bestn = n;
      }
    dgoto[A] = best;
    for (size_t s = 0; s < NS; ++s)
      if (a.nt_goto[s][A] >= 0 && a.nt_goto[s][A] != best)
        vs[2 * NS + A].push_back({static_cast<int>(s), a.nt_goto[s][A]});
  }
  packed p = pack(vs);
  std::vector<int> sindex(p.base.begin(), p.base.begin() + static_cast<long>(NS));
  std::vector<int> rindex(p.base.begin() + static_cast<long>(NS), p.base.begin() + static_cast<long>(2 * NS));
  std::vector<int> gindex(p.base.begin() + static_cast<long>(2 * NS), p.base.end());

  std::vector<int> lhs, len;
  for (auto& r : g.rules) {
    lhs.push_back(r.lhs);
    len.push_back(static_cast<int>(r.rhs.size()));
  }
  std::vector<int> transl_const, transl_block;
  std::vector<std::string> names_const, names_block;
  std::vector<int> kind(gf.tokens.size());
  for (size_t j = 0; j < gf.tokens.size(); ++j)
    if (gf.tokens[j].type.empty()) {
      kind[j] = static_cast<int>(transl_const.size());
      transl_const.push_back(code(g.token_term[j]));
      names_const.push_back(gf.tokens[j].name);
    }
  for (size_t j = 0; j < gf.tokens.size(); ++j)
    if (!gf.tokens[j].type.empty()) {
      kind[j] = static_cast<int>(transl_const.size() + transl_block.size());
      transl_block.push_back(code(g.token_term[j]));
      names_block.push_back(gf.tokens[j].name);
    }

  const std::string hname = base + ".hpp";
  const std::string cname = base + ".cpp";
  auto type_of = [&](int ti) { return vt.types[static_cast<size_t>(ti)]; };
  std::string value_type = "std::variant<std::monostate";
  for (size_t i = 1; i < vt.types.size(); ++i) value_type += ", " + vt.types[i];
  value_type += ">";

  // Header.
  text_out h;
  h << "// Generated by lrgen from " + base_name(gf.path) + "; do not edit.\n#pragma once\n\n";
  h << "#include <cstdint>\n#include <string>\n#include <utility>\n#include <variant>\n\n#include \"core/parsing.hpp\"\n";
  if (!gf.header_code.empty()) h.code_at(gf.path, gf.header_line, gf.header_code, hname);
  h << "\nnamespace " + ns + " {\n\n";
  h << "using value = " + value_type + ";\nusing token = Parsing::token<value>;\n\n";
  h << "// Token kinds: those without a value first, then those with one.\nenum token_kind : int {\n";
  for (size_t j = 0; j < gf.tokens.size(); ++j)
    h << "  T_" + gf.tokens[j].name + " = " + std::to_string(kind[j]) + ",\n";
  h << "};\n\n";
  for (size_t j = 0; j < gf.tokens.size(); ++j)
    if (!gf.tokens[j].type.empty()) {
      int ti = vt.token_type[j];
      h << "inline token make_" + gf.tokens[j].name + "(" + type_of(ti) + " v) {\n  return token{T_" +
               gf.tokens[j].name + ", value(std::in_place_index<" + std::to_string(ti) +
               ">, std::move(v))};\n}\n";
    }
  const bool positions = reads_positions(gf);
  h << "\n// The tables as static members, for Parsing::yyparse<yygrammar>: the driver\n"
       "// then knows where they are and how large.\nstruct yygrammar {\n  using value_type = value;\n"
       "  static const Parsing::tables<value>::action actions[];\n";
  for (const char* a : {"transl_const", "transl_block", "lhs", "len", "defred", "dgoto", "sindex", "rindex", "gindex",
                        "table", "check"})
    h << "  static const int16_t " + std::string(a) + "[];\n";
  h << "  static constexpr int num_const = " + std::to_string(transl_const.size()) + ";\n";
  h << "  static constexpr int num_block = " + std::to_string(transl_block.size()) + ";\n";
  h << "  static constexpr int tablesize = " + std::to_string(p.table.size() - 1) + ";\n";
  h << "  static constexpr int num_entries = " + std::to_string(g.nentries) + ";\n";
  h << "  static constexpr bool positions = " + std::string(positions ? "true" : "false") + ";\n";
  h << "  static void error_function(const std::string& message);\n};\n";
  h << "\n// The same tables for Parsing::yyparse(yytables, ...).\nextern const Parsing::tables<value> yytables;\n";
  for (size_t i = 0; i < g.start_nts.size(); ++i) {
    int nt = g.start_nts[i];
    int ti = vt.nt_type[static_cast<size_t>(nt)];
    const std::string& name = g.nt_names[static_cast<size_t>(nt)];
    std::string call = "Parsing::yyparse<yygrammar>(" + std::to_string(i + 1) + ", lexer)";
    h << "\n// Parses one " + name + " from what the lexer delivers.\ntemplate <class Lexer>\n" +
             (ti ? type_of(ti) : std::string("void")) + " " + name + "(Lexer& lexer) {\n";
    if (ti) h << "  value v = " + call + ";\n  return std::move(std::get<" + std::to_string(ti) + ">(v));\n}\n";
    else h << "  " + call + ";\n}\n";
  }
  h << "\n}  // namespace " + ns + "\n";

  // Source.
  text_out c;
  c << "// Generated by lrgen from " + base_name(gf.path) + "; do not edit.\n#include \"" + base_name(hname) +
           "\"\n\n#include <cstdint>\n#include <string>\n";
  if (gf.error_function == "Util::parse_error") c << "\n#include \"core/context.hpp\"\n";
  if (!gf.prologue.empty()) c.code_at(gf.path, gf.prologue_line, gf.prologue, cname);
  c << "\nnamespace " + ns + " {\nnamespace {\n\nusing yyenv_t = Parsing::env<value>;\n";
  // Rules whose value needs no work get no action: the entry rules (the
  // driver returns their value), rules without action whose value is $1 or
  // nothing.
  std::vector<bool> has_fn(g.rules.size(), false);
  for (size_t r = static_cast<size_t>(g.first_user_rule); r < g.rules.size(); ++r) {
    const rule& ru = g.rules[r];
    const rule_decl& rd = gf.rules[static_cast<size_t>(ru.src)];
    int len_r = static_cast<int>(ru.rhs.size());
    int lt = vt.nt_type[static_cast<size_t>(ru.lhs)];
    if (!rd.has_action && lt && len_r > 0 && symbol_type(vt, g, ru.rhs[0]) != lt)
      throw error(gf.path + ":" + std::to_string(rd.line) + ": rule of " + g.nt_names[static_cast<size_t>(ru.lhs)] +
                  " needs an action: $1 has another type");
    has_fn[r] = rd.has_action || (lt && len_r == 0);
    if (!has_fn[r]) continue;
    auto val = [&](int n) {
      if (n == 0) return std::string("yyres");
      int ti = symbol_type(vt, g, ru.rhs[static_cast<size_t>(n - 1)]);
      return "std::get<" + std::to_string(ti) + ">(yytop[" + std::to_string(n - len_r) + "])";
    };
    auto pos = [&](int n) {
      return n == 0 ? std::string("Parsing::symbol_start_pos(yyenv)")
                    : "Parsing::rhs_start_pos(yyenv, " + std::to_string(n) + ")";
    };
    c << "\n// " + g.nt_names[static_cast<size_t>(ru.lhs)] + ":";
    for (auto& sym : rd.rhs) c << " " + sym;
    c << "\nvoid yyact_" + std::to_string(r) + "([[maybe_unused]] yyenv_t& yyenv, [[maybe_unused]] value* yytop) {\n";
    if (lt) c << "  " + type_of(lt) + " yyres{};\n";
    if (rd.has_action) {
      std::string body = rewrite_action(gf, g, vt, static_cast<int>(r), val, pos);
      c.code_at(gf.path, rd.action_line, "  {" + body + "}", cname);
    }
    if (lt)
      c << "  Parsing::put_val<" + std::to_string(lt) + ">(yytop[" + std::to_string(1 - len_r) +
               "], std::move(yyres));\n";
    c << "}\n";
  }
  auto names = [&](const std::string& name, const std::vector<std::string>& v) {
    c << "const char* const " + name + "[] = {";
    for (auto& s : v) c << "\n    " + c_string(s) + ",";
    if (v.empty()) c << "nullptr";
    c << "\n};\n";
  };
  names("yynames_const", names_const);
  names("yynames_block", names_block);
  c << "\n}  // namespace\n\n";
  c << "const Parsing::tables<value>::action yygrammar::actions[] = {";
  for (size_t r = 0; r < g.rules.size(); ++r)
    c << std::string(r % 8 ? " " : "\n    ") + (has_fn[r] ? "yyact_" + std::to_string(r) : std::string("nullptr")) + ",";
  c << "\n};\n";
  auto arr = [&](const std::string& name, const std::vector<int>& v) {
    c << "const int16_t yygrammar::" + name + "[] = " + int_array(narrow(v, name)) + ";\n";
  };
  arr("transl_const", transl_const);
  arr("transl_block", transl_block);
  arr("lhs", lhs);
  arr("len", len);
  arr("defred", defred);
  arr("dgoto", dgoto);
  arr("sindex", sindex);
  arr("rindex", rindex);
  arr("gindex", gindex);
  arr("table", p.table);
  arr("check", p.check);
  c << "\nvoid yygrammar::error_function(const std::string& message) { " + gf.error_function + "(message); }\n\n";
  c << "const Parsing::tables<value> yytables = {\n    yygrammar::actions,\n    yygrammar::transl_const, "
       "yygrammar::num_const,\n    yygrammar::transl_block, yygrammar::num_block,\n"
       "    yygrammar::lhs, yygrammar::len, yygrammar::defred, yygrammar::dgoto,\n"
       "    yygrammar::sindex, yygrammar::rindex, yygrammar::gindex,\n"
       "    yygrammar::tablesize, yygrammar::table, yygrammar::check,\n"
       "    yygrammar::error_function,\n    yynames_const, yynames_block,\n"
       "    yygrammar::num_entries, yygrammar::positions\n};\n\n}  // namespace " + ns + "\n";
  if (!gf.trailer.empty()) c.code_at(gf.path, gf.trailer_line, gf.trailer, cname);
  return {{hname, h.text}, {cname, c.text}};
}

}  // namespace lrgen
