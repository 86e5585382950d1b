/*
 * Turns command-line words into the fields of Options and into a few settings of other modules.
 * option_table pairs option names with a handler and a help text; arguments that are not options
 * go to handle_arg, which reads them as dialogue state numbers or sorts them by extension.
 * Handlers take effect as they are called, so a repeated option overwrites its value or adds to a
 * list, and the range check behind --min and --max sees just what was given so far. Numbers and
 * ranges that cannot be accepted raise Myarg::Bad. The handlers hold references to one Options
 * object, which is the state they share.
 */
#include "driver/options.hpp"

#include <fmt/printf.h>

#include <cctype>
#include <climits>

#include "core/arch.hpp"
#include "core/case_ins.hpp"
#include "core/context.hpp"
#include "core/files.hpp"
#include "core/modder.hpp"
#include "core/names.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "core/version.hpp"
#include "driver/theout.hpp"
#include "gamedata/formats.hpp"
#include "gamedata/tlk.hpp"

namespace Main {

using Myarg::option_spec;

// The text has to be printed directly before the table: it closes with the heading of the first
// group, and option_table starts with that group's rows without repeating the heading.
std::string usage_header() {
  return fmt::sprintf(
      "\t\tLurmo (version %s: \"%s\")\n\nusage: Lurmo [options] BAF,BCS,D,DLG,TRA,TP,TP2-files\n\nGeneral Input "
      "Options:\n",
      Version::version, Version::caption);
}

// Matches the folded name against a fixed list, so bg2 and BG2 are the same. BG without a number
// means BG2, and IWD without one means IWD1. The call also changes Tlk::settings, so it is made
// for its effect as well as its result; an unknown name leaves that setting as it was.
Load::script_style parse_script_style(const std::string& name) {
  const std::string u = Case_ins::fold(name);
  using S = Load::script_style;
  // No initial value: the named branches set it, and the last branch has to leave by an exception.
  // If parse_error could return, the lines below would read a style that was never set.
  S s;
  if (u == "BG" || u == "BG2")
    s = S::BG2;
  else if (u == "BG1")
    s = S::BG1;
  else if (u == "IWD" || u == "IWD1")
    s = S::IWD1;
  else if (u == "IWD2")
    s = S::IWD2;
  else if (u == "PST")
    s = S::PST;
  else {
    // Reported like an error in a source, pointing at the word given.
    auto buf = Util::lex_init_from_string("--script-style", name);
    // No lexer has moved through this buffer, so the whole word is marked as already read by hand
    // before str_adj works out the position for the report.
    buf->curr_pos = buf->size();
    try {
      Util::str_adj(*buf);
      Util::parse_error("unknown SCRIPT_STYLE");
    } catch (...) {
      // The context belongs to the buffer made up for this one word. It is dropped before the
      // error travels on, so that later messages are not placed inside --script-style.
      Util::pop_context();
      throw;
    }
  }
  // Assigned for all styles, not just for BG2: in --script-style BG2 --script-style IWD2 the
  // second option has to switch off what the first one switched on.
  Tlk::settings.text_flags_bg2 = s == S::BG2;
  return s;
}

// Not an exact inverse of parse_script_style: a user who typed BG or IWD gets BG2 or IWD1 back.
std::string script_style_name(Load::script_style s) {
  switch (s) {
    case Load::script_style::BG1: return "BG1";
    case Load::script_style::BG2: return "BG2";
    case Load::script_style::IWD1: return "IWD1";
    case Load::script_style::IWD2: return "IWD2";
    case Load::script_style::PST: return "PST";
    // Shares the error text below with any value outside the enumeration. Since the switch has no
    // default label, a compiler that checks switches can point out a style added later and left
    // out here.
    case Load::script_style::NONE: break;
  }
  return "NONE (ERROR!!!)";
}

namespace {

// A --min/--max range longer than any talk table can be is a mistake, not a
// request for millions of lines.
void check_range(const Options& o) {
  // Widened to 64 bits before the subtraction: --min -2147483648 with --max 2147483647 is a range
  // of 4294967296 numbers, which an int cannot hold. A missing --min counts as 0.
  const int64_t lo = o.min.value_or(0);
  // Without --max the range ends at the table's last index, -1 or more.
  const int64_t shortest = o.max ? int64_t(*o.max) - lo + 1 : -lo;
  // Without --max the length is a lower bound: --min -10 and a table ending at -1 give 10 numbers,
  // and a --min of 0 or more gives 0 or less and passes. A reversed range passes as well, since
  // --min 9 --max 3 gives -5; this check is about length alone.
  if (shortest <= Formats::max_tlk_entries) return;
  const std::string hi = o.max ? std::to_string(*o.max) : "the end of the table";
  throw Myarg::Bad(
      fmt::sprintf("range %d to %s is too long (at most %d numbers)", lo, hi, Formats::max_tlk_entries));
}

// A decimal number as scanf's "%d" reads it: blanks, a sign, digits. Moves
// pos past it. Nothing when there are no digits; Bad when it does not fit.
std::optional<int> scan_int(const std::string& s, size_t& pos, const std::string& arg) {
  // Scanning works on a local index, and pos is written in the last step, so a caller's position
  // stays put when there are no digits or the number is refused.
  size_t i = pos;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool neg = false;
  // At most one sign is taken. In --5 the character after the first minus is not a digit, so the
  // result is nothing, not 5 or -5.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
  // Tested after each digit, so the value stays at 2147483648 or less before the next
  // multiplication and a long row of digits cannot overflow the 64 bits. The bound is one above
  // INT_MAX because the sign is applied later and -2147483648 is a valid int.
  int64_t v = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > int64_t(INT_MAX) + 1) throw Myarg::Bad(fmt::sprintf("state number in [%s] is out of range", arg));
  }
  if (neg) v = -v;
  // Settles the one value the loop lets through for both signs: 2147483648 is refused here, while
  // -2147483648 equals INT_MIN and passes.
  if (v > INT_MAX || v < INT_MIN) throw Myarg::Bad(fmt::sprintf("state number in [%s] is out of range", arg));
  pos = i;
  return static_cast<int>(v);
}

