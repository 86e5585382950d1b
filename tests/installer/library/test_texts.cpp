// The built-in library: the twelve texts are served by name, in library
// order, and each parses as the kind of file its name says.
#include <gtest/gtest.h>

#include "core/context.hpp"
#include "core/names.hpp"
#include "installer/library/tph.hpp"
#include "support/value_env.hpp"
#include "tplang/tparser.hpp"

namespace {

TEST(LibraryTexts, TwelveInLibraryOrderNineAutomatic) {
  const auto& t = Tph::texts();
  ASSERT_EQ(t.size(), 12u);
  EXPECT_EQ(t.front().first, "add_spell.tpa");
  EXPECT_EQ(t[3].first, "kx_are_struct.tpa");
  EXPECT_EQ(t.back().first, "qv#tob_hacks.tpa");
  // The automatic ones are the last nine, in the same order.
  const auto& a = Tph::auto_names();
  ASSERT_EQ(a.size(), 9u);
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(a[i], t[3 + i].first);
}

TEST(LibraryTexts, EachParses) {
  Fixture::Value_env env;
  for (const auto& [name, text] : Tph::texts()) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(text.empty());
    const Util::Source src = Util::Named_text{name, text};
    if (Names::check_suffix(name, ".tpp"))
      EXPECT_FALSE(Tparser::parse_tpp_file(src).empty());
    else
      EXPECT_FALSE(Tparser::parse_tpa_file(src).empty());
  }
}

TEST(LibraryTexts, ServedAsInlinedFilesAndSurviveAClear) {
  Fixture::Value_env env;
  Tph::entry();
  Util::clear_inlined();
  for (const auto& [name, text] : Tph::texts()) {
    const std::string* found = Util::find_inlined(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(*found, text);
  }
  Util::set_builtin_inlined({});
  Util::clear_inlined();
}

}  // namespace
