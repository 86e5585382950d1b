/*
 * Checks how talk tables are read, written, merged, searched and printed. File tests build bytes
 * with the Fixture helpers or save_tlk, put them in the fixture's folder and load them back, often
 * running one input through three readers that must agree on entries, console text and errors.
 * Merge tests compare the result with a table assembled entry by entry, through both marshal_tlk
 * and ==. Util::state, Tlk::settings and the captured standard output are shared by the process,
 * so tests that change them put them back, and a capture must be open before the call whose output
 * is compared.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/case_ins.hpp"
#include "core/exn.hpp"
#include "core/util.hpp"
#include "gamedata/tlk.hpp"
#include "support/key_builder.hpp"
#include "support/tlk_builder.hpp"
#include "support/console_capture.hpp"

namespace {

using Fixture::Tlk_spec;
using Tlk::tlk_entry;

// Gives each test a fresh Util::state and its own folder. googletest builds a new fixture object
// per test, so files from one test do not disturb another's count of directory entries.
struct TlkFiles : ::testing::Test {
  void SetUp() override {
    // Moving leaves the global in an unspecified state, so the next line must assign a newly built
    // one before any test code runs.
    saved = std::move(Util::state);
    Util::state = Util::State{};
  }
  void TearDown() override { Util::state = std::move(saved); }
  // Returns the full path, which tests keep because the readers print it in their messages.
  // Writing the same name again reuses the same path, as the loops over damaged files do.
  std::string write(const std::string& name, const std::string& bytes) {
    std::string p = dir / name;
    Fixture::write_file(p, bytes);
    return p;
  }
  Util::State saved;
  Fixture::Temp_dir dir;
};

using Reader = Tlk::tlk_table (*)(const std::string&);
// The readers share one signature, so a test can loop over them with a single expectation. The
// name is streamed into failures to tell which reader differed.
const std::pair<const char*, Reader> readers[] = {
    {"load_tlk", Tlk::load_tlk},
    {"fast", Tlk::load_small_fast_tlk},
    {"slow", Tlk::load_big_slow_tlk},
};

TEST_F(TlkFiles, SaveAndLoadRoundTrip) {
  // The values sit at limits: a sound longer than 8 bytes, a negative volume, the largest 32-bit
  // signed number, flags of 0xFFFF and a text longer than 65535 bytes. The explicit length 20
  // keeps the text after the embedded NUL, which a plain literal would lose. "after" comes last to
  // show that an entry behind the very large text is still found.
  Tlk::tlk_table t = {
      {1, "HELLO01", 3, 4, "Hello"},
      {5, "", 0, 0, ""},
      {7, "LONGSOUND12", -1, 2147483647, std::string("nul\0inside\r\nand more", 20)},
      {0xFFFF, "S", 0, 0, std::string(70000, 'x')},
      {0, "", 0, 0, std::string((1 << 22) + 5, 'y')},  // larger than the slow reader's window
      {0, "", 0, 0, "after"},
  };
  const std::string p = dir / "dialog.tlk";
  Fixture::capture_stdout();
  Tlk::save_tlk(p, t);
  EXPECT_EQ(Fixture::captured_stdout(), "[" + p + "] created, 6 string entries\n");

  const std::string bytes = Fixture::read_file(p);
  // The length 10 is needed because the literal holds NUL bytes: 8 bytes of signature, then two
  // zero bytes.
  EXPECT_EQ(bytes.substr(0, 10), std::string("TLK V1  \0\0", 10));
  Tlk::tlk_table expect = t;
  expect[2].sound = "LONGSOUN";  // cut to 8 bytes
  for (const auto& [name, read] : readers) {
    Fixture::capture_stdout();
    EXPECT_EQ(read(p), expect) << name;
    EXPECT_EQ(Fixture::captured_stdout(), "[" + p + "] 6 string entries\n") << name;
  }
  // Nothing but the table is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Uses three spellings of one name. On a case-sensitive file system a plain create would leave two
// files, so the count of one shows that the old spelling was replaced, and the load shows that
// lookup ignores case too.
TEST_F(TlkFiles, SaveReplacesFileOfAnyCase) {
  const std::string p = write("Dialog.TLK", Fixture::build_tlk(Fixture::tlk_of_texts({"old"})));
  Fixture::capture_stdout();
  Tlk::save_tlk(dir / "DIALOG.tlk", {{0, "", 0, 0, "new"}});
  Fixture::captured_stdout();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  Fixture::capture_stdout();
  EXPECT_EQ(Tlk::load_tlk(dir / "dialog.TLK").at(0).text, "new");
  Fixture::captured_stdout();
  (void)p;
}

TEST_F(TlkFiles, SaveIntoAnOpenOutput) {
  const Tlk::tlk_table t = {{1, "SND", 0, 0, "one"}, {0, "", 0, 0, "two"}};
  const std::string p = dir / "out.tlk";
  Case_ins::Atomic_out out(p);
  Fixture::capture_stdout();
  // The first argument only supplies the name in the message; the bytes go to the output already
  // open on p.
  Tlk::save_tlk("name.tlk", t, out);
  EXPECT_EQ(Fixture::captured_stdout(), "[name.tlk] created, 2 string entries\n");
  // Read while out is still in scope, so the content must be complete at p once save_tlk returns,
  // without waiting for the destructor.
  EXPECT_EQ(Fixture::read_file(p), Tlk::marshal_tlk(p, t));
}

TEST_F(TlkFiles, EmptyTableGetsDefaultEntry) {
  const std::string p = write("empty.tlk", Fixture::build_tlk(Tlk_spec{}));
  // With no entries and no texts only the 18-byte header remains, the base for the offsets in the
  // other file tests.
  ASSERT_EQ(Fixture::read_file(p).size(), 18u);
  for (const auto& [name, read] : readers) {
    Fixture::capture_stdout();
    Tlk::tlk_table t = read(p);
    // The count printed is the one in the file, 0; the default entry is added afterwards and gets
    // its own line.
    EXPECT_EQ(Fixture::captured_stdout(),
              "[" + p + "] 0 string entries\n[" + p + "] creating default entry #0\n");
    EXPECT_EQ(t, (Tlk::tlk_table{{0, "", 0, 0, "<NO TEXT>"}})) << name;
  }
}

// In the messages 96 is where the texts start: 18 header bytes plus 3 entries of 26. For entry 1,
// 96 + 4294967295 kept in 32 bits would wrap to 95 and look like a place inside the file, so the
// sum must be made in a wider type. Entry 2 has the same offset but length 0, and so must produce
// no error line.
TEST_F(TlkFiles, TextsOutsideTheFileAreEmptied) {
  Tlk_spec s = Fixture::tlk_of_texts({"abc", "def", "ghi"});
  s.entries[0].offset = 1000;          // outside: reported, emptied
  s.entries[1].offset = 0xFFFFFFFFu;   // does not wrap around
  s.entries[2].offset = 0xFFFFFFFFu;   // length 0: empty whatever the offset
  s.entries[2].length = 0;
  const std::string p = write("bad.tlk", Fixture::build_tlk(s));
  const int64_t size = static_cast<int64_t>(Fixture::read_file(p).size());
  for (const auto& [name, read] : readers) {
    Fixture::capture_stdout();
    Tlk::tlk_table t = read(p);
    EXPECT_EQ(Fixture::captured_stdout(),
              fmt::sprintf("[%s] error with string entry 0: 96 + 1000 3 %d\n"
                           "[%s] error with string entry 1: 96 + 4294967295 3 %d\n"
                           "[%s] 3 string entries\n",
                           p, size, p, size, p))
        << name;
    ASSERT_EQ(t.size(), 3u);
    for (size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i].text, "") << name;
    // A bad text range costs the entry only its text; the flags set by tlk_of_texts survive.
    EXPECT_EQ(t[0].flags, 1);
  }
}

// A table read from a file decodes its entries when used: whatever is
// touched, copied, appended or merged, it reads and writes as the file says.
TEST_F(TlkFiles, TablesReadFromAFileActAsTheirEntries) {
  std::vector<std::string> texts;
  for (int i = 0; i < 600; ++i) texts.push_back("text " + std::to_string(i));
  Tlk_spec s = Fixture::tlk_of_texts(texts);
  s.entries[3].sound = std::string("AB\0XYZ", 6);  // bytes after the NUL are not part of the name
  s.entries[3].volume = -2;
  s.entries[513].offset = 1u << 30;  // outside the file: no text
  const std::string p = write("big.tlk", Fixture::build_tlk(s));
  Fixture::capture_stdout();
  // This table is the reference for the rest of the test. The one from load_tlk must match it in
  // bytes and in entries at each stage of use.
  const Tlk::tlk_table eager = Tlk::load_big_slow_tlk(p);
  const Tlk::tlk_table lazy = Tlk::load_tlk(p);
  Fixture::captured_stdout();
  EXPECT_EQ(eager[3], (tlk_entry{1, "AB", -2, 0, "text 3"}));
  EXPECT_EQ(eager[513].text, "");
  const std::string bytes = Tlk::marshal_tlk(p, eager);
  // Must stay ahead of any indexing of lazy, or the undecoded state would no longer be what is
  // tested.
  EXPECT_EQ(Tlk::marshal_tlk(p, lazy), bytes);  // nothing decoded yet

  // The copy is changed at one entry and read at a distant one. The source must keep "text 5", so
  // the two tables may not share a changed entry.
  Tlk::tlk_table copy = lazy;
  copy[5].text = "changed";
  EXPECT_EQ(lazy[5].text, "text 5");
  EXPECT_EQ(copy[300].text, "text 300");
  EXPECT_EQ(Tlk::marshal_tlk(p, lazy), bytes);  // partly decoded
  EXPECT_EQ(lazy, eager);
  copy.push_back({0, "", 0, 0, "new"});
  ASSERT_EQ(copy.size(), 601u);
  EXPECT_EQ(copy[599].text, "text 599");
  EXPECT_EQ(copy[600].text, "new");
  // Valid indexes run from 0 to 600 after the append, so 601 is the first one at() must refuse.
  EXPECT_THROW(copy.at(601), Invalid_argument);

  // Merging: the first entries come from the merged table, as many as both
  // hold; the rest stay.
  Tlk::tlk_table small = {{0, "", 0, 0, "m0"}, {0, "", 0, 0, "m1"}};
  Tlk::tlk_table t = lazy;
  t.merge(std::move(small));
  ASSERT_EQ(t.size(), 600u);
  EXPECT_EQ(t[1].text, "m1");
  EXPECT_EQ(t[2].text, "text 2");
  EXPECT_EQ(t[599].text, "text 599");
  Tlk::tlk_table few = {{0, "", 0, 0, "f0"}, {0, "", 0, 0, "f1"}, {0, "", 0, 0, "f2"}};
  // merge takes an rvalue, so a temporary copy is passed and lazy stays usable below. The base
  // decides the size: 3 entries merged with 600 remain 3.
  few.merge(Tlk::tlk_table(lazy));
  EXPECT_EQ(few, (Tlk::tlk_table{eager[0], eager[1], eager[2]}));
  // The append must land at index 3, directly after the kept entries, not behind the 597 that the
  // merge left out.
  few.push_back({0, "", 0, 0, "after"});
  EXPECT_EQ(few.size(), 4u);
  EXPECT_EQ(few[3].text, "after");
  // Compares a table sized in one step with one filled by push_back. A default entry must marshal
  // the same either way, and the sized table must then accept a merge that replaces all 600
  // places.
  Tlk::tlk_table whole = Tlk::tlk_table(600), pushed;
  for (int i = 0; i < 600; ++i) pushed.push_back({});
  EXPECT_EQ(Tlk::marshal_tlk(p, whole), Tlk::marshal_tlk(p, pushed));  // default entries, never touched
  whole.merge(Tlk::tlk_table(lazy));
  EXPECT_EQ(Tlk::marshal_tlk(p, whole), bytes);
}

// Merging tables read from files keeps each file's entries at their places,
// also where the merged table ends inside a block, where blocks were decoded
// or changed before, and over several merges.
TEST_F(TlkFiles, MergingTablesReadFromFiles) {
  // Each text names its table and index, such as "b150", so a misplaced entry shows where it came
  // from.
  auto texts = [](const std::string& tag, int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(tag + std::to_string(i));
    return v;
  };
  // One capture spans the whole test because each load prints a line; the text is dropped at the
  // end.
  Fixture::capture_stdout();
  auto table = [&](const std::string& tag, int n) {
    return Tlk::load_tlk(write(tag + ".tlk", Fixture::build_tlk(Fixture::tlk_of_texts(texts(tag, n)))));
  };
  // The entries a merge gives, worked out one by one.
  auto merged = [](const Tlk::tlk_table& base, const Tlk::tlk_table& over) {
    // Built with push_back and indexing only, so the expected table does not depend on merge. Its
    // size is that of base, even when over is longer.
    Tlk::tlk_table r;
    for (size_t i = 0; i < base.size(); ++i) r.push_back(i < over.size() ? over[i] : base[i]);
    return r;
  };
  struct Case {
    const char* name;
    int base, over, touch;  // touch: an entry of the base changed before the merge, -1 none
  };
  const Case cases[] = {
      {"ends inside a block", 1000, 300, -1},
      {"both end inside one block", 200, 100, -1},
      {"both end inside one block, decoded", 200, 100, 150},
      {"ends at a block's end", 1000, 512, -1},
      {"shared block decoded", 1000, 300, 301},
      {"later block decoded", 1000, 300, 900},
      {"merged table larger", 300, 1000, 100},
      {"same size", 600, 600, 599},
  };
  for (const Case& c : cases) {
    Tlk::tlk_table base = table("b", c.base), over = table("o", c.over);
    // The position decides whether the change survives: entry 150 lies past a merged table of 100
    // and stays, while entry 100 under a merged table of 1000 is replaced by "o100".
    if (c.touch >= 0) base[size_t(c.touch)].text = "changed";
    // Has to be computed before the merge, which overwrites the front of base.
    const Tlk::tlk_table want = merged(base, over);
    base.merge(Tlk::tlk_table(over));
    EXPECT_EQ(Tlk::marshal_tlk("t", base), Tlk::marshal_tlk("t", want)) << c.name;
    EXPECT_EQ(base, want) << c.name;
  }
  // Three files, the middle one the longest; then strings added after them.
  Tlk::tlk_table t = table("x", 700);
  Tlk::tlk_table want = t;
  for (auto [tag, n] : {std::pair{"y", 1000}, std::pair{"z", 260}}) {
    Tlk::tlk_table m = table(tag, n);
    // Reads m before the next line moves it away.
    want = merged(want, m);
    t.merge(std::move(m));
  }
  t.push_back({0, "", 0, 0, "new"});
  want.push_back({0, "", 0, 0, "new"});
  ASSERT_EQ(t.size(), 701u);
  // The 1000 "y" entries cover all 700 places, then the 260 "z" entries cover 0 to 259. The border
  // between files therefore lies between 259 and 260, and no "x" text is left.
  EXPECT_EQ(t[259].text, "z259");
  EXPECT_EQ(t[260].text, "y260");
  EXPECT_EQ(Tlk::marshal_tlk("t", t), Tlk::marshal_tlk("t", want));
  Fixture::captured_stdout();
}

TEST_F(TlkFiles, DamagedFilesFailNamingTheFile) {
  const std::string good = Fixture::build_tlk(Fixture::tlk_of_texts({"abc", "def"}));
  Tlk_spec many = Fixture::tlk_of_texts({"abc"});
  many.count = 0xFFFFFFFFu;
  // One real entry with a count of 2: the file has 18 + 26 + 3 = 47 bytes, but two entries would
  // need 70 before any text.
  Tlk_spec two = Fixture::tlk_of_texts({"abc"});
  two.count = 2;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"header cut", good.substr(0, 12)},
      {"header cut before the data offset", good.substr(0, 17)},
      {"entry table cut", good.substr(0, 18 + 26 + 10)},
      {"count beyond the file", Fixture::build_tlk(two)},
      {"huge count", Fixture::build_tlk(many)},
  };
  for (const auto& c : cases) {
    const std::string p = write("damaged.tlk", c.bytes);
    for (const auto& [name, read] : readers) {
      Fixture::capture_stdout();
      try {
        read(p);
        ADD_FAILURE() << c.what << " (" << name << ") loaded";
      } catch (const Failure& e) {
        // rfind with position 0 tests for a prefix, so the detail after "truncated: " may differ
        // between readers and cases.
        EXPECT_EQ(e.message().rfind("TLK [" + p + "]: truncated: ", 0), 0u) << e.message();
      }
      EXPECT_EQ(Fixture::captured_stdout(), "ERROR unmarshaling TLK file [" + p + "]")
          << c.what << " " << name;
    }
  }
}

TEST_F(TlkFiles, NotTalkTables) {
  Tlk_spec wrong = Fixture::tlk_of_texts({"abc"});
  wrong.signature = "TLK V2  ";
  struct Case {
    std::string bytes;
    const char* message;
  };
  // Length is judged before the signature: 7 bytes are too small, while the 9 bytes of "TLK V1 xx"
  // reach the signature check and fail on the eighth byte. A correct signature with too little
  // behind it is instead reported as truncated.
  const Case cases[] = {
      {"TLK V1 ", "not a valid TLK file (too small)"},
      {"", "not a valid TLK file (too small)"},
      {Fixture::build_tlk(wrong), "not a valid TLK file (wrong sig)"},
      {"TLK V1 xx", "not a valid TLK file (wrong sig)"},
  };
  for (const auto& c : cases) {
    const std::string p = write("x.tlk", c.bytes);
    for (const auto& [name, read] : readers) {
      try {
        read(p);
        ADD_FAILURE() << name;
      } catch (const Failure& e) {
        EXPECT_EQ(e.message(), c.message) << name;
      }
    }
  }
  // A missing file raises Sys_error, not the Failure used for bad content.
  for (const auto& [name, read] : readers) EXPECT_THROW(read(dir / "missing.tlk"), Sys_error) << name;
}

TEST(Tlk, LocalStringsToEntries) {
  struct Case {
    bool bg2;
    Tlk::lse s;
    uint16_t male_flags, female_flags;
  };
  // A side with neither text nor sound gets flags 0, sound alone gives 2, and any text gives 3, or
  // 7 when text_flags_bg2 is set. Each side is judged on its own, so case four has 2 for the male
  // and 7 for the female entry.
  const Case cases[] = {
      {false, {"Hi", "", "", ""}, 3, 0},
      {true, {"Hi", "", "", ""}, 7, 0},
      {false, {"Hi", "SND", "Hey", "SNDF"}, 3, 3},
      {true, {"", "SND", "Hey", ""}, 2, 7},
      {true, {"", "", "", "SNDF"}, 0, 2},
  };
  // The setting is global and this test has no fixture, so it is saved and restored by hand. The
  // EXPECT checks do not leave the function, so a mismatch still reaches the restore.
  const bool saved = Tlk::settings.text_flags_bg2;
  for (const auto& c : cases) {
    Tlk::settings.text_flags_bg2 = c.bg2;
    auto [m, f] = Tlk::lse_to_tlk_string(c.s);
    EXPECT_EQ(m, (tlk_entry{c.male_flags, c.s.male_sound, 0, 0, c.s.male_text}));
    EXPECT_EQ(f, (tlk_entry{c.female_flags, c.s.female_sound, 0, 0, c.s.female_text}));
  }
  Tlk::settings.text_flags_bg2 = saved;
}

TEST(Tlk, FindString) {
  Tlk::tlk_table dialog(30), dialogf(30);
  for (int i = 0; i < 30; ++i) dialog[i].text = dialogf[i].text = "t" + std::to_string(i);
  // Three references match on the male side; changing the female text of 25 below leaves only 10
  // and 20 matching on both.
  for (int r : {10, 20, 25}) {
    dialog[r] = {3, "SND", 0, 0, "Same"};
    dialogf[r] = {3, "", 0, 0, "Same"};
  }
  dialogf[25].text = "Other";
  Tlk::text_table search;
  // Filled in ascending order, so the list for "Same" is 10, 20, 25.
  for (int i = 0; i < 30; ++i) search[dialog[i].text].push_back(i);

  const Tlk::lse s{"Same", "SND", "Same", ""};
  // The plain search yields the lowest match, the fast one the match nearest the end of its list:
  // 25 fails on the female text, so 20 is returned. Callers can thus get different references for
  // the same string.
  EXPECT_EQ(Tlk::find_string(s, dialog, &dialogf), 10);
  EXPECT_EQ(Tlk::find_string_fast(s, dialog, &dialogf, search), 20);
  EXPECT_EQ(Tlk::find_string_fast(s, dialog, search, &dialogf), 20);
  // Without a female table the female side is not compared.
  EXPECT_EQ(Tlk::find_string_fast(s, dialog, nullptr, search), 25);
  EXPECT_EQ(Tlk::find_string(s, dialog, nullptr), 10);

  // The misses differ in one point each: the male sound, the female sound, and a text that has no
  // list in search at all.
  for (const Tlk::lse& miss : {Tlk::lse{"Same", "", "Same", ""}, Tlk::lse{"Same", "SND", "Same", "X"},
                               Tlk::lse{"absent", "", "absent", ""}}) {
    EXPECT_THROW(Tlk::find_string(miss, dialog, &dialogf), Not_found);
    EXPECT_THROW(Tlk::find_string_fast(miss, dialog, &dialogf, search), Not_found);
    EXPECT_EQ(Tlk::find_string_fast_opt(miss, dialog, &dialogf, search), std::nullopt);
  }
  EXPECT_EQ(Tlk::find_string_fast_opt(s, dialog, &dialogf, search), 20);
  // A stale reference in the text table is passed over.
  search["Same"].push_back(99);
  EXPECT_EQ(Tlk::find_string_fast(s, dialog, &dialogf, search), 20);
}

TEST(Tlk, Quoting) {
  // Delimiters are tried in the order ~, double quote, %, then five tildes, and the first one that
  // does not clash with the text is used. An empty text still gets its pair of quotes.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "~plain~"},
      {"a~b", "\"a~b\""},
      {"a~b\"c", "%a~b\"c%"},
      {"~\"%", "~~~~~~\"%~~~~~"},
      {"", "~~"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Tlk::lurmo_quotify(in), out);
  try {
    // Holds every delimiter, including a run of five tildes, so no quoting is left and the call
    // must fail.
    Tlk::lurmo_quotify("\"%~~~~~");
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "cannot put Lurmo quotes around \"%~~~~~");
  }
}

TEST(Tlk, PrettyPrint) {
  const Tlk::tlk_table t = {{0, "HELLO01", 0, 0, "Hello"}, {0, "", 0, 0, "two\r\n\r\nlines\n"}};
  EXPECT_EQ(Tlk::pretty_print(t, 0), "~Hello~ [HELLO01]");
  EXPECT_EQ(Tlk::pretty_print(t, 1), "~two\r\n\r\nlines\n~");
  // Line breaks are removed without a space in their place, so "two" and "lines" run together.
  EXPECT_EQ(Tlk::one_line_pretty_print(t, 1), "~twolines~");
  EXPECT_EQ(Tlk::pretty_print_q(t, 0, false, false), "Hello");
  EXPECT_EQ(Tlk::pretty_print_q(t, 0, true, true), "HELLO01");
  // The indexes -1 and 2 lie just outside a table of two entries; printing returns a message in
  // place of throwing.
  EXPECT_EQ(Tlk::pretty_print(t, -1), "<Invalid Strref -1>");
  EXPECT_EQ(Tlk::pretty_print(t, 2), "<Invalid Strref 2>");
  EXPECT_EQ(Tlk::pretty_print_opt(&t, 0), "~Hello~ [HELLO01]");
  EXPECT_EQ(Tlk::pretty_print_opt(nullptr, 0), "");
  // The limit counts the text without its quotes, and the dots count towards it: 5 fits "Hello"
  // whole, while 4 leaves one letter plus three dots.
  EXPECT_EQ(Tlk::short_print(t[0], 5), "~Hello~");
  EXPECT_EQ(Tlk::short_print(t[0], 4), "~H...~");
}

}  // namespace