// "%d-%d", else "%d"; text after the last number is ignored.
bool read_states(Dlg_flags& f, const std::string& arg) {
  // The result tells handle_arg whether the argument was used up, not whether a state was added.
  // False sends the argument on to the extension rules. For example, 4 adds state 4, and 4-6 adds
  // 4, 5 and 6.
  size_t pos = 0;
  auto a = scan_int(arg, pos, arg);
  if (!a) return false;
  // The dash has to follow the first number directly, but scan_int accepts blanks and a sign after
  // it. So -5--2 runs from -5 to -2, while "3 -7" given as one argument is just state 3.
  if (pos < arg.size() && arg[pos] == '-') {
    size_t p2 = pos + 1;
    // When no number follows the dash, as in 12- or 12-x, control falls through to the
    // single-number case and adds state 12.
    if (auto b = scan_int(arg, p2, arg)) {
      // A range that runs downwards, such as 9-3, counts as used up but adds no state and does not
      // switch the filter on.
      if (*a > *b) return true;
      // Counted in 64 bits and compared before the first insert, so a refused range leaves the set
      // unchanged. 0-65535 has 65536 states and is just allowed; 0-65536 is refused.
      const int64_t n = int64_t(*b) - int64_t(*a) + 1;
      if (n > max_state_range)
        throw Myarg::Bad(fmt::sprintf("state range %d-%d is too large (at most %d states)", *a, *b, max_state_range));
      // The counter is wider than the states themselves: with an upper end of INT_MAX an int would
      // overflow on the last increment. Overlapping ranges merge because the states form a set.
      for (int64_t i = *a; i <= *b; ++i) f.states.insert(static_cast<int>(i));
      f.state_filter = true;
      return true;
    }
  }
  f.states.insert(*a);
  f.state_filter = true;
  return true;
}

}  // namespace

