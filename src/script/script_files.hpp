// The doors through which the driver parses script sources and compiled
// scripts: each names its timer and reports a parse error with file, line
// and column before raising it again.
#pragma once

#include <string>
#include <vector>

#include "script/bcs.hpp"

namespace Parsewrappers {

// A BAF file (or an inlined file of that name).
Bcs::bcs_script handle_baf_filename(const std::string& path);
// A text named by `name`: BAF source when its extension is BAF (any case),
// compiled script otherwise.
Bcs::bcs_script handle_script_buffer(const std::string& name, std::string text);
// A BAF action list, with no error report (the parser behind Bcs::parse_al).
std::vector<Bcs::bcs_action> handle_script_al(const std::string& text);

// Installs handle_script_al as Bcs::parse_al.
void install_script_hooks();

}  // namespace Parsewrappers
