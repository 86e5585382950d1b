#include "tplang/parsewrappers.hpp"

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
    Tp::flags.the_log = read_log();
  } catch (const Exn& e) {
    Util::log_or_print("WARNING: parsing log [%s]: %s\n", name, Util::printexc_to_string(e));
    Tp::flags.the_log.clear();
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
