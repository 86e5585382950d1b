// Helpers of the BCS grammar's actions.
#pragma once

#include <string>
#include <vector>

#include "script/bcs.hpp"
#include "script/script_lex.hpp"

namespace Bcs_read {

inline void report(std::string_view message) { Script_lex::report("PARSE", message); }

// The object of an OB record, laid out by the count of its first numbers.
Bcs::object_param object_of(const std::vector<int32_t>& numbers, const Bcs::rect& r, std::string name,
                            const std::vector<int32_t>& after);

}  // namespace Bcs_read
