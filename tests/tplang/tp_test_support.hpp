// Parsing snippets for the tplang tests: through the GLR stage alone, the
// fast stage alone, or both, with the dump of the tree as the result.
#pragma once

#include <string>

#include "core/context.hpp"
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

}  // namespace Tp_test
