// File operations of the program on top of Case_ins: whole-file loading,
// copying, the per-component backup that makes uninstalling possible, the
// running of outside commands, folder helpers and small text helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/case_ins.hpp"
#include "core/exn.hpp"

namespace Util {

// ---- Files -------------------------------------------------------------------

// Largest file load_file accepts.
inline constexpr int64_t max_file_size = 2147483647;

// Size in bytes, -1 when the system cannot report it.
int64_t file_size(std::string_view name);
inline bool file_exists(std::string_view name) { return file_size(name) >= 0; }
bool is_directory(std::string_view name);

// Delete a file / an empty folder; a failure is only written to the log.
void my_unlink(std::string_view name);
void my_rmdir(std::string_view name);

// Creates path and its missing parents; a failure is reported and the next
// prefix is tried.
void recursive_mkdir(std::string_view path, mode_t perm = 0777);

// Exactly n bytes between buf (from offset 0) and fd, looping over partial
// transfers; a transfer of 0 bytes fails naming the file.
void my_read(int64_t n, int fd, char* buf, std::string_view name);
void my_read(int64_t n, int fd, std::string& buf, std::string_view name);
void my_write(int64_t n, int fd, std::string_view buf, std::string_view name);

// The whole contents of a file; an inlined file of that name is served
// from the table instead (core/context.hpp).
std::string load_file(std::string_view name);

// Copies src to dst without loading it whole (inside the system where it
// can); dst is replaced atomically (a link at dst replaced itself with
// Links::replace). reason only documents the caller's purpose.
void copy_large_file(std::string_view src, std::string_view dst, std::string_view reason,
                     Case_ins::Links links = Case_ins::Links::follow);

// Writes a whole file: temporary file in the same folder, then rename.
void write_file_atomic(std::string_view name, std::string_view bytes, mode_t perm = 0666);

// Entries of a folder, "." and ".." included, sorted (Case_ins::less_ci);
// empty when the folder cannot be read.
std::vector<std::string> list_of_files_in_directory(std::string_view dir);

// MD5 digest of bytes given piece by piece: 32 lower-case hex digits.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;
  void update(std::string_view bytes);
  // The digest of everything given; the object is spent afterwards.
  std::string hex();

 private:
  void* ctx_;
};
inline std::string md5_hex(std::string_view bytes) {
  Md5 m;
  m.update(bytes);
  return m.hex();
}

// ---- Backup of the current installer component ---------------------------------

// Record files hold one line per event. A line is a list of fields separated
// by one blank; a field holding a blank, a tab or a double quote, or an
// empty field, is written between double quotes with inner quotes doubled.
// Names holding a line break cannot be recorded (Failure).
std::string format_record_line(const std::vector<std::string>& fields);
// The fields of a line of a two-field record (MAPPINGS, MOVE): the quoted
// form above, and the plain lines of older records ("name backup" split at
// runs of blanks and tabs, or "name"). A trailing "\r" is ignored; an
// unterminated quote, or text glued to a closing quote, is a Failure.
std::vector<std::string> parse_record_line(std::string_view line);
// The one name of a line of a one-name record (UNINSTALL, OTHER): a quoted
// field, or else the whole line as it stands (older records).
std::string parse_record_name(std::string_view line);
// The lines of a record file without their line ends, empty lines skipped
// unless keep_empty is set. Raises when the file cannot be read.
std::vector<std::string> read_record_lines(std::string_view name, bool keep_empty = false);

// An open record file and its name (for error messages).
struct Record_file {
  Case_ins::Fd file;
  std::string name;
  explicit operator bool() const { return file.get() >= 0; }
};

struct Backup_state {
  std::optional<std::string> backup_dir;
  Record_file uninstall_channel;  // UNINSTALL.<n>
  Record_file mappings_channel;   // MAPPINGS.<n>
  Record_file move_channel;       // MOVE.<n>
  Record_file other_channel;      // OTHER.<n>
  // Keys (name with "/" turned into "\" and upper-cased) handled in this
  // component.
  std::unordered_set<std::string> backed_up_files;
};
inline Backup_state backup;

// The key under which backed_up_files remembers a name.
std::string backup_key(std::string_view name);

// Starts the backup of component n into dir/<n>: closes the previous
// component's records, opens UNINSTALL/MAPPINGS/MOVE/OTHER.<n>. A folder or
// record file that cannot be made is a Failure naming it (and no backup is
// active afterwards).
void set_backup_dir(std::string_view dir, int n);
// Closes the record files and forgets the backup folder.
void clear_backup_dir();

// Records and backs up a file before it changes (once per component). The
// copy is made before any record names it; a copy that fails raises and
// nothing is recorded.
void backup_if_extant(std::string_view name);
// The same for a name resolved already (its existence known).
void backup_if_extant(const Case_ins::Target& target);

// Appends a record line to an open record file, in one write; a write
// error raises. No-op when the channel is absent.
void append_record(Record_file& channel, const std::vector<std::string>& fields);

// Hook called with every name about to be opened for writing. Until one is
// installed, calling it fails with "Util.modder_check_file_exists not
// initialized".
void set_modder_check_file_exists(std::function<void(const std::string&)> f);
void modder_check_file_exists(const std::string& name);

// Output for a whole file: calls the hook, records or backs the file up,
// then opens it through Case_ins::Atomic_out. Call commit() when done;
// dropping it leaves the old file in place. binary has no effect on this
// host.
Case_ins::Atomic_out open_for_writing_internal(bool with_backup, std::string_view name, bool binary,
                                               Case_ins::Links links = Case_ins::Links::follow);
inline Case_ins::Atomic_out open_for_writing(std::string_view name, bool binary) {
  return open_for_writing_internal(true, name, binary);
}

// ---- Outside commands ------------------------------------------------------------

// Runs cmd through /bin/sh -c (a child process of Arch::spawn) and returns
// its exit status (128 + signal when a signal ended it). Unless exact, the
// folder separators are first turned into this host's ("\" into "/", as
// mods write "~VIEW mymod\readme.txt~"). With Util::state.log_extern the
// output (stderr joined) is shown on the console and copied to the debug
// log, where "\r\n" becomes "\n" and text after a lone "\r" is dropped up to
// the next "\n". A command holding a NUL byte is refused (Sys_error).
int exec_command(const std::string& cmd, bool exact);

// The debug-log filter of exec_command, exposed for testing: feed pieces in
// order to one filter.
class Cr_filter {
 public:
  std::string feed(std::string_view piece);
 private:
  bool dropping_ = false;
  bool pending_cr_ = false;
};

// ---- Text helpers ------------------------------------------------------------

// s without its first and last byte; Invalid_argument when shorter than 2.
std::string strip(std::string_view s);
// Blanks (" ") removed from both ends; texts shorter than 2 bytes as given.
std::string remove_trailing_space(std::string_view s);
template <typename T>
T value_of_option(const std::optional<T>& o) {
  if (!o) throw Failure("value_of_option None");
  return *o;
}
inline bool bool_xor(bool a, bool b) { return a != b; }
// Every run of "\r" replaced by a single "\r".
std::string collapse_cr(std::string_view s);

}  // namespace Util
