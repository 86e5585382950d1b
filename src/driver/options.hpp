// The command-line vocabulary of the program: the values every option
// fills, the option table handed to Myarg::parse, the usage header, and the
// handler of arguments that are not options (sorted by file extension, or
// read as dialogue state numbers).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/myarg.hpp"
#include "gamedata/load.hpp"
#include "gamedata/tlk.hpp"
#include "tplang/tp.hpp"

namespace Main {

struct Theout;

// Settings kept here until their owning modules (installer state, dialogue
// printer, auto-update) take them over unchanged.
struct Tpstate_flags {
  bool safe_exit = false;     // --safe-exit
  bool clear_memory = false;  // --clear-memory
};
struct Dlg_flags {
  bool from_comments = true;  // cleared by --nofrom
  bool comments = true;       // cleared by --nocom
  bool text = false;          // --text
  bool transref = false;      // --transref
  // The dialogue state filter: bare numbers and ranges on the command line.
  std::unordered_set<int> states;
  bool state_filter = false;
};
struct Autoupdate_flags {
  bool selfupdate_msg = true;  // cleared by --noselfupdatemsg
};

// Every value the options and the anonymous arguments fill. Lists marked
// "newest first" hold the latest occurrence at the front.
struct Options {
  // General input
  bool nogame = false;
  std::vector<std::string> tlkmerge;  // command-line order
  std::string process_script;         // "" when not given
  std::optional<std::string> list_languages;
  std::optional<std::pair<std::string, int>> list_components;
  bool save_components_name = false;
  std::deque<std::string> change_log;  // newest first
  bool noautoupdate = false;
  bool update_all = false;
  int args_counter = 0;  // next argv[N] of --args
  Load::script_style script_style = Load::script_style::NONE;

  // General output
  std::optional<std::string> tlkout;
  std::optional<std::string> ftlkout;

  // D options
  bool testtrans = false;
  bool d_header = true;  // cleared by --noheader
  bool full_from = false;
  bool transitive = false;
  bool toplevel = false;
  std::optional<std::string> traify, traify_old_tra, trbify, untraify_d, untraify_tra, forceify;
  int traify_num = 0;  // --traify#
  bool traify_comment = false;
  int extract_kits = 0;
  bool trans = false;

  // TLK string options
  bool traify_tlk = false;
  std::deque<std::string> make_tlk;  // newest first
  std::deque<Tlk::strref> string;    // newest first
  std::deque<std::string> strfind;   // newest first
  std::deque<std::string> strapp;    // newest first

  // BIFF options
  bool exit = false;
  bool no_exit_pause = false;
  bool list_biffs = false;
  bool list_files = false;
  std::deque<std::string> biff;       // upper-cased, newest first
  std::deque<std::string> biff_type;  // newest first
  std::deque<std::string> biff_str;   // newest first
  int biff_value = 0;
  int biff_value_at = 0;
  std::deque<std::string> biff_get;  // newest first
  std::optional<std::string> make_biff;
  std::optional<std::string> remove_biff;

  // ARE/ITM/SPL/CRE options
  std::deque<std::string> automate;  // newest first
  std::optional<std::string> automate_file;
  std::optional<Tlk::strref> automate_min;

  // Comparison options
  std::optional<std::string> cmp_from, cmp_to, dcmp_from, dcmp_to, tcmp_from, tcmp_to, bcmp_from, bcmp_to,
      rcmp_from, rcmp_to, textcmp_from, textcmp_to, bcmp_orig, bcmp_patch, tlkcmp_from, tlkcmp_to;
  bool tlkcmp_use_strings = false;
  std::optional<Tlk::strref> min, max;  // a range of talk-table references

  // Anonymous arguments, by extension.
  std::deque<std::pair<std::string, std::string>> dlg;  // (BASE, "DLG"), newest first
  std::deque<std::string> d;                             // newest first
  std::vector<std::string> bcs, baf, tp2, tra;           // command-line order
  std::deque<std::string> eff;  // EFF/ITM/SPL arguments appended, --list-eff prepended

  Tp::installer_settings installer;
  Tpstate_flags tpstate;
  Dlg_flags dlg_flags;
  Autoupdate_flags autoupdate;
};

// The largest number of states one range on the command line may add.
inline constexpr int64_t max_state_range = 65536;

// "\t\tLurmo (version ...)" with the usage line and the first group title.
std::string usage_header();

// The option table, in usage order. Handlers write into opt and out, which
// must outlive the table.
Myarg::table option_table(Options& opt, Theout& out);

// The handler of arguments that are not options. An argument that no rule
// accepts prints "Unknown argument" and the usage text and ends the run
// with exit code 4 (throws Exit_now).
void handle_arg(Options& opt, const Myarg::table& tbl, const std::string& arg);

// The scripting style named on the command line (BG, BG1, BG2, IWD, IWD1,
// IWD2, PST in any case); sets the talk-table flag style. Any other name is
// reported as a parse error, which ends the run.
Load::script_style parse_script_style(const std::string& name);
// "BG1", ..., "NONE (ERROR!!!)".
std::string script_style_name(Load::script_style s);

// Ends the run at once with this exit code: no timings, no exit commands,
// no pause.
struct Exit_now {
  int status;
};

}  // namespace Main
