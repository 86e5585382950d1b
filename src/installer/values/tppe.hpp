// Evaluation of installer values and string expressions against the buffer
// being patched (empty outside patches) and the game.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gamedata/key.hpp"
#include "gamedata/load.hpp"
#include "tplang/tp.hpp"

namespace Tppe {

// A top-level evaluation: timed under "eval_pe", logged under --debug-value.
int32_t eval_pe(std::string_view buffer, Load::game& g, const Tp::tp_pe& v);
std::string eval_pe_str(const Tp::tp_pe_str& s);
std::string eval_pe_tlk_str(Load::game& g, const Tp::tp_pe_tlk_str& x);
// The decimal text of the value, or the word itself (variables replaced)
// when it is a text that is no number.
std::string string_of_pe(std::string_view buffer, Load::game& g, const Tp::tp_pe& v);
// FILE_EXISTS: data/25*.bif names are asked of the KEY index, others of the disk.
bool vask_file_exists(const std::string& name, const Key::key& k);
// ENGINE_IS codes, on the loaded game.
bool engine_is(const std::string& codes);

inline bool is_true(int32_t v) { return v != 0; }
inline int32_t if_true(bool b) { return b ? 1 : 0; }

// Text read as a number: a literal (2147483648 included), else the variable
// %s%, else the variable s; the conversion message when all fail.
int32_t int_of_text(std::string_view s);

// The deepest nesting of values and strings evaluated; beyond it the
// evaluation fails instead of exhausting the stack.
inline constexpr int max_depth = 4000;

}  // namespace Tppe
