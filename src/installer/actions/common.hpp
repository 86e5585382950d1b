// What the action families share: one run() per action kind (the
// dispatcher visits the action and calls the overload of its kind),
// variable substitution, the nested runner, constraint texts and the
// writing of whole results.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "installer/actions/tpaction.hpp"
#include "tplang/tp.hpp"

namespace Tpaction {

namespace Act = Tp::Act;

// %name% references replaced by the variables' values.
std::string subst(std::string_view text);
// The action run through the interpreter with the same context.
void nested(const context& c, Tp::tp_action a);
// Given one action kind: handed over by index, as mk_action does, so that
// callers never compile the conversion to the variant of every kind.
template <Tp::Build::alternative_of<Tp::action_node::kinds> T>
void nested(const context& c, T k) {
  nested(c, Tp::mk_action(std::move(k)));
}

// Where a whole result goes: 0 the disk with a backup, 1 the disk without
// one, 2 the table of inlined files.
enum class write_form { backup, no_backup, inlined };
write_form form_of(Tp::backup_mode b);
// Writes the bytes by the form (temporary file and rename on disk; a
// failed write raises). A .ids file written empties the IDS cache.
void write_result(Load::game& g, write_form form, const std::string& dest, std::string_view bytes);

// The reading pass of COPY and EXTEND: every patch given to the reading
// step; a failure ends the pass silently.
void reading_pass(const context& c, const std::string& file, std::string_view buf,
                  const Tp::list<Tp::tp_patch>& patches);

// A regular expression, or (exact) a literal prefix, matched from the first
// byte of name; both fold case.
bool name_matches(const std::string& pattern, bool exact, const std::string& name);

// Every upper-cased resource name of the KEY index and override folder that
// the pattern matches from its first byte; sorted.
std::vector<std::string> matching_resources(Load::game& g, const std::string& pattern, bool with_override);

// The copy kinds (copy.cpp).
void run(const context& c, const Act::COPY& k);
void run(const context& c, const Act::COPY_ALL_GAM_FILES& k);
void run(const context& c, const Act::COPY_LARGE& k);
void run(const context& c, const Act::COPY_RANDOM& k);
void run(const context& c, const Act::MOVE& k);

// Control flow, definitions and inclusion (control.cpp).
void run(const context& c, const Act::INCLUDE& k);
void run(const context& c, const Act::REINCLUDE& k);
void run(const context& c, const Act::LOAD_TRA& k);
void run(const context& c, const Act::INLINED_FILE& k);
void run(const context& c, const Act::GET_DIRECTORY_ARRAY& k);
void run(const context& c, const Act::MKDIR& k);
void run(const context& c, const Act::AT_EXIT& k);
void run(const context& c, const Act::AT_INTERACTIVE_EXIT& k);
void run(const context& c, const Act::AT_NOW& k);
void run(const context& c, const Act::AT_INTERACTIVE_NOW& k);
void run(const context& c, const Act::UNINSTALL& k);
void run(const context& c, const Act::REQUIRE_FILE& k);
void run(const context& c, const Act::FORBID_FILE& k);
void run(const context& c, const Act::DEFINE_ACTION_MACRO& k);
void run(const context& c, const Act::DEFINE_PATCH_MACRO& k);
void run(const context& c, const Act::DEFINE_ACTION_FUNCTION& k);
void run(const context& c, const Act::DEFINE_PATCH_FUNCTION& k);

// Compiling and extending scripts (compile.cpp).
void run(const context& c, const Act::COMPILE& k);
void run(const context& c, const Act::EXTEND_TOP& k);
void run(const context& c, const Act::EXTEND_BOTTOM& k);

// Text tables (tables.cpp).
void run(const context& c, const Act::APPEND& k);
void run(const context& c, const Act::APPEND_COL& k);
void run(const context& c, const Act::SET_COL& k);

// Talk table and archives (tlkbiff.cpp).
void run(const context& c, const Act::STRING_SET& k);
void run(const context& c, const Act::STRING_SET_EVALUATE& k);
void run(const context& c, const Act::STRING_SET_RANGE& k);
void run(const context& c, const Act::ALTER_TLK& k);
void run(const context& c, const Act::ALTER_TLK_RANGE& k);
void run(const context& c, const Act::ALTER_TLK_LIST& k);
void run(const context& c, const Act::BIFF& k);
void run(const context& c, const Act::DECOMPRESS_BIFF& k);
void run(const context& c, const Act::DISABLE_FROM_KEY& k);

// Game-table registration (register.cpp).
void run(const context& c, const Act::ADD_KIT& k);
void run(const context& c, const Act::COPY_KIT& k);
void run(const context& c, const Act::ADD_MUSIC& k);
void run(const context& c, const Act::ADD_PROJECTILE& k);
void run(const context& c, const Act::ADD_AREA_TYPE& k);
void run(const context& c, const Act::ADD_2DA& k);
void run(const context& c, const Act::ADD_SPELL& k);

}  // namespace Tpaction
