/*
 * Checks how a resource index is parsed, looked up, listed, edited and written back, mostly on one
 * small index built in memory. Load_key turns bytes into two lists, archives and resources, and
 * find_resource answers from a lookup table that build_resfind makes from the second list. A
 * resource refers to its archive by position, so edits to the archive list must renumber the
 * resources. The removal functions return a new index, and marshal_key or save_key turns an index
 * back into the file layout. Console text is checked by starting a capture before the call that
 * prints.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "gamedata/formats.hpp"
#include "gamedata/key.hpp"
#include "support/key_builder.hpp"
#include "support/log_capture.hpp"
#include "support/console_capture.hpp"

using Fixture::Key_biff;
using Fixture::Key_resource;
using Fixture::Log_capture;

namespace {

namespace T = Formats::Type;
constexpr uint16_t ITM = T::itm, ARE = T::are, TIS = T::tis, SPL = T::spl;

// A small index: three archives, a repeated name, an unknown type code.
std::string sample_key() {
  // Archive rows are name, size and number of locations. Resource rows are name, type, file index,
  // tileset index and archive index, so "odd" is file 3 of the third archive. The tests below rely
  // on these positions and on the mixed letter case.
  return Fixture::key_bytes({{"data\\area000a.bif", 1000, 1}, {"data\\Misc.bif", 2000, 4}, {"movies\\m.bif", 3, 2}},
                            {{"ar0100", ARE, 0, 0, 0},
                             {"sword", ITM, 1, 0, 1},
                             {"ar0100", TIS, 0, 1, 0},
                             {"sword", ITM, 7, 0, 1},
                             {"ABCDEFGH", SPL, 2, 0, 1},
                             {"odd", 0x3FF, 3, 0, 2}});
}

// Hands f a printer that stores each string it is given, so a listing can be compared line by
// line, in the order it was printed.
std::vector<std::string> collect(const std::function<void(const Key::printer&)>& f) {
  std::vector<std::string> out;
  f([&](const std::string& s) { out.push_back(s); });
  return out;
}

}  // namespace

TEST(Key, LoadsEntriesAndLooksUpByNameAndExtension) {
  Fixture::capture_stdout();
  Key::key k = Key::load_key("CHITIN.KEY", sample_key());
  EXPECT_EQ(Fixture::captured_stdout(), "[CHITIN.KEY] 3 BIFFs, 6 resources\n");
  ASSERT_EQ(k.biffs.size(), 3u);
  EXPECT_EQ(k.biffs[0], (Key::biff_entry{1000, "DATA\\AREA000A.BIF", 1}));
  EXPECT_EQ(k.biffs[1].filename, "DATA\\MISC.BIF");
  ASSERT_EQ(k.resources.size(), 6u);
  EXPECT_EQ(k.resources[0], (Key::resource_entry{"AR0100", ARE, 0, 0, 0}));
  EXPECT_EQ(k.resources[4].name, "ABCDEFGH");

  // Exact pair first, then upper-cased.
  EXPECT_EQ(Key::find_resource(k, "ar0100", "tis").tileset_index, 1);
  // Name and type together form the lookup key: AR0100 exists both as ARE and as TIS, and the type
  // asked for decides which one comes back.
  EXPECT_EQ(Key::find_resource(k, "AR0100", "ARE").type, ARE);
  // Two entries with one name and type: the later one is found.
  EXPECT_EQ(Key::find_resource(k, "SWORD", "ITM").file_index, 7);
  // Unknown codes are filed under their hexadecimal text.
  EXPECT_EQ(Key::find_resource(k, "ODD", "0x3FF").bif_index, 2);
  EXPECT_THROW(Key::find_resource(k, "NONE", "ITM"), Not_found);
  // SWORD is in the index, but as ITM, so a known name with another type is still a miss.
  EXPECT_THROW(Key::find_resource(k, "SWORD", "SPL"), Not_found);
}

TEST(Key, LookupOfNamesThatDoNotFitTheIndexField) {
  Key::key k = Key::load_key("K", sample_key());
  // Asked names longer than the 8-byte field, or holding a NUL, are misses,
  // also where their first bytes name an entry.
  const std::pair<std::string, const char*> asked[] = {{"ABCDEFGHI", "SPL"},
                                                       {"ABCDEFGH1234", "SPL"},
                                                       {std::string("SWORD\0", 6), "ITM"},
                                                       {std::string("ABCDEFGH\0", 9), "SPL"}};
  for (const auto& [name, ext] : asked) EXPECT_THROW(Key::find_resource(k, name, ext), Not_found) << name;
  EXPECT_THROW(Key::find_resource(k, "ODD", "0x03FF"), Not_found);  // not the text of the code
  EXPECT_THROW(Key::find_resource(k, "ODD", "0X3FF"), Not_found);
  // An index built in memory (an archive made of loose files) may hold a
  // longer name: found by its whole text only.
  k.resources.push_back({"LONGFILENAME", ITM, 5, 0, 1});
  k.resources.push_back({"LONGFILENAME", ITM, 6, 0, 1});
  // The lookup table does not follow changes to the resource list, so it is built again after
  // entries are pushed by hand.
  Key::build_resfind(k);
  EXPECT_EQ(Key::find_resource(k, "longfilename", "itm").file_index, 6);
  // LONGFILE is the first eight bytes of the stored name and LONGFILENAM is one letter short of
  // it; neither may find the entry.
  EXPECT_THROW(Key::find_resource(k, "LONGFILE", "ITM"), Not_found);
  EXPECT_THROW(Key::find_resource(k, "LONGFILENAM", "ITM"), Not_found);
}

TEST(Key, LookupInALargeIndex) {
  // Enough entries to make the table grow several times; names differing in
  // one byte anywhere, every entry put twice (the second one wins).
  Key::key k;
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < 5000; ++i) {
      // Eight digits fill the name field exactly. Odd numbers become ITM and even ones SPL, and
      // the pass goes into the tileset index, so the lookup below can tell which of the two copies
      // it got.
      std::string name = fmt::sprintf("%08d", i);
      k.resources.push_back({name, i % 2 ? ITM : SPL, i, pass, 0});
    }
  Key::build_resfind(k);
  for (int i = 0; i < 5000; ++i) {
    const Key::resource_entry& r = Key::find_resource(k, fmt::sprintf("%08d", i), i % 2 ? "ITM" : "SPL");
    ASSERT_EQ(r.file_index, i);
    ASSERT_EQ(r.tileset_index, 1);
    // The same name with the other type was never added, so it must miss even though the names
    // match in full.
    ASSERT_THROW(Key::find_resource(k, fmt::sprintf("%08d", i), i % 2 ? "SPL" : "ITM"), Not_found);
  }
  // The loop ended at 4999, which makes this the first number without an entry.
  EXPECT_THROW(Key::find_resource(k, "00005000", "ITM"), Not_found);
}

TEST(Key, LocatorFieldsSplitAtTheirBits) {
  // The three fields share 32 bits: 14 for the file index, 6 for the tileset index and 12 for the
  // archive index. Each holds its largest value here, 16383, 63 and 4095, so a field cut too
  // narrow would come back smaller. Archive 4095 does not exist, which loading accepts.
  Key::key k = Key::load_key("K", Fixture::key_bytes({{"a.bif"}}, {{"MAX", ITM, 0x3FFF, 0x3F, 0xFFF}}));
  EXPECT_EQ(k.resources[0], (Key::resource_entry{"MAX", ITM, 0x3FFF, 0x3F, 0xFFF}));
  EXPECT_EQ(Key::marshal_key(k), Fixture::key_bytes({{"A.BIF"}}, {{"MAX", ITM, 0x3FFF, 0x3F, 0xFFF}}));
}

TEST(Key, WritesTheStandardLayoutUpperCased) {
  // Read from a file laid out in another order, written back in the
  // standard one with every name upper-cased; 8-byte names stay 8 bytes.
  std::vector<Key_biff> biffs{{"data\\area000a.bif", 77, 1}, {"x.bif", 5, 3}};
  std::vector<Key_resource> res{{"abcdefgh", ITM, 4, 0, 1}, {"t", TIS, 0, 2, 0}, {"z", 0x3FF, 1, 0, 0}};
  // With the resource table placed first, the reader has to follow the offsets in the header
  // rather than expect the archives right behind it.
  Key::key k = Key::load_key("K", Fixture::key_bytes(biffs, res, /*resources_first=*/true));
  std::vector<Key_biff> ub{{"DATA\\AREA000A.BIF", 77, 1}, {"X.BIF", 5, 3}};
  std::vector<Key_resource> ur{{"ABCDEFGH", ITM, 4, 0, 1}, {"T", TIS, 0, 2, 0}, {"Z", 0x3FF, 1, 0, 0}};
  const std::string want = Fixture::key_bytes(ub, ur);
  EXPECT_EQ(Key::marshal_key(k), want);
  // Name-length fields count the NUL.
  EXPECT_EQ(want[24 + 8], static_cast<char>(18));

  Fixture::Temp_dir dir;
  Fixture::capture_stdout();
  Key::save_key(k, dir / "CHITIN.KEY");
  EXPECT_EQ(Fixture::captured_stdout(), "KEY saved (2 biffs, 3 resources)\n");
  EXPECT_EQ(Fixture::read_file(dir / "CHITIN.KEY"), want);
  // Into an output the caller opened.
  Case_ins::Atomic_out out(dir / "other.key");
  Fixture::capture_stdout();
  Key::save_key(k, out);
  Fixture::captured_stdout();
  // The output object is still alive at this point, so the finished file has to be in place when
  // save_key returns, not when the object is destroyed.
  EXPECT_EQ(Fixture::read_file(dir / "other.key"), want);
}

