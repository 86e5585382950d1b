#include "core/files.hpp"

namespace Util {

int64_t file_size(std::string_view name) { return Case_ins::file_size(name); }
bool is_directory(std::string_view name) { return Case_ins::is_directory(name); }
std::pair<std::string, std::string> split(std::string_view name) { return {std::string(name), ""}; }
void my_unlink(std::string_view) {}
void my_rmdir(std::string_view) {}
void recursive_mkdir(std::string_view, mode_t) {}
void my_read(int64_t, int, char*, std::string_view) {}
void my_read(int64_t, int, std::string&, std::string_view) {}
void my_write(int64_t, int, std::string_view, std::string_view) {}
std::string load_file(std::string_view name) {
  auto f = Case_ins::open_in_bin(name);
  std::string r;
  char b[4096];
  size_t n;
  while ((n = std::fread(b, 1, sizeof b, f.get())) > 0) r.append(b, n);
  return r;
}
void copy_large_file(std::string_view, std::string_view, std::string_view) {}
void write_file_atomic(std::string_view name, std::string_view bytes, mode_t perm) {
  Case_ins::write_file_atomic(name, bytes, perm);
}
std::vector<std::string> list_of_files_in_directory(std::string_view) { return {}; }
std::string format_record_line(const std::vector<std::string>&) { return {}; }
std::vector<std::string> parse_record_line(std::string_view) { return {}; }
std::vector<std::vector<std::string>> read_record_file(std::string_view) { return {}; }
std::string backup_key(std::string_view name) { return std::string(name); }
void set_backup_dir(std::string_view, int) {}
void clear_backup_dir() {}
void backup_if_extant(std::string_view) {}
void append_record(Case_ins::File&, const std::vector<std::string>&) {}
void set_modder_check_file_exists(std::function<void(const std::string&)>) {}
void modder_check_file_exists(const std::string&) {}
Case_ins::Atomic_out open_for_writing_internal(bool, std::string_view name, bool) {
  return Case_ins::Atomic_out(name);
}
int exec_command(const std::string&, bool) { return 0; }
std::string Cr_filter::feed(std::string_view piece) { return std::string(piece); }
std::string strip(std::string_view s) { return std::string(s.substr(1, s.size() - 2)); }
std::string remove_trailing_space(std::string_view s) { return std::string(s); }
std::string collapse_cr(std::string_view s) { return std::string(s); }

}  // namespace Util
