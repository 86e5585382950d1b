// Parsing snippets for the tplang tests: through the GLR stage alone, the
// fast stage alone, or both, with the dump of the tree as the result.
#pragma once

#include <string>

#include "core/context.hpp"
#include "core/exn.hpp"
#include "core/regex.hpp"
#include "support/console_capture.hpp"
#include "support/tp_dump.hpp"
#include "tplang/tparser.hpp"

namespace Tp_test {

inline Util::Source src(const std::string& text, const std::string& name = "t.tpa") {
  return Util::Named_text{name, text};
}

inline std::string glr_tpa(const std::string& text) {
  return Tp_dump::dump(Util::parse_file(true, src(text), "t", [](Util::lexbuf& b) { return Tparser::tpa_file(b); }));
}
inline std::string glr_tpp(const std::string& text) {
  return Tp_dump::dump(
      Util::parse_file(true, src(text, "t.tpp"), "t", [](Util::lexbuf& b) { return Tparser::tpp_file(b); }));
}
inline std::string glr_tp2(const std::string& text) {
  return Tp_dump::dump(
      Util::parse_file(true, src(text, "t.tp2"), "t", [](Util::lexbuf& b) { return Tparser::tp_file(b); }));
}
inline std::string fast_tpa(const std::string& text) {
  return Tp_dump::dump(
      Util::parse_file(false, src(text), "t", [](Util::lexbuf& b) { return Toldparser::tph_file(b); }));
}
inline std::string fast_tpp(const std::string& text) {
  return Tp_dump::dump(
      Util::parse_file(false, src(text, "t.tpp"), "t", [](Util::lexbuf& b) { return Toldparser::tpp_file(b); }));
}
inline std::string fast_tp2(const std::string& text) {
  return Tp_dump::dump(
      Util::parse_file(false, src(text, "t.tp2"), "t", [](Util::lexbuf& b) { return Toldparser::tp_file(b); }));
}

inline const char* const head = "BACKUP ~b~ AUTHOR ~a~\n";

// The dump of a TP2 text through the two-stage parse.
inline std::string two_stage(const std::string& body) {
  return Tp_dump::dump(Tparser::parse_tp2_file(src(head + body, "t.tp2")));
}

// Whether the GLR stage built the tree: it alone puts NO_IF_EVAL_BUG first.
inline bool by_glr(const std::string& body) {
  return two_stage(body).find("[NO_IF_EVAL_BUG(false)") != std::string::npos;
}

// Standard output while f runs.
template <class F>
inline std::string printed(F f) {
  Fixture::capture_stdout();
  try {
    f();
  } catch (const Exn&) {
    return Fixture::captured_stdout() + "<failed>";
  }
  return Fixture::captured_stdout();
}

// Report text with the state numbers of the expected-token list masked.
inline std::string masked(const std::string& s) { return Regex::global_replace(Regex::compile("state [0-9]+"), "state N", s); }

inline size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

}  // namespace Tp_test