TEST(Key, TypeTable) {
  EXPECT_EQ(Key::key_of_ext(false, "itm"), 1005);
  EXPECT_EQ(Key::key_of_ext(false, "BS"), 0x3F9);
  EXPECT_EQ(Key::ext_of_key(1), "BMP");
  // A code without an extension in the table is written as hexadecimal text, the same text that
  // find_resource takes as the type.
  EXPECT_EQ(Key::ext_of_key(0x3FF), "0x3FF");
  EXPECT_EQ(Key::ext_of_key(0xABCD), "0xABCD");

  Fixture::capture_stdout();
  // The first argument decides whether a failed lookup also prints an error. The exception is
  // thrown either way.
  EXPECT_THROW(Key::key_of_ext(true, "xyz"), Not_found);
  EXPECT_EQ(Fixture::captured_stdout(), "ERROR: unknown resource extension [XYZ]\n");
  Fixture::capture_stdout();
  EXPECT_THROW(Key::key_of_ext(false, "xyz"), Not_found);
  EXPECT_EQ(Fixture::captured_stdout(), "");

  // The association works in both directions and belongs to the process, not to an index; nothing
  // here takes it out again.
  Key::assoc("LUA", 0x409);
  EXPECT_EQ(Key::key_of_ext(false, "lua"), 0x409);
  EXPECT_EQ(Key::ext_of_key(0x409), "LUA");
}

