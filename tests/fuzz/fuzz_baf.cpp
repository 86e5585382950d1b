// The BAF compiler on arbitrary text, over small IDS tables of the BG2
// style: it either fails with an exception or gives a script; when the
// printed form of that script compiles again, it compiles to the same BCS.
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/context.hpp"
#include "core/exn.hpp"
#include "core/files.hpp"
#include "fuzz_support.hpp"
#include "gamedata/key.hpp"
#include "gamedata/load.hpp"
#include "script/bcs.hpp"
#include "script/bcs_print.hpp"
#include "script/dc.hpp"
#include "script/script_files.hpp"

namespace {

// Each pair is a table name and its content, written out as a file of that name. OBJECT has no
// header line, unlike the others, and the number 0x4050 has two trigger names with different
// parameters, so printing has to deal with a shared number.
const char* const tables[][2] = {
    {"ACTION", "IDS V1.0\n0 NoAction()\n1 ActionOverride(O:Actor*,A:Action*)\n3 Attack(O:Target*)\n"
               "7 CreateCreature(S:NewObject*,P:Location*,I:Face*)\n23 MoveToPoint(P:Point*)\n"
               "30 SetGlobal(S:Name*,S:Area*,I:Value*)\n31 Spell(O:Target*,I:Spell*Spell)\n"
               "269 DisplayStringHead(O:Object*,I:StrRef*)\n"},
    {"TRIGGER", "IDS V1.0\n0x400A Alignment(O:Object*,I:Value*Align)\n0x400F Global(S:Name*,S:Area*,I:Value*)\n"
                "0x401C See(O:Object*)\n0x4023 True()\n0x4050 Dead(S:Name*)\n0x4050 IsDead(O:Object*)\n"
                "0x4089 OR(I:OrCount*)\n0x40E0 NextTriggerObject(O:Object*)\n"},
    {"OBJECT", "1 Myself\n12 NearestEnemyOf\n18 LastSeenBy\n21 Player1\n"},
    {"EA", "IDS V1.0\n2 PC\n255 ENEMY\n"},
    {"GENERAL", "IDS V1.0\n1 HUMANOID\n"},
    {"RACE", "IDS V1.0\n1 HUMAN\n"},
    {"CLASS", "IDS V1.0\n1 MAGE\n"},
    {"SPECIFIC", "IDS V1.0\n7 MAGIC.USER\n"},
    {"GENDER", "IDS V1.0\n1 MALE\n"},
    {"ALIGN", "IDS V1.0\n0x11 LAWFUL_GOOD\n"},
};

void make_game() {
  // This must be a writable array, because mkdtemp replaces the X characters in place with the
  // name it chose.
  char dir[] = "/tmp/lurmo-fuzz-baf-XXXXXX";
  if (!::mkdtemp(dir)) std::abort();
  for (const auto& t : tables) Util::write_file_atomic(std::string(dir) + "/" + t[0] + ".IDS", t[1]);
  auto g = std::make_unique<Load::game>();
  g->key = Key::null_key();
  g->game_path = dir;
  g->ids_paths = {dir};
  g->script_style = Load::script_style::BG2;
  // The script parser is called without a game argument, so the game has to be in the shared
  // settings before the first input; the settings own it from here on.
  Load::settings.current_game = std::move(g);
  // Texts compile to 0 and 1 without a talk table.
  Dc::state.suspend_resolution = true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The seeds go from minimal to varied: nested objects, a negated and a redirected trigger,
  // weighted responses, and lower case with a hexadecimal number and a comment. MAGIC.USER is
  // quoted because its dot would otherwise look like a field separator.
  fuzz_init({"IF True() THEN RESPONSE #100 NoAction() END",
             "IF\n  See(NearestEnemyOf(Myself))\n  OR(2)\n    !Global(\"v\",\"LOCALS\",1)\n    Dead(\"bob\")\n"
             "  !TriggerOverride(Player1,See([PC.HUMANOID.HUMAN]))\nTHEN\n  RESPONSE #70\n"
             "    ActionOverride(Player1,Attack(LastSeenBy(Myself)))\n    MoveToPoint([10.20])\n"
             "    DisplayStringHead(Myself,~text~ [SND] ~female~)\n    Spell(Myself,@12)\n  RESPONSE #30\n"
             "    Attack([0.0.0.0.\"\"\"\"\"MAGIC.USER\"\"\"\"\"])\nEND\n",
             "if see(myself) then response # 5 createcreature(\"x\",[1.2],0x10) end /* c */"});
  make_game();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Load::game& g = *Load::settings.current_game;
  Bcs::bcs_script s;
  std::string text;
  try {
    s = Parsewrappers::handle_script_buffer("fuzz.baf", std::string(reinterpret_cast<const char*>(data), size));
    Bcs::print_script_text(g, text, {}, s);
  } catch (const Exn&) {
    return 0;
  }
  std::string once, twice;
  // Saving stands outside the try blocks on purpose of the check: a script that was parsed and
  // printed must also be writable, so an exception here ends the run as a finding.
  Bcs::save_bcs(g, once, s);
  Bcs::bcs_script back;
  try {
    back = Parsewrappers::handle_script_buffer("printed.baf", text);
  } catch (const Exn&) {
    return 0;  // e.g. a string holding a double quote prints as two strings
  }
  Bcs::save_bcs(g, twice, back);
  // The BCS forms are compared, not the source texts, since the printed text need not keep the
  // input's case, spacing or comments.
  FUZZ_CHECK(once == twice);
  return 0;
}
