/*
 * Gives tests plain file access, and objects that undo their effect on the process or the disk
 * when they go out of scope. Problems surface in different ways: write_file throws, section
 * records a test failure, and read_file gives an empty string.
 */
#include "file_helpers.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Fixture {

Cwd::Cwd(const std::string& dir) : old_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}
Cwd::~Cwd() {
  // A destructor must not throw, so the error_code form is used and a failed return shows up as a
  // test failure.
  std::error_code ec;
  std::filesystem::current_path(old_, ec);
  EXPECT_FALSE(ec) << "back to " << old_ << ": " << ec.message();
}

std::string section(std::string_view b, uint32_t off, uint64_t n, const char* what) {
  if (n == 0) return {};
  // Compared by subtraction, because off + n could wrap for a huge n; the first test keeps the
  // subtraction from going below zero. With 100 bytes, off 90 and n 20, 20 > 10 is refused.
  if (off > b.size() || n > b.size() - off) {
    ADD_FAILURE() << what << " at " << off << " (" << n << " bytes) outside the file of " << b.size();
    return {};
  }
  return std::string(b.substr(off, n));
}

void write_file(const std::string& path, std::string_view bytes) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

std::string stream_contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  // C asks for a positioning call between reading a stream and writing to it again.
  std::fseek(f, 0, SEEK_END);
  return s;
}

Temp_dir::Temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string t = std::string(base && *base ? base : "/tmp") + "/lurmo-test-XXXXXX";
  if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
  path_ = t;
}

Temp_dir::~Temp_dir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace Fixture
