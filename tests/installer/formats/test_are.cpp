// ADD_MAP_NOTE: the note after the existing ones, the sections behind it
// moved, read back through every offset.
#include <gtest/gtest.h>

#include "core/bytes.hpp"
#include "core/exn.hpp"
#include "core/util.hpp"
#include "installer/formats/are.hpp"
#include "installer/patches/patch_entries.hpp"
#include "support/are_builder.hpp"
#include "support/console_capture.hpp"
#include "support/failure_of.hpp"
#include "support/value_env.hpp"

namespace {

using Fixture::Are_note;
using Fixture::Are_spec;

using Fixture::failure_of;

Are_spec area(const std::string& version, int notes, bool notes_last) {
  Are_spec s;
  s.signature = version;
  // The middle actor has no embedded creature, so the code that moves offsets also meets an entry
  // with nothing to move.
  s.actors = {"CRE embedded one", "", "CRE embedded three"};
  s.variables = {"DOOR_OPEN", "GUARDS"};
  s.explored = "explored bits";
  // Each number depends on i, so that swapped or mixed notes show up: note 1 is {101, 201, 5001,
  // 1}.
  for (int i = 0; i < notes; ++i) s.notes.push_back({100 + i, 200 + i, 5000 + i, i});
  s.notes_last = notes_last;
  return s;
}

TEST(AddMapNote, NotesLastNotLastAndNone) {
  const Are::map_note note{7, 8, 1234, 4};
  for (const char* version : {"AREAV1.0", "AREAV9.1"})
    for (int n : {0, 2})
      for (bool last : {true, false}) {
        // The loops give eight areas: two versions, with no notes or two, and with the notes
        // section last or not.
        const Are_spec before = area(version, n, last);
        const std::string old = Fixture::build_are(before);
        const std::string out = Are::add_map_note(old, note, "x.are");
        Are_spec want = before;
        want.notes.push_back({7, 8, 1234, 4});
        // With no notes before, the section starts at the old end of the file.
        if (n == 0) want.notes_last = true;
        // Comparing whole specs checks the untouched sections too, since read_are finds them again
        // through the offsets in the new file.
        EXPECT_EQ(Fixture::read_are(out), want) << version << " " << n << " " << last;
        // The file grows by exactly one 52-byte note, also when there was no note before.
        EXPECT_EQ(out.size(), old.size() + 52);
        if (n == 0) {
          // The offset of the notes stands 16 bytes further on in AREAV9.1 than in AREAV1.0.
          EXPECT_EQ(Util::u32(out, std::string(version) == "AREAV1.0" ? 0xC4 : 0xD4), old.size());
        }
      }
}

TEST(AddMapNote, Failures) {
  const Are::map_note note{1, 2, 3, 0};
  Are_spec pst = area("AREAV1.0", 0, true);
  pst.pst = true;
  std::string huge = Fixture::build_are(area("AREAV1.0", 1, true));
  // The field after the notes offset holds their count; 0x1000000 is the 16777216 quoted in the
  // expected message.
  Util::put_u32(huge, 0xC8, 0x1000000);
  std::string actors = Fixture::build_are(area("AREAV9.1", 1, true));
  // The area holds three actors, so a count of 900 must be refused before the code walks them.
  Util::put_u16(actors, 0x68, 900);
  struct row {
    std::string bytes, message;
  };
  // Each row gets past the checks that stop the rows before it or breaks another one. The third,
  // for instance, has a known signature but is only 108 bytes long, too short for the header.
  const row rows[] = {
      {"AREAV2.0" + std::string(300, '\0'), "Failure(\"ADD_MAP_NOTE: Unknown area version AREAV2.0\")"},
      {Fixture::build_are(pst),
       "Failure(\"ARE [x.are]: ADD_MAP_NOTE: Planescape: Torment areas (0x214-byte notes) are not supported\")"},
      {std::string("AREAV9.1") + std::string(100, '\0'), "Failure(\"ARE [x.are]: header cut short\")"},
      {huge, "Failure(\"ARE [x.are]: 16777216 map notes at 0x" +
                 fmt::sprintf("%x", Util::u32(huge, 0xC4)) + " run past the end of the file\")"},
      {actors, "Failure(\"ARE [x.are]: 900 actors at 0x12c run past the end of the file\")"},
  };
  for (const auto& r : rows) EXPECT_EQ(failure_of([&] { Are::add_map_note(r.bytes, note, "x.are"); }), r.message);
}

TEST(AddMapNote, PatchMapsColourAndText) {
  Fixture::Value_env env;
  Load::game g;
  Tppatch::context c;
  c.file = "x.are";
  c.game = &g;
  struct row {
    std::string colour;
    int want;
    bool warns;
  };
  // GRAY and an unknown colour both give 0, so only the warning tells them apart. The names are
  // matched without regard to case.
  const row rows[] = {{"red", 4, false}, {"LightGray", 7, false}, {"GRAY", 0, false}, {"pink", 0, true}};
  for (const auto& r : rows) {
    std::string buf = Fixture::build_are(area("AREAV1.0", 1, true));
    Tp::Patch::ADD_MAP_NOTE n{{Tp::get_pe_int("10"), Tp::get_pe_int("20"), Dc::TLK_Index{42}, r.colour}};
    // The flag is shared state that stays set once raised, so it is cleared before each row.
    Util::state.component_warnings = false;
    Fixture::capture_stdout();
    // The patch changes buf in place, and the new note is expected behind the one already there.
    Are_patch::entry(c, buf, *Tp::mk_patch(n));
    const std::string printed = Fixture::captured_stdout();
    EXPECT_EQ(Fixture::read_are(buf).notes.back(), (Are_note{10, 20, 42, r.want})) << r.colour;
    EXPECT_EQ(Util::state.component_warnings, r.warns) << r.colour;
    if (r.warns) {
      EXPECT_EQ(printed, "WARNING: ADD_MAP_NOTE: Unknown flag PINK.  Defaulting to GRAY for flags.\n");
    }
  }
}

}  // namespace
