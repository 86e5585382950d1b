// Talk-table readers on arbitrary bytes: they must fail cleanly or give a
// table that both readers agree on and that survives a save and a reload.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/exn.hpp"
#include "fuzz_support.hpp"
#include "gamedata/tlk.hpp"

namespace {

// A private folder for the input and output files, removed at exit.
struct Scratch {
  std::string dir;
  Scratch() {
    char tmpl[] = "/tmp/lurmo-fuzz-tlk-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    dir = tmpl;
  }
  ~Scratch() {
    ::unlink((dir + "/in.tlk").c_str());
    ::unlink((dir + "/out.tlk").c_str());
    ::rmdir(dir.c_str());
  }
};

const std::string& scratch_dir() {
  static const Scratch s;
  return s.dir;
}

void write_input(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
  std::fclose(f);
}

bool load(Tlk::tlk_table (*reader)(const std::string&), const std::string& path, Tlk::tlk_table& out) {
  try {
    out = reader(path);
    return true;
  } catch (const Exn&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Tlk::tlk_table t = {{1, "SOUND01", 0, 0, "Hello"}, {3, "", 5, 6, ""}, {7, "A", 0, 0, "two\r\nlines"}};
  fuzz_init({Tlk::marshal_tlk("seed", t), Tlk::marshal_tlk("seed", {}), Tlk::marshal_tlk("seed", {t[0]})});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in = scratch_dir() + "/in.tlk", out = scratch_dir() + "/out.tlk";
  write_input(in, data, size);
  Tlk::tlk_table fast, slow, back;
  const bool fast_ok = load(Tlk::load_small_fast_tlk, in, fast);
  const bool slow_ok = load(Tlk::load_big_slow_tlk, in, slow);
  FUZZ_CHECK(fast_ok == slow_ok);
  if (!fast_ok) return 0;
  FUZZ_CHECK(fast == slow);
  Tlk::save_tlk(out, fast);
  FUZZ_CHECK(load(Tlk::load_tlk, out, back));
  FUZZ_CHECK(back == fast);
  return 0;
}
