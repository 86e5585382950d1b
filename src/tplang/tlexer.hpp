// The lexer of the installer language (TP2, TPA, TPH and TPP sources and
// inlined texts read as such): words, keywords and their aliases, the 41
// operators, the string forms (~x~, "x", %x%, five tildes, [sound]), the
// text references #n, @n and !n, inlined files and comments. Every token
// moves the current parse context's line and column.
//
// The same rules serve both stages of the two-stage parse. In fast mode a
// comma is an invalid character, "++" and "--" are two PLUS or MINUS
// tokens, and a word that only one stage knows as a keyword fails with
// Not_found, which sends the file to the GLR stage.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/context.hpp"

namespace Tlexer {

// Token kinds: the terminal numbers of the GLR grammar.
enum kind : int {
  EOF_ = 0,
  SOUND = 1,
  STRING = 2,
  INLINED_FILE = 3,
  STRING_REF = 4,
  TRANS_REF = 5,
  FORCED_STRING_REF = 6,
  START_FROM_TP = 7,
  START_FROM_TPA = 8,
  START_FROM_TPP = 9,
#define TP_TOKEN(name) K_##name,
  K_FIRST_KEYWORD_MINUS_ONE = 9,
#include "tplang/tokens.def"
#undef TP_TOKEN
  KIND_COUNT
};
static_assert(KIND_COUNT == 386);

struct token {
  int kind = EOF_;
  std::string text;  // SOUND, STRING; the contents of INLINED_FILE
  std::string name;  // INLINED_FILE
  int32_t num = 0;   // STRING_REF, TRANS_REF, FORCED_STRING_REF
};

// Reads the next token of buf.
token initial(Util::lexbuf& buf, bool fast = false);

int tokenKind(const token& t);
// "EOF", "[]", "~~", "<<<<<<<<", "#", "@", "!", then the token names;
// Failure("bad token kind") above 385.
std::string tokenKindDesc(int kind);
// The text of the current lexeme.
std::string string_of(const Util::lexbuf& buf);

}  // namespace Tlexer
