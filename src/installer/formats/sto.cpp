/*
 * Adds records to and removes them from the items-for-sale list of a store held as raw bytes, and
 * turns flag and supply words into numbers. Both edits first have the header checked, then build a
 * new string around the changed list, and last correct the item count and the offsets of sections
 * lying behind the list. The input view is never altered, so a failure leaves the caller's bytes
 * as they were.
 */
#include "installer/formats/sto.hpp"

#include <fmt/printf.h>

#include <algorithm>

#include "core/bytes.hpp"
#include "core/case_ins.hpp"
#include "core/regex.hpp"
#include "core/util.hpp"

namespace Sto {

namespace {

using Util::s32;

constexpr int64_t record = 28;
constexpr int64_t bought_at = 0x2C, sale_at = 0x34, sale_n_at = 0x38, drinks_at = 0x4C, cures_at = 0x70;
// Header offsets that must be shifted when the sale list grows or shrinks. The list's own offset
// is not among them, because its start stays put.
constexpr int64_t moved_fields[] = {bought_at, drinks_at, cures_at};

// The items-for-sale section of a store, checked against the buffer.
struct Sale {
  int64_t P;  // offset
  int64_t C;  // count
};

Sale read_sale(std::string_view buf, std::string_view file) {
  const std::string_view sig = buf.substr(0, 8);
  if (sig != "STORV1.0" && sig != "STORV9.0")
    throw file_error("STO", file,
                     fmt::sprintf("store version \"%s\" is not supported: items for sale are 28-byte records only "
                                  "in STORV1.0 and STORV9.0",
                                  std::string(sig)));
  // The furthest header field used here ends at 0x70 + 4 = 116 bytes, so this one check covers
  // every later header access.
  if (buf.size() < cures_at + 4)
    throw file_error("STO", file, fmt::sprintf("header cut short (%d bytes)", buf.size()));
  const int64_t P = s32(buf, sale_at), C = s32(buf, sale_n_at);
  // Negative values are refused before the casts to unsigned. Both numbers come from 32-bit
  // fields, so the 64-bit sum can't overflow. With P = 200 and C = 3 the file needs at least 284
  // bytes.
  if (P < 0 || C < 0 || static_cast<uint64_t>(P) + static_cast<uint64_t>(C) * record > buf.size())
    throw file_error("STO", file,
                     fmt::sprintf("%d items for sale at offset %d run past the end of the file (%d bytes)", C, P,
                                  buf.size()));
  if (Util::state.debug_mode)
    Util::log_and_print("Trying to String.sub buff %d %d\n", P, s32(buf, bought_at) - P);
  return {P, C};
}

// Nothing is thrown, so callers carry on with their fallback value.
void warn(const std::string& text) {
  Util::set_errors(__FILE__, __LINE__);
  Util::log_and_print_str(text);
}

}  // namespace

uint32_t flags_of_string(std::string_view text) {
  // Combinations are matched as whole words, not split at the &, so the order matters:
  // STOLEN&IDENTIFIED is unknown and gives 0 with a warning.
  static const std::pair<const char*, uint32_t> flags[] = {{"NONE", 0},
                                                           {"IDENTIFIED", 1},
                                                           {"UNSTEALABLE", 2},
                                                           {"IDENTIFIED&UNSTEALABLE", 3},
                                                           {"STOLEN", 4},
                                                           {"IDENTIFIED&STOLEN", 5}};
  const std::string u = Case_ins::fold(text);
  for (const auto& [t, v] : flags)
    if (u == t) return v;
  warn(fmt::sprintf("WARNING: ADD_STORE_ITEM: Unknown flag %s.  Defaulting to 0 for flags.\n", u));
  return 0;
}

bool infinite_of_string(std::string_view text) {
  const std::string u = Case_ins::fold(text);
  // An empty text means limited supply and raises no warning.
  if (u.empty() || u == "LIMITED") return false;
  if (u == "UNLIMITED") return true;
  warn(fmt::sprintf("WARNING: ADD_STORE_ITEM: Unknown value %s. Defaulting to 0 (limited) for supply.", u));
  return false;
}

std::string add_store_item(std::string_view buf, const new_item& n, bool no_replace, const position& where,
                           std::string_view file) {
  std::string name = n.name;
  if (name.size() > 8) {
    warn(fmt::sprintf("WARNING: ADD_STORE_ITEM: item name %s is longer than 8 characters; cut to %s\n", name,
                      name.substr(0, 8)));
    // Cut before the search below, which compares against 8-byte name fields.
    name.resize(8);
  }
  // Starts zeroed, so bytes that no write below touches, such as 8 and 9, are 0.
  std::string rec(record, '\0');
  Util::write_resref(rec, 0, name);
  Util::put_u16(rec, 10, static_cast<uint16_t>(n.charges1));
  Util::put_u16(rec, 12, static_cast<uint16_t>(n.charges2));
  Util::put_u16(rec, 14, static_cast<uint16_t>(n.charges3));
  Util::put_u32(rec, 16, n.flags);
  Util::put_u32(rec, 20, static_cast<uint32_t>(n.stock));
  Util::put_u32(rec, 24, n.infinite ? 1 : 0);

  const Sale sale = read_sale(buf, file);
  const int64_t P = sale.P, C = sale.C;
  auto field = [&](int64_t i) { return buf.substr(P + record * i, 8); };
  int64_t last_same = -1;
  // There is no early exit: if the item is listed more than once, the last record is the one
  // found.
  for (int64_t i = 0; i < C; ++i)
    if (Util::get_string_of_size(buf, P + record * i, 8) == name) last_same = i;
  if (last_same >= 0) {
    if (no_replace) {
      Util::log_and_print("%s.ITM is already in the store.  Skipping...\n", name);
      return std::string(buf);
    }
    // A record replaces one of equal size, so neither the count nor any offset changes, and the
    // requested position is ignored.
    std::string out(buf);
    Util::write_bytes(out, P + record * last_same, rec);
    return out;
  }
  Util::log_and_print("Patching %s.ITM into store...\n", name);

  int64_t at = 0;  // index of the record the new one goes before
  switch (where.k) {
    case position::kind::first: at = 0; break;
    case position::kind::last: at = C; break;
    case position::kind::at:
      at = where.index;
      // With 3 items, 5 becomes 3 (append) and -1 becomes 0, which keeps the cut below inside the
      // list.
      if (at > C) {
        Util::log_and_print("ADD_STORE_ITEM AT %d out of range 0-%d - defaulting to %d", where.index, C, C);
        at = C;
      } else if (at < 0) {
        Util::log_and_print("ADD_STORE_ITEM AT %d out of range 0-%d - defaulting to 0", where.index, C);
        at = 0;
      }
      break;
    case position::kind::after:
    case position::kind::before: {
      const bool after = where.k == position::kind::after;
      bool found = false;
      // The order of the names decides, not that of the records: the first name with a match wins,
      // even if a later name matches an earlier record.
      for (std::string_view w : Regex::split(Util::whitespace_regexp(), where.names)) {
        // Names are patterns of exactly 8 characters, filled up with dots that stand for any
        // character: SW1H becomes SW1H.... and can match SW1H01 and its padding.
        std::string pat(w.substr(0, 8));
        pat.resize(8, '.');
        const Regex::regexp re = Regex::compile(pat, true);
        for (int64_t i = 0; i < C && !found; ++i) {
          const std::string_view f = field(i);
          if (Util::state.debug_mode) Util::log_and_print("Item %d is \"%s\"\n", i, std::string(f));
          if (Regex::string_match(re, f, 0)) {
            if (Util::state.debug_mode) Util::log_and_print_str("\tMatch\n");
            found = true;
            // A match at record 2 gives 3 for after and 2 for before. After the last record this
            // equals C, which appends.
            at = after ? i + 1 : i;
          }
        }
        if (found) break;
      }
      if (!found) {
        Util::log_and_print("Not found space for %s %s %s.\n", name, after ? "after" : "before", where.names);
        at = 0;
      }
      break;
    }
  }

  std::string out;
  out.reserve(buf.size() + record);
  out.append(buf.substr(0, P + record * at));
  out += rec;
  out.append(buf.substr(P + record * at));
  if (Util::state.debug_mode) Util::log_and_print_str("Done String.sub\n");
  // Offsets equal to P move too, since with an empty list another section can start at the very
  // spot where the record goes in. With P = 200 and C = 2, a section at 256 moves to 284.
  for (int64_t f : moved_fields)
    if (s32(out, f) >= P) Util::put_u32(out, f, static_cast<uint32_t>(s32(out, f) + record));
  Util::put_u32(out, sale_n_at, static_cast<uint32_t>(C + 1));
  return out;
}

std::string remove_store_items(std::string_view buf, const std::vector<std::string>& names, std::string_view file) {
  const Sale sale = read_sale(buf, file);
  const int64_t P = sale.P, C = sale.C;
  std::string out;
  out.reserve(buf.size());
  out.append(buf.substr(0, P));
  if (Util::state.debug_mode) Util::log_and_print_str("Done String.sub\n");
  int64_t removed = 0;
  for (int64_t i = 0; i < C; ++i) {
    // Only the store's name is folded here, so the names passed in must already be folded to
    // match. Every duplicate is dropped.
    const std::string n = Case_ins::fold(Util::get_string_of_size(buf, P + record * i, 8));
    if (std::find(names.begin(), names.end(), n) != names.end()) ++removed;
    else out.append(buf.substr(P + record * i, record));
  }
  // Whatever follows the old list is kept byte for byte.
  out.append(buf.substr(P + record * C));
  // Unlike when adding, an offset equal to P stays, as no removed bytes lie before it. With P =
  // 200 and 2 of 3 items removed, a section at 284 moves to 228.
  for (int64_t f : moved_fields)
    if (s32(out, f) > P) Util::put_u32(out, f, static_cast<uint32_t>(s32(out, f) - record * removed));
  Util::put_u32(out, sale_n_at, static_cast<uint32_t>(C - removed));
  return out;
}

}  // namespace Sto
