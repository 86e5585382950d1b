// Values that ask the game and the disk: GAME_IS / ENGINE_IS, the file
// tests, STATE_WHICH_SAYS, translations, labels, the log, IDS symbols.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "support/console_capture.hpp"
#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "gamedata/formats.hpp"
#include "installer/values/tppe.hpp"
#include "support/dlg_builder.hpp"
#include "support/file_helpers.hpp"
#include "support/game_builder.hpp"
#include "support/value_env.hpp"

namespace {

using Fixture::parse_value;
namespace Type = Formats::Type;

// A game built in a temporary folder that is also the current folder.
struct GameTest : ::testing::Test {
  Fixture::Value_env env;
  Fixture::Temp_dir dir;
  // It is optional so that SetUp can create it once dir exists, and TearDown can end it before dir
  // is destroyed.
  std::optional<Fixture::Cwd> cwd;
  Load::game g;

  void SetUp() override {
    cwd.emplace(dir.path());
  }
  void TearDown() override { cwd.reset(); }

  // A test calls this, directly or through build_areas, before eval, because it fills g. The game
  // is written to dir, the search path is pointed there, and then it is loaded.
  void build(Fixture::Game_spec spec) {
    Fixture::build_game(dir.path(), spec);
    Load::settings.game_paths = {dir.path()};
    Fixture::capture_stdout();
    g = Load::load_game();
    // Ends the capture and drops the text, so load messages do not mix with what eval later
    // records.
    Fixture::captured_stdout();
  }
  // Areas: archived unless named in `loose`, which go to Override/ in upper case.
  void build_areas(const std::vector<std::string>& archived, const std::vector<std::string>& loose = {}) {
    Fixture::Game_spec spec = Fixture::default_game();
    // The archived areas join the first archive of the default game, which must therefore have at
    // least one.
    for (const auto& a : archived) spec.archives[0].files.push_back({a, Type::are, "AREA", 0});
    for (const auto& a : loose) spec.loose.push_back({"Override/" + a + ".ARE", "AREA"});
    build(spec);
  }

