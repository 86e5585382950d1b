#include "core/exn.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <typeinfo>

#include "core/case_ins.hpp"

std::string exn_quote(const std::string& s) {
  std::string r;
  r.reserve(s.size() + 2);
  r += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\t': r += "\\t"; break;
      case '\r': r += "\\r"; break;
      case '\b': r += "\\b"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          char buf[5];
          buf[0] = '\\';
          buf[1] = char('0' + c / 100);
          buf[2] = char('0' + (c / 10) % 10);
          buf[3] = char('0' + c % 10);
          buf[4] = 0;
          r += buf;
        } else {
          r += char(c);
        }
    }
  }
  r += '"';
  return r;
}

std::string Exn::describe() const {
  if (args_.empty()) return name_;
  std::string r = name_ + "(";
  for (size_t i = 0; i < args_.size(); ++i) {
    if (i) r += ", ";
    if (auto* s = std::get_if<std::string>(&args_[i]))
      r += exn_quote(*s);
    else
      r += std::to_string(std::get<int64_t>(args_[i]));
  }
  r += ")";
  return r;
}

const char* Exn::what() const noexcept {
  try {
    if (what_.empty()) what_ = describe();
    return what_.c_str();
  } catch (...) {
    return "exception";
  }
}

Sys_error Sys_error::of_errno(const std::string& what, int err) {
  return Sys_error(what + ": " + std::strerror(err));
}

Failure file_error(std::string_view kind, std::string_view name, std::string_view problem) {
  std::string m;
  m.reserve(kind.size() + name.size() + problem.size() + 5);
  m.append(kind).append(" [").append(name).append("]: ").append(problem);
  return Failure(std::move(m));
}


// Kept out of line so that its own frame is always the first one, and left
// out.
[[gnu::noinline]] void Exn::record_trace() {
  constexpr int max_frames = 64;
  void* frames[max_frames];
  const int n = backtrace(frames, max_frames);
  if (n > 1) trace_ = std::make_shared<const std::vector<void*>>(frames + 1, frames + n);
}

