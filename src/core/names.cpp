/*
 * Cuts names at two points, the start of the last component and the dot of its extension, which
 * last_component and extension_dot find for the other functions. The work is done on views of the
 * caller's text, without touching the file system, and results are returned as new strings. inside
 * goes further and resolves a whole relative path component by component.
 */
#include "core/names.hpp"

#include <vector>

#include "core/case_ins.hpp"
#include "core/exn.hpp"

namespace Names {

namespace {

// Where the last component starts.
size_t last_component(std::string_view name) {
  size_t b = name.size();
  while (b > 0 && !is_dir_sep(name[b - 1])) --b;
  return b;
}

// The dot that starts the extension of the last component, or npos.
size_t extension_dot(std::string_view name) {
  const size_t dot = name.rfind('.');
  // A dot before the last component belongs to a folder: in "dir.d\file" the dot is at 3 and the
  // component starts at 6, so the result is npos.
  return dot != std::string_view::npos && dot >= last_component(name) ? dot : std::string_view::npos;
}

}  // namespace

std::pair<std::string, std::string> split(std::string_view name) {
  const size_t dot = extension_dot(name);
  if (dot == std::string_view::npos) return {std::string(name), std::string()};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

std::string with_extension(std::string_view name, std::string_view ext) {
  // Without an extension the length is npos, and substr then takes the whole name.
  std::string r(name.substr(0, extension_dot(name)));
  r.reserve(r.size() + 1 + ext.size());
  r.push_back('.');
  r.append(ext);
  return r;
}

std::string basename(std::string_view name) {
  if (name.empty()) return ".";
  size_t e = name.size();
  while (e > 0 && is_dir_sep(name[e - 1])) --e;
  // The name was nothing but separators; the first is kept as the root.
  if (e == 0) return std::string(name.substr(0, 1));
  const size_t b = last_component(name.substr(0, e));
  return std::string(name.substr(b, e - b));
}

std::string dirname(std::string_view name) {
  if (name.empty()) return ".";
  size_t n = name.size();
  while (n > 0 && is_dir_sep(name[n - 1])) --n;  // trailing separators
  if (n == 0) return std::string(name.substr(0, 1));
  // "a//b/" is trimmed from 5 to 4 characters, cut to 3 here, and loses its inner separators below
  // to give "a". A result of 0 here means there was no folder part, while 0 after the last loop
  // means the root.
  n = last_component(name.substr(0, n));  // the base name
  if (n == 0) return ".";
  while (n > 0 && is_dir_sep(name[n - 1])) --n;  // separators before it
  if (n == 0) return std::string(name.substr(0, 1));
  return std::string(name.substr(0, n));
}

std::string join(std::string_view dir, std::string_view name) {
  std::string r;
  r.reserve(dir.size() + 1 + name.size());
  r.append(dir).push_back('/');
  r.append(name);
  return r;
}

bool check_suffix(std::string_view name, std::string_view suffix) {
  // The size test must come first, as the unsigned subtraction would wrap for a suffix longer than
  // the name.
  return name.size() >= suffix.size() && Case_ins::equal_ci(name.substr(name.size() - suffix.size()), suffix);
}

std::string chop_suffix(std::string_view name, std::string_view suffix) {
  if (!check_suffix(name, suffix)) throw Invalid_argument("Filename.chop_suffix");
  return std::string(name.substr(0, name.size() - suffix.size()));
}

std::string chop_extension(std::string_view name) {
  const size_t dot = extension_dot(name);
  // Only dots before it in the base name (".profile", "..x"): no extension.
  const size_t b = last_component(name);
  // For "..x" the dot is at 1 and only "." stands before it, so this throws, whereas split would
  // cut there. "a.tar.gz" loses just ".gz".
  if (dot == std::string_view::npos || name.substr(b, dot - b).find_first_not_of('.') == std::string_view::npos)
    throw Invalid_argument("Filename.chop_extension");
  return std::string(name.substr(0, dot));
}

bool is_implicit(std::string_view name) {
  if (!name.empty() && is_dir_sep(name[0])) return false;
  if (name.size() >= 2 && name[0] == '.' && is_dir_sep(name[1])) return false;
  if (name.size() >= 3 && name[0] == '.' && name[1] == '.' && is_dir_sep(name[2])) return false;
  return true;
}

std::optional<std::string> inside(std::string_view name) {
  // The empty test guards name[0]. A colon is refused at any position, not only after a drive
  // letter.
  if (name.empty() || is_dir_sep(name[0]) || name.find(':') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> parts;
  size_t start = 0;
  // start reaches size() after a trailing separator, giving one last empty part that is skipped;
  // then it becomes size() + 1 and the loop ends.
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !is_dir_sep(name[end])) ++end;
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      // Climbing out is refused at once, even if later components lead down again: "a/../../b"
      // gives none.
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  if (parts.empty()) return std::nullopt;  // the folder itself is no name inside it
  std::string r;
  r.reserve(name.size());
  for (const auto& p : parts) {
    if (!r.empty()) r += '/';
    r += p;
  }
  return r;
}

}  // namespace Names
