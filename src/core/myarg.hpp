// The command-line option parser: a table of (key, action, help text)
// entries searched in order, arguments that are not options handed to a
// callback, errors reported with the usage text.
//
// Exits are not taken here: where the program is to end (a parser error,
// or -help/--help), parse throws Myarg::Exit with the status after printing.
// Exit is not an Exn, so generic error handlers do not swallow it; the
// driver catches it and ends the process with that status.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/exn.hpp"

namespace Myarg {

// Raised by an action (or the anonymous callback) to reject its argument.
class Bad : public Exn {
 public:
  explicit Bad(std::string msg) : Exn("Myarg.Bad", {std::move(msg)}) {}
  const std::string& message() const noexcept { return std::get<std::string>(args()[0]); }
};

// The process is to end with this status.
struct Exit {
  int status;
};

struct option_spec {
  enum class kind { Unit, Set, Clear, String, TwoStrings, Int, Float, Tuple, Rest, List };
  kind k = kind::Unit;
  std::function<void()> unit;
  bool* flag = nullptr;
  std::function<void(const std::string&)> string;
  std::function<void(const std::string&, const std::string&)> two_strings;
  std::function<void(int)> int_fn;
  std::function<void(double)> float_fn;
  std::vector<option_spec> elems;  // Tuple elements; the one inner kind of Rest and List

  static option_spec Unit(std::function<void()> f);
  static option_spec Set(bool& b);
  static option_spec Clear(bool& b);
  static option_spec String(std::function<void(const std::string&)> f);
  static option_spec TwoStrings(std::function<void(const std::string&, const std::string&)> f);
  static option_spec Int(std::function<void(int)> f);
  static option_spec Float(std::function<void(double)> f);
  static option_spec Tuple(std::vector<option_spec> elems);
  static option_spec Rest(option_spec inner);
  static option_spec List(option_spec inner);
};

struct entry {
  std::string key;  // empty for a group title
  option_spec spec;
  std::string doc;
};
using table = std::vector<entry>;

// A group title: shown in the usage text in its place, matched by nothing.
entry title(std::string text);

// Index of the argument being handled (0 is the program's name); actions
// may read it, Rest and List advance it.
inline int current = 0;
// The TERM environment variable, read at start-up ("" when unset); "xterm"
// turns off the pauses of the usage text.
extern std::string term;

// Parses args (program name first) against tbl; anonymous gets every
// argument that is not an option. On an error prints it and the usage text
// on standard error and throws Exit (status 0 for -help/--help, else 2).
// A table fault (nested Tuple/Rest/List) throws Failure before any argument
// is read.
void parse(const std::vector<std::string>& args, const table& tbl,
           const std::function<void(const std::string&)>& anonymous, const std::string& header);

// Prints the usage text on standard error, pausing after every 10 entries
// (unless TERM is xterm) until a line is entered; at end of input the
// pauses stop.
void usage(const table& tbl, const std::string& header);

// The action of the first entry with key; Not_found when none.
const option_spec& assoc3(const std::string& key, const table& tbl);

}  // namespace Myarg