TEST(Key, DamagedIndexFailsNamingTheFile) {
  const std::string good = sample_key();
  // Returns a copy of the good index with four bytes overwritten at the given offset, so each case
  // carries a single fault.
  auto with32 = [&](size_t off, uint32_t v) {
    std::string s = good;
    Fixture::put32(s, off, v);
    return s;
  };
  // The expected text is part of the message; a bare file name means just that much is checked.
  // Archive entries are 12 bytes, so 24 + 4 is the name offset of entry 0 and 24 + 12 + 4 that of
  // entry 1. A resource entry takes 14 bytes, so a table starting 13 bytes before the end cannot
  // hold even one.
  struct Case {
    const char* what;
    std::string data;
    const char* expect;
  } cases[] = {
      {"7 bytes", good.substr(0, 7), "not a valid KEY file (wrong sig)"},
      {"version V1.1", "KEY V1.1" + good.substr(8), "not a valid KEY file (wrong sig)"},
      {"lower-case signature", "key v1  " + good.substr(8), "not a valid KEY file (wrong sig)"},
      {"header cut", good.substr(0, 20), "[CHITIN.KEY]"},
      {"huge BIFF count", with32(Fixture::key_biff_count, 0xFFFFFFFF), "[CHITIN.KEY]: 4294967295 BIFF entries"},
      {"huge resource count", with32(Fixture::key_res_count, 0x7FFFFFFF), "[CHITIN.KEY]: 2147483647 resource"},
      {"resource table past end", with32(Fixture::key_res_offset, static_cast<uint32_t>(good.size() - 13)),
       "[CHITIN.KEY]"},
      {"BIFF table offset past end", with32(Fixture::key_biff_offset, 0xFFFFFFF0), "[CHITIN.KEY]"},
      {"file cut in the resources", good.substr(0, good.size() - 1), "[CHITIN.KEY]"},
      {"name offset past end", with32(24 + 4, 0xFFFFFFFF), "[CHITIN.KEY]: name of BIFF entry 0"},
      {"name length past end", with32(24 + 12 + 4, static_cast<uint32_t>(good.size() - 2)),
       "[CHITIN.KEY]: name of BIFF entry 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Key::load_key("CHITIN.KEY", c.data);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
      EXPECT_NE(e.message().find(c.expect), std::string::npos) << e.message();
    }
  }
}

