/*
 * Reads creature files into a cre_file, edits the lists in it and writes the whole file anew. The
 * editing functions follow one path: cre_of_string checks and parses, the lists are changed, and
 * string_of_cre lays out the sections again with fresh offsets and counts. Items carry their slot
 * numbers while in memory, so the slot table is derived on writing and items can be removed or
 * reordered freely. CRE V2.2 is not parsed; adding an item to it edits the bytes directly. The
 * same family must be used for reading and writing, as it sets the length of the slot table.
 */
#include "installer/formats/cre.hpp"

#include <fmt/printf.h>

#include <algorithm>
#include <array>

#include "core/bytes.hpp"
#include "core/case_ins.hpp"
#include "core/util.hpp"

namespace Cre {

namespace {

using Util::put_u16;
using Util::put_u32;
using Util::s32;
using Util::u16;
using Util::u32;

// Marks a slot word that refers to no item.
constexpr uint16_t empty_slot = 0xFFFF;

// The slot names and group words of one game family; a slot without a name
// is "".
struct Family_table {
  // The number of the last slot, not a count: the table in the file has N + 1 slot words, followed
  // by the selected weapon and its ability.
  int last_slot;  // N
  // The index in this list is the slot number, so inserting or dropping a name shifts all the
  // later slots.
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  // Both ends are included in the search for a free slot.
  int inv_first, inv_last;
  const char* unknown_default;  // where an unknown slot word puts the item
  const char* inv_last_name;    // ADD_CRE_ITEM's slot when the inventory is full
  int replace_inv16;            // REPLACE_CRE_ITEM's slot then
};

// numbered("QITEM", 1, 3) gives QITEM1, QITEM2 and QITEM3.
std::vector<std::string> numbered(const char* word, int from, int to) {
  std::vector<std::string> r;
  for (int i = from; i <= to; ++i) r.push_back(word + std::to_string(i));
  return r;
}

// Keeps the order of the parts, on which the slot numbers depend.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> r;
  for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

const Family_table& table_of(family f) {
  // In this family SHIELD is 2, the weapons are 9 to 12 and INV1 is 21 (9 + 4 + 4 + 1 + 3). Code
  // further down uses the numbers 2 and 9 to 12 directly, so a change here must be carried there.
  static const Family_table bg{
      37,
      concat({{"HELMET", "ARMOR", "SHIELD", "GLOVES", "LRING", "RRING", "AMULET", "BELT", "BOOTS"},
              numbered("WEAPON", 1, 4), numbered("QUIVER", 1, 4), {"CLOAK"}, numbered("QITEM", 1, 3),
              numbered("INV", 1, 16)}),
      {{"QITEM", numbered("QITEM", 1, 3)},
       {"QUIVER", numbered("QUIVER", 1, 3)},
       {"RING", {"LRING", "RRING"}},
       {"WEAPON", numbered("WEAPON", 1, 4)},
       {"INV", numbered("INV", 1, 16)}},
      21, 36, "INV15", "INV16", 36};
  // Weapons and shields alternate from slot 9, so WEAPON2 is 11 and SHIELD2 is 12. Slot 2 has no
  // name but keeps its place, or the later names would be off by one.
  static const Family_table iwd2{
      48,
      concat({{"HELMET", "ARMOR", "", "GLOVES", "LRING", "RRING", "AMULET", "BELT", "BOOTS"},
              {"WEAPON1", "SHIELD1", "WEAPON2", "SHIELD2", "WEAPON3", "SHIELD3", "WEAPON4", "SHIELD4"},
              numbered("QUIVER", 1, 4), {"CLOAK"}, numbered("QITEM", 1, 3), numbered("INV", 1, 24)}),
      {{"QITEM", numbered("QITEM", 1, 3)},
       {"QUIVER", numbered("QUIVER", 1, 3)},
       {"RING", {"LRING", "RRING"}},
       {"WEAPON", numbered("WEAPON", 1, 4)},
       {"SHIELD", numbered("SHIELD", 1, 4)},
       {"INV", numbered("INV", 1, 24)}},
      25, 48, "INV23", "INV24", 40};
  // The six quiver and five quick item slots push INV1 to 25 (9 + 4 + 6 + 1 + 5).
  static const Family_table pst{
      45,
      concat({{"EARRING1", "ARMOR", "TATTOO1", "HAND", "LRING", "RRING", "EARRING2", "TATTOO2", "BOOTS"},
              numbered("WEAPON", 1, 4), numbered("QUIVER", 1, 6), {"TATTOO3"}, numbered("QITEM", 1, 5),
              numbered("INV", 1, 20)}),
      {{"QITEM", numbered("QITEM", 1, 5)},
       {"QUIVER", numbered("QUIVER", 1, 5)},
       {"RING", {"LRING", "RRING"}},
       {"WEAPON", numbered("WEAPON", 1, 4)},
       {"TATTOO", {"TATTOO1", "TATTOO2", "TATTOO3"}},
       {"EARRING", {"EARRING1", "EARRING2"}},
       {"INV", numbered("INV", 1, 20)}},
      25, 44, "INV15", "INV20", 40};
  switch (f) {
    case family::bg: return bg;
    case family::iwd2: return iwd2;
    case family::pst: return pst;
  }
  return bg;
}

int slot_of_name(const Family_table& t, std::string_view name) {
  // Unnamed slots are skipped so that an empty word cannot match one. The result is -1 if the name
  // is unknown to this family.
  for (size_t i = 0; i < t.names.size(); ++i)
    if (!t.names[i].empty() && t.names[i] == name) return static_cast<int>(i);
  return -1;
}

// The eleven section fields at the end of the fixed header.
struct Fields {
  int32_t known_off, known_n, mem_off, mem_n, memorised_off, memorised_n, slots_off, items_off, items_n,
      effects_off, effects_n;
};
// The fields start 52 bytes before the end of the header, at 672 for a header of 724 bytes, and
// take 44 bytes; the last 8 bytes are not part of them. The caller must have checked that the
// header is complete.
Fields read_fields(std::string_view h, size_t size) {
  const int64_t b = static_cast<int64_t>(size) - 52;
  Fields f;
  // The order is that of the file and must agree with the array written at the end of
  // string_of_cre.
  int32_t* v[] = {&f.known_off, &f.known_n,   &f.mem_off,  &f.mem_n,     &f.memorised_off, &f.memorised_n,
                  &f.slots_off, &f.items_off, &f.items_n, &f.effects_off, &f.effects_n};
  for (int i = 0; i < 11; ++i) *v[i] = s32(h, b + 4 * i);
  return f;
}

// A section of `count` records of `size` bytes at `off` must lie inside the
// buffer; checked before anything is made from the count.
void check_section(std::string_view buf, std::string_view file, const char* what, int64_t off, int64_t count,
                   uint64_t size) {
  if (count < 0) throw file_error("CRE", file, fmt::sprintf("negative %s count %d", what, count));
  // An empty section passes whatever its offset is, since nothing will be read there.
  if (count == 0) return;
  const uint64_t end = static_cast<uint64_t>(off) + static_cast<uint64_t>(count) * size;  // < 2^64
  if (off < 0 || end > buf.size())
    throw file_error("CRE", file,
                     fmt::sprintf("%d %s of %d bytes at offset %d run past the end of the file (%d bytes)", count,
                                  what, size, off, buf.size()));
}

// Names are folded on reading, so later comparisons can be exact. It also means that a file
// written back has its names in upper case.
std::string upper_name(std::string_view buf, int64_t off) {
  return Case_ins::fold(Util::get_string_of_size(buf, off, 8));
}

void debug(const char* text) {
  if (Util::state.debug_mode) Util::log_and_print_str(text);
}

// Logs the text and lets the caller go on with its default.
void warn(const std::string& text) {
  Util::set_errors(__FILE__, __LINE__);
  Util::log_and_print_str(text);
}

// Looks at the slots held by the items, which stay current during edits, while the header still
// describes the file as it was read.
bool occupied(const cre_file& c, int slot) {
  for (const auto& i : c.items)
    if (std::find(i.it.slots.begin(), i.it.slots.end(), slot) != i.it.slots.end()) return true;
  return false;
}

// Every item in `slot` moves to the first free inventory slot; the warning
// when the inventory is full names the patch.
void move_to_inventory(cre_file& c, int slot, family f, bool replacing) {
  if (!occupied(c, slot)) return;
  const Family_table& t = table_of(f);
  int free = -1;
  // Stops at the lowest free inventory slot.
  for (int s = t.inv_first; s <= t.inv_last && free < 0; ++s)
    if (!occupied(c, s)) free = s;
  if (free < 0) {
    Util::set_errors(__FILE__, __LINE__);
    if (replacing) {
      Util::log_and_print("WARNING: REPLACE_CRE_ITEM: Could not find empty inventory slot. Defaulting to INV16\n.");
      free = t.replace_inv16;
    } else {
      Util::log_and_print("WARNING: ADD_CRE_ITEM: Could not find empty inventory slot. Defaulting to %s.\n",
                          t.inv_last_name);
      // With no free slot the moved item shares the last one. When two items claim a slot,
      // string_of_cre gives the table entry to the later item in the list.
      free = t.inv_last;
    }
  }
  // Only the matching slot number is rewritten; other slots of the same item stay as they are.
  for (auto& i : c.items)
    for (int& s : i.it.slots)
      if (s == slot) s = free;
}

// The new item has expiry 0 and exactly one slot.
named_item item_of(const new_item& n, int slot) {
  return {n.name, {0, n.charges1, n.charges2, n.charges3, n.flags, {slot}}};
}

// Guarantees at least one slot, so callers may use front() without a test.
std::vector<int> slots_of(const new_item& n, family f, const char* kind) {
  std::vector<int> slots = string_to_slots(n.slots, f);
  if (slots.empty()) throw Failure(fmt::sprintf("%s: no slot given for %s", kind, n.name));
  return slots;
}

// ---- ADD_CRE_ITEM on "CRE V2.2" ---------------------------------------------

// Header fields of a "CRE V2.2" file that hold section offsets: the spell
// lists of seven classes by level, the domain spells, abilities, songs,
// shapes, the slot table, the items and the effects.
constexpr int64_t v22_header = 0x62E;
constexpr int64_t v22_slots = 0x612, v22_items = 0x616, v22_items_n = 0x61A;
std::vector<int64_t> v22_offset_fields() {
  std::vector<int64_t> r;
  // 63 consecutive fields, nine for each of the seven classes; the next loop adds nine more.
  for (int64_t p = 0x3BA; p <= 0x4B2; p += 4) r.push_back(p);
  for (int64_t p = 0x5B2; p <= 0x5D2; p += 4) r.push_back(p);
  // The items offset at 0x616 is left out on purpose: in a file without items it equals the
  // insertion point, and moving it would make it skip the new record.
  for (int64_t p : {0x5FA, 0x602, 0x60A, 0x612, 0x61E}) r.push_back(p);
  return r;
}

// Works on a copy of the bytes, in three steps: settle the slot words, move the offsets, then
// insert the record. The order is fixed, because the first two steps use the positions from before
// the insertion.
std::string add_cre_item_22(std::string_view in, const new_item& n, std::string_view file) {
  const Family_table& t = table_of(family::iwd2);
  const std::vector<int> slots = slots_of(n, family::iwd2, "ADD_CRE_ITEM");
  if (in.size() < static_cast<size_t>(v22_header))
    throw file_error("CRE", file, fmt::sprintf("CRE V2.2 header cut short (%d bytes)", in.size()));
  const int64_t T = s32(in, v22_slots), I = s32(in, v22_items), C = s32(in, v22_items_n);
  check_section(in, file, "items", I, C, 20);
  // The new record goes to the end of the items, which must be where the slot table begins. With 3
  // items at 2000 the table has to be at 2060.
  if (T != I + 20 * C)
    throw file_error("CRE", file,
                     fmt::sprintf("the slot table (offset %d) does not follow the %d items at offset %d", T, C, I));
  const int words = t.last_slot + 3;  // slots, selected weapon, its ability
  check_section(in, file, "slot table words", T, words, 2);

  std::string name = n.name;
  if (name.size() > 8) {
    warn(fmt::sprintf("WARNING: ADD_CRE_ITEM: item name %s is longer than 8 characters; cut to %s\n", name,
                      name.substr(0, 8)));
    name.resize(8);
  }
  // The zero fill also supplies bytes 8 and 9, which are not set below: the expiry of 0 that
  // item_of gives in the other versions.
  std::string rec(20, '\0');
  Util::write_resref(rec, 0, name);
  put_u16(rec, 10, static_cast<uint16_t>(n.charges1));
  put_u16(rec, 12, static_cast<uint16_t>(n.charges2));
  put_u16(rec, 14, static_cast<uint16_t>(n.charges3));
  put_u32(rec, 16, n.flags);

  std::string buf(in);
  // Both helpers address the table at its old offset, so they are valid only until the record is
  // inserted.
  auto slot_at = [&](int s) { return u16(buf, T + 2 * s); };
  auto set_slot = [&](int s, uint16_t v) { put_u16(buf, T + 2 * s, v); };
  // The first empty slot in the order given wins; if none is empty, the first slot is used and its
  // item makes way.
  int chosen = slots.front();
  for (int s : slots)
    if (slot_at(s) == empty_slot) {
      chosen = s;
      break;
    }
  // Puts an item index into the lowest empty inventory slot. If there is none, the item's record
  // stays in the file but no slot refers to it.
  auto to_inventory = [&](uint16_t v) {
    for (int s = t.inv_first; s <= t.inv_last; ++s)
      if (slot_at(s) == empty_slot) return set_slot(s, v);
    warn(fmt::sprintf("WARNING: ADD_CRE_ITEM: Could not find empty inventory slot for item %d of %s: it is "
                      "left without a slot.\n",
                      v, file));
  };
  // Weapon sets are WEAPONk at 9 + 2(k - 1) with SHIELDk beside it.
  const bool weapon = chosen >= 9 && chosen <= 15 && (chosen - 9) % 2 == 0;
  // A two-handed weapon that is to be equipped needs the shield slot beside it empty, so the item
  // there goes to the inventory first.
  if (n.equip && weapon && !n.one_handed && slot_at(chosen + 1) != empty_slot) {
    to_inventory(slot_at(chosen + 1));
    set_slot(chosen + 1, empty_slot);
  }
  if (slot_at(chosen) != empty_slot) to_inventory(slot_at(chosen));
  // Existing items are numbered 0 to C - 1, so the appended one has index C and no other slot word
  // needs to change.
  set_slot(chosen, static_cast<uint16_t>(C));
  // The selected weapon is stored as the number of the set, from 0: WEAPON3 in slot 13 gives (13 -
  // 9) / 2 = 2.
  if (n.equip && weapon) set_slot(t.last_slot + 1, static_cast<uint16_t>((chosen - 9) / 2));

  const int64_t at = I + 20 * C;
  // Sections at or behind the insertion point move by one 20-byte record. The slot table starts
  // exactly there, so its own offset is moved here too.
  for (int64_t p : v22_offset_fields())
    if (s32(buf, p) >= at) put_u32(buf, p, static_cast<uint32_t>(s32(buf, p) + 20));
  put_u32(buf, v22_items_n, static_cast<uint32_t>(C + 1));
  buf.insert(static_cast<size_t>(at), rec);
  return buf;
}

}  // namespace

// Styles other than IWD2 and PST use the bg table.
family family_of(Load::script_style s) {
  switch (s) {
    case Load::script_style::IWD2: return family::iwd2;
    case Load::script_style::PST: return family::pst;
    default: return family::bg;
  }
}

// Without a loaded game the style is NONE, which family_of turns into bg.
Load::script_style current_style() {
  return Load::state.current_game ? Load::state.current_game->script_style : Load::script_style::NONE;
}

// Returns the highest slot number of the family, not how many items a creature has.
int get_item_number(family f) { return table_of(f).last_slot; }
int get_item_number() { return get_item_number(family_of(current_style())); }

// Zero stands for a version that is recognised but not parsed here; cre_of_string and
// string_of_cre turn it into Cre22. An unknown signature raises at once, as does a buffer too
// short to hold one.
size_t header_size(std::string_view sig) {
  if (sig == "CRE V1.0") return 724;
  if (sig == "CRE V1.2") return 888;
  if (sig == "CRE V9.0") return 828;
  if (sig == "CRE V2.2") return 0;
  throw Failure("not a vaild CRE file");
}

// Parses section by section. A section is checked against the buffer before memory is reserved or
// records are read, so a wrong count raises instead of causing a huge allocation or a read past
// the end.
cre_file cre_of_string(std::string_view buf, std::string_view file, family fam) {
  const size_t S = header_size(buf.substr(0, 8));
  if (S == 0) throw Cre22();
  if (buf.size() < S)
    throw file_error("CRE", file, fmt::sprintf("header cut short (%d bytes of %d)", buf.size(), S));
  const int N = get_item_number(fam);
  cre_file c;
  c.header.assign(buf.substr(0, S));
  // Byte 51 decides the size of an effect: 0 means 48 bytes, anything else 264.
  c.effects_v1 = Util::u8(buf, 51) == 0;
  const Fields f = read_fields(buf, S);
  debug("Read static stuff\n");

  check_section(buf, file, "known spells", f.known_off, f.known_n, 12);
  c.known_spells.reserve(f.known_n);
  for (int64_t i = 0; i < f.known_n; ++i) {
    const int64_t p = f.known_off + 12 * i;
    c.known_spells.push_back({upper_name(buf, p), u16(buf, p + 8), u16(buf, p + 10)});
  }
  debug("Read Known Spells\n");

  check_section(buf, file, "memorisation info records", f.mem_off, f.mem_n, 16);
  // Records may share memorised spells; what they refer to together must
  // still fit in the file, so that a few records cannot make a huge list.
  uint64_t referred = 0;
  // This first pass only checks; the records are built in a second pass, once the total is known
  // to be acceptable.
  for (int64_t i = 0; i < f.mem_n; ++i) {
    const int64_t p = f.mem_off + 16 * i;
    const int64_t first = s32(buf, p + 8), number = s32(buf, p + 12);
    if (first < 0 || number < 0)
      throw file_error("CRE", file,
                       fmt::sprintf("memorisation info %d: negative spell index %d or count %d", i, first, number));
    // Checks the list up to the last spell this record refers to: first 5 and number 3 need 8
    // spells.
    check_section(buf, file, "memorised spells", f.memorised_off, first + number, 12);
    referred += static_cast<uint64_t>(number);
  }
  if (referred > buf.size() / 12)
    throw file_error("CRE", file,
                     fmt::sprintf("memorisation info refers to %d memorised spells, more than the file holds",
                                  referred));
  c.memorisation.reserve(f.mem_n);
  for (int64_t i = 0; i < f.mem_n; ++i) {
    const int64_t p = f.mem_off + 16 * i;
    memorisation_info m{u16(buf, p), u16(buf, p + 2), u16(buf, p + 4), u16(buf, p + 6), {}};
    const int64_t first = s32(buf, p + 8), number = s32(buf, p + 12);
    m.spells.reserve(number);
    // The spells are copied into the record, so records that shared spells in the file own
    // separate ones from here on.
    for (int64_t k = first; k < first + number; ++k) {
      const int64_t q = f.memorised_off + 12 * k;
      m.spells.push_back({upper_name(buf, q), u32(buf, q + 8) != 0});
    }
    c.memorisation.push_back(std::move(m));
  }
  debug("Read MemInf\n");

  const uint64_t esize = c.effects_v1 ? 48 : 264;
  check_section(buf, file, "effects", f.effects_off, f.effects_n, esize);
  c.effects.reserve(f.effects_n);
  // Effects stay raw bytes; code that edits them has to pick field offsets by effects_v1.
  for (int64_t i = 0; i < f.effects_n; ++i)
    c.effects.emplace_back(buf.substr(f.effects_off + esize * i, esize));
  debug("Read Effects\n");

  check_section(buf, file, "items", f.items_off, f.items_n, 20);
  check_section(buf, file, "slot table words", f.slots_off, N + 3, 2);
  c.items.reserve(f.items_n);
  for (int64_t i = 0; i < f.items_n; ++i) {
    const int64_t p = f.items_off + 20 * i;
    // The slots are left empty here and filled from the slot table below, which needs the number
    // of items.
    c.items.push_back(
        {upper_name(buf, p), {u16(buf, p + 8), u16(buf, p + 10), u16(buf, p + 12), u16(buf, p + 14), u32(buf, p + 16), {}}});
  }
  // Turns the table round, from slot to item into item to slots. An item named by several words
  // gets all those slots, the highest first. Words that match no item, 0xFFFF among them, are
  // dropped.
  for (int j = N; j >= 0; --j) {
    const uint16_t w = u16(buf, f.slots_off + 2 * j);
    if (w < c.items.size()) c.items[w].it.slots.push_back(j);
  }
  debug("Read items\n");
  c.selected_weapon = u16(buf, f.slots_off + 2 * (N + 1));
  c.selected_weapon_ability = u16(buf, f.slots_off + 2 * (N + 2));
  debug("Read last stuff\n");
  return c;
}

cre_file cre_of_string(std::string_view buf) { return cre_of_string(buf, "", family_of(current_style())); }

// Writes the header, then known spells, memorisation records, memorised spells, effects, items and
// the slot table, whatever their order was in the source. Only what cre_file holds is written, so
// other bytes behind the header are not carried over.
std::string string_of_cre(const cre_file& c, family fam) {
  const size_t S = header_size(std::string_view(c.header).substr(0, 8));
  if (S == 0) throw Cre22();
  if (c.header.size() < S) throw Failure(fmt::sprintf("CRE header of %d bytes, %d needed", c.header.size(), S));
  const int N = get_item_number(fam);
  std::string out = c.header.substr(0, S);
  auto name = [&](std::string_view n) { out += Util::str_to_exact_size(n, 8); };

  const size_t known_off = out.size();
  for (const auto& k : c.known_spells) {
    name(k.name);
    Util::append_u16(out, static_cast<uint16_t>(k.level));
    Util::append_u16(out, static_cast<uint16_t>(k.type));
  }
  const size_t mem_off = out.size();
  // Counts the spells so far, which is the first index of the next record. Records with 2, 0 and 3
  // spells get 0, 2 and 2, and the final 5 is the total stored in the header.
  uint32_t counter = 0;
  for (const auto& m : c.memorisation) {
    Util::append_u16(out, static_cast<uint16_t>(m.level));
    Util::append_u16(out, static_cast<uint16_t>(m.count));
    Util::append_u16(out, static_cast<uint16_t>(m.count_after_effects));
    Util::append_u16(out, static_cast<uint16_t>(m.type));
    Util::append_u32(out, counter);
    Util::append_u32(out, static_cast<uint32_t>(m.spells.size()));
    counter += static_cast<uint32_t>(m.spells.size());
  }
  const size_t memorised_off = out.size();
  // Must visit the records in the same order as the loop above, or the first indices would refer
  // to the wrong spells.
  for (const auto& m : c.memorisation)
    for (const auto& s : m.spells) {
      name(s.name);
      Util::append_u32(out, s.memorised ? 1 : 0);
    }
  const size_t effects_off = out.size();
  for (const auto& e : c.effects) out += e;
  const size_t items_off = out.size();
  for (const auto& i : c.items) {
    name(i.name);
    Util::append_u16(out, static_cast<uint16_t>(i.it.expiry));
    Util::append_u16(out, static_cast<uint16_t>(i.it.charges1));
    Util::append_u16(out, static_cast<uint16_t>(i.it.charges2));
    Util::append_u16(out, static_cast<uint16_t>(i.it.charges3));
    Util::append_u32(out, i.it.flags);
  }
  const size_t slots_off = out.size();
  // Starts with all words empty, so a slot that no item claims is written as 0xFFFF.
  std::vector<uint16_t> slots(N + 3, empty_slot);
  for (size_t i = 0; i < c.items.size(); ++i)
    for (int s : c.items[i].it.slots)
      if (s >= 0 && s < N + 3) slots[s] = static_cast<uint16_t>(i);
  // Set after the items, so an item with a slot number beyond the table cannot override these two
  // words.
  slots[N + 1] = static_cast<uint16_t>(c.selected_weapon);
  slots[N + 2] = static_cast<uint16_t>(c.selected_weapon_ability);
  for (uint16_t w : slots) Util::append_u16(out, w);

  // Same order as in read_fields.
  const uint32_t v[] = {static_cast<uint32_t>(known_off),     static_cast<uint32_t>(c.known_spells.size()),
                        static_cast<uint32_t>(mem_off),       static_cast<uint32_t>(c.memorisation.size()),
                        static_cast<uint32_t>(memorised_off), counter,
                        static_cast<uint32_t>(slots_off),     static_cast<uint32_t>(items_off),
                        static_cast<uint32_t>(c.items.size()), static_cast<uint32_t>(effects_off),
                        static_cast<uint32_t>(c.effects.size())};
  // The header is patched last because the offsets are known only after the sections are laid out.
  // They replace the stale values copied from the old header.
  for (int i = 0; i < 11; ++i) put_u32(out, static_cast<int64_t>(S) - 52 + 4 * i, v[i]);
  return out;
}

std::string string_of_cre(const cre_file& c) { return string_of_cre(c, family_of(current_style())); }

// Turns words into slot numbers in order of preference. For bg, "ring inv3" gives 4, 5 and 23, as
// RING stands for LRING and RRING. Repeated words are kept, and a text of blanks gives an empty
// list, which slots_of rejects.
std::vector<int> string_to_slots(std::string_view text, family f) {
  const Family_table& t = table_of(f);
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const size_t b = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    // Folding makes the words match the upper-case names of the tables.
    if (i > b) words.push_back(Case_ins::fold(text.substr(b, i - b)));
  }
  // Group words expand in the table's order; no expansion holds a group
  // word, so one pass per group does it.
  for (const auto& [group, names] : t.groups) {
    std::vector<std::string> next;
    for (auto& w : words)
      if (w == group) next.insert(next.end(), names.begin(), names.end());
      else next.push_back(std::move(w));
    words = std::move(next);
  }
  std::vector<int> r;
  r.reserve(words.size());
  for (const auto& w : words) {
    int s = slot_of_name(t, w);
    if (s < 0) {
      warn(fmt::sprintf("WARNING: ADD_CRE_ITEM: Unknown slot %s.  Default to %s for placement.\n", w,
                        t.unknown_default));
      // The default is a name from the same table, so the lookup succeeds; for bg, INV15 is slot
      // 35.
      s = slot_of_name(t, t.unknown_default);
    }
    r.push_back(s);
  }
  return r;
}

