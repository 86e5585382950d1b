/*
 * Moves whole files between disk and memory and keeps the records from which a component can be
 * undone. Loads and copies go through one open-and-size step, so a missing, empty or oversized
 * file is reported in the same way. The global backup state ties the rest together: set_backup_dir
 * opens four record files in a numbered folder, and backup_named copies a file there once before
 * it changes, then notes it in those records. open_for_writing_internal joins the steps as hook,
 * then backup, then output. Without an active backup folder no copy is made, so set_backup_dir has
 * to come before the writes that must be undoable.
 */
#include "core/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>

#include "core/arch.hpp"
#include "core/context.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"

namespace Util {

// ---- Files ---------------------------------------------------------------------

Md5::Md5() : ctx_(EVP_MD_CTX_new()) {
  // A constructor that throws gets no destructor call, so the context is freed here by hand;
  // EVP_MD_CTX_free accepts the null left by a failed allocation.
  if (!ctx_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_md5(), nullptr) != 1) {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
    throw Failure("MD5 unavailable");
  }
}

Md5::~Md5() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Md5::update(std::string_view bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}

std::string Md5::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest, &len);
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  // Two digits per byte, high half first: 0xA7 becomes "a7", and the 16 bytes of an MD5 digest
  // give 32 digits.
  for (unsigned i = 0; i < len; ++i) {
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 15];
  }
  return hex;
}

int64_t file_size(std::string_view name) { return Case_ins::file_size(name); }

bool is_directory(std::string_view name) { return Case_ins::is_directory(name); }

void my_unlink(std::string_view name) {
  try {
    Case_ins::unlink(name);
  } catch (const Exn& e) {
    log_only("Unable to Unlink [%s]: %s\n", std::string(name), printexc_to_string(e));
  }
}

void my_rmdir(std::string_view name) {
  try {
    Case_ins::rmdir(name);
  } catch (const Exn& e) {
    log_only("Unable to Rmdir [%s]: %s\n", std::string(name), printexc_to_string(e));
  }
}

// Builds the path up one component at a time: "a//b/c" tries "a", then "a/b", then "a/b/c". A
// failed step does not raise, so a caller that needs the folder must check for it afterwards.
void recursive_mkdir(std::string_view path, mode_t perm) {
  std::string prefix;
  bool first = true;
  size_t i = 0;
  // For an absolute path the prefix starts as "/", and since first is still true no second
  // separator is put before the first component.
  if (!path.empty() && Case_ins::is_dir_sep(path[0])) prefix = "/";
  while (i < path.size()) {
    size_t j = i;
    while (j < path.size() && !Case_ins::is_dir_sep(path[j])) ++j;
    if (j > i) {
      if (!first) prefix += "/";
      prefix.append(path.substr(i, j - i));
      first = false;
      if (!Case_ins::exists(prefix)) {
        try {
          Case_ins::mkdir(prefix, perm);
        } catch (const Exn& e) {
          // The folder may have appeared between the first check and mkdir, made by another
          // process; that counts as success, and only a folder still absent is reported.
          if (!Case_ins::exists(prefix))
            log_and_print("Problem %s on %s: util\n", printexc_to_string(e), prefix);
        }
      }
    }
    // Steps over the separator at j. Doubled separators make j equal to i on the next round, which
    // skips the empty component.
    i = j + 1;
  }
}

// This form cannot see how large buf is; the caller must provide room for n bytes. A negative n is
// stopped before the cast, which would turn it into a huge count.
void my_read(int64_t n, int fd, char* buf, std::string_view name) {
  if (n < 0) throw Invalid_argument("index out of bounds");
  Case_ins::read_exact(fd, buf, static_cast<size_t>(n), name);
}

void my_read(int64_t n, int fd, std::string& buf, std::string_view name) {
  if (n < 0 || static_cast<uint64_t>(n) > buf.size()) throw Invalid_argument("index out of bounds");
  my_read(n, fd, buf.data(), name);
}

