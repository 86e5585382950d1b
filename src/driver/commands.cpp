/*
 * Carries out commands of the program on a loaded game: it lists, extracts, builds and drops
 * archives, prints, searches, merges and saves talk tables, compares and patches files, and
 * converts scripts both ways. Most functions take the options, do nothing when theirs is not set,
 * and report through the output target or the log. They share the game object: archive commands
 * write a new index to disk and then put it in g.key, while merged and appended strings stay in
 * memory until save_tlks runs, which must therefore come last. Some commands log a failure and go
 * on, others let it reach the caller.
 */
#include "driver/commands.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <new>

#include "core/bytes.hpp"
#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/names.hpp"
#include "core/regex.hpp"
#include "core/util.hpp"
#include "gamedata/biff.hpp"
#include "gamedata/eff_table.hpp"
#include "gamedata/formats.hpp"
#include "gamedata/key.hpp"
#include "gamedata/tlk.hpp"
#include "dialogue/dlg.hpp"
#include "dialogue/parsewrappers.hpp"
#include "script/bcs_print.hpp"
#include "script/diff.hpp"
#include "script/script_files.hpp"

namespace Main {

namespace {

// The printer holds a reference to out, so it must not outlive it.
Key::printer to_out(Theout& out) {
  return [&out](const std::string& s) { output_theout(out, s); };
}

// The folder whose index the archive commands change: the game's, or the
// current folder when no game is loaded.
std::string key_folder(const Options& o, const Load::game& g) { return o.nogame ? "." : g.game_path; }

// Without a game the path stays as it is, data/x.bif and not ./data/x.bif.
std::string in_folder(const std::string& folder, const std::string& rel) {
  return folder == "." ? rel : Names::join(folder, rel);
}

void write_key(const std::string& folder, const Key::key& k) {
  Case_ins::Atomic_out out = Util::open_for_writing_internal(true, Load::find_file_in_path(folder, "CHITIN.KEY"), true);
  Key::save_key(k, out);
}

}  // namespace

// ---- Resource and archive commands ---------------------------------------

void list_archives(const Options& o, Theout& out, Load::game& g) {
  if (o.list_biffs) Key::list_biff(g.key, to_out(out));
  if (o.list_files) Key::list_key(g.key, to_out(out));
  if (!o.biff.empty()) Key::list_biff_contents(g.key, to_out(out), {o.biff.begin(), o.biff.end()});
}

// The size of the value picks the width that is compared: 255 is looked for as one byte, 300 as
// two and 70000 as four. The whole width must lie inside the data, so 300 at offset 4 needs at
// least 6 bytes. The sum is taken in 64 bits, since an offset near the top of int would overflow.
bool value_matches(std::string_view bytes, int value, int offset) {
  const int width = value > 65535 ? 4 : value > 255 ? 2 : 1;
  if (offset < 0 || int64_t(offset) + width > int64_t(bytes.size())) return false;
  switch (width) {
    case 4: return Util::s32(bytes, offset) == value;
    case 2: return Util::u16(bytes, offset) == value;
    default: return Util::u8(bytes, offset) == value;
  }
}

void search_archives(const Options& o, Theout& out, Load::game& g) {
  const std::vector<std::string> types(o.biff_type.begin(), o.biff_type.end());
  const std::vector<std::string> strs(o.biff_str.begin(), o.biff_str.end());
  // A string search wins when a value is given as well. An offset of 0 counts as not given, so a
  // type with nothing else ends in the warning. With neither types nor strings the function
  // returns silently.
  if (!types.empty() && !strs.empty()) {
    Load::search_biff_contents(g, to_out(out), types, strs);
  } else if (!types.empty() && o.biff_value_at != 0) {
    const int value = o.biff_value, at = o.biff_value_at;
    Load::search_biff_contents_fun(g, to_out(out), types,
                                   [=](std::string_view b) { return value_matches(b, value, at); });
  } else if (!types.empty() || !strs.empty()) {
    Util::log_and_print(
        "WARNING: Please specify both --biff-type EXT and (--biff-str STRING or --biff-short-at OFFSET)\n");
  }
}

// Returns false instead of throwing when a resource cannot be extracted, so that biff_get can go
// on with the next name and still remember the failure.
bool try_to_load(Theout& out, Load::game& g, const std::string& file) {
  try {
    // Names come from the index; one holding a folder separator would write
    // outside the output folder.
    if (file.find_first_of("/\\") != std::string::npos)
      throw Failure("the resource name holds a folder separator");
    // The folded name serves the lookup only; the output file keeps the spelling found in the
    // index.
    const std::string up = Case_ins::fold(file);
    auto [name, ext] = Names::split(up);
    const std::string path = out.folder + "/" + file;
    // A link standing in the output folder is replaced, never written through.
    Case_ins::Atomic_out w = Util::open_for_writing_internal(true, path, true, Case_ins::Links::replace);
    std::string source;
    // These two types are loaded whole and written from memory. The others are copied straight to
    // the open descriptor, so a large resource is not held in a string here.
    if (ext == "IDS" || ext == "2DA") {
      Load::resource r = Load::load_resource("--biff-get", g, false, name, ext);
      w.write(r.bytes);
      source = r.path;
    } else {
      source = Load::copy_resource(g, name, ext, w.fd());
    }
    // Reached only when all bytes were written; an exception on the way skips it, and the success
    // message too.
    w.commit();
    Util::log_and_print("[%s] created from [%s]\n", path, source);
    return true;
  } catch (const Exn& e) {
    Util::log_and_print("[%s] --biff-get error: %s\n", file, Util::printexc_to_string(e));
  } catch (const std::bad_alloc& e) {
    // One resource too large for this machine ends only its own extraction.
    Util::log_and_print("[%s] --biff-get error: %s\n", file, Util::printexc_to_string(e));
  }
  return false;
}

void biff_get(const Options& o, Theout& out, Load::game& g) {
  if (o.biff_get.empty()) return;
  // Fetched once for all patterns. A resource that matches two patterns is extracted twice.
  const std::vector<std::string> names = Key::list_of_key_resources(g.key, false);
  bool failed = false;
  for (const auto& pattern : o.biff_get) {
    try {
      const Regex::regexp re = Regex::compile_case_fold(pattern);
      bool any = false;
      for (const auto& n : names)
        if (Regex::string_match(re, n, 0)) {
          // Set before the extraction is tried, so "No matches" appears only when no name fitted,
          // not when extracting failed.
          any = true;
          if (!try_to_load(out, g, n)) failed = true;
        }
      if (!any) Util::log_and_print("\nNo matches for: %s\n", pattern);
    } catch (const Exn& e) {
      // A pattern that does not compile is reported and the remaining ones are still tried.
      Util::log_and_print("\nERROR: %s\n", Util::printexc_to_string(e));
    }
  }
  // The run went on past a resource that could not be extracted, but it
  // did not do all that was asked. (A pattern that does not compile asked
  // for nothing.)
  if (failed && Util::state.exit_code == 0) Util::state.exit_code = 1;
}

namespace {
// The name serves both as the folder to read and as the middle of data/NAME.bif, so a separator or
// ".." would lead either path elsewhere. The test for ".." is a plain search, which also refuses a
// name like a..b.
void check_biff_name(const std::string& name) {
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos)
    throw file_error("--make-biff", name, "the name must be a plain folder name (no \"/\", \"\\\" or \"..\")");
}
}  // namespace

