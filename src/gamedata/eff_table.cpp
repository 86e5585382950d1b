/*
 * Turns the raw bytes of an ITM item into readable text, one line per described effect.
 * describe_itm writes the item's general properties, then walks the equipped effects and each
 * ability, passing the position of each 48-byte effect block to do_eff. do_eff decodes one block
 * and appends its line to the caller's string, taking the wording from name_of_opcode, which looks
 * it up in a constant table. Nothing is kept between calls; within one item, a shared counter
 * bounds how many blocks are described, because abilities may point at the same ones.
 */
#include "gamedata/eff_table.hpp"

#include <fmt/printf.h>

#include <array>

#include "core/bytes.hpp"
#include "core/exn.hpp"

namespace Eff_table {

namespace {

// The name of opcode n at position n.
constexpr std::array<std::string_view, opcode_count> names = {
    // 0
    "Bonus to AC", "Attacks per 2 round bonus", "Awaken", "Berserk", "Calm", "Charm creature",
    "Charisma bonus", "Set item color",
    // 8
    "Set colorglow solid", "Set colorglow pulse", "Constitution bonus", "Cure poison", "Damage",
    "Death", "Defrost", "Dexterity bonus",
    // 16
    "Haste", "Current HP bonus", "Max HP bonus", "Intelligence bonus", "Invisibility", "Lore bonus",
    "Luck bonus", "Remove fear",
    // 24
    "Panic", "Poison", "Remove curse", "Acid resistance bonus", "Cold resistance bonus",
    "Electricity resistance bonus", "Fire resistance bonus", "Magic damage resistance bonus",
    // 32
    "Raise dead", "Save vs death bonus", "Save vs wands bonus", "Save vs polymorph bonus",
    "Save vs breath bonus", "Save vs spell bonus", "Silence", "Sleep",
    // 40
    "Slow", "Sparkle", "Bonus wizard spells", "Stone to flesh", "Strength bonus", "Stun", "Unstun",
    "Visible",
    // 48
    "Vocalize", "Wisdom bonus", "Character color 1", "Character color 2", "Character color 3",
    "Animation change", "THAC0 bonus", "Slay",
    // 56
    "Reverse alignment", "Change alignment", "Dispel effects", "Stealth bonus", "Casting failure",
    "Unknown (3D)", "Bonus priest spells", "Infravision",
    // 64
    "Remove infravision", "Blur", "Translucent", "Summon creature", "Unsummon creature",
    "Non-detection", "Remove non-detection", "Change sex",
    // 72
    "Set reaction", "Attack damage bonus", "Blindness", "Cure blindness", "Feeblemindedness",
    "Cure feeblemindedness", "Disease", "Cure disease",
    // 80
    "Deafness", "Cure deafness", "Set AI script", "Immunity to projectile",
    "Magical fire resistance bonus", "Magical cold resistance bonus", "Slashing resistance bonus",
    "Crushing resistance bonus",
    // 88
    "Piercing resistance bonus", "Missile resistance bonus", "Lockpicking bonus",
    "Find traps bonus", "Pick pockets bonus", "Fatigue bonus", "Intoxification bonus",
    "Tracking bonus",
    // 96
    "Change level", "Exceptional strength bonus", "Regeneration", "Modify duration",
    "Protection from creature type", "Immunity to effect", "Immunity to spell level", "Change name",
    // 104
    "XP bonus", "Gold bonus", "Break morale", "Change portrait", "Reputation", "Hold creature",
    "Retreat from", "Create item",
    // 112
    "Remove item", "Equip weapon", "Disallow spellcasting", "Detect alignment", "Detect invisible",
    "Clairvoyance", "Show creatures", "Mirror image",
    // 120
    "Immunity to weapons", "Visual animation effect", "Create inventory item",
    "Remove inventory item", "Teleport", "Unlock", "Movementrate bonus", "Summon monsters",
    // 128
    "Confusion", "Aid (non-cumulative)", "Bless (non-cumulative)", "Chant (non-cumulative)",
    "Draw upon holy might (non-cumulative)", "Luck (non-cumulative)", "Petrification", "Polymorph",
    // 136
    "Force visible", "Bad chant (non-cumulative)", "Character animation change", "Display string",
    "Casting glow", "Lighting effects", "Display portrait icon", "Create item in slot",
    // 144
    "Disable button", "Disable spellcasting", "Cast spell", "Learn spell", "Cast spell (scroll)",
    "Identify", "Find traps", "Summon hostile creature",
    // 152
    "Play movie", "Sanctuary", "Entangle overlay", "Minor globe overlay",
    "Protection from normal missiles overlay", "Web effect overlay", "Grease effect overlay",
    "Mirror image effect",
    // 160
    "Unknown (A0)", "Remove fear 2", "Remove paralysis", "Free action", "Slow poison",
    "Burning hands overlay", "Magic resistance bonus", "Missile THAC0 bonus",
    // 168
    "Remove creature", "Remove portrait icon", "Play damage animation", "Give innate ability",
    "Remove spell", "Reduced damage from poison", "Play sound", "Hold creature type",
    // 176
    "Unknown (B0)", "Use EFF file", "THAC0 vs. type bonus", "Damage vs. type bonus",
    "Disallow item", "Unknown (B5)", "Unknown (B6)", "Unknown (B7)",
    // 184
    "No collision detection", "Hold creature 2", "Increase critical hits", "Set local variable",
    "Increase spells cast pr. round", "Increase casting speed factor",
    "Increase attack speed factor", "Unknown (BF)",
    // 192
    "Find familiar", "Invisible detection by script", "Unknown (C2)", "Unknown (C3)",
    "Unknown (C4)", "Physical mirror", "Unknown (C6)", "Reflect spells",
    // 200
    "Spell turning", "Spell deflection", "Unknown (CA)", "Damage turning",
    "Protection from spell school", "Spell type deflection", "Protection from spell",
    "Reflect specified spell",
    // 208
    "Minimum HP", "Power word: Kill", "Power word: Stun", "Imprisonment", "Freedom", "Maze",
    "Select Spell", "Play 3D Effect",
    // 216
    "Level drain", "Power word: Sleep", "Stoneskin effect", "Attack roll penalty", "True sight",
    "Remove spell protections", "Teleport field", "Random attack sequence",
    // 224
    "Restoration", "Unknown (E1)", "Spell shield", "Unknown (E3)", "Unknown (E4)", "Unknown (E5)",
    "Remove magical protections", "Time stop",
    // 232
    "Cast spell on condition", "Modify proficiencies", "Contingency", "Wing buffet",
    "Project image", "Unknown (ED)", "Disintegrate", "Farsight",
    // 240
    "Remove physical protections", "Control creature", "Cure confusion", "Drain item charges",
    "Drain wizard spells", "Unknown (F5)", "Unknown (F6)", "Attack nearest creature",
    // 248
    "Give item effect", "Use EFF file 2", "Maximum damage each hit", "Change bard song effect",
    "Set trap", "Set map marker 1", "Set map marker 2", "Create item 2",
    // 256
    "Unknown (100)", "Create spell sequencer", "Activate spell sequencer", "Spell trap",
    "Unknown (104)", "Restore lost spell", "Unknown (106)", "Backstab bonus",
    // 264
    "Drop weapons", "Set global variable", "Unknown (10A)", "Disable display string",
    "Clear fog of war", "Shake window", "Unpause caster", "Remove animation",
    // 272
    "Use EFF File on condition", "Zone of sweet air", "Remove zone of sweet air",
    "Hide in shadow bonus", "Detect illusions bonus", "Set traps bonus", "THAC0 bonus",
    "Reenable button",
    // 280
    "Wild magic", "Restore normal spellcasting", "Modify script state", "Use EFF file 3",
    "THACO bonus", "Melee weapon damage bonus", "Missile weapon damage bonus", "Remove feet circle",
    // 288
    "Fist THAC0 bonus", "Fist damage bonus", "Change title", "Disable visual effect",
    "Immunity to backstab", "Unknown (125)", "Unknown (126)", "Play animation sequence",
    // 296
    "Immunity to specific animation", "Creature uninterruptable", "Use 2DA file", "Unknown (12B)",
    "Unknown (12C)", "Die roll number", "Can use any item", "Backstab every hit",
    // 304
    "Mass raise dead", "Off-hand THACO bonus", "Unknown (132)", "Tracking bonus", "Unknown (134)",
    "Set local variable", "Immune to timestop", "Unknown (137)",
    // 312
    "Unknown (138)", "Unknown (139)", "Stoneskin protection", "Unknown (13B)", "Rest (Wish)",
    "Double number of attacks", "Unknown (13E)", "Unknown (13F)",
};

// Offsets and counts are read signed: a damaged one far out of range
// turns negative and fails the range checks.
using Util::s32;

}  // namespace

// Takes a signed 64-bit value because callers pass numbers straight from file data. Values outside
// the table give a hexadecimal fallback made from the low 32 bits, so -1 becomes "Unknown
// (FFFFFFFF)" instead of failing.
std::string name_of_opcode(int64_t opcode) {
  // The lower bound has to be tested before the cast: a negative opcode turned into size_t would
  // become a huge index.
  if (opcode >= 0 && opcode < opcode_count) return std::string(names[static_cast<size_t>(opcode)]);
  return fmt::sprintf("Unknown (%X)", static_cast<uint32_t>(opcode));
}

// Describes the effect block that starts at byte `b` of `s`, with field offsets relative to `b`.
// Appends either one complete line or nothing at all, since both early returns come before the
// first write to `out`. The furthest field read is the 32-bit value at `b + 40`.
void do_eff(int64_t b, std::string_view s, std::string& out) {
  const int opcode = Util::u16(s, b);
  // Skipped effects print nothing, yet describe_itm still counts them towards its limit.
  if (opcode == 7 || opcode == 8 || opcode == 9) return;  // colour effects
  const int target = Util::u8(s, b + 2);
  const int timing = Util::u8(s, b + 12);
  // These two bytes are the upper and lower ends of a percentage range; a block with both at zero
  // is left out.
  const int p1 = Util::u8(s, b + 18);
  const int p2 = Util::u8(s, b + 19);
  const int64_t save_type = s32(s, b + 36);
  const int64_t save_bonus = s32(s, b + 40);
  if (p1 == 0 && p2 == 0) return;
  // Both ends of the range count, hence the + 1: 100 and 51 give 50, printed as "50%: ", while 100
  // and 1 give 100, which is printed without a percentage.
  const int p = p1 - p2 + 1;
  if (p == 100)
    out += fmt::sprintf("  %s", name_of_opcode(opcode));
  else
    out += fmt::sprintf("  %d%%: %s", p, name_of_opcode(opcode));
  // Here the value at `b + 8` is itself an opcode, so it is shown by name: 16 gives "Immunity to
  // effect: Haste". A damaged number is harmless, as name_of_opcode accepts the whole signed
  // range.
  if (opcode == 101) {
    out += fmt::sprintf(": %s", name_of_opcode(s32(s, b + 8)));
  } else if (opcode == 12) {
    // Dice appear only when both count and sides are positive, and the flat amount only when it is
    // above zero. With 2, 6 and 3 the line reads "Damage 2d6 +3"; with no dice and 5 it reads
    // "Damage +5".
    const int64_t dice = s32(s, b + 28), sides = s32(s, b + 32);
    if (dice > 0 && sides > 0) out += fmt::sprintf(" %dd%d", dice, sides);
    const int64_t amount = s32(s, b + 4);
    if (amount > 0) out += fmt::sprintf(" %+d", amount);
  } else {
    // The other opcodes get no interpretation of their own: their two signed parameters and the
    // 8-byte text field are printed as stored.
    out += fmt::sprintf(" %d %d %s", s32(s, b + 4), s32(s, b + 8), Util::get_string_of_size(s, b + 20, 8));
  }
  // The save type only decides whether a save is mentioned; its value isn't shown. A bonus of zero
  // still prints, as "(save at +0)".
  if (save_type != 0) out += fmt::sprintf(" (save at %+d)", save_bonus);
  if (target == 1) out += " (self)";
  // Timing values other than 1, 9 and 4 add no suffix.
  if (timing == 1) out += " (perm)";
  else if (timing == 9) out += " (permafter)";
  else if (timing == 4) out += " (delayperm)";
  out += '\n';
}

// Reads fields at fixed offsets without checking a signature, so the caller must pass the bytes of
// an item. When an effect fails, the exception discards the text built so far.
std::string describe_itm(std::string_view s) {
  std::string out;
  out.reserve(255);
  // Bit 6 of the flags word alone decides this; the other bits are ignored.
  out += (s32(s, 24) & 64) ? "Magical. " : "Non-Magical. ";
  if (const int64_t enchantment = s32(s, 96); enchantment != 0) out += fmt::sprintf("%+d. ", enchantment);
  out += fmt::sprintf("Cost: %d.\n", s32(s, 52));
  // Kept in 64 bits so that adding 48 times an index can't overflow, even with a damaged offset.
  const int64_t effects = s32(s, 106);
  const int equipped = Util::u16(s, 112);
  const int abilities = Util::u16(s, 104);
  const int64_t ability_table = s32(s, 100);
  // Abilities may share effect blocks, but a damaged or hostile item whose
  // ranges all overlap would repeat the table once per ability and make the
  // text grow with the square of the file's size. Real items share a few
  // blocks at most, so a generous multiple of the table keeps them whole and
  // the text proportional to the file.
  const int64_t len = static_cast<int64_t>(s.size());
  // Whole blocks that fit between the table's start and the end of the data; a partial one at the
  // end is dropped. For 1000 bytes with the table at 520 this is 480 / 48 = 10, giving a limit of
  // 16 * 11 = 176. An offset that is negative or past the end counts as 0.
  const int64_t table_blocks = effects >= 0 && effects < len ? (len - effects) / 48 : 0;
  // Adding one keeps the limit at 16 when no whole block fits, so a bad offset is reported by the
  // read in do_eff and not by the limit.
  const int64_t limit = 16 * (table_blocks + 1);
  int64_t described = 0;
  // The counter is shared by the equipped effects and all abilities, so the limit covers the item
  // as a whole. `index` counts blocks from the table's start, not bytes. With a limit of 176, the
  // 177th call throws.
  auto effect = [&](int64_t index) {
    do_eff(effects + 48 * index, s, out);  // an offset outside the bytes fails here first
    if (++described > limit)
      throw Failure(fmt::sprintf("ITM: its abilities and equipped effects name more than %d effects, though its "
                                 "effect table at offset %d holds %d",
                                 limit, effects, table_blocks));
  };
  if (equipped > 0) out += "Equipped:\n";
  // Equipped effects are taken from the front of the table, blocks 0 to equipped - 1; abilities
  // name their own first block.
  for (int k = 0; k < equipped; ++k) effect(k);
  for (int j = 0; j < abilities; ++j) {
    const int64_t a = ability_table + 56 * int64_t(j);
    // The number of dice is stored after the number of sides, so offset 24 is passed before 22:
    // sides 6, count 1 and bonus 2 print "1d6+2". The closing word shows whether byte 38 is
    // nonzero.
    out += fmt::sprintf("Ability:\n  Range: %d\n  Speed: %d\n  To Hit: %d\n  Damage: %dd%d%+d %s\n",
                        Util::u16(s, a + 14), Util::u16(s, a + 18),
                        Util::u16(s, a + 20), Util::u16(s, a + 24),
                        Util::u16(s, a + 22), Util::u16(s, a + 26),
                        Util::u8(s, a + 38) != 0 ? "true" : "false");
    const int count = Util::u16(s, a + 30);
    // An index into the common effect table: first 3 with count 2 describes blocks 3 and 4, at 144
    // and 192 bytes past its start.
    const int first = Util::u16(s, a + 32);
    for (int k = 0; k < count; ++k) effect(int64_t(first) + k);
  }
  return out;
}

}  // namespace Eff_table
