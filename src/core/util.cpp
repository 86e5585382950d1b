#include "core/util.hpp"

#include <fcntl.h>

#include <cerrno>
#include <new>

#include "core/case_ins.hpp"
#include "core/console.hpp"
#include "core/files.hpp"

namespace Util {

namespace {
void write_flush(std::FILE* f, const std::string& text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size())
    throw Sys_error::of_errno("write", errno);
  if (std::fflush(f) != 0) throw Sys_error::of_errno("flush", errno);
}
}  // namespace

void write_console(const std::string& text) { Console::print(text); }

// The debug log is a diagnostic: a write that fails (a full disk) is
// reported once and ends nothing, neither the install nor its roll-back.
// What follows would be a log with holes, so nothing more goes into it.
void write_log(const std::string& text) {
  if (!state.log_channel || state.log_broken) return;
  try {
    write_flush(state.log_channel.get(), text);
  } catch (const Exn& e) {
    state.log_broken = true;
    std::clearerr(state.log_channel.get());
    try {
      write_console(Util::sprintf("\nWARNING: the debug log [%s] cannot be written (%s); it ends here, the run goes on\n",
                                  state.log_file_name, printexc_to_string(e)));
    } catch (const Exn&) {
      // The console is gone too: nobody is left to tell.
    }
  }
}

void log_or_print_str(const std::string& text) {
  if (state.log_channel)
    write_log(text);
  else
    write_console(text);
}

void log_only_str(const std::string& text) { write_log(text); }

void log_and_print_str(const std::string& text) {
  if (!state.quiet) write_console(text);
  write_log(text);
}

void log_or_print_modder_str(const std::string& text) {
  if (state.modder_output) log_or_print_str(text);
}
void log_only_modder_str(const std::string& text) {
  if (state.modder_output) write_log(text);
}
void log_and_print_modder_str(const std::string& text) {
  if (state.modder_output) log_and_print_str(text);
}

void init_log(const std::string& version, const std::string& filename) {
  Case_ins::File f;
  try {
    // Through the file layer, so an existing log of another letter case is
    // the one continued or replaced; a link standing there is replaced.
    f = Case_ins::open_log(filename, state.append_log);
  } catch (const Exn& e) {
    write_console(Util::sprintf("WARNING: unable to open log file [%s]: %s", filename, printexc_to_string(e)));
    return;
  }
  // An earlier log is finished with.
  state.log_channel = std::move(f);
  state.log_broken = false;
  state.log_file_name = filename;
  log_only("Lurmo v %s Log\n\n", version);
  std::string line;
  for (const auto& a : state.argv) line += " " + a;
  log_only("%s\n", line);
}

void close_log() { state.log_channel.reset(); }

// An exception made while traces were not recorded (or not one of ours)
// has none: its text then stays its own, with no stray line break.
std::string printexc_to_string(const std::exception& e) {
  if (auto* x = dynamic_cast<const Exn*>(&e)) {
    std::string text = x->describe();
    if (state.print_backtrace)
      if (std::string trace = x->trace_text(); !trace.empty()) text += "\n" + trace;
    return text;
  }
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out of memory";
  return e.what();
}

std::string printexc_to_string(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const std::exception& e) {
    return printexc_to_string(e);
  } catch (...) {
    return "unknown exception";
  }
}

void set_errors(const char* file, int line) {
  if (state.debug_mode) log_and_print("Warning at %s.%d\n", file, line);
  state.component_warnings = true;
}

void add_exit_command(const std::string& command, bool exact) {
  Exit_command c{command, exact};
  for (const auto& a : state.exit_actions)
    if (auto* e = std::get_if<Exit_command>(&a); e && *e == c) return;
  state.exit_actions.insert(state.exit_actions.begin(), std::move(c));
}

void add_exit_computation(std::function<void()> f) {
  state.exit_actions.insert(state.exit_actions.begin(), std::move(f));
}

void run_exit_action(const Exit_action& a) {
  if (auto* c = std::get_if<Exit_command>(&a)) {
    log_or_print("Executing: [%s]\n", c->command);
    exec_command(c->command, c->exact);
  } else {
    std::get<std::function<void()>>(a)();
  }
}

}  // namespace Util
