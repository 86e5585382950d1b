// Creature files (CRE): the parsed record of the V1.0, V1.2 and V9.0
// layouts, its canonical writer, the slot words of installer scripts, and the
// creature edits the patches make, each a function from bytes to bytes.
// "CRE V2.2" files are not parsed; ADD_CRE_ITEM edits them in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/exn.hpp"
#include "gamedata/load.hpp"

namespace Cre {

// Raised for a "CRE V2.2" file by the reader, the writer and every edit
// except ADD_CRE_ITEM.
class Cre22 : public Exn {
 public:
  Cre22() : Exn("Cre.Cre22") {}
};

struct known_spell {
  std::string name;
  int level = 0;
  int type = 0;
  bool operator==(const known_spell&) const = default;
};

struct memorised_spell {
  std::string name;
  bool memorised = false;
  bool operator==(const memorised_spell&) const = default;
};

struct memorisation_info {
  int level = 0;
  int count = 0;
  int count_after_effects = 0;
  int type = 0;
  std::vector<memorised_spell> spells;
  bool operator==(const memorisation_info&) const = default;
};

struct item {
  int expiry = 0;
  int charges1 = 0, charges2 = 0, charges3 = 0;
  uint32_t flags = 0;
  std::vector<int> slots;
  bool operator==(const item&) const = default;
};

struct named_item {
  std::string name;
  item it;
  bool operator==(const named_item&) const = default;
};

struct cre_file {
  std::string header;  // the fixed header as stored
  std::vector<known_spell> known_spells;
  std::vector<memorisation_info> memorisation;
  std::vector<std::string> effects;  // raw records, file order
  bool effects_v1 = true;            // 48-byte effects (version byte 0)
  std::vector<named_item> items;
  int selected_weapon = 0;
  int selected_weapon_ability = 0;
  bool operator==(const cre_file&) const = default;
};

// The slot layout of a game family.
enum class family { bg, iwd2, pst };
family family_of(Load::script_style s);
// The loaded game's style; NONE when no game is loaded.
Load::script_style current_style();

// The number N of the last item slot: 37 (BG family), 45 (PST), 48 (IWD2).
int get_item_number(family f);
int get_item_number();

// The fixed header size of a signature; 0 for "CRE V2.2"; throws
// Failure("not a vaild CRE file") for an unknown one.
size_t header_size(std::string_view signature);

// `file` names the file in damage messages.
cre_file cre_of_string(std::string_view buf, std::string_view file, family f);
cre_file cre_of_string(std::string_view buf);
std::string string_of_cre(const cre_file& c, family f);
std::string string_of_cre(const cre_file& c);

// Slot words ("INV", "weapon2", "QUIVER ...") -> slot numbers, in the order
// written. Unknown words warn and give the family's INV15 (IWD2: INV23).
std::vector<int> string_to_slots(std::string_view text, family f);
std::vector<int> string_to_slots(std::string_view text);

// ---- Edits ----------------------------------------------------------------

// Spell type words: PRIEST 0, WIZARD 1, INNATE 2; anything else warns and
// gives 2.
int spell_type_of_string(std::string_view text);
// Item flag words ("IDENTIFIED&STOLEN", ...); anything else warns (naming
// `kind`, "ADD_CRE_ITEM" or "REPLACE_CRE_ITEM") and gives 0.
uint32_t item_flags_of_string(std::string_view text, std::string_view kind);

enum class bulk { known_spells, memorised_spells, effects, items };
// REMOVE_KNOWN_SPELLS, REMOVE_MEMORIZED_SPELLS, REMOVE_CRE_EFFECTS,
// REMOVE_CRE_ITEMS.
std::string remove_all(std::string_view buf, bulk what, std::string_view file, family f);
// REBUILD_CRE_FILE.
std::string rebuild(std::string_view buf, std::string_view file, family f);

std::string add_known_spell(std::string_view buf, std::string_view name, int level, int type,
                            std::string_view file, family f);
// Only the memorised part: ADD_MEMORIZED_SPELL also makes the spell known.
std::string add_memorised_spell(std::string_view buf, std::string_view name, int level, int type, int count,
                                std::string_view file, family f);

// The record of ADD_CRE_ITEM and REPLACE_CRE_ITEM, texts substituted, name
// upper-cased.
struct new_item {
  std::string name;
  int charges1 = 0, charges2 = 0, charges3 = 0;
  uint32_t flags = 0;
  std::string slots;  // slot words, read with the family of the file
  bool equip = false;
  bool one_handed = true;
};

// ADD_CRE_ITEM: a parsed creature of the given style, or a "CRE V2.2" one
// edited in place.
std::string add_cre_item(std::string_view buf, const new_item& n, std::string_view file, family f);
// REPLACE_CRE_ITEM; with none of the slots taken it is ADD_CRE_ITEM.
std::string replace_cre_item(std::string_view buf, const new_item& n, std::string_view file, family f);

// Names upper-cased.
std::string remove_cre_items(std::string_view buf, const std::vector<std::string>& names, std::string_view file,
                             family f);
std::string remove_known_spells(std::string_view buf, const std::vector<std::string>& names,
                                std::string_view file, family f);
std::string remove_memorised_spells(std::string_view buf, const std::vector<std::string>& names,
                                    std::string_view file, family f);

std::string set_bg2_proficiency(std::string_view buf, int32_t proficiency, int32_t points, std::string_view file,
                                family f);

}  // namespace Cre
