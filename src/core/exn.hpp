// Exceptions of the program. Every exception carries a name and its arguments
// and prints as Name("text", 3), the form users see in "ERROR:" and
// "FATAL ERROR:" lines.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class Exn : public std::exception {
 public:
  using Arg = std::variant<std::string, int64_t>;
  explicit Exn(std::string name, std::vector<Arg> args = {})
      : name_(std::move(name)), args_(std::move(args)) {
    if (recording_.load(std::memory_order_relaxed)) record_trace();
  }
  const std::string& name() const noexcept { return name_; }
  const std::vector<Arg>& args() const noexcept { return args_; }
  // The printed form: name, then the arguments in parentheses, texts quoted.
  std::string describe() const;
  const char* what() const noexcept override;

  // From now on every exception made records the call stack at the place
  // it is made (off at start: it costs time at every throw).
  static void record_traces(bool on) noexcept { recording_.store(on, std::memory_order_relaxed); }
  // That call stack, one line per frame from the raising function outward
  // ("Raised at ...", then "Called from ..."), each function named from the
  // program's symbol tables where it has them, with its file and offset;
  // empty when none was recorded.
  std::string trace_text() const;

 private:
  void record_trace();

  std::string name_;
  std::vector<Arg> args_;
  mutable std::string what_;
  std::shared_ptr<const std::vector<void*>> trace_;  // return addresses; shared by copies
  static inline std::atomic<bool> recording_{false};
};

// A failure with a message text: bad input, a missing resource, ...
class Failure : public Exn {
 public:
  explicit Failure(std::string msg) : Exn("Failure", {std::move(msg)}) {}
  const std::string& message() const noexcept { return std::get<std::string>(args()[0]); }
};

class Not_found : public Exn {
 public:
  Not_found() : Exn("Not_found") {}
};

class Invalid_argument : public Exn {
 public:
  explicit Invalid_argument(std::string msg) : Exn("Invalid_argument", {std::move(msg)}) {}
  const std::string& message() const noexcept { return std::get<std::string>(args()[0]); }
};

// A failure of the operating system; the message names the file, as in
// "foo.txt: No such file or directory".
class Sys_error : public Exn {
 public:
  explicit Sys_error(std::string msg) : Exn("Sys_error", {std::move(msg)}) {}
  const std::string& message() const noexcept { return std::get<std::string>(args()[0]); }
  // Sys_error("<what>: <strerror(err)>")
  static Sys_error of_errno(const std::string& what, int err);
};

class End_of_file : public Exn {
 public:
  End_of_file() : Exn("End_of_file") {}
};

// Raised by the table-driven parsers and by Util::input_error.
namespace Parsing {
class Parse_error : public Exn {
 public:
  Parse_error() : Exn("Parsing.Parse_error") {}
};
}  // namespace Parsing

// The one form of a failure about a file's contents:
// "<kind> [<name>]: <problem>", e.g. "BIFF [data/x.bif]: header cut short".
Failure file_error(std::string_view kind, std::string_view name, std::string_view problem);

// Quote a text the way exception arguments are printed: between double
// quotes, with backslash escapes for quotes, backslashes and control bytes.
std::string exn_quote(const std::string& s);
