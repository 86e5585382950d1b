// Entry point of the lurmo executable. The full driver (option table,
// commands, setup mode) is built on top of this frame.
#include <cstdio>
#include <string>

#include "core/util.hpp"
#include "core/version.hpp"

int main(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) Util::state.argv.emplace_back(argv[i]);
  Util::state.version_text = Version::version;
  std::string self = argc > 0 ? argv[0] : "lurmo";
  Util::log_or_print("[%s] Lurmo version %s\n", self, Version::version);
  return Util::state.exit_code;
}
