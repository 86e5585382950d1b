// One run of an installer script: the script context shared by the menus,
// the requirement tests and the installation of one component; the run
// itself (language, readme, decisions, the component loop, the re-install
// pass and the log) and the installation of one answer for one component.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/exn.hpp"
#include "gamedata/load.hpp"
#include "tplang/tp.hpp"

namespace Tpwork {

enum class component_decision { Install, Uninstall, Skip, Ask };

// A component number of the script and the first component (in script
// order) that carries it.
struct numbered {
  int32_t n = 0;
  const Tp::tp_mod* mod = nullptr;
};

// The component numbers of a script, ascending, each once. Fails before
// anything else happens when a number is negative (a negative DESIGNATED,
// or a count that ran past the largest number).
std::vector<numbered> number_components(const Tp::tp_file& tp);

// What the log says about the running script's components: for each
// number, its first entry that is not permanently uninstalled. Built by one
// walk of the log, kept until the log changes (invalidate), so that the
// questions asked per component cost no walk of the log each.
class Log_index {
 public:
  explicit Log_index(std::string script) : script_(std::move(script)) {}
  bool installed(int32_t n);              // Tpstate.already_installed for the script
  bool temporarily_uninstalled(int32_t n);
  bool any_installed();
  std::optional<int32_t> installed_lang_index();
  // The numbers that are installed, ascending.
  const std::vector<int32_t>& installed_numbers();
  void invalidate() { valid_ = false; }
  // The entry was just appended to the log: kept up to date without a walk.
  void note_appended(const Tp::log_entry& e);

 private:
  struct entry {
    int32_t language = 0;
    bool temporary = false;
  };
  void refresh();
  std::string script_;
  bool valid_ = false;
  size_t seen_size_ = 0;  // a log of another length was changed behind our back
  std::unordered_map<int32_t, entry> first_;
  std::vector<int32_t> numbers_;
  std::optional<int32_t> first_language_;
};

// The state of one run of handle_tp, shared by the menus, the requirement
// tests and handle_letter.
struct script_context {
  script_context(Load::game& g, std::string script_path, const Tp::tp_file& file);

  Load::game& game;
  std::string script;  // as queued: names the script in every log lookup and entry
  const Tp::tp_file& tp;
  const Tp::tp_lang* language = nullptr;  // none chosen
  int32_t lang_index = 0;

  std::vector<numbered> numbers;                // ascending
  std::vector<component_decision> decisions;    // one per entry of numbers
  int32_t last = 0;                             // Tpstate.get_last_module_index
  int item_count = 0;

  // GROUP name -> enabled; a name not in it counts as enabled.
  std::vector<std::pair<Tp::tlk_string, bool>> enabled_groups;
  // SUBCOMPONENT groups already offered in this run.
  std::vector<Tp::tlk_string> asked_groups;

  bool anything_installed = false;
  bool anything_not_installed = false;
  bool search_mode = false;
  bool selection_chosen = false;

  // Entries collected by the re-install pass.
  std::vector<Tp::log_entry> collected;

  Log_index log;

  // The slot of number n in numbers, or none when no component has it.
  std::optional<size_t> slot(int32_t n) const;
  bool has_component(int32_t n) const { return slot(n).has_value(); }
  // The decision of an existing number; Failure naming it otherwise.
  component_decision& decision(int32_t n);
  bool installed(int32_t n) { return log.installed(n); }
  bool temporarily_uninstalled(int32_t n) { return log.temporarily_uninstalled(n); }
  // The name of a component as shown (translations looked up safely).
  std::string name_of(const Tp::tp_mod& m);
};

// The text of translation reference @n (the prompts -1000 ... -1039).
std::string get_trans(Load::game& g, int32_t n);

// Whether a failure is the end of standard input ("no more input"): it ends
// the script run, and no error handler may swallow it or ask again.
bool is_end_of_input(const Exn& e);
// One answer line, upper-cased; at end of input Failure("no more input").
std::string read_answer();

// TP2_BASE_NAME of a script file name: the part after the last "-" or "/"
// and before ".tp2" (any case); a name that has no such part as it is.
std::string tp2_base_name(const std::string& file_name);

// What handle_letter did with its answer.
enum class letter_result { installed, skipped, uninstalled, unsettled };

// Registers the default prompts and loads the chosen language's
// translation files.
void lang_init(script_context& c);

// The folder name of the chosen language ("" when it names none).
std::string language_folder(const script_context& c);

// " [version]" of the script's first VERSION flag, or "".
std::string getmsg(script_context& c);

// Carries out one answer (upper-cased letter) for component m numbered n.
// Sets answered when the answer is settled. Failures of the installation
// propagate after the roll-back.
letter_result handle_letter(script_context& c, const std::string& answer, bool installed, bool temp_uninstalled,
                            const std::string& name, const Tp::tp_mod& m, bool& answered, int32_t n);

// The error handler of the component loop: reports the failure and, when
// auto_skip_a or auto_skip_b holds, settles the component as skipped. The
// end of input is never handled here: it is raised again.
void handle_error_generic(script_context& c, bool auto_skip_a, bool auto_skip_b, bool& answered,
                          const std::string& name, const Exn& e);

// Runs f; a failure goes to handle_error_generic.
template <class F>
void with_error_handler(script_context& c, bool auto_a, bool auto_b, bool& answered, const std::string& name,
                        F&& f) {
  try {
    f();
  } catch (const Exn& e) {
    handle_error_generic(c, auto_a, auto_b, answered, name, e);
  }
}

// The file flags that act before a component's actions.
void apply_file_flags(script_context& c);

// Counts the items of the high-level menu and notes whether anything is
// installed and whether anything is not.
void survey(script_context& c);

// Runs one installer script against the game.
void handle_tp(Load::game& g, const std::string& script_path, const Tp::tp_file& tp);

// The readme question of one README flag's file list.
void offer_readme(script_context& c, const Tp::list<std::string>& files);

// The hooks to the parts of the installer that do the work: the action
// interpreter, uninstallation, the record files and the log writer. They
// are set by the installer's start-up; a test may replace them.
struct Engine {
  std::function<void(script_context&, const Tp::tp_action&)> run_action;
  // Tpuninstall.uninstall (game, script, n, interactive) -> removed
  std::function<bool(script_context&, int32_t)> uninstall;
  // Roll back the component being installed.
  std::function<void(script_context&, int32_t)> rollback;
  std::function<void(script_context&, const std::string&)> record_strset;  // UNSETSTR path
  std::function<void(script_context&)> save_log;
  // Before the components: undoes what a killed run left half-installed
  // (Tpuninstall.restore_interrupted), then makes sure the log can be saved
  // (disk space taken ahead for it); a log that cannot be written fails.
  std::function<void(script_context&)> restore_interrupted;
  std::function<void(script_context&)> reserve_log;
  std::function<void()> print_log;
  std::function<void(const Tp::tp_file&)> validate_uninstall_order;
  // Tpwork.process: the re-install pass over the log list.
  std::function<std::vector<Tp::log_entry>(script_context&, std::vector<Tp::log_entry>)> reinstall_pass;
  std::function<void(const std::string&, const std::vector<std::string>&)> write_cli_vars;
  std::function<std::vector<std::string>(const std::string&)> read_cli_vars;
  std::function<void(const std::string&, const std::vector<std::string>&)> write_readln;
  std::function<std::vector<std::string>(const std::string&)> read_readln;
  // Runs the readme viewer: the argument vector of the view command.
  std::function<void(const std::vector<std::string>&)> view;
};
Engine& engine();

}  // namespace Tpwork