TEST(Key, WriterRefusesLocatorsThatDoNotFit) {
  // 0x3FFF and 0xFFF are the largest values that fit, so this index must still be written; the
  // cases below go one step further.
  Key::key good = Key::load_key("K", Fixture::key_bytes({{"a.bif"}}, {{"A", ITM, 0x3FFF, 0, 0xFFF}}));
  EXPECT_NO_THROW(Key::marshal_key(good));
  // Each entry breaks one field: 16384 needs a 15th bit, 64 a seventh and 4096 a thirteenth, while
  // -1 has no unsigned form that fits.
  struct Case {
    const char* what;
    Key::resource_entry r;
  } cases[] = {
      {"file index 16384", {"A", ITM, 0x4000, 0, 0}},
      {"tileset index 64", {"A", TIS, 0, 64, 0}},
      {"BIFF index 4096", {"A", ITM, 0, 0, 0x1000}},
      {"negative file index", {"A", ITM, -1, 0, 0}},
  };
  Fixture::Temp_dir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps a refused entry from making the next case fail for the
    // wrong reason.
    Key::key k = good;
    k.resources.push_back(c.r);
    Key::build_resfind(k);
    EXPECT_THROW(Key::marshal_key(k), Failure);
    // Nothing is written, not even a partial file.
    EXPECT_THROW(Key::save_key(k, dir / "CHITIN.KEY"), Failure);
    EXPECT_EQ(access((dir / "CHITIN.KEY").c_str(), F_OK), -1);
  }
}