// The bounds are checked before before_change is called, so a bad count raises with nothing
// touched. With n equal to 0 before_change still runs but nothing is written.
void my_write(int64_t n, int fd, std::string_view buf, std::string_view name) {
  if (n < 0 || static_cast<uint64_t>(n) > buf.size()) throw Invalid_argument("index out of bounds");
  Case_ins::before_change(name);
  int64_t done = 0;
  while (done < n) {
    // write may take fewer bytes than asked: if 4 of 10 go out, the next call starts at offset 4
    // and asks for 6.
    ssize_t r = ::write(fd, buf.data() + done, static_cast<size_t>(n - done));
    if (r < 0) {
      if (errno == EINTR) continue;
      throw Sys_error::of_errno(std::string(name), errno);
    }
    // No progress is treated as an error; going round again could loop forever.
    if (r == 0) throw Failure(Util::sprintf("write %d of %d bytes from [%s]", done, n, std::string(name)));
    done += r;
  }
}

namespace {
// The size checks shared by load_file and copy_large_file; false for an
// empty file.
bool check_size(const std::string& name, int64_t size, bool upper_limit) {
  if (size == 0) {
    log_or_print_modder("WARNING: [%s] is a 0 byte file\n", name);
    return false;
  }
  // A missing file arrives here too, as the size -1 that open_sized returns, and so ends in the
  // same Failure.
  if (size < 0) {
    log_and_print("ERROR: [%s] has reported size %d\n", name, size);
    throw Failure("error loading " + name);
  }
  // A size equal to max_file_size still passes. Only load_file asks for this limit, because it
  // holds the contents in memory.
  if (upper_limit && size > max_file_size) {
    log_and_print("ERROR: [%s] has size %d: TOO BIG FOR LURMO (max %d)\n", name, size, max_file_size);
    throw Failure("error loading " + name);
  }
  return true;
}
}  // namespace

namespace {
// An existing file opened for reading (only regular files are), and its
// size; -1 and no file when there is none.
std::pair<Case_ins::Fd, int64_t> open_sized(const std::string& name, struct stat& st) {
  Case_ins::Fd fd = Case_ins::open_if_exists(name, st);
  if (fd.get() < 0) return {Case_ins::Fd(), -1};
  return {std::move(fd), static_cast<int64_t>(st.st_size)};
}
}  // namespace

std::string load_file(std::string_view name_v) {
  // Inlined files are served first, so they win over a file of the same name on disk and skip the
  // size checks, the timing and the log line.
  if (const std::string* t = find_inlined(name_v)) return *t;
  std::string name(name_v);
  return Stats::time("loading files", [&] {
    try {
      struct stat st;
      auto [fd, size] = open_sized(name, st);
      if (!check_size(name, size, true)) return std::string();
      // The buffer takes the size found at opening, and my_read wants exactly that many bytes: a
      // file that shrinks in between is an error, and bytes added later are not read.
      std::string buf(static_cast<size_t>(size), '\0');
      my_read(size, fd.get(), buf.data(), name);
      fd.close();
      log_only("[%s] loaded, %d bytes\n", name, size);
      return buf;
    } catch (...) {
      // Adds the file name for the user, then passes the same exception on, so callers can still
      // tell its type.
      log_and_print("ERROR: error loading [%s]\n", name);
      throw;
    }
  });
}

namespace {
void copy_large_file(std::string_view src_v, const Case_ins::Target& dst_t, Case_ins::Links links) {
  const std::string src(src_v);
  const std::string& dst = dst_t.name();
  Stats::time("loading files", [&] {
    try {
      struct stat st;
      auto [in, size] = open_sized(src, st);
      // Must stay ahead of the use of st below: for a missing source it raises before st is looked
      // at. The result is ignored on purpose of the flow here: an empty source gives a warning and
      // then an empty copy.
      check_size(src, size, false);
      // Any execute bit on the source makes the copy executable for all: 0744 becomes 0755, while
      // 0640 becomes 0666. Other mode bits are not carried over.
      mode_t perm = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) ? 0755 : 0666;
      Case_ins::Atomic_out out(dst_t, perm, Case_ins::New_file::in_place, links);
      // Inside the system where it can: no bytes pass through here.
      Case_ins::copy_range(in.get(), 0, static_cast<uint64_t>(size), src, out.fd(), dst);
      const int64_t total = size;
      in.close();
      // The destination changes only at this point; an exception from any earlier step drops out
      // uncommitted and leaves the old file in place.
      out.commit();
      log_only("%s copied to %s, %d bytes\n", src, dst, total);
    } catch (...) {
      log_and_print("ERROR: error copying [%s]\n", src);
      throw;
    }
  });
}
}  // namespace

