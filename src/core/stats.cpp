#include "core/stats.hpp"

#include <fmt/printf.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Stats {

namespace {
struct Frame {
  double start;
  double nested;
};

// getrusage is a system call dearer than many timed tasks (a value
// evaluation takes a fraction of a microsecond). The reading is taken once
// per tick of the coarse monotonic clock (a few milliseconds, read without
// a system call) and reused within the tick: a timer's total is then
// sampled at that resolution, still each second counted once.
double user_time() {
  static timespec tick{-1, 0};
  static double reading = 0;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  if (now.tv_sec != tick.tv_sec || now.tv_nsec != tick.tv_nsec) {
    tick = now;
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    reading = double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) / 1e6;
  }
  return reading;
}

clock_fn clock_now = user_time;

struct Timers {
  std::unordered_map<std::string, double> timers;
  std::vector<std::string> order;  // first-use order, for stable ties
  std::vector<Frame> frames{Frame{0, 0}};  // the bottom frame never ends
};

Timers& T() {
  static Timers t;
  return t;
}
}  // namespace

void set_clock(clock_fn f) { clock_now = f ? f : user_time; }

void start_frame() { T().frames.push_back(Frame{clock_now(), 0}); }

void end_frame(const std::string& name) {
  auto& t = T();
  double t1 = clock_now();
  if (t.frames.size() < 2) return;
  Frame f = t.frames.back();
  t.frames.pop_back();
  double own = t1 - (f.start + f.nested);
  t.frames.back().nested += f.nested + own;
  auto [it, fresh] = t.timers.try_emplace(name, 0.0);
  if (fresh) t.order.push_back(name);
  it->second += own;
}

double seconds(const std::string& name) {
  auto& t = T();
  auto it = t.timers.find(name);
  return it == t.timers.end() ? 0.0 : it->second;
}

void reset() {
  auto& t = T();
  t.timers.clear();
  t.order.clear();
  t.frames.assign(1, Frame{0, 0});
}

void print(std::FILE* channel, const std::string& title) {
  auto& t = T();
  std::vector<std::pair<std::string, double>> rows;
  for (const auto& n : t.order) rows.emplace_back(n, t.timers[n]);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  std::string out = title;
  double total = 0;
  for (const auto& [n, s] : rows) {
    out += fmt::sprintf("%-30s %7.3f\n", n, s);
    total += s;
  }
  out += fmt::sprintf("%-30s %7.3f\n", "TOTAL", total);
  std::fputs(out.c_str(), channel);
  std::fflush(channel);
}

}  // namespace Stats
