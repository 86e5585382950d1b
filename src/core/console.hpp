// The line source that console questions read from. By default it is
// standard input; tests (and anything that scripts answers) replace it.
// End of input is reported, never turned into an endless wait, and a
// trailing carriage return is dropped so DOS-style answers compare equal.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Console {

// Hands out the next line without its line end, or nothing at end of input.
using line_source = std::function<std::optional<std::string>()>;

// Replaces the line source; an empty function restores standard input.
void set_source(line_source src);
// A source that hands out these lines in order, then reports end of input.
void inject_lines(std::vector<std::string> lines);
// Back to standard input.
void reset_source();

// The next line, or nothing at end of input.
std::optional<std::string> try_read_line();
// The next line; fails with Failure("no more input") at end of input.
std::string read_line();

}  // namespace Console