// The extension is compared in folded form, but the lists receive the argument as typed, so file
// names keep their case. DLG is the exception: it stores the folded base name with the fixed
// extension.
void handle_arg(Options& opt, const Myarg::table& tbl, const std::string& arg) {
  const auto [base, ext] = Names::split(Case_ins::fold(arg));
  // Numbers are tried before the extension rules, and just for arguments without an extension, so
  // 10.d remains a D file. An extensionless word that begins with a digit, such as 12abc, is taken
  // as state 12.
  if (ext.empty() && read_states(opt.dlg_flags, arg)) return;
  // The side a name is added to is part of the contract: D and DLG names go to the front, the
  // other lists grow at the back. A TLK file is not stored in Options at all but handed to Load at
  // once, just as --tlkin does.
  if (ext == "BAF")
    opt.baf.push_back(arg);
  else if (ext == "BCS" || ext == "BS")
    opt.bcs.push_back(arg);
  else if (ext == "D")
    opt.d.push_front(arg);
  else if (ext == "DLG")
    opt.dlg.emplace_front(base, "DLG");
  else if (ext == "EFF" || ext == "ITM" || ext == "SPL")
    opt.eff.push_back(arg);
  else if (ext == "TLK")
    Load::set_dialog_tlk_path(arg);
  else if (ext == "TP" || ext == "TP2")
    opt.tp2.push_back(arg);
  else if (ext == "TRA" || ext == "TRB")
    opt.tra.push_back(arg);
  else {
    // Reached by an extension outside the list above and by an extensionless word that does not
    // start with a number. The table is passed to handle_arg for this one purpose, printing the
    // usage text.
    Util::log_and_print("Unknown argument: [%s]\n\n", arg);
    Myarg::usage(tbl, usage_header());
    throw Exit_now{4};
  }
}

