// Installer text from game files: Automate's COPY/SAY lines per format and
// Kit.extract on a game built from kit tables, compared whole.
#include <gtest/gtest.h>

#include <optional>

#include "core/bytes.hpp"
#include "core/exn.hpp"
#include "core/files.hpp"
#include "core/myarg.hpp"
#include "core/util.hpp"
#include "installer/generators/automate.hpp"
#include "installer/generators/kit.hpp"
#include "support/are_builder.hpp"
#include "support/console_capture.hpp"
#include "support/file_helpers.hpp"
#include "support/game_builder.hpp"
#include "support/kit_builder.hpp"
#include "support/res_builder.hpp"
#include "support/value_env.hpp"

namespace {

// A spell whose NAME1 is name1 and whose effects are opcode 139 with the
// given first parameters (and one of another opcode).
std::string spell(int32_t name1, const std::vector<int32_t>& displays) {
  // The closing effect of opcode 12 also has a first parameter that is a valid string number, 5.
  // It must not produce a SAY line, because only opcode 139 uses that parameter as text here.
  std::vector<Fixture::Effect> effects;
  for (int32_t d : displays) effects.push_back({.opcode = 139, .param1 = d, .resource = {}});
  effects.push_back({.opcode = 12, .param1 = 5, .resource = {}});
  std::string s = Fixture::build_spl(effects);
  // Offset 8 holds the string number that Automate writes as NAME1.
  Util::put_u32(s, 8, static_cast<uint32_t>(name1));
  return s;
}

struct Generators : ::testing::Test {
  Fixture::Value_env env;
  Fixture::Temp_dir dir;
  std::optional<Fixture::Cwd> cwd;
  Load::game g;
  std::string written;
  // Collects the generated text in written across calls; a test that runs the generator again and
  // compares the whole text has to clear it first.
  Automate::writer w = [this](const std::string& s) { written += s; };

  void SetUp() override {
    cwd.emplace(dir.path());
    Util::set_modder_check_file_exists([](const std::string&) {});
  }
  void TearDown() override { cwd.reset(); }