std::vector<int> string_to_slots(std::string_view text) { return string_to_slots(text, family_of(current_style())); }

// ---- Edits ----------------------------------------------------------------------

int spell_type_of_string(std::string_view text) {
  const std::string u = Case_ins::fold(text);
  if (u == "PRIEST") return 0;
  if (u == "WIZARD") return 1;
  if (u == "INNATE") return 2;
  warn(fmt::sprintf("WARNING: ADD_NEW_SPELL: Unknown flag %s.  Defaulting to INNATE for spell type.\n", u));
  return 2;
}

uint32_t item_flags_of_string(std::string_view text, std::string_view kind) {
  static const std::array<std::pair<const char*, uint32_t>, 12> flags{{{"NONE", 0},
                                                                       {"IDENTIFIED", 1},
                                                                       {"UNSTEALABLE", 2},
                                                                       {"IDENTIFIED&UNSTEALABLE", 3},
                                                                       {"STOLEN", 4},
                                                                       {"IDENTIFIED&STOLEN", 5},
                                                                       {"UNDROPPABLE", 8},
                                                                       {"IDENTIFIED&UNDROPPABLE", 9},
                                                                       {"UNSTEALABLE&UNDROPPABLE", 10},
                                                                       {"IDENTIFIED&UNSTEALABLE&UNDROPPABLE", 11},
                                                                       {"STOLEN&UNDROPPABLE", 12},
                                                                       {"IDENTIFIED&STOLEN&UNDROPPABLE", 13}}};
  const std::string u = Case_ins::fold(text);
  // The whole text is compared, not its parts, so combined names must be written in the order of
  // the table. IDENTIFIED&STOLEN gives 1 + 4 = 5, while STOLEN&IDENTIFIED warns and gives 0.
  for (const auto& [t, v] : flags)
    if (u == t) return v;
  warn(fmt::sprintf("WARNING: %s: Unknown flag %s.  Defaulting to NONE for flags.\n", kind, u));
  return 0;
}

