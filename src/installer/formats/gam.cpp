/*
 * Adds a non-party character to the saved games and to the starting game. Both ways check the
 * header and tables, build a zero-filled record, insert it behind the existing non-party records
 * and raise their count. A saved game also receives the creature's bytes, placed where the global
 * variables start, while the starting game stores just the creature's name. Since inserting shifts
 * everything behind it, `insert` corrects the stored offsets before the bytes go in.
 */
#include "installer/formats/gam.hpp"

#include <sys/stat.h>

#include <initializer_list>

#include "core/bytes.hpp"
#include "core/case_ins.hpp"
#include "core/exn.hpp"
#include "core/files.hpp"
#include "core/util.hpp"

namespace Gam {

namespace {

Failure damaged(std::string_view name, const std::string& problem) { return file_error("GAM", name, problem); }

// substr shortens at the end of the data, so an empty or very short file fails here as a wrong
// signature instead of reading past its end.
void check_sig(std::string_view gam) {
  if (gam.substr(0, 8) != "GAMEV1.1") throw Failure("not a valid GAME V1.1 file (wrong sig)");
}

// The offset and count fields of a table of character records, checked to
// lie inside the file.
struct table {
  int64_t at, count;
};
// An empty table passes with whatever offset it has; a caller that uses the offset of an empty
// table must check it, as record_place does. The sum is done in 64 bits so that a huge count
// cannot wrap round and pass.
table records(std::string_view gam, int64_t off_field, int64_t count_field, std::string_view name) {
  const int32_t at = Util::s32(gam, off_field), count = Util::s32(gam, count_field);
  if (count < 0 || (count > 0 && (at < 0 || uint64_t(at) + uint64_t(count) * npc_size > gam.size())))
    throw damaged(name, fmt::sprintf("%d character records at 0x%x run past the end of the file", count, at));
  return {at, count};
}

// The signature is tested first, so a file of another type is reported as such and not as cut
// short. The header fields are read only after this.
void check_header(std::string_view gam, std::string_view name) {
  check_sig(gam);
  if (gam.size() < header_size) throw damaged(name, "header cut short");
}

// Inserts bytes at `at`, moving every header offset and every character's
// creature-data offset that lies at or behind it (but the non-party offset
// when the insertion extends that table).
void insert(std::string& gam, int64_t at, std::string_view bytes, bool extends_npcs, std::string_view name) {
  const uint64_t n = bytes.size();
  if (gam.size() + n > INT32_MAX) throw damaged(name, "the file would grow past 2 GiB");
  // With 1000 bytes going in at 5000, an offset of 5000 becomes 6000 and 4999 stays. Offsets past
  // the end of the file are left alone.
  auto move = [&](int64_t field) {
    const uint32_t v = Util::u32(gam, field);
    if (v >= at && v <= gam.size()) Util::put_u32(gam, field, static_cast<uint32_t>(v + n));
  };
  // The characters' offsets must be corrected before the header's: the tables are found through
  // the header and have not moved yet.
  for (const auto& [off, cnt] : {std::pair(party_offset, party_count), std::pair(npc_offset, npc_count)}) {
    const table t = records(gam, off, cnt, name);
    for (int64_t i = 0; i < t.count; ++i) move(t.at + npc_size * i + 4);
  }
  // A record added to an empty table goes in exactly at the table's offset. Moving that offset
  // would leave the new record outside its own table, hence the exception.
  for (int64_t f : {party_offset, inventory_offset, npc_offset, globals_offset, journal_offset})
    if (f != npc_offset || !extends_npcs) move(f);
  gam.insert(static_cast<size_t>(at), bytes);
}

std::string cut8(const std::string& text, const char* what) {
  if (text.size() <= 8) return text;
  Util::set_errors(__FILE__, __LINE__);
  Util::log_and_print("WARNING: PATCH_GAM: %s name %s is longer than 8 characters; cut to %s\n", what, text,
                      text.substr(0, 8));
  return text.substr(0, 8);
}

// Changes ASCII letters only, whatever the locale.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Where the new record goes: directly after the non-party records.
int64_t record_place(std::string_view gam, std::string_view name) {
  const table t = records(gam, npc_offset, npc_count, name);
  if (t.count == 0 && (t.at < 0 || uint64_t(t.at) > gam.size()))
    throw damaged(name, fmt::sprintf("non-party records at 0x%x are outside the file", t.at));
  return t.at + npc_size * t.count;
}

// Readable and writable for everyone, as far as the umask allows.
void make_world_writable(const std::string& file) {
  // The umask can only be read by setting it, so it is set to 0 and put back at once. A umask of
  // 022 gives mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  try {
    Case_ins::chmod(file, 0666 & ~mask);
  } catch (const Sys_error&) {
  }
}

}  // namespace