namespace {

std::string hex(uintptr_t v) {
  static const char digits[] = "0123456789abcdef";
  std::string r;
  do {
    r.insert(r.begin(), digits[v & 15]);
    v >>= 4;
  } while (v);
  return "0x" + r;
}

std::string demangled(const char* name) {
  int status = -1;
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string r = status == 0 && d ? d : name;
  std::free(d);
  return r;
}

// The function symbols of an ELF file's own symbol table, sorted by
// address. The dynamic table that dladdr reads lacks the file's local
// functions, and the cold parts of every function (where most errors are
// raised) are local.
struct Symbols {
  bool absolute = false;  // a fixed-address executable: values are addresses
  struct Func {
    uint64_t start, size;
    uint32_t name;  // into names
  };
  std::vector<Func> funcs;
  std::string names;
};

Symbols read_symbols(const std::string& file) {
  Symbols r;
  try {
    Case_ins::Fd fd = Case_ins::openfile(file, O_RDONLY);
    const uint64_t size = Case_ins::fd_size(fd.get(), file);
    auto read_at = [&](void* to, uint64_t n, uint64_t off) {
      if (off > size || n > size - off) throw Failure("outside the file");
      Case_ins::pread_exact(fd.get(), static_cast<char*>(to), n, off, file);
    };
    Elf64_Ehdr eh;
    read_at(&eh, sizeof eh, 0);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shentsize != sizeof(Elf64_Shdr))
      return r;
    r.absolute = eh.e_type == ET_EXEC;
    std::vector<Elf64_Shdr> sh(eh.e_shnum);
    read_at(sh.data(), sh.size() * sizeof(Elf64_Shdr), eh.e_shoff);
    for (const Elf64_Shdr& s : sh) {
      if (s.sh_type != SHT_SYMTAB || s.sh_entsize != sizeof(Elf64_Sym) || s.sh_link >= sh.size()) continue;
      const Elf64_Shdr& st = sh[s.sh_link];
      if (s.sh_size > size || st.sh_size > size) return r;
      std::vector<Elf64_Sym> syms(s.sh_size / sizeof(Elf64_Sym));
      read_at(syms.data(), syms.size() * sizeof(Elf64_Sym), s.sh_offset);
      r.names.assign(st.sh_size, '\0');
      read_at(r.names.data(), r.names.size(), st.sh_offset);
      for (const Elf64_Sym& y : syms)
        if (ELF64_ST_TYPE(y.st_info) == STT_FUNC && y.st_value != 0 && y.st_name < r.names.size())
          r.funcs.push_back({y.st_value, y.st_size, y.st_name});
      break;
    }
  } catch (const std::exception&) {
    r.funcs.clear();
  }
  std::sort(r.funcs.begin(), r.funcs.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  return r;
}

// The function of the file that holds addr (an offset from the file's
// base), or "".
std::string local_function(const std::string& file, uintptr_t addr, uintptr_t base) {
  static std::mutex m;
  static std::map<std::string, Symbols> cache;
  std::lock_guard<std::mutex> lock(m);
  auto it = cache.find(file);
  if (it == cache.end()) it = cache.emplace(file, read_symbols(file)).first;
  const Symbols& s = it->second;
  const uint64_t at = s.absolute ? addr : addr - base;
  auto f = std::upper_bound(s.funcs.begin(), s.funcs.end(), at, [](uint64_t v, const auto& x) { return v < x.start; });
  if (f == s.funcs.begin()) return "";
  --f;
  if (at >= f->start + f->size) return "";
  return demangled(s.names.c_str() + f->name);
}

// Where the program itself (with this code in it) is loaded.
uintptr_t program_base() {
  static const uintptr_t base = [] {
    Dl_info i{};
    return dladdr(reinterpret_cast<void*>(&hex), &i) ? reinterpret_cast<uintptr_t>(i.dli_fbase) : uintptr_t(0);
  }();
  return base;
}

// One frame: the function (demangled) and where its code lies, as the file
// and the offset in it that addr2line takes.
std::string frame_text(void* pc) {
  // A return address: the call is the byte before it.
  const auto at = reinterpret_cast<uintptr_t>(pc) - 1;
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(at), &info)) return hex(at);
  const auto base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  const std::string file = info.dli_fname ? info.dli_fname : "";
  std::string r = info.dli_sname ? demangled(info.dli_sname) : "";
  // The program itself is read through /proc, whatever path it was
  // started by.
  if (r.empty() && !file.empty())
    r = local_function(base == program_base() ? "/proc/self/exe" : file, at, base);
  // Appended piece by piece: GCC 12 sees a false overlap at -O3 otherwise.
  if (r.empty()) r.push_back('?');
  if (!file.empty()) {
    const size_t slash = file.rfind('/');
    r.append(" (");
    r.append(file, slash == std::string::npos ? 0 : slash + 1);
    r.push_back('+');
    r.append(hex(at - base));
    r.push_back(')');
  }
  return r;
}

}  // namespace

std::string Exn::trace_text() const {
  std::string out;
  if (!trace_) return out;
  // The frames that made the exception (its constructors, the helpers that
  // build one) are not where it was raised.
  const std::string type = demangled(typeid(*this).name());
  const size_t colon = type.rfind("::");
  const std::string own = type + "::" + (colon == std::string::npos ? type : type.substr(colon + 2)) + "(";
  auto makes_it = [&](const std::string& f) {
    // The sanitizers' own backtrace leaves the recording frame in.
    for (const char* p : {"Exn::record_trace(", "Exn::Exn(", "Failure::Failure(", "Sys_error::of_errno(", "file_error("})
      if (f.rfind(p, 0) == 0) return true;
    return f.rfind(own, 0) == 0;
  };
  size_t i = 0;
  while (i + 1 < trace_->size() && makes_it(frame_text((*trace_)[i]))) ++i;
  for (size_t first = i; i < trace_->size(); ++i) {
    if (i > first) out += '\n';
    out += i == first ? "Raised at " : "Called from ";
    out += frame_text((*trace_)[i]);
  }
  return out;
}
