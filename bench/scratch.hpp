// A temporary folder that is the current folder of one benchmark run, with
// the program's messages kept off the console (BENCH_VERBOSE shows them).
// BENCH_DIR chooses the file system (e.g. /dev/shm, to leave out the
// flushes ext4 makes when a file is renamed over another).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/util.hpp"

namespace bench {

struct Scratch {
  std::string dir;
  std::string old_cwd = std::filesystem::current_path().string();
  explicit Scratch(const std::string& what) {
    const char* root = std::getenv("BENCH_DIR");
    std::string tmpl = std::string(root ? root : "/tmp") + "/lurmo-bench-" + what + "-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir = tmpl;
    std::filesystem::current_path(dir);
    Case_ins::forget_cache();
    if (!std::getenv("BENCH_VERBOSE")) Util::state.log_channel.reset(std::fopen("/dev/null", "w"));
    Util::state.quiet = std::getenv("BENCH_VERBOSE") == nullptr;
    Util::set_modder_check_file_exists([](const std::string&) {});
  }
  ~Scratch() {
    std::filesystem::current_path(old_cwd);
    std::filesystem::remove_all(dir);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

}  // namespace bench
