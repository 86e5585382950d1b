/*
 * Turns the bytes of a save archive into a list of named, inflated members and packs such a list
 * back into bytes. Reading walks the file once, checking each stated length against the bytes left
 * before using it. Writing compresses every member first, then joins the pieces in list order, so
 * member order survives a round trip.
 */
#include "installer/formats/sav.hpp"

#include "core/bytes.hpp"
#include "core/exn.hpp"
#include "core/util.hpp"
#include "gamedata/cbif.hpp"

namespace Sav {

sav_archive sav_of_str(std::string_view bytes, std::string_view name) {
  const std::string_view sig = bytes.substr(0, 8);
  if (sig != "SAV V1.0" && sig != "SAV V1  ") throw Failure("Unknown SAV signature");
  sav_archive r;
  size_t pos = 8;
  // Everything a member announces must be inside the file; a tail that is
  // not a whole member is damage, never dropped in silence.
  auto damaged = [&] {
    return file_error("SAV", name, fmt::sprintf("SAV archive damaged after member %d", r.size()));
  };
  while (pos < bytes.size()) {
    const size_t left = bytes.size() - pos;
    if (left < 4) throw damaged();
    const int32_t name_len = Util::s32(bytes, static_cast<int64_t>(pos));
    // Besides the name, a member needs 4 bytes for the name length and 8 for the two sizes, hence
    // 12. The length counts a closing NUL, so 0 is refused.
    if (name_len < 1 || static_cast<uint64_t>(name_len) + 12 > left) throw damaged();
    size_t p = pos + 4;
    sav_member m;
    m.name = Util::get_string_of_size(bytes, static_cast<int64_t>(p), name_len);
    p += static_cast<size_t>(name_len);
    const int32_t ulen = Util::s32(bytes, static_cast<int64_t>(p));
    const int32_t clen = Util::s32(bytes, static_cast<int64_t>(p + 4));
    p += 8;
    // The check above keeps p within the file, so this subtraction can't wrap round.
    if (ulen < 0 || clen < 0 || static_cast<uint64_t>(clen) > bytes.size() - p) throw damaged();
    if (Util::state.debug_mode) Util::log_and_print("%s:\tu %d\tc %d\n", m.name, ulen, clen);
    try {
      m.contents = Cbif::uncompress(bytes, static_cast<int64_t>(p), clen, ulen);
    } catch (const Cbif::Error& e) {
      throw file_error("SAV", name, fmt::sprintf("member %d (%s): %s", r.size() + 1, m.name, e.message()));
    }
    // Each round advances by at least 13 bytes, so the loop ends.
    pos = p + static_cast<size_t>(clen);
    r.push_back(std::move(m));
  }
  return r;
}

std::string str_of_sav(int level, const sav_archive& archive) {
  std::vector<std::string> packed;
  packed.reserve(archive.size());
  size_t total = 8;
  for (const sav_member& m : archive) {
    packed.push_back(Cbif::compress(level, m.contents, 0, static_cast<int64_t>(m.contents.size())));
    // 13 is three 4-byte numbers plus the NUL after the name.
    total += 13 + m.name.size() + packed.back().size();
  }
  std::string out;
  out.reserve(total);
  out += "SAV V1.0";
  for (size_t k = 0; k < archive.size(); ++k) {
    const sav_member& m = archive[k];
    const std::string& z = packed[k];
    // The stored length includes the NUL: a 5-letter name is written as 6.
    Util::append_u32(out, static_cast<uint32_t>(m.name.size() + 1));
    out += m.name;
    out.push_back('\0');
    Util::append_u32(out, static_cast<uint32_t>(m.contents.size()));
    Util::append_u32(out, static_cast<uint32_t>(z.size()));
    out += z;
    if (Util::state.debug_mode) Util::log_and_print("%s:\tu %d\tc%d\n", m.name, m.contents.size(), z.size());
  }
  if (Util::state.debug_mode) Util::log_and_print("str_of_sav done\nBuffer flushed\n");
  return out;
}

}  // namespace Sav
