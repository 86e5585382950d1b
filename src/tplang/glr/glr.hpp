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

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tplang/glr/arraystack.hpp"
#include "tplang/glr/lexerint.hpp"
#include "tplang/glr/objpool.hpp"
#include "tplang/glr/parsetables.hpp"
#include "tplang/glr/smutil.hpp"
#include "tplang/glr/useract.hpp"

namespace Glr {

using Useract::sval_t;

constexpr int cMAX_RHSLEN = 30;

struct tStackNode;
class tGlrParser;

struct tSiblingLink {
  tStackNode* leftNode = nullptr;  // nullptr: the slot is unused
  sval_t sval = 0;
  tSiblingLink* next = nullptr;    // chaining in otherSibLinks
};

struct tStackNode {
  int state = -1;
  tSiblingLink* otherSibLinks = nullptr;  // newest first
  tSiblingLink firstSibLink;
  int refCt = 0;
  int determinDepth = 0;
  tGlrParser* owner = nullptr;
  int column = 0;
};

// Sibling-link counts.
inline bool hasZeroSiblings(const tStackNode* n) { return n->firstSibLink.leftNode == nullptr; }
inline bool hasOneSibling(const tStackNode* n) {
  return n->firstSibLink.leftNode != nullptr && n->otherSibLinks == nullptr;
}
inline bool hasMultipleSiblings(const tStackNode* n) { return n->otherSibLinks != nullptr; }

struct tPath {
  int startState = 0;
  int prodIndex = 0;
  int startColumn = 0;
  tStackNode* leftEdge = nullptr;
  std::vector<tSiblingLink*> links;  // index i: the link for rhs symbol i
  std::vector<int> symbols;          // symbol ids of the nodes above those links
  tPath* next = nullptr;
};

struct tReductionPathQueue {
  tPath* top = nullptr;
  Objpool::tObjectPool<tPath*> pathPool;
  const Parsetables::parse_tables* tables = nullptr;
  explicit tReductionPathQueue(Objpool::tObjectPool<tPath*> pool) : pathPool(std::move(pool)) {}
};

class tGlrParser {
  // Storage first: the pools below allocate from it while being built.
  std::deque<tStackNode> nodeStore_;
  std::deque<tPath> pathStore_;
  std::deque<tSiblingLink> linkStore_;
  std::vector<tSiblingLink*> freeLinks_;

 public:
  // Checks every production against cMAX_RHSLEN (prints the limit message
  // and fails with "cannot continue"). `tables` must be expanded and must
  // outlive the engine.
  tGlrParser(const Parsetables::parse_tables& tables, Useract::tUserActions userAct);
  ~tGlrParser();
  tGlrParser(const tGlrParser&) = delete;
  tGlrParser& operator=(const tGlrParser&) = delete;

  Useract::tUserActions userAct;
  const Parsetables::parse_tables& tables;
  std::optional<Lexerint::tLexerInt*> lexer;
  Arraystack::tArrayStack<tStackNode*> topmostParsers{nullptr};
  std::vector<sval_t> reduceArgs;
  Arraystack::tArrayStack<tStackNode*> prevTopmost{nullptr};
  Objpool::tObjectPool<tStackNode*> nodePool;
  tReductionPathQueue pathQueue;
  bool reportErrors = true;
  int nodeColumn = 0;

  // Parse driver (see glrParse).
  bool parse(Lexerint::tLexerInt& lex, sval_t& result);

  // Stack helpers.
  tStackNode* makeStackNode(int state) {
    tStackNode* n = nodePool.alloc();
    n->state = state;
    Smutil::xassert(hasZeroSiblings(n) && n->otherSibLinks == nullptr);
    n->refCt = 0;
    n->determinDepth = 1;
    n->column = nodeColumn;
    return n;
  }
  void incRefCt(tStackNode* n) { ++n->refCt; }
  void decRefCt(tStackNode* n);
  tSiblingLink* addSiblingLink(tStackNode* n, tStackNode* left, sval_t v);
  void addFirstSiblingLink_noRefCt(tStackNode* n, tStackNode* left, sval_t v);
  tSiblingLink* addAdditionalSiblingLink(tStackNode* n, tStackNode* left, sval_t v);
  int getNodeSymbol(const tStackNode* n) const;
  void addTopmostParser(tStackNode* n);
  tStackNode* findTopmostParser(int state);
  bool canMakeProgress(tStackNode* n);
  sval_t grabTopSval(tStackNode* n);
  sval_t duplicateSemanticValue(int sym, sval_t v);
  void deallocateSemanticValue(int sym, sval_t v);
  void decParserList(Arraystack::tArrayStack<tStackNode*>& list);
  void incParserList(Arraystack::tArrayStack<tStackNode*>& list);
  void printParseErrorMessage(int state);
  bool cleanupAfterParse(sval_t& result);
  bool nondeterministicParseToken();
  int rwlEnqueueReductions(tStackNode* p, int32_t code, tSiblingLink* required);
  void rwlRecursiveEnqueue(tPath* proto, int pops, tStackNode* n, tSiblingLink* required);
  void rwlCollectPathLink(tPath* proto, int pops, tStackNode* n, tSiblingLink* link,
                          tSiblingLink* required);
  void rwlProcessWorklist();
  tSiblingLink* rwlShiftNonterminal(tStackNode* left, int lhs, sval_t v);
  void rwlShiftTerminals();

  // Reduction path queue.
  tPath* newPath();
  void initPath(tPath* p, int startState, int prodIndex);
  void insertPathCopy(const tPath* proto, tStackNode* leftEdge);
  bool goesBefore(const tPath* a, const tPath* b) const;
  tPath* dequeue();
  void deletePath(tPath* p) { pathQueue.pathPool.dealloc(p); }
  bool queueIsNotEmpty() const { return pathQueue.top != nullptr; }

  // Diagnostics.
  void pullFromTopmostParsers(tStackNode* n);
  bool parserListContains(tStackNode* n);

 private:
  // The goto for a new value v of nonterminal nonterm; when the tables have
  // none, v is given back before failing with "bad goto code".
  int32_t gotoOrFail(int state, int nonterm, sval_t v) {
    int32_t g = Parsetables::getGotoEntry(tables, state, nonterm);
    if (Parsetables::isMissingGoto(tables, g)) [[unlikely]]
      missingGoto(nonterm, v);
    return Parsetables::decodeGoto(g);
  }
  [[noreturn, gnu::cold]] void missingGoto(int nonterm, sval_t v);
  int32_t actionFor(const tStackNode* n) const;
  tSiblingLink* allocLink();
  void releaseAll() noexcept;

  Lexerint::tLexerInt* lex_ = nullptr;
  std::vector<tStackNode*> releaseWork_;
  std::vector<sval_t> fastArgs_;
};

// Engine creation and the parse entry.
std::unique_ptr<tGlrParser> makeGLR(const Parsetables::parse_tables& tables, Useract::tUserActions userAct);
// Stores the lexer in the engine, runs the parse, clears the lexer; on
// success `result` holds the value of the final reduction.
bool glrParse(tGlrParser& g, Lexerint::tLexerInt& lexer, sval_t& result);

// Link and depth helpers.
tSiblingLink* getUniqueLink(tStackNode* n);
tSiblingLink* getLinkTo(tStackNode* n, const tStackNode* left);
int computeDeterminDepth(const tStackNode* n);
bool checkLocalInvariants(const tStackNode* n);

// One line describing the stacks below every top.
std::string stackSummary(tGlrParser& g);
std::string symbolDescription(int sym, const Useract::tUserActions& u, sval_t v);

}  // namespace Glr
