#include "core/bytes.hpp"

namespace Util {

void index_out_of_bounds() { throw Invalid_argument("index out of bounds"); }

void write_byte(std::string& buf, int64_t off, int64_t v) {
  if (v < -256 || v > 255) throw Invalid_argument("Char.chr");
  check_range(buf, off, 1);
  buf[off] = static_cast<char>(v < 0 ? v + 256 : v);
}

}  // namespace Util
