#include "core/console.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>

#include "core/exn.hpp"

namespace Console {

namespace {

std::optional<std::string> read_stdin() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return line;
}

line_source& source() {
  static line_source s = read_stdin;
  return s;
}

// Standard output shows each text at once on a terminal; into a file or a
// pipe it is buffered (a long listing would otherwise cost one write per
// line) and flushed before questions, child processes, error-stream text and
// at exit, which keeps everything in the order it was produced.
bool out_is_terminal() {
  static const bool tty = ::isatty(STDOUT_FILENO) == 1;
  return tty;
}

void flush_checked(std::FILE* f) {
  if (std::fflush(f) != 0) throw Sys_error::of_errno("flush", errno);
}

void write_std(Stream s, std::string_view text) {
  std::FILE* f = s == Stream::out ? stdout : stderr;
  if (s == Stream::err) flush_checked(stdout);
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size())
    throw Sys_error::of_errno("write", errno);
  if (s == Stream::err || out_is_terminal()) flush_checked(f);
}

sink& the_sink() {
  static sink s = write_std;
  return s;
}

}  // namespace

void set_source(line_source src) { source() = src ? std::move(src) : line_source(read_stdin); }

void inject_lines(std::vector<std::string> lines) {
  auto data = std::make_shared<std::vector<std::string>>(std::move(lines));
  auto next = std::make_shared<size_t>(0);
  source() = [data, next]() -> std::optional<std::string> {
    if (*next >= data->size()) return std::nullopt;
    return std::move((*data)[(*next)++]);
  };
}

void reset_source() { source() = read_stdin; }

std::optional<std::string> try_read_line() {
  // A question is seen before its answer is awaited.
  flush_std();
  auto line = source()();
  if (line && !line->empty() && line->back() == '\r') line->pop_back();
  return line;
}

std::string read_line() {
  auto line = try_read_line();
  if (!line) throw Failure("no more input");
  return std::move(*line);
}

void set_sink(sink s) { the_sink() = s ? std::move(s) : sink(write_std); }
const sink& current_sink() { return the_sink(); }

void write(Stream s, std::string_view text) { the_sink()(s, text); }

void flush_std() {
  std::fflush(stdout);
  std::fflush(stderr);
}

void flush_out() { flush_checked(stdout); }

}  // namespace Console
