// PATCH_GAM (on a creature: into the saved games and the starting file) and
// ADD_MAP_NOTE (on an area).
#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/formats/are.hpp"
#include "installer/formats/gam.hpp"
#include "installer/patches/patch_entries.hpp"
#include "installer/values/tppe.hpp"
#include "script/dc.hpp"

namespace Are_patch {

namespace {

// The coordinates are expressions evaluated against the creature's own bytes. The buffer is only
// read; the result goes to the saved games through Gam.
void patch_gam(const Tppatch::context& c, const std::string& buffer, const Tp::Patch::PATCH_GAM& e) {
  Gam::npc who{e.cre, e.area, Tppe::eval_pe(buffer, c.g(), e.x), Tppe::eval_pe(buffer, c.g(), e.y)};
  Gam::patch_gam(c.g(), buffer, who);
}

void add_map_note(const Tppatch::context& c, std::string& buffer, const Tp::Patch::ADD_MAP_NOTE& e) {
  std::string word = Var::get_string(e.note.colour);
  // Only ASCII letters are raised, which is enough because note_colour compares with plain
  // upper-case words.
  for (char& ch : word)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  Are::map_note note;
  note.colour = Are::note_colour(word);
  note.x = Tppe::eval_pe(buffer, c.g(), e.note.x);
  note.y = Tppe::eval_pe(buffer, c.g(), e.note.y);
  const Dc::tlk_string r = Dc::resolve_tlk_string_internal(true, true, c.g(), e.note.text);
  const auto* i = std::get_if<Dc::TLK_Index>(&r);
  // A note needs a talk-table index, so any other outcome of the resolution ends the patch before
  // the buffer is touched.
  if (!i) {
    Util::log_and_print("ERROR: ADD_MAP_NOTE: cannot resolve SAY patch\n");
    throw Failure("resolve");
  }
  note.text = i->index;
  // The buffer is assigned only once the new area is complete, so a failure leaves it as it was.
  buffer = Are::add_map_note(buffer, note, c.file);
}

}  // namespace

// Whatever is not PATCH_GAM is taken to be ADD_MAP_NOTE, so callers must send only these two kinds
// here.
void entry(const Tppatch::context& c, std::string& buffer, const Tp::patch_node& p) {
  if (const auto* g = Tp::get_kind_if<Tp::Patch::PATCH_GAM>(&p.v)) return patch_gam(c, buffer, *g);
  add_map_note(c, buffer, Tp::get_kind<Tp::Patch::ADD_MAP_NOTE>(p.v));
}

}  // namespace Are_patch