// The input folder is taken relative to the current folder, while archive and index go to the
// folder given by key_folder. The order matters: all checks come first, then the archive is
// written, then the index on disk, and last the index in memory.
void make_biff(const Options& o, Load::game& g, const std::string& name) {
  check_biff_name(name);
  const std::string folder = key_folder(o, g);
  std::deque<std::string> files;
  for (const auto& e : Case_ins::list_dir(name)) {
    const std::string p = name + "/" + e;
    struct stat st;
    try {
      st = Case_ins::stat(p);
    } catch (const Sys_error&) {
      // An entry that cannot be examined is left out and does not stop the command.
      continue;
    }
    // Subfolders are not entered. Adding at the front reverses the listing: a, b, c are packed as
    // c, b, a.
    if (S_ISREG(st.st_mode)) files.push_front(p);
  }
  // A folder without regular files makes no archive and leaves the index alone.
  if (files.empty()) return;

  const std::string rel = "data/" + name + ".bif";
  const std::string disk = in_folder(folder, rel);
  // Never overwrite an archive: one the index lists would lose its
  // resources, any other file is not ours to replace.
  if (Key::bif_exists_in_key(g.key, rel))
    throw file_error("--make-biff", rel, "already listed in CHITIN.KEY");
  if (Case_ins::exists(disk)) throw file_error("--make-biff", disk, "already exists");

  // Set before anything is written, so it stays set even if a later step throws.
  g.key_modified = true;
  Util::recursive_mkdir(Names::dirname(disk));  // a folder without a game has no data/ yet
  Key::key k = Biff::save_biff(g.key, disk, {files.begin(), files.end()});
  // The index names the archive relative to the game folder.
  std::string stored = rel;
  // The index entry uses backslashes, data\x.bif, while the path on disk keeps its slashes.
  // Patching the last entry relies on save_biff adding the new archive at the end of the list.
  std::replace(stored.begin(), stored.end(), '/', '\\');
  k.biffs.back().filename = stored;
  try {
    write_key(folder, k);
  } catch (...) {
    // Without an index entry the new archive is only clutter.
    Util::my_unlink(disk);
    throw;
  }
  // Later commands of the run (another index rewrite among them) must start
  // from the index as written, or they would drop the new archive again.
  g.key = std::move(k);
}

