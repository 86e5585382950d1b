// The record files that hold lists of values: binary form, text twin, and
// the fall-back to the twin for every binary that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/case_ins.hpp"
#include "core/util.hpp"
#include "installer/mymarshal.hpp"
#include "support/console_capture.hpp"
#include "support/file_helpers.hpp"
#include "support/value_env.hpp"

namespace {

using namespace Fixture;

// The first record has different male and female entries, so a mix-up of the two shows. The second
// has no female entry, and its text holds a tilde and a line feed, which the twin has to carry
// inside its ~~~~~ quotes. The order matters: because the last record has no female entry, its
// flag is the last byte of the encoding, which the damage test overwrites.
std::deque<Load::str_set> triples() {
  return {{3, {1, "SND1", 2, 3, "old three"}, Tlk::tlk_entry{5, "", 0, 0, "old three f"}},
          {0, {0, "", 0, 0, "with ~ tilde and\nline"}, std::nullopt}};
}

struct Marshal_env : ::testing::Test {
  Value_env values;
  Temp_dir dir;
  // Built from dir, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  std::string path = dir / "UNSETSTR.0";
};

TEST_F(Marshal_env, RoundTripsAndTextTwins) {
  Mymarshal::write_unsetstr(path, triples());
  EXPECT_EQ(Mymarshal::read_unsetstr(path).size(), 2u);
  const auto back = Mymarshal::read_unsetstr(path);
  EXPECT_EQ(back[0].male, triples()[0].male);
  EXPECT_EQ(back[0].female, triples()[0].female);
  EXPECT_EQ(back[1].female, std::nullopt);
  // The twin has no mark for a missing female entry. It writes the male entry a second time, which
  // is why the second record shows its text twice.
  EXPECT_EQ(read_file(path + ".TEXT"),
            "#3 ~~~~~old three~~~~~ [SND1] #1 #2 #3 ~~~~~old three f~~~~~ [] #5 #0 #0\n"
            "#0 ~~~~~with ~ tilde and\nline~~~~~ [] #0 #0 #0 ~~~~~with ~ tilde and\nline~~~~~ [] #0 #0 #0\n");
  const std::vector<std::string> args = {"setup-x.exe", "", "two words"};
  Mymarshal::write_cli_vars(dir / "ARGS.0", args);
  Mymarshal::write_readln(dir / "READLN.0", {"y"});
  EXPECT_EQ(Mymarshal::read_cli_vars(dir / "ARGS.0"), args);
  // An empty argument still gets a line of its own, five opening and five closing tildes, so the
  // arguments after it keep their positions.
  EXPECT_EQ(read_file(dir / "ARGS.0.TEXT"), "~~~~~setup-x.exe~~~~~\n~~~~~~~~~~\n~~~~~two words~~~~~\n");
  EXPECT_EQ(Mymarshal::read_readln(dir / "READLN.0"), std::vector<std::string>{"y"});
  // No temporaries are left beside them.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".lurmo-"), std::string::npos);
}

TEST_F(Marshal_env, DamagedMissingAndForeignBinariesFallBackToTheTwin) {
  const std::string good = Mymarshal::encode_unsetstr(triples());
  std::string other_version = good, other_kind = good, huge = good, bad_flag = good;
  // These edits go by fixed offsets: eight leading bytes, the version from 8, the kind at 12, the
  // count in 13 to 16. A change of the header layout has to move them too.
  other_version[8] = 2;
  other_kind[12] = 2;
  huge[13] = huge[14] = huge[15] = huge[16] = '\xff';
  bad_flag.back() = 7;  // the last triple's female-entry flag
  const std::string texts = Mymarshal::encode_texts({"a"});
  struct row {
    const char* name;
    std::optional<std::string> bytes;  // none: no binary file
  };
  // The foreign row passes its length of 8 because its bytes include zeros, which would end a
  // plain C string. Ten bytes for the truncated header stop inside the version field.
  const row rows[] = {
      {"missing", std::nullopt},
      {"empty", std::string()},
      {"truncated header", good.substr(0, 10)},
      {"truncated item", good.substr(0, good.size() - 3)},
      {"bytes after the end", good + "x"},
      {"foreign", std::string("\x84\x95\xa6\xbe\0\0\0\x10", 8) + good.substr(8)},
      {"other version", other_version},
      {"other kind", other_kind},
      {"list of texts", texts},
      {"count beyond the file", huge},
      {"bad female flag", bad_flag},
  };
  Mymarshal::write_unsetstr(path, triples());
  const std::string twin = read_file(path + ".TEXT");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Removed first, so that the missing row really has no binary and no row reads the bytes of
    // the one before. The twin from the single write above stays.
    std::filesystem::remove(path);
    if (r.bytes) write_file(path, *r.bytes);
    if (r.bytes) {
      // The decoder itself refuses the bytes; read_unsetstr below gets the same bytes from the
      // file and must answer from the twin instead.
      EXPECT_THROW(Mymarshal::decode_unsetstr(path, *r.bytes), Failure);
    }
    const auto back = Mymarshal::read_unsetstr(path);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].male, triples()[0].male);
    EXPECT_EQ(back[1].male.text, "with ~ tilde and\nline");
    // Without the twin, the failure reaches the caller.
    std::filesystem::rename(path + ".TEXT", path + ".kept");
    capture_stdout();
    EXPECT_THROW(Mymarshal::read_unsetstr(path), Exn);
    captured_stdout();
    // The next row needs the twin again, since it is written only once, before the loop.
    std::filesystem::rename(path + ".kept", path + ".TEXT");
  }
  try {
    // The reverse of the "list of texts" row: sound bytes of one kind given to the decoder of the
    // other. The name is only used for the message, as no such file exists here.
    Mymarshal::decode_texts("ARGS.1", good);
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "RECORD [ARGS.1]: record of another kind");
  }
}

TEST_F(Marshal_env, DamagedTwinIsReportedToTheCaller) {
  // Only the twin is written, so the reader has no binary to take and must go on to a text whose
  // opening quote is never closed.
  write_file(dir / "READLN.0.TEXT", "~~~~~unterminated\n");
  capture_stdout();
  EXPECT_THROW(Mymarshal::read_readln(dir / "READLN.0"), Exn);
  EXPECT_NE(captured_stdout().find("READLN.0.TEXT"), std::string::npos);
}

}  // namespace
