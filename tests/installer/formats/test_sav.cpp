// Save archives: reading, writing, damage, and EDIT_SAV_FILE over the members.
#include <gtest/gtest.h>

#include "core/exn.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/patches/patch_entries.hpp"
#include "installer/formats/sav.hpp"
#include "support/sav_builder.hpp"
#include "support/failure_of.hpp"
#include "support/value_env.hpp"

namespace {

using Fixture::build_sav;
using Fixture::Sav_spec;

using Fixture::failure_of;

// Parses archives made by the test builder and writes them out again, so the builder's bytes are
// the reference in both directions. The shared spec mixes a long repetitive member, an empty one
// and a short one, and tests copy it before altering it. EDIT_SAV_FILE runs with a stub processor
// that takes the member's name from a variable and records each call, so order and contents are
// checked without real patches.
const Sav_spec three = {"SAV V1.0",
                        {{"AR0100.ARE", std::string(5000, 'a') + "end"}, {"E", ""}, {"baldur.gam", "GAMEV1.1..."}},
                        ""};

TEST(Sav, ReadsAndWritesBack) {
  const Sav::sav_archive a = Sav::sav_of_str(build_sav(three));
  ASSERT_EQ(a.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(a[i].name, three.members[i].name);
    EXPECT_EQ(a[i].contents, three.members[i].contents);
  }
  for (int level : {0, 1, 9}) EXPECT_EQ(Sav::sav_of_str(Sav::str_of_sav(level, a)), a) << level;
  // The writer's layout, byte for byte, is the builder's at the same level.
  EXPECT_EQ(Sav::str_of_sav(6, a), build_sav(three));
}

TEST(Sav, SignaturesEmptyArchiveAndNameFields) {
  Sav_spec old = three;
  old.signature = "SAV V1  ";
  const std::string written = Sav::str_of_sav(6, Sav::sav_of_str(build_sav(old)));
  EXPECT_EQ(written.substr(0, 8), "SAV V1.0");
  // Both signatures are eight bytes long and the member layout is the same, so a rewritten old
  // archive equals the current one as a whole.
  EXPECT_EQ(written, build_sav(three));

  EXPECT_TRUE(Sav::sav_of_str("SAV V1.0").empty());
  EXPECT_EQ(Sav::str_of_sav(6, {}), "SAV V1.0");

  // Bytes after the name's NUL are not kept.
  Sav_spec extra = {"SAV V1.0", {{"AB", "x", std::string("AB\0zz", 5)}}, ""};
  // The name field holds five bytes, AB, a NUL and zz; reading stops at the NUL and writing gives
  // a three-byte field.
  const Sav::sav_archive a = Sav::sav_of_str(build_sav(extra));
  EXPECT_EQ(a[0].name, "AB");
  EXPECT_EQ(Sav::str_of_sav(6, a), build_sav({"SAV V1.0", {{"AB", "x"}}, ""}));
}

TEST(Sav, DamagedArchivesFail) {
  const std::string good = build_sav(three);
  // Each call starts from a fresh copy of the shared spec, so a changed header field does not
  // carry over into the next row.
  auto with = [&](size_t member, auto change) {
    Sav_spec s = three;
    change(s.members[member]);
    return build_sav(s);
  };
  const std::string after0 = "Failure(\"SAV [x.sav]: SAV archive damaged after member 0\")";
  const std::string after1 = "Failure(\"SAV [x.sav]: SAV archive damaged after member 1\")";
  const std::string after2 = "Failure(\"SAV [x.sav]: SAV archive damaged after member 2\")";
  struct row {
    std::string bytes, message;
  };
  // Structural damage reports how many members were read whole before it, so trouble in the first
  // one says 0, while a bad stream names its member counting from 1. The first member holds 5003
  // bytes: a declared 5004 is a size mismatch, and 5002 leaves too little room for the output.
  const row rows[] = {
      {"SAV V2.0", "Failure(\"Unknown SAV signature\")"},
      {"SAV", "Failure(\"Unknown SAV signature\")"},
      {good + "ab", "Failure(\"SAV [x.sav]: SAV archive damaged after member 3\")"},
      // Cut inside the third member's header, and inside its data.
      {good.substr(0, good.size() - 20), after2},
      {good.substr(0, good.size() - 1), after2},
      {"SAV V1.0" + std::string("\x05\0\0", 3), after0},
      {with(0, [](auto& m) { m.name_length = 0; }), after0},
      {with(0, [](auto& m) { m.name_length = -4; }), after0},
      {with(1, [](auto& m) { m.name_length = 0x7FFFFFF0; }), after1},
      {with(1, [](auto& m) { m.compressed_length = 0x100000; }), after1},
      {with(1, [](auto& m) { m.length = -1; }), after1},
      {with(0, [](auto& m) { m.length = 5004; }), "Failure(\"SAV [x.sav]: member 1 (AR0100.ARE): wrong uncompressed size\")"},
      {with(0, [](auto& m) { m.length = 5002; }), "Failure(\"SAV [x.sav]: member 1 (AR0100.ARE): uncompress\")"},
      {with(2, [](auto& m) { m.length = 0x7FFFFFFF; }),
       "Failure(\"SAV [x.sav]: member 3 (baldur.gam): wrong uncompressed size\")"},
  };
  for (const auto& r : rows) EXPECT_EQ(failure_of([&] { Sav::sav_of_str(r.bytes, "x.sav"); }), r.message);
  // A corrupt stream.
  std::string bad = good;
  // Skips the signature (8), the name length (4), AR0100.ARE with its NUL (11) and two size fields
  // (8), landing on the fourth byte of the first compressed stream.
  bad[8 + 4 + 11 + 8 + 3] ^= 0x55;
  EXPECT_NE(failure_of([&] { Sav::sav_of_str(bad, "x.sav"); }).find("SAV [x.sav]: member 1 (AR0100.ARE): "),
            std::string::npos);
}

struct EditSav : ::testing::Test {
  Fixture::Value_env env;
  Load::game g;
  std::vector<std::pair<std::string, std::string>> seen;
  Tppatch::context c;