// The new index is built apart from g.key, which is replaced only once the file is written; if
// writing fails, the loaded index still lists the archive.
void remove_biff(const Options& o, Load::game& g, const std::string& name) {
  g.key_modified = true;
  Key::key k = Key::remove_biff(g.key, name);
  write_key(key_folder(o, g), k);
  g.key = std::move(k);
}

// ---- Talk-table commands --------------------------------------------------

void display_string(Load::game& g, Tlk::strref i) {
  const std::string male = Tlk::pretty_print_q(g.dialog, i, true, false);
  const std::string female = Tlk::pretty_print_opt(g.dialogf_ptr(), i);
  // One line is enough when there is no female text or it equals the male one; otherwise both are
  // printed with their gender.
  if (female.empty() || female == male)
    Util::log_and_print("String #%d is %s\n", i, male);
  else
    Util::log_and_print("String #%d is %s (MALE)\nString #%d is %s (FEMALE)\n", i, male, i, female);
}

void display_strings(const Options& o, Load::game& g) {
  if (o.string.empty()) return;
  // With a minimum or maximum, the range replaces the listed numbers, which then only serve to
  // switch the command on.
  if (!o.min && !o.max) {
    for (Tlk::strref i : o.string) display_string(g, i);
    return;
  }
  const int64_t n = static_cast<int64_t>(g.dialog.size());
  // A missing bound falls back to the end of the table: with 10 entries and a minimum of 5,
  // strings 5 to 9 are printed. The 64-bit type keeps the length computed below from overflowing
  // for extreme bounds.
  const int64_t lo = o.min.value_or(0), hi = o.max ? int64_t(*o.max) : n - 1;
  if (lo > hi) return;
  // Numbers outside the table print as invalid references.
  if (hi - lo + 1 > Formats::max_tlk_entries)
    throw Failure(fmt::sprintf("--string range %d to %d is too long (at most %d numbers)", lo, hi,
                               Formats::max_tlk_entries));
  for (int64_t i = lo; i <= hi; ++i) display_string(g, static_cast<Tlk::strref>(i));
}

void find_strings(const Options& o, Load::game& g) {
  if (o.strfind.empty()) return;
  std::vector<Regex::regexp> res;
  // All patterns are compiled before the search starts, so a bad one throws before any string is
  // printed.
  for (const auto& p : o.strfind) res.push_back(Regex::compile(p));
  for (size_t i = 0; i < g.dialog.size(); ++i) {
    const std::string& text = g.dialog[i].text;
    for (const auto& re : res)
      if (Regex::search_forward(re, text)) {
        Util::log_and_print("String #%d is %s\n", i,
                            Tlk::pretty_print_q(g.dialog, static_cast<Tlk::strref>(i), true, false));
        // One matching pattern is enough; without the break a string could be printed once per
        // pattern.
        break;
      }
  }
}

