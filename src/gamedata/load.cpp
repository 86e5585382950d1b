/*
 * Finds a game installation, loads its index and talk tables into a game record, and serves
 * resource bytes from search folders, archives or plain files. The folder lists in settings must
 * be filled before load_game runs, since it reads them then. An archive read goes from
 * load_resource through find_in_key to load_bif_in_game, which opens an archive on first use and
 * keeps it in loaded_biffs, while open_biffs tracks those that hold a descriptor. Content searches
 * and existence tests go through load_resource too. Readers for effect blocks and the XOR step for
 * IDS and 2DA texts stand at the end.
 */
#include "gamedata/load.hpp"

#include <fmt/printf.h>

#include <algorithm>
#include <array>

#include "core/arch.hpp"
#include "core/bytes.hpp"
#include "core/case_ins.hpp"
#include "core/exn.hpp"
#include "core/files.hpp"
#include "core/names.hpp"
#include "core/regex.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "gamedata/cbif.hpp"
#include "gamedata/file_access.hpp"

namespace Load {

namespace {

// A regular file, looked up without regard to letter case.
bool is_file(const std::string& p) { return Case_ins::exists(p) && !Case_ins::is_directory(p); }

using Names::join;

// Names given with a folder are read as plain files, never through the game.
bool has_explicit_path(const std::string& n) {
  if (!Names::is_implicit(n)) return true;
  // A drive prefix counts as a folder even without a separator, so "c:sword" is explicit, while a
  // name shorter than two characters cannot carry one.
  if (n.size() < 2 || n[1] != ':') return false;
  const unsigned char c = static_cast<unsigned char>(n[0]);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');  // a drive letter
}

}  // namespace

// Scans the text line by line without copying it. A folder named later ends up ahead of one named
// earlier: the line "CD1=C:\a;D:\b" leaves found starting with D:\b, then C:\a, and
// load_bif_in_game tries them in that order.
void cd_paths_of_ini(std::string_view text, std::vector<std::string>& found) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    // A last line without a newline moves pos to the end of the text, which is what ends the loop.
    pos = eol == std::string_view::npos ? text.size() : eol + 1;
    if (line.size() < 4 || (line[0] != 'C' && line[0] != 'H') || line[1] != 'D' || line[2] < '0' ||
        line[2] > '9')
      continue;
    // The last '=' divides the line, so a folder name that itself holds '=' loses everything up to
    // it.
    size_t eq = line.rfind('=');
    if (eq == std::string_view::npos || eq < 3) continue;
    std::string_view value = line.substr(eq + 1);
    // Lines are split at '\n' alone, so with CRLF endings the '\r' is still here and would become
    // part of the last folder's name.
    value = value.substr(0, value.find('\r'));
    size_t start = 0;
    // The bound is inclusive because a value ending in ';' puts start exactly at its size; the
    // piece there is empty, is not added, and the loop ends through the break.
    while (start <= value.size()) {
      size_t semi = value.find(';', start);
      std::string_view piece = value.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
      if (!piece.empty()) {
        Util::log_only("Possible HD/CD Path: [%s]\n", piece);
        found.insert(found.begin(), std::string(piece));
      }
      if (semi == std::string_view::npos) break;
      start = semi + 1;
    }
  }
}

