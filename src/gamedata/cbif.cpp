#include "gamedata/cbif.hpp"

namespace Cbif {

std::string compress(int, std::string_view, int64_t, int64_t) { throw Error("unavailable"); }
std::string uncompress(std::string_view, int64_t, int64_t, int64_t) { throw Error("unavailable"); }
void uncompress_into(char*, size_t, const char*, size_t) { throw Error("unavailable"); }
int64_t cbf2bif(const std::string&, const std::string&) { throw Error("unavailable"); }

}  // namespace Cbif