void merge_tlks(const Options& o, Load::game& g) {
  if (o.tlkmerge.empty()) return;
  for (const auto& f : o.tlkmerge) {
    // The files are merged in the order given, and only into the male table. Setting the flag
    // inside the loop keeps it right if a later file fails to load.
    g.dialog.merge(Tlk::load_tlk(f));
    g.dialog_modified = true;
  }
  // Built again, once, by the first text lookup after all merges.
  g.dialog_search.reset();
}

void check_tlk_writable(const Options& o, bool& pause_at_exit) {
  for (const auto* target : {&o.tlkout, &o.ftlkout}) {
    // An output file that does not exist yet is not checked, since a negative size is taken to
    // mean there is nothing to replace.
    if (!*target || Util::file_size(**target) < 0) continue;
    const std::string& name = **target;
    try {
      // Replacing the file means writing a new one beside it and renaming
      // it into place: the folder must be writable as well.
      Case_ins::check_writable(name);
      Case_ins::check_writable(Names::dirname(Case_ins::fix_name(name)));
      Util::log_or_print("[%s] claims to be writeable.\n", name);
      // Thrown inside the try block on purpose: the handler prints the same long advice for this
      // case, then passes the exception on.
      if (!S_ISREG(Case_ins::stat(name).st_mode)) throw Failure(name + " is a not a regular file");
      Util::log_or_print("[%s] claims to be a regular file.\n", name);
    } catch (const Exn&) {
      Util::log_and_print(
          "\nERROR: The file [%s] cannot be written to.\n   Perhaps it is in use by another process (close "
          "ShadowKeeper, all Infinity\n   Engine games and editors, etc.). It may also be naturally read-only: use\n"
          "   Windows Explorer and right-click on the file to pull up its properties.\n   Make sure that the "
          "\"read-only\" box is NOT checked. Please fix this\n   problem and try again.\n",
          name);
      // Tells the caller to hold the window open, and must be set before the exception leaves the
      // function.
      pause_at_exit = true;
      throw;
    }
  }
}

namespace {
void write_tlk(const std::string& path, const Tlk::tlk_table& t) {
  Case_ins::Atomic_out w = Util::open_for_writing_internal(true, path, true);
  Tlk::save_tlk(path, t, w);
}
}  // namespace

void save_tlks(const Options& o, Load::game& g) {
  // A table is written only if it has an output path and was changed; the female one must also be
  // loaded. An unchanged table leaves its file untouched.
  if (o.tlkout && g.dialog_modified) write_tlk(*o.tlkout, g.dialog);
  if (o.ftlkout && g.dialogf && g.dialogf_modified) write_tlk(*o.ftlkout, *g.dialogf);
}

void save_new_strings(const Options& o, Load::game& g, std::vector<Tlk::lse>& queue) {
  if (queue.empty()) return;
  // Appending changes both tables; with only --ftlkout the two files would
  // no longer agree, so the strings go in only when dialog.tlk is written.
  if (!o.tlkout) {
    Util::log_or_print("You did not specify '--tlkout dialog.tlk', so %d strings were not saved.\n", queue.size());
    return;
  }
  // This changes the tables in memory only; save_tlks has to run afterwards for the strings to
  // reach the disk.
  Load::append_strings(g, queue);
}

// ---- Comparisons ----------------------------------------------------------