  // Evaluates against the loaded g and returns the number or the printed failure. The console text
  // goes to the member printed, and parsing stays outside the try, so a parse failure escapes.
  std::string eval(const std::string& expr, const std::string& buf = "") {
    Tp::tp_pe v = parse_value(expr);
    Fixture::capture_stdout();
    std::string r;
    try {
      r = std::to_string(Tppe::eval_pe(buf, g, v));
    } catch (const Exn& e) {
      r = Util::printexc_to_string(e);
    }
    printed = Fixture::captured_stdout();
    return r;
  }
  // Console text of the latest eval only; the next call replaces it.
  std::string printed;
};

TEST_F(GameTest, GameAndEngineCodes) {
  struct row {
    std::vector<std::string> areas;
    std::vector<std::string> game_is, not_game_is, engine_is;
  };
  // Each row lists the area files present, then the codes that must answer 1, those that must
  // answer 0, and the matching engine codes. An added area can replace the answer: ar0083 alone is
  // SOA, and with ar6111 it is TOB and no longer SOA. BGT differs, since BG2 stays true beside it.
  const row rows[] = {
      {{"ar0125"}, {"BG1"}, {"TOTSC", "BG2", "TUTU"}, {"BG1"}},
      {{"ar0125", "ar2003"}, {"TOTSC"}, {"BG1"}, {"TOTSC"}},
      {{"ar0083"}, {"BG2", "SOA"}, {"TOB", "BGT", "IWD_IN_BG2"}, {"SOA"}},
      {{"ar0083", "ar6111"}, {"TOB"}, {"SOA"}, {"TOB"}},
      {{"ar0083", "ar7200"}, {"BGT", "BG2"}, {"TOB"}, {"BG2"}},
      {{"ar0083", "tc1300"}, {"CA"}, {"BG2"}, {"BG2"}},
      {{"ar0083", "ar9201"}, {"IWD-IN-BG2", "IWDINBG2", "IWD_IN_BG2"}, {"BG2"}, {"SOA"}},
      {{"ar2116"}, {"IWD", "IWD1"}, {"HOW"}, {"IWD"}},
      {{"ar2116", "ar9109"}, {"HOW"}, {"IWD", "TOTLM"}, {"HOW"}},
      {{"ar2116", "ar9109", "ar9715"}, {"TOTLM"}, {"HOW"}, {"TOTLM"}},
      {{"ar6050"}, {"IWD2"}, {"PST"}, {"IWD2"}},
      {{"ar0104a"}, {"PST"}, {"IWD2"}, {"PST"}},
      {{"fw0125"}, {"TUTU"}, {"TUTU_TOTSC"}, {}},
      {{"fw0125", "fw2003", "ar0083"}, {"TUTU+TOTSC", "TUTU_TOTSC"}, {"TUTU", "BG2"}, {"BG2"}},
  };
  for (const auto& r : rows) {
    // Every row gets its own folder, so the area files of one row cannot identify the next.
    Fixture::Temp_dir game;
    ASSERT_EQ(::chdir(game.path().c_str()), 0);
    std::vector<std::string> archived, loose;
    // Even positions go into the archive and odd ones into Override. For ar2116, ar9109, ar9715
    // the middle one is loose, so recognition has to look in both places within one game.
    for (size_t i = 0; i < r.areas.size(); ++i) (i % 2 ? loose : archived).push_back(r.areas[i]);
    Fixture::Game_spec spec = Fixture::default_game();
    for (const auto& a : archived) spec.archives[0].files.push_back({a, Type::are, "AREA", 0});
    for (const auto& a : loose) spec.loose.push_back({"Override/" + Case_ins::fold(a) + ".ARE", "AREA"});
    Fixture::build_game(game.path(), spec);
    Load::settings.game_paths = {game.path()};
    Fixture::capture_stdout();
    g = Load::load_game();
    Fixture::captured_stdout();
    // Only the first two areas are named in the failure text.
    const std::string where = r.areas[0] + (r.areas.size() > 1 ? "+" + r.areas[1] : "");
    for (const auto& c : r.game_is) EXPECT_EQ(eval("GAME_IS ~" + c + "~"), "1") << where << " " << c;
    for (const auto& c : r.not_game_is) EXPECT_EQ(eval("GAME_IS ~" + c + "~"), "0") << where << " " << c;
    for (const auto& c : r.engine_is) EXPECT_EQ(eval("ENGINE_IS ~" + c + "~"), "1") << where << " " << c;
    // These are known to GAME_IS but name no engine, so ENGINE_IS answers 0 for every row, even
    // where the game itself matches.
    for (const char* c : {"BGT", "CA", "TUTU", "TUTU_TOTSC", "IWD_IN_BG2"})
      EXPECT_EQ(eval(std::string("ENGINE_IS ~") + c + "~"), "0") << where << " " << c;
    // Leaves the row's folder before its Temp_dir is destroyed at the end of the iteration.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  }
}

TEST_F(GameTest, UnknownCodeOnlyWhenReached) {
  build_areas({"ar0083"});
  // Codes are tested from left to right and the first match ends the search. With BG2 true, foo is
  // never looked up; with iwd2 false, two lines down, it is reached and fails.
  EXPECT_EQ(eval("GAME_IS ~bg2 foo~"), "1");
  // Tabs and repeated spaces separate codes without producing empty ones.
  EXPECT_EQ(eval("GAME_IS ~\tsoa   tob~"), "1");
  EXPECT_EQ(eval("GAME_IS ~iwd2 foo~"), "Failure(\"No rule to identify FOO\")");
  // An empty area file in the override folder counts as absent.
  Fixture::write_file(dir / "Override/AR6111.are", "");
  // The game was loaded before AR6111 was written, and the same file with content would make this
  // TOB.
  EXPECT_EQ(eval("GAME_IS ~tob~"), "0");
}

TEST_F(GameTest, FileTests) {
  Fixture::Game_spec spec = Fixture::default_game();
  Fixture::Game_archive c;
  // The index path and the disk path differ in case and separator, so lookups have to bridge both.
  c.key_path = "data\\25Comp.bif";
  c.disk_path = "Data/25Comp.bif";
  c.form = Fixture::Archive_form::bifc;
  c.files = {{"PACKED", Type::itm, "packed bytes", 0}};
  spec.archives.push_back(c);
  Fixture::Game_archive listed;  // in the index, not on the disk under that name
  listed.key_path = "data\\25Only.bif";
  listed.disk_path = "elsewhere/25Only.bif";
  listed.files = {{"LISTED", Type::itm, "x", 0}};
  spec.archives.push_back(listed);
  // The three files cover a plain file in a mixed-case folder, an archive on disk that the index
  // does not list, and an empty override file.
  spec.loose = {{"Sub/Mixed.TXT", "abc"}, {"Data/25Disk.bif", "not listed"}, {"Override/Empty.ITM", ""}};
  build(spec);
  // Set after the build, so that the rows below can show that each test leaves the list as it was.
  Load::settings.allowed_missing = {"KEEP.ME"};
  struct row {
    const char* expr;
    const char* want;
  };
  // Mixed.TXT holds the three bytes "abc", which gives the size 3 and the MD5 digest in the rows.
  // A missing file has size -1 and matches no digest. Paths match whatever their case or slash
  // direction, and archive paths are answered from the index, not from the disk.
  const row rows[] = {
      {"FILE_EXISTS ~sub/mixed.txt~", "1"},
      {"FILE_EXISTS ~SUB\\MIXED.TXT~", "1"},
      {"FILE_EXISTS ~sub/none.txt~", "0"},
      {"FILE_EXISTS ~data/25only.bif~", "1"},   // asked of the index
      {"FILE_EXISTS ~DATA\\25Only.BIF~", "1"},
      {"FILE_EXISTS ~data/25disk.bif~", "0"},   // on disk, not in the index
      {"FILE_SIZE ~sub/mixed.txt~ ~3~", "1"},
      {"FILE_SIZE ~sub/mixed.txt~ ~4~", "0"},
      {"FILE_SIZE ~sub/none.txt~ ~-1~", "1"},
      {"FILE_MD5 ~sub/mixed.txt~ ~900150983CD24FB0D6963F7D28E17F72~", "1"},
      {"FILE_MD5 ~sub/mixed.txt~ ~00000000000000000000000000000000~", "0"},
      {"FILE_MD5 ~sub/none.txt~ ~x~", "0"},
      {"FILE_CONTAINS ~sub/mixed.txt~ ~B~", "1"},
      {"FILE_CONTAINS ~sub/mixed.txt~ ~z~", "0"},
      {"FILE_CONTAINS_EVALUATED (~sw1h01.itm~ ~SWORD~)", "1"},
      {"FILE_CONTAINS_EVALUATED (~sw1h01.itm~ ~shield~)", "0"},
      {"FILE_CONTAINS_EVALUATED (~nothing.itm~ ~x~)", "0"},  // missing reads as empty
      {"FILE_CONTAINS_EVALUATED (~sub/mixed.txt~ ~^abc$~)", "1"},
      {"FILE_EXISTS_IN_GAME ~sw1h01.itm~", "1"},
      {"FILE_EXISTS_IN_GAME ~nothing.itm~", "0"},
      {"FILE_EXISTS_IN_GAME ~empty.itm~", "0"},
      {"FILE_EXISTS_IN_GAME ~keep.me~", "0"},  // the allow-missing list is set aside
      {"FILE_IS_IN_COMPRESSED_BIF ~packed.itm~", "1"},
      {"FILE_IS_IN_COMPRESSED_BIF ~sw1h01.itm~", "0"},
      {"FILE_IS_IN_COMPRESSED_BIF ~nothing.itm~", "0"},
      {"BIFF_IS_COMPRESSED ~data\\25Comp.bif~", "1"},
      {"BIFF_IS_COMPRESSED ~data\\Area01.bif~", "0"},
      {"BIFF_IS_COMPRESSED ~data\\none.bif~", "0"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(eval(r.expr), r.want) << r.expr;
    // Checked after every row because FILE_EXISTS_IN_GAME works with the list set aside; a change
    // left behind would alter later lookups.
    EXPECT_EQ(Load::settings.allowed_missing, std::vector<std::string>{"KEEP.ME"}) << r.expr;
  }
  // Failing tests put the allow-missing list back too.
  EXPECT_EQ(eval("FILE_CONTAINS_EVALUATED (~sw1h01.itm~ ~\\(~)").substr(0, 7), "Failure");
  // FILE_CONTAINS raises on a missing file, while the EVALUATED form above reads it as empty. Only
  // the first seven letters are compared, which fixes the kind of failure and not its wording.
  EXPECT_EQ(eval("FILE_CONTAINS ~sub/none.txt~ ~x~").substr(0, 7), "Failure");
  EXPECT_EQ(Load::settings.allowed_missing, std::vector<std::string>{"KEEP.ME"});
}

TEST_F(GameTest, ResourceBeyondLoadLimitIsPresent) {
  // The game is loaded first, so the files written below must be found when the value is
  // evaluated.
  build_areas({});
  Fixture::write_file(dir / "Override/Huge.ITM", "x");
  Fixture::write_file(dir / "Override/AR0083.ARE", "x");
  // One byte over the limit is enough to make loading refuse the file, so a presence test has to
  // answer without reading it. The cast makes the addition happen in 64 bits.
  std::filesystem::resize_file(dir / "Override/Huge.ITM", uint64_t(Util::max_file_size) + 1);
  std::filesystem::resize_file(dir / "Override/AR0083.ARE", uint64_t(Util::max_file_size) + 1);
  EXPECT_EQ(eval("FILE_EXISTS_IN_GAME ~huge.itm~"), "1");
  // AR0083 identifies BG2, so game detection must also accept an area too large to load.
  EXPECT_EQ(eval("GAME_IS ~bg2~"), "1");
}

TEST_F(GameTest, StateWhichSays) {
  Fixture::Game_spec spec = Fixture::default_game();
  // The position in the list is the text's reference: "zero" is 0 and "three" is 3.
  spec.dialog = Fixture::tlk_of_texts({"zero", "one", "two", "three"});
  Fixture::Dlg_spec d;
  auto state_saying = [](uint32_t text) {
    Fixture::Dlg_spec::State st;
    st.text = text;
    return st;
  };
  // States 0 and 2 say "one" and state 1 says "two". A search for "two" has a single answer, 1,
  // while "one" is ambiguous.
  d.states = {state_saying(1), state_saying(2), state_saying(1)};
  Fixture::Dlg_spec damaged = d;
  // The header claims 1000 states but only three are there, so reading this dialogue must fail.
  damaged.state_count = 1000;
  spec.loose = {{"Override/Talk.DLG", Fixture::build_dlg(d)},
                {"Override/Broken.DLG", Fixture::build_dlg(damaged)},
                {"Lang/English/Talk.tra", "@5 = ~two~\n@6 = ~one~\n"},
                {"Lang/German/Talk.tra", "@5 = ~zwei~\n@6 = ~three~\n"},
                {"Lang/readme.txt", "not a folder"}};
  build(spec);
  // Lookups with IN use a translation file, so the stack depth is compared after every row,
  // including those that fail.
  const size_t depth = Dc::state.trans_stack.size();
  struct row {
    const char* expr;
    const char* want;
  };
  // An answer of 0 or more is the state number. -1 means the text exists but no state says it, -2
  // that more than one state fits, and -3 that the text is not known at all. With %s in the path,
  // each folder under lang is tried and the answers are combined; readme.txt is passed over
  // because it is no folder.
  const row rows[] = {
      {"STATE_WHICH_SAYS ~two~ FROM ~talk~", "1"},
      {"STATE_WHICH_SAYS ~one~ FROM ~talk~", "-2"},
      {"STATE_WHICH_SAYS ~zero~ FROM ~talk~", "-1"},
      {"STATE_WHICH_SAYS ~nowhere~ FROM ~talk~", "-3"},
      {"STATE_WHICH_SAYS #2 FROM ~talk~", "1"},
      {"STATE_WHICH_SAYS @77 FROM ~talk~", "-3"},
      // Each language folder's file: "two" in English, nothing in German.
      {"STATE_WHICH_SAYS 5 IN ~lang/%s/talk.tra~ FROM ~talk~", "1"},
      // "one" (twice) and "three" (never): more than one state.
      {"STATE_WHICH_SAYS 6 IN ~lang/%s/talk.tra~ FROM ~talk~", "-2"},
      {"STATE_WHICH_SAYS 5 IN ~lang/english/talk.tra~ FROM ~talk~", "1"},
      {"STATE_WHICH_SAYS 9 IN ~lang/%s/talk.tra~ FROM ~talk~", "Failure(\"resolve\")"},
      {"STATE_WHICH_SAYS 5 IN ~lang/%s/%s.tra~ FROM ~talk~", "Failure(\"STATE_WHICH_SAYS %s/%s\")"},
      {"STATE_WHICH_SAYS ~two~ FROM ~missing~", "Failure(\"resource [missing.dlg] not found for 'STATE_WHICH_SAYS'\")"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(eval(r.expr), r.want) << r.expr;
    EXPECT_EQ(Dc::state.trans_stack.size(), depth) << r.expr;
  }
  const std::string broken = eval("STATE_WHICH_SAYS ~two~ FROM ~broken~");
  // Only the resource name is required, so the rest of the message may vary.
  EXPECT_NE(broken.find("DLG [broken.dlg]"), std::string::npos) << broken;
}

TEST_F(GameTest, TranslationsLabelsLogAndIds) {
  Fixture::Game_spec spec = Fixture::default_game();
  spec.loose = {{"Mod/English/Mod.TRA", "@5 = ~five~\n"},
                {"Mod/Bad.tra", "@5 = ~unterminated\n"},
                {"Mod/Setup-Mod.TP2", "BACKUP ~b~ AUTHOR ~a~\nBEGIN ~a~\nBEGIN ~b~ LABEL lbl\n"},
                {"Override/State.IDS", "IDS V1.0\n0x10 STATE_FOO\n"}};
  build(spec);
  const size_t depth = Dc::state.trans_stack.size();
  // The third field is the component number. A query for mod.tp2 matches these entries because the
  // folder, the case and the leading setup- are ignored.
  Tp::the_log = {{"MOD/SETUP-MOD.TP2", 0, 1, {}, Tp::log_status::Installed},
                       {"MOD/SETUP-MOD.TP2", 0, 2, {}, Tp::log_status::Temporarily_Uninstalled}};
  struct row {
    const char* expr;
    const char* want;
  };
  // Components count from 0, so lbl on the second one gives 1. Labels are case-sensitive, and an
  // unknown label or script gives -1073741824. A translation file that does not parse counts as
  // having no entry, and a missing IDS file or symbol gives -1. The symbol's 0x10 comes back as
  // 16.
  const row rows[] = {
      {"TRA_ENTRY_EXISTS (~5~ ~mod/english/mod.tra~)", "1"},
      {"TRA_ENTRY_EXISTS (~6~ ~mod/english/mod.tra~)", "0"},
      {"TRA_ENTRY_EXISTS (~5~ ~mod/bad.tra~)", "0"},
      {"TRA_ENTRY_EXISTS (~5~)", "0"},  // the current table
      {"ID_OF_LABEL ~mod/setup-mod.tp2~ ~lbl~", "1"},
      {"ID_OF_LABEL ~mod/setup-mod.tp2~ ~LBL~", "-1073741824"},
      {"ID_OF_LABEL ~mod/none.tp2~ ~lbl~", "-1073741824"},
      {"MOD_IS_INSTALLED ~mod.tp2~ 1", "1"},
      {"MOD_IS_INSTALLED ~mod.tp2~ 2", "0"},  // only temporarily out
      {"MOD_IS_INSTALLED ~mod.tp2~ 3", "0"},
      {"IDS_OF_SYMBOL (~state~ ~STATE_FOO~)", "16"},
      {"IDS_OF_SYMBOL (~state~ ~NONE~)", "-1"},
      {"IDS_OF_SYMBOL (~nofile~ ~X~)", "-1"},
      {"RESOLVE_STR_REF (~two~)", "2"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(eval(r.expr), r.want) << r.expr;
    EXPECT_EQ(Dc::state.trans_stack.size(), depth) << r.expr;
    // Looking up an entry or a label may silence messages for a while, so both switches must be on
    // again after each row.
    EXPECT_TRUE(Util::state.value_error_messages) << r.expr;
    EXPECT_TRUE(Dc::state.trans_errors) << r.expr;
  }
  // Evaluated again because printed holds only the last call's output, which the loop has since
  // replaced.
  EXPECT_EQ(eval("TRA_ENTRY_EXISTS (~6~ ~mod/english/mod.tra~)"), "0");
  EXPECT_EQ(printed.find("ERROR"), std::string::npos) << printed;  // quiet about the missing entry
  // A new text is queued and gets the next free reference.
  const int32_t fresh = std::stoi(eval("RESOLVE_STR_REF (~brand new~)"));
  // The second request must find the queued text and return the same number, not queue it again.
  EXPECT_EQ(eval("RESOLVE_STR_REF (~brand new~)"), std::to_string(fresh));
}

}  // namespace