TEST(Key, ArchiveOfAResource) {
  Key::key k = Key::load_key("K", sample_key());
  auto l = Key::bif_of_resource(k, "ar0100", "are");
  EXPECT_EQ(l.path, "DATA/AREA000A.BIF");
  EXPECT_EQ(l.file_index, 0);
  l = Key::bif_of_resource(k, "AR0100", "TIS");
  EXPECT_EQ(l.tileset_index, 1);
  EXPECT_THROW(Key::bif_of_resource(k, "NONE", "ITM"), Not_found);
  // Valid archive positions are 0 to 2, so 3 is one past the end. The lookup table needs no
  // rebuilding, because name and type stay as they were, and the changed entry is the one that is
  // read.
  k.resources[0].bif_index = 3;
  EXPECT_THROW(Key::bif_of_resource(k, "AR0100", "ARE"), Invalid_argument);

  EXPECT_TRUE(Key::bif_exists_in_key(k, "data/area000a.bif"));
  // A colon counts as a folder separator, like the slash, and letter case is ignored.
  EXPECT_TRUE(Key::bif_exists_in_key(k, "DATA:Misc.BIF"));
  EXPECT_FALSE(Key::bif_exists_in_key(k, "data/area000b.bif"));
}

TEST(Key, Listings) {
  Key::key k = Key::load_key("K", sample_key());
  EXPECT_EQ(collect([&](auto& p) { Key::list_biff(k, p); })[1], "[DATA\\MISC.BIF]\t     2000 bytes,   4 locations\n");
  // For a tileset the index printed is the tileset index, which is why AR0100.TIS shows 1 although
  // its file index is 0.
  EXPECT_EQ(collect([&](auto& p) { Key::list_biff_contents(k, p, {"DATA\\AREA000A.BIF", "MOVIES\\M.BIF"}); }),
            (std::vector<std::string>{"[DATA\\AREA000A.BIF] contains   AR0100.ARE at index 0\n",
                                      "[DATA\\AREA000A.BIF] contains   AR0100.TIS at index 1\n",
                                      "[MOVIES\\M.BIF] contains      ODD.0x3FF at index 3\n"}));
  auto keyl = collect([&](auto& p) { Key::list_key(k, p); });
  ASSERT_EQ(keyl.size(), 6u);
  EXPECT_EQ(keyl[5], "ODD.0x3FF\n");
}

TEST(Key, ResourceListWithAndWithoutOverride) {
  Key::key k = Key::load_key("K", sample_key());
  auto plain = Key::list_of_key_resources(k, false);
  // Without the override folder the list keeps index order and repeated names. Names are
  // upper-cased as a whole, so 0x3FF becomes 0X3FF.
  EXPECT_EQ(plain, (std::vector<std::string>{"AR0100.ARE", "SWORD.ITM", "AR0100.TIS", "SWORD.ITM", "ABCDEFGH.SPL",
                                             "ODD.0X3FF"}));

  Fixture::Temp_dir dir;
  Fixture::write_file(dir / "Override/extra.itm", "x");
  Fixture::write_file(dir / "Override/Sword.itm", "x");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The override folder is looked up relative to the current folder, so the test has to move there
  // for both calls and back again afterwards.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  auto with = Key::list_of_key_resources(k, true);
  auto found = Key::search_key_resources(k, true, [](const std::string& s) { return s.find(".ITM") != s.npos; });
  ASSERT_EQ(chdir(cwd), 0);
  // With the override folder included the result is sorted and free of repeats: SWORD.ITM occurs
  // twice in the index and once on disk, yet is listed once.
  EXPECT_EQ(with, (std::vector<std::string>{"ABCDEFGH.SPL", "AR0100.ARE", "AR0100.TIS", "EXTRA.ITM", "ODD.0X3FF",
                                            "SWORD.ITM"}));
  EXPECT_EQ(found, (std::vector<std::string>{"EXTRA.ITM", "SWORD.ITM"}));
}

