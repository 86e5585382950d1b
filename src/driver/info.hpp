// The information commands about installer scripts and the installation
// log, and the batch installs of --process-script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "gamedata/load.hpp"

namespace Main {

// --list-components X Y: the log lines of every component of X, installed
// in language Y, in ascending number order.
void list_components(const Options& o, Theout& out, Load::game& g);
// --save-components-name: Lurmo.log rewritten in its long form, with every
// component's name. A log that cannot be read fails and is left as it was.
void save_components_name(const Options& o, Load::game& g);

// One line of a --process-script batch file: a script, a language and the
// components to install ("I") or uninstall ("U"), in line order.
struct batch_line {
  struct pair {
    bool install = true;
    int32_t component = 0;
    bool operator==(const pair&) const = default;
  };
  std::string script;
  int32_t language = 0;
  std::vector<pair> pairs;
};
// Fields are separated by runs of blanks and tabs. Failure for a line
// without a script and a language number, for a component number before
// any mode ("wrong installation script") and for a field that is neither a
// mode nor a number.
batch_line parse_batch_line(const std::string& line);

// --process-script S: every line of S in turn, each pair in its own run of
// the script; scripts queued during a line run after it, then the commands
// deferred to the end of an installation. A batch file that cannot be read
// and a malformed or failed line end the run.
void process_script(Run& r, Load::game& g);

}  // namespace Main
