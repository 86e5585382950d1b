#include "dialogue/parsewrappers.hpp"

#include "core/names.hpp"
#include "core/bytes.hpp"
#include "core/case_ins.hpp"
#include "core/context.hpp"
#include "core/files.hpp"
#include "core/modder.hpp"
#include "core/restore.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "dialogue/dcompile.hpp"
#include "dialogue/dlg.hpp"
#include "gamedata/key.hpp"
#include "script/baf_build.hpp"
#include "script/bcs_print.hpp"
#include "script/script_files.hpp"

namespace Parsewrappers {

namespace {

// A parse context for an embedded text: inside the source being read when
// there is one, else on its own.
std::unique_ptr<Util::lexbuf> text_context(const std::string& name, const std::string& text) {
  if (Util::contexts.context_stack.empty()) return Util::lex_init_from_string(name, text);
  return Util::lex_init_from_internal_string(name, text);
}
struct Pop_context {
  ~Pop_context() { Util::pop_context(); }
};

// The embedded trigger or action list parsed and printed back for the
// loaded game.
std::string check_text(bool is_action, const std::string& text, const std::string& name) {
  Load::game& g = Load::the_game();
  auto buf = text_context(name, text);
  Pop_context pop;
  std::string out;
  out.reserve(text.size() + 8);
  Bcs::print_options o;
  if (is_action)
    Bcs::print_script_text(g, out, o, Bcs::parse_baf_actions(*buf));
  else
    Bcs::print_script_text(g, out, o, Bcs::parse_baf_triggers(*buf), false);
  return out;
}

}  // namespace

void check_file_exists(const std::string& path) {
  if (Modder::get("OVERWRITING_FILE") == Modder::level::NONE) return;
  if (Util::file_exists(path)) {
    Modder::handle_deb("OVERWRITING_FILE", fmt::sprintf("Overwriting [%s], which already exists\n", path));
    return;
  }
  bool defined = false;
  if (Load::state.current_game) {
    const auto [name, ext] = Names::split(Names::basename(path));
    try {
      defined = !Load::load_resource("FILE_EXISTS_IN_GAME", *Load::state.current_game, true, name, ext, {.quiet = true})
                     .bytes.empty();
    } catch (const Exn&) {
      defined = false;
    }
  }
  if (defined)
    Modder::handle_deb("OVERWRITING_FILE", fmt::sprintf("Overwriting [%s], which is defined in a biff\n", path));
}

void install_hooks() {
  install_script_hooks();
  Util::set_modder_check_file_exists(check_file_exists);
  Dlg::settings.reprint_trigger = reprint_d_trigger;
  Dparser::state.check_text = check_text;
  Dc::invalid_for_ict = Bcs::invalid_for_ict;
  Dc::state.literal_read = Dlg::collect_string;
}

namespace {

constexpr std::string_view trb_signature = "TRB V1.0";

}  // namespace

std::string trb_bytes(const Dparser::tra_list& entries) {
  std::string b(trb_signature);
  Util::append_u32(b, static_cast<uint32_t>(entries.size()));
  for (const auto& [n, text] : entries) {
    const auto* l = std::get_if<Dc::Local_String>(&text);
    if (!l) throw Failure("traify1");
    Util::append_u32(b, static_cast<uint32_t>(n));
    for (const std::string* f : {&l->text.male_text, &l->text.male_sound, &l->text.female_text, &l->text.female_sound}) {
      Util::append_u32(b, static_cast<uint32_t>(f->size()));
      b += *f;
    }
  }
  return b;
}

Dparser::tra_list read_trb(const std::string& name, std::string_view b) {
  auto bad = [&](const std::string& what) { return file_error("TRB", name, what); };
  if (b.substr(0, trb_signature.size()) != trb_signature) throw bad("not a binary translation file");
  size_t p = trb_signature.size();
  if (b.size() < p + 4) throw bad("entry count cut short");
  const uint32_t count = Util::u32(b, static_cast<int64_t>(p));
  p += 4;
  // Each entry takes at least 20 bytes: no allocation beyond the file.
  if (count > (b.size() - p) / 20) throw bad(fmt::sprintf("%d entries do not fit in %d bytes", count, b.size()));
  Dparser::tra_list out;
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (b.size() - p < 4) throw bad(fmt::sprintf("entry %d cut short", i));
    const int32_t n = Util::s32(b, static_cast<int64_t>(p));
    p += 4;
    std::string f[4];
    for (auto& field : f) {
      if (b.size() - p < 4) throw bad(fmt::sprintf("entry %d cut short", i));
      const uint32_t len = Util::u32(b, static_cast<int64_t>(p));
      p += 4;
      if (len > b.size() - p) throw bad(fmt::sprintf("text of entry %d runs past the end", i));
      field.assign(b.substr(p, len));
      p += len;
    }
    out.emplace_back(n, Dc::Local_String{Dc::lse{std::move(f[0]), std::move(f[1]), std::move(f[2]), std::move(f[3])}});
  }
  if (p != b.size()) throw bad("bytes after the last entry");
  return out;
}

