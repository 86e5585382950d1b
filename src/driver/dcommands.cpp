#include "driver/dcommands.hpp"

#include "core/names.hpp"
#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "core/version.hpp"
#include "dialogue/dlg.hpp"
#include "dialogue/parsewrappers.hpp"
#include "script/dc.hpp"

namespace Main {

void set_dlg_switches(const Options& o) {
  Dlg::Settings& s = Dlg::settings;
  s.from = o.dlg_flags.from_comments;
  s.comments = o.dlg_flags.comments;
  s.text = o.dlg_flags.text;
  s.transref = o.dlg_flags.transref;
  s.state_filter = o.dlg_flags.state_filter;
  s.states = o.dlg_flags.states;
}

void make_tlk(const Options& o, Load::game& g) {
  if (o.make_tlk.empty()) return;
  std::vector<std::pair<int32_t, Dc::tlk_string>> all;
  // The list is walked from back to front, so the front file's strings end up last in all. Where
  // two files both define string 5, the later entry overwrites the earlier one below, and the
  // front file wins.
  for (auto it = o.make_tlk.rbegin(); it != o.make_tlk.rend(); ++it) {
    auto l = Util::parse_file(true, Util::Source{*it}, "parsing .tra files",
                              [](Util::lexbuf& b) { return Dparser::parse_tra_file(b); });
    Util::log_or_print("[%s] has %d translation strings\n", *it, l.size());
    for (auto& e : l) all.push_back(std::move(e));
  }
  // The table is one longer than the highest number: a highest string of 41 gives 42 entries.
  // Starting at 1 keeps entry 0 even when the files hold no strings, and 64 bits keep the + 1 from
  // overflowing.
  int64_t size = 1;
  for (const auto& [n, s] : all) {
    // Only literal text can fill a table entry, and the std::get below relies on this check.
    if (!std::holds_alternative<Dc::Local_String>(s)) throw Failure("make_tlk");
    size = std::max<int64_t>(size, int64_t(n) + 1);
  }
  Util::log_and_print("New TLK will have %d entries\n", size);
  Tlk::tlk_entry empty;
  empty.flags = 7;
  Tlk::tlk_table t(static_cast<size_t>(size));
  // Numbers that no file defines keep this empty entry.
  for (size_t i = 0; i < t.size(); ++i) t[i] = empty;
  for (const auto& [n, s] : all) {
    // A negative number never raised size, and the cast below would turn it into a huge index.
    if (n < 0) throw Invalid_argument("index out of bounds");
    t[static_cast<size_t>(n)] = Tlk::lse_to_tlk_string(std::get<Dc::Local_String>(s).text).first;
  }
  g.dialog = std::move(t);
  g.dialog_modified = true;
  // The search data must follow the table just moved in, or later text lookups would find the old
  // strings.
  Load::create_dialog_search(g);
  // Queued strings already hold references counted on from the earlier value, so the counter moves
  // to the new table's end only while the queue is empty.
  if (Dc::state.pending.empty()) Dc::state.next_index = static_cast<Tlk::strref>(g.dialog.size());
}

void strapp(const Options& o, Load::game& g) {
  for (const auto& x : o.strapp) Dc::resolve_tlk_string_internal(true, true, g, Dc::local_string(x));
}

namespace {

// One loaded dialogue with its output names, kept from the loading loop to the printing loop. base
// is the argument as given, source the path its bytes came from.
struct prepared {
  Dlg::dialogue d;
  std::string d_name, tra_name, base, source;
};

void write_text(bool own_file, Theout& out, const std::string& name, const std::string& text) {
  if (!own_file) {
    output_theout(out, text);
    return;
  }
  Case_ins::Atomic_out f = Util::open_for_writing_internal(true, name, false);
  f.write(text);
  f.commit();
}

}  // namespace

// Works in two stages: every argument is loaded before the first one is printed, so a dialogue
// that cannot be read ends the run with no D file written.
void decompile_dlgs(const Options& o, Theout& out, Load::game& g, const std::string& program) {
  if (o.dlg.empty()) return;
  std::vector<prepared> list;
  for (const auto& [base, ext] : o.dlg) {
    try {
      Load::resource r = Load::load_resource("DLG decompile command", g, true, base, ext);
      prepared p;
      const std::string file = Names::basename(base);
      p.d = Dlg::load_dlg(file, r.bytes);
      p.d_name = out.file.empty() ? out.folder + "/" + file + ".d" : out.folder + "/" + out.file;
      p.tra_name = Names::split(p.d_name).first + ".tra";
      p.base = base;
      p.source = r.path;
      list.push_back(std::move(p));
    } catch (const Exn& e) {
      Util::log_and_print("ERROR: problem handling [%s]: %s\n", base, Util::printexc_to_string(e));
      throw;
    }
  }
  // With two passes each dialogue is printed in full twice, so the second printing starts only
  // after the whole list has been through emit_d once.
  const int passes = o.transitive || o.full_from ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass)
    for (auto& p : list) {
      try {
        std::string tra;
        if (o.trans) Util::log_and_print("[%s] created as translation file\n", p.tra_name);
        std::string text;
        text.reserve(32768);
        if (o.d_header && Dlg::settings.comments) {
          text += fmt::sprintf("// creator  : %s (version %s)\n", program, Version::version);
          text += fmt::sprintf("// argument : %s.%s\n", p.base, "DLG");
          text += fmt::sprintf("// game\t\t : %s\n", g.game_path);
          text += fmt::sprintf("// source\t : %s\n", p.source);
          text += fmt::sprintf("// dialog\t : %s\n", g.dialog_path);
          text += fmt::sprintf("// dialogF  : %s\n\n", g.dialogf_path);
        }
        Dlg::emit_request r;
        r.male = &g.dialog;
        r.female = g.dialogf_ptr();
        r.tra = o.trans ? &tra : nullptr;
        r.reprint_action = Parsewrappers::reprint_d_action;
        r.follow_externs = o.transitive;
        r.toplevel_only = o.toplevel;
        r.game = &g;
        Dlg::emit_d(p.d, p.d_name, r, text);
        // The translation text gets its own file even with --append, which redirects the D text
        // only.
        if (o.trans) write_text(true, out, p.tra_name, tra);
        write_text(!out.append, out, p.d_name, text);
      } catch (const Exn& e) {
        Util::log_and_print("ERROR: problem creating [%s] from [%s]: %s\n", p.d_name, p.base,
                            Util::printexc_to_string(e));
        throw;
      }
    }
  // Only an --append target was written through the channel; flushing
  // another one would create or empty it.
  if (out.append) flush_theout(out);
}

void load_tras(const Options& o) {
  for (const auto& t : o.tra) Parsewrappers::handle_tra_filename(t);
}

void compile_ds(const Options& o, const Theout& out, Load::game& g) {
  for (const auto& d : o.d) Parsewrappers::handle_d_filename(d);
  // The pointer serves parsing only; emit_dlg_files is handed the game directly. Both steps run
  // even without D arguments.
  Dc::state.game_while_loading = nullptr;
  Parsewrappers::emit_dlg_files(g, out.folder);
}

}  // namespace Main