void print_byte_patch(Theout& out, const std::string& copy_line, const std::string& source_name, std::string source,
                      const std::string& target_name, const std::string& target) {
  // The text is collected whole and sent in one piece. The length change must come before the byte
  // writes, because their offsets count in the file at its final length.
  std::string s = copy_line;
  s += fmt::sprintf("// patches to turn [%s] into [%s]\n", source_name, target_name);
  const size_t ls = source.size(), lt = target.size();
  if (ls != lt) s += fmt::sprintf("\t//[%s] is %d bytes while [%s] is %d bytes\n", source_name, ls, target_name, lt);
  if (ls < lt) {
    s += fmt::sprintf("\tINSERT_BYTES 0x%x 0x%x\n", ls, lt - ls);
    // Padding makes both strings equally long, so the loop may index either. From 3 bytes to 5 the
    // text says INSERT_BYTES 0x3 0x2, and of the two added bytes only those that are not zero get
    // a WRITE_BYTE.
    source.resize(lt, '\0');
  } else if (ls > lt) {
    // Surplus bytes are cut from the end: from 5 bytes to 3 gives DELETE_BYTES 0x3 0x2.
    s += fmt::sprintf("\tDELETE_BYTES 0x%x 0x%x\n", lt, ls - lt);
    source.resize(lt);
  }
  for (size_t i = 0; i < lt; ++i) {
    if (source[i] == target[i]) continue;
    // Without the cast a byte above 127 could turn negative where char is signed, and print as a
    // huge number.
    const unsigned b = static_cast<unsigned char>(target[i]);
    s += fmt::sprintf("\tWRITE_BYTE 0x%x %d // 0x%02x", i, b, b);
    // Space and control characters appear as numbers only. A capital A at offset 16 gives
    // WRITE_BYTE 0x10 65 // 0x41 == A.
    if (b > 32 && b < 128) s += fmt::sprintf(" == %c", static_cast<char>(b));
    s += "\n";
  }
  output_theout(out, s);
}

namespace {

// What a comparison compares against: the "-from" file, else the game's
// resource named like the target's file name.
struct source_pair {
  // The name is the path as given for a "-from" file, but only the base name for a game resource.
  std::string bytes, name;
};
source_pair source_of(const std::optional<std::string>& from, const std::string& to, Load::game& g) {
  if (from) return {Util::load_file(*from), *from};
  // The target's folder is dropped, so work/sword.itm is compared with the game's sword.itm.
  std::string name = Names::basename(to);
  auto [n, e] = Names::split(name);
  return {Load::load_resource("cmp-from", g, true, n, e).bytes, name};
}

// Unlike source_of, this keeps any folder part of the path in the name it looks up.
std::string load_target(const std::string& reason, Load::game& g, const std::string& path) {
  auto [n, e] = Names::split(path);
  return Load::load_resource(reason, g, true, n, e).bytes;
}

}  // namespace

// Uses the default print options for every script, so both sides of cmp_scripts are printed alike
// and their diff shows real differences only.
std::string decompile(Load::game& g, const std::string& bytes, const std::string& name) {
  const Bcs::bcs_script script = Parsewrappers::handle_script_buffer(name + ".BCS", bytes);
  std::string text;
  text.reserve(40960);
  Bcs::print_script_text(g, text, Bcs::print_options{}, script);
  return text;
}

std::string load(Load::game& g, const std::string& path) {
  // A file on disk wins over the game's resource. A folder of that name is passed over, and the
  // lookup in the game uses the base name alone.
  if (Util::file_exists(path) && !Util::is_directory(path)) {
    try {
      return Util::load_file(path);
    } catch (const Sys_error&) {
      // Unreadable here: the game's copy serves.
    }
  }
  auto [n, e] = Names::split(Names::basename(path));
  return Load::load_resource("--rcmp", g, true, n, e).bytes;
}

void cmp_bytes(const Options& o, Theout& out, Load::game& g) {
  if (!o.cmp_to) return;
  const std::string& y = *o.cmp_to;
  source_pair src = source_of(o.cmp_from, y, g);
  // A source taken from the game is patched where it stands, hence COPY_EXISTING; a "-from" file
  // has to be copied to the target's path.
  const std::string copy_line = o.cmp_from ? fmt::sprintf("COPY ~%s~ ~%s~\n", src.name, y)
                                           : fmt::sprintf("COPY_EXISTING ~%s~ ~override~\n", src.name);
  // The target is read as a plain file here, while the dialogue, text and script comparisons load
  // theirs through the game.
  const std::string target = Util::load_file(y);
  print_byte_patch(out, copy_line, src.name, std::move(src.bytes), y, target);
}