namespace {

// Lists the folders that may hold archives: those named in .ini files first, then CD1 to CD6 under
// the game folder. They are candidates only; whether one exists shows when an archive is looked
// for in it.
std::vector<std::string> find_cd_paths(const std::string& game_path) {
  std::vector<std::string> found;
  std::vector<std::string> unix_cds;
  for (int i = 1; i <= 6; ++i) unix_cds.push_back(fmt::sprintf("%s/CD%d", game_path, i));
  std::vector<std::string> entries;
  try {
    entries = Case_ins::list_dir(game_path);
  } catch (const Exn&) {
    // A game folder that cannot be listed still gets the six default folders, so loading goes on.
    return unix_cds;
  }
  for (const auto& e : entries) {
    if (!Case_ins::equal_ci(Names::split(e).second, "INI")) continue;
    try {
      cd_paths_of_ini(Util::load_file(join(game_path, e)), found);
    } catch (const Exn&) {
      // an unreadable .ini file names no folders
    }
  }
  found.insert(found.end(), unix_cds.begin(), unix_cds.end());
  return found;
}

// Tells the games apart by one resource that each is expected to have in its index. The probes run
// in order and the first hit decides; an index with none of them counts as BG1.
script_style probe_style(const Key::key& k) {
  static const std::array<std::tuple<const char*, const char*, script_style>, 4> probes = {{
      {"SUBRACE", "IDS", script_style::IWD2},
      {"BONES", "IDS", script_style::PST},
      {"CLOWNRAN", "IDS", script_style::IWD1},
      {"FLYTHR01", "MVE", script_style::BG2},
  }};
  for (const auto& [name, ext, style] : probes) {
    try {
      Key::find_resource(k, name, ext);
      return style;
    } catch (const Not_found&) {
    }
  }
  return script_style::BG1;
}

// Makes both talk tables equally long by copying the missing entries of the
// longer one.
void pad_tables(game& g) {
  // Without a second table there is nothing to keep in step.
  if (!g.dialogf) return;
  Tlk::tlk_table& m = g.dialog;
  Tlk::tlk_table& f = *g.dialogf;
  if (f.size() > m.size()) {
    Util::log_and_print("*** %s has %d too few entries, padding.\n", g.dialog_path, f.size() - m.size());
    // Copying starts at the shorter table's own length, so existing entries stay as they are: with
    // 100 entries here and 103 in the other, entries 100, 101 and 102 are copied.
    m.append(f, m.size());
    g.dialog_modified = true;
  } else if (f.size() < m.size()) {
    Util::log_and_print("*** %s has %d too few entries, padding.\n", g.dialogf_path, m.size() - f.size());
    f.append(m, f.size());
    g.dialogf_modified = true;
  }
}

// Drops at most one '^' in front and one '$' at the end, so "^chitin.key$" gives "chitin.key". The
// second emptiness test matters for a lone "^", which has nothing left after the first cut.
std::string cut_anchors(const std::string& name) {
  std::string_view n = name;
  if (!n.empty() && n.front() == '^') n.remove_prefix(1);
  if (!n.empty() && n.back() == '$') n.remove_suffix(1);
  return std::string(n);
}

}  // namespace

// ---- Setting up ------------------------------------------------------------

std::vector<std::string> registry_game_paths() {
  std::vector<std::string> r = {".", "../", "../../", "../../../", "../../../../"};
  for (const char* code : {"bg2", "bg", "iwd", "iwd2", "pst"}) {
    std::string p = Arch::game_path_by_type(code);
    if (p == ".") continue;  // not registered
    // A registered path may name a file, in which case the folder that holds it is meant.
    r.push_back(Case_ins::is_directory(p) ? p : Names::dirname(p));
  }
  return r;
}

// Each call inserts in front, so the folder added last is the first that load_game tries.
// "games/bg2//" is stored as "games/bg2", while "//" is stored as "/".
void add_game_path(const std::string& folder) {
  size_t end = folder.find_last_not_of("/\\");
  // A folder made only of separators is the root, not the current folder.
  std::string f = end == std::string::npos ? folder.substr(0, 1) : folder.substr(0, end + 1);
  settings.game_paths.insert(settings.game_paths.begin(), f);
}

void add_override_path(const std::string& folder) { settings.override_paths.push_back(folder); }
void add_ids_path(const std::string& folder) { settings.ids_paths.push_back(folder); }
void set_dialog_tlk_path(const std::string& path) { settings.dialog_tlk_path = path; }
void set_dialogf_tlk_path(const std::string& path) { settings.dialogf_tlk_path = path; }

