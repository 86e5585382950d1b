// The dialogue and translation commands of the driver: DLG arguments
// decompiled into D, translation files loaded, D arguments compiled into
// DLG files, and the talk-table commands that need text references
// (--make-tlk, --strapp).
#pragma once

#include <string>

#include "driver/options.hpp"
#include "driver/theout.hpp"
#include "gamedata/load.hpp"

namespace Main {

// The D printer's switches taken from the command line.
void set_dlg_switches(const Options& o);
// --make-tlk: a new dialog.tlk from translation files, later files winning.
void make_tlk(const Options& o, Load::game& g);
// --strapp: each text found in dialog.tlk or queued as a new string.
void strapp(const Options& o, Load::game& g);
// DLG arguments, each printed as D (and with --trans a translation file).
void decompile_dlgs(const Options& o, Theout& out, Load::game& g, const std::string& program);
// TRA arguments and --transin, in command-line order.
void load_tras(const Options& o);
// D arguments compiled, and every dialogue they build written into the
// output target's folder.
void compile_ds(const Options& o, const Theout& out, Load::game& g);

}  // namespace Main
