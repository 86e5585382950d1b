// Shared set-up of the fuzz targets.
//
// A target calls fuzz_init() from LLVMFuzzerInitialize: messages go to
// /dev/null instead of the console, and when the environment variable
// LURMO_FUZZ_WRITE_SEEDS names a folder the target's seed inputs are written
// there and the program ends (run.sh uses this to start each corpus).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/util.hpp"

inline void fuzz_init(const std::vector<std::string>& seeds) {
  Util::state.quiet = true;
  Util::state.log_channel.reset(std::fopen("/dev/null", "w"));
  const char* dir = std::getenv("LURMO_FUZZ_WRITE_SEEDS");
  if (!dir || !*dir) return;
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::string path = std::string(dir) + "/seed-" + std::to_string(i);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) != seeds[i].size()) std::exit(1);
    std::fclose(f);
  }
  std::exit(0);
}

// Ends the run as a crash: a property of the code under test does not hold.
#define FUZZ_CHECK(cond)                                          \
  do {                                                            \
    if (!(cond)) {                                                \
      std::fprintf(stderr, "check failed: %s\n", #cond);          \
      std::abort();                                               \
    }                                                             \
  } while (0)
