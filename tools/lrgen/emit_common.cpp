/*
 * Numbers the value types of a grammar, translates the references in its actions, and writes
 * output whose #line directives stay in step with the text. collect_types must run first, because
 * symbol_type and rewrite_action read the table it fills. rewrite_action asks the calling back end
 * how to spell each reference; the caller then sends the code through text_out::code_at, which
 * depends on operator<< for the line count.
 */
#include "emit_common.hpp"

#include <cctype>
#include <cstdio>

namespace lrgen {

value_types collect_types(const grammar_file& gf, const grammar& g) {
  value_types vt;
  vt.types.push_back("");
  // Returns the index of a type, adding it when new. With types {"", "int"}, "int" gives 1 and
  // "string" is appended as 2; an untyped symbol gives 0.
  auto index_of = [&](const std::string& t) {
    if (t.empty()) return 0;
    for (size_t i = 1; i < vt.types.size(); ++i)
      if (vt.types[i] == t) return static_cast<int>(i);
    vt.types.push_back(t);
    return static_cast<int>(vt.types.size() - 1);
  };
  for (auto& t : gf.tokens) vt.token_type.push_back(index_of(t.type));
  // Starts at 0, so nonterminals that are not the user's, or have no declared type, count as
  // carrying no value.
  vt.nt_type.assign(static_cast<size_t>(g.nnonterms), 0);
  for (int nt : g.user_nt) {
    auto it = gf.nt_types.find(g.nt_names[static_cast<size_t>(nt)]);
    if (it != gf.nt_types.end()) vt.nt_type[static_cast<size_t>(nt)] = index_of(it->second);
  }
  return vt;
}

int symbol_type(const value_types& vt, const grammar& g, int sym) {
  if (!g.is_term(sym)) return vt.nt_type[static_cast<size_t>(g.nt(sym))];
  for (size_t j = 0; j < g.token_term.size(); ++j)
    if (g.token_term[j] == sym) return vt.token_type[j];
  return 0;  // error and entry terminals carry nothing
}

std::string rewrite_action(const grammar_file& gf, const grammar& g, const value_types& vt, int r,
                           const std::function<std::string(int)>& value,
                           const std::function<std::string(int)>& pos) {
  // r counts the rules of the augmented grammar; src leads back to the declaration that holds the
  // code.
  const rule& ru = g.rules[static_cast<size_t>(r)];
  const rule_decl& rd = gf.rules[static_cast<size_t>(ru.src)];
  const std::string& code = rd.action;
  int line = rd.action_line;
  auto fail = [&](const std::string& msg) -> void {
    throw error(gf.path + ":" + std::to_string(line) + ": " + msg);
  };
  int len = static_cast<int>(ru.rhs.size());
  std::string out;
  size_t i = 0;
  // Copies a literal unchanged, so a $1 inside quotes is not replaced. A backslash is copied
  // together with the character after it, which keeps an escaped quote from ending the literal
  // early.
  auto skip_literal = [&](char q) {
    out += code[i++];
    while (i < code.size() && code[i] != q) {
      if (code[i] == '\\' && i + 1 < code.size()) out += code[i++];
      if (code[i] == '\n') ++line;
      out += code[i++];
    }
    if (i < code.size()) out += code[i++];
  };
  while (i < code.size()) {
    char c = code[i];
    if (c == '\n') ++line;
    if (c == '"') {
      skip_literal('"');
      continue;
    }
    // The quote in a number such as 1'000 opens no literal; taken for one, it would swallow the
    // references after it.
    if (c == '\'' && !digit_separator_at(code, i)) {
      skip_literal('\'');
      continue;
    }
    if (c == '/' && i + 1 < code.size() && (code[i + 1] == '/' || code[i + 1] == '*')) {
      size_t end = code[i + 1] == '/' ? code.find('\n', i) : code.find("*/", i + 2);
      // A line comment stops before its newline, which the main loop then copies and counts. A
      // block comment includes its closing mark, and an unclosed comment runs to the end of the
      // code.
      end = end == std::string::npos ? code.size() : (code[i + 1] == '/' ? end : end + 2);
      for (size_t k = i; k < end; ++k)
        if (code[k] == '\n') ++line;
      out.append(code, i, end - i);
      i = end;
      continue;
    }
    if ((c == '$' || c == '@') && i + 1 < code.size()) {
      char d = code[i + 1];
      if (d == '$') {
        if (c == '$') {
          if (vt.nt_type[static_cast<size_t>(ru.lhs)] == 0)
            fail("$$ used but " + g.nt_names[static_cast<size_t>(ru.lhs)] + " has no type");
          out += value(0);
        } else {
          // An empty string from pos is how a back end says that it has no positions.
          std::string p = pos(0);
          if (p.empty()) fail("positions (@$) are not available in this back end");
          out += p;
        }
        i += 2;
        continue;
      }
      if (std::isdigit(static_cast<unsigned char>(d))) {
        size_t j = i + 1;
        int n = 0;
        // The bound stops n from overflowing: it is tested before each digit, so n stays at or
        // below 9999.
        while (j < code.size() && std::isdigit(static_cast<unsigned char>(code[j])) && n < 1000)
          n = n * 10 + (code[j++] - '0');
        // For a rule of 3 symbols, $1 to $3 pass, while $0 and $4 are refused. This check must
        // precede the lookup in rhs below, which uses n - 1 as index.
        if (n < 1 || n > len) fail(std::string(1, c) + std::to_string(n) + " is outside the rule");
        if (c == '$') {
          int sym = ru.rhs[static_cast<size_t>(n - 1)];
          if (symbol_type(vt, g, sym) == 0)
            fail("$" + std::to_string(n) + " refers to " +
                 (g.is_term(sym) ? g.term_names[static_cast<size_t>(sym)]
                                 : g.nt_names[static_cast<size_t>(g.nt(sym))]) +
                 ", which has no type");
          out += value(n);
        } else {
          std::string p = pos(n);
          if (p.empty()) fail("positions (@" + std::to_string(n) + ") are not available in this back end");
          out += p;
        }
        i = j;
        continue;
      }
    }
    // A $ or @ that is followed by neither a digit nor $ also ends up here and is copied as it
    // stands.
    out += c;
    ++i;
  }
  return out;
}

// Appending to text directly would bypass this count and shift the directives that code_at writes
// later.
text_out& text_out::operator<<(const std::string& s) {
  text += s;
  for (char c : s)
    if (c == '\n') ++line;
  return *this;
}

void text_out::code_at(const std::string& grammar_path, int grammar_line, const std::string& code,
                       const std::string& out_name) {
  *this << "#line " + std::to_string(grammar_line) + " " + c_string(grammar_path) + "\n";
  *this << code;
  // A directive needs a line of its own, so code without a final newline gets one.
  if (code.empty() || code.back() != '\n') *this << "\n";
  *this << "#line " + std::to_string(line + 1) + " " + c_string(out_name) + "\n";
}

std::string c_string(const std::string& s) {
  std::string o = "\"";
  // Reading bytes as unsigned keeps those above 127 from turning negative in the range test and
  // the octal format.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += static_cast<char>(c);
    } else if (c < 32 || c >= 127) {
      char buf[8];
      // Three digits are the most an octal escape can take, so a digit that follows stays
      // separate: a newline and then 1 becomes \0121.
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      o += buf;
    } else {
      o += static_cast<char>(c);
    }
  }
  return o + "\"";
}

std::string base_name(const std::string& path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace lrgen
