/*
 * Expands the encoded byte strings of a table record into flat int32 arrays. The record overload
 * validates the counts first, then sizes each array and hands it to the byte overload, which
 * demands an exact fit. Lookups therefore need the expansion to have run.
 */
#include "tplang/glr/parsetables.hpp"

#include "core/bytes.hpp"

namespace Parsetables {

void index_error() { Util::index_out_of_bounds(); }

void build_table(std::string_view bytes, std::vector<int32_t>& arr) {
  if (bytes.size() % 2 != 0) throw Failure("build_table internal 1");
  // Six bytes pass the first test and fail here.
  if (bytes.size() % 4 != 0) throw Failure("build_table internal 2");
  if (bytes.size() / 4 != arr.size()) throw Failure("build_table internal 3");
  for (size_t i = 0; i < arr.size(); ++i) arr[i] = Util::int32_of_str_off(bytes, int64_t(i) * 4);
}

parse_tables& build_table(parse_tables& t) {
  auto sized = [](const auto& v, int n) { return n >= 0 && v.size() == size_t(n); };
  // Runs before any allocation, since a negative count cast to size_t would become a huge size.
  if (t.termCount <= 0 || t.nontermCount < 0 || t.stateCount <= 0 || t.prodCount <= 0 ||
      t.actionRowLen != t.termCount || t.gotoRowLen != t.nontermCount ||
      !sized(t.rhsLen, t.prodCount) || !sized(t.lhsIndex, t.prodCount) ||
      !sized(t.stateEntrySymbol, t.stateCount) || !sized(t.nontermOrdinal, t.nontermCount) ||
      !sized(t.ambigLists, t.ambigListLen) || t.startState < 0 || t.startState >= t.stateCount ||
      t.finalProd < 0 || t.finalProd >= t.prodCount)
    throw Failure("build_table: inconsistent table record");
  // Each left-hand side later serves as a goto column, so it must lie within the row.
  for (int32_t lhs : t.lhsIndex)
    if (lhs < 0 || lhs >= t.nontermCount) throw Failure("build_table: inconsistent table record");
  // The length set here is what the decoder compares against: 3 states by 4 terminals require
  // exactly 48 bytes.
  t.actionTable.assign(size_t(t.stateCount) * size_t(t.actionRowLen), 0);
  build_table(t.encodedActions, t.actionTable);
  t.gotoTable.assign(size_t(t.stateCount) * size_t(t.gotoRowLen), cNO_GOTO);
  build_table(t.encodedGotos, t.gotoTable);
  return t;
}

}  // namespace Parsetables
