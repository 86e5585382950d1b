#include "driver/driver.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/arch.hpp"
#include "core/case_ins.hpp"
#include "core/console.hpp"
#include "core/files.hpp"
#include "core/names.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "core/version.hpp"
#include "driver/autoupdate.hpp"
#include "driver/changelog.hpp"
#include "driver/commands.hpp"
#include "driver/dcommands.hpp"
#include "driver/generate.hpp"
#include "driver/info.hpp"
#include "driver/tcommands.hpp"
#include "driver/tp2run.hpp"
#include "dialogue/parsewrappers.hpp"
#include "gamedata/load.hpp"
#include "installer/library/tph.hpp"
#include "installer/state/tplog.hpp"
#include "installer/tpwork.hpp"
#include "script/dc.hpp"
#include "script/script_files.hpp"
#include "tplang/parsewrappers.hpp"

namespace Main {

std::string base_name_of(const std::string& program) {
  return Case_ins::fold(Names::split(Names::basename(program)).first);
}

bool is_stable_version(const std::string& version) {
  if (version.empty() || version.size() > 9) return false;
  long v = 0;
  for (char c : version) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return v % 100 == 0;
}

std::vector<std::string> split_command_line(const std::string& line) {
  std::vector<std::string> words;
  std::string w;
  bool in_word = false;
  char quote = 0;
  for (char c : line) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        w += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      in_word = true;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (in_word) words.push_back(std::move(w));
      w.clear();
      in_word = false;
    } else {
      w += c;
      in_word = true;
    }
  }
  // An unclosed quote runs to the end of the line.
  if (in_word) words.push_back(std::move(w));
  return words;
}

int run_self(const std::vector<std::string>& args) {
  // Started directly, without a shell, and in the console's process group:
  // the child shares the console and may ask its questions there.
  const char* self = "/proc/self/exe";
  int err = 0;
  pid_t pid = Arch::spawn(Arch::Child{self, args, std::nullopt}, &err);
  if (pid < 0) throw Sys_error::of_errno(self, err);
  return Arch::wait_foreground(pid);
}

namespace {

const std::string& program_path(const Run& r) {
  static const std::string unknown = "(?)";
  return r.args.empty() ? unknown : r.args[0];
}

// The no-argument prompt: the usage text, then one line of arguments that
// this program is run again with.
[[noreturn]] void prompt(Run& r, const std::string& header) {
  Myarg::usage(r.table, header);
  std::fflush(nullptr);
  Util::log_and_print("\nEnter arguments: ");
  std::optional<std::string> line = Console::try_read_line();
  // End of input counts as an empty answer.
  std::vector<std::string> words = line ? split_command_line(*line) : std::vector<std::string>{};
  if (words.empty()) throw Exit_now{4};
  std::vector<std::string> child{program_path(r)};
  child.insert(child.end(), words.begin(), words.end());
  throw Exit_now{run_self(child)};
}

// Archives held open and archive copies made in the cache folder; released
// at the end of the run, and also after a failure so that no copy is left
// in the game folder.
void release_game_data() {
  if (Load::state.current_game) Load::close_archives(*Load::state.current_game);
  for (const auto& f : Load::state.cache_files) Util::my_unlink(f);
  Load::state.cache_files.clear();
}

bool is_spell_marker(const std::string& name) {
  const std::string u = Case_ins::fold(name);
  static const std::string head = "SPELL.IDS.", tail = ".MARKER";
  return u.size() >= head.size() + tail.size() && u.compare(0, head.size(), head) == 0 &&
         u.compare(u.size() - tail.size(), tail.size(), tail) == 0;
}

void clean_added_spells() {
  if (Util::file_size("override/add_spell.ids") < 0 || Util::file_size("override/spell.ids.installed") >= 0) return;
  for (const auto& n : Util::list_of_files_in_directory("override"))
    if (is_spell_marker(n)) return;
  Util::my_unlink("override/add_spell.ids");
}

// Reports what escaped as fatal: at the top of the run, and from an exit
// step that met a programming error.
void report_fatal() {
  std::string text = Util::printexc_to_string(std::current_exception());
  try {
    Util::log_and_print("\nFATAL ERROR: %s\n", text);
  } catch (...) {
  }
  Console::flush_std();
  // A run that ends in a fatal error is not a success.
  if (Util::state.exit_code == 0) Util::state.exit_code = 1;
}

// One step of the exit sequence: a failure is reported and the next step
// still runs.
template <typename F>
void exit_step(F&& f) {
  try {
    f();
  } catch (const Exn& e) {
    try {
      Util::log_and_print("\nERROR: at exit: %s\n", Util::printexc_to_string(e));
    } catch (...) {
    }
    Console::flush_std();
    if (Util::state.exit_code == 0) Util::state.exit_code = 1;
  } catch (...) {
    report_fatal();
  }
}

}  // namespace

