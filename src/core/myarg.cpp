/*
 * Walks the argument list once, running the action of each option found in the table and passing
 * the other arguments to the anonymous callback. The factories build the option_spec values,
 * check_spec vets them, and Runner carries them out. The namespace-wide index current is the only
 * cursor: parse steps it from one option to the next, and Runner moves it over the arguments an
 * option consumes. Errors travel as Stop to the end of parse, which prints them with the usage
 * text and throws Exit.
 */
#include "core/myarg.hpp"

#include <fmt/printf.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "core/console.hpp"
#include "core/intlit.hpp"

namespace Myarg {

using K = option_spec::kind;

option_spec option_spec::Unit(std::function<void()> f) {
  option_spec s;
  s.k = K::Unit;
  s.unit = std::move(f);
  return s;
}
option_spec option_spec::Set(bool& b) {
  option_spec s;
  s.k = K::Set;
  s.flag = &b;
  return s;
}
option_spec option_spec::Clear(bool& b) {
  option_spec s;
  s.k = K::Clear;
  s.flag = &b;
  return s;
}
option_spec option_spec::String(std::function<void(const std::string&)> f) {
  option_spec s;
  s.k = K::String;
  s.string = std::move(f);
  return s;
}
option_spec option_spec::TwoStrings(std::function<void(const std::string&, const std::string&)> f) {
  option_spec s;
  s.k = K::TwoStrings;
  s.two_strings = std::move(f);
  return s;
}
option_spec option_spec::Int(std::function<void(int)> f) {
  option_spec s;
  s.k = K::Int;
  s.int_fn = std::move(f);
  return s;
}
option_spec option_spec::Float(std::function<void(double)> f) {
  option_spec s;
  s.k = K::Float;
  s.float_fn = std::move(f);
  return s;
}
option_spec option_spec::Tuple(std::vector<option_spec> elems) {
  option_spec s;
  s.k = K::Tuple;
  s.elems = std::move(elems);
  return s;
}
option_spec option_spec::Rest(option_spec inner) {
  option_spec s;
  s.k = K::Rest;
  s.elems.push_back(std::move(inner));
  return s;
}
option_spec option_spec::List(option_spec inner) {
  option_spec s;
  s.k = K::List;
  s.elems.push_back(std::move(inner));
  return s;
}

entry title(std::string text) { return entry{"", option_spec::Unit([] {}), std::move(text)}; }

std::string term = [] {
  // getenv returns null for an unset variable, and a std::string must not be built from null.
  const char* t = std::getenv("TERM");
  return std::string(t ? t : "");
}();

namespace {

void err(const std::string& s) { Console::print_err(s); }

bool takes_argument(K k) { return k == K::String || k == K::TwoStrings || k == K::Int || k == K::Float; }

// Allows Tuple to hold only argument-taking kinds, and Rest or List to hold one of those or a
// Tuple. An inner Unit, Set or Clear would consume nothing, so the loops in Runner::run would
// never advance. The recursion ends after one step, at the elements of an inner Tuple.
void check_spec(const option_spec& s) {
  if (s.k == K::Tuple) {
    for (const auto& e : s.elems)
      if (!takes_argument(e.k)) throw Failure("Internal error: cannot nest tuple specs");
  } else if (s.k == K::Rest || s.k == K::List) {
    const option_spec& in = s.elems.at(0);
    if (!takes_argument(in.k) && in.k != K::Tuple) throw Failure("Internal error: cannot nest recursive specs");
    check_spec(in);
  }
}

// A parser error, to be reported with the usage text.
struct Stop {
  enum what { Unknown, Missing, Wrong, Message } w;
  // a is the option, or the whole text for Message; b is the rejected argument and c what was
  // expected, both used by Wrong alone.
  std::string a, b, c;
};

bool starts_with_dash(const std::string& s) { return !s.empty() && s[0] == '-'; }

std::optional<double> float_of_text(const std::string& s) {
  // strtod skips leading blanks by itself, so they are refused here first.
  if (s.empty() || s[0] == ' ' || s[0] == '\t' || s[0] == '\n' || s[0] == '\r' || s[0] == '\f' ||
      s[0] == '\v')
    return std::nullopt;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  // The whole text must be consumed: "1.5x" stops at the "x" and gives no value.
  if (end != s.c_str() + s.size()) return std::nullopt;
  return d;
}

struct Runner {
  const std::vector<std::string>& args;
  int count;

  // Returns the next argument after checking that `ahead` of them remain. With 3 arguments and the
  // option at index 1, ahead = 2 gives 3 >= 3 and throws Missing.
  const std::string& need(const std::string& opt, int ahead) {
    if (current + ahead >= count) throw Stop{Stop::Missing, opt, "", ""};
    return args[size_t(current + 1)];
  }

