/*
 * Runs a generalized LR parse over a graph-structured stack whose branches share nodes. For each
 * token, Engine::parse stays on a deterministic fast path while one top exists and its pops meet
 * no fork. Otherwise nondeterministicParseToken queues the reductions of all tops, works them off
 * in order and then shifts the token. When the end token has been shifted, cleanupAfterParse runs
 * the final production's action to make the result. Nodes, links and paths are recycled through
 * free lists, and reference counts decide when a node gives back its semantic values.
 */
#include "tplang/glr/glr.hpp"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <unordered_set>
#include <vector>

#include <fmt/printf.h>

#include "core/console.hpp"
#include "tplang/glr/arraystack.hpp"
#include "tplang/glr/objpool.hpp"
#include "tplang/glr/smutil.hpp"

namespace Glr {

namespace Pt = Parsetables;
using Smutil::xassert;

namespace {

void out(const std::string& s) { Console::print(s); }

struct tStackNode;

// A link from a stack node to the node below it, with the value of the
// grammar symbol between the two.
struct tSiblingLink {
  tStackNode* leftNode = nullptr;  // nullptr: the slot is unused
  sval_t sval = 0;
  tSiblingLink* next = nullptr;    // chaining in otherSibLinks
};

// A node of the graph-structured stack. refCt counts one reference from the
// top list while the node is a top and one per link that points to it.
struct tStackNode {
  int state = -1;
  tSiblingLink* otherSibLinks = nullptr;  // newest first
  // Held inside the node, so a node with a single link needs no allocated one. It is filled before
  // otherSibLinks gets its first entry.
  tSiblingLink firstSibLink;
  int refCt = 0;
  // Nodes that can be popped from here without meeting a fork: 1 without
  // links, 1 + the left node's with one, 0 with several.
  int determinDepth = 0;
  tGlrParser* owner = nullptr;
  // The number of tokens shifted when the node was made. Reductions are ordered by the column of
  // their left edge.
  int column = 0;
  tStackNode* nextFree = nullptr;  // chaining in the engine's free nodes
};

bool hasZeroSiblings(const tStackNode* n) { return n->firstSibLink.leftNode == nullptr; }
bool hasOneSibling(const tStackNode* n) {
  return n->firstSibLink.leftNode != nullptr && n->otherSibLinks == nullptr;
}

// A reduction waiting in the worklist: the links its right-hand side pops
// and the node below them.
struct tPath {
  int startState = 0;
  int prodIndex = 0;
  int startColumn = 0;
  tStackNode* leftEdge = nullptr;
  std::vector<tSiblingLink*> links;  // index i: the link for rhs symbol i
  std::vector<int> symbols;          // symbol ids of the nodes above those links
  tPath* next = nullptr;
};

// A singly linked list kept sorted by goesBefore, with the next path to reduce in top.
struct tReductionPathQueue {
  tPath* top = nullptr;
  Objpool::tObjectPool<tPath*> pathPool;
  explicit tReductionPathQueue(Objpool::tObjectPool<tPath*> pool) : pathPool(std::move(pool)) {}
};

// What a tGlrParser is: the engine's fields and steps.
class Engine final : public tGlrParser {
  // Storage first: the pools below allocate from it while being built.
  std::deque<tStackNode> nodeStore_;
  // Growing a deque at its end leaves its elements where they are, which the raw pointers in the
  // graph, the queue and the free lists depend on.
  std::deque<tPath> pathStore_;
  std::deque<tSiblingLink> linkStore_;
  std::vector<tSiblingLink*> freeLinks_;

 public:
  Engine(const Pt::parse_tables& tables, Useract::tUserActions userAct);
  ~Engine() override;

  Useract::tUserActions userAct;
  const Pt::parse_tables& tables;
  // Set by glrParse before the parse starts. lex() dereferences it without a check, so a step that
  // looks up an action may run only once it is set.
  std::optional<Lexerint::tLexerInt*> lexer;
  Arraystack::tArrayStack<tStackNode*> topmostParsers{nullptr};
  // Arguments of the worklist's reductions, with cMAX_RHSLEN slots. The fast path and
  // cleanupAfterParse fill fastArgs_ instead.
  std::vector<sval_t> reduceArgs;
  // Holds the old tops while rwlShiftTerminals builds the new ones. If a callback throws in
  // between, releaseAll empties this list as well.
  Arraystack::tArrayStack<tStackNode*> prevTopmost{nullptr};
  tReductionPathQueue pathQueue;
  int nodeColumn = 0;