// Compares the whole NAME.EXT, ignoring letter case; patterns are not understood.
bool ok_missing(const std::string& file) {
  for (const auto& m : settings.allowed_missing)
    if (Case_ins::equal_ci(m, file)) return true;
  return false;
}

// The result need not exist: on a miss the caller gets the path as asked for, which then serves in
// error messages. Callers therefore test it with is_file before reading.
std::string find_file_in_path(const std::string& folder, const std::string& name) {
  std::string wanted = join(folder, cut_anchors(name));
  std::string resolved = Case_ins::fix_name(wanted);
  return Case_ins::exists(resolved) ? resolved : wanted;
}

// ---- Loading -----------------------------------------------------------------

game load_game() {
  game g;
  bool found = false;
  for (const auto& folder : settings.game_paths) {
    std::string kp = find_file_in_path(folder, "chitin.key");
    if (!is_file(kp)) continue;
    g.key = Key::load_key(kp, Util::load_file(kp));
    g.game_path = folder;
    found = true;
    // The first folder with an index wins; later ones are not looked at.
    break;
  }
  if (!found) {
    Util::log_and_print("\nERROR: Unable to find CHITIN.KEY in:\n");
    for (const auto& folder : settings.game_paths) Util::log_and_print("\t%s\n", folder);
    throw Failure("Unable to find CHITIN.KEY: run me in an Infinity Engine game directory");
  }

  // A path set beforehand is taken as it is, and the game folder is then not searched for the
  // file.
  g.dialog_path = settings.dialog_tlk_path ? *settings.dialog_tlk_path : find_file_in_path(g.game_path, "dialog.tlk");
  if (!is_file(g.dialog_path)) {
    Util::log_and_print("\nERROR: Unable to find DIALOG.TLK in:\n\t%s\n", g.dialog_path);
    Util::log_and_print("\nPlease run this program in your Infinity Engine game directory.\n");
    throw Failure("Unable to find DIALOG.TLK");
  }
  g.dialog = Tlk::load_tlk(g.dialog_path);

  g.cd_paths = find_cd_paths(g.game_path);

  std::string fpath = settings.dialogf_tlk_path ? *settings.dialogf_tlk_path : find_file_in_path(g.game_path, "dialogf.tlk");
  if (is_file(fpath)) {
    g.dialogf = Tlk::load_tlk(fpath);
    g.dialogf_path = fpath;
  } else {
    g.dialogf_path = "(none)";
  }

  g.script_style = probe_style(g.key);
  // New strings get their flags from this setting: entries with text are given 7 for BG2 and 3
  // otherwise, so it must be set before append_strings runs.
  Tlk::settings.text_flags_bg2 = g.script_style == script_style::BG2;

  g.override_paths = settings.override_paths;
  // The game's own override folder comes last, so a file in a folder given in settings hides one
  // of the same name there.
  g.override_paths.push_back(join(g.game_path, "override"));
  g.ids_paths = settings.ids_paths;
  // IDS files are looked for in their own folders first and then wherever other resources are.
  g.ids_paths.insert(g.ids_paths.end(), g.override_paths.begin(), g.override_paths.end());
  g.loaded_biffs.reserve(5);

  // Equal lengths let append_strings add to both tables and have one reference mean the same
  // string in each.
  pad_tables(g);
  return g;
}

// Builds a record for work without an installation. The path fields hold marker texts for messages
// rather than real folders, and no override folder is derived from them. The talk table stays
// empty unless a path was set.
game load_null_game() {
  game g;
  g.key = Key::null_key();
  g.game_path = " -- NO GAME -- ";
  g.override_paths = settings.override_paths;
  g.ids_paths = settings.ids_paths;
  if (settings.dialog_tlk_path) {
    g.dialog_path = *settings.dialog_tlk_path;
    g.dialog = Tlk::load_tlk(g.dialog_path);
  } else {
    g.dialog_path = " -- NO DIALOG.TLK -- ";
  }
  g.dialogf_path = " -- NO DIALOGF.TLK -- ";
  g.script_style = script_style::BG2;
  return g;
}