  // Talk table t0 ... t9 (entry 3 with a sound); a female table whose
  // entry 6 differs and entry 1 is the same.
  void build(std::vector<std::pair<std::string, std::string>> loose, bool female = true) {
    // The female table is made from the same texts after one change and gets no sounds. That is
    // why entry 3 is expected as ~t3~ [SND3] ~t3~, with the sound after the first text only.
    Fixture::Game_spec spec = Fixture::default_game();
    std::vector<std::string> texts;
    for (int i = 0; i < 10; ++i) texts.push_back("t" + std::to_string(i));
    spec.dialog = Fixture::tlk_of_texts(texts);
    spec.dialog.entries[3].sound = "SND3";
    if (female) {
      texts[6] = "f6";
      spec.dialogf = Fixture::tlk_of_texts(texts);
    }
    spec.loose = std::move(loose);
    Fixture::build_game(dir.path(), spec);
    Load::settings.game_paths = {dir.path()};
    Fixture::capture_stdout();
    g = Load::load_game();
    Fixture::captured_stdout();
  }
};

TEST_F(Generators, AutomateWritesCopyAndSayLines) {
  build({});
  // The name at offset 8 is string 1 and the one at 12 is string 6. With the limit 2 passed to
  // automate below, only the second gets a line: a string number must be greater than the limit.
  std::string itm(0x72, '\0');
  Util::write_bytes(itm, 0, "ITM V1  ");
  Util::put_u32(itm, 8, 1);
  Util::put_u32(itm, 12, 6);
  Util::put_u32(itm, 0x54, 10);  // the size of the table: skipped
  // Both table offsets point to the end of the 0x72-byte file and the counts stay zero, so the
  // item has no abilities or effects to scan.
  Util::put_u32(itm, 0x64, 0x72);
  Util::put_u32(itm, 0x6A, 0x72);
  std::string cre(0x2D4, '\0');
  Util::write_bytes(cre, 0, "CRE V1.0");
  // The sound slots are four bytes each from 0xA4 to 0x230, (0x230 - 0xA4) / 4 + 1 = 100 of them.
  // Filling the first, the last and the one just behind catches a loop that is off by one at
  // either end. The slots left at 0 are not above the limit and give no line.
  Util::put_u32(cre, 0xA4, 7);
  Util::put_u32(cre, 0x230, 8);
  Util::put_u32(cre, 0x234, 9);  // past the sounds
  Fixture::Are_spec are;
  std::string area = Fixture::build_are(are);
  // Each region record takes 196 bytes with its string number at 100. The second holds -1, meaning
  // no text, which as an unsigned number would be far above the limit and so must be skipped on
  // its own account.
  std::string regions(2 * 196, '\0');
  Util::put_u32(regions, 100, 3);
  Util::put_u32(regions, 196 + 100, -1);
  Util::put_u16(area, 0x5A, 2);
  // The offset is taken from the size before the regions are appended, so it points at the first
  // of them. Appending first would make it point past the end.
  Util::put_u32(area, 0x5C, static_cast<uint32_t>(area.size()));
  area += regions;
  Fixture::write_file("in/B.ITM", itm);
  Fixture::write_file("in/a.cre", cre);
  Fixture::write_file("in/C.SPL", spell(2, {5, 4}));
  Fixture::write_file("in/D.EFF", Fixture::build_eff(139, 1, 6, 0));
  // Same parameters as D.EFF but another opcode, so this file gets its COPY line and no SAY.
  Fixture::write_file("in/E.EFF", Fixture::build_eff(12, 1, 6, 0));
  Fixture::write_file("in/F.ARE", area);
  Fixture::write_file("in/G.ARE", "AREAV2.0 more");
  // H.STO is just long enough for its name fields, which are 0 and give nothing. I.STO ends after
  // the signature, so reading a name fails; that is reported on the console, its COPY line stays,
  // and the run goes on.
  Fixture::write_file("in/H.STO", "STORV1.0" + std::string(8, '\0'));
  Fixture::write_file("in/I.STO", "STORV1.0");
  Fixture::write_file("in/TEST.TXT", "text");
  Fixture::write_file("in/empty.itm", "");
  Fixture::write_file("in/sub/x.itm", itm);
  Fixture::capture_stdout();
  // Files are taken in an order that ignores case, a.cre before B.ITM. The empty item and the item
  // in the subfolder give no lines, and TEST.TXT, named besides its folder, appears once.
  Automate::automate(g, {"in", "in/TEST.TXT"}, 2, w);
  const std::string console = Fixture::captured_stdout();
  const std::string copy_a = "\nCOPY ~in/a.cre~                     ~override/a.cre~              \n";
  EXPECT_EQ(written,
            copy_a + "  SAY 0xa4 ~t7~ ~t7~\n  SAY 0x230 ~t8~ ~t8~\n"
            "\nCOPY ~in/B.ITM~                     ~override/B.ITM~              \n"
            "  SAY NAME2 ~t6~ ~f6~\n"
            "\nCOPY ~in/C.SPL~                     ~override/C.SPL~              \n"
            "  SAY 0x76 ~t5~ ~t5~\n  SAY 0xa6 ~t4~ ~t4~\n"
            "\nCOPY ~in/D.EFF~                     ~override/D.EFF~              \n"
            "  SAY 0x1c ~t6~ ~f6~\n"
            "\nCOPY ~in/E.EFF~                     ~override/E.EFF~              \n"
            "\nCOPY ~in/F.ARE~                     ~override/F.ARE~              \n"
            "  SAY 0x" + fmt::sprintf("%x", Util::u32(area, 0x5C) + 100) + " ~t3~ [SND3] ~t3~\n"
            "\nCOPY ~in/G.ARE~                     ~override/G.ARE~              \n"
            "  // AREAV2.0 files not supported\n"
            "\nCOPY ~in/H.STO~                     ~override/H.STO~              \n"
            "\nCOPY ~in/I.STO~                     ~override/I.STO~              \n"
            "\nCOPY ~in/TEST.TXT~                  ~override/TEST.TXT~           \n");
  EXPECT_EQ(console, "Error automating [in/I.STO] : Invalid_argument(\"index out of bounds\") \n"
                     "Not automating [in/TEST.TXT]\n");
  // A path that doesn't exist throws to the caller, unlike a damaged file, which is only reported.
  EXPECT_THROW(Automate::automate(g, {"missing"}, 0, w), Sys_error);
}

TEST_F(Generators, AutomateWithoutFemaleTable) {
  build({}, false);
  // The lengths are passed explicitly because the strings contain zero bytes, at which a plain
  // literal would end. String 9 lands at offset 12, the NAME2 field.
  Fixture::write_file("x.sto", "STORV1.0" + std::string(4, '\0') + std::string("\x09\0\0\0", 4));
  Automate::automate_file(g, "x.sto", 0, w);
  // Without a female table the second text is left out, but the space before it remains.
  EXPECT_EQ(written, "  SAY NAME2 ~t9~ \n");
}

std::vector<Fixture::Kit_spec> two_kits() {
  // FOOBAR comes first in every table: FOO must still find its own rows.
  return {{1, "FOOBAR", 1, 2, 3, "CLABFI05", "0x00004000", "2", "Fb", {"1", "2"}, {"3"}, {"K_F_H"}},
          {2, "FOO", 4, 5, 6, "CLABMISS", "0x00000001", "5", "", {"0"}, {}, {"K_F_H", "K_F_E"}}};
}

// Ability names refer to spells by what follows the prefix. SPCL321 has no spell file and is
// passed over silently, SPCL123 is named twice but extracted once, and "../EVIL" tries to leave
// the output folder. No table exists for CLABMISS.
std::vector<std::pair<std::string, std::string>> kit_game() {
  auto loose = Fixture::kit_tables(two_kits());
  loose.push_back({"Override/CLABFI05.2DA", "2DA V1.0\n****\n  1 2 3\nABILITY1 GA_SPCL321 AP_SPCL123 ****\n"
                                            "ABILITY2 XX_../EVIL GA_SPCL123\n"});
  loose.push_back({"Override/clabfi01.2DA", "2DA V1.0\n****\n A\nX GA_SPWI101\n"});
  loose.push_back({"Override/SPCL123.SPL", spell(7, {})});
  // NAME1 is string 0, which isn't above the limit 0, so the expected text has only the effect's
  // line for this spell.
  loose.push_back({"Override/SPWI101.SPL", spell(0, {8})});
  return loose;
}

TEST_F(Generators, KitExtractOutputIsExact) {
  build(kit_game());
  Util::recursive_mkdir("out");
  Fixture::capture_stdout();
  Kit::extract(g, w, "out", 0);
  const std::string console = Fixture::captured_stdout();
  const std::string sep = "\n\n/**************************************************************************/\n\n";
  // FOO shows the defaults: an empty abbreviation becomes Fi0 and an empty list becomes 0. Kit
  // texts include the female form only where it differs, as for t6 and f6, while the COPY and SAY
  // part behind the kits repeats equal texts. That part comes from running Automate over the
  // output folder.
  EXPECT_EQ(written,
            "ADD_KIT ~FOOBAR~\n~FOOBAR  0 1 1~\n~FOOBAR 1 2~\n~FOOBAR  1 1 1~\n~FOOBAR  2 1 1~\n~FOOBAR  3 1 1~\n"
            "~FOOBAR  4 1 1~\n~FOOBAR  5 1 1~\n~FOOBAR  6 1 1~\n~out/CLABFI05.2DA~\n~ K_F_H~\n~0x00004000 2~\n"
            "~Fb~\n~ 3~\nSAY ~t1~\nSAY ~t2~\nSAY ~t3~ [SND3]\n" +
                sep +
                "ADD_KIT ~FOO~\n~FOO  0 2 1~\n~FOO 0 0~\n~FOO  1 2 1~\n~FOO  2 2 1~\n~FOO  3 2 1~\n~FOO  4 2 1~\n"
                "~FOO  5 2 1~\n~FOO  6 2 1~\n~out/CLABMISS.2DA~\n~ K_F_E K_F_H~\n~0x00000001 5~\n~Fi0~\n~ 0~\n"
                "SAY ~t4~\nSAY ~t5~\nSAY ~t6~ ~f6~\n" +
                sep +
                "\nCOPY ~out/CLABFI05.2DA~             ~override/CLABFI05.2DA~       \n"
                "\nCOPY ~out/CLABMISS.2DA~             ~override/CLABMISS.2DA~       \n"
                "\nCOPY ~out/SPCL123.SPL~              ~override/SPCL123.SPL~        \n"
                "  SAY NAME1 ~t7~ ~t7~\n"
                "\nCOPY ~out/SPWI101.SPL~              ~override/SPWI101.SPL~        \n"
                "  SAY 0x76 ~t8~ ~t8~\n");
  EXPECT_EQ(console,
            "Kit.extract: Processing FOOBAR\nKit.extract: Processing FOO\n"
            // The missing ability table is reported; clabfi01 stands in.
            "\nERROR locating resource for 'extract kit'\nResource [CLABMISS.2DA] not found in KEY file:\n\t[" +
                dir.path() + "/chitin.key]\n"
                             "Kit.extract: cannot find line starting with ~FOO~\n"
            "Not automating [out/CLABFI05.2DA]\nNot automating [out/CLABMISS.2DA]\n");
  EXPECT_EQ(Fixture::read_file("out/CLABMISS.2DA"), "2DA V1.0\n****\n A\nX GA_SPWI101\n");
  // Joined to the output folder, the name ../EVIL would have landed here, in the current folder.
  EXPECT_FALSE(Util::file_exists("EVIL.SPL"));
}

TEST_F(Generators, KitExtractAboveEveryKitAndFailingKit) {
  build(kit_game());
  Util::recursive_mkdir("out");
  Fixture::write_file("out/SPWI101.SPL", spell(9, {}));
  Fixture::capture_stdout();
  // Neither kit number, 1 or 2, is above the limit 2, so no kit is written and out/SPWI101.SPL
  // isn't replaced. The folder is still run through Automate, and string 9 passes the limit.
  Kit::extract(g, w, "out", 2);
  Fixture::captured_stdout();
  EXPECT_EQ(written, "\nCOPY ~out/SPWI101.SPL~              ~override/SPWI101.SPL~        \n  SAY NAME1 ~t9~ ~t9~\n");

  // A line of nine words whose first is no number ends the run.
  written.clear();
  // Replaces the kit list on disk; the next extract call reads it afresh through the same loaded
  // game.
  Fixture::write_file("Override/KITLIST.2DA", "2DA V1.0\n*\nX FOO 4 5 6 CLABFI05 0 0 5\n");
  Fixture::capture_stdout();
  try {
    Kit::extract(g, w, "out", 0);
    ADD_FAILURE() << "no exit";
  } catch (const Myarg::Exit& e) {
    // The failure surfaces as an Exit exception with status 1, after the offending line and the
    // reason have been printed and before any installer text is written.
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_EQ(Fixture::captured_stdout(),
            "\nKit.extract: ~X FOO 4 5 6 CLABFI05 0 0 5~\n\tFailure(\"int_of_string\")\n\n");
  EXPECT_EQ(written, "");

  // Names from the tables that would leave the folder are refused.
  Fixture::write_file("Override/KITLIST.2DA", "2DA V1.0\n*\n3 FOO 4 5 6 ../CLABFI05 0 0 5\n");
  // The kit number is valid this time, so the run gets as far as the table name and stops there.
  Fixture::capture_stdout();
  EXPECT_THROW(Kit::extract(g, w, "out", 0), Myarg::Exit);
  EXPECT_NE(Fixture::captured_stdout().find("ability table name ../CLABFI05 is not a plain file name"),
            std::string::npos);
}

TEST(KitLookups, LinesColumnsAndMentions) {
  // Covers CRLF line ends, a blank line, which is dropped to leave five lines, and leading blanks,
  // which are kept in the text but ignored when words are matched.
  const Kit::table t = Kit::lines("2DA V1.0\r\n\r\n   COL FOO\nA.BX 1 2\nA.B 3 4\n  \tFOO  5 6\n");
  EXPECT_EQ(t.size(), 5u);
  EXPECT_EQ(Kit::get_line_starting_with(t, "A.B"), "A.B 3 4");  // literal, whole word
  EXPECT_EQ(Kit::get_line_starting_with(t, "FOO"), "  \tFOO  5 6");
  // "A" is followed by a dot in the table, which doesn't count as the end of a word.
  EXPECT_EQ(Kit::get_line_starting_with(t, "A"), std::nullopt);
  // The heading row has no cell above the row labels. FOO is its second word, so the values come
  // from the third word of each row below: "A.BX 1 2" gives 2. The later row labelled FOO is data,
  // not a new heading.
  EXPECT_EQ(Kit::get_col(t, "FOO"), (std::vector<std::string>{"2", "4", "6"}));
  EXPECT_EQ(Kit::get_col(t, "NONE"), std::vector<std::string>{});
  EXPECT_TRUE(Kit::kittable_mentions(t, 3));
  // The number 4 does occur in the table, but as the third word of its line; 3 is the second word
  // and counts.
  EXPECT_FALSE(Kit::kittable_mentions(t, 4));
  std::set<std::string> spells;
  // The result is a set, so the repeated SPWI1 counts once. A_B_C has a one-letter prefix and AB_X
  // a one-letter name, and neither is taken.
  Kit::process_ability(Kit::lines("GA_SPWI1 AB_XY GA_SPWI1 A_B_C AB_X\n"), spells);
  EXPECT_EQ(spells, (std::set<std::string>{"SPWI1", "XY"}));
}

}  // namespace
