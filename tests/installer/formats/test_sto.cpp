// The store patch kinds, written as installer text and run through the
// patch interpreter on builder stores: every position of ADD_STORE_ITEM,
// replacing with "+", REMOVE_STORE_ITEM, the section offsets that move, and
// the stores and damage that are refused.
#include <gtest/gtest.h>

#include "core/bytes.hpp"
#include "installer/formats/sto.hpp"
#include "installer/patches/tppatch.hpp"
#include "support/console_capture.hpp"
#include "support/sto_builder.hpp"
#include "support/patch_env.hpp"

namespace {

using Fixture::Sto_spec;
using Names = std::vector<std::string>;

// Runs patch text over a built store under the name s.sto and returns the new bytes, which the
// tests compare with the input both raw and as a parsed view. An item for sale is a 28-byte
// record, so each one added or removed shifts the sections behind the sale table by 28 while their
// contents stay the same. Where printed text matters, capturing starts before the run and is read
// straight after it. The environment's file name matters as well, because failures must begin with
// it.
std::string run(Fixture::Patch_env& env, const std::string& patch_text, const std::string& buf) {
  env.file = "s.sto";
  return env.run(patch_text, buf);
}

// Item names in the order of the sale table, without their stock.
Names names(const std::string& b) {
  Names r;
  for (const auto& [n, stock] : Fixture::read_sto(b).sale) r.push_back(n);
  return r;
}

// Three items for sale, then the bought, drinks and cures sections.
Sto_spec shop() {
  Sto_spec s;
  s.sale = {{"RING01"}, {"SW1H01"}, {"POTN08", 0, 0, 0, 0, 7}};
  s.bought = {1, 2};
  s.drinks = 2;
  s.cures = 1;
  return s;
}

TEST(StorePatches, AddStoreItemAtEachPosition) {
  struct Case {
    const char* position;
    Names order;
    const char* printed = "";
  };
  // With three items the valid insert positions are 0 to 3, and anything outside is clamped to the
  // nearer end. A list after AFTER is tried in its own order, not the store's: misc99 is absent,
  // sw1h01 is found at index 1, so NEW lands at 2 and ring01 is not consulted. Leading white space
  // is skipped and the start of a name is enough to match. When nothing matches, the item goes to
  // the front.
  const std::vector<Case> cases = {
      {"", {"NEW", "RING01", "SW1H01", "POTN08"}},
      {"FIRST", {"NEW", "RING01", "SW1H01", "POTN08"}},
      {"LAST", {"RING01", "SW1H01", "POTN08", "NEW"}},
      {"AT 0", {"NEW", "RING01", "SW1H01", "POTN08"}},
      {"AT 2", {"RING01", "SW1H01", "NEW", "POTN08"}},
      {"AT 3", {"RING01", "SW1H01", "POTN08", "NEW"}},
      {"AT (0 - 1)", {"NEW", "RING01", "SW1H01", "POTN08"}, "ADD_STORE_ITEM AT -1 out of range 0-3 - defaulting to 0"},
      {"AT 8", {"RING01", "SW1H01", "POTN08", "NEW"}, "ADD_STORE_ITEM AT 8 out of range 0-3 - defaulting to 3"},
      {"AFTER ~misc99 sw1h01 ring01~", {"RING01", "SW1H01", "NEW", "POTN08"}},
      {"BEFORE ~potn*~", {"RING01", "SW1H01", "NEW", "POTN08"}},
      {"BEFORE ~\tsw1h~", {"RING01", "NEW", "SW1H01", "POTN08"}},
      {"AFTER ~misc99~", {"NEW", "RING01", "SW1H01", "POTN08"}, "Not found space for NEW after misc99.\n"},
  };
  const std::string in = Fixture::build_sto(shop());
  const Fixture::Sto_view before = Fixture::read_sto(in);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.position);
    Fixture::Patch_env env;
    Fixture::capture_stdout();
    const std::string out = run(env, std::string("ADD_STORE_ITEM ~new~ ") + k.position + " #1 #2 #3 ~IDENTIFIED~ #4", in);
    EXPECT_EQ(Fixture::captured_stdout(), std::string("Patching NEW.ITM into store...\n") + k.printed);
    // Falling back to a default position prints a message but does not mark the component as
    // having warnings, unlike the bad flags tested further down.
    EXPECT_FALSE(Util::state.component_warnings);
    EXPECT_EQ(names(out), k.order);
    const Fixture::Sto_view after = Fixture::read_sto(out);
    EXPECT_EQ(after.sale_offset, before.sale_offset);
    EXPECT_EQ(after.bought_offset, before.bought_offset + 28);
    EXPECT_EQ(after.drinks_offset, before.drinks_offset + 28);
    EXPECT_EQ(after.cures_offset, before.cures_offset + 28);
    // The sections behind come through whole.
    EXPECT_EQ(out.substr(after.bought_offset), in.substr(before.bought_offset));
  }
  // The record itself.
  Fixture::Patch_env env;
  const std::string out = run(env, "ADD_STORE_ITEM ~new~ LAST #1 #2 #3 ~IDENTIFIED&STOLEN~ #4", in);
  const std::string rec = out.substr(Fixture::read_sto(out).sale_offset + 3 * 28, 28);
  std::string expected(28, '\0');
  Util::write_resref(expected, 0, "NEW");
  Util::put_u16(expected, 10, 1);
  Util::put_u16(expected, 12, 2);
  Util::put_u16(expected, 14, 3);
  // IDENTIFIED is 1 and STOLEN is 4, which gives 5. The three charges are 16-bit values at 10, 12
  // and 14, the stock is at 20, and the supply field at 24 stays 0 because no supply was given.
  Util::put_u32(expected, 16, 5);
  Util::put_u32(expected, 20, 4);
  EXPECT_EQ(rec, expected);
}

