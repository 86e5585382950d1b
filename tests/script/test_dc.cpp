/*
 * Checks how string references become indices of the game's string table. A reference is an index,
 * a literal text or the number of a translation, which may itself lead to another reference.
 * Literals missing from the table are queued in Dc::state.pending and numbered from next_index,
 * and translations are looked up in the current table of a stack. All of this is shared module
 * state, so the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/modder.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "support/console_capture.hpp"
#include "script/dc.hpp"

namespace {

using Dc::Local_String;
using Dc::TLK_Index;
using Dc::Trans_String;
using Dc::tlk_string;

Tlk::tlk_entry entry(std::string text) {
  Tlk::tlk_entry e;
  e.flags = 1;
  e.text = std::move(text);
  return e;
}

// A game whose dialog.tlk holds "zero", "one", "two", with the module
// state of Dc, Var, Modder and Util fresh for every test.
struct DcTest : ::testing::Test {
  void SetUp() override {
    saved_util = std::move(Util::state);
    Util::state = Util::State{};
    saved_modder = Modder::state;
    Modder::state = Modder::State{};
    Dc::reset();
    g.dialog = {entry("zero"), entry("one"), entry("two")};
    // The search data is built from the table, so the entries must be in place first. The next
    // free index is then 3, the size of the table, so a new string cannot take the number of an
    // old one.
    Load::create_dialog_search(g);
    Dc::state.next_index = 3;
  }
  void TearDown() override {
    Dc::reset();
    Modder::state = saved_modder;
    Util::state = std::move(saved_util);
  }

  // std::get throws when the result is not an index, so an unresolved reference cannot pass as a
  // number.
  int32_t resolve(const tlk_string& s) { return std::get<TLK_Index>(Dc::resolve_tlk_string(g, s)).index; }
  std::string out(const std::function<void()>& f) {
    Fixture::capture_stdout();
    try {
      f();
    } catch (...) {
      // Ends the capture before the exception goes on; otherwise it would still be active when the
      // next one starts.
      Fixture::captured_stdout();
      throw;
    }
    return Fixture::captured_stdout();
  }

  Load::game g;
  Util::State saved_util;
  Modder::State saved_modder;
};

TEST_F(DcTest, LiteralsResolveToTheTableOrOneNewPendingString) {
  EXPECT_EQ(resolve(Dc::local_string("one")), 1);
  EXPECT_EQ(resolve(TLK_Index{77}), 77);  // no range test
  EXPECT_EQ(resolve(Dc::local_string("new")), 3);
  EXPECT_EQ(resolve(Dc::local_string("new")), 3);
  EXPECT_EQ(resolve(Dc::local_string("newer")), 4);
  ASSERT_EQ(Dc::state.pending.size(), 2u);
  EXPECT_EQ(Dc::state.pending[0].male_text, "new");
  // The same strings are kept twice: pending holds them in order of arrival, pending_text finds
  // them by index. Both have to stay in step.
  EXPECT_EQ(Dc::state.pending_text.at(4).male_text, "newer");
  // Not pending, not in the table and not to be added.
  EXPECT_THROW(Dc::resolve_tlk_string_internal(false, true, g, Dc::local_string("none")), Not_found);
  EXPECT_EQ(std::get<TLK_Index>(Dc::resolve_tlk_string_internal(false, true, g, Dc::local_string("new"))).index, 3);
  // A sound makes it another string.
  EXPECT_EQ(resolve(Local_String{{"one", "SND", "one", ""}}), 5);
}

TEST_F(DcTest, LiteralsAreSubstitutedBeforeTheLookup) {
  Var::set_string("WHO", "one");
  // The text looked up is one, not %WHO%, so the result is the table index 1 and nothing is
  // queued.
  EXPECT_EQ(resolve(Dc::local_string("%WHO%")), 1);
  Var::set_string("WHO", "zero");
}

TEST_F(DcTest, CopiedTablesHideAndPopUncovers) {
  Dc::add_trans_strings({{10, Dc::local_string("zero")}, {11, TLK_Index{2}}});
  // The copy starts with the entries of the table below. Redefining 10 changes only the copy, 11
  // is still seen through it, and the pop brings the old 10 back.
  Dc::push_copy_trans();
  Dc::add_trans_strings({{10, Dc::local_string("one")}});
  EXPECT_EQ(resolve(Trans_String{10}), 1);
  EXPECT_EQ(resolve(Trans_String{11}), 2);
  Dc::pop_trans();
  EXPECT_EQ(resolve(Trans_String{10}), 0);
  // A table pushed without copying starts empty, so 10 is unknown until it is popped.
  Dc::push_trans();
  EXPECT_THROW(out([&] { resolve(Trans_String{10}); }), Not_found);
  Dc::pop_trans();
  // Removes the bottom table too. Only the pop after it finds an empty stack and fails.
  Dc::pop_trans();
  EXPECT_THROW(Dc::pop_trans(), Failure);
}

TEST_F(DcTest, AMissingTranslationIsReported) {
  Fixture::capture_stdout();
  EXPECT_THROW(resolve(Trans_String{5}), Not_found);
  EXPECT_EQ(Fixture::captured_stdout(), "ERROR: No translation provided for @5\n");
  Fixture::capture_stdout();
  // The safe form does not throw. It returns a substitute text with the number, prints that it
  // goes on, and marks the component as having warnings.
  EXPECT_EQ(Dc::single_string_of_tlk_string_safe(g, Trans_String{5}), "UNDEFINED STRING:   @5");
  EXPECT_EQ(Fixture::captured_stdout(),
            "ERROR: No translation provided for @5\nContinuing despite error.\n");
  EXPECT_TRUE(Util::state.component_warnings);
}

TEST_F(DcTest, SetupTraSettingDecidesWhatAnInnerTableSees) {
  Dc::add_trans_strings({{7, Dc::local_string("two")}});
  Modder::set_modder({{"SETUP_TRA", "WARN", 10}});
  // Entries copied this way remember that they come from the outer table. With WARN, @7 still
  // resolves but prints a warning; with FAIL, below, it counts as missing.
  Dc::push_copy_trans_modder();
  std::string s = out([&] { EXPECT_EQ(resolve(Trans_String{7}), 2); });
  EXPECT_EQ(s, "WARNING: @7 taken from setup.tra.\n");
  EXPECT_TRUE(Util::state.component_warnings);
  Dc::pop_trans();
  Modder::set_modder({{"SETUP_TRA", "FAIL", 10}});
  Dc::push_copy_trans_modder();
  EXPECT_THROW(out([&] { resolve(Trans_String{7}); }), Not_found);
  Dc::pop_trans();
}

TEST_F(DcTest, AVariableNamesTheTranslationNumber) {
  Dc::add_trans_strings({{12, TLK_Index{1}}});
  Var::set_int32("twelve", 12);
  // The name is replaced by the variable's value, 12, and the lookup then goes on as for a number.
  EXPECT_EQ(resolve(Trans_String{std::string("twelve")}), resolve(Trans_String{12}));
  EXPECT_EQ(Dc::single_string_of_tlk_string(g, Trans_String{std::string("twelve")}), "one");
}

TEST_F(DcTest, CircularTranslationsAreAnError) {
  // Covers a loop of two, an entry that names itself, and 4, which enters the loop at 1 without
  // being part of it. A test for coming back to the starting number alone would miss the last.
  Dc::add_trans_strings({{1, Trans_String{2}}, {2, Trans_String{1}}, {3, Trans_String{3}}, {4, Trans_String{1}}});
  for (int32_t n : {1, 3, 4}) {
    SCOPED_TRACE(n);
    try {
      resolve(Trans_String{n});
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      // rfind with position 0 matches only at the start of the message, so the rest of it may
      // vary.
      EXPECT_EQ(f.message().rfind("circular translation reference", 0), 0u) << f.message();
    }
    EXPECT_THROW(Dc::single_string_of_tlk_string(g, Trans_String{n}), Failure);
    EXPECT_THROW(Dc::set_string(g, 0, Trans_String{n}, true), Failure);
  }
}

TEST_F(DcTest, TextOfAReference) {
  Dc::add_trans_strings({{1, Dc::local_string("lit")}});
  EXPECT_EQ(Dc::single_string_of_tlk_string(g, TLK_Index{2}), "two");
  // An index outside the table gives a marker text and no exception.
  EXPECT_EQ(Dc::single_string_of_tlk_string(g, TLK_Index{42}), "<Invalid Strref 42>");
  EXPECT_EQ(Dc::single_string_of_tlk_string(g, Trans_String{1}), "lit");
  EXPECT_EQ(Dc::single_string_of_tlk_string_safe(g, TLK_Index{2}), "~two~");
  resolve(Local_String{{"m", "MS", "f", "FS"}});
  // The first flag chooses the female side and the second the sound instead of the text. Index 3
  // is not in the table, so the entry comes from the pending strings.
  EXPECT_EQ(Dc::pretty_print_no_quote(g.dialog, 3, true, false), "f");
  EXPECT_EQ(Dc::pretty_print_no_quote(g.dialog, 3, false, true), "MS");
  EXPECT_EQ(Dc::pretty_print_no_quote(g.dialog, 1, false, false), "one");
  EXPECT_EQ(Dc::pretty_print_no_quote(g.dialog, 9, false, false), "<Invalid Strref 9>");
}

TEST_F(DcTest, SetStringReplacesTableEntriesAndPendingStrings) {
  Dc::set_string(g, 1, Dc::local_string("uno"), false);
  EXPECT_EQ(g.dialog[1].text, "uno");
  ASSERT_EQ(g.str_sets.size(), 1u);
  // The replaced entry is kept in str_sets, with the newest at the front, so the old text is still
  // available.
  EXPECT_EQ(g.str_sets.front().male.text, "one");
  EXPECT_TRUE(g.dialog_modified);

  EXPECT_EQ(resolve(Dc::local_string("queued")), 3);
  // Index 3 is pending, so the queued string is changed in both containers and the table keeps its
  // three entries.
  Dc::set_string(g, 3, TLK_Index{2}, true);
  EXPECT_EQ(g.dialog.size(), 3u);
  EXPECT_EQ(Dc::state.pending[0].male_text, "two");
  EXPECT_EQ(Dc::state.pending_text.at(3).female_text, "two");
  // The old text must also leave the lookup of pending strings; if it still led to 3, it would
  // give the text two.
  EXPECT_EQ(resolve(Dc::local_string("queued")), 4);  // no longer pending
  EXPECT_EQ(g.str_sets.front().male.text, "queued");

  // A table index as the new value is refused when the last argument is false, though the call
  // above with true accepts it.
  EXPECT_THROW(Dc::set_string(g, 0, TLK_Index{1}, false), Failure);
  std::string s;
  try {
    s = out([&] { Dc::set_string(g, 9, Dc::local_string("x"), true); });
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "SET_STRING out of range");
  }
  // This form takes no game argument, and the fixture sets none as the one being loaded, so it has
  // to fail.
  EXPECT_THROW(Dc::set_string_while_loading(0, TLK_Index{0}), Failure);
}

TEST_F(DcTest, TestTransPrintsOnlyReferencesIntoTheTable) {
  Dc::add_trans_strings({{20, Dc::local_string("two")}, {21, Dc::local_string("brand new")}, {19, TLK_Index{0}}});
  std::string text;
  Dc::test_trans([&](const std::string& s) { text += s; }, g);
  // The order follows the translation numbers, not the order of adding. @21 is left out because
  // its text is new and has no place in the table.
  EXPECT_EQ(text, "@19 is #0\n@20 is #2\n");
  // Although @21 is not printed, resolving it has still queued its text.
  EXPECT_EQ(Dc::state.pending.size(), 1u);
}

TEST(DcStrings, PlainStringsOfAlterTrans) {
  EXPECT_EQ(Dc::tlk_string_of_string(""), Dc::local_string(""));
  EXPECT_EQ(Dc::tlk_string_of_string("hello"), Dc::local_string("hello"));
  // A leading # makes the text a table index, while a leading @ is refused instead of being taken
  // as a literal.
  EXPECT_EQ(Dc::tlk_string_of_string("#12"), tlk_string(TLK_Index{12}));
  EXPECT_THROW(Dc::tlk_string_of_string("@3"), Failure);
}

}  // namespace
