// Fake copies of the program for the auto-update tests: a small ELF
// program holding the copy marker (tests/support/fake_copy/) whose version
// banner, silence and record file are written into its own bytes.
#pragma once

#include <string>
#include <vector>

namespace Fixture {

struct Fake_copy {
  int version = 23100;  // the number of its banner; negative: no banner
  bool mute = false;    // says nothing and sleeps for a minute
  std::string record;   // each run appends its arguments and environment here ("" none)
};

// Writes the fake copy to path with mode 0755.
void write_fake_copy(const std::string& path, const Fake_copy& c);
// The bytes write_fake_copy would write.
std::string fake_copy_bytes(const Fake_copy& c);

// One recorded run of a fake copy: its argument vector and environment.
struct Fake_run {
  std::vector<std::string> args, env;
};
// The runs in a record file, oldest first (none when it does not exist).
std::vector<Fake_run> read_fake_runs(const std::string& record);

}  // namespace Fixture
