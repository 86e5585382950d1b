/*
 * Builds area files as byte strings from plain descriptions and reads such bytes back, so that
 * tests can compare descriptions instead of offsets. There are two pairs: build_are and read_are
 * handle actors, variables, notes and the explored bitmask, while build_are_layout and
 * read_are_layout handle the wider set of tables. The writers append each block at the end and
 * store the length reached before it as its offset, so the order of the appends fixes the layout.
 * The readers go by the header offsets and do not depend on that order.
 */
#include "are_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "core/bytes.hpp"
#include "file_helpers.hpp"

namespace Fixture {

namespace {

// Header positions, apart from the first member, which is the header's length. The AREAV9.1 values
// are the others plus 16, for instance 0x54 and 0x64 for the actor offset.
struct Fields {
  int64_t header, actors, actor_count, variables, variable_count, explored_size, explored, notes, note_count;
};
const Fields v10{0x11C, 0x54, 0x58, 0x88, 0x8C, 0x9C, 0xA0, 0xC4, 0xC8};
const Fields v91{0x12C, 0x64, 0x68, 0x98, 0x9C, 0xAC, 0xB0, 0xD4, 0xD8};

// Any signature other than AREAV9.1 gets the shorter layout, unknown ones included.
const Fields& fields_of(const std::string& sig) { return sig == "AREAV9.1" ? v91 : v10; }

}  // namespace

std::string build_are(const Are_spec& s) {
  const Fields& f = fields_of(s.signature);
  std::string out(f.header, '\0');
  Util::write_bytes(out, 0, Util::str_to_exact_size(s.signature, 8));
  Util::put_u32(out, f.actors, static_cast<uint32_t>(out.size()));
  Util::put_u16(out, f.actor_count, static_cast<uint16_t>(s.actors.size()));
  const size_t table = out.size();
  // The whole actor table is reserved before a creature is appended, because the records must lie
  // next to each other. The loop then fills in offsets as the creatures land behind it.
  out.append(272 * s.actors.size(), '\0');
  for (size_t i = 0; i < s.actors.size(); ++i) {
    // An actor without data keeps offset 0 and length 0.
    if (s.actors[i].empty()) continue;
    // Offsets count from the start of the file. In the shorter layout the second actor's field
    // lies at 0x11C + 272 + 0x88, which is byte 692.
    Util::put_u32(out, static_cast<int64_t>(table + 272 * i + 0x88), static_cast<uint32_t>(out.size()));
    Util::put_u32(out, static_cast<int64_t>(table + 272 * i + 0x8C), static_cast<uint32_t>(s.actors[i].size()));
    out += s.actors[i];
  }
  Util::put_u32(out, f.variables, static_cast<uint32_t>(out.size()));
  Util::put_u32(out, f.variable_count, static_cast<uint32_t>(s.variables.size()));
  for (const auto& v : s.variables) out += Util::str_to_exact_size(v, 84);
  // The offset is taken when the lambda runs, so the place of the call decides whether the notes
  // lie before or after the explored bitmask.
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
  // 0xC4 and 0xC8 are the note offset and count of the shorter layout, so this has to come after
  // they were written: the pst form carries -1 and 0 there instead.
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
  // The product is formed in 64 bits because the count is a full 32-bit field: 51130564 variables
  // of 84 bytes would wrap round to 80 in 32 bits.
  const std::string vars = section(b, Util::u32(b, f.variables), uint64_t(Util::u32(b, f.variable_count)) * 84, "variables");
  for (size_t i = 0; i + 84 <= vars.size(); i += 84) s.variables.push_back(Util::get_string_of_size(vars, i, 84));
  s.explored = section(b, Util::u32(b, f.explored), Util::u32(b, f.explored_size), "explored bitmask");
  const uint32_t notes_at = Util::u32(b, f.notes);
  const std::string notes = section(b, notes_at, uint64_t(Util::u32(b, f.note_count)) * 52, "notes");
  for (size_t i = 0; i + 52 <= notes.size(); i += 52)
    s.notes.push_back({Util::u16(notes, i), Util::u16(notes, i + 2), Util::s32(notes, i + 4), Util::u8(notes, i + 10)});
  // An area without notes has offset 0 and reads as notes_last, whatever the description it was
  // built from said. Take this into account when comparing a description with its round trip.
  s.notes_last = notes_at == 0 || notes_at >= Util::u32(b, f.explored);
  return s;
}

}  // namespace Fixture