TEST(Key, RemovingABiffRenumbersTheOthers) {
  Key::key k = Key::load_key("K", sample_key());
  Fixture::capture_stdout();
  Key::key n = Key::remove_biff(k, "data\\area000a.bif");
  EXPECT_EQ(Fixture::captured_stdout(), "Removing references to 2 resources in [DATA\\AREA000A.BIF]\n");
  ASSERT_EQ(n.biffs.size(), 2u);
  EXPECT_EQ(n.biffs[0].filename, "DATA\\MISC.BIF");
  ASSERT_EQ(n.resources.size(), 4u);
  for (const auto& r : n.resources) EXPECT_NE(r.name, "AR0100");
  // Archive 0 is gone, so the positions behind it move down by one: SWORD from 1 to 0 and ODD from
  // 2 to 1.
  EXPECT_EQ(Key::find_resource(n, "SWORD", "ITM").bif_index, 0);
  EXPECT_EQ(Key::find_resource(n, "ODD", "0x3FF").bif_index, 1);
  EXPECT_THROW(Key::find_resource(n, "AR0100", "ARE"), Not_found);
  EXPECT_EQ(Key::bif_of_resource(n, "ODD", "0x3FF").path, "MOVIES/M.BIF");
  // The original is unchanged.
  EXPECT_EQ(k.resources.size(), 6u);

  try {
    Key::remove_biff(k, "data\\nothere.bif");
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "BIFF not found in KEY (try --list-biffs)");
  }
}

TEST(Key, RemovingFilesDropsEveryEntryOfARepeatedName) {
  Key::key k = Key::load_key("K", sample_key());
  Log_capture log;
  std::vector<std::string> recorded;
  Key::key n = Key::remove_files(k, {"SWORD.ITM", "ODD.0x3FF", "GONE.ITM"},
                                 [&](const std::string& line) { recorded.push_back(line); });
  std::vector<std::string> names;
  for (const auto& r : n.resources) names.push_back(r.name + "." + Key::ext_of_key(r.type));
  // Both SWORD.ITM entries go; the rest stay in order.
  EXPECT_EQ(names, (std::vector<std::string>{"AR0100.ARE", "AR0100.TIS", "ABCDEFGH.SPL"}));
  EXPECT_THROW(Key::find_resource(n, "SWORD", "ITM"), Not_found);
  EXPECT_EQ(Key::find_resource(n, "ABCDEFGH", "SPL").file_index, 2);
  // Archives stay listed even when nothing refers to them any more: ODD was the sole entry in
  // MOVIES\M.BIF.
  EXPECT_EQ(n.biffs, k.biffs);
  // One line is recorded for each name that was found, not for each entry dropped, and GONE.ITM
  // leaves none.
  EXPECT_EQ(recorded, (std::vector<std::string>{"override/SWORD.ITM\n", "override/ODD.0x3FF\n"}));
  EXPECT_EQ(log.text(),
            "DISABLE_FROM_KEY [SWORD.ITM]: success\n"
            "DISABLE_FROM_KEY [ODD.0x3FF]: success\n"
            "DISABLE_FROM_KEY [GONE.ITM]: file does not exit\n");

  // Without a recorder the lines go to the component's OTHER record.
  Fixture::Temp_dir dir;
  // The backup folder and component number are global settings that remove_files picks up by
  // itself; number 3 gives the file 3/OTHER.3.
  Util::set_backup_dir(dir.path(), 3);
  Key::remove_files(k, {"SWORD.ITM"});
  Util::clear_backup_dir();
  EXPECT_EQ(Fixture::read_file(dir / "3/OTHER.3"), "override/SWORD.ITM\n");

  // Written and read back, the removal holds.
  Key::key back = Key::load_key("K", Key::marshal_key(n));
  EXPECT_EQ(back.resources, n.resources);
}

TEST(Key, NullKeyAndNodup) {
  Key::key k = Key::null_key();
  EXPECT_THROW(Key::find_resource(k, "A", "ITM"), Not_found);
  EXPECT_EQ(Key::load_key("K", Key::marshal_key(k)).resources.size(), 0u);
  // The result is sorted as well as free of repeats, so the order of the input is lost.
  EXPECT_EQ(Key::nodup({"b", "a", "b", "c", "a"}), (std::vector<std::string>{"a", "b", "c"}));
}