void cmp_dlgs(const Options& o, Theout& out, Load::game& g) {
  if (!o.dcmp_to) return;
  const std::string& y = *o.dcmp_to;
  const source_pair src = source_of(o.dcmp_from, y, g);
  const Dlg::dialogue a = Dlg::load_dlg(Names::split(Names::basename(src.name)).first, src.bytes);
  const Dlg::dialogue b =
      Dlg::load_dlg(Names::split(Names::basename(y)).first, load_target("DLG compare command", g, y));
  std::string text;
  text.reserve(32768);
  // The dialogue printer needs the talk tables to turn string numbers into text, and the game to
  // reprint actions.
  Dlg::emit_request r;
  r.male = &g.dialog;
  r.female = g.dialogf_ptr();
  r.reprint_action = Parsewrappers::reprint_d_action;
  r.game = &g;
  Dlg::dlg_compare(text, a, b, r);
  // The comparison is wrapped as an inline file, and the COMPILE line after it uses the same name,
  // so the output can be pasted into an installer script.
  output_theout(out, fmt::sprintf("<<<<<<<< .../%s\n", src.name) + text +
                         fmt::sprintf(">>>>>>>>\nCOMPILE ~.../%s~\n", src.name));
}

namespace {

// The installer text of a unified-diff patch from the source to the target.
void print_text_patch(Theout& out, const std::string& source_name, const std::string& y, const std::string& from_text,
                      const std::string& to_text, const std::string& copy_line, const char* before,
                      const char* after) {
  // This name both labels the inline patch and is what APPLY_BCS_PATCH refers to, so the two must
  // stay equal.
  const std::string patch_name = ".../" + y + ".patch";
  try {
    const std::string diff = Diff::get_patch(from_text, to_text, 20);
    // The closing marks follow the diff directly, so they start a line of their own only if the
    // diff ends in a newline.
    std::string s = fmt::sprintf("<<<<<<<< %s\n%s>>>>>>>>\n", patch_name, diff);
    s += fmt::sprintf("// TP2 patch to turn %s into %s.\tFor example using:\n", source_name, y);
    s += copy_line;
    s += before;
    s += fmt::sprintf("\tAPPLY_BCS_PATCH ~%s~\n", patch_name);
    s += after;
    output_theout(out, s);
  } catch (const Exn& e) {
    // A failed diff is logged and not thrown on. Output happens last inside the try block, so a
    // failure in building the text prints no part of it.
    Util::log_and_print("Failed to create patch for [%s] to [%s] : %s\n", source_name, y,
                        Util::printexc_to_string(e));
  }
}

}  // namespace

void cmp_texts(const Options& o, Theout& out, Load::game& g) {
  if (!o.textcmp_to) return;
  const std::string& y = *o.textcmp_to;
  const source_pair src = source_of(o.textcmp_from, y, g);
  const std::string target = load_target("BCS patch command", g, y);
  const std::string copy_line = o.textcmp_from ? fmt::sprintf("COPY ~%s~ ~%s~\n", src.name, y)
                                               : fmt::sprintf("COPY_EXISTING ~%s~ ~override~\n", src.name);
  // The bytes are compared as they are, so no conversion steps surround the patch line.
  print_text_patch(out, src.name, y, src.bytes, target, copy_line, "", "");
}

void cmp_scripts(const Options& o, Theout& out, Load::game& g) {
  if (!o.bcmp_to) return;
  const std::string& y = *o.bcmp_to;
  const source_pair src = source_of(o.bcmp_from, y, g);
  const std::string from_text = decompile(g, src.bytes, Names::split(src.name).first);
  const std::string to_text = decompile(g, load_target("BCS patch command", g, y), Names::split(y).first);
  std::string copy_line;
  // Scripts with the extension BS are taken from and returned to the scripts folder; other game
  // scripts go to override.
  if (o.bcmp_from)
    copy_line = fmt::sprintf("COPY ~%s~ ~%s~\n", src.name, y);
  else if (Case_ins::fold(Names::split(y).second) == "BS")
    copy_line = fmt::sprintf("COPY ~scripts/%s~ ~scripts~\n", src.name);
  else
    copy_line = fmt::sprintf("COPY_EXISTING ~%s~ ~override~\n", src.name);
  print_text_patch(out, src.name, y, from_text, to_text, copy_line, "\tDECOMPILE_BCS_TO_BAF\n",
                   "\tCOMPILE_BAF_TO_BCS\n");
}