// The reference is valid for as long as state.current_game keeps the same record.
game& the_game() {
  if (!state.current_game) throw Failure("no game loaded");
  return *state.current_game;
}

// Maps each text to the references that carry it, in ascending order. If entries 3 and 7 share a
// text, its list is {3, 7}; Tlk::find_string_fast_opt walks the list from the back and so tries 7
// first. An index already there is replaced.
void create_dialog_search(game& g) {
  Tlk::text_table& t = g.dialog_search.emplace();
  t.reserve(2 * g.dialog.size() + 1);
  // Texts read in place: filing them decodes no entries.
  for (size_t i = 0; i < g.dialog.size(); ++i) {
    const std::string_view text = g.dialog.view(i).text;
    // Looking up by view first means a string is allocated only for a text not seen before.
    auto it = t.find(text);
    if (it == t.end()) it = t.emplace(std::string(text), std::vector<Tlk::strref>()).first;
    it->second.push_back(static_cast<Tlk::strref>(i));
  }
}

// The returned table lives inside the game record, so append_strings, which drops it, ends the
// reference's life.
const Tlk::text_table& dialog_search_of(game& g) {
  if (!g.dialog_search) create_dialog_search(g);
  return *g.dialog_search;
}

// Converts the whole queue into two tables before touching the game's own. With 500 entries in
// dialog, the third queued string gets reference 502.
void append_strings(game& g, std::vector<Tlk::lse>& queue) {
  Stats::time("add strings to TLK", [&] {
    Tlk::tlk_table male, female;
    int64_t chars = 0;
    for (const auto& s : queue) {
      auto [m, f] = Tlk::lse_to_tlk_string(s);
      chars += static_cast<int64_t>(m.text.size());
      male.push_back(std::move(m));
      female.push_back(std::move(f));
    }
    // The count is logged here because the queue is emptied next; the character figure is the byte
    // length of the male texts alone.
    Util::log_or_print("%d characters, %d entries added to DIALOG.TLK\n", chars, queue.size());
    queue.clear();
    g.dialog.append(std::move(male));
    // The index does not know the new entries, so it is dropped and built again by the next
    // dialog_search_of.
    g.dialog_search.reset();
    if (g.dialogf) {
      g.dialogf->append(std::move(female));
      g.dialogf_modified = true;
    }
    g.dialog_modified = true;
  });
}

// ---- Resources ---------------------------------------------------------------

resource load_resource(const std::string& requester, game& g, bool use_search_paths, const std::string& name,
                       const std::string& ext, lookup how) {
  const std::string EXT = Case_ins::fold(ext);
  const std::string file = name + "." + ext;
  // Deciphering is limited to the two text formats: another kind of resource may begin with the
  // same two bytes as ordinary data. Texts without the mark pass through unchanged.
  auto decipher = [&](resource r) {
    if ((EXT == "IDS" || EXT == "2DA") && Xor::is_encrypted(r.bytes)) r.bytes = Xor::decrypt(r.bytes);
    return r;
  };
  if (has_explicit_path(name)) return decipher({Util::load_file(file), file});

  if (use_search_paths) {
    for (const auto& d : EXT == "IDS" ? g.ids_paths : g.override_paths) {
      std::string p = join(d, file);
      if (!is_file(p)) continue;
      try {
        return decipher({Util::load_file(p), p});
      } catch (const Exn&) {
        // A file too large to hold is that failure, not a missing resource.
        if (Case_ins::file_size(p) > Util::max_file_size) throw;
        // This leaves the folder loop, so later folders are not tried once a copy was found but
        // could not be read.
        break;  // reported by the loader; the archives may still have it
      }
    }
  }

  try {
    key_hit hit = find_in_key(g, name, ext);
    // The index counts tilesets from 1 and the extractor from 0, hence the subtraction: tileset 1
    // is extracted as number 0.
    std::string bytes = EXT == "TIS" ? Biff::extract_tis(*hit.biff, hit.tileset_index - 1, how.quiet)
                                     : Biff::extract_file(*hit.biff, hit.file_index, how.quiet);
    return decipher({std::move(bytes), join(g.game_path, hit.path)});
  } catch (const Biff::Too_large&) {
    throw;  // found, but too large to hold: no miss
  } catch (const Exn&) {
    // Not in the index, or its archive cannot be read: try the other places.
    // A programming error is no miss and goes on up.
  }

  // This comes before the current folder is tried, so a listed name is answered with empty bytes
  // even if a plain file of that name lies there.
  if (how.allow_missing && ok_missing(file)) return {"", "(resource not found)"};
  if (is_file(file)) return decipher({Util::load_file(file), file});
  if (!how.quiet) {
    Util::log_and_print("\nERROR locating resource for '%s'\n", requester);
    Util::log_and_print("Resource [%s.%s] not found in KEY file:\n\t[%s]\n", name, ext, join(g.game_path, "chitin.key"));
  }
  throw Failure(fmt::sprintf("resource [%s.%s] not found for '%s'", name, ext, requester));
}

