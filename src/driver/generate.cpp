/*
 * Starts the installer-text generators when their options ask for them, handing each a writer that
 * sends its text to the output target.
 */
#include "driver/generate.hpp"

#include <vector>

#include "installer/generators/automate.hpp"
#include "installer/generators/kit.hpp"
#include "installer/values/tppe.hpp"

namespace Main {

namespace {

struct game_minimum {
  const char* game;
  int32_t minimum;
};
constexpr game_minimum default_minimums[] = {
    {"BG2", 62169},   {"TOB", 74107},   {"BG1", 22186},  {"TOTSC", 24124}, {"IWD1", 34502},
    {"HOW", 34502},   {"TOTLM", 34502}, {"PST", 106497}, {"IWD2", 41422},
};

// The writer holds a reference to out, so it must not outlive it.
Automate::writer writer_of(Theout& out) {
  return [&out](const std::string& text) { output_theout(out, text); };
}

}  // namespace

int32_t default_automate_min(Load::game& g) {
  // The first name that fits ends the search, so the table's order decides: a game that passes the
  // BG2 test gets 62169 and TOB is never tried.
  for (const auto& [game, minimum] : default_minimums)
    if (Tppe::is_true(Tppe::eval_pe("", g, Tp::mk_pe(Tp::Pe::GAME_IS{game, true})))) return minimum;
  return 0;
}

void automate(const Options& o, Theout& out, Load::game& g) {
  if (o.automate.empty() && !o.automate_file) return;
  // A minimum given on the command line wins even when it is 0, because the option's presence is
  // tested and not its value.
  const int32_t minimum = o.automate_min ? *o.automate_min : default_automate_min(g);
  const Automate::writer w = writer_of(out);
  if (!o.automate.empty())
    Automate::automate(g, std::vector<std::string>(o.automate.begin(), o.automate.end()), minimum, w);
  if (o.automate_file) Automate::process(*o.automate_file, g, minimum, w);
}

void extract_kits(const Options& o, Theout& out, Load::game& g) {
  if (o.extract_kits >= 1) Kit::extract(g, writer_of(out), out.folder, o.extract_kits);
}

}  // namespace Main
