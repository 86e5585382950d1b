#include "are_builder.hpp"

#include <gtest/gtest.h>

#include "core/bytes.hpp"

namespace Fixture {

namespace {

struct Fields {
  int64_t header, actors, actor_count, variables, variable_count, explored_size, explored, notes, note_count;
};
const Fields v10{0x11C, 0x54, 0x58, 0x88, 0x8C, 0x9C, 0xA0, 0xC4, 0xC8};
const Fields v91{0x12C, 0x64, 0x68, 0x98, 0x9C, 0xAC, 0xB0, 0xD4, 0xD8};

const Fields& fields_of(const std::string& sig) { return sig == "AREAV9.1" ? v91 : v10; }

std::string padded(const std::string& s, size_t n) {
  std::string r = s.substr(0, n);
  r.resize(n, '\0');
  return r;
}

std::string section(std::string_view b, uint32_t off, uint64_t n, const char* what) {
  if (n == 0) return {};
  if (off > b.size() || n > b.size() - off) {
    ADD_FAILURE() << what << " at " << off << " (" << n << " bytes) outside the file of " << b.size();
    return {};
  }
  return std::string(b.substr(off, n));
}

}  // namespace

std::string build_are(const Are_spec& s) {
  const Fields& f = fields_of(s.signature);
  std::string out(f.header, '\0');
  Util::write_bytes(out, 0, padded(s.signature, 8));
  Util::put_u32(out, f.actors, static_cast<uint32_t>(out.size()));
  Util::put_u16(out, f.actor_count, static_cast<uint16_t>(s.actors.size()));
  const size_t table = out.size();
  out.append(272 * s.actors.size(), '\0');
  for (size_t i = 0; i < s.actors.size(); ++i) {
    if (s.actors[i].empty()) continue;
    Util::put_u32(out, static_cast<int64_t>(table + 272 * i + 0x88), static_cast<uint32_t>(out.size()));
    Util::put_u32(out, static_cast<int64_t>(table + 272 * i + 0x8C), static_cast<uint32_t>(s.actors[i].size()));
    out += s.actors[i];
  }
  Util::put_u32(out, f.variables, static_cast<uint32_t>(out.size()));
  Util::put_u32(out, f.variable_count, static_cast<uint32_t>(s.variables.size()));
  for (const auto& v : s.variables) out += padded(v, 84);
  auto notes = [&] {
    if (s.notes.empty()) return;  // no notes: offset 0
    Util::put_u32(out, f.notes, static_cast<uint32_t>(out.size()));
    for (const auto& n : s.notes) {
      std::string r(52, '\0');
      Util::put_u16(r, 0, static_cast<uint16_t>(n.x));
      Util::put_u16(r, 2, static_cast<uint16_t>(n.y));
      Util::put_u32(r, 4, static_cast<uint32_t>(n.text));
      Util::put_u8(r, 8, 1);
      Util::put_u8(r, 10, static_cast<uint8_t>(n.colour));
      out += r;
    }
  };
  Util::put_u32(out, f.note_count, static_cast<uint32_t>(s.notes.size()));
  if (!s.notes_last) notes();
  Util::put_u32(out, f.explored, static_cast<uint32_t>(out.size()));
  Util::put_u32(out, f.explored_size, static_cast<uint32_t>(s.explored.size()));
  out += s.explored;
  if (s.notes_last) notes();
  if (s.pst) {
    Util::put_u32(out, 0xC4, 0xFFFFFFFF);
    Util::put_u32(out, 0xC8, 0);
  }
  return out;
}

Are_spec read_are(std::string_view b) {
  Are_spec s;
  s.signature = std::string(b.substr(0, 8));
  const Fields& f = fields_of(s.signature);
  const uint32_t actors = Util::u32(b, f.actors), n = Util::u16(b, f.actor_count);
  const std::string table = section(b, actors, uint64_t(n) * 272, "actors");
  for (size_t i = 0; i + 272 <= table.size(); i += 272)
    s.actors.push_back(section(b, Util::u32(table, i + 0x88), Util::u32(table, i + 0x8C), "embedded creature"));
  const std::string vars = section(b, Util::u32(b, f.variables), uint64_t(Util::u32(b, f.variable_count)) * 84, "variables");
  for (size_t i = 0; i + 84 <= vars.size(); i += 84) s.variables.push_back(Util::get_string_of_size(vars, i, 84));
  s.explored = section(b, Util::u32(b, f.explored), Util::u32(b, f.explored_size), "explored bitmask");
  const uint32_t notes_at = Util::u32(b, f.notes);
  const std::string notes = section(b, notes_at, uint64_t(Util::u32(b, f.note_count)) * 52, "notes");
  for (size_t i = 0; i + 52 <= notes.size(); i += 52)
    s.notes.push_back({Util::u16(notes, i), Util::u16(notes, i + 2), Util::s32(notes, i + 4), Util::u8(notes, i + 10)});
  s.notes_last = notes_at == 0 || notes_at >= Util::u32(b, f.explored);
  return s;
}

}  // namespace Fixture
