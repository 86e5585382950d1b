/*
 * Dumps a patch node by handing its variant to any().
 */
#include "support/tp_dump_walk.hpp"

namespace Tp_dump {

std::string node(const Tp::patch_node& n) { return any(n.v); }

}  // namespace Tp_dump
