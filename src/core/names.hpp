// File and resource names as text: the one set of helpers that cuts a name
// into folder, stem and extension and puts names together again. "\" and
// "/" both separate folders in every name; an extension is looked for in
// the last component only. Letter case is folded by Case_ins::fold.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Names {

inline bool is_dir_sep(char c) { return c == '/' || c == '\\'; }

// (name without its extension, extension without the dot): "a/b.tp2" ->
// ("a/b", "tp2"); "noext" and "dir.d\file" have the extension "".
std::pair<std::string, std::string> split(std::string_view name);
// The extension of the last component replaced by `ext` (given without the
// dot), or added when there is none: ("data/a.bif", "cbf") -> "data/a.cbf".
std::string with_extension(std::string_view name, std::string_view ext);

// "a/b/c.txt" -> "c.txt"; "a/b/" -> "b"; "/" -> "/"; "" -> ".".
std::string basename(std::string_view name);
// The folder part: "a/b/c.txt" -> "a/b"; "c.txt" -> "."; "/c" -> "/"; "" -> ".".
std::string dirname(std::string_view name);
// dir + "/" + name.
std::string join(std::string_view dir, std::string_view name);

// Case-insensitive, as the file names themselves.
bool check_suffix(std::string_view name, std::string_view suffix);
// Raises Invalid_argument when name has no such suffix.
std::string chop_suffix(std::string_view name, std::string_view suffix);
// Removes the extension of the last component (a leading dot of the
// component does not start an extension); Invalid_argument without one.
std::string chop_extension(std::string_view name);
// Neither absolute nor starting with "./" or "../" (either separator).
bool is_implicit(std::string_view name);
// A relative name read as a place below the folder it is joined to: its
// components with "." and ".." applied, joined by "/" ("a\\.\\b/../c" ->
// "a/c"). None when it is absolute, holds a drive letter ("C:"), climbs above
// its start or names the folder itself ("." or "a/.."). Decided on the text
// alone, so that a name from a game file can be refused before it is used,
// and a ".." never steps back out of a linked folder.
std::optional<std::string> inside(std::string_view name);

}  // namespace Names