// An empty resource counts as absent, and so does one that cannot be read. The allowed-missing
// list is switched off because its empty answer would hide a plain file in the current folder.
bool file_exists_in_game(game& g, const std::string& file) {
  auto [name, ext] = Names::split(file);
  try {
    return !load_resource("FILE_EXISTS_IN_GAME", g, true, name, ext, {.quiet = true, .allow_missing = false})
                .bytes.empty();
  } catch (const Exn&) {
    return false;
  }
}

// Opens the archive as a side effect. Use the hit at once: loading other archives can take away
// its descriptor, and close_archives leaves its pointer dangling. An unknown resource ends in the
// index lookup's exception.
key_hit find_in_key(game& g, const std::string& name, const std::string& ext) {
  Key::bif_location loc = Key::bif_of_resource(g.key, name, ext);
  key_hit hit{loc.path, loc.file_index, loc.tileset_index, nullptr};
  hit.biff = &load_bif_in_game(g, loc.path);
  return hit;
}

namespace {

// The index entry behind an archive path, for messages: as the KEY spells it.
std::string key_entry_of(const game& g, const std::string& path) {
  // Index names may use ':' and '\' as separators, so each is brought to '/' before the
  // comparison. When none matches, the path itself is returned, so a message always has something
  // to show.
  for (const auto& b : g.key.biffs) {
    std::string p = b.filename;
    for (auto& c : p)
      if (c == ':' || c == '\\') c = '/';
    if (p == path) return b.filename;
  }
  return path;
}

// Opens again an archive whose descriptor was given back; a file that is no
// longer the one whose tables were read is refused.
void reopen(Biff::biff& b) {
  // The new descriptor stays local until the size has been compared; on a refusal b is left
  // closed, as it was.
  Case_ins::Fd fd = Gamedata_files::open_read(b.filename);
  if (Case_ins::fd_size(fd.get(), b.filename) != b.file_size)
    throw file_error("BIFF", b.filename, "changed since it was first opened");
  b.fd = std::move(fd);
}

// Keeps b open and at the front of the open set; the least recently used
// archive beyond the bound gives its descriptor back.
void mark_open(game& g, Biff::biff& b) {
  auto& open = g.open_biffs;
  // Repeated reads from one archive end here, without a search through the set.
  if (!open.empty() && open.front() == &b) return;
  if (auto it = std::find(open.begin(), open.end(), &b); it != open.end()) open.erase(it);
  // An archive that was in the set still has its descriptor, so this concerns one that was closed
  // earlier. It runs before the archive is put in front, so a failed reopening never leaves a
  // closed one in the set.
  if (b.fd.get() < 0) reopen(b);
  open.push_front(&b);
  while (open.size() > max_open_archives) {
    // With a bound of 32, opening a 33rd archive closes the one at the back. Its record stays in
    // loaded_biffs with its tables, so a later use needs only a new descriptor.
    Biff::close(*open.back());
    open.pop_back();
  }
}

// A game folder may come with links of its own: one on the way from the
// game folder to a copy it is to hold (cache/, data/, the file) would send
// the copy elsewhere.
void refuse_links_to(const std::string& game_path, const std::string& target) {
  const std::string top = Case_ins::fix_name(game_path);
  // Checks each step below the game folder, but not that folder itself. For "game" and
  // "game/cache/data/a.bif" the prefixes are "game/cache", "game/cache/data" and the full path.
  // The target must begin with the game folder's resolved name.
  for (size_t i = top.size() + 1; i <= target.size(); ++i) {
    if (i < target.size() && target[i] != '/') continue;
    const std::string prefix = target.substr(0, i);
    if (Case_ins::is_symlink(prefix))
      throw file_error("BIFF", target, fmt::sprintf("[%s] is a symbolic link: the converted copy is not made", prefix));
  }
}

}  // namespace

