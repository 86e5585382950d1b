// Installer scripts for the benchmarks: ten small scripts of n / 10
// components each (every third one in a SUBCOMPONENT group), a translation
// file each, and the log entry of every component, as the log and
// change-log benchmarks need them; and one large script written the way the
// big mods write theirs.
#pragma once

#include <string>
#include <vector>

#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "tplang/tp.hpp"

namespace bench {

// Scripts are named <prefix>mod<s>.tp2; each_component(base, s, c) runs for
// component c of script s (base = <prefix>mod<s>) before the scripts are
// written, so it can lay down that component's records.
template <class Each>
std::vector<Tp::log_entry> write_mods(int n, const std::string& prefix, Each&& each_component) {
  std::vector<Tp::log_entry> log;
  for (int s = 0; s < 10; ++s) {
    const std::string base = prefix + "mod" + std::to_string(s);
    std::string tp2 = "BACKUP ~" + base + "/backup~ AUTHOR ~a~\nVERSION ~v1~\nLANGUAGE ~English~ ~english~ ~" +
                      base + ".tra~\n";
    std::string tra;
    for (int c = 0; c < n / 10; ++c) {
      tp2 += "BEGIN @" + std::to_string(c) + (c % 3 == 0 ? " SUBCOMPONENT ~group~\n" : "\n");
      tra += "@" + std::to_string(c) + " = ~Component number " + std::to_string(c) + "~\n";
      log.push_back({Case_ins::fold(base + ".tp2"), 0, c, std::nullopt, Tp::log_status::Installed});
      each_component(base, s, c);
    }
    Util::write_file_atomic(base + ".tp2", tp2);
    Util::write_file_atomic(base + ".tra", tra);
  }
  return log;
}

// A TP2 script of at least `bytes` bytes in the style of the large mods:
// functions with INT_VAR / STR_VAR / RET, components that copy and patch
// game files (reads, writes, loops, conditions, function calls, texts),
// ACTION_IF blocks on the game and on variables, OUTER_SET / OUTER_SPRINT,
// loops over lists of files, appends to tables, compiled scripts, comments.
// No form of it is ambiguous, so the fast stage parses it whole.
inline std::string big_tp2(size_t bytes) {
  std::string s =
      "// A generated mod\n"
      "BACKUP ~bigmod/backup~\nAUTHOR ~someone at example.org~\nVERSION ~v4.2.1~\n"
      "README ~bigmod/readme/readme-%LANGUAGE%.html~ ~bigmod/readme/readme.html~\n"
      "AUTO_TRA ~bigmod/tra/%s~\n"
      "ALWAYS\n"
      "  ACTION_IF NOT VARIABLE_IS_SET bigmod_init THEN BEGIN\n"
      "    OUTER_SET bigmod_init = 1\n"
      "    OUTER_SPRINT tra_path ~bigmod/tra~\n"
      "  END\n"
      "END\n"
      "LANGUAGE ~English~ ~english~ ~bigmod/tra/english/setup.tra~ ~bigmod/tra/english/game.tra~\n"
      "LANGUAGE ~Deutsch~ ~german~ ~bigmod/tra/english/setup.tra~ ~bigmod/tra/german/setup.tra~\n"
      "LANGUAGE ~Francais~ ~french~ ~bigmod/tra/english/setup.tra~ ~bigmod/tra/french/setup.tra~\n";
  s.reserve(bytes + 4096);
  for (int n = 0; s.size() < bytes; ++n) {
    const std::string k = std::to_string(n), t = std::to_string(1000 + 3 * n);
    s += "\n/////////////////////////////////////////////////////////////////////////\n"
         "// Component " + k + ": better items, creatures and spells, part " + k + "\n"
         "/////////////////////////////////////////////////////////////////////////\n"
         "BEGIN @" + t + " DESIGNATED " + k + "\n"
         "LABEL ~bigmod-part-" + k + "~\n"
         "GROUP @2\n"
         "REQUIRE_PREDICATE GAME_IS ~bg2ee eet tob~ @3\n";
    if (n % 4 == 0) s += "SUBCOMPONENT @4\n";
    s += "\n"
         "DEFINE_PATCH_FUNCTION fix_abilities_" + k + "\n"
         "  INT_VAR type = 1 target = 2 projectile = 0\n"
         "  STR_VAR icon = ~~\n"
         "  RET changed\n"
         "BEGIN\n"
         "  SET changed = 0\n"
         "  READ_LONG  0x64 abil_off\n"
         "  READ_SHORT 0x68 abil_num\n"
         "  FOR (i = 0; i < abil_num; i += 1) BEGIN\n"
         "    READ_BYTE (abil_off + i * 0x38) abil_type\n"
         "    PATCH_IF (abil_type = type) AND (projectile > 0) BEGIN\n"
         "      WRITE_BYTE  (abil_off + i * 0x38 + 0x0c) target\n"
         "      WRITE_SHORT (abil_off + i * 0x38 + 0x2a) projectile\n"
         "      PATCH_IF NOT (~%icon%~ STRING_EQUAL_CASE ~~) BEGIN\n"
         "        WRITE_ASCIIE (abil_off + i * 0x38 + 0x04) ~%icon%~ #8\n"
         "      END\n"
         "      SET changed += 1\n"
         "    END\n"
         "  END\n"
         "END\n"
         "\n"
         "COPY_EXISTING ~sw1h" + k + ".itm~ ~override~\n"
         "              ~ax1h" + k + ".itm~ ~override~\n"
         "  SAY NAME2 @" + std::to_string(1001 + 3 * n) + "\n"
         "  SAY DESC @" + std::to_string(1002 + 3 * n) + "\n"
         "  WRITE_LONG  0x34 (" + k + " * 100 + 250)   // price\n"
         "  WRITE_SHORT 0x38 20\n"
         "  LPF fix_abilities_" + k + " INT_VAR type = 1 target = 1 projectile = " + k + " STR_VAR icon = ~isw1h" + k +
         "~ RET changed = changed END\n"
         "  PATCH_IF changed > 0 THEN BEGIN\n"
         "    PATCH_PRINT ~%SOURCE_FILE%: %changed% abilities fixed~\n"
         "  END ELSE BEGIN\n"
         "    READ_ASCII 0x3a icon (8) NULL\n"
         "    PATCH_IF ~%icon%~ STRING_MATCHES_REGEXP ~^isw~ = 0 BEGIN\n"
         "      WRITE_ASCII 0x3a ~isw1h" + k + "~ #8\n"
         "    END\n"
         "  END\n"
         "  LPF ADD_ITEM_EFFECT INT_VAR opcode = 101 target = 1 parameter2 = 5 timing = 2 STR_VAR resource = ~~ END\n"
         "  BUT_ONLY_IF_IT_CHANGES\n"
         "\n"
         "ACTION_IF GAME_IS ~bg2ee eet~ THEN BEGIN\n"
         "  OUTER_SET level_" + k + " = " + k + " / 20 + 1\n"
         "  OUTER_SPRINT cre_" + k + " ~mage" + k + "~\n"
         "  ACTION_FOR_EACH file IN ~kpcapt01~ ~kpcapt02~ ~%cre_" + k + "%~ BEGIN\n"
         "    ACTION_IF FILE_EXISTS_IN_GAME ~%file%.cre~ THEN BEGIN\n"
         "      COPY_EXISTING ~%file%.cre~ ~override~\n"
         "        WRITE_BYTE 0x234 level_" + k + "\n"
         "        ADD_CRE_ITEM ~ring" + k + "~ #0 #0 #0 ~IDENTIFIED~ ~LRING~\n"
         "        REMOVE_CRE_ITEM ~potn08~ ~potn10~\n"
         "      BUT_ONLY\n"
         "    END\n"
         "  END\n"
         "END ELSE ACTION_IF FILE_EXISTS ~bigmod/cre/mage" + k + ".cre~ THEN BEGIN\n"
         "  COPY ~bigmod/cre/mage" + k + ".cre~ ~override~\n"
         "    SAY NAME1 ~Mage number " + k + "~\n"
         "    SAY NAME2 ~Mage number " + k + "~\n"
         "END\n"
         "\n"
         "COPY ~bigmod/spl/spwi" + k + ".spl~ ~override/bmsp" + k + ".spl~\n"
         "  SAY NAME1 @" + std::to_string(1003 + 3 * n) + "\n"
         "  WRITE_LONG 0x34 (level_" + k + " > 9 ? 9 : level_" + k + ")\n"
         "  READ_LONG 0x6a fx_off\n"
         "  READ_SHORT 0x70 fx_num\n"
         "  PATCH_IF fx_num > 0 BEGIN\n"
         "    WRITE_SHORT fx_off 12\n"
         "  END\n"
         "\n"
         "APPEND ~spell.ids~ ~" + std::to_string(2000 + n) + " WIZARD_BIGMOD_" + k + "~ UNLESS ~WIZARD_BIGMOD_" + k +
         "~\n"
         "EXTEND_TOP ~baldur.bcs~ ~bigmod/baf/top" + k + ".baf~ EVALUATE_BUFFER\n"
         "COMPILE EVALUATE_BUFFER ~bigmod/d/talk" + k + ".d~\n"
         "PRINT @" + t + "\n";
  }
  return s;
}

}  // namespace bench