std::string remove_all(std::string_view buf, bulk what, std::string_view file, family f) {
  cre_file c = cre_of_string(buf, file, f);
  switch (what) {
    case bulk::known_spells: c.known_spells.clear(); break;
    case bulk::memorised_spells:
      // The records themselves stay, with their level, type and counts; only their spell lists are
      // emptied.
      for (auto& m : c.memorisation) m.spells.clear();
      break;
    case bulk::effects: c.effects.clear(); break;
    // With the items gone, string_of_cre writes all the slots as empty. The selected weapon words
    // are kept.
    case bulk::items: c.items.clear(); break;
  }
  return string_of_cre(c, f);
}

// Reading and writing without an edit still puts the sections in the standard order and renews
// offsets and counts.
std::string rebuild(std::string_view buf, std::string_view file, family f) {
  return string_of_cre(cre_of_string(buf, file, f), f);
}

std::string add_known_spell(std::string_view buf, std::string_view name, int level, int type,
                            std::string_view file, family f) {
  cre_file c = cre_of_string(buf, file, f);
  debug("Attempting to ADD_KNOWN_CRE\n");
  const std::string u = Case_ins::fold(name);
  // A spell counts as known only if name, level and type all agree, so the same name at another
  // level is added as well.
  const bool known = std::any_of(c.known_spells.begin(), c.known_spells.end(), [&](const known_spell& k) {
    return Case_ins::fold(k.name) == u && k.level == level && k.type == type;
  });
  // New spells go to the front of the list.
  if (!known) c.known_spells.insert(c.known_spells.begin(), {std::string(name), level, type});
  debug("Added the spell.\n");
  return string_of_cre(c, f);
}

