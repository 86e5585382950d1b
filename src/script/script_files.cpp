/*
 * Parses BAF source and compiled scripts by giving Util::parse_file a source, a timer label and
 * the parser to run on it. Install_script_hooks hands the action list door to Bcs and fills the
 * trigger parser of Refactorbaf.
 */
#include "core/case_ins.hpp"
#include "script/script_files.hpp"

#include "core/files.hpp"
#include "core/names.hpp"
#include "gamedata/key.hpp"
#include "script/baf_build.hpp"
#include "script/bcs_print.hpp"
#include "script/refactor.hpp"

namespace Parsewrappers {

Bcs::bcs_script handle_baf_filename(const std::string& path) {
  return Util::parse_file(true, path, "parsing .baf files", [](Util::lexbuf& b) { return Bcs::parse_baf(b); });
}

Bcs::bcs_script handle_script_buffer(const std::string& name, std::string text) {
  // Folded, so that a.baf and a.BAF both match below.
  const std::string ext = Case_ins::fold(Names::split(name).second);
  Util::Source src = Util::Named_text{name, std::move(text)};
  if (ext == "BAF")
    return Util::parse_file(true, src, "parsing .baf files", [](Util::lexbuf& b) { return Bcs::parse_baf(b); });
  return Util::parse_file(true, src, "parsing .bcs files", [](Util::lexbuf& b) { return Bcs::read_bcs(b); });
}

std::vector<Bcs::bcs_action> handle_script_al(const std::string& text) {
  return Util::parse_file(false, Util::Named_text{"", text}, "parsing .baf files",
                          [](Util::lexbuf& b) { return Bcs::parse_baf_actions(b); });
}

// Must run before trigger text is parsed, since Refactorbaf::parse_triggers fails until it is
// installed.
void install_script_hooks() {
  Bcs::set_parse_al(handle_script_al);
  Refactorbaf::install_parse_triggers();
}

}  // namespace Parsewrappers