void copy_large_file(std::string_view src, std::string_view dst, std::string_view /*reason*/,
                     Case_ins::Links links) {
  copy_large_file(src, Case_ins::Target(dst), links);
}

void write_file_atomic(std::string_view name, std::string_view bytes, mode_t perm) {
  Case_ins::write_file_atomic(name, bytes, perm);
}

std::vector<std::string> list_of_files_in_directory(std::string_view dir) {
  std::vector<std::string> names;
  try {
    names = Case_ins::list_dir(dir);
  } catch (const Exn&) {
    // An unreadable folder gives no entries at all, whereas a readable but empty one still gives
    // "." and "..".
    return {};
  }
  names.push_back(".");
  names.push_back("..");
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return Case_ins::less_ci(a, b); });
  return names;
}

// ---- Record lines --------------------------------------------------------------

std::string format_record_line(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& f = fields[i];
    // The record files are read back line by line, so a line break inside a name would split one
    // record into two.
    if (f.find_first_of("\r\n") != std::string::npos)
      throw Failure("cannot record a file name holding a line break: [" + f + "]");
    if (i) out += ' ';
    // The fields [a b] and [c"d] come out as "a b" "c""d". An empty field is written as a pair of
    // quotes, since otherwise it would vanish between the blanks.
    if (f.empty() || f.find_first_of(" \t\"") != std::string::npos) {
      out += '"';
      for (char c : f) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    } else {
      out += f;
    }
  }
  return out;
}

namespace {
std::string_view chop_eol(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A quoted field starting at line[i] == '"'; i ends past the closing quote.
std::string read_quoted(std::string_view line, size_t& i) {
  // Undoes the quoting of format_record_line. On "c""d" the opening quote is skipped, c is taken,
  // the doubled quote yields one quote, d is taken, and the last quote, with no other after it,
  // ends the field.
  std::string f;
  ++i;
  for (;;) {
    if (i >= line.size()) throw Failure("unterminated quote in record line: " + std::string(line));
    char c = line[i++];
    if (c != '"') {
      f += c;
    } else if (i < line.size() && line[i] == '"') {
      f += '"';
      ++i;
    } else {
      break;
    }
  }
  // Fields must be parted by blanks, so a closing quote followed directly by text means a damaged
  // line.
  if (i < line.size() && !is_blank(line[i])) throw Failure("malformed record line: " + std::string(line));
  return f;
}
}  // namespace

std::vector<std::string> parse_record_line(std::string_view line) {
  line = chop_eol(line);
  std::vector<std::string> fields;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size()) break;
    // A quote is special only at the start of a field; in a"b it is an ordinary character. A line
    // with nothing but blanks gives no fields.
    if (line[i] == '"') {
      fields.push_back(read_quoted(line, i));
    } else {
      size_t j = i;
      while (j < line.size() && !is_blank(line[j])) ++j;
      fields.emplace_back(line.substr(i, j - i));
      i = j;
    }
  }
  return fields;
}

std::string parse_record_name(std::string_view line) {
  line = chop_eol(line);
  if (!line.empty() && line[0] == '"') {
    size_t i = 0;
    std::string f = read_quoted(line, i);
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i != line.size()) throw Failure("malformed record line: " + std::string(line));
    return f;
  }
  // Blanks stay part of an unquoted name: [my file.txt] is one name here, while parse_record_line
  // would split it in two.
  return std::string(line);
}

std::vector<std::string> read_record_lines(std::string_view name, bool keep_empty) {
  Case_ins::File f = Case_ins::open_in_bin(name);
  std::string text;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, n);
  // fread returns 0 both at the end and on an error; without this test a failed read would pass
  // for a shorter record file.
  if (std::ferror(f.get())) throw Sys_error::of_errno(std::string(name), errno);
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    // The last line may lack its line end. A text that does end in "\n" gives no extra empty line,
    // because the outer loop then stops.
    if (j == std::string::npos) j = text.size();
    std::string_view l = chop_eol(std::string_view(text).substr(i, j - i));
    if (keep_empty || !l.empty()) lines.emplace_back(l);
    i = j + 1;
  }
  return lines;
}

// ---- Backup ----------------------------------------------------------------------