TEST(StorePatches, AnItemInStockIsSkippedOrReplacedWithPlus) {
  Fixture::Patch_env env;
  Sto_spec s = shop();
  s.sale.push_back({"RING01", 0, 0, 0, 0, 9});
  const std::string in = Fixture::build_sto(s);
  Fixture::capture_stdout();
  // Without the plus sign an item already in stock leaves the whole file as it was, so the stock
  // of 5 is not applied.
  EXPECT_EQ(run(env, "ADD_STORE_ITEM ~ring01~ LAST #0 #0 #0 ~NONE~ #5", in), in);
  EXPECT_EQ(Fixture::captured_stdout(), "RING01.ITM is already in the store.  Skipping...\n");

  // Replacing happens in place, so FIRST has no effect and the size stays the same. RING01 is at
  // index 0 and index 3, and the later record is the one rewritten. UNLIMITED overrides the given
  // stock of 5 with 1 and sets the supply field.
  const std::string out = run(env, "ADD_STORE_ITEM + ~ring01~ FIRST #0 #0 #0 ~NONE~ #5 ~UNLIMITED~", in);
  ASSERT_EQ(out.size(), in.size());
  EXPECT_EQ(out.substr(0, 156), in.substr(0, 156));  // header untouched
  const auto v = Fixture::read_sto(out);
  EXPECT_EQ(v.sale[0].second, 1u);  // the first RING01 stays
  EXPECT_EQ(v.sale[3].second, 1u);  // the last one: unlimited, stock 1
  EXPECT_EQ(Util::u32(out, v.sale_offset + 3 * 28 + 24), 1u);
  EXPECT_EQ(out.substr(v.sale_offset + 4 * 28), in.substr(v.sale_offset + 4 * 28));
}

TEST(StorePatches, RemoveStoreItem) {
  Fixture::Patch_env env;
  Sto_spec s = shop();
  s.sale.push_back({"ring01"});
  const std::string in = Fixture::build_sto(s);
  // Every record with a listed name goes, duplicates included: RING01 twice and POTN08 once, so
  // three records or 84 bytes.
  const std::string out = run(env, "REMOVE_STORE_ITEM ~RING01~ ~potn08~", in);
  EXPECT_EQ(names(out), (Names{"SW1H01"}));
  EXPECT_EQ(out.size(), in.size() - 3 * 28);
  const auto b = Fixture::read_sto(in), a = Fixture::read_sto(out);
  EXPECT_EQ(a.bought_offset, b.bought_offset - 3 * 28);
  EXPECT_EQ(a.cures_offset, b.cures_offset - 3 * 28);
  EXPECT_EQ(out.substr(a.bought_offset), in.substr(b.bought_offset));
  // An absent name is no error, and removal needs the full name: sw1h0 does not take out SW1H01,
  // although BEFORE accepts such a shortened one.
  EXPECT_EQ(run(env, "REMOVE_STORE_ITEM ~misc01~ ~sw1h0~", in), in);
}

TEST(StorePatches, OffsetsEqualToTheItemsForSale) {
  Fixture::Patch_env env;
  // No items for sale: the bought items start where they would.
  Sto_spec s = shop();
  s.sale.clear();
  std::string in = Fixture::build_sto(s);
  auto b = Fixture::read_sto(in);
  // Equal offsets are the point of this test: an insertion must push the bought section back even
  // though it starts exactly where the sale table does.
  ASSERT_EQ(b.bought_offset, b.sale_offset);
  for (const char* pos : {"", "LAST", "AT 4", "AFTER ~x~"}) {
    SCOPED_TRACE(pos);
    const std::string out = run(env, std::string("ADD_STORE_ITEM ~new~ ") + pos + " #0 #0 #0 ~NONE~ #1", in);
    const auto a = Fixture::read_sto(out);
    EXPECT_EQ(names(out), (Names{"NEW"}));
    EXPECT_EQ(a.bought_offset, b.bought_offset + 28);
    // The first bought entry is 1, so finding it at the new offset shows that the data moved along
    // with the header field.
    EXPECT_EQ(Util::u32(out, a.bought_offset), 1u);
  }
  // A section at the same offset is left by REMOVE_STORE_ITEM; one in front
  // of the items for sale is never moved.
  s = shop();
  s.order = {Sto_spec::Section::bought, Sto_spec::Section::sale, Sto_spec::Section::drinks,
             Sto_spec::Section::cures};
  s.drinks = 0;
  in = Fixture::build_sto(s);
  b = Fixture::read_sto(in);
  std::string odd = in;
  // 0x4C is the drinks offset. There are no drinks, so the field can point at the start of the
  // sale table without claiming any data. Removing an item moves only offsets greater than that
  // start: drinks stays put while cures drops by 28.
  Util::put_u32(odd, 0x4C, b.sale_offset);
  auto a = Fixture::read_sto(run(env, "REMOVE_STORE_ITEM ~sw1h01~", odd));
  EXPECT_EQ(a.drinks_offset, b.sale_offset);
  EXPECT_EQ(a.bought_offset, b.bought_offset);
  EXPECT_EQ(a.cures_offset, b.cures_offset - 28);
  a = Fixture::read_sto(run(env, "ADD_STORE_ITEM ~new~ #0 #0 #0 ~NONE~ #1", in));
  EXPECT_EQ(a.bought_offset, b.bought_offset);
  EXPECT_EQ(a.cures_offset, b.cures_offset + 28);
}

