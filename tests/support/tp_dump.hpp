// Test-only dump of installer syntax trees as one line of text: a kind as
// Name(field, ...), lists as [a, b], absent options as -, texts as "x",
// literal string forms bare, text references as #n, @n or ~male~/~female~.
// Written generically over the aggregates of tplang/tp.hpp (in tp_dump.cpp),
// so a new kind needs no code here.
#pragma once

#include <string>

#include "tplang/tp.hpp"

namespace Tp_dump {

std::string dump(const Tp::tp_file& x);
std::string dump(const Tp::list<Tp::tp_action>& x);
std::string dump(const Tp::list<Tp::tp_patch>& x);
std::string dump(const Tp::tp_pe& x);
std::string dump(const Tp::tp_pe_tlk_str& x);
std::string dump(const Dc::tlk_string& x);

}  // namespace Tp_dump