std::string backup_key(std::string_view name) {
  // Both separators and both letter cases lead to one key, so "override/spell.ids" and
  // "OVERRIDE\SPELL.IDS" count as the same file and are backed up once.
  std::string k(name);
  for (auto& c : k) c = c == '/' ? '\\' : Case_ins::fold(c);
  return k;
}

void append_record(Record_file& channel, const std::vector<std::string>& fields) {
  if (!channel) return;
  // The line and its end go out in one call, so that a record is not written in separate parts.
  Case_ins::write_all(channel.file.get(), format_record_line(fields) + "\n", channel.name);
}

void clear_backup_dir() {
  backup.backup_dir.reset();
  for (Record_file* r : {&backup.uninstall_channel, &backup.mappings_channel, &backup.move_channel,
                         &backup.other_channel}) {
    r->file.close();
    r->name.clear();
  }
  // The next component must make its own backup of a file even if this one already had.
  backup.backed_up_files.clear();
}

void set_backup_dir(std::string_view dir, int n) {
  // The old state goes first, so any Failure raised below leaves no backup active rather than the
  // previous component's.
  clear_backup_dir();
  backup.backed_up_files.reserve(511);
  std::string folder = std::string(dir) + "/" + std::to_string(n);
  // A link standing as the backup root or the component folder would send
  // the backups, and later the undo, wherever it points.
  struct stat root_st, st;
  const bool root_found = Case_ins::lstat_if_exists(dir, root_st);
  if (root_found && S_ISLNK(root_st.st_mode))
    throw Failure("unable to create the backup folder [" + folder + "]: [" + std::string(dir) + "] is a symbolic link");
  const bool found = Case_ins::lstat_if_exists(folder, st);
  if (found && S_ISLNK(st.st_mode))
    throw Failure("unable to create the backup folder [" + folder + "]: [" + folder + "] is a symbolic link");
  // A folder named inside the game must stay there (a script naming one
  // elsewhere means it).
  if (Names::inside(folder) && !Case_ins::resolves_inside(folder, "."))
    throw Failure("unable to create the backup folder [" + folder + "]: a link leads it out of the game folder");
  // Usually the folder is new in a root that is there: made at once, and
  // then it holds nothing.
  bool made = false;
  if (!found && root_found && S_ISDIR(root_st.st_mode)) {
    try {
      Case_ins::mkdir(folder, 0777);
      made = true;
    } catch (const Exn&) {
      // Made the long way, which reports the trouble.
    }
  }
  if (!made) {
    // recursive_mkdir only reports trouble, so the test after it decides whether the folder really
    // exists. When the folder was found earlier, the mode from that look-up is used instead.
    if (!found) recursive_mkdir(folder, 0777);
    if (found ? !S_ISDIR(st.st_mode) : !is_directory(folder))
      throw Failure("unable to create the backup folder [" + folder + "]");
    // Nothing this program puts in the folder is a link: one found there
    // (in place of a record, say) goes, and what it points to stays as it is.
    for (const auto& entry : Case_ins::list_dir(folder))
      if (Case_ins::is_symlink(folder + "/" + entry)) Case_ins::unlink(folder + "/" + entry);
  }
  std::pair<Record_file*, const char*> records[] = {{&backup.uninstall_channel, "UNINSTALL"},
                                                    {&backup.mappings_channel, "MAPPINGS"},
                                                    {&backup.move_channel, "MOVE"},
                                                    {&backup.other_channel, "OTHER"}};
  for (auto& [r, kind] : records) {
    // With dir "backup" and n 3 the first record is "backup/3/UNINSTALL.3".
    std::string name = folder + "/" + kind + "." + std::to_string(n);
    try {
      r->file = Case_ins::open_fresh_fd(name);
      r->name = name;
    } catch (const Exn& e) {
      std::string why = printexc_to_string(e);
      // Closes the records opened in earlier rounds too, so either all four are open or none is.
      clear_backup_dir();
      throw Failure("unable to open [" + name + "]: " + why + " (unable to UNINSTALL later)");
    }
  }
  // Set last, because backup_named takes a present backup_dir to mean that copies and records can
  // be made.
  backup.backup_dir = folder;
}

