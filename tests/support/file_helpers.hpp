// Whole-file reads and writes and throwaway folders, for tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace Fixture {

// Writes bytes to a file, creating its folders.
void write_file(const std::string& path, std::string_view bytes);
// The whole contents of a file (empty when it cannot be read).
std::string read_file(const std::string& path);

// Everything written to an open stream so far, read from its start. The
// stream is left at its end, so writing to it can go on.
std::string stream_contents(std::FILE* f);

// Makes dir the current folder for the object's life, then goes back to
// the folder that was current before.
class Cwd {
 public:
  explicit Cwd(const std::string& dir);
  ~Cwd();
  Cwd(const Cwd&) = delete;
  Cwd& operator=(const Cwd&) = delete;

 private:
  std::string old_;
};

// n bytes of b from off; outside b it records a test failure naming what
// and gives nothing, so a reader of a damaged fixture goes on.
std::string section(std::string_view b, uint32_t off, uint64_t n, const char* what);

// A fresh empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class Temp_dir {
 public:
  Temp_dir();
  ~Temp_dir();
  Temp_dir(const Temp_dir&) = delete;
  Temp_dir& operator=(const Temp_dir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

}  // namespace Fixture
