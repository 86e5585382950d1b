#include "core/case_ins.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/exn.hpp"

namespace Case_ins {

std::string fold(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = fold(c);
  return r;
}
bool equal_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}
bool less_ci(std::string_view a, std::string_view b) {
  std::string fa = fold(a), fb = fold(b);
  return fa != fb ? fa < fb : a < b;
}

std::string fix_name(std::string_view name) {
  std::string r(name);
  for (auto& c : r)
    if (c == '\\') c = '/';
  return r;
}
void forget_cache() {}

File open_in(std::string_view name) { return open_in_gen(name, O_RDONLY); }
File open_in_bin(std::string_view name) { return open_in_gen(name, O_RDONLY); }
File open_out(std::string_view name, mode_t perm) {
  return open_out_gen(name, O_WRONLY | O_CREAT | O_TRUNC, perm, "w");
}
File open_out_bin(std::string_view name, mode_t perm) {
  return open_out_gen(name, O_WRONLY | O_CREAT | O_TRUNC, perm, "wb");
}
File open_out_gen(std::string_view name, int flags, mode_t perm, const char* fmode) {
  Fd fd = openfile(name, flags, perm);
  std::FILE* f = ::fdopen(fd.get(), fmode);
  if (!f) throw Sys_error::of_errno(std::string(name), errno);
  fd.release();
  return File(f);
}
File open_in_gen(std::string_view name, int flags) { return open_out_gen(name, flags, 0, "rb"); }

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.release();
  }
  return *this;
}
Fd::~Fd() { close(); }
void Fd::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
Fd openfile(std::string_view name, int flags, mode_t perm) {
  int fd = ::open(fix_name(name).c_str(), flags | O_CLOEXEC, perm);
  if (fd < 0) throw Sys_error::of_errno(std::string(name), errno);
  return Fd(fd);
}

Atomic_out::Atomic_out(std::string_view name, mode_t perm) : name_(name), target_(fix_name(name)), mode_(perm) {
  f_ = std::fopen(target_.c_str(), "wb");
  if (!f_) throw Sys_error::of_errno(name_, errno);
}
Atomic_out::Atomic_out(Atomic_out&& o) noexcept
    : name_(std::move(o.name_)), target_(std::move(o.target_)), temp_(std::move(o.temp_)), f_(o.f_),
      mode_(o.mode_), keep_mode_(o.keep_mode_) {
  o.f_ = nullptr;
}
Atomic_out& Atomic_out::operator=(Atomic_out&& o) noexcept {
  if (this != &o) {
    abort();
    name_ = std::move(o.name_);
    target_ = std::move(o.target_);
    temp_ = std::move(o.temp_);
    f_ = o.f_;
    o.f_ = nullptr;
    mode_ = o.mode_;
    keep_mode_ = o.keep_mode_;
  }
  return *this;
}
Atomic_out::~Atomic_out() { abort(); }
void Atomic_out::write(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), f_); }
void Atomic_out::commit() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
}
void Atomic_out::abort() noexcept { commit(); }

void write_file_atomic(std::string_view name, std::string_view bytes, mode_t perm) {
  Atomic_out o(name, perm);
  o.write(bytes);
  o.commit();
}

struct stat stat(std::string_view name) {
  struct stat st;
  if (::stat(fix_name(name).c_str(), &st) != 0) throw Sys_error::of_errno(std::string(name), errno);
  return st;
}
bool exists(std::string_view name) {
  struct stat st;
  return ::stat(fix_name(name).c_str(), &st) == 0;
}
int64_t file_size(std::string_view name) {
  struct stat st;
  return ::stat(fix_name(name).c_str(), &st) == 0 ? st.st_size : -1;
}
bool is_directory(std::string_view name) {
  struct stat st;
  return ::stat(fix_name(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
void chmod(std::string_view, mode_t) {}
void unlink(std::string_view) {}
void mkdir(std::string_view, mode_t) {}
void rmdir(std::string_view) {}
void rename(std::string_view, std::string_view) {}
std::vector<std::string> list_dir(std::string_view) { return {}; }

std::string basename(std::string_view name) { return std::string(name); }
std::string dirname(std::string_view) { return "."; }
bool check_suffix(std::string_view, std::string_view) { return false; }
std::string chop_suffix(std::string_view name, std::string_view) { return std::string(name); }
std::string chop_extension(std::string_view name) { return std::string(name); }
bool is_implicit(std::string_view) { return true; }
std::string concat(std::string_view a, std::string_view b) { return std::string(a) + "/" + std::string(b); }

}  // namespace Case_ins