// ---- Areas of every structure kind --------------------------------------

namespace Fixture {

namespace {

// Header fields of the "AREAV1.0" layout; IWD2 moves those from 0x54 on
// by 16 bytes.
struct Table_field {
  // off and cnt are header positions for the table's offset and its number of records, cnt_width
  // is the width of that number in bytes, and size is the length of one record. The width matters:
  // the region count at 0x5a is directly followed by the region offset at 0x5c, so four bytes
  // written there would run into it.
  uint32_t off, cnt, cnt_width, size;
};
constexpr Table_field t_actor{0x54, 0x58, 2, 0x110}, t_region{0x5c, 0x5a, 2, 0xc4}, t_spawn{0x60, 0x64, 4, 0xc8},
    t_entrance{0x68, 0x6c, 4, 0x68}, t_container{0x70, 0x74, 2, 0xc0}, t_item{0x78, 0x76, 2, 0x14},
    t_vertex{0x7c, 0x80, 2, 4}, t_ambient{0x84, 0x82, 2, 0xd4}, t_variable{0x88, 0x8c, 4, 0x54},
    t_door{0xa8, 0xa4, 4, 0xc8}, t_animation{0xb0, 0xac, 4, 0x4c}, t_tiled{0xb8, 0xb4, 4, 0x6c},
    t_note{0xc4, 0xc8, 4, 0x34}, t_projectile{0xcc, 0xd0, 2, 0x1c};
// A door record refers to four vertex lists, each by the index of its first vertex and a 16-bit
// count. Entries with the same index in the two arrays belong together.
constexpr uint32_t door_first[4] = {0x2c, 0x34, 0x48, 0x50}, door_count[4] = {0x30, 0x32, 0x4c, 0x4e};

// Meant for header fields alone: 0x50 stays, 0x88 becomes 0x98 for IWD2. Positions inside a
// record, such as 0x88 in an actor, are the same in both layouts and must not go through it.
uint32_t at(uint32_t field, bool iwd2) { return field >= 0x54 && iwd2 ? field + 16 : field; }

// The name field is filled first and the rest of the record is zeroed, so size must not be below
// name_size or the name would be cut.
std::string named(const std::string& name, uint32_t size, uint32_t name_size = 32) {
  std::string r = Util::str_to_exact_size(name, name_size);
  r.resize(size, '\0');
  return r;
}

// A name that fills its field has no terminating zero; find then gives npos and the whole field is
// returned.
std::string name_of(std::string_view rec, size_t n = 32) {
  std::string s(rec.substr(0, n));
  return s.substr(0, s.find('\0'));
}

// Keeps the header and the growing file in one string. Appending a block also records its offset
// in the header, so blocks may be written in whatever order a layout needs.
class Layout_writer {
 public:
  explicit Layout_writer(bool iwd2) : iwd2_(iwd2), out_(iwd2 ? 0x12c : 0x11c, '\0') {
    out_.replace(0, 8, iwd2 ? "AREAV9.1" : "AREAV1.0");
  }
  // A table of records at the end of the file; answers its offset.
  uint32_t table(const Table_field& t, const std::vector<std::string>& records) {
    // An empty table still gets an offset, the current end of the file, which it then shares with
    // the next block.
    const uint32_t off = uint32_t(out_.size());
    Util::put_u32(out_, at(t.off, iwd2_), off);
    if (t.cnt_width == 2) Util::put_u16(out_, at(t.cnt, iwd2_), uint16_t(records.size()));
    else Util::put_u32(out_, at(t.cnt, iwd2_), uint32_t(records.size()));
    for (const auto& r : records) out_ += r;
    return off;
  }
  // Records the offset alone; a block that has a length field, such as the explored bitmask, needs
  // it written by the caller.
  uint32_t blob(uint32_t field, const std::string& data) {
    const uint32_t off = uint32_t(out_.size());
    Util::put_u32(out_, at(field, iwd2_), off);
    out_ += data;
    return off;
  }
  std::string& bytes() { return out_; }

