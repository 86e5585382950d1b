// The format patch kinds written as installer text, through the patch
// interpreter to their entries.
#include <gtest/gtest.h>

#include "core/var.hpp"
#include "installer/formats/mos.hpp"
#include "installer/formats/sav.hpp"
#include "support/are_builder.hpp"
#include "support/patch_env.hpp"
#include "support/sav_builder.hpp"

namespace {

TEST(FormatPatches, ExtendMosEditSavFileAddMapNote) {
  Fixture::Patch_env env;
  const std::string mos = Mos::str_of_mos(Mos::mos_image(100, 50));
  // The mode reaches the patch as ~%side%~, so the variable has to be expanded before the mode is
  // looked up.
  const std::string wide = env.run("SPRINT side ~right~ EXTEND_MOS ~%side%~ 130", mos);
  EXPECT_EQ(Mos::mos_of_str(wide).w, 130);

  const std::string sav = Fixture::build_sav({"SAV V1.0", {{"A.ARE", "one"}, {"B.GAM", "two"}}, ""});
  // The body runs once per member with that member as its buffer, while variables carry over
  // between runs, so seen collects both names. Byte 0x21 is '!', which turns "one" into "!ne".
  const std::string edited = env.run(
      "SPRINT seen ~~ EDIT_SAV_FILE 1 BEGIN SPRINT seen ~%seen%[%SAV_FILE%]~ WRITE_BYTE 0 0x21 END", sav);
  EXPECT_EQ(Var::get_string("%seen%"), "[A.ARE][B.GAM]");
  EXPECT_EQ(Sav::sav_of_str(edited), (Sav::sav_archive{{"A.ARE", "!ne"}, {"B.GAM", "!wo"}}));
  // Each member is three bytes long, so offset 10 is outside it and the attempt must report an
  // error.
  const Fixture::Patch_outcome bad = env.attempt("EDIT_SAV_FILE 1 BEGIN WRITE_BYTE 10 1 END", sav);
  EXPECT_NE(bad.error, "");

  Fixture::Are_spec are;
  are.signature = "AREAV9.1";
  const std::string noted = env.run("ADD_MAP_NOTE (10) (5 * 4) ~blue~ #42", Fixture::build_are(are));
  EXPECT_EQ(Fixture::read_are(noted).notes, (std::vector<Fixture::Are_note>{{10, 20, 42, 5}}));
}

}  // namespace
