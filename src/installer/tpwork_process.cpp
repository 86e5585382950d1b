/*
 * Walks a copied log list and settles the components that were uninstalled for a while: for each
 * one it loads the script, sets up translations, variables and the recorded language, then has the
 * reinstaller's callbacks check and install it. Settled entries go to the collected list and the
 * global log, the rest are returned. A failure is confined to its own entry, and the walk goes on.
 */
#include "installer/tpwork_process.hpp"

#include "core/arch.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "dialogue/dcompile.hpp"
#include "installer/state/tpstate.hpp"
#include "installer/tpuninstall.hpp"
#include "installer/tpwork.hpp"
#include "installer/values/tphelp_engine.hpp"
#include "tplang/parsewrappers.hpp"

namespace Tpwork {

namespace {

std::string prompt(Load::game& g, int32_t n) {
  return Dc::single_string_of_tlk_string_safe(g, Dc::Trans_String{n});
}

void set_name_vars(const Tp::tp_file& tp) {
  Var::set_string("TP2_FILE_NAME", tp.tp_filename);
  Var::set_string("TP2_BASE_NAME", tp2_base_name(tp.tp_filename));
}

// Step 5: the recorded language and its translations; none when it
// cannot be had.
void choose_language(Load::game& g, const Tp::tp_file& tp, int32_t l, reinstaller& r) {
  try {
    // The index was recorded in the log and need not fit the script's language list, so a bad one
    // takes the same way out as a translation file that fails.
    if (l < 0 || static_cast<size_t>(l) >= tp.languages.size()) throw Not_found();
    const Tp::tp_lang& lang = tp.languages[static_cast<size_t>(l)];
    r.set_language(&lang, l);
    for (const auto& f : lang.lang_tra_files)
      Parsewrappers::handle_tra_filename(Arch::backslash_to_slash(Tpstate::decompile_var(f)));
    Util::log_and_print("%s [%s]\n", prompt(g, -1012), lang.lang_name);
    Var::set_string("LANGUAGE", lang.lang_dir_name);
    set_name_vars(tp);
  } catch (const Exn&) {
    // The language may already have been handed over when a translation file fails, so it is taken
    // back; the entry still goes on to its checks.
    r.set_language(nullptr, 0);
  }
}

}  // namespace

std::vector<Tp::log_entry> process(std::vector<Tp::log_entry> log, reinstaller& r,
                                   std::vector<Tp::log_entry>& collected) {
  Load::game& g = *r.game;
  std::vector<Tp::log_entry> out;
  out.reserve(log.size());
  for (auto& e : log) {
    if (e.status != Tp::log_status::Temporarily_Uninstalled) {
      out.push_back(std::move(e));
      continue;
    }
    const std::string comment = Tpstate::str_of_str_opt(e.comment);
    // Tells the handler whether the translations were pushed, so that a failure to load the script
    // does not pop a level that was never added.
    bool pushed = false;
    try {
      Util::log_and_print("\n%s%s%s %d %s\n", prompt(g, -1010), e.path, prompt(g, -1011), e.component, comment);
      const Tp::tp_file tp = Parsewrappers::cached_tp2_filename(Tpuninstall::find_best_file({e.path}));
      for (const auto& f : tp.flags)
        if (const auto* a = std::get_if<Tp::Flag::ALLOW_MISSING>(&f))
          for (const auto& n : a->names) Load::settings.allowed_missing.push_back(n);
      Dc::clear_state();
      Dc::push_trans();
      pushed = true;
      Tphelp::init_default_strings();
      Var::set_string("TP2_AUTHOR", tp.author);
      set_name_vars(tp);
      choose_language(g, tp, e.language, r);
      const Tp::tp_mod& m = Tpstate::get_nth_module(tp, e.component, true);
      const std::string name = Dc::single_string_of_tlk_string_safe(g, m.mod_name);
      // A copy, because the handler below still needs e with its path and comment if a later step
      // raises.
      Tp::log_entry now = e;
      // Logged as installed only when the installer says so.
      if (r.checks(tp, m, e.component, comment) && r.install(tp, m, e.component, name)) {
        now.status = Tp::log_status::Installed;
      } else {
        Tpuninstall::temp_to_perm_uninstalled(tp.tp_filename, e.component, Parsewrappers::cached_tp2_filename, g);
        now.status = Tp::log_status::Permanently_Uninstalled;
      }
      collected.push_back(now);
      // Each settled entry goes before the earlier ones: settling A and then B leaves B, A at the
      // front here but A, B in collected.
      Tp::the_log.insert(Tp::the_log.begin(), std::move(now));
      Dc::clear_state();
      Dc::pop_trans();
    } catch (const Exn& x) {
      Util::set_errors(__FILE__, __LINE__);
      Util::log_and_print("ERROR Re-Installing [%s] component %d %s\nTry to re-install it manually.\n%s\n", e.path,
                          e.component, comment, Util::printexc_to_string(x));
      Util::state.exit_code = 1;
      if (pushed) Dc::pop_trans();
      e.status = Tp::log_status::Permanently_Uninstalled;
      out.push_back(std::move(e));
    }
  }
  return out;
}

}  // namespace Tpwork
