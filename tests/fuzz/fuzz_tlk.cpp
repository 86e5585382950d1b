// Talk-table readers on arbitrary bytes: they must fail cleanly or give a
// table that both readers agree on and that survives a save and a reload.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/exn.hpp"
#include "core/util.hpp"
#include "gamedata/tlk.hpp"

namespace {

struct Scratch {
  std::string dir;
  Scratch() {
    char tmpl[] = "/tmp/lurmo-fuzz-tlk-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    // Messages go to a discarded log, not the console.
    Util::state.log_channel = std::fopen("/dev/null", "w");
    Util::state.quiet = true;
  }
  ~Scratch() {
    ::unlink((dir + "/in.tlk").c_str());
    ::unlink((dir + "/out.tlk").c_str());
    ::rmdir(dir.c_str());
  }
};

void write_input(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  const std::string in = scratch.dir + "/in.tlk", out = scratch.dir + "/out.tlk";
  write_input(in, data, size);
  Tlk::tlk_table fast, slow;
  bool fast_ok = true, slow_ok = true;
  try {
    fast = Tlk::load_small_fast_tlk(in);
  } catch (const Exn&) {
    fast_ok = false;
  }
  try {
    slow = Tlk::load_big_slow_tlk(in);
  } catch (const Exn&) {
    slow_ok = false;
  }
  if (fast_ok != slow_ok || fast != slow) std::abort();
  if (!fast_ok) return 0;
  Tlk::save_tlk(out, fast);
  if (Tlk::load_tlk(out) != fast) std::abort();
  return 0;
}