  EditSav() {
    c.file = "x.sav";
    c.game = &g;
    // Each member's patch appends "!" and notes what it saw; "fail" makes
    // the patch fail on the member named so.
    c.processor = [this](const Tppatch::context&, std::string& buf, const Tp::tp_patch&) {
      const std::string name = Var::get_string("%SAV_FILE%");
      seen.emplace_back(name, buf);
      // Thrown after the call is recorded, so the failing member still counts in seen.
      if (name == "E") throw Failure("no");
      buf += "!";
    };
  }
  // The inner patches are placeholders: the processor ignores which one it gets, so only their
  // number matters.
  Tp::tp_patch edit(int patches, const std::string& level = "1") {
    Tp::list<Tp::tp_patch> ps;
    for (int i = 0; i < patches; ++i) ps.push_back(Tp::mk_patch(Tp::Patch::PATCH_SILENT{}));
    return Tp::mk_patch(Tp::Patch::EDIT_SAV_FILE{Tp::get_pe_int(level), ps});
  }
};

TEST_F(EditSav, EveryMemberPatchedUnderItsName) {
  Sav_spec two = {"SAV V1.0", {{"A.ARE", "one"}, {"B.GAM", "two"}}, ""};
  std::string buf = build_sav(two);
  // Both patches run on A.ARE before B.GAM starts, and the second one sees the first one's output.
  Sav_patch::entry(c, buf, *edit(2, "9"));
  const std::vector<std::pair<std::string, std::string>> want = {
      {"A.ARE", "one"}, {"A.ARE", "one!"}, {"B.GAM", "two"}, {"B.GAM", "two!"}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(buf, Sav::str_of_sav(9, {{"A.ARE", "one!!"}, {"B.GAM", "two!!"}}));

  // No patches: every member recompressed at the level.
  std::string plain = build_sav(two);
  Sav_patch::entry(c, plain, *edit(0, "0"));
  EXPECT_EQ(plain, Sav::str_of_sav(0, Sav::sav_of_str(build_sav(two))));
}

TEST_F(EditSav, FailureLeavesTheBufferAlone) {
  const std::string before = build_sav(three);
  std::string buf = before;
  // AR0100.ARE is patched before E throws, so the caller's buffer may be replaced only once every
  // member has succeeded.
  EXPECT_EQ(failure_of([&] { Sav_patch::entry(c, buf, *edit(1)); }), "Failure(\"no\")");
  EXPECT_EQ(buf, before);
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
