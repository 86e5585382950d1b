#include "tplang/parsewrappers.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <unordered_map>

#include "core/names.hpp"
#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "dialogue/dlg.hpp"
#include "dialogue/dparser_support.hpp"
#include "gamedata/key.hpp"
#include "tplang/tparser.hpp"
#include "tplang/tpgrammar_support.hpp"

namespace Parsewrappers {

Tp::tp_file handle_tp2_filename(const std::string& path) {
  Tp::tp_file f = Tparser::parse_tp2_file(Util::Source{path});
  f.tp_filename = path;
  return f;
}

namespace {

// A script's tree with what tells whether its file is still the one parsed.
struct Kept_tp2 {
  struct stat st {};
  // The file had not changed for a while when it was read: a change since
  // would have moved its time stamps, so an equal stat is proof enough.
  bool quiet = false;
  std::string text;  // otherwise the bytes decide
  Tp::tp_file tree;
};

std::unordered_map<std::string, Kept_tp2>& kept_tp2s() {
  static std::unordered_map<std::string, Kept_tp2> kept;
  return kept;
}

bool same_file(const struct stat& a, const struct stat& b) {
  auto same_time = [](const struct timespec& x, const struct timespec& y) {
    return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
  };
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && same_time(a.st_mtim, b.st_mtim) &&
         same_time(a.st_ctim, b.st_ctim);
}

// Time stamps are coarse (a clock tick or more): a file changed within
// this long of being read may change again with the same stamps.
constexpr int64_t quiet_ns = 2'000'000'000;

}  // namespace

Tp::tp_file cached_tp2_filename(const std::string& path) {
  auto& kept = kept_tp2s();
  auto it = kept.find(path);
  // The file is read here without a word: the parse, or the kept tree,
  // says what a read says.
  Case_ins::Fd fd;
  struct stat st {};
  std::string text;
  auto read = [&] {
    text.assign(static_cast<size_t>(st.st_size), '\0');
    Case_ins::read_exact(fd.get(), text.data(), text.size(), path);
  };
  auto quiet = [&] {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (int64_t(now.tv_sec) - st.st_mtim.tv_sec) * 1'000'000'000 + (now.tv_nsec - st.st_mtim.tv_nsec) > quiet_ns;
  };
  bool was_quiet = false;
  try {
    if (Util::find_inlined(path)) throw Not_found();
    fd = Case_ins::openfile(path, O_RDONLY);
    st = Case_ins::fd_stat(fd.get(), path);
    was_quiet = quiet();
    if (it != kept.end() && same_file(it->second.st, st)) {
      Kept_tp2& k = it->second;
      if (!k.quiet) read();
      if (k.quiet || text == k.text) {
        if (was_quiet && !k.quiet) {
          k.quiet = true;
          k.text.clear();
        }
        // A kept tree says what its parse said.
        Util::log_or_print_modder("[%s] parsed\n", path);
        return k.tree;
      }
    }
    if (!was_quiet) read();
  } catch (const Exn&) {
    // Not a file to keep (an inlined one, or one that cannot be read): the
    // parse reads, or reports, it as always.
    if (it != kept.end()) kept.erase(it);
    return handle_tp2_filename(path);
  }
  fd.close();
  if (it != kept.end()) kept.erase(it);
  bool self_contained = false;
  Tp::tp_file f = Tparser::parse_tp2_file(Util::Source{path}, self_contained);
  f.tp_filename = path;
  if (self_contained) kept.emplace(path, Kept_tp2{st, was_quiet, std::move(text), f});
  return f;
}

Tp::list<Tp::tp_action> handle_tph_filename(const std::string& path) {
  return Tparser::parse_tpa_file(Util::Source{path});
}

Tp::list<Tp::tp_patch> handle_tpp_filename(const std::string& path) {
  return Tparser::parse_tpp_file(Util::Source{path});
}

void compile_baf_filename(Load::game& g, const std::string& path) {
  try {
    Bcs::bcs_script s = handle_baf_filename(path);
    const std::string base = Names::split(Names::basename(path)).first;
    std::string bytes;
    Bcs::save_bcs(g, bytes, s);
    Case_ins::Atomic_out out = Util::open_for_writing("override/" + base + ".bcs", true);
    out.write(bytes);
    out.commit();
  } catch (const Exn& e) {
    Util::log_and_print("ERROR: error compiling [%s]: %s\n", path, Util::printexc_to_string(e));
    throw;
  }
}

std::vector<Tp::log_entry> read_log() {
  std::vector<Dparser::log_line> lines =
      Util::parse_file(true, Util::Source{Tp::flags.log_name}, "parsing .log files",
                       [](Util::lexbuf& b) { return Dparser::parse_log_file(b); });
  std::vector<Tp::log_entry> log;
  log.reserve(lines.size());
  for (auto& l : lines)
    log.push_back(Tp::log_entry{Case_ins::fold(l.path), l.language, l.component, std::move(l.comment),
                                Tp::log_status::Installed});
  return log;
}

void load_log() {
  const std::string& name = Tp::flags.log_name;
  try {
    Tp::the_log = read_log();
  } catch (const Exn& e) {
    Util::log_or_print("WARNING: parsing log [%s]: %s\n", name, Util::printexc_to_string(e));
    Tp::the_log.clear();
    // The next save replaces it: its entries stay readable by people.
    if (Util::file_size(name) > 0) {
      std::string aside = name + ".unreadable";
      for (int k = 1; Util::file_exists(aside); ++k) aside = name + ".unreadable." + std::to_string(k);
      try {
        Util::copy_large_file(name, aside, "keeping an unreadable log");
        Util::log_or_print("WARNING: the unreadable log is kept as [%s]\n", aside);
      } catch (const Exn& c) {
        Util::log_or_print("WARNING: unable to keep the unreadable log [%s]: %s\n", name, Util::printexc_to_string(c));
      }
    }
  }
}

void enqueue_tp2_filename(const std::string& path) {
  Util::log_only("Enqueuing [%s] for TP2 processing.\n", path);
  queue.tp2_queue.push_back(path);
}

void install_tp_hooks() {
  Tpg::collect_string = [](const Tp::tlk_string& s) {
    if (auto* l = std::get_if<Dc::Local_String>(&s)) Dlg::collect_string(l->text);
  };
}

}  // namespace Parsewrappers