namespace {
// A name in the backup folder for a copy of name that no earlier copy uses.
// A link there is no copy of ours: the copy replaces it.
// Resolved once: the copy is made at what the look-up found.
Case_ins::Target free_backup_name(const std::string& dir, std::string_view name) {
  // For "override/foo.itm" the names tried are "foo.itm", then "override.foo.itm", then
  // "override.foo.itm.1", ".2" and so on until one is free.
  auto taken = [](const Case_ins::Target& c) { return c.exists() && !c.is_link(); };
  Case_ins::Target c(dir + "/" + Names::basename(name));
  if (!taken(c)) return c;
  std::string dotted(name);
  for (auto& ch : dotted)
    if (Case_ins::is_dir_sep(ch)) ch = '.';
  c = Case_ins::Target(dir + "/" + dotted);
  for (int k = 1; taken(c); ++k) c = Case_ins::Target(dir + "/" + dotted + "." + std::to_string(k));
  return c;
}

// The backup of name; target, when given, is name resolved already. With
// `replaced` (the file is about to be replaced whole) the backup may be a
// second name of the file itself, which is then returned.
std::optional<std::string> backup_named(std::string_view name_v, const Case_ins::Target* target,
                                        bool replaced = false) {
  std::string name(name_v);
  std::string key = backup_key(name);
  // The first backup in a component holds the state to return to; a second one would save the
  // component's own changes.
  if (backup.backed_up_files.count(key)) return std::nullopt;
  std::optional<std::string> second;
  std::string up = Case_ins::fold(name);
  if (up == "OVERRIDE/SPELL.IDS" || up == "OVERRIDE\\SPELL.IDS") {
    const std::string flag = "override/spell.ids.installed";
    if (!file_exists(flag)) {
      // The flag is recorded while it does not exist yet, so its record holds just the name.
      // Written first, it would be copied as though it had been there before. The nested call has
      // a different name and does not come back to this branch.
      backup_if_extant(flag);
      write_file_atomic(flag, "spell.ids edits installed\n");
    }
  }
  if (backup.backup_dir && (target ? target->exists() : file_exists(name))) {
    const Case_ins::Target copy = free_backup_name(*backup.backup_dir, name);
    // The copy exists before any record names it. Of a file about to be
    // replaced whole, the old file itself is the copy once its name is
    // given to the new one: no byte is copied.
    if (replaced && target && Case_ins::add_name(*target, copy)) {
      second = copy.name();
      log_only("%s copied to %s, %d bytes\n", name, copy.name(), Case_ins::file_size(copy.name()));
    } else {
      copy_large_file(name, copy, Case_ins::Links::replace);
    }
    append_record(backup.uninstall_channel, {name});
    append_record(backup.mappings_channel, {name, copy.name()});
  } else {
    append_record(backup.uninstall_channel, {name});
    // A MAPPINGS line with one field says that there was no file to copy; with two fields, the
    // second names the copy.
    if (backup.backup_dir) append_record(backup.mappings_channel, {name});
  }
  // Remembered only after copying and recording succeeded, so a call that raised can be tried
  // again.
  backup.backed_up_files.insert(std::move(key));
  return second;
}
}  // namespace

void backup_if_extant(std::string_view name) { (void)backup_named(name, nullptr); }
void backup_if_extant(const Case_ins::Target& target) { (void)backup_named(target.name(), &target); }

namespace {
std::function<void(const std::string&)>& check_hook() {
  // A local static is built on first use, so the hook can be set even while other globals are
  // still being initialized.
  static std::function<void(const std::string&)> f;
  return f;
}
}  // namespace

void set_modder_check_file_exists(std::function<void(const std::string&)> f) { check_hook() = std::move(f); }

void modder_check_file_exists(const std::string& name) {
  if (!check_hook()) throw Failure("Util.modder_check_file_exists not initialized");
  check_hook()(name);
}

Case_ins::Atomic_out open_for_writing_internal(bool with_backup, std::string_view name, bool /*binary*/,
                                               Case_ins::Links links) {
  modder_check_file_exists(std::string(name));
  // Resolved once and used for both backup and output, so the two act on the same file.
  const Case_ins::Target target(name);
  std::optional<std::string> second;
  if (with_backup)
    second = backup_named(target.name(), &target, true);
  else
    append_record(backup.other_channel, {std::string(name)});
  try {
    Case_ins::Atomic_out out(target, 0666, Case_ins::New_file::in_place, links);
    // The backup may still be another name of the old file, so the output is told about it before
    // any caller can write.
    if (second) out.keep_apart(*second);
    return out;
  } catch (...) {
    // Nothing replaces the file: its backup must not stay a name of it.
    if (second) Case_ins::give_own_bytes(*second);
    throw;
  }
}

