#include "core/arch.hpp"

#include <fmt/printf.h>

#include "core/exn.hpp"

namespace Arch {

std::string game_path_by_type(const std::string& code) {
  std::string c;
  for (char ch : code) c += (ch >= 'A' && ch <= 'Z') ? char(ch + 32) : ch;
  static const char* known[] = {"bg", "bg1", "bg2", "iwd", "iwd1", "iwd2", "pst"};
  for (const char* k : known)
    if (c == k) return ".";  // no registry on this host
  throw Failure(fmt::sprintf("Unknown game: %s", code));
}

}  // namespace Arch
