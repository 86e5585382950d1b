#include <gtest/gtest.h>

#include <string>

#include "core/exn.hpp"
#include "dialogue/parsewrappers.hpp"

namespace {

Dparser::tra_list sample() {
  Dparser::tra_list l;
  l.emplace_back(1, Dc::Local_String{Dc::lse{"one", "S1", "one", ""}});
  l.emplace_back(-7, Dc::Local_String{Dc::lse{"", "", std::string("f\0m", 3), "FS"}});
  return l;
}

TEST(Trb, RoundTrip) {
  EXPECT_EQ(Parsewrappers::read_trb("x.trb", Parsewrappers::trb_bytes(sample())), sample());
  EXPECT_EQ(Parsewrappers::read_trb("x.trb", Parsewrappers::trb_bytes({})), Dparser::tra_list{});
  Dparser::tra_list not_local{{3, Dc::TLK_Index{5}}};
  EXPECT_THROW(Parsewrappers::trb_bytes(not_local), Failure);
}

TEST(Trb, DamagedFilesNameThemselves) {
  const std::string good = Parsewrappers::trb_bytes(sample());
  std::string long_text = good;  // the first text's length runs past the end
  long_text[16] = '\x7f';
  struct Case {
    std::string bytes, problem;
  } cases[] = {
      {"TRA V1.0", "not a binary translation file"},
      {"TRB V1.0\x01", "entry count cut short"},
      {good.substr(0, 8) + std::string("\xff\xff\xff\x7f", 4), "entries do not fit"},
      {good.substr(0, good.size() - 1), "text of entry 1 runs past the end"},
      {good.substr(0, 54), "entry 1 cut short"},
      {good + "x", "bytes after the last entry"},
      {long_text, "text of entry 0 runs past the end"},
  };
  for (const auto& c : cases) {
    try {
      (void)Parsewrappers::read_trb("bad.trb", c.bytes);
      ADD_FAILURE() << c.problem;
    } catch (const Failure& f) {
      const std::string m = f.what();
      EXPECT_NE(m.find("TRB [bad.trb]: "), std::string::npos) << m;
      EXPECT_NE(m.find(c.problem), std::string::npos) << m;
    }
  }
}

}  // namespace
