// A stand-in for another copy of the program, for the auto-update tests:
// an ELF program holding the copy marker that prints a chosen version
// banner and appends its arguments and environment to a record file. What
// it does is read from a block of its own bytes that the test builder
// (tests/support/fake_copy.*) fills in, so copies of different versions
// have different contents.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/arch.hpp"

extern char** environ;

// "<tag>version\nmode\nrecord path\n"; without a filled-in block the copy
// answers 23100.
volatile char config[1024] = "LURMO-FAKE-COPY-CONFIG:23100\nanswer\n\n";
// Keeps the marker in the file.
const char* volatile keep_marker = Arch::copy_marker;

namespace {

std::string next_line(const std::string& s, size_t& at) {
  size_t end = s.find('\n', at);
  if (end == std::string::npos) end = s.size();
  std::string line = s.substr(at, end - at);
  at = end < s.size() ? end + 1 : end;
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  static constexpr size_t tag_size = sizeof "LURMO-FAKE-COPY-CONFIG:" - 1;
  std::string cfg;
  for (size_t i = tag_size; i < sizeof config && config[i]; ++i) cfg += config[i];
  size_t at = 0;
  const int version = std::atoi(next_line(cfg, at).c_str());
  const std::string mode = next_line(cfg, at);
  const std::string record = next_line(cfg, at);

  if (!record.empty()) {
    if (std::FILE* f = std::fopen(record.c_str(), "a")) {
      std::fprintf(f, "run\n");
      for (int i = 0; i < argc; ++i) std::fprintf(f, "arg %s\n", argv[i]);
      for (char** e = environ; *e; ++e) std::fprintf(f, "env %s\n", *e);
      std::fprintf(f, "end\n");
      std::fclose(f);
    }
  }
  if (mode == "mute") {
    ::sleep(60);
    return 0;
  }
  if (version >= 0) std::printf("[%s] Lurmo version %d\n", argc > 0 ? argv[0] : "?", version);
  return 0;
}
