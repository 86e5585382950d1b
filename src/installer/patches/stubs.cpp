// Placeholders of the kinds not built yet.
#include "core/exn.hpp"
#include "installer/patches/own.hpp"

namespace Tppatch::Own {

namespace {
// Throws Failure with the kind's name in front, so PATCH_SILENT gives "PATCH_SILENT: not built".
// The kind is wrapped in a std::string first, since two C strings can't be joined with +. Being
// noreturn, it lets the compiler treat whatever follows a call as unreachable, and the unnamed
// namespace keeps the helper private to this source file.
[[noreturn]] void not_built(const char* kind) { throw Failure(std::string(kind) + ": not built"); }
}  // namespace

// The type of the last parameter picks the overload, so a patch kind reaches its own message
// without a switch. The parameters are unnamed because none is read: the throw comes before the
// buffer or the patch is touched. The name in quotes is typed by hand and the compiler doesn't
// compare it with the type, so a copied line needs both changed.
void apply(const context&, std::string&, const Tp::Patch::PATCH_RERAISE&) { not_built("PATCH_RERAISE"); }
// The throw comes before a change to the output settings, so a caller that catches the Failure has
// nothing to restore.
void apply(const context&, std::string&, const Tp::Patch::PATCH_SILENT&) { not_built("PATCH_SILENT"); }
void apply(const context&, std::string&, const Tp::Patch::PATCH_VERBOSE&) { not_built("PATCH_VERBOSE"); }
void apply(const context&, std::string&, const Tp::Patch::EVALUATE_BUFFER&) { not_built("EVALUATE_BUFFER"); }
// The Failure doesn't depend on how many items the patch would go over: its fields aren't looked
// at, so an empty list fails the same way as a long one.
void apply(const context&, std::string&, const Tp::Patch::PATCH_BASH_FOR&) { not_built("PATCH_BASH_FOR"); }
void apply(const context&, std::string&, const Tp::Patch::PATCH_CLEAR_ARRAY&) { not_built("PATCH_CLEAR_ARRAY"); }
void apply(const context&, std::string&, const Tp::Patch::PATCH_DEFINE_ARRAY&) { not_built("PATCH_DEFINE_ARRAY"); }
void apply(const context&, std::string&, const Tp::Patch::DEFINE_ASSOCIATIVE_ARRAY&) { not_built("DEFINE_ASSOCIATIVE_ARRAY"); }
void apply(const context&, std::string&, const Tp::Patch::PATCH_PHP_EACH&) { not_built("PATCH_PHP_EACH"); }
void apply(const context&, std::string&, const Tp::Patch::PATCH_FOR_EACH&) { not_built("PATCH_FOR_EACH"); }
void apply(const context&, std::string&, const Tp::Patch::SAY&) { not_built("SAY"); }
void apply(const context&, std::string&, const Tp::Patch::SAY_EVALUATED&) { not_built("SAY_EVALUATED"); }
void apply(const context&, std::string&, const Tp::Patch::REPLACE&) { not_built("REPLACE"); }
void apply(const context&, std::string&, const Tp::Patch::REPLACE_TEXTUALLY&) { not_built("REPLACE_TEXTUALLY"); }
void apply(const context&, std::string&, const Tp::Patch::REPLACE_EVALUATE&) { not_built("REPLACE_EVALUATE"); }
// The buffer arrives as a non-const reference, but it keeps its size and bytes here, because no
// offset or value is evaluated before the throw.
void apply(const context&, std::string&, const Tp::Patch::WRITE_BYTE&) { not_built("WRITE_BYTE"); }
void apply(const context&, std::string&, const Tp::Patch::WRITE_SHORT&) { not_built("WRITE_SHORT"); }
void apply(const context&, std::string&, const Tp::Patch::WRITE_LONG&) { not_built("WRITE_LONG"); }
void apply(const context&, std::string&, const Tp::Patch::PATCH_READLN&) { not_built("PATCH_READLN"); }
void apply(const context&, std::string&, const Tp::Patch::GET_OFFSET_ARRAY&) { not_built("GET_OFFSET_ARRAY"); }
void apply(const context&, std::string&, const Tp::Patch::GET_OFFSET_ARRAY2&) { not_built("GET_OFFSET_ARRAY2"); }
// No name is looked up and no argument evaluated, so the message is the same whichever macro the
// patch names.
void apply(const context&, std::string&, const Tp::Patch::LAUNCH_PATCH_MACRO&) { not_built("LAUNCH_PATCH_MACRO"); }
void apply(const context&, std::string&, const Tp::Patch::LAUNCH_PATCH_FUNCTION&) { not_built("LAUNCH_PATCH_FUNCTION"); }
void apply(const context&, std::string&, const Tp::Patch::DESCRIBE_ITEM&) { not_built("DESCRIBE_ITEM"); }
void apply(const context&, std::string&, const Tp::Patch::PATCH_PRINT&) { not_built("PATCH_PRINT"); }
void apply(const context&, std::string&, const Tp::Patch::PATCH_LOG&) { not_built("PATCH_LOG"); }
void apply(const context&, std::string&, const Tp::Patch::PATCH_FAIL&) { not_built("PATCH_FAIL"); }
void apply(const context&, std::string&, const Tp::Patch::PATCH_WARN&) { not_built("PATCH_WARN"); }
void apply(const context&, std::string&, const Tp::Patch::SPRINT&) { not_built("SPRINT"); }
void apply(const context&, std::string&, const Tp::Patch::SPRINTF&) { not_built("SPRINTF"); }
void apply(const context&, std::string&, const Tp::Patch::TEXT_SPRINT&) { not_built("TEXT_SPRINT"); }
void apply(const context&, std::string&, const Tp::Patch::SOURCE_BIFF&) { not_built("SOURCE_BIFF"); }
void apply(const context&, std::string&, const Tp::Patch::SPACES&) { not_built("SPACES"); }
void apply(const context&, std::string&, const Tp::Patch::QUOTE&) { not_built("QUOTE"); }
void apply(const context&, std::string&, const Tp::Patch::TO_LOWER&) { not_built("TO_LOWER"); }
void apply(const context&, std::string&, const Tp::Patch::TO_UPPER&) { not_built("TO_UPPER"); }
void apply(const context&, std::string&, const Tp::Patch::SNPRINT&) { not_built("SNPRINT"); }
void apply(const context&, std::string&, const Tp::Patch::WRITE_ASCII&) { not_built("WRITE_ASCII"); }
void apply(const context&, std::string&, const Tp::Patch::WRITE_ASCII_TERMINATED&) { not_built("WRITE_ASCII_TERMINATED"); }
// The buffer's length stays as it was, so offsets a caller worked out beforehand still hold after
// it catches the Failure.
void apply(const context&, std::string&, const Tp::Patch::INSERT_BYTES&) { not_built("INSERT_BYTES"); }
void apply(const context&, std::string&, const Tp::Patch::DELETE_BYTES&) { not_built("DELETE_BYTES"); }
void apply(const context&, std::string&, const Tp::Patch::SET&) { not_built("SET"); }
void apply(const context&, std::string&, const Tp::Patch::SET_IDS_SYMBOL_OF_INT&) { not_built("SET_IDS_SYMBOL_OF_INT"); }
// Neither the condition nor the body is evaluated, so even a loop whose condition is false at the
// start ends in the Failure.
void apply(const context&, std::string&, const Tp::Patch::WHILE&) { not_built("WHILE"); }
void apply(const context&, std::string&, const Tp::Patch::FOR&) { not_built("FOR"); }
void apply(const context&, std::string&, const Tp::Patch::PATCH_IF&) { not_built("PATCH_IF"); }
// There is no catch here: the Failure leaves this function like that of the other kinds, and
// neither the nested patches nor their handlers are run.
void apply(const context&, std::string&, const Tp::Patch::PATCH_TRY&) { not_built("PATCH_TRY"); }
void apply(const context&, std::string&, const Tp::Patch::PATCH_MATCH&) { not_built("PATCH_MATCH"); }
void apply(const context&, std::string&, const Tp::Patch::PATCH_REINCLUDE&) { not_built("PATCH_REINCLUDE"); }
void apply(const context&, std::string&, const Tp::Patch::PATCH_INCLUDE&) { not_built("PATCH_INCLUDE"); }
void apply(const context&, std::string&, const Tp::Patch::PATCH_RANDOM_SEED&) { not_built("PATCH_RANDOM_SEED"); }
// The nested part isn't started, so the exception names the outer kind, INNER_ACTION, and not
// something inside it.
void apply(const context&, std::string&, const Tp::Patch::INNER_ACTION&) { not_built("INNER_ACTION"); }
void apply(const context&, std::string&, const Tp::Patch::INNER_PATCH&) { not_built("INNER_PATCH"); }
void apply(const context&, std::string&, const Tp::Patch::INNER_PATCH_FILE&) { not_built("INNER_PATCH_FILE"); }
void apply(const context&, std::string&, const Tp::Patch::INNER_PATCH_SAVE&) { not_built("INNER_PATCH_SAVE"); }
// The throw comes before a file is opened, so nothing is created or truncated on disk.
void apply(const context&, std::string&, const Tp::Patch::WRITE_FILE&) { not_built("WRITE_FILE"); }
void apply(const context&, std::string&, const Tp::Patch::APPEND_FILE&) { not_built("APPEND_FILE"); }
void apply(const context&, std::string&, const Tp::Patch::EVALUATE_BUFFER_SPECIAL&) { not_built("EVALUATE_BUFFER_SPECIAL"); }
// The read overloads take the buffer as a string_view, so they can look at its bytes but not
// change them through it, and they get the game directly instead of a context. They return void,
// so a result has to be left somewhere else, such as a variable; these set none before they throw.
void read(std::string_view, Load::game&, std::string_view, const Tp::Patch::GET_STRREF&) { not_built("GET_STRREF"); }
void read(std::string_view, Load::game&, std::string_view, const Tp::Patch::READ_ASCII&) { not_built("READ_ASCII"); }
void read(std::string_view, Load::game&, std::string_view, const Tp::Patch::READ_STRREF&) { not_built("READ_STRREF"); }
// No offset is evaluated or checked against the buffer's size, so an empty buffer gives the same
// "READ_BYTE: not built" as a long one.
void read(std::string_view, Load::game&, std::string_view, const Tp::Patch::READ_BYTE&) { not_built("READ_BYTE"); }
void read(std::string_view, Load::game&, std::string_view, const Tp::Patch::READ_SBYTE&) { not_built("READ_SBYTE"); }
void read(std::string_view, Load::game&, std::string_view, const Tp::Patch::READ_SSHORT&) { not_built("READ_SSHORT"); }
void read(std::string_view, Load::game&, std::string_view, const Tp::Patch::READ_SHORT&) { not_built("READ_SHORT"); }
void read(std::string_view, Load::game&, std::string_view, const Tp::Patch::READ_LONG&) { not_built("READ_LONG"); }
void read(std::string_view, Load::game&, std::string_view, const Tp::Patch::READ_SLONG&) { not_built("READ_SLONG"); }
void read(std::string_view, Load::game&, std::string_view, const Tp::Patch::COUNT_REGEXP_INSTANCES&) { not_built("COUNT_REGEXP_INSTANCES"); }

}  // namespace Tppatch::Own
