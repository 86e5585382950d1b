// The console: the line source that questions read from and the sink that
// everything printed goes to. By default they are standard input and
// standard output / error; tests (and anything that scripts answers)
// replace them. End of input is reported, never turned into an endless
// wait, and a trailing carriage return is dropped so DOS-style answers
// compare equal.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Console {

// ---- Input -------------------------------------------------------------------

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

// ---- Output ------------------------------------------------------------------

enum class Stream { out, err };
// Receives each whole text printed, in order.
using sink = std::function<void(Stream, std::string_view)>;

// Replaces the sink; an empty function restores standard output and error.
void set_sink(sink s);
// The sink now in place (to restore it later).
const sink& current_sink();

// Writes a whole text; a failure to write raises Sys_error. Standard output
// is flushed at once only on a terminal (see flush_out); the error stream
// always, after what standard output holds.
void write(Stream s, std::string_view text);
inline void print(std::string_view text) { write(Stream::out, text); }
inline void print_err(std::string_view text) { write(Stream::err, text); }

// Flushes the process's own standard streams (before a child process that
// shares them writes to them).
void flush_std();
// Flushes standard output; a failure to write raises Sys_error.
void flush_out();

}  // namespace Console
