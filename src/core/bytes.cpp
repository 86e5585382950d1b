/*
 * Raises the one exception that check_range's failures end in, out of line.
 */
#include "core/bytes.hpp"

namespace Util {

void index_out_of_bounds() { throw Invalid_argument("index out of bounds"); }

}  // namespace Util