std::string add_memorised_spell(std::string_view buf, std::string_view name, int level, int type, int count,
                                std::string_view file, family f) {
  cre_file c = cre_of_string(buf, file, f);
  for (auto& m : c.memorisation) {
    // Acts on all records with this level and type. If there is none, the creature is written back
    // without the spell, as no record is created.
    if (m.level != level || m.type != type) continue;
    for (int k = 0; k < count; ++k) {
      const int n = static_cast<int>(m.spells.size());
      m.spells.insert(m.spells.begin(), {std::string(name), true});
      // The two counts are raised just as far as the list needs and never lowered. With 2 spells
      // and a count of 3, the first addition leaves 3 and the second makes it 4.
      m.count = std::max(m.count, n + 1);
      m.count_after_effects = std::max(m.count_after_effects, n + 1);
    }
  }
  return string_of_cre(c, f);
}

std::string add_cre_item(std::string_view buf, const new_item& n, std::string_view file, family f) {
  // Must come before the parse, which raises Cre22 for this version.
  if (buf.substr(0, 8) == "CRE V2.2") return add_cre_item_22(buf, n, file);
  const std::vector<int> slots = slots_of(n, f, "ADD_CRE_ITEM");
  cre_file c = cre_of_string(buf, file, f);
  int chosen = -1;
  for (int s : slots)
    if (!occupied(c, s)) {
      chosen = s;
      break;
    }
  // All the wanted slots are taken: the first is used, and what lies there goes to the inventory.
  if (chosen < 0) {
    chosen = slots.front();
    move_to_inventory(c, chosen, f, false);
  }
  if (n.equip && chosen >= 9 && chosen <= 12 && f == family::bg) {
    // Slot 2 is SHIELD in the bg table; a two-handed weapon needs it empty.
    if (!n.one_handed) move_to_inventory(c, 2, f, false);
    // The selected weapon counts from 0, so WEAPON2 in slot 10 gives 1.
    c.selected_weapon = chosen - 9;
  }
  // Added after the moves, so the new item cannot be moved out of its own slot.
  c.items.push_back(item_of(n, chosen));
  return string_of_cre(c, f);
}

