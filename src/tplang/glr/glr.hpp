// The GLR engine: parses a token stream with the tables of Parsetables even
// where they hold conflicts. It keeps a graph-structured stack whose tops are
// the topmost parsers, performs every applicable reduction through a
// worklist ordered by start column and nonterminal ordinal, merges
// alternative parses of one nonterminal over one span through the user
// actions, and shifts each token on every surviving top. While one parser is
// alive and the stack below it is linear it runs a deterministic fast path.
//
// Nothing here recurses in proportion to the input: node release walks an
// explicit list, and path enumeration recurses at most rhsLen (<= 30) deep.
#pragma once

#include <memory>
#include <string>

#include "tplang/glr/lexerint.hpp"
#include "tplang/glr/parsetables.hpp"
#include "tplang/glr/useract.hpp"

namespace Glr {

using Useract::sval_t;

// The longest right-hand side an engine accepts.
constexpr int cMAX_RHSLEN = 30;

// An engine object, made by makeGLR for one parse. Its stacks, pools and
// worklist are private to the engine.
class tGlrParser {
 public:
  virtual ~tGlrParser() = default;
  tGlrParser(const tGlrParser&) = delete;
  tGlrParser& operator=(const tGlrParser&) = delete;

  // Whether a failed parse prints its parse-error messages.
  bool reportErrors = true;

 protected:
  tGlrParser() = default;
};

// Checks every production against cMAX_RHSLEN (prints the limit message and
// fails with "cannot continue"). `tables` must be expanded and must outlive
// the engine.
std::unique_ptr<tGlrParser> makeGLR(const Parsetables::parse_tables& tables,
                                    Useract::tUserActions userAct);

// Stores the lexer (primed) in the engine, runs the parse, clears the lexer;
// on success `result` holds the value of the final reduction. A failure
// raised by a user action propagates. An engine serves one parse.
bool glrParse(tGlrParser& g, Lexerint::tLexerInt& lexer, sval_t& result);

// One line describing the stacks below every top: " (i: ...)" per top, a
// node as state[refCt], "-" before the node below, "-(a|b)" where a node has
// several links, "(rep:...)" for a node already shown.
std::string stackSummary(const tGlrParser& g);

}  // namespace Glr
