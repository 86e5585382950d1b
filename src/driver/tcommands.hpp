// The translation commands: literal texts of D, BAF and installer sources
// moved into translation files and back, translation files stored in
// binary form, texts tied to their talk-table numbers, a talk table written
// as translation text, and two checks of translation files. Sources are
// rewritten in memory and written only once they parsed.
#pragma once

#include "driver/options.hpp"
#include "driver/theout.hpp"
#include "gamedata/load.hpp"

namespace Main {

// --forceify X.
void forceify(const Options& o, Theout& out, Load::game& g);
// --traify-tlk (uses and empties the --strfind list).
void traify_tlk(Options& o, Theout& out, Load::game& g);
// --tcmp-from A with --tcmp-to B.
void tcmp(const Options& o, Theout& out);
// --testtrans.
void testtrans(const Options& o, Theout& out, Load::game& g);
// --trbify X.
void trbify(const Options& o, const Theout& out);
// --untraify-d D with --untraify-tra T.
void untraify(const Options& o, const Theout& out);
// --traify X (with --traify-old-tra, --traify#, --traify-comment).
void traify(const Options& o, const Theout& out, Load::game& g);

// Every occurrence of the exact text `from` in buffer replaced by `to`, in
// one pass from left to right.
void replace_all(std::string& buffer, std::string_view from, std::string_view to);

}  // namespace Main