Dparser::tra_list parse_tra(const std::string& path, const std::string& timer) {
  const std::string ext = Case_ins::fold(Names::split(path).second);
  if (ext == "TRB") {
    try {
      return Stats::time("parsing .trb files", [&] {
        const std::string* in = Util::find_inlined(path);
        return read_trb(path, in ? *in : Util::load_file(path));
      });
    } catch (const Exn& e) {
      Util::log_and_print("TRB trouble: %s\n\n", Util::printexc_to_string(e));
      throw;
    }
  }
  return Util::parse_file(true, Util::Source{path}, timer, [](Util::lexbuf& b) { return Dparser::parse_tra_file(b); });
}

std::vector<Dc::d_action> parse_d(const Util::Source& src) {
  return Util::parse_file(true, src, "parsing .D files", [](Util::lexbuf& b) { return Dparser::parse_d_file(b); });
}

namespace {

Dparser::tra_list read_tra(const std::string& path) { return parse_tra(path, "parsing .tra files"); }

bool exists(const std::string& path) { return Util::file_exists(path) || Util::find_inlined(path) != nullptr; }

}  // namespace

void handle_tra_filename(const std::string& path) {
  if (!exists(path)) {
    Modder::handle_msg("SETUP_TRA", fmt::sprintf("%s file not found. Skipping...\n", path));
    return;
  }
  Dparser::tra_list l = read_tra(path);
  Util::log_or_print("[%s] has %d translation strings\n", path, l.size());
  Dc::state.only_setup_tra = false;
  Stats::time("adding translation strings", [&] { Dc::add_trans_strings(l); });
}

Dparser::tra_list get_tra_list_filename(const std::string& path) {
  if (!exists(path)) {
    Util::log_and_print_modder("%s file not found. Skipping...\n", path);
    return {};
  }
  Dparser::tra_list l = read_tra(path);
  Util::log_or_print("[%s] has %d translation strings\n", path, l.size());
  Dc::state.only_setup_tra = false;
  return l;
}

void handle_d_filename(const std::string& path) {
  try {
    std::vector<Dc::d_action> actions = Util::parse_file(true, Util::Source{path}, "parsing .d files",
                                                         [](Util::lexbuf& b) { return Dparser::parse_d_file(b); });
    std::vector<std::pair<std::string, Dc::d_action>> pairs;
    pairs.reserve(actions.size() + Dc::compiler.pending.size());
    for (auto& a : actions) pairs.emplace_back(path, std::move(a));
    for (auto& p : Dc::compiler.pending) pairs.push_back(std::move(p));
    Dc::compiler.pending = std::move(pairs);
  } catch (const Exn&) {
    Dc::clear_state();
    throw;
  }
}

