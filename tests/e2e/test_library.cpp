// The built-in library in a real installation: every component includes
// the nine automatic texts first, quietly, whatever its actions use, and
// CLEAR_CODES brings the definitions back.
#include <gtest/gtest.h>

#include "support/file_helpers.hpp"
#include "support/game_builder.hpp"
#include "run_lurmo.hpp"

namespace {

size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) ++n;
  return n;
}

// The text between two markers (to the end when the second is missing).
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t a = text.find(from);
  if (a == std::string::npos) return "";
  const size_t b = text.find(to, a + from.size());
  return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

TEST(Library, EveryComponentIncludesTheTextsQuietlyAndClearCodesBringsThemBack) {
  Fixture::Temp_dir d;
  Fixture::build_game(d.path(), Fixture::default_game());
  Fixture::write_file(d / "lib/lib.tp2",
                      "BACKUP ~lib/backup~ AUTHOR ~a~\n"
                      "BEGIN ~nothing~\n"
                      "BEGIN ~after a clear~\n"
                      "CLEAR_CODES\n"
                      "LAF GET_UNIQUE_FILE_NAME STR_VAR extension = ~itm~ base = ~sword~ RET f = filename END\n"
                      "PRINT ~unique %f%~\n"
                      "OUTER_PATCH ~~ BEGIN LPF BASE36 INT_VAR value = 37 RET b = base36 END END\n"
                      "PRINT ~base36 %b%~\n");
  E2e::Options o;
  o.cwd = d.path();
  o.time_limit = 60;
  // --debug-assign shows every variable the texts set; the quiet flag keeps
  // those of the automatic inclusion off the console, not out of the log.
  const E2e::Result r = E2e::run({"lib/lib.tp2", "--yes", "--no-exit-pause", "--debug-assign", "--log", "run.log"}, o);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string log = Fixture::read_file(d / "run.log");
  const std::string marker = "SET %qv#music_address_4% = 6168756";  // qv#tob_hacks.tpa, the ninth text

  const std::string empty_out = between(r.out, "Installing [nothing]", "Installing [after a clear]");
  const std::string empty_log = between(log, "Installing [nothing]", "Installing [after a clear]");
  ASSERT_FALSE(empty_out.empty()) << r.out;
  EXPECT_EQ(count(empty_out, "SET %"), 2u) << empty_out;  // COMPONENT_NUMBER and INTERACTIVE only
  EXPECT_EQ(count(empty_log, "SET %___#nil% = ~~"), 1u) << empty_log;
  EXPECT_EQ(count(empty_log, marker), 1u) << empty_log;

  // The second component: quiet inclusion, then CLEAR_CODES includes the
  // texts again, aloud, and their definitions work.
  const std::string second = between(r.out, "Installing [after a clear]", "Saving This Log");
  const size_t clear = second.find("Clearing the macros.");
  ASSERT_NE(clear, std::string::npos) << second;
  EXPECT_EQ(second.find(marker), second.find(marker, clear)) << second;
  EXPECT_EQ(count(second, marker), 1u) << second;
  EXPECT_NE(second.find("unique __0000\n"), std::string::npos) << second;
  EXPECT_NE(second.find("base36 0011\n"), std::string::npos) << second;
  EXPECT_EQ(count(between(log, "Installing [after a clear]", "Saving This Log"), marker), 2u);
  EXPECT_NE(Fixture::read_file(d / "Override/get_unique_filename_itm.ids").find("0 sword"), std::string::npos);
  EXPECT_NE(r.out.find("SUCCESSFULLY INSTALLED      nothing"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("SUCCESSFULLY INSTALLED      after a clear"), std::string::npos) << r.out;
}

}  // namespace
