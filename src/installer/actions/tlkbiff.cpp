// STRING_SET and its two sisters, ALTER_TLK and its two sisters, MAKE_BIFF,
// DECOMPRESS_BIFF and DISABLE_FROM_KEY.
#include <fcntl.h>

#include <cstring>

#include "core/bytes.hpp"
#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/intlit.hpp"
#include "core/names.hpp"
#include "core/util.hpp"
#include "gamedata/biff.hpp"
#include "gamedata/cbif.hpp"
#include "gamedata/key.hpp"
#include "installer/actions/common.hpp"
#include "installer/values/tppe.hpp"
#include "tplang/parsewrappers.hpp"

namespace Tpaction {

using namespace Tp;

namespace {

// Pops the translation table pushed for one action on every path out of it.
struct Trans_scope {
  // Stays false when an action names no translation file, so the destructor then leaves the outer
  // table alone.
  bool pushed = false;
  void push_copy() {
    Dc::push_copy_trans();
    // Set only after the push has succeeded, so a push that throws is not popped. One scope object
    // pops one table and must not push twice.
    pushed = true;
  }
  void push_copy_modder() {
    Dc::push_copy_trans_modder();
    pushed = true;
  }
  ~Trans_scope() {
    if (pushed) Dc::pop_trans();
  }
};

// The talk table and the strings added in this run.
int64_t strings_limit(const Load::game& g) { return int64_t(g.dialog.size()) + int64_t(Dc::state.pending.size()); }

// With 100 strings in the table and 5 added in this run, the valid references are 0 to 104. The
// reference is taken as int64 to match the limit.
void check_strref(const Load::game& g, int64_t r) {
  if (r < 0 || r >= strings_limit(g))
    throw Failure(Util::sprintf("STRING_SET: #%d is not a string of the talk table (0 -- %d)", r, strings_limit(g) - 1));
}

void set_string(Load::game& g, int32_t r, const tlk_string& s) {
  // The range is checked first, so a bad reference throws before any string is changed.
  check_strref(g, r);
  Dc::set_string(g, r, s, false);
}

// The entries of reference r: below the talk table's length from the
// table, else from the strings added in this run.
std::pair<Tlk::tlk_entry, Tlk::tlk_entry> entries_of(const Load::game& g, int32_t r) {
  // This must precede the conversion to size_t below, where a negative reference would turn into a
  // huge index.
  if (r < 0 || int64_t(r) >= strings_limit(g))
    throw Failure(Util::sprintf("ALTER_TLK: #%d is not a string of the talk table (0 -- %d)", r, strings_limit(g) - 1));
  const size_t at = size_t(r);
  // Filled on first use and then shared, so a string added in this run is converted once even when
  // both the male and the female entry need it.
  std::optional<std::pair<Tlk::tlk_entry, Tlk::tlk_entry>> added;
  auto from_added = [&]() -> const std::pair<Tlk::tlk_entry, Tlk::tlk_entry>& {
    if (!added) {
      auto it = Dc::state.pending_text.find(r);
      if (it == Dc::state.pending_text.end()) throw Failure(Util::sprintf("ALTER_TLK: no string #%d", r));
      added = Tlk::lse_to_tlk_string(it->second);
    }
    return *added;
  };
  Tlk::tlk_entry male = at < g.dialog.size() ? g.dialog[at] : from_added().first;
  Tlk::tlk_entry female;
  // The second table has its own length test, as the two may differ in length. A game without one
  // leaves the female entry empty, and the caller must then not use it.
  if (g.dialogf) female = at < g.dialogf->size() ? (*g.dialogf)[at] : from_added().second;
  return {std::move(male), std::move(female)};
}

// Writes the KEY index with a backup, reads it back and makes it the game's.
void replace_key(Load::game& g, const Key::key& k) {
  Case_ins::Atomic_out out = Util::open_for_writing_internal(true, "CHITIN.KEY", true);
  Key::save_key(k, out);
  if (Util::state.debug_mode) Util::log_and_print("MAKE_BIFF: Saved the key\n");
  g.key = Key::load_key("chitin.key", Util::load_file("chitin.key"));
  if (Util::state.debug_mode) Util::log_and_print("MAKE_BIFF: Loaded the key file\nUnmarshaled the key\n");
  // Archives opened under the old index are closed once the new one is in place.
  Load::close_archives(g);
}

void decompress_bifc(const std::string& path) {
  Case_ins::Fd in = Case_ins::openfile(path, O_RDONLY);
  char header[12];
  // Twelve bytes cover the signature and the length after it. A shorter file is not an error yet;
  // got tells the checks below how much was read.
  const size_t got = Case_ins::read_upto(in.get(), header, sizeof header, path);
  const std::string_view h(header, got);
  // An archive that is already plain is reported and left as it is, so running the action twice
  // does no harm.
  if (got >= 8 && h.substr(0, 8) == "BIFFV1  ") {
    Util::log_and_print("[%s] is not compressed\n", path);
    return;
  }
  // The size test also guards the read of the four length bytes at offset 8.
  if (got < 12 || h.substr(0, 8) != "BIFCV1.0")
    throw Failure("DECOMPRESS_BIFF: " + file_error("BIFF", path, "not a compressed BIFF (wrong sig)").message());
  // This is the size of the unpacked archive. It is read as signed, so values from 0x80000000 up
  // come out negative and are refused.
  const int32_t length = Util::s32(h, 8);
  if (length < 0) throw Failure("DECOMPRESS_BIFF: " + file_error("BIFF", path, "negative length").message());
  // The new archive goes to a temporary file renamed over the old one only
  // when it is complete; the old one is read until then.
  Case_ins::Atomic_out out = Util::open_for_writing_internal(true, path, true);
  for (int64_t pos = 0; pos < length;) {
    // Unpacking in pieces keeps memory use small. A length of 20000 takes reads of 8192, 8192 and
    // 3616 bytes; a length of 0 takes none.
    const int64_t piece = std::min<int64_t>(8192, length - pos);
    out.write(Biff::read_compressed_biff(in.get(), path, uint64_t(pos), uint64_t(piece)));
    pos += piece;
  }
  // The old archive is closed before the commit replaces it, since some systems refuse to replace
  // a file that is still open.
  in.close();
  out.commit();
  Util::log_and_print("[%s] decompressed bif file %d bytes\n", path, int64_t(length));
}

}  // namespace

void run(const context& c, const Act::STRING_SET& k) {
  Trans_scope scope;
  if (k.using_) {
    // The file named by USING is loaded into a pushed copy of the translations, so its strings
    // last only for this action.
    scope.push_copy();
    Parsewrappers::handle_tra_filename(subst(*k.using_));
  }
  Load::game& g = *c.game;
  for (const auto& [target, text] : k.entries) {
    // A target that reads as an integer is a reference; anything else is looked up as the text of
    // existing strings.
    if (auto n = Util::parse_int32_literal(target)) {
      set_string(g, *n, text);
      continue;
    }
    const auto& table = Load::dialog_search_of(g);
    auto it = table.find(target);
    // Text that matches no string is skipped silently, while a numeric target out of range fails
    // the action.
    if (it == table.end()) continue;
    // The references are copied so that the loop does not depend on the search table's own list
    // while strings are being changed. Every string with this text gets the new one.
    const std::vector<Tlk::strref> refs = it->second;
    for (Tlk::strref r : refs) set_string(g, int32_t(r), text);
  }
}

void run(const context& c, const Act::STRING_SET_EVALUATE& k) {
  Act::STRING_SET s;
  s.using_ = k.using_;
  for (const auto& [value, text] : k.entries) {
    std::string target;
    if (auto* str = std::get_if<Pe::String>(&value->v)) {
      const bool errors = Util::state.value_error_messages;
      // A string value is first tried as a number. Failure is expected for plain text, so its
      // messages are muted during the attempt, and the string itself then becomes the target.
      Util::state.value_error_messages = false;
      try {
        target = std::to_string(Tppe::eval_pe("", *c.game, value));
      } catch (const Exn&) {
        target = subst(Tppe::eval_pe_str(str->s));
      }
      Util::state.value_error_messages = errors;
    } else {
      // Other kinds of value have no text to fall back on, so an evaluation error here ends the
      // action.
      target = std::to_string(Tppe::eval_pe("", *c.game, value));
    }
    s.entries.push_back({target, text});
  }
  nested(c, s);
}

void run(const context& c, const Act::STRING_SET_RANGE& k) {
  Trans_scope scope;
  scope.push_copy_modder();
  Parsewrappers::handle_tra_filename(subst(k.using_));
  const int32_t first = Tppe::eval_pe("", *c.game, k.first), last = Tppe::eval_pe("", *c.game, k.last);
  // Each string takes the translation of its own number: a range of 10 to 12 sets #10 from
  // translation 10, and so on. The int64 counter can pass 2147483647, where an int32 one would
  // overflow. If first is above last, nothing is set.
  for (int64_t r = first; r <= last; ++r) set_string(*c.game, int32_t(r), Dc::Trans_String{int32_t(r)});
}

void run(const context& c, const Act::ALTER_TLK& k) {
  // Taken before any patch runs. With no strings at all it is -1, and the range from 0 to -1 is
  // empty.
  const int64_t last = strings_limit(*c.game) - 1;
  nested(c, Act::ALTER_TLK_RANGE{mk_pe(Pe::Int32{0}), mk_pe(Pe::Int{last}), k.patches});
}

void run(const context& c, const Act::ALTER_TLK_RANGE& k) {
  const int32_t first = Tppe::eval_pe("", *c.game, k.first), last = Tppe::eval_pe("", *c.game, k.last);
  std::vector<tp_pe> refs;
  // The range is spelled out as single references so that ALTER_TLK_LIST does all the patching;
  // the counter is int64 to get past the highest int32 value.
  for (int64_t r = first; r <= last; ++r) refs.push_back(mk_pe(Pe::Int32{int32_t(r)}));
  nested(c, Act::ALTER_TLK_LIST{list<tp_pe>(std::move(refs)), k.patches});
}

void run(const context& c, const Act::ALTER_TLK_LIST& k) {
  Load::game& g = *c.game;
  for (const auto& v : k.indices) {
    const int32_t r = Tppe::eval_pe("", g, v);
    auto [male, female] = entries_of(g, r);
    std::string mtext = patch_buffer(c, "dialog.tlk", std::move(male.text), k.patches);
    std::string ftext, fsound;
    if (g.dialogf) {
      // With a second talk table the patches run twice per string, once on each text, so any side
      // effects happen twice. Without one they run once and the result serves both.
      ftext = patch_buffer(c, "dialog.tlk", std::move(female.text), k.patches);
      fsound = female.sound;
    } else {
      ftext = mtext;
      fsound = male.sound;
    }
    // Only the texts are patched; the sounds are carried over from the entries. The string is set
    // even when the patches changed nothing.
    Dc::set_string(g, r, Dc::Local_String{Tlk::lse{std::move(mtext), male.sound, std::move(ftext), fsound}}, false);
  }
}

void run(const context& c, const Act::BIFF& k) {
  Load::game& g = *c.game;
  const std::string name = subst(k.name);
  g.key_modified = true;
  std::vector<std::string> files;
  for (const auto& item : k.files) {
    const std::string dir = subst(item.dir), pattern = subst(item.pattern);
    if (Util::state.debug_mode) Util::log_and_print("MAKE_BIFF %s %s\n", dir, pattern);
    try {
      for (const auto& e : Case_ins::list_dir(dir)) {
        const std::string path = dir + "/" + e;
        struct stat st;
        // Folders and entries that have disappeared since the listing are passed over.
        if (!Case_ins::stat_if_exists(path, st) || !S_ISREG(st.st_mode)) continue;
        if (!name_matches(pattern, item.exact.value_or(false), e)) continue;
        files.push_back(Case_ins::fold(path));
        Util::append_record(Util::backup.other_channel, {"override/" + e});
      }
    } catch (const Exn&) {
      // A missing folder (or a bad pattern) ends only this item.
    }
  }
  if (Util::state.debug_mode) Util::log_and_print("MAKE_BIFF: got file list\n");
  // With nothing matched, no archive is made and the KEY index is not rewritten.
  if (files.empty()) return;
  // In the PST style the archive goes to the game folder itself, otherwise to data: the name "foo"
  // gives "data/foo.bif".
  const std::string path = (g.script_style == Load::script_style::PST ? "" : "data/") + name + ".bif";
  // The archive is saved first, and its new index only replaces the game's afterwards, so a
  // failure while saving leaves the old index in use.
  const Key::key nk = Biff::save_biff(g.key, path, files);
  if (Util::state.debug_mode) Util::log_and_print("MAKE_BIFF: Calculated new key\n");
  replace_key(g, nk);
}

void run(const context& c, const Act::DECOMPRESS_BIFF& k) {
  std::vector<std::string> paths;
  // All names are worked out before anything is touched, so a bad expression stops the action with
  // every archive unchanged.
  for (const auto& f : k.files) paths.push_back(subst(Tppe::eval_pe_str(f)));
  // The archives are about to be replaced or moved, so the game must not keep them open.
  Load::close_archives(*c.game);
  for (const auto& path : paths) {
    if (Util::file_size(path) < 0) throw Failure("DECOMPRESS_BIFF: file not found " + path);
    const std::string ext = Case_ins::fold(Names::split(path).second);
    if (ext == "CBF") {
      const std::string dest = Names::with_extension(path, "bif");
      // Tested before unpacking because the CBF is moved to this folder afterwards.
      if (!Util::backup.backup_dir) throw Failure("DECOMPRESS_BIFF: no backup folder for " + path);
      // A BIF of the same name may already exist and must be saved before the unpacked archive
      // takes its place.
      Util::backup_if_extant(dest);
      const int64_t size = Cbif::cbf2bif(path, dest);
      Act::MOVE mv;
      // The compressed file leaves its folder under its own name: "data/x.cbf" ends up as "x.cbf"
      // in the backup folder, next to no other copy made here.
      mv.moves = {{Act::move_source{path}, *Util::backup.backup_dir + "/" + Names::basename(path)}};
      mv.no_plus = true;
      nested(c, mv);
      Util::log_and_print("[%s] decompressed bif file %d bytes\n", path, size);
    } else if (ext == "BIF") {
      decompress_bifc(path);
    } else {
      // Paths are handled one by one, so those listed before this one have already been unpacked.
      throw Failure("DECOMPRESS_BIFF: " + path + " invalid file");
    }
  }
}

void run(const context& c, const Act::DISABLE_FROM_KEY& k) {
  Load::game& g = *c.game;
  std::vector<std::string> names;
  for (const auto& f : k.files) names.push_back(Case_ins::fold(subst(Tppe::eval_pe_str(f))));
  g.key_modified = true;
  // Only the index loses these names; the archives holding the files are not rewritten.
  replace_key(g, Key::remove_files(g.key, names));
}

}  // namespace Tpaction
