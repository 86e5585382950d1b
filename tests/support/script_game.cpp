/*
 * Sets up an in-memory game as the current one and runs script text through the parser, the BCS
 * writer and the printer against it. The constructor parks the previous game in saved_ and the
 * destructor puts it back, so nested objects must be destroyed in reverse order of creation.
 * Parsing and printing go through capture(), which leaves their console output in printed_; save()
 * does not touch it.
 */
#include "script_game.hpp"

#include "console_capture.hpp"
#include "file_helpers.hpp"

#include "gamedata/formats.hpp"
#include "gamedata/key.hpp"
#include "script/bcs_print.hpp"
#include "script/ids.hpp"
#include "script/script_files.hpp"

namespace Fixture {

namespace {
const char* style_dir(Load::script_style s) {
  switch (s) {
    case Load::script_style::IWD2: return "iwd2";
    case Load::script_style::PST: return "pst";
    default: return "common";
  }
}

// Stores the output on both paths, so printed() also holds the reports of a call that threw, and
// the capture is ended before the exception travels on.
template <typename F>
auto capture(std::string& into, F&& f) {
  Fixture::capture_stdout();
  try {
    auto r = f();
    into = Fixture::captured_stdout();
    return r;
  } catch (...) {
    into = Fixture::captured_stdout();
    throw;
  }
}
}  // namespace

std::string ids_fixture_dir(const std::string& sub) { return std::string(LURMO_FIXTURES) + "/ids/" + sub; }

Script_game::Script_game(Load::script_style style, std::vector<std::string> ids_dirs)
    : saved_(std::move(Load::state.current_game)) {
  auto g = std::make_unique<Load::game>();
  g->key = Key::null_key();
  if (ids_dirs.empty()) ids_dirs = {ids_fixture_dir(style_dir(style)), ids_fixture_dir("common")};
  g->ids_paths = ids_dirs;
  // The IDS cache is kept per game folder: one name per set of tables and style.
  std::string path = "script-game";
  // Joining the folders and the style number into game_path keeps two games with different tables
  // from sharing cached symbols.
  for (const auto& d : ids_dirs) path += ":" + d;
  g->game_path = path + "#" + std::to_string(static_cast<int>(style));
  g->script_style = style;
  // An entry's position is its string reference, so "Hello" is number 1.
  for (const char* t : {"zero", "Hello", "two"}) {
    Tlk::tlk_entry e;
    e.flags = 1;
    e.text = t;
    g->dialog.push_back(e);
  }
  // Runs after the entries are in place, since it is given the filled game.
  Load::create_dialog_search(*g);
  // Taken before the move: ownership passes to Load::state, and game_ stays a plain pointer that
  // is valid while this game is the current one.
  game_ = g.get();
  Load::state.current_game = std::move(g);
}

Script_game::~Script_game() { Load::state.current_game = std::move(saved_); }

Bcs::bcs_script Script_game::compile(const std::string& baf, const std::string& name) {
  return capture(printed_, [&] { return Parsewrappers::handle_script_buffer(name, baf); });
}

Bcs::bcs_script Script_game::read(const std::string& bcs, const std::string& name) {
  return capture(printed_, [&] { return Parsewrappers::handle_script_buffer(name, bcs); });
}

std::string Script_game::save(const Bcs::bcs_script& s) {
  std::string out;
  Bcs::save_bcs(game(), out, s);
  return out;
}

std::string Script_game::print(const Bcs::bcs_script& s, bool comments) {
  return capture(printed_, [&] {
    std::string out;
    Bcs::print_options o;
    o.comments = comments;
    Bcs::print_script_text(game(), out, o, s);
    return out;
  });
}

void archive_common_ids(Game_spec& g) {
  for (const char* t : {"ACTION", "TRIGGER", "OBJECT", "EA", "GENERAL", "RACE", "CLASS", "SPECIFIC", "GENDER", "ALIGN"})
    g.archives[0].files.push_back(
        {t, Formats::Type::ids, read_file(ids_fixture_dir("common") + "/" + t + ".IDS"), 0});
}

}  // namespace Fixture
