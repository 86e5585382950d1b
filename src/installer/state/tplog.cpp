/*
 * Turns the list of log entries into the text of the log, writes that file, and reads the record
 * files of components. For each entry sprintf_log finds the script through a cache, and comment_of
 * puts the table of the entry's language on the translation stack, resolves the names and takes
 * the table off again. save_log writes the result into space set aside by reserve_log_space when
 * it fits, otherwise into a new temporary. The reading half checks each name of a record line
 * through refused_name before the line is handed on.
 */
#include "installer/state/tplog.hpp"

#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/names.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "dialogue/dcompile.hpp"
#include "installer/state/tpstate.hpp"
#include "tplang/parsewrappers.hpp"

namespace Tpstate {

namespace {

const char* status_name(Tp::log_status s) {
  switch (s) {
    case Tp::log_status::Installed: return "Installed";
    case Tp::log_status::Temporarily_Uninstalled: return "Temporarily_Uninstalled";
    case Tp::log_status::Permanently_Uninstalled: return "Permanently_Uninstalled";
  }
  return "";
}

// Line breaks of names and versions would end the log line early.
std::string one_line(std::string s) {
  // Each break character becomes one blank, so a CR LF pair leaves two.
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

// Each call needs a matching pop_language before the same key is pushed again: on a hit the table
// is moved out of the cache, and a second push would find only what the move left behind.
void push_language(const Tp::tp_file& tp, const Tp::log_entry& e, const tra_list_reader& read_tra,
                   tra_cache& tras, lang_tables& langs) {
  const std::string key = e.path + '\n' + std::to_string(e.language);
  if (auto it = langs.find(key); it != langs.end()) {
    Dc::state.trans_stack.push_back(std::move(it->second));
    return;
  }
  Dc::push_trans();
  try {
    // Tested before indexing, since the number comes from a log entry: with two languages only 0
    // and 1 pass.
    if (e.language < 0 || static_cast<size_t>(e.language) >= tp.languages.size()) throw Not_found();
    const Tp::tp_lang& lang = tp.languages[static_cast<size_t>(e.language)];
    for (const auto& f : lang.lang_tra_files) {
      const std::string name = decompile_var(f);
      auto t = tras.find(name);
      if (t == tras.end()) t = tras.emplace(name, read_tra(name)).first;
      Stats::time("adding translation strings", [&] { Dc::add_trans_strings(t->second); });
    }
  } catch (const Exn&) {
    // The name may then show its missing-translation text.
  }
  // An empty place in the cache; the filled table is still on the stack and gets here when
  // pop_language moves it back. After a failed read it holds the strings added before the failure.
  langs.emplace(key, Dc::trans_table());
}

// Takes the entry's table off the stack again, back into the cache.
void pop_language(const Tp::log_entry& e, lang_tables& langs) {
  Dc::clear_state();
  const std::string key = e.path + '\n' + std::to_string(e.language);
  // Moved out before pop_trans, which would otherwise discard the table. The top of the stack must
  // be the one push_language put there for this entry.
  langs[key] = std::move(Dc::state.trans_stack.back());
  Dc::pop_trans();
}

// The comment of an entry's line; "???" parts when any of it cannot be had.
comment_parts parts_of(Load::game& g, const script_reader& read_script, const tra_list_reader& read_tra,
                       const Tp::log_entry& e, script_cache& scripts, tra_cache& tras, lang_tables& langs) {
  try {
    auto it = scripts.find(e.path);
    // When read_script throws, nothing is stored, so the next entry of the same script tries the
    // read again.
    if (it == scripts.end()) it = scripts.emplace(e.path, read_script(e.path)).first;
    const Tp::tp_file& tp = it->second;
    return comment_of(g, tp, get_nth_module(tp, e.component, true), e, read_tra, tras, langs);
  } catch (const Exn&) {
    return {"??? -> ", "???", ": ???"};
  }
}

}  // namespace

comment_parts comment_of(Load::game& g, const Tp::tp_file& tp, const Tp::tp_mod& m, const Tp::log_entry& e,
                         const tra_list_reader& read_tra, tra_cache& tras, lang_tables& langs) {
  Dc::clear_state();
  push_language(tp, e, read_tra, tras, langs);
  try {
    comment_parts p;
    p.name = one_line(Dc::single_string_of_tlk_string_safe(g, m.mod_name));
    if (auto grp = subcomp_group(m)) p.group = one_line(Dc::single_string_of_tlk_string_safe(g, *grp)) + " -> ";
    p.version = one_line(get_version(tp.flags, g));
    pop_language(e, langs);
    return p;
  } catch (const Exn&) {
    // The table has to leave the stack on failure too, or the next entry's texts would be looked
    // up with this one's language on the stack.
    pop_language(e, langs);
    throw;
  }
}

void print_log() {
  for (const auto& e : Tp::the_log)
    Util::log_or_print("%s %2d %2d %s %s\n", e.path, e.language, e.component, status_name(e.status),
                       str_of_str_opt(e.comment));
}

// With quick_log no script or translation file is read and the lines carry no comment. The caches
// belong to the caller and can serve several calls.
std::string sprintf_log(Load::game& g, const script_reader& read_script, const tra_list_reader& read_tra,
                        const std::vector<Tp::log_entry>& entries, script_cache& scripts, tra_cache& tras,
                        bool print_first, bool with_header) {
  std::string buf;
  buf.reserve(10000);
  if (print_first) {
    Util::log_or_print("Saving This Log:\n");
    print_log();
  }
  const bool quick = Tp::flags.quick_log;
  lang_tables langs;
  if (with_header) {
    buf += "// Log of Currently Installed Lurmo Mods\n";
    buf += "// The top of the file is the 'oldest' mod\n";
    buf += "// ~TP2_File~ #language_number #component_number";
    buf += quick ? "\n" : " // [Subcomponent Name -> ] Component Name [ : Version]\n";
  }
  for (const auto& e : entries) {
    const std::string path = Case_ins::fold(e.path);
    std::string line;
    if (quick) {
      line = Util::sprintf("~%s~ #%d #%d\n", path, e.language, e.component);
    } else {
      comment_parts p = parts_of(g, read_script, read_tra, e, scripts, tras, langs);
      line = Util::sprintf("~%s~ #%d #%d // %s%s%s\n", path, e.language, e.component, p.group, p.name, p.version);
    }
    // Only Installed entries become real log lines. A permanently uninstalled one is kept as a
    // comment line, and a temporarily uninstalled one is reported and left out of the text.
    switch (e.status) {
      case Tp::log_status::Installed: buf += line; break;
      case Tp::log_status::Permanently_Uninstalled: buf += "// Recently Uninstalled: " + line; break;
      case Tp::log_status::Temporarily_Uninstalled:
        Util::log_and_print("Internal Error: saving a log with temporarily uninstalled module %s", line);
        break;
    }
  }
  return buf;
}

namespace {
// The next log, written ahead as a temporary file of blanks beside the log:
// a save takes the space it holds, so that the changes the components made
// on a disk they filled are still logged.
struct Log_reserve {
  std::optional<Case_ins::Atomic_out> file;
  size_t size = 0;
};
// Made on first use and kept for the whole run. The size counts only while file is set.
Log_reserve& log_reserve() {
  static Log_reserve r;
  return r;
}
// Room for a log line of a component, its comment included.
constexpr size_t line_room = 512;
}  // namespace

void reserve_log_space(size_t entries_more) {
  Log_reserve& r = log_reserve();
  r.file.reset();  // its space is for the new one
  const std::string& name = Tp::flags.log_name;
  const int64_t now = Util::file_size(name);
  // A log of 10000 bytes and 3 more entries reserve 10000 + 4096 + 3 * 512 = 15632 bytes. A
  // missing or empty log counts as 0.
  const size_t size = static_cast<size_t>(now > 0 ? now : 0) + 4096 + line_room * entries_more;
  Case_ins::Atomic_out out(name, 0666, Case_ins::New_file::via_temp, Case_ins::Links::replace);
  // Real blanks are written, so a full disk shows up here and not at the save. If this throws, no
  // reservation is recorded and save_log takes its other branch.
  out.write(std::string(size, ' '));
  r.file.emplace(std::move(out));
  r.size = size;
}

void release_log_space() { log_reserve().file.reset(); }

void save_log(Load::game& g, const script_reader& read_script, const tra_list_reader& read_tra) {
  script_cache scripts(511);
  tra_cache tras(511);
  // The whole text is built before any file is touched, so a failure while building it leaves the
  // old log as it was.
  const std::string text = sprintf_log(g, read_script, read_tra, Tp::the_log, scripts, tras, true, true);
  const std::string& name = Tp::flags.log_name;
  Log_reserve& r = log_reserve();
  // A text longer than the reservation cannot count on its space, so the reservation is dropped
  // first and its room is free for the new temporary.
  if (r.file && text.size() <= r.size) {
    Case_ins::Atomic_out out = std::move(*r.file);
    // Emptied before the write, so that a failing rewrite or commit leaves no half-used
    // reservation for the next save.
    r.file.reset();
    out.rewrite(text);
    out.commit();
  } else {
    r.file.reset();
    // Through a temporary also when there is no log yet: a log cut short by
    // a kill would not parse, and the next run would lose every entry.
    // A link standing as the log is replaced, never written through.
    Case_ins::Atomic_out out(name, 0666, Case_ins::New_file::via_temp, Case_ins::Links::replace);
    out.write(text);
    out.commit();
  }
  Case_ins::remove_stale_temps(Names::dirname(name));
}

void save_log(Load::game& g) {
  save_log(g, Parsewrappers::handle_tp2_filename, Parsewrappers::get_tra_list_filename);
}

// ---- Component record files ----------------------------------------------------

namespace {

bool same_folder(const std::string& a, const std::string& b) {
  // Two names match only if both lie inside the game folder; letter case does not matter.
  const std::optional<std::string> x = Names::inside(a), y = Names::inside(b);
  return x && y && Case_ins::equal_ci(*x, *y);
}

}  // namespace

std::optional<std::string> unsafe_component_folder(const std::string& root, const std::string& dir) {
  struct stat st;
  // Looked at with lstat, which sees the link itself and not its target. The root comes first
  // because the way to dir leads through it.
  if (Case_ins::lstat_if_exists(root, st) && S_ISLNK(st.st_mode)) return "[" + root + "] is a symbolic link";
  if (!Case_ins::lstat_if_exists(dir, st)) return std::nullopt;
  if (S_ISLNK(st.st_mode)) return "[" + dir + "] is a symbolic link";
  // Something other than a folder gives no reason here, just like a missing one.
  if (!S_ISDIR(st.st_mode)) return std::nullopt;
  if (Names::inside(dir) && !Case_ins::resolves_inside(dir, "."))
    return "a link leads [" + dir + "] out of the game folder";
  // Nothing this program puts there is a link.
  std::vector<std::string> links;
  try {
    links = Case_ins::links_in(dir);
  } catch (const Exn& e) {
    // A folder that cannot be searched gets the error as its reason instead of passing unchecked.
    return Util::printexc_to_string(e);
  }
  if (!links.empty()) return "[" + dir + "/" + links.front() + "] is a symbolic link";
  return std::nullopt;
}

std::optional<std::string> refused_name(const std::string& name, const std::string& dir, bool backup,
                                        std::unordered_set<std::string>* inside) {
  const std::optional<std::string> in = Names::inside(name);
  if (backup) {
    // Backups are made as "<dir>/<name>", never deeper.
    if (!in || !same_folder(Names::dirname(*in), dir))
      return "backup [" + name + "] lies outside [" + dir + "]";
  }
  if (!in) return "[" + name + "] lies outside the game folder";
  // The set holds only names that already resolved inside. It is asked after the backup test, so a
  // name remembered as a game file still has to lie in dir when it is used as a backup.
  if (inside && inside->count(name)) return std::nullopt;
  if (!Case_ins::resolves_inside(name, ".")) return "[" + name + "] lies outside the game folder";
  if (inside) inside->insert(name);
  return std::nullopt;
}

record_contents read_record(const std::string& file, const std::string& dir, record_kind kind, bool keep_empty,
                            std::unordered_set<std::string>* inside) {
  // Has to come before the load, which could follow the link.
  if (Case_ins::is_symlink(file)) throw Failure("[" + file + "] is a symbolic link: not read");
  const std::string text = Util::load_file(file);
  record_contents r;
  int number = 0;
  size_t i = 0;
  for (size_t j; i < text.size(); i = j + 1) {
    j = text.find('\n', i);
    // Counted before blank lines are skipped, so reported numbers match the file.
    ++number;
    // In "a.itm\nb.itm" the first name is a line and the second only sets cut: it may be half a
    // name. It is not counted as refused.
    if (j == std::string::npos) {
      r.cut = true;
      break;
    }
    std::string_view l = std::string_view(text).substr(i, j - i);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    const bool blank = l.find_first_not_of(" \t") == std::string_view::npos;
    if (blank && !keep_empty) continue;
    record_line rl;
    rl.line = number;
    std::optional<std::string> why;
    try {
      if (kind == record_kind::names) {
        if (!blank) rl.fields.push_back(Util::parse_record_name(l));
      } else {
        rl.fields = Util::parse_record_line(l);
      }
      // The first reason found ends the check. Only the second field of a MAPPINGS line is held to
      // the backup folder.
      for (size_t k = 0; k < rl.fields.size() && k < 2 && !why; ++k)
        why = refused_name(rl.fields[k], dir, kind == record_kind::mappings && k == 1, inside);
    } catch (const Exn& e) {
      why = Util::printexc_to_string(e);
    }
    // One bad field drops the whole line, but reading goes on, so the remaining lines are still
    // returned.
    if (why) {
      Util::log_and_print("ERROR: [%s] line %d: %s: the line is not acted upon\n", file, number, *why);
      Util::state.exit_code = 1;
      ++r.refused;
      continue;
    }
    r.lines.push_back(std::move(rl));
  }
  return r;
}

}  // namespace Tpstate