std::string replace_cre_item(std::string_view buf, const new_item& n, std::string_view file, family f) {
  const std::vector<int> slots = slots_of(n, f, "REPLACE_CRE_ITEM");
  cre_file c = cre_of_string(buf, file, f);
  int chosen = -1;
  for (int s : slots)
    if (occupied(c, s)) {
      chosen = s;
      break;
    }
  // With nothing to replace, the item is added by the usual rules.
  if (chosen < 0) return add_cre_item(buf, n, file, f);
  if (n.equip && chosen >= 9 && chosen <= 12) {
    if (!n.one_handed) move_to_inventory(c, 2, f, true);
    c.selected_weapon = chosen - 9;
  }
  // Overwrites the item in its place in the list, so the others keep their order. If the old item
  // held further slots they become empty, because item_of gives just the chosen one.
  for (auto& i : c.items)
    if (std::find(i.it.slots.begin(), i.it.slots.end(), chosen) != i.it.slots.end()) i = item_of(n, chosen);
  return string_of_cre(c, f);
}

namespace {
// The comparison is exact, and names from cre_of_string are folded, so the callers' lists must be
// in upper case.
bool among(const std::vector<std::string>& names, const std::string& n) {
  return std::find(names.begin(), names.end(), n) != names.end();
}
}  // namespace