void cmp_lines(const Options& o, Theout& out, Load::game& g) {
  if (!o.rcmp_from || !o.rcmp_to) return;
  // Either side may come from the disk or from the game, as load decides for each one separately.
  const std::string a = load(g, *o.rcmp_from), b = load(g, *o.rcmp_to);
  Diff::compare_rt([&out](const std::string& s) { output_theout(out, s); }, a, b);
}

void apply_script_patch(const Options& o, Load::game& g) {
  if (!o.bcmp_orig || !o.bcmp_patch) return;
  const std::string &x = *o.bcmp_orig, &p = *o.bcmp_patch;
  try {
    const std::string text = load_target("BCS patch compare command", g, x);
    const std::string patch = load_target("BCS patch compare command", g, p);
    const Diff::do_patch_result r = Diff::do_patch(text, patch, true);
    // One bad chunk is enough to give up: the exception skips the write below, so no partly
    // patched file appears. It is caught at the end of this function, which logs it, so the caller
    // sees no error.
    if (r.failed > 0) {
      Util::log_and_print("ERROR: Cannot apply patch %s (%d bad chunks).\n", p, r.failed);
      throw Failure("Cannot Apply Patch");
    }
    if (r.already_applied > 0)
      Util::log_and_print("WARNING: %d chunks in patch file %s already applied.\n", r.already_applied, p);
    // Equal text means there is nothing to save, for instance when all chunks had been applied
    // before.
    if (r.text == text) {
      Util::log_and_print("File %s unchanged by patch %s.\n", x, p);
    } else {
      Util::log_and_print("Saving new file to %s\n", x + ".new");
      // The result goes to a new file, such as a.baf.new for a.baf; the file being patched is left
      // as it was.
      Util::write_file_atomic(x + ".new", r.text);
    }
  } catch (const Exn& e) {
    Util::log_and_print("Failed to patch file [%s] with patch [%s] : %s\n", x, p, Util::printexc_to_string(e));
  }
}

void cmp_tlks(const Options& o, Theout& out) {
  if (!o.tlkcmp_from || !o.tlkcmp_to) return;
  const std::string &an = *o.tlkcmp_from, &bn = *o.tlkcmp_to;
  const Tlk::tlk_table a = Tlk::load_tlk(an), b = Tlk::load_tlk(bn);
  if (a.size() != b.size()) Util::log_and_print("WARNING: %s has %d entries, %s has %d entries\n", an, a.size(), bn, b.size());
  // The shorter table sets the default range: with 100 and 90 entries, numbers 0 to 89 are
  // compared, and the rest is covered by the warning only.
  const int64_t n = static_cast<int64_t>(std::min(a.size(), b.size()));
  const int64_t lo = o.min.value_or(0), hi = o.max ? int64_t(*o.max) : n - 1;
  // Both tables are indexed unchecked below, so bounds outside either one must fail here. An empty
  // range passes and gives a patch without entries.
  if (lo <= hi && (lo < 0 || hi >= n))
    throw Failure(fmt::sprintf("--tlkcmp range %d to %d is outside the talk tables ([%s] has %d entries, [%s] has %d)",
                               lo, hi, an, a.size(), bn, b.size()));
  std::vector<int64_t> diff;
  // Text must agree exactly, while sound names may differ in case.
  for (int64_t i = lo; i <= hi; ++i)
    if (a[i].text != b[i].text || Case_ins::fold(a[i].sound) != Case_ins::fold(b[i].sound)) diff.push_back(i);
  std::string s = "<<<<<<<< .../tlkcmp.tra\n";
  // Translation numbers are the string number plus 1000000, so string 12 becomes @1000012 and is
  // set by STRING_SET 12 @1000012. The new text and sound come from the second table; with
  // tlkcmp_use_strings the first table's text replaces the number as the thing to look for.
  for (int64_t i : diff) s += fmt::sprintf("@%d = ~%s~ [%s]\n", i + 1000000, b[i].text, b[i].sound);
  s += ">>>>>>>>\n\nLOAD_TRA ~.../tlkcmp.tra~\n";
  for (int64_t i : diff)
    s += o.tlkcmp_use_strings ? fmt::sprintf("\tSTRING_SET %s @%d\n", Tlk::lurmo_quotify(a[i].text), i + 1000000)
                              : fmt::sprintf("\tSTRING_SET %d @%d\n", i, i + 1000000);
  output_theout(out, s);
  flush_theout(out);
}

