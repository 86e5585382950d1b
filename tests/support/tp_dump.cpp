// Dumps of whole files and of the small values the tests look at.
#include "support/tp_dump_walk.hpp"

namespace Tp_dump {

std::string dump(const Tp::tp_file& x) { return any(x); }
std::string dump(const Tp::list<Tp::tp_action>& x) { return any(x); }
std::string dump(const Tp::list<Tp::tp_patch>& x) { return any(x); }
std::string dump(const Tp::tp_pe& x) { return any(x); }
std::string dump(const Tp::tp_pe_tlk_str& x) { return any(x); }
std::string dump(const Dc::tlk_string& x) { return any(x); }

}  // namespace Tp_dump