std::string remove_cre_items(std::string_view buf, const std::vector<std::string>& names, std::string_view file,
                             family f) {
  debug("Attempting to REMOVE_CRE_ITEM\n");
  cre_file c = cre_of_string(buf, file, f);
  std::vector<named_item> kept;
  // Walks backwards, so the remaining items end up in reverse order. Their slots go with them, and
  // the slot table is rebuilt from the new positions.
  for (auto it = c.items.rbegin(); it != c.items.rend(); ++it)
    if (!among(names, it->name)) kept.push_back(std::move(*it));
  c.items = std::move(kept);
  return string_of_cre(c, f);
}

std::string remove_known_spells(std::string_view buf, const std::vector<std::string>& names,
                                std::string_view file, family f) {
  cre_file c = cre_of_string(buf, file, f);
  std::erase_if(c.known_spells, [&](const known_spell& k) { return among(names, k.name); });
  return string_of_cre(c, f);
}

std::string remove_memorised_spells(std::string_view buf, const std::vector<std::string>& names,
                                    std::string_view file, family f) {
  cre_file c = cre_of_string(buf, file, f);
  // Only the spell lists shrink; the counts in the records stay as they were.
  for (auto& m : c.memorisation)
    std::erase_if(m.spells, [&](const memorised_spell& s) { return among(names, s.name); });
  return string_of_cre(c, f);
}

