// Collects what is written to the debug log while it lives.
#pragma once

#include <cstdio>
#include <string>

#include "core/util.hpp"
#include "file_helpers.hpp"

namespace Fixture {

struct Log_capture {
  Case_ins::File saved = std::move(Util::state.log_channel);
  std::FILE* f;
  Log_capture() {
    Util::state.log_channel.reset(std::tmpfile());
    f = Util::state.log_channel.get();
  }
  ~Log_capture() { Util::state.log_channel = std::move(saved); }
  Log_capture(const Log_capture&) = delete;
  Log_capture& operator=(const Log_capture&) = delete;
  std::string text() { return stream_contents(f); }
};

}  // namespace Fixture
