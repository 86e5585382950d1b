// COPY, COPY_EXISTING, COPY_EXISTING_REGEXP, COPY_ALL_GAM_FILES,
// COPY_LARGE, COPY_RANDOM and MOVE.
#include <cerrno>
#include <unordered_set>

#include "core/arch.hpp"
#include "core/case_ins.hpp"
#include "core/context.hpp"
#include "core/files.hpp"
#include "core/names.hpp"
#include "core/regex.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "installer/actions/common.hpp"
#include "installer/values/random.hpp"
#include "installer/values/tppe.hpp"
#include "script/ids.hpp"

namespace Tpaction {

using namespace Tp;

namespace {

using pair_list = std::vector<std::pair<std::string, std::string>>;

// Sources expanded by the host's globbing, newest first: the last file
// reported comes first.
pair_list glob_pairs(const pair_list& pairs) {
  // The reversal covers the whole list, so files of the last pair come before those of the first.
  // Each match keeps the pair's destination unchanged; one_file adds the file name if that is a
  // directory.
  pair_list r;
  for (const auto& p : pairs) {
    const std::string& src = p.first;
    const std::string& dst = p.second;
    Util::log_only("Calling Arch.glob: %s\n", src);
    Arch::glob(src, [&](const std::string& f) {
      Util::log_only("Callback from Arch.glob: %s\n", f);
      r.emplace_back(f, dst);
    });
    Util::log_only("Arch.glob returned.\n");
  }
  std::reverse(r.begin(), r.end());
  return r;
}

// Turns each pattern into one pair per matching resource: a pattern matching a.itm and b.itm with
// the destination "override" gives override/a.itm and override/b.itm. A pattern without a match
// stays in the list as a literal name, with its destination untouched.
pair_list regexp_pairs(Load::game& g, const pair_list& pairs, bool with_override) {
  pair_list all;
  for (const auto& [pattern, dst] : pairs) {
    std::vector<std::string> names = matching_resources(g, pattern, with_override);
    if (names.empty()) {
      all.emplace_back(pattern, dst);
      continue;
    }
    for (auto& n : names) all.emplace_back(n, dst + "/" + n);
  }
  // unique drops only neighbouring duplicates, so the sort must come first. Overlapping patterns
  // with the same destination then copy a shared resource once.
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

// For the prefix DEST and the path "override/sw1h01.itm" this sets DEST_DIRECTORY to "override",
// DEST_FILESPEC to the whole path, DEST_FILE to "sw1h01.itm", DEST_RES to "sw1h01" and DEST_EXT to
// "itm".
void set_parts(const char* prefix, const std::string& path) {
  const std::string p(prefix);
  const std::string file = Names::basename(path);
  auto [res, ext] = Names::split(file);
  Var::set_string(p + "_DIRECTORY", Names::dirname(path));
  Var::set_string(p + "_FILESPEC", path);
  Var::set_string(p + "_FILE", file);
  Var::set_string(p + "_RES", res);
  Var::set_string(p + "_EXT", ext);
}

// A name padded with blanks to 12 characters.
std::string pad12(const std::string& s) { return s.size() >= 12 ? s : s + std::string(12 - s.size(), ' '); }

// A finished copy whose write is put off until run_all has gone through the last source.
struct held_write {
  std::string src, dst, bytes;
};

// Carries out one copy record: run_all expands the pairs, one_file loads, tests and patches each
// file, and write stores the result. It holds references to the context and the record, so both
// must outlive it.
struct Copier {
  const context& c;
  const Act::copy_record& r;
  std::vector<held_write> held;

  // This condition is not handled in constraints_pass because it needs the patched bytes, which do
  // not exist at that point.
  bool has_but_only() const {
    for (const auto& w : r.when)
      if (std::holds_alternative<When::BUT_ONLY_IF_IT_CHANGES>(w)) return true;
    return false;
  }
  bool has_if_eval() const {
    for (const auto& w : r.when)
      if (std::holds_alternative<When::IF_EVAL>(w)) return true;
    return false;
  }

  // The first failing constraint's message; true when all pass.
  bool constraints_pass(const std::string& src, const std::string& dst, const std::string& buf) {
    // Constraints are tested in the order given, against the bytes as loaded and before patching;
    // the first that fails ends the test.
    for (const auto& w : r.when) {
      if (auto* k = std::get_if<When::IF>(&w)) {
        const std::string what = Tppe::eval_pe_str(k->regexp);
        // The regexp is evaluated as a string and then substituted; the log message shows it as it
        // was before the substitution.
        if (!Regex::search_forward(Regex::compile(subst(what), true), buf)) {
          Util::log_only_modder("Not copying [%s] to [%s] because it does NOT contain [%s]\n", src, dst, what);
          return false;
        }
      } else if (auto* k = std::get_if<When::UNLESS>(&w)) {
        const std::string what = Tppe::eval_pe_str(k->regexp);
        if (Regex::search_forward(Regex::compile(subst(what), true), buf)) {
          Util::log_only_modder("Not copying [%s] to [%s] because it DOES contain [%s]\n", src, dst, what);
          return false;
        }
      } else if (auto* k = std::get_if<When::IF_SIZE_IS>(&w)) {
        // The size is made signed first, so the comparison does not mix signed and unsigned
        // values.
        if (int64_t(buf.size()) != k->size) {
          Util::log_only_modder("Not copying [%s] to [%s] because size is %d, NOT %d\n", src, dst, buf.size(),
                                k->size);
          return false;
        }
      } else if (auto* k = std::get_if<When::IF_EVAL>(&w)) {
        // The condition is evaluated over the loaded file, so it can read the file's contents.
        // Zero rejects the file.
        const int32_t v = Tppe::eval_pe(buf, *c.game, k->cond);
        if (v == 0) {
          Util::log_only_modder("Not copying [%s] to [%s] because condition evaluates to %ld\n", src, dst,
                                int64_t(v));
          return false;
        }
      }
    }
    return true;
  }

  void write(const std::string& src, const std::string& dst, const std::string& bytes) {
    // The result becomes an inlined file: no backup, no file on disk and no refresh of the IDS
    // maps.
    if (r.minus) {
      write_result(*c.game, write_form::inlined, dst, bytes);
      return;
    }
    Stats::time("saving files", [&] {
      // The optional lets the output be opened inside the try yet used after it, so the "cannot
      // open target" message covers the opening and not errors while writing.
      std::optional<Case_ins::Atomic_out> out;
      try {
        out.emplace(Util::open_for_writing_internal(r.backup, dst, true));
      } catch (const Exn&) {
        Util::log_and_print("ERROR: COPY ~%s~ ~%s~ FAILED: cannot open target\n", src, dst);
        throw;
      }
      out->write(bytes);
      out->commit();
    });
    // IDS maps are cached; without this, later lookups could still answer from the table as it was
    // before the copy.
    if (Names::check_suffix(dst, ".ids")) Bcs::clear_ids_map(*c.game);
    if (r.backup)
      Util::log_only("Copied [%s] to [%s]\n", src, dst);
    else
      Util::log_only("Copied [%s] to [%s] (NO BACKUP MADE!)\n", src, dst);
  }

  // The order matters: name variables, load, SOURCE_SIZE, reading pass, constraints, patches,
  // change check, write. A file rejected by a constraint is neither patched nor written.
  void one_file(std::string src, std::string dst) {
    if (!r.regexp && !r.glob) {
      dst = subst(dst);
      src = subst(src);
    }
    // This is just a warning; the copy goes ahead.
    if (Case_ins::fold(src) == "DIALOG.TLK")
      Util::log_and_print_modder("\n\nUse COPY_LARGE rather than COPY on dialog.tlk!\n\n\n");
    // Set before the constraints and the patches, both of which may refer to these variables.
    set_parts("SOURCE", src);
    set_parts("DEST", dst);
    std::string buf;
    if (r.from_game) {
      auto [name, ext] = Names::split(src);
      buf = Load::load_resource("COPY", *c.game, true, name, ext).bytes;
    } else {
      buf = Util::load_file(src);
    }
    // Zero for an empty source. The kit header patches of ADD_KIT test this variable to leave
    // empty tables alone.
    Var::set_int(std::string("SOURCE_SIZE"), int64_t(buf.size()));
    // An IF_EVAL condition may use variables that the patches read from the file, so the patches
    // run once over the loaded bytes before the constraints are tested.
    if (Tp::flags.if_eval_bug || has_if_eval()) reading_pass(c, src, buf, r.patches);
    if (!constraints_pass(src, dst, buf)) return;
    // The patches work on a copy: the loaded bytes are kept for the change
    // check.
    std::string out;
    try {
      out = patch_buffer(c, src, buf, r.patches);
    } catch (const Exn& e) {
      Util::log_and_print("ERROR: [%s] -> [%s] Patching Failed (COPY) (%s)\n", src, dst, Util::printexc_to_string(e));
      throw;
    }
    // A directory as destination receives the file under its own name: "music/a.mus" copied to
    // "override" becomes "override/a.mus".
    if (Util::is_directory(dst)) dst += "/" + Names::basename(src);
    const bool unchanged = Stats::time("BUT_ONLY", [&] { return out == buf; });
    const std::string sname = Names::basename(src), dname = Names::basename(dst);
    if (has_but_only()) {
      if (Tp::flags.debug_boiic)
        Util::log_and_print("[%s]%s->[%s]%s did%s change\n", sname, pad12(sname).substr(sname.size()), dname,
                            pad12(dname).substr(dname.size()), std::string(unchanged ? "n't" : ""));
      // Returning here means that no backup is made and no destination file is created for an
      // unchanged source.
      if (unchanged) {
        Util::log_only_modder("Not copying [%s] to [%s] because it did not change\n", src, dst);
        return;
      }
    } else if (Tp::flags.debug_change && !r.patches.empty() && unchanged) {
      Util::log_and_print("Patches on [%s]%s->[%s]%s don't alter the file\n", sname, pad12(sname).substr(sname.size()),
                          dname, pad12(dname).substr(dname.size()));
    }
    // With `third` set, results wait in memory until the last source has been read. A swap needs
    // this: when a goes to b and b to a, writing at once could let the second load see the first
    // result.
    if (r.third)
      held.push_back({src, dst, std::move(out)});
    else
      write(src, dst, out);
  }

  void run_all() {
    pair_list pairs;
    for (const auto& [s, d] : r.files) pairs.emplace_back(subst(s), subst(d));
    // For game resources matched by regexp, the glob flag has another meaning: it tells
    // matching_resources whether to include the override folder.
    if (r.from_game && r.regexp)
      pairs = regexp_pairs(*c.game, pairs, r.glob);
    else if (r.glob)
      pairs = glob_pairs(pairs);
    Util::log_and_print("Copying%s %d file%s ...\n", std::string(r.patches.empty() ? "" : " and patching"),
                        pairs.size(), std::string(pairs.size() == 1 ? "" : "s"));
    for (const auto& [s0, d] : pairs) {
      const std::string s = subst(s0);
      // A folder on disk stands for its direct files; sub-folders are skipped. Names taken from
      // the game are not tested for being a folder.
      if (!r.from_game && Util::is_directory(s)) {
        for (const auto& e : Case_ins::list_dir(s))
          if (!Util::is_directory(s + "/" + e)) one_file(s + "/" + e, d + "/" + e);
      } else {
        one_file(s, d);
      }
    }
    // Held files are written last to first, so if two pairs share a destination, the earlier pair
    // is the one that remains.
    for (auto it = held.rbegin(); it != held.rend(); ++it) write(it->src, it->dst, it->bytes);
  }
};

// A copy record of one pair from disk.
Act::copy_record disk_copy(const std::string& src, const std::string& dst, bool backup) {
  Act::copy_record r;
  r.files = {{src, dst}};
  r.backup = backup;
  return r;
}

bool has_blank(const std::string& s) { return s.find(' ') != std::string::npos; }

// `record` asks for the move to be logged for a later undo; such a move is refused if either name
// contains a blank.
void move_file(const context& c, const std::string& src, std::string dst, bool record) {
  if (record && (has_blank(src) || has_blank(dst)))
    throw Failure(Util::sprintf("MOVE [%s] [%s]: source and destination can't contain spaces", src, dst));
  if (Util::is_directory(dst)) dst += "/" + Names::basename(src);
  // A directory is reported and left where it is, without failing, so moving a folder's entries
  // does not take its sub-folders along.
  if (Util::is_directory(src)) {
    Util::log_and_print("MOVE %s %s: source is a directory\n", src, dst);
    return;
  }
  // POSIX rename replaces a destination silently; an existing one is
  // copied over instead, so that its backup is made.
  if (Case_ins::exists(dst)) {
    Util::log_or_print("MOVE %s %s: destination exists, falling back to COPY\n", src, dst);
    nested(c, Act::COPY{disk_copy(src, dst, record)});
    return;
  }
  Util::log_only("Moving %s to %s\n", src, dst);
  // Logged before the rename, so a move that is interrupted halfway is already on record.
  if (record) Util::append_record(Util::backup.move_channel, {src, dst});
  if (!has_blank(src) && !has_blank(dst)) {
    Util::append_record(Util::backup.other_channel, {src});
    Util::append_record(Util::backup.other_channel, {dst});
  }
  try {
    Case_ins::rename(src, dst);
  } catch (const Sys_error& e) {
    // Another file system: copy, then delete.
    if (e.message() != Sys_error::of_errno(src, EXDEV).message()) throw;
    // Reached when the rename failed because source and destination are on different file systems;
    // other errors have been thrown on.
    Util::copy_large_file(src, dst, "MOVE");
    // Deleted only once the copy has returned; if the copy throws, the source stays.
    Case_ins::unlink(src);
  }
}

}  // namespace

void run(const context& c, const Act::COPY& k) {
  Copier cp{c, k.c, {}};
  cp.run_all();
}

// Works in two nested copies: the game's own baldur.gam is patched into the override folder, then
// the baldur.gam in each folder below save and mpsave is patched in place.
void run(const context& c, const Act::COPY_ALL_GAM_FILES& k) {
  Act::copy_record first;
  first.from_game = true;
  first.files = {{"baldur.gam", "override"}};
  first.patches = k.patches;
  first.when = k.when;
  nested(c, Act::COPY{first});
  Act::copy_record saves;
  for (const char* dir : {"save", "mpsave"})
    for (const auto& e : Case_ins::list_dir(dir, true)) {
      const std::string folder = std::string(dir) + "/" + e;
      if (!Util::is_directory(folder)) continue;
      saves.files.push_back({folder + "/baldur.gam", folder + "/baldur.gam"});
    }
  saves.patches = k.patches;
  saves.when = k.when;
  // The saved games are rewritten without a backup, unlike the first copy, which keeps the
  // record's default.
  saves.backup = false;
  nested(c, Act::COPY{saves});
}

// Copies files without passing them through the patch buffer. Of the record it uses just the
// pairs, the glob flag and no_plus; patches and conditions are not looked at.
void run(const context& c, const Act::COPY_LARGE& k) {
  const bool backup = k.c.no_plus;
  pair_list pairs(k.c.files.begin(), k.c.files.end());
  if (k.c.glob) pairs = glob_pairs(pairs);
  Util::log_and_print("Copying%s %d file%s ...\n", std::string(), pairs.size(),
                      std::string(pairs.size() == 1 ? "" : "s"));
  auto one = [&](std::string src, std::string dst) {
    if (!k.c.glob) {
      dst = subst(dst);
      src = subst(src);
    }
    if (Util::is_directory(dst)) dst += "/" + Names::basename(src);
    // An inlined source exists in memory rather than on disk, so it is handed to an ordinary COPY.
    if (Util::find_inlined(src)) {
      Act::copy_record r = disk_copy(src, dst, backup);
      r.glob = k.c.glob;
      r.when = {When::IF_EVAL{mk_pe(Pe::One{})}};
      nested(c, Act::COPY{r});
      return;
    }
    Stats::time("saving files", [&] {
      // The backup has to come before the copy overwrites the destination.
      if (backup) Util::backup_if_extant(dst);
      Util::copy_large_file(src, dst, "doing a COPY_LARGE");
    });
    if (Names::check_suffix(dst, ".ids")) Bcs::clear_ids_map(*c.game);
    if (backup)
      Util::log_only("Copied [%s] to [%s]\n", src, dst);
    else
      Util::log_only("Copied [%s] to [%s] (NO BACKUP MADE!)\n", src, dst);
  };
  for (const auto& [s0, d] : pairs) {
    const std::string s = subst(s0);
    if (Util::is_directory(s)) {
      for (const auto& e : Case_ins::list_dir(s))
        if (!Util::is_directory(s + "/" + e)) one(s + "/" + e, d + "/" + e);
    } else {
      one(s, d);
    }
  }
}

// Shuffles the names within each group so that no file keeps its own place, then copies each one
// under the name it drew.
void run(const context& c, const Act::COPY_RANDOM& k) {
  for (const auto& group : k.groups) {
    std::vector<std::string> names(group.begin(), group.end());
    Util::log_and_print("Randomizing %d file(s) ...\n", names.size());
    // No order leaves a repeated name away from itself: refuse instead of
    // drawing for ever.
    std::unordered_set<std::string> seen;
    // Names are compared without regard to case, so a.itm and A.ITM count as the same one.
    for (const auto& n : names)
      if (!seen.insert(Case_ins::fold(n)).second)
        throw Failure("COPY_RANDOM: [" + n + "] is named twice in one group");
    std::vector<std::string> shuffled = names;
    // A single name has no other place to go, so the loop would not end; such a file is copied
    // onto its own name.
    if (names.size() > 1) {
      for (;;) {
        std::vector<std::pair<uint32_t, size_t>> keys;
        // Sorting random keys that carry their index gives a permutation. Keys 7, 2, 5 for a, b, c
        // sort to the indices 1, 2, 0, giving b, c, a, which is accepted. Keys 2, 7, 5 give 0, 2,
        // 1, where a stays in place, so a new set is drawn.
        for (size_t i = 0; i < names.size(); ++i) keys.emplace_back(Tppe::random_generator.below(0x40000000u), i);
        std::stable_sort(keys.begin(), keys.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        bool fixed_point = false;
        for (size_t i = 0; i < names.size(); ++i) {
          shuffled[i] = names[keys[i].second];
          if (keys[i].second == i) fixed_point = true;
        }
        if (!fixed_point) break;
      }
    }
    Act::copy_record r;
    r.from_game = true;
    for (size_t i = 0; i < names.size(); ++i) r.files.push_back({names[i], "override/" + shuffled[i]});
    r.patches = k.patches;
    r.when = k.when;
    // Holds back the writes until the whole group is read, since the files of a group overwrite
    // one another.
    r.third = true;
    nested(c, Act::COPY{r});
  }
}

// Accepts a plain file, a plain directory whose entries are moved one by one, or a directory with
// a regexp that selects files. The last two need a destination directory that exists.
void run(const context& c, const Act::MOVE& k) {
  const bool record = k.no_plus;
  for (const auto& [source, dest0] : k.moves) {
    const std::string dest = subst(dest0);
    if (auto* plain = std::get_if<std::string>(&source)) {
      const std::string src = subst(*plain);
      if (!Util::is_directory(src)) {
        move_file(c, src, dest, record);
        continue;
      }
      if (!Util::is_directory(dest))
        throw Failure(Util::sprintf(
            "MOVE [%s] [%s]: can't move a directory into a file, or destination directory not existing", src, dest));
      for (const auto& e : Case_ins::list_dir(src)) move_file(c, src + "/" + e, dest + "/" + e, record);
      continue;
    }
    const auto& sr = std::get<str_reg>(source);
    const std::string dir = subst(sr.dir), pattern = subst(sr.pattern);
    if (!Util::is_directory(dest))
      throw Failure(Util::sprintf(
          "MOVE ([%s] [%s]) [%s]: can't move a directory into a file, or destination directory not existing", dir,
          pattern, dest));
    // If the script does not say, the match is not exact.
    const bool exact = sr.exact.value_or(false);
    for (const auto& e : Case_ins::list_dir(dir)) {
      const std::string path = dir + "/" + e;
      if (Util::is_directory(path) || !name_matches(pattern, exact, e)) continue;
      // The file arrives under its folded name: sw1h01.itm becomes SW1H01.ITM. The other forms of
      // MOVE keep the spelling.
      move_file(c, Case_ins::fold(path), dest + "/" + Case_ins::fold(e), record);
    }
  }
}

}  // namespace Tpaction