std::string set_bg2_proficiency(std::string_view buf, int32_t proficiency, int32_t points, std::string_view file,
                                family f) {
  cre_file c = cre_of_string(buf, file, f);
  const bool v1 = c.effects_v1;
  // The two effect sizes keep the opcode in different places and widths: 2 bytes at 0 in the short
  // form, 4 bytes at 8 in the long one.
  auto opcode = [&](const std::string& e) { return v1 ? u16(e, 0) : u32(e, 8); };
  auto param2 = [&](const std::string& e) { return s32(e, v1 ? 8 : 24); };
  // Earlier effects for this proficiency are removed first, so the new points replace the old ones
  // and do not add to them.
  std::erase_if(c.effects,
                [&](const std::string& e) { return opcode(e) == 233 && param2(e) == proficiency; });
  // With 0 points the proficiency is only removed.
  if (points != 0) {
    // The size must agree with effects_v1, because the header byte that decides it is written back
    // unchanged.
    std::string e(v1 ? 48 : 264, '\0');
    if (v1) {
      put_u16(e, 0, 233);
      put_u32(e, 4, static_cast<uint32_t>(points));
      put_u32(e, 8, static_cast<uint32_t>(proficiency));
      put_u16(e, 12, 9);
      Util::put_u8(e, 18, 100);
    } else {
      put_u32(e, 8, 233);
      put_u32(e, 20, static_cast<uint32_t>(points));
      put_u32(e, 24, static_cast<uint32_t>(proficiency));
      put_u32(e, 28, 9);
      put_u16(e, 36, 100);
      // The long form stores one more number for proficiencies 89 to 134, counted from 0: 89 gives
      // 0 and 134 gives 45.
      if (proficiency >= 89 && proficiency <= 134) put_u32(e, 72, static_cast<uint32_t>(proficiency - 89));
    }
    c.effects.push_back(std::move(e));
  }
  return string_of_cre(c, f);
}

}  // namespace Cre
