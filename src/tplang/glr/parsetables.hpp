// The parse-table record a generated grammar module supplies to the GLR
// engine, and the lookups on it. The generator (tools/lrgen) emits, for a
// grammar with the GLR back end, a function returning a filled record whose
// encoded tables are expanded once by Parsetables::build_table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace Parsetables
