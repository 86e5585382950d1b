#include "core/arch.hpp"

#include <fmt/printf.h>

#include "core/exn.hpp"

#include <sys/utsname.h>

namespace Arch {

std::string game_path_by_type(const std::string& code) {
  std::string c;
  for (char ch : code) c += (ch >= 'A' && ch <= 'Z') ? char(ch + 32) : ch;
  static const char* known[] = {"bg", "bg1", "bg2", "iwd", "iwd1", "iwd2", "pst"};
  for (const char* k : known)
    if (c == k) return ".";  // no registry on this host
  throw Failure(fmt::sprintf("Unknown game: %s", code));
}

std::string os_name() { return "unix"; }

std::string arch_name() {
  utsname u{};
  if (uname(&u) != 0) return "unknown";
  std::string m = u.machine;
  if (m == "x86_64" || m == "amd64") return "amd64";
  if (m.size() == 4 && m[0] == 'i' && m.substr(2) == "86") return "x86";
  return m;
}

}  // namespace Arch