void auto_mode(Run& r) {
  r.pause_at_exit = true;
  if (!r.opt.nogame) {
    // The installation reads and writes the talk tables of the game folder
    // it runs in, whatever the command line said.
    r.opt.tlkout = "dialog.tlk";
    r.opt.ftlkout = "dialogf.tlk";
    Load::set_dialog_tlk_path("dialog.tlk");
    Load::set_dialogf_tlk_path("dialogf.tlk");
  }
  Util::init_log(Util::state.version_text, r.base_name + ".DEBUG");
  if (!r.opt.noautoupdate) {
    try {
      Autoupdate::verify_latest(true);
    } catch (const Exn& e) {
      Util::log_and_print("ERROR: Cannot perform auto-update, going ahead anyway!\n\t%s\n",
                          Util::printexc_to_string(e));
    }
  }
  find_setup_script(r);
}

void run_commands(Run& r, Load::game& g) {
  Options& o = r.opt;
  Theout& out = r.out;
  // The talk-table write check runs ahead of every command, so that a table
  // that cannot be written stops the run before anything is written.
  check_tlk_writable(o, r.pause_at_exit);

  automate(o, out, g);  // installer text from game files
  forceify(o, out, g);
  set_dlg_switches(o);
  make_tlk(o, g);
  traify_tlk(o, out, g);
  extract_kits(o, out, g);
  cmp_bytes(o, out, g);
  cmp_dlgs(o, out, g);
  cmp_texts(o, out, g);
  cmp_scripts(o, out, g);
  cmp_lines(o, out, g);
  apply_script_patch(o, g);
  cmp_tlks(o, out);
  tcmp(o, out);
  display_strings(o, g);
  find_strings(o, g);
  list_archives(o, out, g);
  if (o.list_languages) {  // installer-script information
    const Tp::tp_file f = Parsewrappers::handle_tp2_filename(*o.list_languages);
    int i = 0;
    for (const Tp::tp_lang& l : f.languages) {
      print_theout(out, "%d:%s\n", i++, l.lang_name);
      flush_theout(out);
    }
  }
  list_components(o, out, g);
  save_components_name(o, g);
  search_archives(o, out, g);
  biff_get(o, out, g);
  if (o.make_biff) make_biff(o, g, *o.make_biff);
  if (o.remove_biff) remove_biff(o, g, *o.remove_biff);
  strapp(o, g);
  // From here to the D arguments the dialogue compiler holds the game as
  // its current one.
  decompile_dlgs(o, out, g, program_path(r));
  // Sources parsed from here on resolve their text references in the game.
  Dc::state.game_while_loading = &g;
  load_tras(o);
  testtrans(o, out, g);
  trbify(o, out);
  untraify(o, out);
  traify(o, out, g);
  compile_bafs(o, out, g);
  // The D arguments, then every dialogue they built written out; the
  // compiler lets the game go before writing.
  compile_ds(o, out, g);
  run_installer_scripts(r, g);
  process_script(r, g);
  change_log(o, out, g);
  list_effects(o, out, g);
  decompile_bcss(o, out, g);
}

void save_talk_tables(Run& r, Load::game& g) {
  Options& o = r.opt;
  save_new_strings(o, g, Dc::state.pending);
  if (!g.str_sets.empty())
    Util::log_or_print("WARNING: %d SET_STRINGs were executed but no uninstall information was created.\n",
                       g.str_sets.size());
  merge_tlks(o, g);
  save_tlks(o, g);
}

void end_of_run(Run& r, Load::game& g) {
  if (Util::backup.backup_dir) Util::clear_backup_dir();
  Tpstate::release_log_space();
  save_talk_tables(r, g);
  release_game_data();
  print_results();
}

