/*
 * Diverts console text into one buffer per stream through a single sink, installed when the first
 * capture starts and replaced by the saved one when the last ends. Text of a stream not being
 * captured still goes to the saved sink.
 */
#include "console_capture.hpp"

#include "core/console.hpp"

namespace Fixture {

namespace {

struct Capture {
  bool on[2] = {false, false};
  std::string text[2];
  Console::sink saved;  // the sink in place before the first capture
};
Capture& capture() {
  static Capture c;
  return c;
}

int index(Console::Stream s) { return s == Console::Stream::out ? 0 : 1; }

void start(Console::Stream s) {
  Capture& c = capture();
  // Saving again during a capture would store the capturing sink as `saved`, which would then call
  // itself without end.
  if (!c.on[0] && !c.on[1]) {
    c.saved = Console::current_sink();
    Console::set_sink([](Console::Stream st, std::string_view t) {
      Capture& k = capture();
      if (k.on[index(st)])
        k.text[index(st)].append(t);
      else
        k.saved(st, t);
    });
  }
  c.on[index(s)] = true;
  c.text[index(s)].clear();
}

std::string stop(Console::Stream s) {
  Capture& c = capture();
  std::string t = std::move(c.text[index(s)]);
  c.text[index(s)].clear();
  if (!c.on[index(s)]) return t;
  c.on[index(s)] = false;
  if (!c.on[0] && !c.on[1]) Console::set_sink(std::move(c.saved));
  return t;
}

}  // namespace

void capture_stdout() { start(Console::Stream::out); }
std::string captured_stdout() { return stop(Console::Stream::out); }
void capture_stderr() { start(Console::Stream::err); }
std::string captured_stderr() { return stop(Console::Stream::err); }

}  // namespace Fixture
