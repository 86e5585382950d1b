// The hash of the tables keyed by short names (variables, symbols).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Util {

// FNV-1a: keys are short names, where it beats the general byte hash.
// Transparent, so that a lookup by string_view makes no string.
struct name_hash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return size_t(h ^ (h >> 29));
  }
};

}  // namespace Util