std::string add_to_save(std::string_view gam, std::string_view creature, const npc& who, std::string_view name) {
  check_header(gam, name);
  // Called for its check alone, so a damaged party table is reported before anything is built.
  records(gam, party_offset, party_count, name);
  const int64_t p = record_place(gam, name);
  const uint32_t v = Util::u32(gam, globals_offset);
  if (v > gam.size()) throw damaged(name, fmt::sprintf("global variables at 0x%x are outside the file", v));
  std::string out(gam);
  std::string rec(npc_size, '\0');
  Util::put_u16(rec, 2, 0xFFFF);
  Util::put_u32(rec, 8, static_cast<uint32_t>(creature.size()));
  Util::write_resref(rec, 24, cut8(who.area, "area"));
  // Coordinates keep their low 16 bits.
  Util::put_u16(rec, 32, static_cast<uint16_t>(who.x));
  Util::put_u16(rec, 34, static_cast<uint16_t>(who.y));
  insert(out, p, rec, true, name);
  Util::put_u32(out, npc_count, Util::u32(out, npc_count) + 1);
  // The creature's data goes where the global variables now start.
  const int64_t data_at = Util::u32(out, globals_offset);
  insert(out, data_at, creature, false, name);
  // Stored after the insertion. Set earlier, the field would equal the insertion point and be
  // moved past the creature's own data.
  Util::put_u32(out, p + 4, static_cast<uint32_t>(data_at));
  return out;
}

// The record's data offset and length stay zero, as no creature bytes are embedded.
std::string add_to_start(std::string_view gam, const npc& who, std::string_view name) {
  check_header(gam, name);
  records(gam, party_offset, party_count, name);
  const int64_t p = record_place(gam, name);
  std::string rec(npc_size, '\0');
  Util::write_resref(rec, 12, upper(cut8(who.cre, "creature")));
  Util::write_resref(rec, 24, cut8(who.area, "area"));
  Util::put_u16(rec, 32, static_cast<uint16_t>(who.x));
  Util::put_u16(rec, 34, static_cast<uint16_t>(who.y));
  for (int64_t i = 140; i < 148; ++i) Util::put_u8(rec, i, 255);
  for (int64_t i = 180; i < 186; ++i) Util::put_u8(rec, i, 255);
  std::string out(gam);
  insert(out, p, rec, true, name);
  Util::put_u32(out, npc_count, Util::u32(out, npc_count) + 1);
  return out;
}

void patch_gam(Load::game& g, std::string_view creature, const npc& who) {
  for (const char* folder : {"save", "mpsave"}) {
    for (const std::string& e : Case_ins::list_dir(folder, true)) {
      const std::string dir = std::string(folder) + "/" + e;
      if (!Case_ins::is_directory(dir)) continue;
      Util::log_and_print("Patching baldur.gam in directory %s\n", dir);
      const std::string file = dir + "/baldur.gam";
      const std::string bytes = Util::load_file(file);
      // Saved games are the player's, not the game's: they are not backed
      // up, but never left half-written either.
      Util::write_file_atomic(file, add_to_save(bytes, creature, who, file), 0666);
      make_world_writable(file);
    }
  }
  Util::log_and_print("Patching starting baldur.gam (for new games)...\n");
  const Load::resource start = Load::load_resource("PATCH_GAM", g, true, "BALDUR", "GAM");
  // Built before the target is opened, so a starting game that fails the checks leaves the
  // override file alone.
  const std::string bytes = add_to_start(start.bytes, who, start.path);
  const std::string target = "override/baldur.gam";
  Case_ins::Atomic_out out = Util::open_for_writing(target, true);
  out.write(bytes);
  out.commit();
  make_world_writable(target);
}

}  // namespace Gam