// ---- Outside commands -------------------------------------------------------------

std::string Cr_filter::feed(std::string_view piece) {
  // Works as a small state machine: "ab\rcd\r\nef\n" gives "ab\nef\n". The state outlives the
  // call, so "\r" ending one piece and "\n" starting the next still join into one line end. A "\r"
  // at the very end of the output is never written.
  std::string out;
  out.reserve(piece.size());
  for (char c : piece) {
    if (dropping_) {
      if (c == '\n') {
        out += '\n';
        dropping_ = false;
      }
    } else if (pending_cr_) {
      pending_cr_ = false;
      if (c == '\n')
        out += '\n';
      else
        dropping_ = true;
    } else if (c == '\r') {
      pending_cr_ = true;
    } else {
      out += c;
    }
  }
  return out;
}

int exec_command(const std::string& cmd, bool exact) {
  // The shell gets the command as a C string, which would end at the first NUL byte.
  Case_ins::refuse_nul(cmd, "command");
  // Folder separators as this host writes them, unless the command must
  // stay as it is.
  const std::string text = exact ? cmd : Arch::slash_to_backslash(cmd);
  if (!state.log_extern) {
    int err = 0;
    pid_t pid = Arch::spawn(Arch::Child{"/bin/sh", {"sh", "-c", text}, std::nullopt}, &err);
    if (pid < 0) throw Sys_error::of_errno("/bin/sh", err);
    return Arch::wait_foreground(pid);
  }
  int fds[2];
  // Close-on-exec keeps stray copies of the pipe ends out of started programs; a leftover write
  // end would hold back the end of input.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw Sys_error::of_errno("pipe", errno);
  Case_ins::Fd rd(fds[0]), wr(fds[1]);
  // Standard error joins standard output for the whole command, not only
  // for its last simple command as an appended " 2>&1" would do.
  int err = 0;
  pid_t pid =
      Arch::spawn(Arch::Child{"/bin/sh", {"sh", "-c", text}, std::nullopt, 0, wr.get(), wr.get()}, &err);
  if (pid < 0) throw Sys_error::of_errno("/bin/sh", err);
  // This process must give up its own write end before reading, or read would never report the end
  // and the loop would hang.
  wr.close();
  Cr_filter filter;
  char piece[80];
  try {
    for (;;) {
      ssize_t r = ::read(rd.get(), piece, sizeof piece);
      if (r < 0) {
        if (errno == EINTR) continue;
        throw Sys_error::of_errno("pipe", errno);
      }
      if (r == 0) break;
      std::string p(piece, static_cast<size_t>(r));
      // The console gets the bytes unfiltered; quiet silences only the console, and the log is
      // still written.
      if (!state.quiet) write_console(p);
      log_only_str(filter.feed(p));
    }
  } catch (const Exn&) {
    // Closed before waiting: a child still writing into a full pipe that nobody reads would block,
    // and the wait would not end.
    rd.close();
    Arch::wait_foreground(pid);
    throw;
  }
  rd.close();
  return Arch::wait_foreground(pid);
}

// ---- Text helpers -------------------------------------------------------------------

std::string strip(std::string_view s) {
  // Whatever the two outer bytes are, they go: "~abc~" gives "abc", and a text of exactly two
  // bytes gives an empty one.
  if (s.size() < 2) throw Invalid_argument("Util.strip");
  return std::string(s.substr(1, s.size() - 2));
}

std::string remove_trailing_space(std::string_view s) {
  if (s.size() < 2) return std::string(s);
  size_t b = s.find_first_not_of(' ');
  // The text is all blanks. Past this point a non-blank exists, so the search from the end cannot
  // fail: "  ab " has b = 2 and e = 3, which keeps 2 bytes.
  if (b == std::string_view::npos) return std::string();
  size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::string collapse_cr(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Comparing with the last byte kept is enough to shrink a run of any length: "a\r\r\r\nb"
  // becomes "a\r\nb".
  for (char c : s)
    if (c != '\r' || out.empty() || out.back() != '\r') out += c;
  return out;
}

}  // namespace Util
