// The parse-table record a generated grammar module supplies to the GLR
// engine, and the lookups on it. The generator (tools/lrgen) emits, for a
// grammar with the GLR back end, a function returning a filled record whose
// encoded tables are expanded once by Parsetables::build_table.
//
// Conventions the tables follow:
// - Terminal 0 is end of input. The final production `finalProd` is the
//   augmented start production (start symbol, then end of input); the parse
//   is complete when end of input has been shifted, and the engine then runs
//   the final production's reduction over the values on the stack.
// - Both stored tables are full: stateCount x actionRowLen action entries and
//   stateCount x gotoRowLen goto entries, as int32 little-endian, row-major.
// - Action codes (n = stateCount): 0 error; 1..n shift to state code-1;
//   negative: reduce by production -code-1; above n: conflict, a list at
//   ambigLists[code-n-1] holding a count k then k shift or reduce codes.
// - Goto codes: the target state; cNO_GOTO (65535) when there is none.
// - Symbol identifiers: 0 none; terminal t -> t+1; nonterminal A -> -(A+1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/exn.hpp"

namespace Parsetables {

struct parse_tables {
  int termCount = 0;
  int nontermCount = 0;
  int prodCount = 0;
  int stateCount = 0;
  int actionRowLen = 0;            // == termCount
  std::string encodedActions;      // int32 LE, row-major (state, terminal)
  std::vector<int32_t> actionTable;
  int gotoRowLen = 0;              // == nontermCount
  std::string encodedGotos;        // int32 LE, row-major (state, nonterminal)
  std::vector<int32_t> gotoTable;
  std::vector<int32_t> rhsLen;     // per production
  std::vector<int32_t> lhsIndex;   // per production
  std::vector<int32_t> stateEntrySymbol;  // per state
  int ambigListLen = 0;
  std::vector<int32_t> ambigLists;
  std::vector<int32_t> nontermOrdinal;    // per nonterminal
  int startState = 0;
  int finalProd = 0;
  // Names for diagnostics: terminals by index, nonterminals by index.
  std::vector<std::string> termNames;
  std::vector<std::string> nontermNames;
};

constexpr int32_t cNO_GOTO = 0xffff;

// Reads `bytes` as consecutive int32 LE into `arr` (whose length is fixed by
// the caller). Failures: "build_table internal 1" (odd byte length),
// "build_table internal 2" (bytes left after the last whole integer),
// "build_table internal 3" (count differs from the array's length).
void build_table(std::string_view bytes, std::vector<int32_t>& arr);

// Expands encodedActions into actionTable (stateCount x actionRowLen, filled
// with 0 first) and encodedGotos into gotoTable (stateCount x gotoRowLen,
// filled with cNO_GOTO first). Also checks that the per-production, per-state
// and per-nonterminal arrays have the sizes the counts give.
parse_tables& build_table(parse_tables& tables);

[[noreturn, gnu::cold]] void index_error();

inline int32_t getActionEntry(const parse_tables& t, int state, int terminal) {
  size_t i = size_t(state) * size_t(t.actionRowLen) + size_t(terminal);
  if (state < 0 || terminal < 0 || terminal >= t.actionRowLen || i >= t.actionTable.size())
    index_error();
  return t.actionTable[i];
}
inline bool isShiftAction(const parse_tables& t, int32_t code) {
  return code > 0 && code <= t.stateCount;
}
inline int decodeShift(int32_t code) { return code - 1; }
inline bool isReduceAction(int32_t code) { return code < 0; }
inline int decodeReduce(int32_t code) { return -(code + 1); }
inline bool isErrorAction(int32_t code) { return code == 0; }
inline int decodeAmbigAction(const parse_tables& t, int32_t code) {
  return code - t.stateCount - 1;
}

inline int32_t getGotoEntry(const parse_tables& t, int state, int nonterminal) {
  size_t i = size_t(state) * size_t(t.gotoRowLen) + size_t(nonterminal);
  if (state < 0 || nonterminal < 0 || nonterminal >= t.gotoRowLen || i >= t.gotoTable.size())
    index_error();
  return t.gotoTable[i];
}
inline int decodeGoto(int32_t code) { return code; }
// A goto code that names no state of the tables (cNO_GOTO or out of range).
inline bool isMissingGoto(const parse_tables& t, int32_t code) {
  return code < 0 || code >= t.stateCount;
}

inline int getProdInfo_rhsLen(const parse_tables& t, int prod) {
  if (prod < 0 || size_t(prod) >= t.rhsLen.size()) index_error();
  return t.rhsLen[prod];
}
inline int getProdInfo_lhsIndex(const parse_tables& t, int prod) {
  if (prod < 0 || size_t(prod) >= t.lhsIndex.size()) index_error();
  return t.lhsIndex[prod];
}
inline int getNontermOrdinal(const parse_tables& t, int nonterminal) {
  if (nonterminal < 0 || size_t(nonterminal) >= t.nontermOrdinal.size()) index_error();
  return t.nontermOrdinal[nonterminal];
}
inline int getStateEntrySymbol(const parse_tables& t, int state) {
  if (state < 0 || size_t(state) >= t.stateEntrySymbol.size()) index_error();
  return t.stateEntrySymbol[state];
}
inline int getAmbigEntry(const parse_tables& t, int index) {
  if (index < 0 || size_t(index) >= t.ambigLists.size()) index_error();
  return t.ambigLists[index];
}

inline bool symIsTerm(int id) { return id > 0; }
inline bool symIsNonterm(int id) { return id < 0; }
inline int symAsTerm(int id) { return id - 1; }
inline int symAsNonterm(int id) { return -id - 1; }

}  // namespace Parsetables
