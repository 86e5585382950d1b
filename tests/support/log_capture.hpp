// Collects what is written to the debug log while it lives.
#pragma once

#include <cstdio>
#include <string>

#include "core/util.hpp"
#include "file_helpers.hpp"

namespace Fixture {

struct Log_capture {
  std::FILE* saved = Util::state.log_channel;
  std::FILE* f = std::tmpfile();
  Log_capture() { Util::state.log_channel = f; }
  ~Log_capture() {
    Util::state.log_channel = saved;
    std::fclose(f);
  }
  Log_capture(const Log_capture&) = delete;
  Log_capture& operator=(const Log_capture&) = delete;
  std::string text() { return stream_contents(f); }
};

}  // namespace Fixture