void main(Run& r) {
  r.table = option_table(r.opt, r.out);
  const std::string header = usage_header();
  const std::string& prog = program_path(r);
  r.base_name = base_name_of(prog);

  Util::log_and_print("[%s] Lurmo version %s\n", prog, Version::version);
  if (!is_stable_version(Version::version))
    Util::log_and_print(
        "This is a non-stable version. Unless you're sure about what you're doing, consider downgrading.\n");
  (void)Arch::check_UAC();
  try {
    Autoupdate::self();
  } catch (const Exn&) {
    // Not started by an older copy: an ordinary run.
  }
  Load::settings.game_paths = Load::registry_game_paths();

  Myarg::parse(r.args, r.table, [&r](const std::string& a) { handle_arg(r.opt, r.table, a); }, header);
  if (r.opt.exit) throw Exit_now{0};
  Util::state.version_text = Version::version;
  Arch2::associate_these();  // LURMO_VER now has its value
  Autoupdate::settings.selfupdate_msg = r.opt.autoupdate.selfupdate_msg;
  if (r.opt.update_all) {
    Autoupdate::verify_latest(true);
    throw Exit_now{0};
  }

  bool setup = false;
  if (r.base_name.find("SETUP") != std::string::npos) {
    try {
      auto_mode(r);
      setup = true;
    } catch (const Exn& e) {
      // The run goes on as for a program of another name.
      Util::log_and_print("\nERROR: %s\n", Util::printexc_to_string(e));
    }
  }
  if (!setup && r.args.size() <= 1) prompt(r, header);

  Load::state.current_game =
      std::make_unique<Load::game>(r.opt.nogame ? Load::load_null_game() : Load::load_game());
  Load::game& g = *Load::state.current_game;
  if (r.opt.script_style != Load::script_style::NONE) g.script_style = r.opt.script_style;
  Util::log_and_print("[%s] Using scripting style \"%s\"\n", prog, script_style_name(g.script_style));
  // New strings get the references after dialog.tlk's last entry.
  Dc::state.next_index = static_cast<Tlk::strref>(g.dialog.size());
  default_talk_table_outputs(r, g);

  run_commands(r, g);
  end_of_run(r, g);
}

int exit_sequence(Run& r) {
  exit_step([] {
    if (Util::state.log_channel && !Util::state.log_broken) {
      Stats::print(Util::state.log_channel.get(), "\n\t\tLurmo Timings\n");
      std::fflush(Util::state.log_channel.get());
    }
  });
  // Newest first; actions added while these run wait for another exit.
  std::vector<Util::Exit_action> actions = std::move(Util::state.exit_actions);
  Util::state.exit_actions.clear();
  for (auto& a : actions)
    exit_step([&a] { Util::run_exit_action(a); });
  exit_step(clean_added_spells);
  exit_step([] { Util::close_log(); });
  if (!r.opt.no_exit_pause && (r.pause_at_exit || Util::state.exit_code != 0)) {
    try {
      Util::log_and_print("\nPress ENTER to exit.\n");
      (void)Console::try_read_line();
    } catch (const Exn&) {
      // Nobody to answer: the wait is over.
    }
  }
  return Util::state.exit_code;
}

int entry(const std::vector<std::string>& args) {
  // Questions read standard input line by line; unbuffered, it leaves the
  // rest of the input to the child processes that share it.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  Util::state.argv = args;
  // Until the parse wrappers install their overwrite check, writes go
  // through unchecked.
  Util::set_modder_check_file_exists([](const std::string&) {});
  Parsewrappers::install_hooks();
  Parsewrappers::install_script_hooks();
  Parsewrappers::install_tp_hooks();
  Tph::entry();

  Run r;
  r.args = args;
  try {
    Stats::time("stuff not covered elsewhere", [&r] { main(r); });
  } catch (const Exit_now& e) {
    std::fflush(nullptr);
    return e.status;
  } catch (const Myarg::Exit& e) {
    std::fflush(nullptr);
    return e.status;
  } catch (...) {
    report_fatal();
    exit_step(release_game_data);
  }
  exit_step([&r] { close_theout(r.out); });
  return exit_sequence(r);
}

// Still pointed to, so not a leak to the sanitizers' leak check.
Load::game* game_kept_at_exit = nullptr;

void keep_game_at_exit() { game_kept_at_exit = Load::state.current_game.release(); }

}  // namespace Main
