/*
 * Dumps expression and string nodes by handing their variants to any().
 */
#include "support/tp_dump_walk.hpp"

namespace Tp_dump {

std::string node(const Tp::pe_node& n) { return any(n.v); }
std::string node(const Tp::pe_str_node& n) { return any(n.v); }

}  // namespace Tp_dump