// Handlers needed by several rows are defined once, so that the plain, -rest and -list forms of an
// option behave alike. The two handlers of --list-components depend on their order: the first
// makes the pair with language 0, and the second writes the language into it, which would access
// an empty optional if it ran first.
Myarg::table option_table(Options& o, Theout& out) {
  using S = option_spec;
  auto str = [](auto f) { return S::String(std::move(f)); };
  auto int_ = [](auto f) { return S::Int(std::move(f)); };
  // Adds at the front, so handling 1, 2, 3 in turn leaves 3, 2, 1 ahead of any earlier numbers,
  // and whoever reads the list has to expect the newest first. No row of the table switches
  // forced_mode off again.
  auto force_in = [&o](int n) {
    o.installer.force_install_list.insert(o.installer.force_install_list.begin(), n);
    o.installer.forced_mode = true;
  };
  // Mirrors force_in for the other list. Both set the same forced_mode flag, so the flag does not
  // tell which of the two lists was filled.
  auto force_un = [&o](int n) {
    o.installer.force_uninstall_list.insert(o.installer.force_uninstall_list.begin(), n);
    o.installer.forced_mode = true;
  };
  auto change_log = [&o](const std::string& x) { o.change_log.push_front(x); };
  // The counter lives in Options because this lambda is copied into three rows; a counter of its
  // own would restart at 0 in each of them. With the shared one, --args a followed by --args-list
  // b c fills argv[0], argv[1] and argv[2].
  auto args = [&o](const std::string& x) { Var::set_string(fmt::sprintf("argv[%d]", o.args_counter++), x); };
  auto biff_get = [&o](const std::string& x) { o.biff_get.push_front(x); };
  // Keeps a reference to the field it is given, so it has to be called with a member of o, not
  // with a temporary. The last occurrence wins, and an option that was not given stays distinct
  // from one given an empty string.
  auto opt_str = [](std::optional<std::string>& v) {
    return S::String([&v](const std::string& x) { v = x; });
  };

  // The order of rows is the order of the usage text, and several group headings hang on the help
  // text of the row before them: "D Options:" ends the text of --ftlkout, and "BIFF Options:" that
  // of --strapp. A row added after such a row lands in the next group, and removing the row loses
  // the heading. Later groups use Myarg::title rows instead.
  Myarg::table t = {
      // General Input Options (their title ends the usage header)
      {"--game", str([](const std::string& x) { Load::add_game_path(x); }), "X\tset main game directory to X"},
      {"--game-by-type", str([](const std::string& x) { Load::add_game_path(Arch::game_path_by_type(x)); }),
       "X\tset main game directory to the one where X is installed (BG,BG2,IWD,IWD2,PST)"},
      {"--nogame", S::Set(o.nogame), "\tdo not load any default game files"},
      {"--search", str([](const std::string& x) { Load::add_override_path(x); }),
       "X\tlook in X for input files (cumulative)"},
      {"--search-ids", str([](const std::string& x) { Load::add_ids_path(x); }),
       "X\tlook in X for input IDS files (cumulative)"},
      {"--tlkin", str([](const std::string& x) { Load::set_dialog_tlk_path(x); }), "X\tuse X as DIALOG.TLK"},
      {"--ftlkin", str([](const std::string& x) { Load::set_dialogf_tlk_path(x); }), "X\tuse X as DIALOGF.TLK"},
      {"--tlkmerge", str([&o](const std::string& x) { o.tlkmerge.push_back(x); }), "X\tmerge X into loaded DIALOG.TLK"},
      {"--yes", S::Set(o.installer.always_yes), "\tanswer all TP2 questions with 'Yes'"},
      {"--uninstall", S::Set(o.installer.always_uninstall), "\tanswer all TP2 questions with 'Uninstall'"},
      {"--reinstall", S::Set(o.installer.always_reinstall), "\treinstall all installed TP2 components"},
      {"--language", int_([&o](int x) { o.installer.forced_language = x; }), "X\tSet the language to X"},
      {"--force-install", int_(force_in), "\tX installs component X number (cumulative)"},
      {"--force-uninstall", int_(force_un), "\tX uninstalls component X number (cumulative)"},
      {"--force-install-rest", S::Rest(int_(force_in)), "\tX Y... installs component number X, Y... (cumulative)"},
      {"--force-install-list", S::List(int_(force_in)), "\tX Y... installs component number X, Y... (cumulative)"},
      {"--force-uninstall-rest", S::Rest(int_(force_un)),
       "\tX Y... uninstalls component number X, Y... (cumulative)"},
      {"--force-uninstall-list", S::List(int_(force_un)),
       "\tX Y... uninstalls component number X, Y... (cumulative)"},
      {"--quick-menu", int_([&o](int x) { o.installer.quick_menu_choice = x; }),
       "\tX installs the quick menu selection X"},
      {"--process-script", str([&o](const std::string& x) {
         // A batch implies --skip-at-view and --quick-log. They are set here, and no row clears
         // them, so the position of --process-script among the options does not matter for these
         // two flags.
         o.process_script = x;
         o.installer.skip_at_view = true;
         o.installer.quick_log = true;
       }),
       "\tX process installation script X"},
      {"--skip-at-view", S::Set(o.installer.skip_at_view), "\tkills AT_* ~VIEW this~"},
      {"--quick-log", S::Set(o.installer.quick_log), "\tDoesn't print the name of components in lurmo.log (much faster)"},
      {"--safe-exit", S::Set(o.tpstate.safe_exit),
       "\tPrints lurmo.log after starting the installation of every component"},
      {"--ask-every", S::Set(o.installer.ask_every), "\task about every TP2 component"},
      {"--list-languages", opt_str(o.list_languages), "\tX lists the languages in X"},
      {"--list-components",
       S::Tuple({str([&o](const std::string& x) { o.list_components = std::make_pair(x, 0); }),
                 int_([&o](int y) { o.list_components->second = y; })}),
       "\tX Y lists all components in X using language Y"},
      {"--save-components-name", S::Set(o.save_components_name), "\trewrites lurmo.log, printing every component name"},
      {"--change-log", str(change_log), "\tgenerates a changelog for the given resource (cumulative)"},
      {"--change-log-list", S::List(str(change_log)), "\tgenerates a changelog for the given resource (cumulative)"},
      {"--change-log-rest", S::Rest(str(change_log)), "\tgenerates a changelog for the given resource (cumulative)"},
      {"--noautoupdate", S::Set(o.noautoupdate), "\tdo not auto-update Lurmo setup files"},
      {"--noselfupdatemsg", S::Clear(o.autoupdate.selfupdate_msg), "\tdo not print any self-updating messages"},
      {"--update-all", S::Set(o.update_all), "\tauto-update all Lurmo setup files"},
      {"--args", str(args), "\tX X will be stored in the %argv[x]% variable (cumulative)"},
      {"--args-rest", S::Rest(str(args)), "\tX Y... X, Y... will be stored in the %argvx% variables (cumulative)"},
      {"--args-list", S::List(str(args)), "\tX Y... X, Y... will be stored in the %argvx% variables (cumulative)"},
      {"--print-backtrace", S::Unit([] {
         // Printing and recording are separate switches, and both are needed: the flag alone would
         // ask for traces that Exn was not told to record.
         Util::state.print_backtrace = true;
         Exn::record_traces(true);
       }),
       "\tprints the stack trace when reporting an exception (rarely of interest to end-users)"},
      {"--debug-internal", S::Set(Util::state.debug_mode),
       "\tenables random debugging information for the Lurmo source (rarely of interest to end-users)"},
      {"--debug-boiic", S::Set(o.installer.debug_boiic),
       "\tprints out which files have been changed by BUT_ONLY_IF_IT_CHANGES"},
      {"--debug-change", S::Set(o.installer.debug_change),
       "\tprints a warning if a file is being COPY_EXISTED without receiving a change."},
      {"--modder",
       S::List(S::TwoStrings([](const std::string& x, const std::string& y) { Modder::set_modder({{x, y, 10}}); })),
       "\tX Y... enables the MODDER mode and sets the MODDER option X to Y (cumulative)"},
      {"--clear-memory", S::Set(o.tpstate.clear_memory), "\tcalls CLEAR_MEMORY after every action evaluation."},
      {"--script-style", str([&o](const std::string& x) { o.script_style = parse_script_style(x); }),
       "X\tuse BCS/BAF style X (BG, PST, IWD1, IWD2)\n\nGeneral Output Options:\n"},

      // General Output Options
      // The folder is made now, so that the first overwrite does not fail on
      // a backup folder that does not exist.
      {"--backup", str([](const std::string& x) {
         Util::recursive_mkdir(x);
         // The outcome is judged by looking at the disk, which also catches a plain file that
         // already has this name. backup_dir is assigned last, so a refused folder leaves the
         // earlier setting in force.
         if (!Util::is_directory(x)) throw Myarg::Bad("cannot make the backup folder [" + x + "]");
         Util::backup.backup_dir = x;
       }),
       "X\tbackup files to directory X before overwriting"},
      {"--tlkout", opt_str(o.tlkout), "X\temit X as new DIALOG.TLK"},
      {"--ftlkout", opt_str(o.ftlkout), "X\temit X as new DIALOGF.TLK\n\nD Options:\n"},

      // D Options
      {"--transin", str([&o](const std::string& x) { o.tra.push_back(x); }), "X\tuse translation file X (cumulative)"},
      {"--testtrans", S::Set(o.testtrans), "\ttest all translations files"},
      {"--noheader", S::Clear(o.d_header), "\tdo not emit .D header comments"},
      {"--nofrom", S::Clear(o.dlg_flags.from_comments), "\tdo not emit .D \"// from:\" comments"},
      {"--full-from", S::Set(o.full_from), "\tGenerate complete \"// from:\" comments"},
      {"--nocom", S::Clear(o.dlg_flags.comments), "\tdo not emit ANY .D / .BAF comments"},
      {"--transitive", S::Set(o.transitive), "\tFollow EXTERN links when making D files"},
      {"--toplevel", S::Set(o.toplevel), "\tEmit top-level DLG states only"},
      {"--text", S::Set(o.dlg_flags.text), "\temit string text with refs in comments"},
      {"--out", str([&out](const std::string& x) { set_theout(out, false, x); }), "X\temit to file or directory X"},
      {"--append", str([&out](const std::string& x) { set_theout(out, true, x); }),
       "X\tappend to file or directory X"},
      {"--traify", opt_str(o.traify), "X\tconvert .D file X to use TRAs (use with --out)"},
      {"--traify-old-tra", opt_str(o.traify_old_tra), "X\tthe given .TRA file contains the initial strings to traify"},
      {"--traify#", int_([&o](int x) { o.traify_num = x; }), "X\tstart --traify .TRA file at @X"},
      {"--traify-comment", S::Set(o.traify_comment), "\toutput @1 /* ~Hello~ */ rather than @1 when traifying"},
      {"--trbify", opt_str(o.trbify), "X\tconvert .TRA file X to a TRB (use with --out)"},
      {"--untraify-d", opt_str(o.untraify_d), "X\tconvert .D file X to use hardcoded strings..."},
      {"--untraify-tra", opt_str(o.untraify_tra), "X\t...from TRA file X"},
      {"--extract-kits", int_([&o](int x) { o.extract_kits = x; }), "X\textract all kits starting with kit #X"},
      {"--forceify", opt_str(o.forceify), "X\tconvert .D file X to use forced strrefs (use with --dout)"},
      {"--transref", S::Set(o.dlg_flags.transref), "\temit string reference numbers in TRA files"},
      {"--trans", S::Set(o.trans), "\temit coupled .D and .TRA files\n\nTLK String Options:\n"},

      // TLK String Options
      {"--traify-tlk", S::Set(o.traify_tlk),
       "\temit a .TRA file for the given .TLK file (see --out, --min, --traify#)"},
      {"--make-tlk", str([&o](const std::string& x) { o.make_tlk.push_front(x); }),
       "X\tmake a .TLK file from .TRA file X (cumulative, see --tlkout)"},
      {"--string", int_([&o](int x) { o.string.push_front(x); }), "X\tdisplay string reference #X (cumulative)"},
      {"--strfind", str([&o](const std::string& x) { o.strfind.push_front(x); }),
       "X\tdisplay strings that contain X (cumulative, regexp allowed)"},
      {"--strapp", str([&o](const std::string& x) { o.strapp.push_front(x); }),
       "X\tappend string X to DIALOG.TLK (cumulative)\n\nBIFF Options:\n"},

      // BIFF Options
      {"--exit", S::Set(o.exit), "\tprint version number and exit"},
      {"--no-exit-pause", S::Set(o.no_exit_pause), "\tDon't ask to press enter to exit"},
      {"--list-biffs", S::Set(o.list_biffs), "\tenumerate all BIFF files in CHITIN.KEY"},
      {"--list-files", S::Set(o.list_files), "\tenumerate all resource files in CHITIN.KEY"},
      {"--biff", str([&o](const std::string& x) { o.biff.push_front(Case_ins::fold(x)); }),
       "X\tenumerate contents of BIFF file X (cumulative)"},
      {"--biff-type", str([&o](const std::string& x) { o.biff_type.push_front(x); }),
       "X\texamine all BIFF resources of extension X ... (cumulative)"},
      {"--biff-str", str([&o](const std::string& x) { o.biff_str.push_front(x); }),
       "X\t... and list those containing X (cumulative, regexp allowed)"},
      {"--biff-name", int_([](int x) { Load::settings.biff_name_offset = x; }),
       "X\tassume matching items have a strref name at offset X"},
      {"--biff-value", int_([&o](int x) { o.biff_value = x; }), "X\t... or list those containing value X ..."},
      {"--biff-value-at", int_([&o](int x) { o.biff_value_at = x; }), "X\t... at offset X"},
      {"--biff-get", str(biff_get), "X\textract resource X from game BIFFs (cumulative, regexp allowed)"},
      {"--biff-get-rest", S::Rest(str(biff_get)),
       "X, Y, ...\textract resources X, Y, ... from game BIFFs (regexp allowed)"},
      {"--biff-get-list", S::List(str(biff_get)),
       "X, Y, ...\textract resources X, Y, ... from game BIFFs (regexp allowed)"},
      {"--make-biff", opt_str(o.make_biff), "X\tmake data\\X.bif from all files in folder X, update CHITIN.KEY"},
      {"--remove-biff", opt_str(o.remove_biff),
       "X\tremove references to biff X and its resources, update CHITIN.KEY"},
      Myarg::title("\nARE/ITM/SPL/CRE Options:\n"),
      {"--automate", str([&o](const std::string& x) { o.automate.push_front(x); }),
       "X\tautomatically make a TP2 file for ARE/ITM/SPL/CRE/EFF/STO files in X"},
      {"--automate-file", opt_str(o.automate_file),
       "X\tautomatically make a TP2 snippet for ARE/ITM/SPL/CRE/EFF/STO file X"},
      {"--automate-min", int_([&o](int x) { o.automate_min = x; }),
       "X\tminimum strref # for --automate (default is SoA)"},
      {"--list-eff", str([&o](const std::string& x) { o.eff.push_front(x); }), "X\tlist effects in resource X"},
      Myarg::title("\nComparison Options:\n"),
      {"--cmp-from", opt_str(o.cmp_from), "X\temit WRITE_BYTEs to turn this file ..."},
      {"--cmp-to", opt_str(o.cmp_to), "X\t... into this one"},
      {"--dcmp-from", opt_str(o.dcmp_from), "X\temit REPLACEs to turn this DLG file ..."},
      {"--dcmp-to", opt_str(o.dcmp_to), "X\t... into this one"},
      {"--tcmp-from", opt_str(o.tcmp_from), "X\tcompare this TRA file (or directory of TRA files)..."},
      {"--tcmp-to", opt_str(o.tcmp_to), "X\t... with this one (or this directory)"},
      {"--bcmp-from", opt_str(o.bcmp_from), "X\temit APPLY_BCS_PATCH to turn this BCS file..."},
      {"--bcmp-to", opt_str(o.bcmp_to), "X\t... into this one"},
      {"--rcmp-from", opt_str(o.rcmp_from), "X\temit REPLACE_TEXTUALLY patches to turn this file..."},
      {"--rcmp-to", opt_str(o.rcmp_to), "X\t... into this one"},
      {"--textcmp-from", opt_str(o.textcmp_from), "X\temit APPLY_BCS_PATCH to turn this textual file..."},
      {"--textcmp-to", opt_str(o.textcmp_to), "X\t... into this one"},
      {"--bcmp-orig", opt_str(o.bcmp_orig), "X\toriginal file to apply ..."},
      {"--bcmp-patch", opt_str(o.bcmp_patch), "X\t... this patch to"},
      {"--tlkcmp-from", opt_str(o.tlkcmp_from), "X\temit STRING_SETs to convert this TLK file ..."},
      {"--tlkcmp-to", opt_str(o.tlkcmp_to), "X\t... into this one"},
      {"--tlkcmp-use-strings", S::Set(o.tlkcmp_use_strings), "\tmodifies --tlkcmp behavior"},
      {"--min", int_([&o](int x) { o.min = x; check_range(o); }), "X\tlower range for some commands (like --tlkcmp)"},
      {"--max", int_([&o](int x) { o.max = x; check_range(o); }), "X\tupper range for some commands (like --string)"},
      Myarg::title("\nLog Options:\n"),
      {"--log", str([](const std::string& x) { Util::init_log(Version::version, x); }),
       "X\tlog output and details to X"},
      {"--autolog", S::Unit([] { Util::init_log(Version::version, "LSETUP.DEBUG"); }),
       "\tlog output and details to LSETUP.DEBUG"},
      {"--logapp", S::Set(Util::state.append_log), "\tappend to log instead of overwriting"},
      {"--log-extern", S::Set(Util::state.log_extern), "\talso log output from commands invoked by Lurmo "},
      {"--debug-assign", S::Set(Var::state.debug_assign), "\tPrint out all values assigned to TP2 variables"},
      {"--debug-value", S::Set(o.installer.debug_value), "\tPrint out all value expressions"},
      {"--continue", S::Set(o.installer.continue_on_error), "\tcontinue despite TP2 action errors"},
      Myarg::title("\nHelp Options:\n"),
  };
  return t;
}

}  // namespace Main