// ---- Scripts --------------------------------------------------------------

void compile_bafs(const Options& o, const Theout& out, Load::game& g) {
  for (const auto& x : o.baf) {
    try {
      const Bcs::bcs_script script = Parsewrappers::handle_baf_filename(x);
      // Built whole first: a failure leaves no file behind.
      std::string bytes;
      Bcs::save_bcs(g, bytes, script);
      // Only the base name is kept, so the result lands in the output folder wherever the source
      // lies.
      const std::string stem = Names::split(Names::basename(x)).first;
      Util::write_file_atomic(out.folder + "/" + stem + ".bcs", bytes);
    } catch (const Exn& e) {
      Util::log_and_print("ERROR: problem loading [%s]: %s\n", x, Util::printexc_to_string(e));
      throw;
    }
  }
}

void decompile_bcss(const Options& o, const Theout& out, Load::game& g) {
  for (const auto& x : o.bcs) {
    const auto [stem, ext] = Names::split(x);
    try {
      // A file on disk is preferred, otherwise the game's resource of that name is used.
      std::string bytes = Util::file_exists(x) && !Util::is_directory(x)
                              ? Util::load_file(x)
                              : Load::load_resource("decompile BCS command", g, true, stem, Case_ins::fold(ext)).bytes;
      const Bcs::bcs_script script = Parsewrappers::handle_script_buffer(x, std::move(bytes));
      const std::string target = out.folder + "/" + Names::basename(stem) + ".baf";
      std::string text;
      // Has its own handler so that a printing problem is told apart from a loading one. Either
      // way the target is not written, because that happens only after the whole text is ready.
      try {
        Bcs::print_options po;
        po.comments = o.dlg_flags.comments;
        Bcs::print_script_text(g, text, po, script);
      } catch (const Exn& e) {
        Util::log_and_print("ERROR: problem printing script [%s]: %s\n", x, Util::printexc_to_string(e));
        continue;
      }
      Util::write_file_atomic(target, text);
    } catch (const Exn& e) {
      Util::log_and_print("ERROR: problem handling [%s]: %s\n", stem, Util::printexc_to_string(e));
    }
  }
}

// ---- Effects --------------------------------------------------------------

void list_effects(const Options& o, Theout& out, Load::game& g) {
  for (const auto& x : o.eff) {
    auto [stem, ext] = Names::split(Case_ins::fold(x));
    // Loaded before the heading is printed, so a missing resource leaves no empty heading; the
    // exception ends the whole listing.
    const std::string bytes = Load::load_resource("list effects command", g, true, stem, ext).bytes;
    print_theout(out, "[%s] has effects:\n", x);
    // An EFF file is read as an effect itself; every other extension is read in the layout of
    // spells and items.
    const std::vector<Load::eff_record> effs = ext == "EFF" ? Load::eff_of_eff(bytes) : Load::eff_of_spl_itm(bytes);
    std::string s;
    for (const auto& e : effs) {
      const std::string name = Eff_table::name_of_opcode(e.opcode);
      // Two opcodes get a readable parameter: for 139 param1 is shown as a talk-table string with
      // its number, for 101 param2 as the name of another opcode.
      if (e.opcode == 139)
        s += fmt::sprintf("\t%s %s #%d\n", name, Tlk::pretty_print_q(g.dialog, e.param1, true, false), e.param1);
      else if (e.opcode == 101)
        s += fmt::sprintf("\t%s (%s)\n", name, Eff_table::name_of_opcode(e.param2));
      else
        s += fmt::sprintf("\t%s\n", name);
    }
    output_theout(out, s);
  }
}

}  // namespace Main