 private:
  bool iwd2_;
  std::string out_;
};

}  // namespace

std::string build_are_layout(const Are_layout& s) {
  Layout_writer w(s.iwd2);
  // Owned lists are numbered doors first, then containers, then regions.
  std::vector<uint32_t> vertices;
  // Appends a list to the shared vertex pool and answers the index of its first vertex. Lists of
  // 4, 0 and 3 vertices placed first get the indices 0, 4 and 4. The vertex table must be written
  // after the last call.
  auto place = [&vertices](const std::vector<uint32_t>& list) {
    const uint32_t first = uint32_t(vertices.size());
    vertices.insert(vertices.end(), list.begin(), list.end());
    return first;
  };
  std::vector<std::string> doors, containers, regions, items, actors, projectiles;
  for (const auto& d : s.doors) {
    std::string r = named(d.name, t_door.size);
    for (int l = 0; l < 4; ++l) {
      Util::put_u32(r, door_first[l], place(d.lists[l]));
      Util::put_u16(r, door_count[l], uint16_t(d.lists[l].size()));
    }
    doors.push_back(r);
  }
  for (const auto& c : s.containers) {
    std::string r = named(c.name, t_container.size);
    Util::put_u32(r, 0x50, place(c.vertices));
    Util::put_u16(r, 0x54, uint16_t(c.vertices.size()));
    // The index is taken before this container's items are added: if the first container holds two
    // items, the next one starts at 2.
    Util::put_u32(r, 0x40, uint32_t(items.size()));
    Util::put_u32(r, 0x44, uint32_t(c.items.size()));
    for (const auto& i : c.items) items.push_back(named(i, t_item.size, 8));
    containers.push_back(r);
  }
  for (const auto& g : s.regions) {
    std::string r = named(g.name, t_region.size);
    Util::put_u32(r, 0x2c, place(g.vertices));
    Util::put_u16(r, 0x2a, uint16_t(g.vertices.size()));
    regions.push_back(r);
  }
  for (const auto& a : s.actors) {
    std::string r = named(a.name, t_actor.size);
    // Bit 0 set means that the creature is not embedded; read_are_layout tests the same bit before
    // it follows the offset.
    Util::put_u32(r, 0x28, a.data.empty() ? 1 : 0);
    actors.push_back(r);
  }
  for (const auto& p : s.projectiles) projectiles.push_back(named(p.name, t_projectile.size, 8));
  auto records = [](const std::vector<std::string>& names, uint32_t size) {
    std::vector<std::string> r;
    for (const auto& n : names) r.push_back(named(n, size));
    return r;
  };
  std::vector<std::string> notes;
  for (int x : s.notes) {
    std::string r(t_note.size, '\0');
    Util::put_u16(r, 0, uint16_t(x));
    notes.push_back(r);
  }
  // IWD2 areas get no projectile table, so the header fields stay zero and the loop at the end
  // that fills in effects does not run.
  const uint32_t pro_off = s.iwd2 ? 0 : w.table(t_projectile, projectiles);
  w.table(t_note, notes);
  if (!s.tiled_flags.empty()) {
    std::string& b = w.bytes();
    // The offset field has 16 bits, so this block must start below 65536. Its place near the
    // front, behind just the projectiles and notes, matters for that.
    Util::put_u16(b, at(0x90, s.iwd2), uint16_t(b.size()));
    Util::put_u16(b, at(0x92, s.iwd2), uint16_t(s.tiled_flags.size()));
    for (uint32_t f : s.tiled_flags) Util::append_u32(b, f);
  }
  // When the text is empty the block is left out and its header offset stays 0, which the reader
  // takes as absent. The same goes for the songs.
  if (!s.interrupts.empty()) w.blob(0xc0, named(s.interrupts, 0xe4));
  if (!s.songs.empty()) w.blob(0xbc, named(s.songs, 0x90));
  w.blob(0xa0, s.explored);
  Util::put_u32(w.bytes(), at(0x9c, s.iwd2), uint32_t(s.explored.size()));
  w.table(t_animation, records(s.animations, t_animation.size));
  std::vector<std::string> vx;
  for (uint32_t v : vertices) {
    std::string r;
    Util::append_u32(r, v);
    vx.push_back(r);
  }
  w.table(t_vertex, vx);
  w.table(t_tiled, records(s.tiled, t_tiled.size));
  w.table(t_door, doors);
  w.table(t_variable, records(s.variables, t_variable.size));
  w.table(t_ambient, records(s.ambients, t_ambient.size));
  w.table(t_item, items);
  w.table(t_container, containers);
  w.table(t_entrance, records(s.entrances, t_entrance.size));
  w.table(t_spawn, records(s.spawns, t_spawn.size));
  w.table(t_region, regions);
  // The actor table is the last one, so the embedded data appended below cannot separate tables.
  // The records are already in the file by then, so their offsets are patched at absolute
  // positions.
  const uint32_t actor_off = w.table(t_actor, actors);
  std::string& b = w.bytes();
  for (size_t i = 0; i < s.actors.size(); ++i) {
    if (s.actors[i].data.empty()) continue;
    Util::put_u32(b, actor_off + i * t_actor.size + 0x88, uint32_t(b.size()));
    Util::put_u32(b, actor_off + i * t_actor.size + 0x8c, uint32_t(s.actors[i].data.size()));
    b += s.actors[i].data;
  }
  for (size_t i = 0; i < s.projectiles.size() && !s.iwd2; ++i) {
    if (s.projectiles[i].data.empty()) continue;
    Util::put_u32(b, pro_off + i * t_projectile.size + 0x08, uint32_t(b.size()));
    // The effects length is a 16-bit field, so data of 65536 bytes or more does not fit.
    Util::put_u16(b, pro_off + i * t_projectile.size + 0x0c, uint16_t(s.projectiles[i].data.size()));
    b += s.projectiles[i].data;
  }
  return b;
}

Are_layout read_are_layout(std::string_view b) {
  Are_layout s;
  // 0x11c is the shorter header; below that, header fields might lie outside the bytes, so the
  // failure is recorded and an empty layout returned.
  if (b.size() < 0x11c) {
    ADD_FAILURE() << "an area of " << b.size() << " bytes";
    return s;
  }
  s.iwd2 = b.substr(0, 8) == "AREAV9.1";
  auto records = [&](const Table_field& t) {
    const uint32_t off = Util::u32(b, at(t.off, s.iwd2));
    const uint32_t n = t.cnt_width == 2 ? Util::u16(b, at(t.cnt, s.iwd2)) : Util::u32(b, at(t.cnt, s.iwd2));
    std::vector<std::string> r;
    // An empty table is left before its offset is used, so that offset may have any value.
    if (n == 0) return r;
    const std::string all = section(b, off, uint64_t(n) * t.size, "a table");
    // An empty section gives no records; without that test substr would throw std::out_of_range
    // from the second record on.
    for (uint32_t i = 0; i < n && !all.empty(); ++i) r.push_back(all.substr(i * t.size, t.size));
    return r;
  };
  auto names = [&](const Table_field& t) {
    std::vector<std::string> r;
    for (const auto& rec : records(t)) r.push_back(name_of(rec));
    return r;
  };
  const std::vector<std::string> vx = records(t_vertex);
  // Turns a first index and a count into the vertex values themselves. It stops at the first index
  // beyond the table, so a wrong count costs one failure and not one for each missing vertex.
  auto list = [&](uint32_t first, uint32_t n) {
    std::vector<uint32_t> r;
    for (uint32_t i = first; i < first + n; ++i) {
      if (i >= vx.size()) {
        ADD_FAILURE() << "vertex " << i << " of " << vx.size();
        break;
      }
      r.push_back(Util::u32(vx[i], 0));
    }
    return r;
  };
  for (const auto& rec : records(t_actor)) {
    Are_owned a{name_of(rec), {}, {}};
    const uint32_t off = Util::u32(rec, 0x88), len = Util::u32(rec, 0x8c);
    if ((Util::u32(rec, 0x28) & 1) == 0 && off != 0) a.data = section(b, off, len, "an embedded creature");
    s.actors.push_back(a);
  }
  for (const auto& rec : records(t_region))
    s.regions.push_back({name_of(rec), list(Util::u32(rec, 0x2c), Util::u16(rec, 0x2a)), {}});
  const std::vector<std::string> items = records(t_item);
  for (const auto& rec : records(t_container)) {
    Are_container c{name_of(rec), list(Util::u32(rec, 0x50), Util::u16(rec, 0x54)), {}};
    for (uint32_t i = Util::u32(rec, 0x40); i < Util::u32(rec, 0x40) + Util::u32(rec, 0x44); ++i) {
      if (i >= items.size()) {
        ADD_FAILURE() << "item " << i << " of " << items.size();
        break;
      }
      c.items.push_back(name_of(items[i], 8));
    }
    s.containers.push_back(c);
  }
  for (const auto& rec : records(t_door)) {
    Are_door d{name_of(rec), {}};
    for (int l = 0; l < 4; ++l) d.lists[l] = list(Util::u32(rec, door_first[l]), Util::u16(rec, door_count[l]));
    s.doors.push_back(d);
  }
  s.spawns = names(t_spawn);
  s.entrances = names(t_entrance);
  s.ambients = names(t_ambient);
  s.variables = names(t_variable);
  s.tiled = names(t_tiled);
  s.animations = names(t_animation);
  // Torment: -1 at 0xc4, its notes where the others keep their count.
  const bool pst = !s.iwd2 && Util::u32(b, 0xc4) == 0xffffffff;
  // The first 16 bits of a note are read in either form, though the records differ in size: 0x214
  // bytes for Torment and 0x34 otherwise.
  for (const auto& rec : records(pst ? Table_field{0xc8, 0xcc, 4, 0x214} : t_note)) s.notes.push_back(Util::u16(rec, 0));
  // In the Torment form 0xcc holds the note count, the field where other areas keep the projectile
  // offset, so reading projectiles there would follow a count as if it were an offset.
  if (!s.iwd2 && !pst)
    for (const auto& rec : records(t_projectile)) {
      Are_owned p{name_of(rec, 8), {}, {}};
      if (Util::u32(rec, 0x08) != 0) p.data = section(b, Util::u32(rec, 0x08), Util::u16(rec, 0x0c), "effects");
      s.projectiles.push_back(p);
    }
  if (const uint16_t off = Util::u16(b, at(0x90, s.iwd2)), n = Util::u16(b, at(0x92, s.iwd2)); off != 0 && n != 0) {
    const std::string flags = section(b, off, uint64_t(n) * 4, "the tiled-object flags");
    for (size_t i = 0; i + 4 <= flags.size(); i += 4) s.tiled_flags.push_back(Util::u32(flags, i));
  }
  if (Util::u32(b, at(0xa0, s.iwd2)) != 0)
    s.explored = section(b, Util::u32(b, at(0xa0, s.iwd2)), Util::u32(b, at(0x9c, s.iwd2)), "the explored bitmask");
  // The target pointers lead into s. Both names are read from the first 32 bytes of their block,
  // matching what named writes, so a longer text does not come back whole.
  for (auto [field, size, target] : {std::tuple{0xbcu, 0x90u, &s.songs}, {0xc0u, 0xe4u, &s.interrupts}})
    if (uint32_t off = Util::u32(b, at(field, s.iwd2)); off != 0) *target = name_of(section(b, off, size, "a table"));
  return s;
}

}  // namespace Fixture
