// Parsing one installer file (TP2, TPA/TPH or TPP) into its syntax tree, in
// two stages: first a deterministic LR parse over the installer grammar's
// tables (the fast stage: silent, shift taken where the grammar is
// ambiguous, some forms refused), and when that fails in any way, the GLR
// parse of the same source with error reports on.
#pragma once

#include <memory>
#include <string>

#include "core/context.hpp"
#include "tplang/glr/lexerint.hpp"
#include "tplang/glr/parsetables.hpp"
#include "tplang/glr/useract.hpp"
#include "tplang/tlexer.hpp"
#include "tplang/tp.hpp"

namespace Tparser {

// The two-stage parse of a source (a file, also found among the inlined
// files, or a name and a text), timed under "Parsing TP2 files" and so on.
Tp::tp_file parse_tp2_file(const Util::Source& source);
// The same, telling whether the parse changed nothing outside its tree and
// printed nothing (the fast stage took it without effects): only then may
// its tree stand for another parse of the same bytes.
Tp::tp_file parse_tp2_file(const Util::Source& source, bool& self_contained);
Tp::list<Tp::tp_action> parse_tpa_file(const Util::Source& source);
Tp::list<Tp::tp_patch> parse_tpp_file(const Util::Source& source);

// The GLR stage alone over a buffer whose context is pushed; a result of
// another kind of file fails with "Elkhound internal".
Tp::tp_file tp_file(Util::lexbuf& buf);
Tp::list<Tp::tp_action> tpa_file(Util::lexbuf& buf);
Tp::list<Tp::tp_patch> tpp_file(Util::lexbuf& buf);
// start: Tlexer::START_FROM_TP, START_FROM_TPA or START_FROM_TPP. Fails
// through Util::parse_error("GLR parse error") when no parse is found.
Tp::tp_parse_result parse(int start, Util::lexbuf& buf);

// The lexer as the table-driven parsers read it. The start token is set
// first (set_tok); the engine reads the first real token itself.
class lexer final : public Lexerint::tLexerInt {
 public:
  explicit lexer(Util::lexbuf& buf, bool fast = false) : lexbuf_(&buf), fast_(fast) {}
  ~lexer() override;
  lexer(const lexer&) = delete;
  lexer& operator=(const lexer&) = delete;

  std::string tokenKindDesc(int kind) override { return Tlexer::tokenKindDesc(kind); }
  std::string tokenDesc() override { return Tlexer::tokenKindDesc(tokType); }
  void set_tok(int kind) { tokType = kind; }
  void set_lex(Util::lexbuf& buf) { lexbuf_ = &buf; }
  void getToken() override;

 private:
  Util::lexbuf* lexbuf_;
  bool fast_;
};

}  // namespace Tparser

namespace Toldparser {

// The fast stage over a buffer whose context is pushed; any failure (a
// lexing or parse error, a word only the GLR stage knows, a form it alone
// accepts) is raised without a report.
Tp::tp_file tp_file(Util::lexbuf& buf);
Tp::list<Tp::tp_action> tph_file(Util::lexbuf& buf);
Tp::list<Tp::tp_patch> tpp_file(Util::lexbuf& buf);

}  // namespace Toldparser

namespace Trealparser {

// The installer grammar's tables, expanded on first use and kept.
const Parsetables::parse_tables& tables();
// The engine's user actions: the grammar's reductions and value handling,
// with the merges below.
const Useract::tUserActions& user_actions();

// Two readings of one nonterminal over one span: the first (already on the
// stack) is kept, the second dropped, with a warning.
Useract::sval_t mergeAlternativeParsesFunc(int nonterm, Useract::sval_t first, Useract::sval_t second);
void merge_Tp_Action_List_Rev();
void merge_String_Lse_List_Rev();
void merge_Patch_Exp(const Tp::tp_pe& first, const Tp::tp_pe& second);
int reclassifyTokenFunc(int kind, Useract::sval_t value);

}  // namespace Trealparser
