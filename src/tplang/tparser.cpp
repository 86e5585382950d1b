/*
 * Turns installer source into syntax trees by running a table-driven parser over tokens that the
 * lexer class hands out one at a time. two_stage drives the work: fast_entry runs fast_parse
 * first, and an Exn from it makes glr_entry parse the same source again from the start. Both
 * routes share one set of tables and the reductions in Tpgrammar, and kind_of unwraps the typed
 * result. The global Tpg::stage tells the reductions which stage is running, so the scope structs
 * must surround each parse. Semantic values are owned handles: at any moment the lexer, the parser
 * stack or a reduction holds each one.
 */
#include "tplang/tparser.hpp"

#include <array>
#include <cstdio>
#include <vector>

#include <fmt/printf.h>

#include "core/console.hpp"
#include "core/util.hpp"
#include "tplang/glr/glr.hpp"
#include "tpgrammar_glr.hpp"
#include "tplang/tpgrammar_support.hpp"
#include "tplang/tphelp.hpp"

// The lexer numbers its tokens as the grammar numbers its terminals.
namespace {
constexpr bool same(int lexer_kind, int terminal) { return lexer_kind == terminal; }
}  // namespace
// fast_parse indexes the action table directly with the lexer's token kind, so a number that
// differed would silently select another terminal's column. These assertions turn such a drift
// into a build error.
static_assert(same(Tlexer::EOF_, Tpgrammar::T_EOF) && same(Tlexer::SOUND, Tpgrammar::T_SOUND) &&
              same(Tlexer::STRING, Tpgrammar::T_STRING) && same(Tlexer::INLINED_FILE, Tpgrammar::T_INLINED_FILE) &&
              same(Tlexer::STRING_REF, Tpgrammar::T_STRING_REF) && same(Tlexer::TRANS_REF, Tpgrammar::T_TRANS_REF) &&
              same(Tlexer::FORCED_STRING_REF, Tpgrammar::T_FORCED_STRING_REF) &&
              same(Tlexer::START_FROM_TP, Tpgrammar::T_START_FROM_TP) &&
              same(Tlexer::START_FROM_TPA, Tpgrammar::T_START_FROM_TPA) &&
              same(Tlexer::START_FROM_TPP, Tpgrammar::T_START_FROM_TPP));
// Each TP_TOKEN entry in tokens.def expands to an assertion of its own, so a keyword whose two
// numbers disagree stops the build with its name in the message.
#define TP_TOKEN(name) static_assert(same(Tlexer::K_##name, Tpgrammar::T_##name));
#include "tplang/tokens.def"
#undef TP_TOKEN

namespace Trealparser {

using Useract::sval_t;

// The expansion works on a local copy of the generated tables, and the static makes it happen
// once. Callers may keep the reference, as the stacks struct in fast_parse does.
const Parsetables::parse_tables& tables() {
  static const Parsetables::parse_tables t = [] {
    Parsetables::parse_tables x = Tpgrammar::tables();
    Parsetables::build_table(x);
    return x;
  }();
  return t;
}

namespace {
// Prints the context's position at the moment of the merge, which is how far reading has got, not
// where the ambiguous text begins.
void ambiguity_at(const char* what) {
  const Util::parse_context& c = Util::the_context();
  Util::log_and_print("WARNING: possible ambiguity (merge %s) at %s.%d.%d:\n", what, c.file, c.line, c.col);
}
}  // namespace

void merge_Tp_Action_List_Rev() { ambiguity_at("Tp_Action_List"); }
void merge_String_Lse_List_Rev() { ambiguity_at("String_Lse_List_Rev"); }

// Treats the context's column as one past the current lexeme: with column 20 and a lexeme of 5
// characters it prints 15-19. Without a lexbuf the near text is empty and the length 0. Both
// readings are printed back as source text so the user can see where parentheses belong.
void merge_Patch_Exp(const Tp::tp_pe& first, const Tp::tp_pe& second) {
  const Util::parse_context& c = Util::the_context();
  std::string near = c.lexbuf ? std::string(c.lexbuf->lexeme()) : std::string();
  int len = static_cast<int>(near.size());
  Util::log_and_print("\n[%s] Patch_Exp ambiguity at line %d column %d-%d\nNear Text: %s\n", c.file, c.line,
                      c.col - len, c.col - 1, near);
  Util::log_and_print(
      "I can't decide which interpretation is correct:\n\"%s\"\nor\n\"%s\"\nPlease add parenthesis to your code "
      "to ensure correct interpretation.\n\n",
      Tphelp::pe_to_str(first), Tphelp::pe_to_str(second));
}

sval_t mergeAlternativeParsesFunc(int nonterm, sval_t first, sval_t second) {
  switch (nonterm) {
    case Tpgrammar::N_Tp_Action_List_Rev:
      merge_Tp_Action_List_Rev();
      break;
    case Tpgrammar::N_String_Lse_List_Rev:
      merge_String_Lse_List_Rev();
      break;
    case Tpgrammar::N_Patch_Exp:
      // The values are only peeked at here, because the first is still returned and the second
      // still released below.
      merge_Patch_Exp(Tpgrammar::yyglr::peek<Tp::tp_pe>(first), Tpgrammar::yyglr::peek<Tp::tp_pe>(second));
      break;
    default:
      Console::print(fmt::sprintf("WARNING: no action to merge nonterm %s\n", tables().nontermNames.at(nonterm)));
      break;
  }
  // Must stay after the switch: merge_Patch_Exp prints the second reading, which is given up here.
  Tpgrammar::release_nonterm(nonterm, second);
  return first;
}

int reclassifyTokenFunc(int kind, sval_t) { return kind; }

// Takes the grammar's own actions and replaces just the merge handler, so reductions are the same
// in both stages.
const Useract::tUserActions& user_actions() {
  static const Useract::tUserActions u = [] {
    Useract::tUserActions x = Tpgrammar::user_actions();
    x.mergeAlternativeParses = mergeAlternativeParsesFunc;
    return x;
  }();
  return u;
}

}  // namespace Trealparser

