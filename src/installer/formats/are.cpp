/*
 * Inserts one map note into an area held as bytes, without parsing the rest of the file. The
 * signature selects a layout, which tells where the note table, the actors and the offset fields
 * are. add_map_note checks the sizes first, then corrects the offsets in a copy while the data is
 * still in its old place, and inserts the 52-byte record last.
 */
#include "installer/formats/are.hpp"

#include <span>

#include "core/bytes.hpp"
#include "core/exn.hpp"
#include "core/util.hpp"

namespace Are {

namespace {

// Per version: where the notes' offset and count are, the table of actors
// (whose embedded creatures have offsets of their own) and every 32-bit
// header field holding an offset.
struct layout {
  // The notes offset is deliberately absent from the offsets list: with no notes yet it equals the
  // insertion point, and moving it would make it point past the new note.
  int64_t notes_offset, notes_count;
  int64_t actors_offset, actors_count;  // the count is 16-bit
  std::span<const int64_t> offsets;
  int64_t min_size;  // the header up to its last field used here
};
// A field must be listed once only, since each listing moves it by another 52 bytes.
constexpr int64_t v10_offsets[] = {0x54, 0x5C, 0x60, 0x68, 0x70, 0x78, 0x7C, 0x84, 0x88,
                                   0xA0, 0xA8, 0xB0, 0xB8, 0xBC, 0xC0, 0xCC};
constexpr int64_t v91_offsets[] = {0x64, 0x6C, 0x70, 0x78, 0x80, 0x88, 0x8C, 0x94,
                                   0x98, 0xB0, 0xB8, 0xC0, 0xC8, 0xCC, 0xD0};
constexpr layout v10{0xC4, 0xC8, 0x54, 0x58, v10_offsets, 0xD0};
constexpr layout v91{0xD4, 0xD8, 0x64, 0x68, v91_offsets, 0xDC};
constexpr int64_t actor_size = 272, actor_cre_offset = 0x88;

}  // namespace

// The position in the table is the colour number, so BLUE gives 5. The comparison is exact;
// callers upper-case the word first.
int note_colour(const std::string& word) {
  static const char* const names[] = {"GRAY", "VIOLET", "GREEN", "ORANGE", "RED", "BLUE", "DARKBLUE", "LIGHTGRAY"};
  for (int i = 0; i < 8; ++i)
    if (word == names[i]) return i;
  Util::set_errors(__FILE__, __LINE__);
  Util::log_and_print("WARNING: ADD_MAP_NOTE: Unknown flag %s.  Defaulting to GRAY for flags.\n", word);
  return 0;
}

std::string add_map_note(std::string_view are, const map_note& note, std::string_view name) {
  const std::string sig(are.substr(0, 8));
  const layout* l = sig == "AREAV1.0" ? &v10 : sig == "AREAV9.1" ? &v91 : nullptr;
  if (!l) throw Failure(fmt::sprintf("ADD_MAP_NOTE: Unknown area version %s", sig));
  // Makes the header reads below stay inside the buffer.
  if (static_cast<int64_t>(are.size()) < l->min_size) throw file_error("ARE", name, "header cut short");
  // Torment's areas mark the usual notes offset with -1 and keep notes of
  // 0x214 bytes further on: a 52-byte note would break them.
  if (l == &v10 && Util::u32(are, l->notes_offset) == 0xFFFFFFFF)
    throw file_error("ARE", name, "ADD_MAP_NOTE: Planescape: Torment areas (0x214-byte notes) are not supported");
  uint32_t off = Util::u32(are, l->notes_offset);
  const uint32_t count = Util::u32(are, l->notes_count);
  std::string out(are);
  // An area without a note table gets one at the end of the file.
  if (off == 0) {
    if (count != 0) throw file_error("ARE", name, fmt::sprintf("%d map notes at offset 0", count));
    off = static_cast<uint32_t>(are.size());
    Util::put_u32(out, l->notes_offset, off);
  }
  // Computed in 64 bits so that a huge count cannot wrap round and pass the test.
  const uint64_t at = uint64_t(off) + uint64_t(count) * note_size;
  if (at > are.size())
    throw file_error("ARE", name, fmt::sprintf("%d map notes at 0x%x run past the end of the file", count, off));
  if (are.size() + note_size > INT32_MAX) throw file_error("ARE", name, "the file would grow past 2 GiB");
  // Moves an offset only if it lies between the insertion point and the old end of file. With 1000
  // bytes and two notes at 800, the new note goes to 904: an offset of 904 becomes 956, 800 stays,
  // and a marker such as 0xFFFFFFFF is left alone.
  auto move = [&](int64_t field) {
    const uint32_t v = Util::u32(out, field);
    if (v >= at && v <= are.size()) Util::put_u32(out, field, static_cast<uint32_t>(v + note_size));
  };
  const uint32_t actors = Util::u32(are, l->actors_offset), n_actors = Util::u16(are, l->actors_count);
  if (n_actors > 0 && uint64_t(actors) + uint64_t(n_actors) * actor_size > are.size())
    throw file_error("ARE", name, fmt::sprintf("%d actors at 0x%x run past the end of the file", n_actors, actors));
  // Uses the actor offset from the unchanged input, which is right for the copy too until the
  // record is inserted.
  for (uint32_t i = 0; i < n_actors; ++i) move(actors + actor_size * i + actor_cre_offset);
  for (int64_t f : l->offsets) move(f);
  std::string rec(note_size, '\0');
  Util::put_u16(rec, 0, static_cast<uint16_t>(note.x));
  Util::put_u16(rec, 2, static_cast<uint16_t>(note.y));
  Util::put_u32(rec, 4, static_cast<uint32_t>(note.text));
  Util::put_u8(rec, 8, 1);
  Util::put_u8(rec, 10, static_cast<uint8_t>(note.colour));
  // Must come after all offset edits, which address the old positions.
  out.insert(static_cast<size_t>(at), rec);
  Util::put_u32(out, l->notes_count, count + 1);
  return out;
}

}  // namespace Are
