// Process-wide output and error state: console and debug-log messages, the
// switches that silence or widen output, the warnings flag of the current
// installer component, the exit code and the actions deferred to exit.
#pragma once

#include <fmt/printf.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/case_ins.hpp"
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
  Case_ins::File log_channel;  // the open debug log, if any
  std::string log_file_name;
  // A write to the debug log failed (a full disk): it was reported once,
  // and the log takes nothing more.
  bool log_broken = false;
  bool append_log = false;
  bool log_extern = false;
  bool quiet = false;
  bool modder_output = false;
  bool debug_mode = false;
  bool print_backtrace = false;  // exception texts end with their recorded trace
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

// ---- Formats ------------------------------------------------------------------
//
// The format of a message is a literal of the program, checked when it is
// compiled: every directive must have an argument of a fitting kind, and
// every argument a directive. Text from outside (mod text, file names) can
// therefore only ever be an argument; a text printed as it stands goes
// through the _str forms. Directives: %% and, with the flags "-+ #0", a
// width and a precision, d i u x X o c (integers), s (texts, or any value
// fmt can print), f F e E g G (floating point) and b B (booleans, printed
// "true" / "false").
namespace Format_check {
enum class Kind { integer, boolean, floating, text, other };
template <typename T>
consteval Kind kind_of() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) return Kind::boolean;
  else if constexpr (std::is_integral_v<U>) return Kind::integer;
  else if constexpr (std::is_floating_point_v<U>) return Kind::floating;
  else if constexpr (std::is_convertible_v<const U&, std::string_view>) return Kind::text;
  else return Kind::other;
}
// Not constexpr: reaching one of these while a format is checked stops the
// compilation, and the name says why.
void bad_directive_in_format();
void more_directives_than_arguments_in_format();
void more_arguments_than_directives_in_format();
void argument_does_not_fit_its_directive_in_format();
void too_many_boolean_directives_in_format();
}  // namespace Format_check

template <typename... A>
class Format {
 public:
  template <typename S>
    requires std::is_convertible_v<const S&, std::string_view>
  consteval Format(const S& s) : text_(s) {
    check();
  }
  constexpr std::string_view text() const { return text_; }
  // The text as fmt::sprintf takes it: %b and %B become %s, under which
  // fmt prints a boolean as "true" / "false".
  std::string_view for_fmt(std::string& scratch) const {
    if (n_bools_ == 0) return text_;
    scratch.assign(text_);
    for (int i = 0; i < n_bools_; ++i) scratch[bools_[i]] = 's';
    return scratch;
  }

 private:
  using Kind = Format_check::Kind;
  static constexpr int max_bools = 8;

  consteval void check() {
    constexpr Kind kinds[sizeof...(A) + 1] = {Format_check::kind_of<A>()..., Kind::other};
    size_t arg = 0;
    for (size_t i = 0; i < text_.size(); ++i) {
      if (text_[i] != '%') continue;
      if (++i == text_.size()) Format_check::bad_directive_in_format();
      if (text_[i] == '%') continue;
      while (i < text_.size() && std::string_view("-+ #0").find(text_[i]) != std::string_view::npos) ++i;
      while (i < text_.size() && text_[i] >= '0' && text_[i] <= '9') ++i;
      if (i < text_.size() && text_[i] == '.') {
        ++i;
        while (i < text_.size() && text_[i] >= '0' && text_[i] <= '9') ++i;
      }
      while (i < text_.size() && (text_[i] == 'l' || text_[i] == 'z' || text_[i] == 'j' || text_[i] == 't' ||
                                  text_[i] == 'L'))
        ++i;
      if (i == text_.size()) Format_check::bad_directive_in_format();
      if (arg >= sizeof...(A)) Format_check::more_directives_than_arguments_in_format();
      const Kind k = kinds[arg++];
      bool fits = false;
      switch (text_[i]) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c':
          fits = k == Kind::integer;
          break;
        case 's':
          fits = k == Kind::text || k == Kind::other;
          break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
          fits = k == Kind::floating;
          break;
        case 'b': case 'B':
          fits = k == Kind::boolean;
          if (n_bools_ == max_bools) Format_check::too_many_boolean_directives_in_format();
          bools_[n_bools_++] = static_cast<uint16_t>(i);
          break;
        default:
          Format_check::bad_directive_in_format();
      }
      if (!fits) Format_check::argument_does_not_fit_its_directive_in_format();
    }
    if (arg != sizeof...(A)) Format_check::more_arguments_than_directives_in_format();
  }

  std::string_view text_;
  uint16_t bools_[max_bools] = {};
  int n_bools_ = 0;
};

// The format type of a call with arguments A (not deduced from the format).
template <typename... A>
using format = Format<std::type_identity_t<A>...>;

// The text of a format and its arguments.
template <typename... A>
std::string sprintf(format<A...> f, const A&... a) {
  std::string scratch;
  return fmt::sprintf(f.for_fmt(scratch), a...);
}

// Message functions; the text is built first, then written.
template <typename... A>
void log_or_print(format<A...> f, const A&... a) { log_or_print_str(Util::sprintf(f, a...)); }
template <typename... A>
void log_only(format<A...> f, const A&... a) {
  if (state.log_channel) write_log(Util::sprintf(f, a...));
}
template <typename... A>
void log_and_print(format<A...> f, const A&... a) { log_and_print_str(Util::sprintf(f, a...)); }
template <typename... A>
void log_or_print_modder(format<A...> f, const A&... a) {
  if (state.modder_output) log_or_print_str(Util::sprintf(f, a...));
}
template <typename... A>
void log_only_modder(format<A...> f, const A&... a) {
  if (state.modder_output && state.log_channel) write_log(Util::sprintf(f, a...));
}
template <typename... A>
void log_and_print_modder(format<A...> f, const A&... a) {
  if (state.modder_output) log_and_print_str(Util::sprintf(f, a...));
}

// Opens the debug log and writes its header and the command line.
void init_log(const std::string& version, const std::string& filename);
// Closes the debug log, if open.
void close_log();

// The text of an exception as users see it: Failure("..."), Not_found, ...
// With print_backtrace, followed by a line break and the call stack that
// was recorded where it was raised (Exn::record_traces), if any.
std::string printexc_to_string(const std::exception& e);
std::string printexc_to_string(std::exception_ptr e);

// Records that the current component met a warning; file and line name the
// place in the program.
void set_errors(const char* file, int line);

// Adds a shell command to the front of the exit actions unless an equal one
// is already there.
void add_exit_command(const std::string& command, bool exact);
void add_exit_computation(std::function<void()> f);
// Carries out one deferred action; a shell command is announced as
// "Executing: [...]" first.
void run_exit_action(const Exit_action& a);

}  // namespace Util