std::string handle_d_buffer(Load::game& g, const std::string& name, const std::string& text) {
  try {
    std::vector<Dc::d_action> actions =
        Util::parse_file(true, Util::Source{Util::Named_text{name, text}}, "parsing .d files",
                         [](Util::lexbuf& b) { return Dparser::parse_d_file(b); });
    if (actions.size() != 1 || !std::holds_alternative<Dc::Act::CREATE>(actions[0]))
      throw Failure("COMPILE_D_TO_DLG -- must simply define a DLG");
    const std::string dname = std::get<Dc::Act::CREATE>(actions[0]).d.name;
    std::vector<std::pair<std::string, Dc::d_action>> list;
    list.emplace_back(name, std::move(actions[0]));
    Dc::dc(g, list);
    std::string bytes = Dlg::save_dlg(*Dc::compiler.dialogues.find(dname));
    Dc::clear_state();
    return bytes;
  } catch (const Exn&) {
    Dc::clear_state();
    throw;
  }
}

std::string handle_dlg_buffer(Load::game& g, const std::string& name, const std::string& bytes) {
  Dlg::Settings& s = Dlg::settings;
  // The three emitter settings come back on every way out.
  Util::Restore<bool> from(s.from), comments(s.comments), text(s.text);
  Dlg::dialogue d = Dlg::load_dlg(name, bytes);
  s.from = s.comments = s.text = false;
  std::string out;
  out.reserve(bytes.size());
  Dlg::emit_request r;
  r.male = &g.dialog;
  r.female = g.dialogf_ptr();
  r.game = &g;
  Dlg::emit_d(d, name, r, out);
  return out;
}

void emit_dlg_files(Load::game& g, const std::string& folder) {
  if (Dc::compiler.pending.empty()) {
    Dc::clear_state();
    return;
  }
  try {
    Stats::time("process .D files", [&] { Dc::dc(g, Dc::compiler.pending); });
  } catch (const Exn&) {
    Dc::clear_state();
    throw;
  }
  for (auto& e : Dc::compiler.dialogues.entries()) {
    const std::string path = folder + "/" + e.key + ".dlg";
    try {
      std::string bytes = Dlg::save_dlg(e.d);
      Stats::time("saving files", [&] {
        Case_ins::Atomic_out out = Util::open_for_writing(path, true);
        out.write(bytes);
        out.commit();
      });
    } catch (const Exn& ex) {
      Dc::clear_state();
      Util::log_and_print("ERROR: problem saving [%s]: %s\n", path, Util::printexc_to_string(ex));
      throw;
    }
  }
  Dc::clear_state();
}

std::string reprint_d_action(const std::string& action, const std::function<std::string(int32_t)>& print_ref) {
  try {
    Load::game& g = Load::the_game();
    auto buf = Util::lex_init_from_string("printing DLG", action);
    Pop_context pop;
    Util::Restore<bool> quiet(Util::contexts.report_errors, false);
    std::string out;
    out.reserve(action.size());
    Bcs::print_options o;
    o.printer = print_ref;
    Bcs::print_script_text(g, out, o, Bcs::parse_baf_actions(*buf));
    return out;
  } catch (const Exn&) {
    return action;
  }
}

std::string reprint_d_trigger(const std::string& trigger) {
  if (trigger.empty()) return trigger;
  const bool saved = Util::contexts.no_context_ok;
  const bool report = Util::contexts.report_errors;
  Util::contexts.no_context_ok = true;
  Util::contexts.report_errors = false;
  std::string out = trigger;
  try {
    Load::game& g = Load::the_game();
    auto buf = text_context("", trigger);
    Pop_context pop;
    std::string printed;
    Bcs::print_script_text(g, printed, Bcs::print_options{}, Bcs::parse_baf_triggers(*buf), false);
    out = std::move(printed);
  } catch (const Exn&) {
  }
  Util::contexts.no_context_ok = saved;
  Util::contexts.report_errors = report;
  return out;
}

}  // namespace Parsewrappers
