// The name helpers: folder, stem and extension of a file or resource name.
#include <gtest/gtest.h>

#include "core/case_ins.hpp"
#include "core/exn.hpp"
#include "core/names.hpp"

namespace {

TEST(Names, FolderAndBaseName) {
  struct Row { const char* name; const char* base; const char* dir; };
  for (const Row& r : std::initializer_list<Row>{{"a/b/c.txt", "c.txt", "a/b"},
                                                 {"a\\b\\c.txt", "c.txt", "a\\b"},
                                                 {"a/b/", "b", "a"},
                                                 {"a//b", "b", "a"},
                                                 {"c.txt", "c.txt", "."},
                                                 {"/c", "c", "/"},
                                                 {"/", "/", "/"},
                                                 {"", ".", "."}}) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Names::basename(r.name), r.base);
    EXPECT_EQ(Names::dirname(r.name), r.dir);
  }
  EXPECT_EQ(Names::join("game", "data/a.bif"), "game/data/a.bif");
}

// The extension is that of the last component only, whichever separator
// comes before it.
TEST(Names, StemAndExtension) {
  struct Row { const char* name; const char* stem; const char* ext; const char* as_cbf; };
  for (const Row& r : std::initializer_list<Row>{{"a/b.tp2", "a/b", "tp2", "a/b.cbf"},
                                                 {"setup-x.tar.gz", "setup-x.tar", "gz", "setup-x.tar.cbf"},
                                                 {"noext", "noext", "", "noext.cbf"},
                                                 {"dir.d\\file", "dir.d\\file", "", "dir.d\\file.cbf"},
                                                 {"dir.d/file", "dir.d/file", "", "dir.d/file.cbf"},
                                                 {"x.", "x", "", "x.cbf"},
                                                 {".profile", "", "profile", ".cbf"}}) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Names::split(r.name), std::make_pair(std::string(r.stem), std::string(r.ext)));
    EXPECT_EQ(Names::with_extension(r.name, "cbf"), r.as_cbf);
  }
  // chop_extension does not take a leading dot for one.
  EXPECT_EQ(Names::chop_extension("a.b/c.tar.gz"), "a.b/c.tar");
  for (auto n : {"a.b/c", ".profile", "dir\\..x"}) EXPECT_THROW(Names::chop_extension(n), Invalid_argument) << n;
}

// Names are compared upper-cased: a-z and the Latin-1 letters but the
// division sign, nothing else.
TEST(Names, LetterCaseFoldsLatin1Letters) {
  EXPECT_EQ(Case_ins::fold("az\xe0\xf6\xf7\xf8\xfe\xff{"), "AZ\xc0\xd6\xf7\xd8\xde\xff{");
  EXPECT_EQ(Case_ins::fold("\xc0\xde@[`"), "\xc0\xde@[`");
}

TEST(Names, SuffixesAndImplicitNames) {
  EXPECT_TRUE(Names::check_suffix("setup-Mod.TP2", ".tp2"));
  EXPECT_FALSE(Names::check_suffix("tp2", ".tp2"));
  EXPECT_EQ(Names::chop_suffix("mod.TP2", ".tp2"), "mod");
  EXPECT_THROW(Names::chop_suffix("mod.d", ".tp2"), Invalid_argument);
  for (auto n : {"a", "a/b", "..a", ""}) EXPECT_TRUE(Names::is_implicit(n)) << n;
  for (auto n : {"/a", "\\a", "./a", ".\\a", "../a", "..\\a"}) EXPECT_FALSE(Names::is_implicit(n)) << n;
}

// Archive paths from an index: climbing out, absolute or drive names are
// refused on their text; a ".." that comes back down is applied.
TEST(Names, Inside) {
  const std::pair<const char*, const char*> kept[] = {
      {"data\\a.bif", "data/a.bif"}, {"a/../b", "b"}, {"./a", "a"}, {"a//b/..", "a"}, {"..a", "..a"}, {"a/.../b", "a/.../b"}};
  for (const auto& [n, want] : kept) EXPECT_EQ(Names::inside(n), std::optional<std::string>(want)) << n;
  for (auto n : {"", ".", "a/..", "..", "../a", "a\\..\\..\\b", "data/../../x", "/etc/x", "\\x", "C:\\x", "c:x"})
    EXPECT_EQ(Names::inside(n), std::nullopt) << n;
}

}  // namespace