std::string archive_path_in(const game& g, const std::string& folder, const std::string& path) {
  // The path comes from the index, which is outside input. A leading
  // separator has always meant the folder's top, not the disk's.
  std::string_view rel = path;
  while (!rel.empty() && Names::is_dir_sep(rel.front())) rel.remove_prefix(1);
  // Leading separators must be gone by now, so "/data/a.bif" becomes "data/a.bif" under the
  // folder. An empty result means the path would leave it.
  const std::optional<std::string> in = Names::inside(rel);
  if (!in)
    throw file_error("KEY", join(g.game_path, "chitin.key"),
                     fmt::sprintf("archive entry [%s] leads outside the game folder", key_entry_of(g, path)));
  return join(folder, *in);
}

// Returns the archive for an index path, loading it on first use. Later calls find it by that same
// path and merely renew its place in the open set. Map elements keep their address when others are
// added, which is why open_biffs may hold pointers to them.
Biff::biff& load_bif_in_game(game& g, const std::string& path) {
  if (auto it = g.loaded_biffs.find(path); it != g.loaded_biffs.end()) {
    mark_open(g, it->second);
    return it->second;
  }
  // The path is checked before any folder is searched, so that a refusal is printed even where the
  // caller, like load_resource, swallows the exception.
  try {
    (void)archive_path_in(g, g.game_path, path);
  } catch (const Failure& refused) {
    Util::log_and_print("ERROR: %s\n", refused.message());
    throw;
  }

  // Archives may live in the CD folders, in the game's cache of converted
  // archives, or in the game folder itself.
  auto first_existing = [&](const std::vector<std::string>& dirs, const std::string& p) -> std::optional<std::string> {
    for (const auto& d : dirs) {
      std::string c = Case_ins::fix_name(archive_path_in(g, d, p));
      Util::log_only("BIFF may be in hard-drive CD-path [%s]\n", c);
      if (is_file(c)) return c;
    }
    return std::nullopt;
  };
  // CD folders come first, then the cache, and the game folder serves as the fallback. An archive
  // converted earlier is thus found in the cache and not converted again.
  std::vector<std::string> dirs = g.cd_paths;
  dirs.push_back(join(g.game_path, "cache"));
  std::string candidate =
      first_existing(dirs, path).value_or(Case_ins::fix_name(archive_path_in(g, g.game_path, path)));

  Biff::biff b;
  if (is_file(candidate)) {
    b = Biff::load_biff(candidate);
  } else {
    std::vector<std::string> cbf_dirs = g.cd_paths;
    cbf_dirs.push_back(g.game_path);
    // A compressed archive is considered only when no plain one was found anywhere; the cache is
    // not searched, since it receives the converted copies.
    if (auto cbf = first_existing(cbf_dirs, Names::with_extension(path, "cbf"))) {
      // The copy goes under the game's cache folder, whatever folder had the CBF.
      std::string target = Case_ins::fix_name(archive_path_in(g, join(g.game_path, "cache"), path));
      refuse_links_to(g.game_path, target);
      // Deleted at exit only when this run made it.
      const bool made_here = !Case_ins::exists(target);
      int64_t size = Cbif::cbf2bif(*cbf, target);
      if (made_here) state.cache_files.push_back(target);
      Util::log_and_print("[%s] decompressed bif file %d bytes\n", *cbf, size);
      b = Biff::load_biff(target);
    } else {
      b = Biff::load_biff(candidate);
    }
  }
  // Stored only after a successful load, so a failure leaves no entry behind and the next call
  // starts afresh.
  Biff::biff& kept = g.loaded_biffs.emplace(path, std::move(b)).first->second;
  mark_open(g, kept);
  return kept;
}