  void run(const std::string& opt, const option_spec& s) {
    switch (s.k) {
      case K::Unit: s.unit(); break;
      case K::Set: *s.flag = true; break;
      case K::Clear: *s.flag = false; break;
      case K::String: {
        const std::string& a = need(opt, 1);
        s.string(a);
        // Moved only after the action returns, so an action that reads current sees the index
        // before its argument.
        current += 1;
        break;
      }
      case K::TwoStrings: {
        need(opt, 2);
        s.two_strings(args[size_t(current + 1)], args[size_t(current + 2)]);
        current += 2;
        break;
      }
      case K::Int: {
        const std::string& a = need(opt, 1);
        auto n = Util::parse_int32_literal(a);
        if (!n) throw Stop{Stop::Wrong, opt, a, "an integer"};
        s.int_fn(*n);
        current += 1;
        break;
      }
      case K::Float: {
        const std::string& a = need(opt, 1);
        auto d = float_of_text(a);
        if (!d) throw Stop{Stop::Wrong, opt, a, "a floating-point number"};
        s.float_fn(*d);
        current += 1;
        break;
      }
      case K::Tuple:
        // Each element advances current itself, so the next one reads the following argument. If a
        // later element fails, the actions of the earlier ones have already run.
        for (const auto& e : s.elems) run(opt, e);
        break;
      // count - 1 is the last index, so the loop ends once no argument follows current. With 5
      // arguments and a Rest of String at index 1, it consumes 2, 3 and 4.
      case K::Rest:
        while (current < count - 1) run(opt, s.elems[0]);
        break;
      // Looks at the next argument before each round and may consume none. Any leading "-" ends
      // the list, even that of a number such as "-5"; the later arguments of a multi-argument
      // inner kind are not tested.
      case K::List:
        while (current < count - 1 && !starts_with_dash(args[size_t(current + 1)])) run(opt, s.elems[0]);
        break;
    }
  }
};

}  // namespace

const option_spec& assoc3(const std::string& key, const table& tbl) {
  for (const auto& e : tbl)
    if (e.key == key) return e.spec;
  throw Not_found();
}

void usage(const table& tbl, const std::string& header) {
  err(header + "\n");
  int lines = 0;
  bool pausing = term != "xterm";
  for (const auto& e : tbl) {
    ++lines;
    // The first pause comes before the 11th entry, since 10 > 10 is false.
    if (lines > 10 && pausing) {
      err("\n\t\tPress Enter For More Options\n");
      std::cout.flush();
      std::fflush(nullptr);
      // Nobody left to press Enter: print the rest without waiting.
      if (!Console::try_read_line()) pausing = false;
      lines = 0;
    }
    err(fmt::sprintf("  %s %s\n", e.key, e.doc));
  }
  auto has = [&](const char* k) {
    for (const auto& e : tbl)
      if (e.key == k) return true;
    return false;
  };
  // parse answers these two options even when the table lacks them, so they are listed here. A
  // table with its own "-help" suppresses both lines.
  if (!has("-help")) {
    err("  -help\t\tdisplay this list of options\n");
    if (!has("--help")) err("  --help\tdisplay this list of options\n");
  }
}

void parse(const std::vector<std::string>& args, const table& tbl,
           const std::function<void(const std::string&)>& anonymous, const std::string& header) {
  for (const auto& e : tbl) check_spec(e.spec);
  // An action must not call parse itself: both runs would share this index.
  current = 0;
  const int start = current;
  Runner r{args, int(args.size())};
  try {
    for (++current; current < r.count; ++current) {
      const std::string& s = args[size_t(current)];
      try {
        // Only texts with a leading "-" are looked up, so the empty key of a title is never
        // matched; an empty argument goes to anonymous.
        if (starts_with_dash(s)) {
          const option_spec* spec = nullptr;
          // The inner try covers the lookup alone, so a Not_found thrown by an action is not
          // reported as an unknown option.
          try {
            spec = &assoc3(s, tbl);
          } catch (const Not_found&) {
            throw Stop{Stop::Unknown, s, "", ""};
          }
          r.run(s, *spec);
        } else {
          anonymous(s);
        }
      } catch (const Bad& b) {
        throw Stop{Stop::Message, b.message(), "", ""};
      }
    }
  } catch (const Stop& st) {
    const std::string prog = start < r.count ? args[size_t(start)] : "(?)";
    // Help is recognised only after the lookup has failed, so a table entry for "-help" or
    // "--help" takes precedence.
    bool help = st.w == Stop::Unknown && (st.a == "-help" || st.a == "--help");
    switch (st.w) {
      case Stop::Unknown:
        if (!help) err(fmt::sprintf("%s: unknown option `%s'.\n", prog, st.a));
        break;
      case Stop::Missing: err(fmt::sprintf("%s: option `%s' needs an argument.\n", prog, st.a)); break;
      case Stop::Wrong:
        err(fmt::sprintf("%s: wrong argument `%s'; option `%s' expects %s.\n", prog, st.b, st.a, st.c));
        break;
      case Stop::Message: err(fmt::sprintf("%s: %s.\n", prog, st.a)); break;
    }
    usage(tbl, header);
    throw Exit{help ? 0 : 2};
  }
}

}  // namespace Myarg
