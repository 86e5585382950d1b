// Process-wide output and error state: console and debug-log messages, the
// switches that silence or widen output, the warnings flag of the current
// installer component, the exit code and the actions deferred to exit.
#pragma once

#include <fmt/printf.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/exn.hpp"

namespace Util {

// A shell command deferred to the end of the run, with the exact-path flag
// handed to exec_command.
struct Exit_command {
  std::string command;
  bool exact = false;
  bool operator==(const Exit_command&) const = default;
};
using Exit_action = std::variant<Exit_command, std::function<void()>>;

struct State {
  std::FILE* log_channel = nullptr;  // the open debug log, if any
  std::string log_file_name;
  bool append_log = false;
  bool log_extern = false;
  bool quiet = false;
  bool modder_output = false;
  bool debug_mode = false;
  bool print_backtrace = false;  // traces are not recorded here: it adds nothing
  bool component_warnings = false;
  int exit_code = 0;
  bool value_error_messages = true;
  std::vector<Exit_action> exit_actions;  // newest first
  std::string version_text;
  std::vector<std::string> argv;  // the command line, program name first
};

inline State state;

// Write a whole text to the console / the debug log, flushing at once.
void write_console(const std::string& text);
void write_log(const std::string& text);

void log_or_print_str(const std::string& text);
void log_only_str(const std::string& text);
void log_and_print_str(const std::string& text);
void log_or_print_modder_str(const std::string& text);
void log_only_modder_str(const std::string& text);
void log_and_print_modder_str(const std::string& text);

// printf-style message functions; the text is built first, then written.
template <typename... A>
void log_or_print(const std::string& f, const A&... a) { log_or_print_str(fmt::sprintf(f, a...)); }
template <typename... A>
void log_only(const std::string& f, const A&... a) {
  if (state.log_channel) write_log(fmt::sprintf(f, a...));
}
template <typename... A>
void log_and_print(const std::string& f, const A&... a) { log_and_print_str(fmt::sprintf(f, a...)); }
template <typename... A>
void log_or_print_modder(const std::string& f, const A&... a) {
  if (state.modder_output) log_or_print_str(fmt::sprintf(f, a...));
}
template <typename... A>
void log_only_modder(const std::string& f, const A&... a) {
  if (state.modder_output && state.log_channel) write_log(fmt::sprintf(f, a...));
}
template <typename... A>
void log_and_print_modder(const std::string& f, const A&... a) {
  if (state.modder_output) log_and_print_str(fmt::sprintf(f, a...));
}

// Opens the debug log and writes its header and the command line.
void init_log(const std::string& version, const std::string& filename);
// Closes the debug log, if open.
void close_log();

// The text of an exception as users see it: Failure("..."), Not_found, ...
// (print_backtrace changes nothing: no trace is recorded on this host).
std::string printexc_to_string(const std::exception& e);
std::string printexc_to_string(std::exception_ptr e);

// Records that the current component met a warning; file and line name the
// place in the program.
void set_errors(const char* file, int line);

// Adds a shell command to the front of the exit actions unless an equal one
// is already there.
void add_exit_command(const std::string& command, bool exact);
void add_exit_computation(std::function<void()> f);

}  // namespace Util