// The two containers are emptied together because open_biffs points into loaded_biffs. Any Biff
// reference or key_hit obtained earlier is invalid afterwards.
void close_archives(game& g) {
  g.open_biffs.clear();
  g.loaded_biffs.clear();
}

// Reads through the index alone: search folders are not consulted, so an override copy does not
// replace the archived one.
std::string copy_resource(game& g, const std::string& name, const std::string& ext, int out) {
  key_hit hit = find_in_key(g, name, ext);
  // The index lookup ignores letter case, so must the choice of table.
  if (Case_ins::equal_ci(ext, "TIS"))
    Biff::copy_file(*hit.biff, hit.tileset_index - 1, out, true);
  else
    Biff::copy_file(*hit.biff, hit.file_index, out, false);
  return join(g.game_path, hit.path);
}

void search_biff_contents(game& g, const printer& p, const std::vector<std::string>& exts,
                          const std::vector<std::string>& patterns) {
  std::vector<Regex::regexp> res;
  res.reserve(patterns.size());
  // Patterns are compiled once, before the first resource is read, so one that fails to compile
  // ends the call before anything is printed. A resource matches when at least one pattern is
  // found in it.
  for (const auto& pat : patterns) res.push_back(Regex::compile_case_fold(pat));
  search_biff_contents_fun(g, p, exts, [&](std::string_view bytes) {
    for (const auto& re : res)
      if (Regex::search_forward(re, bytes)) return true;
    return false;
  });
}

// Walks the index in its own order and tests each resource of the wanted types. A resource that
// cannot be loaded is skipped without a message.
void search_biff_contents_fun(game& g, const printer& p, const std::vector<std::string>& exts,
                              const std::function<bool(std::string_view)>& pred) {
  std::vector<uint16_t> codes;
  for (const auto& e : exts) codes.push_back(Key::key_of_ext(true, e));
  for (const auto& r : g.key.resources) {
    if (std::find(codes.begin(), codes.end(), r.type) == codes.end()) continue;
    const std::string ext = Key::ext_of_key(r.type);
    resource res;
    try {
      // With search folders on, an override copy is what gets tested, although the line printed
      // names the archive listed in the index.
      res = load_resource("searching BIFF contents", g, true, r.name, ext, {.quiet = true});
    } catch (const Exn&) {
      continue;
    }
    if (!pred(res.bytes)) continue;
    const std::string biff_name =
        r.bif_index >= 0 && static_cast<size_t>(r.bif_index) < g.key.biffs.size() ? g.key.biffs[r.bif_index].filename : "";
    const auto k = settings.biff_name_offset;
    // The four bytes of the string reference must fit: an offset of 8 needs at least 12 bytes.
    // Shorter resources are still reported, just without the name.
    if (k && *k >= 0 && static_cast<int64_t>(res.bytes.size()) >= *k + 4)
      p(fmt::sprintf("%8s.%3s in [%s] matches [%s]\n", r.name, ext, biff_name,
                     Tlk::pretty_print(g.dialog, Util::s32(res.bytes, *k))));
    else
      p(fmt::sprintf("%8s.%3s in [%s] matches\n", r.name, ext, biff_name));
  }
}