TEST(StorePatches, WarningsTakeDefaults) {
  struct Case {
    const char* patch;
    const char* printed;
    uint32_t flags, stock, infinite;
  };
  // Flag combinations are matched as whole text, so STOLEN&IDENTIFIED is unknown although
  // IDENTIFIED&STOLEN works. Bad flags and a bad supply fall back to 0 and the eleven-letter name
  // is cut to eight, but the item is still added. The second case shows that case does not matter
  // and that a valid supply word prints nothing.
  const std::vector<Case> cases = {
      {"ADD_STORE_ITEM ~newitemname~ LAST #0 #0 #0 ~STOLEN&IDENTIFIED~ #3 ~forever~",
       "WARNING: ADD_STORE_ITEM: Unknown flag STOLEN&IDENTIFIED.  Defaulting to 0 for flags.\n"
       "WARNING: ADD_STORE_ITEM: Unknown value FOREVER. Defaulting to 0 (limited) for supply."
       "WARNING: ADD_STORE_ITEM: item name NEWITEMNAME is longer than 8 characters; cut to NEWITEMN\n"
       "Patching NEWITEMN.ITM into store...\n",
       0, 3, 0},
      {"ADD_STORE_ITEM ~new~ LAST #0 #0 #0 ~unstealable~ #3 ~limited~", "Patching NEW.ITM into store...\n", 2, 3, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.patch);
    Fixture::Patch_env env;
    Fixture::capture_stdout();
    const std::string out = run(env, k.patch, Fixture::build_sto(shop()));
    EXPECT_EQ(Fixture::captured_stdout(), k.printed);
    EXPECT_EQ(Util::state.component_warnings, std::string_view(k.printed).find("WARNING") != std::string_view::npos);
    const auto v = Fixture::read_sto(out);
    const int64_t rec = v.sale_offset + 3 * 28;
    EXPECT_EQ(Util::get_string_of_size(out, rec, 8), v.sale.back().first);
    EXPECT_EQ(Util::u32(out, rec + 16), k.flags);
    EXPECT_EQ(Util::u32(out, rec + 20), k.stock);
    EXPECT_EQ(Util::u32(out, rec + 24), k.infinite);
  }
}

TEST(StorePatches, OtherStoreVersionsAndDamageFailNamingTheFile) {
  Fixture::Patch_env env;
  auto fails_with = [&](const std::string& patch, const std::string& b, const std::string& text) {
    try {
      run(env, patch, b);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(e.message().rfind("STO [s.sto]: ", 0), 0u) << e.message();
      EXPECT_NE(e.message().find(text), std::string::npos) << e.message();
    }
  };
  Sto_spec s = shop();
  s.signature = "STORV1.1";
  for (const char* patch : {"ADD_STORE_ITEM ~new~ #0 #0 #0 ~NONE~ #1", "REMOVE_STORE_ITEM ~ring01~"}) {
    fails_with(patch, Fixture::build_sto(s), "store version \"STORV1.1\" is not supported");
    s.sale_count = 1000;
    s.signature = "STORV1.0";
    // The declared count, not the list, is what gets checked: 1000 records need 28000 bytes from
    // offset 156. Cutting the same store to 100 bytes reports the header instead, since that is
    // tested first.
    fails_with(patch, Fixture::build_sto(s), "1000 items for sale at offset 156 run past the end");
    fails_with(patch, Fixture::build_sto(s).substr(0, 100), "header cut short");
    // Drops the false count and restores the refused version for the next patch.
    s = shop();
    s.signature = "STORV1.1";
  }
  s = shop();
  s.signature = "STORV9.0";
  const std::string out = run(env, "ADD_STORE_ITEM ~new~ LAST #0 #0 #0 ~NONE~ #1", Fixture::build_sto(s));
  EXPECT_EQ(names(out), (Names{"RING01", "SW1H01", "POTN08", "NEW"}));
  // This version's sale table starts at 240 instead of 156, so the insertion has to follow the
  // offset in the header.
  EXPECT_EQ(Fixture::read_sto(out).sale_offset, 240u);
}

}  // namespace
