// Builds SAV archives from field values, including damaged ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Fixture {

struct Sav_member_spec {
  std::string name;
  std::string contents;
  // Stored fields in place of the true ones.
  std::optional<std::string> name_field = std::nullopt;  // the bytes of the name field (NUL included)
  std::optional<int32_t> name_length = std::nullopt, length = std::nullopt, compressed_length = std::nullopt;
};

struct Sav_spec {
  std::string signature = "SAV V1.0";
  std::vector<Sav_member_spec> members;
  std::string tail;  // bytes after the last member
};

std::string build_sav(const Sav_spec& spec);

}  // namespace Fixture
