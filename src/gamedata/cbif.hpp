// zlib services and the converter of CBF ("BIF V1.0") files to plain BIFFs.
// Buffers of known size are inflated in one call by libdeflate; streams of
// unknown size (CBF files) by zlib.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/exn.hpp"

namespace Cbif {

class Error : public Exn {
 public:
  explicit Error(std::string msg) : Exn("Cbif.Error", {std::move(msg)}) {}
  const std::string& message() const noexcept { return std::get<std::string>(args()[0]); }
};

// The zlib stream of data[offset, offset+length) at level 0-9.
std::string compress(int level, std::string_view data, int64_t offset, int64_t length);
// The same with the level last.
inline std::string compress(std::string_view data, int64_t offset, int64_t length, int level) {
  return compress(level, data, offset, length);
}
// Inflates the zlib stream data[offset, offset+length) to exactly `expected`
// bytes; corrupt or short data is an Error.
std::string uncompress(std::string_view data, int64_t offset, int64_t length, int64_t expected);
// Inflates into dst[0, expected) in place; the same checks as uncompress.
void uncompress_into(char* dst, size_t expected, const char* src, size_t length);
// Converts a CBF file to a plain BIFF at `bif_path` (its folders are created
// as needed) and returns the uncompressed size from the CBF header.
int64_t cbf2bif(const std::string& cbf_path, const std::string& bif_path);

}  // namespace Cbif