  // The parse loop over the lexer stored in `lexer`.
  bool parse(sval_t& result);

  // Stack helpers.
  tStackNode* makeStackNode(int state) {
    // Freed nodes have no links left.
    tStackNode* n = allocNode();
    n->state = state;
    // The first reference is added by addTopmostParser or by a link made to this node.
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
  tPath* newPath() { return pathQueue.pathPool.alloc(); }
  void initPath(tPath* p, int startState, int prodIndex);
  void insertPathCopy(const tPath* proto, tStackNode* leftEdge);
  bool goesBefore(const tPath* a, const tPath* b) const;
  tPath* dequeue();
  void deletePath(tPath* p) { pathQueue.pathPool.dealloc(p); }
  bool queueIsNotEmpty() const { return pathQueue.top != nullptr; }

 private:
  // The goto for a new value v of nonterminal nonterm; when the tables have
  // none, v is given back before failing with "bad goto code".
  int32_t gotoOrFail(int state, int nonterm, sval_t v) {
    int32_t g = Pt::getGotoEntry(tables, state, nonterm);
    if (Pt::isMissingGoto(tables, g)) [[unlikely]]
      missingGoto(nonterm, v);
    return Pt::decodeGoto(g);
  }
  [[noreturn, gnu::cold]] void missingGoto(int nonterm, sval_t v);
  Lexerint::tLexerInt& lex() const { return **lexer; }
  int32_t actionFor(const tStackNode* n) const;
  tSiblingLink* allocLink();
  // Nodes are kept for reuse, most recently freed first: the fast path frees
  // and makes one at nearly every step.
  tStackNode* allocNode() {
    if (tStackNode* n = freeNodes_) {
      freeNodes_ = n->nextFree;
      return n;
    }
    tStackNode& n = nodeStore_.emplace_back();
    n.owner = this;
    return &n;
  }
  // The fast path's new top over `left`, the only top, linked by v.
  tStackNode* pushNode(int state, tStackNode* left, sval_t v) {
    tStackNode* n = allocNode();
    n->state = state;
    n->firstSibLink.leftNode = left;
    n->firstSibLink.sval = v;
    // This is the top list's reference, as the caller stores the node in topmostParsers[0]. The
    // count of left stays as it is, because its reference passes from the top list to the new
    // link. otherSibLinks needs no write: it is null in new and in freed nodes alike.
    n->refCt = 1;
    n->determinDepth = left->determinDepth + 1;
    n->column = nodeColumn;
    return n;
  }
  void freeNode(tStackNode* n) {
    n->nextFree = freeNodes_;
    freeNodes_ = n;
  }
  void releaseAll() noexcept;

  tStackNode* freeNodes_ = nullptr;

  std::vector<tStackNode*> releaseWork_;
  std::vector<sval_t> fastArgs_;
};

tSiblingLink* getUniqueLink(tStackNode* n) {
  xassert(hasOneSibling(n));
  return &n->firstSibLink;
}

tSiblingLink* getLinkTo(tStackNode* n, const tStackNode* left) {
  // An unused first link has a null leftNode, so the test on left keeps a null argument from
  // matching it.
  if (n->firstSibLink.leftNode == left && left) return &n->firstSibLink;
  for (tSiblingLink* l = n->otherSibLinks; l; l = l->next)
    if (l->leftNode == left) return l;
  return nullptr;
}

// Worked from the bottom up: the bottom node has 1 and the node on it 2. A node with two links has
// 0, and a node standing on that one has 1, since just its own link can be popped before the fork.
int computeDeterminDepth(const tStackNode* n) {
  if (hasZeroSiblings(n)) return 1;
  if (hasOneSibling(n)) return n->firstSibLink.leftNode->determinDepth + 1;
  return 0;
}

// Checks one level: the depth stored in the left node is taken as it stands.
bool checkLocalInvariants(const tStackNode* n) {
  return n->determinDepth == computeDeterminDepth(n);
}

}  // namespace

// ---------------------------------------------------------------- creation

Engine::Engine(const Pt::parse_tables& t, Useract::tUserActions u)
    : userAct(std::move(u)),
      tables(t),
      reduceArgs(cMAX_RHSLEN, 0),
      pathQueue(Objpool::tObjectPool<tPath*>([this] {
        // Paths start with 10 slots. initPath enlarges them for longer productions, and a path
        // keeps its size when it returns to the pool.
        tPath& p = pathStore_.emplace_back();
        p.links.assign(10, nullptr);
        p.symbols.assign(10, 0);
        return &p;
      })),
      fastArgs_(cMAX_RHSLEN, 0) {
  // reduceArgs and fastArgs_ are indexed by right-hand side position without a bound check, so
  // tables with a longer production are refused before any parse.
  for (int p = 0; p < int(t.rhsLen.size()); ++p) {
    int len = t.rhsLen[p];
    if (len > cMAX_RHSLEN) {
      out(fmt::sprintf(
          "Production %d contains %d right-hand side symbols,\nbut the GLR core has been compiled "
          "with a limit of %d.\nPlease adjust cMAX_RHSLEN and recompile the GLR core.\n",
          p, len, cMAX_RHSLEN));
      throw Failure("cannot continue");
    }
  }
}

Engine::~Engine() { releaseAll(); }

std::unique_ptr<tGlrParser> makeGLR(const Pt::parse_tables& tables, Useract::tUserActions u) {
  return std::make_unique<Engine>(tables, std::move(u));
}

// Gives back every value still on the stacks (a failed parse, an exception
// from a user action). Callbacks that fail here are ignored: this runs from
// the destructor.
void Engine::releaseAll() noexcept {
  for (auto* list : {&topmostParsers, &prevTopmost}) {
    while (list->isNotEmpty()) {
      tStackNode* n = list->pop();
      try {
        // When a callback throws inside decParserList, a node whose count is already zero is still
        // listed, and decRefCt asserts a positive count.
        if (n->refCt > 0) decRefCt(n);
      } catch (...) {
      }
    }
  }
  // Drops nodes that a throwing callback left waiting in decRefCt.
  releaseWork_.clear();
}

// ---------------------------------------------------------------- stack nodes

tSiblingLink* Engine::allocLink() {
  if (!freeLinks_.empty()) {
    tSiblingLink* l = freeLinks_.back();
    freeLinks_.pop_back();
    return l;
  }
  return &linkStore_.emplace_back();
}

// All transitions into an LR state carry the same symbol, so the state alone tells which kind of
// value the node's links hold.
int Engine::getNodeSymbol(const tStackNode* n) const {
  return Pt::getStateEntrySymbol(tables, n->state);
}

// Releases one reference; a node whose count reaches zero gives back its
// values and its references to the nodes below. The nodes freed in turn are
// handled from a work list, so a long stack is released without recursion.
void Engine::decRefCt(tStackNode* n) {
  xassert(n->refCt > 0);
  if (--n->refCt > 0) return;
  // The loop below stops at the size found on entry, so entries that were already waiting are not
  // touched by this call.
  size_t base = releaseWork_.size();
  releaseWork_.push_back(n);
  while (releaseWork_.size() > base) {
    tStackNode* x = releaseWork_.back();
    releaseWork_.pop_back();
    int sym = getNodeSymbol(x);
    auto dropRef = [&](tStackNode* left) {
      xassert(left->refCt > 0);
      if (--left->refCt == 0) releaseWork_.push_back(left);
    };
    tStackNode* firstLeft = x->firstSibLink.leftNode;
    // The bottom node of the stack has no link and therefore no value to give back.
    if (firstLeft) deallocateSemanticValue(sym, x->firstSibLink.sval);
    tSiblingLink* others = x->otherSibLinks;
    // Together with clearing firstSibLink.leftNode below, this makes the node linkless before it
    // reaches freeNode. allocNode hands nodes out again without resetting them, and a leftover
    // link would turn up in the next use.
    x->otherSibLinks = nullptr;
    while (others) {
      tSiblingLink* l = others;
      others = l->next;
      deallocateSemanticValue(sym, l->sval);
      tStackNode* left = l->leftNode;
      l->leftNode = nullptr;
      l->next = nullptr;
      freeLinks_.push_back(l);
      dropRef(left);
    }
    x->firstSibLink.leftNode = nullptr;
    if (firstLeft) dropRef(firstLeft);
    freeNode(x);
  }
}

void Engine::addFirstSiblingLink_noRefCt(tStackNode* n, tStackNode* left, sval_t v) {
  n->firstSibLink.leftNode = left;
  n->firstSibLink.sval = v;
  n->determinDepth = left->determinDepth + 1;
}

tSiblingLink* Engine::addAdditionalSiblingLink(tStackNode* n, tStackNode* left, sval_t v) {
  tSiblingLink* l = allocLink();
  l->leftNode = left;
  l->sval = v;
  l->next = n->otherSibLinks;
  n->otherSibLinks = l;
  // With two ways down, no pop from here is deterministic. Tops that already stand on n keep their
  // old depth until rwlShiftNonterminal recomputes it.
  n->determinDepth = 0;
  return l;
}

tSiblingLink* Engine::addSiblingLink(tStackNode* n, tStackNode* left, sval_t v) {
  tSiblingLink* l;
  if (hasZeroSiblings(n)) {
    addFirstSiblingLink_noRefCt(n, left, v);
    l = &n->firstSibLink;
  } else {
    l = addAdditionalSiblingLink(n, left, v);
  }
  // Both branches store a pointer to left without counting it, so the one reference is added here
  // for either.
  incRefCt(left);
  return l;
}

void Engine::addTopmostParser(tStackNode* n) {
  xassert(checkLocalInvariants(n));
  topmostParsers.push(n);
  incRefCt(n);
}

// At most one top exists per state, because rwlShiftNonterminal and rwlShiftTerminals look here
// before making a node. This is how branches that reach the same state come to share one.
tStackNode* Engine::findTopmostParser(int state) {
  for (int i = 0; i < topmostParsers.length(); ++i)
    if (topmostParsers[i]->state == state) return topmostParsers[i];
  return nullptr;
}

int32_t Engine::actionFor(const tStackNode* n) const {
  return Pt::getActionEntry(tables, n->state, lex().tokType);
}

bool Engine::canMakeProgress(tStackNode* n) { return actionFor(n) != 0; }

// Hands the value in the link to the caller and leaves a duplicate behind, so that the later
// release of the node still has a value of its own to give back.
sval_t Engine::grabTopSval(tStackNode* n) {
  tSiblingLink* l = getUniqueLink(n);
  sval_t v = l->sval;
  l->sval = duplicateSemanticValue(getNodeSymbol(n), v);
  return v;
}

sval_t Engine::duplicateSemanticValue(int sym, sval_t v) {
  xassert(sym != 0);
  if (Pt::symIsTerm(sym)) return userAct.duplicateTerminalValue(Pt::symAsTerm(sym), v);
  return userAct.duplicateNontermValue(Pt::symAsNonterm(sym), v);
}

void Engine::deallocateSemanticValue(int sym, sval_t v) {
  xassert(sym != 0);
  if (Pt::symIsTerm(sym))
    userAct.deallocateTerminalValue(Pt::symAsTerm(sym), v);
  else
    userAct.deallocateNontermValue(Pt::symAsNonterm(sym), v);
}

void Engine::decParserList(Arraystack::tArrayStack<tStackNode*>& list) {
  for (int i = 0; i < list.length(); ++i) decRefCt(list[i]);
}

void Engine::missingGoto(int nonterm, sval_t v) {
  userAct.deallocateNontermValue(nonterm, v);
  throw Failure("bad goto code");
}

// ---------------------------------------------------------------- messages

void Engine::printParseErrorMessage(int state) {
  if (!reportErrors) return;
  Lexerint::tLexerInt* lx = Smutil::getSome(lexer);
  // -1 comes from nondeterministicParseToken when every top had some action at first and the
  // branches died later, so there is no single state to list tokens for.
  if (state == -1) {
    out("(expected-token info not available due to nondeterministic mode\n");
  } else {
    out(fmt::sprintf("In state %d, I expected one of these tokens:\n", state));
    for (int i = 0; i < tables.termCount; ++i)
      if (Pt::getActionEntry(tables, state, i) != 0)
        out(fmt::sprintf("  [%d] %s\n", i, lx->tokenKindDesc(i)));
  }
  out(fmt::sprintf("Parse error (state %d) at %s\n", state, lx->tokenDesc()));
}

// Writes each top as state[refCt] down to the bottom, for example " (0: 5[1]-3[1]-0[1])". A fork
// reads 7[1]-(4[1]-0[2]|6[1]-(rep:0[2])), where rep marks a node already written, under this top
// or an earlier one.
std::string stackSummary(const tGlrParser& engine) {
  const auto& g = static_cast<const Engine&>(engine);
  std::string s;
  std::unordered_set<const tStackNode*> seen;
  struct item {
    const tStackNode* node;
    const char* text;
  };
  std::vector<item> work;
  auto nodeText = [](const tStackNode* n) { return fmt::sprintf("%d[%d]", n->state, n->refCt); };
  for (int i = 0; i < g.topmostParsers.length(); ++i) {
    s += fmt::sprintf(" (%d: ", i);
    work.push_back({g.topmostParsers[i], nullptr});
    while (!work.empty()) {
      item it = work.back();
      work.pop_back();
      if (!it.node) {
        s += it.text;
        continue;
      }
      const tStackNode* n = it.node;
      if (!seen.insert(n).second) {
        s += "(rep:" + nodeText(n) + ")";
        continue;
      }
      s += nodeText(n);
      if (hasZeroSiblings(n)) continue;
      if (hasOneSibling(n)) {
        s += "-";
        work.push_back({n->firstSibLink.leftNode, nullptr});
        continue;
      }
      std::vector<const tStackNode*> lefts{n->firstSibLink.leftNode};
      for (const tSiblingLink* l = n->otherSibLinks; l; l = l->next) lefts.push_back(l->leftNode);
      s += "-(";
      // The work list is a stack, so the closing bracket goes in first and the branches follow
      // from last to first. They come out in link order with the bracket at the end.
      work.push_back({nullptr, ")"});
      for (size_t j = lefts.size(); j-- > 0;) {
        work.push_back({lefts[j], nullptr});
        if (j > 0) work.push_back({nullptr, "|"});
      }
    }
    s += ")";
  }
  return s;
}

// ---------------------------------------------------------------- path queue

void Engine::initPath(tPath* p, int startState, int prodIndex) {
  int len = Pt::getProdInfo_rhsLen(tables, prodIndex);
  xassert(len >= 0);
  p->startState = startState;
  p->prodIndex = prodIndex;
  p->startColumn = 0;
  p->leftEdge = nullptr;
  p->next = nullptr;
  // The helper makes room for index len itself, so a length of 10 grows 10 slots to 20. Slots from
  // len on may still hold links of an earlier use and must not be read.
  Arraystack::ensureIndexDoubler(p->links, size_t(len), static_cast<tSiblingLink*>(nullptr));
  Arraystack::ensureIndexDoubler(p->symbols, size_t(len), 0);
}

// Reductions that start further right, and so cover less input, go first: a left edge at column 4
// precedes one at column 2. On equal columns the lower nonterminal ordinal wins. This lets
// alternatives for a short span merge before a longer reduction uses their value.
bool Engine::goesBefore(const tPath* a, const tPath* b) const {
  if (a->startColumn != b->startColumn) return a->startColumn > b->startColumn;
  int oa = Pt::getNontermOrdinal(tables, Pt::getProdInfo_lhsIndex(tables, a->prodIndex));
  int ob = Pt::getNontermOrdinal(tables, Pt::getProdInfo_lhsIndex(tables, b->prodIndex));
  return oa < ob;
}

void Engine::insertPathCopy(const tPath* proto, tStackNode* leftEdge) {
  int len = Pt::getProdInfo_rhsLen(tables, proto->prodIndex);
  tPath* p = newPath();
  initPath(p, proto->startState, proto->prodIndex);
  p->startColumn = leftEdge->column;
  p->leftEdge = leftEdge;
  // A copy is needed because the walk goes on overwriting proto's slots for the next alternative.
  std::copy_n(proto->links.begin(), len, p->links.begin());
  std::copy_n(proto->symbols.begin(), len, p->symbols.begin());
  tPath*& head = pathQueue.top;
  if (!head || goesBefore(p, head)) {
    p->next = head;
    head = p;
    return;
  }
  // Steps past paths of equal rank as well, so ties are reduced in the order they were queued.
  tPath* prev = head;
  while (prev->next && !goesBefore(p, prev->next)) prev = prev->next;
  p->next = prev->next;
  prev->next = p;
}

tPath* Engine::dequeue() {
  tPath* p = pathQueue.top;
  xassert(p != nullptr);
  pathQueue.top = p->next;
  p->next = nullptr;
  return p;
}

// ---------------------------------------------------------------- worklist

int Engine::rwlEnqueueReductions(tStackNode* p, int32_t code, tSiblingLink* required) {
  xassert(checkLocalInvariants(p));
  if (Pt::isShiftAction(tables, code)) return 1;
  if (Pt::isReduceAction(code)) {
    int prod = Pt::decodeReduce(code);
    int len = Pt::getProdInfo_rhsLen(tables, prod);
    xassert(len >= 0);
    tPath* proto = newPath();
    initPath(proto, p->state, prod);
    rwlRecursiveEnqueue(proto, len, p, required);
    deletePath(proto);
    return 1;
  }
  if (Pt::isErrorAction(code)) return 0;
  int start = Pt::decodeAmbigAction(tables, code);
  // The entry at start is the count k, and the k action codes follow it. With k = 2 they are at
  // start + 1 and start + 2.
  int k = Pt::getAmbigEntry(tables, start);
  for (int i = 1; i <= k; ++i) {
    int32_t c = Pt::getAmbigEntry(tables, start + i);
    // A conflict list holds shifts and reductions only.
    xassert(c <= tables.stateCount);
    rwlEnqueueReductions(p, c, required);
  }
  return k;
}

void Engine::rwlRecursiveEnqueue(tPath* proto, int pops, tStackNode* n,
                                     tSiblingLink* required) {
  if (pops == 0) {
    // required turns null once the path has crossed that link. If it is still set here, the path
    // avoids the new link and was considered before, so queuing it would reduce it twice. An empty
    // production crosses no link and is dropped in the same way.
    if (!required) insertPathCopy(proto, n);
    return;
  }
  if (hasZeroSiblings(n)) return;
  rwlCollectPathLink(proto, pops - 1, n, &n->firstSibLink, required);
  for (tSiblingLink* l = n->otherSibLinks; l; l = l->next)
    rwlCollectPathLink(proto, pops - 1, n, l, required);
}

void Engine::rwlCollectPathLink(tPath* proto, int pops, tStackNode* n, tSiblingLink* link,
                                    tSiblingLink* required) {
  // The walk goes down from the top, so the slots fill from the right: for three symbols the top's
  // link goes to index 2 and the lowest to index 0.
  proto->links[pops] = link;
  proto->symbols[pops] = getNodeSymbol(n);
  rwlRecursiveEnqueue(proto, pops, link->leftNode, link == required ? nullptr : required);
}

void Engine::rwlProcessWorklist() {
  while (queueIsNotEmpty()) {
    tPath* path = dequeue();
    int prod = path->prodIndex;
    int len = Pt::getProdInfo_rhsLen(tables, prod);
    int lhs = Pt::getProdInfo_lhsIndex(tables, prod);
    for (int i = len - 1; i >= 0; --i) {
      tSiblingLink* l = path->links[i];
      // The action receives the original value and the link keeps a duplicate, since other queued
      // paths may use the same link and decRefCt later gives its value back.
      sval_t dup = duplicateSemanticValue(path->symbols[i], l->sval);
      reduceArgs[i] = l->sval;
      l->sval = dup;
    }
    sval_t v = userAct.reductionAction(prod, reduceArgs.data());
    // A value that is not kept ends just this reduction; other branches go on.
    if (userAct.keepNontermValue(lhs, v)) {
      tSiblingLink* newLink = rwlShiftNonterminal(path->leftEdge, lhs, v);
      // Null means that the value went into an existing link or that a new top was made, whose
      // reductions rwlShiftNonterminal has already queued.
      if (newLink) {
        // Only reductions through the new link are new.
        for (int i = 0; i < topmostParsers.length(); ++i) {
          tStackNode* t = topmostParsers[i];
          rwlEnqueueReductions(t, actionFor(t), newLink);
        }
      }
    }
    deletePath(path);
  }
}

// Pushes v over left. If the goto state is already a top linked to left, both values cover the
// same span and are merged. If it is a top without that link, it gains one, which is returned
// because existing tops may now have new paths through it. Otherwise a new top is made.
tSiblingLink* Engine::rwlShiftNonterminal(tStackNode* left, int lhs, sval_t v) {
  int s = gotoOrFail(left->state, lhs, v);
  if (tStackNode* r = findTopmostParser(s)) {
    if (tSiblingLink* l = getLinkTo(r, left)) {
      // A top with no action on this token is about to die, so the alternatives are not merged:
      // the first stays in the link and v is given back.
      if (canMakeProgress(r))
        l->sval = userAct.mergeAlternativeParses(lhs, l->sval, v);
      else
        deallocateSemanticValue(getNodeSymbol(r), v);
      return nullptr;
    }
    tSiblingLink* l = addSiblingLink(r, left, v);
    // One reference is the top list's own; more mean that other nodes stand on r.
    if (r->refCt > 1) {
      // Tops that sit on r lose their linear stack below.
      for (int pass = 0;; ++pass) {
        // Tops can stand on one another in any list order. If A stands on B, B on r, and A is
        // listed first, pass one corrects B, pass two A, and pass three finds nothing to change.
        xassert(pass < 1000);
        bool changed = false;
        for (int i = 0; i < topmostParsers.length(); ++i) {
          tStackNode* t = topmostParsers[i];
          int d = computeDeterminDepth(t);
          if (d != t->determinDepth) {
            t->determinDepth = d;
            changed = true;
          }
        }
        if (!changed) break;
      }
    }
    return l;
  }
  tStackNode* r = makeStackNode(s);
  addSiblingLink(r, left, v);
  addTopmostParser(r);
  // Every path from a new top is new, so no link is required.
  rwlEnqueueReductions(r, actionFor(r), nullptr);
  return nullptr;
}

void Engine::rwlShiftTerminals() {
  // Raised before any node is made, so that the nodes holding this token get the new column.
  nodeColumn += 1;
  xassert(prevTopmost.isEmpty());
  // Leaves topmostParsers empty, so findTopmostParser below finds just nodes made for this token
  // and not an old top of the same state.
  prevTopmost.swapWith(topmostParsers);
  int t = lex().tokType;
  tSiblingLink* prev = nullptr;
  while (prevTopmost.isNotEmpty()) {
    tStackNode* left = prevTopmost.pop();
    xassert(left->refCt > 0);
    int32_t code = actionFor(left);
    int target = -1;
    if (Pt::isShiftAction(tables, code)) {
      target = Pt::decodeShift(code);
    } else if (code > tables.stateCount) {
      int start = Pt::decodeAmbigAction(tables, code);
      int k = Pt::getAmbigEntry(tables, start);
      // An LR state has at most one shift per token, so no later entry replaces the target found.
      for (int i = 1; i <= k; ++i) {
        int32_t c = Pt::getAmbigEntry(tables, start + i);
        if (Pt::isShiftAction(tables, c)) target = Pt::decodeShift(c);
      }
    }
    if (target >= 0) {
      tStackNode* r = findTopmostParser(target);
      if (!r) {
        r = makeStackNode(target);
        addTopmostParser(r);
      }
      // The first shift takes the lexer's value. Each later one duplicates the value of the link
      // made before it, so that every link owns its own.
      sval_t v = prev ? userAct.duplicateTerminalValue(t, prev->sval) : lex().getSval();
      prev = addSiblingLink(r, left, v);
      // Nothing can stand on a freshly shifted node yet, so the top list holds its sole reference.
      xassert(r->refCt == 1);
    }
    // Comes after the linking: a left that was shifted from survives through its new link, while
    // one without a shift is freed here with the part of its stack that no other branch shares.
    decRefCt(left);
  }
}

bool Engine::nondeterministicParseToken() {
  int lastToDie = -1;
  for (int i = 0; i < topmostParsers.length(); ++i) {
    tStackNode* p = topmostParsers[i];
    if (rwlEnqueueReductions(p, actionFor(p), nullptr) == 0) lastToDie = p->state;
  }
  // Reductions must be finished before the shift, which replaces the tops they start from and add
  // to.
  rwlProcessWorklist();
  rwlShiftTerminals();
  if (topmostParsers.isEmpty()) {
    printParseErrorMessage(lastToDie);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- parse loop

bool Engine::cleanupAfterParse(sval_t& result) {
  if (topmostParsers.length() != 1) {
    out(fmt::sprintf("parsing finished with %d active parsers!\n", topmostParsers.length()));
      return false;
  }
  int len = Pt::getProdInfo_rhsLen(tables, tables.finalProd);
  xassert(len >= 0 && len <= cMAX_RHSLEN);
  tStackNode* n = topmostParsers[0];
  for (int i = len - 1; i >= 0; --i) {
    // Walks down from the top, so the last symbol is taken first. grabTopSval asserts a single
    // link, so a fork within the final production fails here.
    fastArgs_[i] = grabTopSval(n);
    n = n->firstSibLink.leftNode;
  }
  result = userAct.reductionAction(tables.finalProd, fastArgs_.data());
  decParserList(topmostParsers);
  // decParserList leaves its pointers in the list, and they now lead to freed nodes.
  topmostParsers.clear();
  return true;
}

bool Engine::parse(sval_t& result) {
  Lexerint::tLexerInt& lx = lex();
  // Gives back stacks left by an earlier parse that failed or was stopped, so an engine can be
  // used again.
  releaseAll();
  // Paths left queued by a parse that a user action stopped go back to the pool.
  while (pathQueue.top) deletePath(dequeue());
  nodeColumn = 0;
  tStackNode* first = makeStackNode(tables.startState);
  addTopmostParser(first);
  const Pt::table_view tv(tables);
  // The reduction callback called directly where it is a plain function,
  // as generated grammars give it: one indirect call per reduction instead
  // of two.
  using reduce_ptr = sval_t (*)(int, sval_t*);
  // target returns null unless the stored callable has exactly this pointer type. A lambda, for
  // instance, is called through userAct.reductionAction instead.
  const reduce_ptr* direct = userAct.reductionAction.target<reduce_ptr>();
  const reduce_ptr reduceFn = direct ? *direct : nullptr;
  sval_t* const args = fastArgs_.data();
  for (;;) {
    int tok = lx.tokType;
    if (topmostParsers.length() == 1) {
      // The deterministic fast path: its top stays in p, and the top list
      // is kept up to date for the callbacks.
      tStackNode* p = topmostParsers[0];
      xassert(p->refCt == 1);
      for (;;) {
        int32_t code = tv.action(p->state, tok);
        if (Pt::isReduceAction(code)) {
          int prod = Pt::decodeReduce(code);
          int len = tv.rhsLen(prod);
          // Checked before anything is popped, so the worklist finds the stack intact. Over a
          // forked node of depth 0 the next two nodes have 1 and 2: from the upper one a
          // production of length 2 is reduced here, while length 3 breaks out.
          if (len < 0 || len > p->determinDepth) break;
          int lhs = tv.lhsIndex(prod);
          // Pop the right-hand side, reusing the nodes. Within determinDepth
          // each has one link, and one reference, from the node above or
          // from the top list.
          tStackNode* n = p;
          for (int i = len - 1; i >= 0; --i) {
            tSiblingLink& l = n->firstSibLink;
            // The value moves out without a duplicate, as no other branch holds this node. Neither
            // it nor the node's reference is released on the way.
            args[i] = l.sval;
            tStackNode* below = l.leftNode;
            l.leftNode = nullptr;
            freeNode(n);
            n = below;
          }
          // Set before the action runs: if it throws, the list must name a live node for
          // releaseAll and not the popped top. n takes over the top list's reference.
          topmostParsers[0] = n;
          sval_t v = reduceFn ? reduceFn(prod, args) : userAct.reductionAction(prod, args);
          int32_t g = tv.gotoEntry(n->state, lhs);
          if (tv.isMissingGoto(g)) [[unlikely]]
            missingGoto(lhs, v);
          int s = Pt::decodeGoto(g);
          // There is no other branch to go on with here, so a refused value fails the whole parse,
          // unlike in rwlProcessWorklist.
          if (!userAct.keepNontermValue(lhs, v)) {
            printParseErrorMessage(s);
            return false;
          }
          topmostParsers[0] = p = pushNode(s, n, v);
        } else if (tv.isShift(code)) {
          nodeColumn += 1;
          // The value must be read before getToken moves the lexer on.
          topmostParsers[0] = p = pushNode(Pt::decodeShift(code), p, lx.getSval());
          if (tok == 0) return cleanupAfterParse(result);
          lx.getToken();
          tok = lx.tokType;
        } else {
          // An error or a conflict code. The stack is unchanged, and nondeterministicParseToken
          // takes up the same token and reports the error if no top survives.
          break;
        }
      }
    }
    // Consumes exactly one token on success; if a single top remains, the next round returns to
    // the fast path.
    if (!nondeterministicParseToken()) return false;
    if (tok == 0) break;
    lx.getToken();
  }
  return cleanupAfterParse(result);
}

bool glrParse(tGlrParser& g, Lexerint::tLexerInt& lexer, sval_t& result) {
  // Every tGlrParser is an Engine: makeGLR is the only way to make one.
  auto& e = static_cast<Engine&>(g);
  // The lexer must already stand on its first token, because parse reads tokType before it calls
  // getToken. result is written just when the parse succeeds.
  e.lexer = &lexer;
  bool ok = e.parse(result);
  e.lexer.reset();
  return ok;
}

}  // namespace Glr
