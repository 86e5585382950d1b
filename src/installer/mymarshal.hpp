// The three record files that hold lists of values (UNSETSTR, ARGS, READLN):
// a binary form of our own, marked with a magic and a version, and the
// portable text twin "<path>.TEXT" beside it. Readers fall back to the twin
// whenever the binary form cannot be read (missing, damaged, foreign).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "gamedata/load.hpp"

namespace Mymarshal {

// Both files are written whole (temporary file renamed into place).
void write_unsetstr(const std::string& path, const std::deque<Load::str_set>& triples);
void write_cli_vars(const std::string& path, const std::vector<std::string>& texts);
void write_readln(const std::string& path, const std::vector<std::string>& texts);

std::deque<Load::str_set> read_unsetstr(const std::string& path);
std::vector<std::string> read_cli_vars(const std::string& path);
std::vector<std::string> read_readln(const std::string& path);

// The binary forms alone, for tests: encode, and decode (Failure naming
// path on anything but a whole, well-formed value of the expected kind).
enum class kind : uint8_t { unsetstr = 1, texts = 2 };
std::string encode_unsetstr(const std::deque<Load::str_set>& triples);
std::string encode_texts(const std::vector<std::string>& texts);
std::deque<Load::str_set> decode_unsetstr(const std::string& path, std::string_view bytes);
std::vector<std::string> decode_texts(const std::string& path, std::string_view bytes);

}  // namespace Mymarshal
