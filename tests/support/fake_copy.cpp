/*
 * Builds runnable fake programs by rewriting a settings block inside a prebuilt binary, and parses
 * what those fakes record. write_fake_copy puts the bytes of fake_copy_bytes on disk as an
 * executable; once it has run, read_fake_runs lists its runs from the same record path.
 */
#include "support/fake_copy.hpp"

#include <sys/stat.h>

#include <sstream>
#include <stdexcept>

#include "support/file_helpers.hpp"

namespace Fixture {

namespace {

constexpr char tag[] = "LURMO-FAKE-COPY-CONFIG:";
constexpr size_t block_size = 1024;  // the size of the fake's config block

}  // namespace

std::string fake_copy_bytes(const Fake_copy& c) {
  static const std::string program = read_file(LURMO_FAKE_COPY);
  std::string bytes = program;
  const size_t at = bytes.find(tag);
  if (program.empty() || at == std::string::npos) throw std::runtime_error("fake copy: no config block in " LURMO_FAKE_COPY);
  std::string cfg = std::to_string(c.version) + "\n" + (c.mute ? "mute" : "answer") + "\n" + c.record + "\n";
  const size_t room = block_size - (sizeof tag - 1);
  // The tag is 23 bytes, so room is 1001 and the settings may take at most 1000: a zero byte has
  // to follow them, as the fake reads up to the first one.
  if (cfg.size() >= room) throw std::runtime_error("fake copy: record path too long");
  // The padding overwrites old settings and keeps the file's length, so nothing behind the block
  // moves.
  cfg.resize(room, '\0');
  bytes.replace(at + sizeof tag - 1, room, cfg);
  return bytes;
}

void write_fake_copy(const std::string& path, const Fake_copy& c) {
  write_file(path, fake_copy_bytes(c));
  if (::chmod(path.c_str(), 0755) != 0) throw std::runtime_error("fake copy: cannot chmod " + path);
}

std::vector<Fake_run> read_fake_runs(const std::string& record) {
  std::vector<Fake_run> runs;
  std::istringstream in(read_file(record));
  std::string line;
  while (std::getline(in, line)) {
    if (line == "run")
      runs.emplace_back();
    else if (!runs.empty() && line.rfind("arg ", 0) == 0)
      runs.back().args.push_back(line.substr(4));
    else if (!runs.empty() && line.rfind("env ", 0) == 0)
      runs.back().env.push_back(line.substr(4));
  }
  return runs;
}

}  // namespace Fixture
