/*
 * Parses, writes, searches and edits the KEY index held in memory as two lists, archives and
 * resources. load_key checks and decodes the bytes, then build_resfind makes the lookup table that
 * find_resource and bif_of_resource rely on. Resources name their archive by its position in
 * biffs, and the table stores positions in resources, so remove_biff and remove_files build a new
 * key and then its table. marshal_key is the reverse of load_key, and both save_key forms go
 * through it. Extension text comes from one shared pair of maps that assoc can change at run time,
 * which affects lookups and listings alike.
 */
#include "gamedata/key.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <unordered_set>

#include "core/bytes.hpp"
#include "core/case_ins.hpp"
#include "core/exn.hpp"
#include "core/files.hpp"
#include "core/names.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "gamedata/formats.hpp"

namespace Key {

namespace {

// The two maps need not mirror each other: several extensions may lead to one code, but a code has
// a single extension, the one added last.
struct Type_tables {
  std::unordered_map<std::string, uint16_t> code_of_ext;
  std::unordered_map<uint16_t, std::string> ext_of_code;
  Type_tables() {
    code_of_ext.reserve(101);
    ext_of_code.reserve(101);
    namespace T = Formats::Type;
    static const std::pair<const char*, uint16_t> builtin[] = {
        {"2DA", T::twoda}, {"ARE", T::are}, {"BAH", T::bah}, {"BAM", T::bam}, {"BCS", T::bcs}, {"BIO", T::bio},
        {"BMP", T::bmp},   {"BS", T::bs},   {"CHR", T::chr}, {"CHU", T::chu}, {"CRE", T::cre}, {"DLG", T::dlg},
        {"EFF", T::eff},   {"GAM", T::gam}, {"IDS", T::ids}, {"INI", T::ini}, {"ITM", T::itm}, {"MOS", T::mos},
        {"MVE", T::mve},   {"PLT", T::plt}, {"PRO", T::pro}, {"SPL", T::spl}, {"SRC", T::src}, {"STO", T::sto},
        {"TIS", T::tis},   {"VEF", T::vef}, {"VVC", T::vvc}, {"WAV", T::wav}, {"WED", T::wed}, {"WFX", T::wfx},
        {"WMP", T::wmp}};
    for (auto& [e, c] : builtin) add(e, c);
  }
  // Replaces what either map held under the same key but removes no other pair. After add("XYZ",
  // 0x3ED), code 0x3ED prints as XYZ, while ITM still leads to 0x3ED in code_of_ext.
  void add(const std::string& e, uint16_t c) {
    code_of_ext[e] = c;
    ext_of_code[c] = e;
  }
};

// Built on the first call, so it is ready whenever it is first needed. Callers share this one
// changeable object.
Type_tables& tables() {
  static Type_tables t;
  return t;
}

// resfind keys: name and extension joined by a byte no name holds.
std::string slot(std::string_view name, std::string_view ext) {
  // Without the separator, ("AB", "C") and ("A", "BC") would both give "ABC".
  std::string s;
  s.reserve(name.size() + 1 + ext.size());
  s.append(name);
  s.push_back('\0');
  s.append(ext);
  return s;
}

// A name as the 8 bytes of its index field, read as one integer; false for a
// name the field cannot hold (longer, or holding a NUL that would make it
// equal to a shorter one).
bool packed_name(std::string_view name, uint64_t& out) {
  if (name.size() > 8 || name.find('\0') != std::string_view::npos) return false;
  // The zero fill pads short names. The first byte ends up lowest whatever the machine's byte
  // order: "AB" gives 0x4241.
  unsigned char b[8] = {};
  std::memcpy(b, name.data(), name.size());
  out = 0;
  for (int i = 7; i >= 0; --i) out = out << 8 | b[i];
  return true;
}

// The type code whose extension text (ext_of_key) is exactly `ext`.
std::optional<uint16_t> code_named(std::string_view ext) {
  const auto& t = tables().code_of_ext;
  if (auto it = t.find(std::string(ext)); it != t.end()) {
    // An extension whose code has since been given another one by assoc no longer counts, so
    // lookups agree with the text that ext_of_key gives for the entry.
    if (ext_of_key(it->second) == ext) return it->second;
    return std::nullopt;
  }
  // Unknown codes are filed under their "0x%X" text.
  if (ext.size() < 3 || ext.size() > 6 || ext.substr(0, 2) != "0x") return std::nullopt;
  uint32_t v = 0;
  for (char c : ext.substr(2)) {
    // Only upper-case digits are accepted, because "%X" prints no others.
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  // Turning the code back into text refuses other spellings: "0x0FF" would print as "0xFF", and
  // "0x3ED" as ITM while that code has a name.
  if (v > 0xFFFF || ext_of_key(static_cast<uint16_t>(v)) != ext) return std::nullopt;
  return static_cast<uint16_t>(v);
}

using Formats::max_bif_index;
using Formats::max_file_index;
using Formats::max_tileset_index;
using Util::u16;
using Util::u32;

}  // namespace

key null_key() { return {}; }

// The text is stored as given, but key_of_ext looks up folded text, so an extension has to be
// passed upper-cased to be found there.
void assoc(const std::string& ext, uint16_t code) { tables().add(ext, code); }

std::string ext_of_key(uint16_t code) {
  auto& t = tables().ext_of_code;
  auto it = t.find(code);
  if (it != t.end()) return it->second;
  return fmt::sprintf("0x%X", code);
}

// Looser than code_named: it ignores case and accepts an extension that its code no longer prints
// as. It does not parse the "0x%X" form, so such text ends in Not_found unless it was registered.
// `verbose` only adds the message.
uint16_t key_of_ext(bool verbose, const std::string& ext) {
  std::string up = Case_ins::fold(ext);
  auto& t = tables().code_of_ext;
  auto it = t.find(up);
  if (it != t.end()) return it->second;
  if (verbose) Util::log_and_print("ERROR: unknown resource extension [%s]\n", up);
  throw Not_found();
}

size_t resfind_table::home(uint64_t name, uint16_t type) const {
  // Names of an index tend to differ in their last bytes only: every bit of
  // the key is mixed into the slot number (the splitmix64 finalizer).
  uint64_t h = name ^ (uint64_t(type) * 0x9E3779B97F4A7C15ull);
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
  h ^= h >> 31;
  // The mask works as a remainder only because the size is a power of two. With no slots it would
  // become all ones, so callers must make sure the table has been assigned.
  return static_cast<size_t>(h) & (slots_.size() - 1);
}

// as_const selects the const overload; without it this would call itself forever. Casting the
// const away is allowed because the table is not const here.
resfind_table::slot& resfind_table::probe(uint64_t name, uint16_t type) {
  return const_cast<slot&>(std::as_const(*this).probe(name, type));
}

const resfind_table::slot& resfind_table::probe(uint64_t name, uint16_t type) const {
  // Linear probing; the table is never full.
  const size_t mask = slots_.size() - 1;
  for (size_t i = home(name, type);; i = (i + 1) & mask) {
    const slot& s = slots_[i];
    // An empty slot proves the pair absent, since entries are never removed singly and a chain
    // therefore has no gaps. It also ends the loop, which has no other bound.
    if (!s.used || (s.name == name && s.type == type)) return s;
  }
}

// Compares names exactly; folding case is left to the caller. Names that do not pack into 8 bytes
// are searched one by one in long_names_.
int64_t resfind_table::find(std::string_view name, uint16_t type) const {
  uint64_t n;
  if (!packed_name(name, n)) {
    for (const auto& l : long_names_)
      if (l.type == type && l.name == name) return l.position;
    return -1;
  }
  // A key whose table was never built has no slots, and probe needs at least one.
  if (slots_.empty()) return -1;
  const slot& s = probe(n, type);
  return s.used ? int64_t(s.position) : -1;
}

// Replaces the whole table. The size doubles from 16 until a fifth or more of the slots is free:
// 12 entries fit in 16 slots (64 against 60), 13 need 32 (64 against 65). An empty list still gets
// 16 slots, so probing works.
void resfind_table::assign(const std::vector<resource_entry>& rs) {
  // At most 4/5 full: linear probing stays short, the table small.
  size_t size = 16;
  while (4 * size < 5 * rs.size()) size *= 2;
  slots_.assign(size, slot{});
  long_names_.clear();
  // A large index makes a table far larger than the caches: the slot of an
  // entry a few places ahead is fetched while this one is put, so that the
  // waits for memory overlap. Entries are put in index order: later ones win.
  constexpr size_t ahead = 8;
  // Only a hint to the processor, with no effect on the result. The bounds check matters because
  // the main loop asks for entries past the end during its last rounds.
  auto fetch = [&](size_t i) {
    uint64_t n;
    if (i < rs.size() && packed_name(rs[i].name, n)) __builtin_prefetch(&slots_[home(n, rs[i].type)], 1);
  };
  for (size_t i = 0; i < ahead; ++i) fetch(i);
  for (uint32_t i = 0; i < rs.size(); ++i) {
    fetch(i + ahead);
    uint64_t n;
    if (packed_name(rs[i].name, n)) {
      // probe returns either a free slot or the one already holding this pair, so a repeated pair
      // overwrites the earlier position.
      probe(n, rs[i].type) = {n, i, rs[i].type, true};
      continue;
    }
    // Long names get the same rule by hand: a repeat updates the position instead of adding a
    // second record, as find returns the first match.
    auto same = [&](const long_name& l) { return l.type == rs[i].type && l.name == rs[i].name; };
    if (auto it = std::find_if(long_names_.begin(), long_names_.end(), same); it != long_names_.end())
      it->position = i;
    else
      long_names_.push_back({rs[i].name, rs[i].type, i});
  }
}

// Has to run again after resources are added, removed or reordered, since the table holds
// positions and not the entries themselves.
void build_resfind(key& k) { k.resfind.assign(k.resources); }

key load_key(const std::string& filename, std::string_view data) {
  return Stats::time("unmarshal KEY", [&] {
    if (data.size() < 8 || data.substr(0, 8) != "KEY V1  ") throw Failure("not a valid KEY file (wrong sig)");
    const uint64_t size = data.size();
    if (size < 24) throw file_error("KEY", filename, fmt::sprintf("header cut short (%d bytes)", size));
    // Counts and offsets are 32 bits in the file but widened to 64 here, so sums such as boff + 12
    // * nbiff cannot wrap around and slip past the size checks.
    const uint64_t nbiff = u32(data, 8), nres = u32(data, 12);
    const uint64_t boff = u32(data, 16), roff = u32(data, 20);
    // Checked before anything is allocated from the counts.
    if (boff + 12 * nbiff > size)
      throw file_error("KEY", filename,
                       fmt::sprintf("%d BIFF entries at offset %d run past the end of the file (%d bytes)", nbiff,
                                    boff, size));
    if (roff + 14 * nres > size)
      throw file_error("KEY", filename,
                       fmt::sprintf("%d resource entries at offset %d run past the end of the file (%d bytes)", nres,
                                    roff, size));
    key k;
    k.resources.reserve(nres);
    for (uint64_t i = 0; i < nres; ++i) {
      const uint64_t e = roff + 14 * i;
      const uint32_t loc = u32(data, e + 10);
      resource_entry r;
      r.name = Util::get_string_of_size(data, e, 8);
      for (char& c : r.name) c = Case_ins::fold(c);
      r.type = u16(data, e + 8);
      // For the locator 0x00304005 the low 14 bits give file 5, the next 6 tileset 1, and the top
      // 12 archive 3.
      r.file_index = static_cast<int>(loc & max_file_index);
      r.tileset_index = static_cast<int>((loc >> Formats::tileset_shift) & max_tileset_index);
      // Not compared with nbiff here, so code that uses it to index biffs has to check the range
      // first.
      r.bif_index = static_cast<int>(loc >> Formats::bif_shift);
      k.resources.push_back(std::move(r));
    }
    k.biffs.reserve(nbiff);
    for (uint64_t i = 0; i < nbiff; ++i) {
      const uint64_t e = boff + 12 * i;
      const uint64_t noff = u32(data, e + 4);
      const uint64_t nlen = u16(data, e + 8);
      // Names are reached through their own offsets and may lie anywhere in the file, so each one
      // is checked separately.
      if (noff + nlen > size)
        throw file_error("KEY", filename,
                         fmt::sprintf("name of BIFF entry %d (%d bytes at offset %d) lies outside the file", i, nlen,
                                      noff));
      biff_entry b;
      b.length = u32(data, e);
      b.filename = Case_ins::fold(Util::get_string_of_size(data, noff, nlen));
      b.locations = u16(data, e + 10);
      k.biffs.push_back(std::move(b));
    }
    build_resfind(k);
    Util::log_or_print("[%s] %d BIFFs, %d resources\n", filename, nbiff, nres);
    return k;
  });
}

std::string marshal_key(const key& k) {
  return Stats::time("marshal KEY", [&] {
    // A value that does not fit its field would silently name another
    // resource or archive: refuse to write such an index.
    for (const auto& r : k.resources) {
      // The fields are OR-ed into one locator below, so too large a value would spill into its
      // neighbour: file index 16384 with tileset 0 would read back as file 0 of tileset 1.
      if (r.file_index < 0 || r.file_index > max_file_index || r.tileset_index < 0 ||
          r.tileset_index > max_tileset_index || r.bif_index < 0 || r.bif_index > max_bif_index)
        throw Failure(fmt::sprintf(
            "KEY: cannot index %s.%s: file index %d, tileset index %d, BIFF index %d (the index holds at most "
            "%d files and %d tilesets per BIFF and %d BIFFs)",
            r.name, ext_of_key(r.type), r.file_index, r.tileset_index, r.bif_index, max_file_index + 1,
            max_tileset_index, max_bif_index + 1));
    }
    uint64_t names = 0;
    for (const auto& b : k.biffs) {
      // The 16-bit length field counts the closing NUL, so the longest name is 65534 bytes.
      if (b.filename.size() + 1 > 0xFFFF)
        throw Failure(fmt::sprintf("KEY: BIFF name of %d bytes is too long to index", b.filename.size()));
      names += b.filename.size() + 1;
    }
    const uint64_t nb = k.biffs.size(), nr = k.resources.size();
    // The layout is header, archive entries, names, resource entries. With one archive called
    // "DATA\A.BIF" and two resources, names start at 36, take 11 bytes, resources start at 47 and
    // the file is 75 bytes long.
    const uint64_t name_start = 24 + 12 * nb;
    const uint64_t roff = name_start + names;
    const uint64_t total = roff + 14 * nr;
    // Once the total fits 32 bits, so do the counts and offsets inside it, and the casts below
    // lose nothing.
    if (total > 0xFFFFFFFFu) throw Failure("KEY: index too large for its 32-bit offsets");
    std::string out(total, '\0');
    Util::write_bytes(out, 0, "KEY V1  ");
    Util::put_u32(out, 8, static_cast<uint32_t>(nb));
    Util::put_u32(out, 12, static_cast<uint32_t>(nr));
    Util::put_u32(out, 16, 24);
    Util::put_u32(out, 20, static_cast<uint32_t>(roff));
    uint64_t np = name_start;
    for (uint64_t i = 0; i < nb; ++i) {
      const auto& b = k.biffs[i];
      const uint64_t e = 24 + 12 * i;
      Util::put_u32(out, e, b.length);
      Util::put_u32(out, e + 4, static_cast<uint32_t>(np));
      Util::put_u16(out, e + 8, static_cast<uint16_t>(b.filename.size() + 1));
      Util::put_u16(out, e + 10, b.locations);
      Util::write_bytes(out, np, b.filename);
      np += b.filename.size() + 1;  // the NUL is already there
    }
    for (uint64_t i = 0; i < nr; ++i) {
      const auto& r = k.resources[i];
      const uint64_t e = roff + 14 * i;
      Util::write_resref(out, e, r.name);
      Util::put_u16(out, e + 8, r.type);
      const uint32_t loc = static_cast<uint32_t>(r.file_index) |
                           static_cast<uint32_t>(r.tileset_index) << Formats::tileset_shift |
                           static_cast<uint32_t>(r.bif_index) << Formats::bif_shift;
      Util::put_u32(out, e + 10, loc);
    }
    return out;
  });
}

namespace {
// Takes finished bytes, so both forms of save_key marshal before anything is written. The message
// is logged after the commit has returned.
void write_marshalled(const key& k, std::string_view bytes, Case_ins::Atomic_out& out) {
  Stats::time("saving files", [&] {
    out.write(bytes);
    out.commit();
  });
  Util::log_or_print("KEY saved (%d biffs, %d resources)\n", k.biffs.size(), k.resources.size());
}
}  // namespace

void save_key(const key& k, Case_ins::Atomic_out& out) { write_marshalled(k, marshal_key(k), out); }

void save_key(const key& k, const std::string& path) {
  const std::string bytes = marshal_key(k);  // a refused index leaves no file behind
  Case_ins::Atomic_out out(path);
  write_marshalled(k, bytes, out);
}

// The reference points into k.resources and is valid only while that list is left unchanged.
const resource_entry& find_resource(const key& k, const std::string& name, const std::string& ext) {
  auto look = [&k](std::string_view n, std::string_view e) -> int64_t {
    const std::optional<uint16_t> code = code_named(e);
    return code ? k.resfind.find(n, *code) : -1;
  };
  int64_t at = look(name, ext);
  // Folding comes second because it would spoil the text of an unnamed code: "0x7" becomes "0X7",
  // which code_named refuses. The exact try also finds names that an index built in memory holds
  // in lower case.
  if (at < 0) at = look(Case_ins::fold(name), Case_ins::fold(ext));
  if (at < 0) throw Not_found();
  return k.resources[static_cast<size_t>(at)];
}

bif_location bif_of_resource(const key& k, const std::string& name, const std::string& ext) {
  const resource_entry& r = find_resource(k, name, ext);
  // load_key accepts any 12-bit archive index, so a damaged file can point past the list.
  if (r.bif_index < 0 || static_cast<size_t>(r.bif_index) >= k.biffs.size()) Util::index_out_of_bounds();
  bif_location l{k.biffs[r.bif_index].filename, r.file_index, r.tileset_index};
  for (auto& c : l.path)
    if (c == ':' || c == '\\') c = '/';
  return l;
}

bool bif_exists_in_key(const key& k, const std::string& path) {
  std::string p = Case_ins::fold(path);
  // The opposite of the change in bif_of_resource: "data/items.bif" is compared as
  // "DATA\ITEMS.BIF", with the separator the index stores.
  for (auto& c : p)
    if (c == '/' || c == ':') c = '\\';
  for (const auto& b : k.biffs)
    if (Case_ins::equal_ci(b.filename, p)) return true;
  return false;
}

void list_biff(const key& k, const printer& p) {
  for (const auto& b : k.biffs) p(fmt::sprintf("[%s]\t%9d bytes, %3d locations\n", b.filename, int64_t(b.length), b.locations));
}

void list_biff_contents(const key& k, const printer& p, const std::vector<std::string>& names) {
  std::unordered_set<std::string> wanted(names.begin(), names.end());
  for (const auto& r : k.resources) {
    // Checked before the name filter, so one entry with a bad archive index ends the listing even
    // if its archive was not asked for.
    if (r.bif_index < 0 || static_cast<size_t>(r.bif_index) >= k.biffs.size()) Util::index_out_of_bounds();
    const std::string& bn = k.biffs[r.bif_index].filename;
    if (!wanted.count(bn)) continue;
    std::string ext = ext_of_key(r.type);
    p(fmt::sprintf("[%s] contains %8s.%3s at index %d\n", bn, r.name, ext,
                   ext == "TIS" ? r.tileset_index : r.file_index));
  }
}

void list_key(const key& k, const printer& p) {
  // One buffer refilled for each resource: a printer that keeps the text must copy it.
  std::string line;
  for (const auto& r : k.resources) {
    line.assign(r.name).append(".").append(ext_of_key(r.type)).append("\n");
    p(line);
  }
}

// Sorting comes first because std::unique drops only neighbouring repeats: B, A, B becomes A, B.
std::vector<std::string> nodup(std::vector<std::string> l) {
  std::stable_sort(l.begin(), l.end());
  l.erase(std::unique(l.begin(), l.end()), l.end());
  return l;
}

std::vector<std::string> list_of_key_resources(const key& k, bool override_too) {
  std::vector<std::string> r;
  r.reserve(k.resources.size());
  for (const auto& e : k.resources) r.push_back(Case_ins::fold(e.name + "." + ext_of_key(e.type)));
  // Without the folder, repeats are kept and item i still belongs to k.resources[i].
  if (!override_too) return r;
  std::vector<std::string> extra;
  try {
    extra = Case_ins::list_dir("override");
  } catch (const Sys_error&) {
    // no override folder: nothing to add
  }
  // Folded so that a file overriding an archived resource merges with its entry in nodup, whatever
  // its letter case.
  for (auto& n : extra) r.push_back(Case_ins::fold(n));
  return nodup(std::move(r));
}

// The predicate sees folded NAME.EXT text, in the order list_of_key_resources gives.
std::vector<std::string> search_key_resources(const key& k, bool override_too,
                                              const std::function<bool(const std::string&)>& pred) {
  std::vector<std::string> r;
  for (auto& n : list_of_key_resources(k, override_too))
    if (pred(n)) r.push_back(std::move(n));
  return r;
}

key remove_biff(const key& k, const std::string& biff_name) {
  const std::string up = Case_ins::fold(biff_name);
  // The scan does not stop at a match, so the last of several archives with the same name is
  // chosen.
  int idx = -1;
  for (size_t i = 0; i < k.biffs.size(); ++i)
    if (Case_ins::equal_ci(k.biffs[i].filename, up)) idx = static_cast<int>(i);
  if (idx < 0) throw Failure("BIFF not found in KEY (try --list-biffs)");
  key n;
  n.biffs = k.biffs;
  n.biffs.erase(n.biffs.begin() + idx);
  n.resources.reserve(k.resources.size());
  int dropped = 0;
  for (const auto& r : k.resources) {
    if (r.bif_index == idx) {
      ++dropped;
      continue;
    }
    n.resources.push_back(r);
    // Closes the gap left in biffs: when archive 1 of three goes, resources of archive 2 now point
    // to 1 and those of archive 0 stay.
    if (r.bif_index > idx) --n.resources.back().bif_index;
  }
  build_resfind(n);
  Util::log_and_print("Removing references to %d resources in [%s]\n", dropped, up);
  return n;
}

key remove_files(const key& k, const std::vector<std::string>& names,
                 const std::function<void(const std::string&)>& record) {
  // Requested pairs in request order (for a stable report), and as a set.
  std::vector<std::pair<std::string, std::string>> asked;
  // Both sets start equal. `pending` loses a pair at its first match, so what is left at the end
  // was not found; `removed` stays whole, so later repeats are still dropped.
  std::unordered_set<std::string> pending, removed;
  for (const auto& text : names) {
    auto [name, ext] = Names::split(text);
    // Made before name and ext are moved away below. A pair requested twice enters `asked` once
    // and is reported once.
    std::string s = slot(name, ext);
    if (pending.insert(s).second) asked.emplace_back(std::move(name), std::move(ext));
    removed.insert(std::move(s));
  }
  key n;
  n.biffs = k.biffs;
  n.resources.reserve(k.resources.size());
  for (const auto& r : k.resources) {
    std::string ext = ext_of_key(r.type);
    std::string s = slot(r.name, ext);
    if (!removed.count(s)) {
      n.resources.push_back(r);
      continue;
    }
    // Every entry of a repeated name goes; the first one is reported.
    if (pending.erase(s)) {
      Util::log_only("DISABLE_FROM_KEY [%s.%s]: success\n", r.name, ext);
      if (record)
        record("override/" + r.name + "." + ext + "\n");
      else
        Util::append_record(Util::backup.other_channel, {"override/" + r.name + "." + ext});
    }
  }
  for (const auto& [name, ext] : asked)
    if (pending.count(slot(name, ext))) Util::log_only("DISABLE_FROM_KEY [%s.%s]: file does not exit\n", name, ext);
  // The kept entries have moved up, so positions from the old table would be wrong.
  build_resfind(n);
  return n;
}

}  // namespace Key
