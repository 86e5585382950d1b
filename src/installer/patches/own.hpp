// The interpreter's own patch kinds, one overload per kind, in the files of
// their families: bytes.cpp (byte reads and writes), text.cpp (texts,
// regular expressions, variables), control.cpp (control flow, arrays,
// functions, nested patching).
#pragma once

#include <string>
#include <string_view>

#include "installer/patches/tppatch.hpp"

namespace Tppatch::Own {

// The READ step.
void read(std::string_view file, Load::game& g, std::string_view buffer, const Tp::Patch::GET_STRREF& p);
// The read overloads get the buffer as a view, so they can look at its bytes but not change them;
// they receive the game directly instead of a context.
void read(std::string_view file, Load::game& g, std::string_view buffer, const Tp::Patch::READ_ASCII& p);
void read(std::string_view file, Load::game& g, std::string_view buffer, const Tp::Patch::READ_STRREF& p);
void read(std::string_view file, Load::game& g, std::string_view buffer, const Tp::Patch::READ_BYTE& p);
void read(std::string_view file, Load::game& g, std::string_view buffer, const Tp::Patch::READ_SBYTE& p);
void read(std::string_view file, Load::game& g, std::string_view buffer, const Tp::Patch::READ_SSHORT& p);
void read(std::string_view file, Load::game& g, std::string_view buffer, const Tp::Patch::READ_SHORT& p);
void read(std::string_view file, Load::game& g, std::string_view buffer, const Tp::Patch::READ_LONG& p);
void read(std::string_view file, Load::game& g, std::string_view buffer, const Tp::Patch::READ_SLONG& p);
void read(std::string_view file, Load::game& g, std::string_view buffer, const Tp::Patch::COUNT_REGEXP_INSTANCES& p);

// The dispatch step.
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_RERAISE& p);
// Sets a global flag that stays on after the patch list ends, until something such as
// PATCH_VERBOSE clears it.
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_SILENT& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_VERBOSE& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::EVALUATE_BUFFER& p);
// The BASH_FOR_ variables keep the values of the last file after the loop; without a matching file
// they are not touched.
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_BASH_FOR& p);
// Forgets only the recorded indices. The element variables keep their values, but PATCH_PHP_EACH
// no longer finds the array.
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_CLEAR_ARRAY& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_DEFINE_ARRAY& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::DEFINE_ASSOCIATIVE_ARRAY& p);
// An unregistered array means no passes and no error. The key and value variables stay set after
// the last pass, unlike the numbered ones.
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_PHP_EACH& p);
// The loop variable is an ordinary one and keeps the last value; an empty list leaves it alone.
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_FOR_EACH& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::SAY& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::SAY_EVALUATED& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::REPLACE& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::REPLACE_TEXTUALLY& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::REPLACE_EVALUATE& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::WRITE_BYTE& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::WRITE_SHORT& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::WRITE_LONG& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_READLN& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::GET_OFFSET_ARRAY& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::GET_OFFSET_ARRAY2& p);
// Runs among the caller's variables: whatever the body sets remains, apart from the locals the
// macro declares.
void apply(const context& c, std::string& buffer, const Tp::Patch::LAUNCH_PATCH_MACRO& p);
// Runs in a variable scope of its own, so the caller sees just the return values it asks for, plus
// changes to the buffer.
void apply(const context& c, std::string& buffer, const Tp::Patch::LAUNCH_PATCH_FUNCTION& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::DESCRIBE_ITEM& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_PRINT& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_LOG& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_FAIL& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_WARN& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::SPRINT& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::SPRINTF& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::TEXT_SPRINT& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::SOURCE_BIFF& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::SPACES& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::QUOTE& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::TO_LOWER& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::TO_UPPER& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::SNPRINT& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::WRITE_ASCII& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::WRITE_ASCII_TERMINATED& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::INSERT_BYTES& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::DELETE_BYTES& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::SET& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::SET_IDS_SYMBOL_OF_INT& p);
// There is no limit on passes; the body must make the condition zero or throw.
void apply(const context& c, std::string& buffer, const Tp::Patch::WHILE& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::FOR& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_IF& p);
// Rolls back the buffer alone when the body fails. Variables set before the failure remain, and
// ERROR_MESSAGE is added to them.
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_TRY& p);
// Throws Failure when no case applies, so a list of cases needs one that always holds if every
// text is to be accepted.
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_MATCH& p);
// Parses the files on each use, which suits a patch file rewritten during the run.
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_REINCLUDE& p);
// Parses a file once per substituted name; later changes on disk go unnoticed until
// PATCH_REINCLUDE loads it again.
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_INCLUDE& p);
// Reseeds the one shared generator, so later draws from it anywhere are affected.
void apply(const context& c, std::string& buffer, const Tp::Patch::PATCH_RANDOM_SEED& p);
// Throws Failure unless the context carries an action runner. The actions are not handed the
// buffer.
void apply(const context& c, std::string& buffer, const Tp::Patch::INNER_ACTION& p);
// The outer buffer is neither read nor written; the patched text is dropped at the end, so results
// have to leave through variables or other effects.
void apply(const context& c, std::string& buffer, const Tp::Patch::INNER_PATCH& p);
// Patches a loaded copy that is then discarded, so nothing is written back to the resource; the
// outer buffer serves only to evaluate the existence test.
void apply(const context& c, std::string& buffer, const Tp::Patch::INNER_PATCH_FILE& p);
// Like INNER_PATCH, but the patched text ends up in the target variable; if a patch throws, that
// variable is not assigned.
void apply(const context& c, std::string& buffer, const Tp::Patch::INNER_PATCH_SAVE& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::WRITE_FILE& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::APPEND_FILE& p);
void apply(const context& c, std::string& buffer, const Tp::Patch::EVALUATE_BUFFER_SPECIAL& p);

}  // namespace Tppatch::Own