// Yields exactly one record. A wrong signature raises Failure here, whereas eff_of_spl_itm logs
// its errors and returns an empty list.
std::vector<eff_record> eff_of_eff(std::string_view s) {
  if (s.size() < 8 || s.substr(0, 8) != "EFF V2.0") throw Failure("not a valid EFF v2.0 file (wrong sig)");
  return {eff_record{Util::s32(s, 16), Util::s32(s, 20), Util::s32(s, 28), Util::s32(s, 32), 0, 0}};
}

std::vector<eff_record> eff_of_spl_itm(std::string_view s) {
  try {
    // Taking the minimum lets a file shorter than eight bytes reach the signature message with
    // what it has.
    std::string_view sig = s.substr(0, std::min<size_t>(8, s.size()));
    if (sig != "ITM V1  " && sig != "ITM V2.0" && sig != "SPL V1  ")
      throw Failure(fmt::sprintf("not a valid SPL/ITM file (unknown signature [%s])", sig));
    const int64_t f = Util::u32(s, 106);
    const int64_t len = static_cast<int64_t>(s.size());
    std::vector<eff_record> r;
    // This must precede the reserve: a negative difference turned into size_t would ask for an
    // enormous amount of memory. An offset equal to the length is accepted and gives no effects.
    if (f > len)
      throw Failure(fmt::sprintf("the feature table offset %d lies beyond the end of the file (%d bytes)", f, len));
    r.reserve(static_cast<size_t>((len - f) / 48));
    // Blocks are read up to the end of the file, without using a count. With 250 bytes and offset
    // 114, blocks start at 114 and 162; one at 210 would end at 258, so the last 40 bytes are left
    // out.
    for (int64_t b = f; b + 48 <= len; b += 48)
      r.push_back(eff_record{Util::u16(s, b), Util::u8(s, b + 2), Util::s32(s, b + 4), Util::s32(s, b + 8),
                             Util::u8(s, b + 13), static_cast<int32_t>(b)});
    return r;
  } catch (const Exn& e) {
    Util::log_and_print("ERROR: %s\nERROR: Problem Listing Effects (perhaps not a BG2 resource?)\n",
                        Util::printexc_to_string(e));
    return {};
  }
}

}  // namespace Load

namespace Xor {

namespace {
constexpr std::array<unsigned char, 64> key = {
    0x88, 0xa8, 0x8f, 0xba, 0x8a, 0xd3, 0xb9, 0xf5, 0xed, 0xb1, 0xcf, 0xea, 0xaa, 0xe4, 0xb5, 0xfb,
    0xeb, 0x82, 0xf9, 0x90, 0xca, 0xc9, 0xb5, 0xe7, 0xdc, 0x8e, 0xb7, 0xac, 0xee, 0xf7, 0xe0, 0xca,
    0x8e, 0xea, 0xca, 0x80, 0xce, 0xc5, 0xad, 0xb7, 0xc4, 0xd0, 0x84, 0x93, 0xd5, 0xf0, 0xeb, 0xc8,
    0xb4, 0x9d, 0xcc, 0xaf, 0xa5, 0x95, 0xba, 0x99, 0x87, 0xd2, 0x9d, 0xe3, 0x91, 0xba, 0x90, 0xca,
};
}  // namespace

bool is_encrypted(std::string_view b) {
  // The casts matter where char is signed, since a 0xFF byte would then compare as -1. A text
  // holding just the two mark bytes does not count as enciphered.
  return b.size() > 2 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xFF;
}

// Drops the two mark bytes without checking them, so callers ask is_encrypted first. The key
// starts at the byte after the mark and repeats every 64 bytes: input bytes 2 and 66 both meet
// key[0].
std::string decrypt(std::string_view b) {
  if (b.size() <= 2) return std::string();
  std::string r(b.substr(2));
  for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<char>(static_cast<unsigned char>(r[i]) ^ key[i % 64]);
  return r;
}

}  // namespace Xor