namespace Tparser {

using Useract::sval_t;

// Also runs with sval 0, after a shift or for a token that carries no value, so the release has to
// accept 0 for any kind.
lexer::~lexer() {
  // A token the parser never shifted still owns its value.
  Tpgrammar::release_terminal(tokType, sval);
}

namespace {
// With no context pushed there is no file or line to record, so an empty site is returned before
// the_context() is asked for one.
Tp::site here() {
  if (Util::contexts.context_stack.empty()) return {};
  const Util::parse_context& c = Util::the_context();
  return {Tp::intern_file(c.file), c.line};
}
}  // namespace

void lexer::getToken() {
  // The parser has taken the previous token's value; a lexing error below
  // must not leave it here to be released twice.
  sval = 0;
  Tlexer::token t = Tlexer::initial(*lexbuf_, fast_);
  // Set only after the lexer has returned. If it throws, the previous kind stays in place beside a
  // zero sval.
  tokType = t.kind;
  switch (t.kind) {
    case Tlexer::STRING: sval = Tpgrammar::sval_STRING(std::move(t.text)); break;
    case Tlexer::SOUND: sval = Tpgrammar::sval_SOUND(std::move(t.text)); break;
    case Tlexer::INLINED_FILE:
      sval = Tpgrammar::sval_INLINED_FILE({std::move(t.name), std::move(t.text)});
      break;
    case Tlexer::STRING_REF: sval = Tpgrammar::sval_STRING_REF(t.num); break;
    case Tlexer::TRANS_REF: sval = Tpgrammar::sval_TRANS_REF(t.num); break;
    case Tlexer::FORCED_STRING_REF: sval = Tpgrammar::sval_FORCED_STRING_REF(t.num); break;
    // Inclusions and calls keep where they stand, for the messages of the
    // nesting limits.
    case Tlexer::K_INCLUDE: sval = Tpgrammar::sval_INCLUDE(here()); break;
    case Tlexer::K_REINCLUDE: sval = Tpgrammar::sval_REINCLUDE(here()); break;
    case Tlexer::K_PATCH_INCLUDE: sval = Tpgrammar::sval_PATCH_INCLUDE(here()); break;
    case Tlexer::K_PATCH_REINCLUDE: sval = Tpgrammar::sval_PATCH_REINCLUDE(here()); break;
    case Tlexer::K_LAUNCH_ACTION_MACRO: sval = Tpgrammar::sval_LAUNCH_ACTION_MACRO(here()); break;
    case Tlexer::K_LAUNCH_ACTION_FUNCTION: sval = Tpgrammar::sval_LAUNCH_ACTION_FUNCTION(here()); break;
    case Tlexer::K_LAUNCH_PATCH_MACRO: sval = Tpgrammar::sval_LAUNCH_PATCH_MACRO(here()); break;
    case Tlexer::K_LAUNCH_PATCH_FUNCTION: sval = Tpgrammar::sval_LAUNCH_PATCH_FUNCTION(here()); break;
    case Tlexer::K_COMPILE: sval = Tpgrammar::sval_COMPILE(here()); break;
    // All other tokens are fully described by their kind and carry no value to release.
    default: sval = 0; break;
  }
}

Tp::tp_parse_result parse(int start, Util::lexbuf& buf) {
  const Parsetables::parse_tables& t = Trealparser::tables();
  lexer lx(buf);
  // The start token acts as the first token of the input and selects which kind of file the shared
  // grammar accepts.
  lx.set_tok(start);
  std::unique_ptr<Glr::tGlrParser> g = Glr::makeGLR(t, Trealparser::user_actions());
  g->reportErrors = Util::contexts.report_errors;
  sval_t result = 0;
  if (!Glr::glrParse(*g, lx, result)) Util::parse_error("GLR parse error");
  return Tpgrammar::result(result);
}

namespace {

// K is the position in the result variant: 0 for a whole TP file, 1 for a list of actions, 2 for a
// list of patches. Checking the index first makes a mismatch a Failure rather than
// std::bad_variant_access.
template <size_t K, class R>
R kind_of(Tp::tp_parse_result r) {
  if (r.index() != K) throw Failure("Elkhound internal");
  return std::move(std::get<K>(r));
}

// The deterministic driver of the fast stage: the GLR tables with the shift
// taken in a conflicting cell. Values left on the stack by a failure are
// released through the symbol that entered their state.
Tp::tp_parse_result fast_parse(int start, Util::lexbuf& buf) {
  namespace Pt = Parsetables;
  const Pt::parse_tables& t = Trealparser::tables();
  lexer lx(buf, true);
  lx.set_tok(start);
  // The two vectors run in parallel: values[i] came with the symbol that led into states[i]. Entry
  // 0 is the start state with a dummy value, which is why the destructor begins at 1.
  struct stacks {
    std::vector<int> states;
    std::vector<sval_t> values;
    const Pt::parse_tables& t;
    ~stacks() {
      for (size_t i = 1; i < states.size(); ++i) {
        int sym = t.stateEntrySymbol[static_cast<size_t>(states[i])];
        if (Pt::symIsTerm(sym)) Tpgrammar::release_terminal(Pt::symAsTerm(sym), values[i]);
        else if (Pt::symIsNonterm(sym)) Tpgrammar::release_nonterm(Pt::symAsNonterm(sym), values[i]);
      }
    }
  } st{{t.startState}, {0}, t};
  st.states.reserve(256);
  st.values.reserve(256);
  // Holds the right-hand side of one production, so no production may be longer than 32 symbols.
  std::array<sval_t, 32> args{};
  // Pops one right-hand side and runs its action. With 5 entries and a length of 2, base is 3,
  // entries 3 and 4 become args[0] and args[1], and 3 entries remain. An empty production pops
  // nothing.
  auto reduce = [&](int p) {
    size_t len = static_cast<size_t>(t.rhsLen[static_cast<size_t>(p)]);
    size_t base = st.values.size() - len;
    std::copy_n(st.values.begin() + static_cast<long>(base), len, args.begin());
    // Popping comes before the action is called. If the action throws, the stacks destructor would
    // otherwise release the same values again.
    st.values.resize(base);
    st.states.resize(base);
    // From here the values belong to the reduction.
    return Tpgrammar::reduce(p, args.data());
  };
  for (;;) {
    int state = st.states.back();
    // The table is stored row by row: with rows of 300, state 2 and token 5 read cell 605.
    int32_t code = t.actionTable[static_cast<size_t>(state) * static_cast<size_t>(t.actionRowLen) +
                                 static_cast<size_t>(lx.tokType)];
    // A code above stateCount refers to a list of competing actions. The +1 steps over the list's
    // leading element to its first action, so taking the shift depends on the list naming it
    // first.
    if (code > t.stateCount) code = t.ambigLists[static_cast<size_t>(Pt::decodeAmbigAction(t, code)) + 1];
    if (Pt::isShiftAction(t, code)) {
      int tok = lx.tokType;
      st.states.push_back(Pt::decodeShift(code));
      st.values.push_back(lx.sval);
      // The stack owns the value now; clearing it keeps the lexer's destructor from releasing it
      // too.
      lx.sval = 0;
      // Kind 0 ends the input. Once it is shifted the final production is reduced and no further
      // token is read.
      if (tok == 0) return Tpgrammar::result(reduce(t.finalProd));
      lx.getToken();
    } else if (Pt::isReduceAction(code)) {
      int p = Pt::decodeReduce(code);
      sval_t v = reduce(p);
      int lhs = t.lhsIndex[static_cast<size_t>(p)];
      // Must follow the reduction, because the state uncovered by the pop chooses the row. The
      // lookahead token is untouched and is examined again in the next round.
      int32_t g = t.gotoTable[static_cast<size_t>(st.states.back()) * static_cast<size_t>(t.gotoRowLen) +
                              static_cast<size_t>(lhs)];
      st.states.push_back(g);
      st.values.push_back(v);
    } else {
      throw Failure("parse error");
    }
  }
}

// Marks the fast stage and keeps its effects in `pending`.
struct fast_stage_scope {
  // Initialised before the constructor body changes the stage, so the destructor restores the
  // outer stage, also when an exception unwinds a nested parse.
  Tpg::Stage saved = Tpg::stage;
  explicit fast_stage_scope(std::vector<std::function<void()>>& pending) {
    Tpg::stage.fast = true;
    Tpg::stage.pending = &pending;
  }
  ~fast_stage_scope() { Tpg::stage = saved; }
  fast_stage_scope(const fast_stage_scope&) = delete;
  fast_stage_scope& operator=(const fast_stage_scope&) = delete;
};

// Marks the GLR stage (also when it runs inside a fast one, for a file that
// a reduction parses).
struct glr_stage_scope {
  Tpg::Stage saved = Tpg::stage;
  glr_stage_scope() { Tpg::stage = Tpg::Stage{}; }
  ~glr_stage_scope() { Tpg::stage = saved; }
  glr_stage_scope(const glr_stage_scope&) = delete;
  glr_stage_scope& operator=(const glr_stage_scope&) = delete;
};

template <size_t K, class R>
R fast_entry(int start, Util::lexbuf& b, bool* self_contained = nullptr) {
  std::vector<std::function<void()>> pending;
  R r;
  {
    // The inner block ends this scope before the pending effects run, so they see the caller's
    // stage. If the parse throws, the queue is destroyed and nothing in it happens.
    fast_stage_scope scope(pending);
    r = kind_of<K, R>(fast_parse(start, b));
  }
  if (self_contained) *self_contained = pending.empty();
  // Only a parse that succeeded changes anything outside its tree.
  for (auto& f : pending) f();
  return r;
}

template <size_t K, class R>
R glr_entry(int start, Util::lexbuf& b) {
  glr_stage_scope scope;
  return kind_of<K, R>(parse(start, b));
}

// The first attempt sits wholly inside the try, so any Exn leaving parse_file, not just a syntax
// error, leads to the second. An error from the second attempt reaches the caller.
template <size_t K, class R>
R two_stage(const Util::Source& source, const std::string& timer, int start, bool* self_contained = nullptr) {
  if (self_contained) *self_contained = false;
  try {
    return Util::parse_file(false, source, timer,
                            [&](Util::lexbuf& b) { return fast_entry<K, R>(start, b, self_contained); });
  } catch (const Exn&) {
    // Any failure of the fast stage sends the source to the GLR stage.
  }
  // The GLR stage may warn, and applies what it meets at once.
  if (self_contained) *self_contained = false;
  return Util::parse_file(true, source, timer, [&](Util::lexbuf& b) { return glr_entry<K, R>(start, b); });
}

}  // namespace

// The variant index and the start token must be changed together, here and in the wrappers below;
// a mismatched pair ends in kind_of's failure.
Tp::tp_file tp_file(Util::lexbuf& buf) { return glr_entry<0, Tp::tp_file>(Tlexer::START_FROM_TP, buf); }
Tp::list<Tp::tp_action> tpa_file(Util::lexbuf& buf) {
  return glr_entry<1, Tp::list<Tp::tp_action>>(Tlexer::START_FROM_TPA, buf);
}
Tp::list<Tp::tp_patch> tpp_file(Util::lexbuf& buf) {
  return glr_entry<2, Tp::list<Tp::tp_patch>>(Tlexer::START_FROM_TPP, buf);
}

Tp::tp_file parse_tp2_file(const Util::Source& source) {
  return two_stage<0, Tp::tp_file>(source, "Parsing TP2 files", Tlexer::START_FROM_TP);
}
Tp::tp_file parse_tp2_file(const Util::Source& source, bool& self_contained) {
  return two_stage<0, Tp::tp_file>(source, "Parsing TP2 files", Tlexer::START_FROM_TP, &self_contained);
}
Tp::list<Tp::tp_action> parse_tpa_file(const Util::Source& source) {
  return two_stage<1, Tp::list<Tp::tp_action>>(source, "Parsing TPA files", Tlexer::START_FROM_TPA);
}
Tp::list<Tp::tp_patch> parse_tpp_file(const Util::Source& source) {
  return two_stage<2, Tp::list<Tp::tp_patch>>(source, "Parsing TPP files", Tlexer::START_FROM_TPP);
}

}  // namespace Tparser

namespace Toldparser {

// These entries have no GLR attempt behind them, so a failure goes straight to the caller. On
// success the queued effects have already run.
Tp::tp_file tp_file(Util::lexbuf& buf) { return Tparser::fast_entry<0, Tp::tp_file>(Tlexer::START_FROM_TP, buf); }
Tp::list<Tp::tp_action> tph_file(Util::lexbuf& buf) {
  return Tparser::fast_entry<1, Tp::list<Tp::tp_action>>(Tlexer::START_FROM_TPA, buf);
}
Tp::list<Tp::tp_patch> tpp_file(Util::lexbuf& buf) {
  return Tparser::fast_entry<2, Tp::list<Tp::tp_patch>>(Tlexer::START_FROM_TPP, buf);
}

}  // namespace Toldparser
