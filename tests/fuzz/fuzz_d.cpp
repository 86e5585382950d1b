// The D compiler on arbitrary text, over a game with two dialogues: the
// parse fails cleanly or gives actions, the phases fail cleanly or give
// dialogues, and every dialogue they give can be written.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/context.hpp"
#include "core/exn.hpp"
#include "dialogue/dcompile.hpp"
#include "dialogue/dparser_support.hpp"
#include "fuzz_support.hpp"
#include "gamedata/load.hpp"
#include "support/dlg_builder.hpp"

namespace {

// Temporary folder for the two dialogue files of the test game. The destructor unlinks just these
// two names, because rmdir removes only an empty folder: a further file written here needs its
// name added there.
struct Scratch {
  std::string dir;
  Scratch() {
    char tmpl[] = "/tmp/lurmo-fuzz-d-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    dir = tmpl;
  }
  ~Scratch() {
    for (const char* f : {"/A.DLG", "/B.DLG"}) ::unlink((dir + f).c_str());
    ::rmdir(dir.c_str());
  }
};

// Builds the game on the first call and hands the same object to later runs. s is declared before
// g because g's initialiser writes into its folder; statics are destroyed in reverse order, so the
// folder goes last.
Load::game& game() {
  static Scratch s;
  static Load::game g = [] {
    Load::game x;
    x.override_paths = {s.dir};
    // Two strings, so #0 and #1 in the seeds name existing entries.
    x.dialog = {{1, "", 0, 0, "zero"}, {1, "", 0, 0, "one"}};
    Load::create_dialog_search(x);
    Fixture::Dlg_spec d;
    Fixture::Dlg_spec::State st;
    Fixture::Dlg_spec::Trans t;
    t.trigger = "True()";
    t.flags = 2 | 8;
    st.trans = {t, Fixture::Dlg_spec::Trans{}, t};
    st.trigger = "See(Player1)";
    // Both files get states 0 to 2, so EXTERN b 2 in a seed names a state that exists.
    d.states = {st, st, st};
    for (const char* n : {"/A.DLG", "/B.DLG"}) {
      std::FILE* f = std::fopen((s.dir + n).c_str(), "wb");
      const std::string b = Fixture::build_dlg(d);
      FUZZ_CHECK(f && std::fwrite(b.data(), 1, b.size(), f) == b.size());
      std::fclose(f);
    }
    return x;
  }();
  return g;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init({
      "BEGIN c IF ~~ s SAY ~x~ = ~y~ IF ~~ GOTO s END",
      "APPEND a IF ~~ n SAY #1 COPY_TRANS a 0 IF ~~ EXTERN b 2 END END EXTEND_TOP b 1 #1 IF ~~ EXIT END",
      "CHAIN IF ~T~ THEN a e ~l~ == b IF ~c~ ~m~ BRANCH ~q~ BEGIN == a ~n~ END EXIT",
      "I_C_T4 a 1 V == b ~one~ == a ~two~ END INTERJECT b 0 W == a ~x~ END b 1",
      "ALTER_TRANS a BEGIN 0 END BEGIN 1 END BEGIN ~EPILOGUE~ ~EXTERN b 1~ REPLY ~#1~ END",
      "REPLACE a IF ~~ 1 SAY ~r~ COPY_TRANS_LATE b 0 END END APPEND_EARLY b IF ~~ e SAY #0 IF ~~ EXIT END END",
      "A_T_T a 0 ~X()~ DO 0 R_S_T b 1 ~Y()~ SET_WEIGHT a 2 #3 R_A_T_P_R ~.~ ~a~ ~b~",
  });
  // Not reached when seeds are written: fuzz_init ends the program first, before a folder is made.
  game();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Load::game& g = game();
  Dc::reset();
  Dc::clear_state();
  // Starts at the size of the game's string table, 2 here, just past its last entry.
  Dc::state.next_index = static_cast<Tlk::strref>(g.dialog.size());
  std::vector<Dc::d_action> actions;
  try {
    actions = Util::parse_file(false, Util::Source{Util::Named_text{"fuzz.d", text}}, "parsing .d files",
                               [](Util::lexbuf& b) { return Dparser::parse_d_file(b); });
  } catch (const Exn&) {
    return 0;
  }
  std::vector<std::pair<std::string, Dc::d_action>> list;
  for (auto& a : actions) list.emplace_back("fuzz.d", std::move(a));
  try {
    Dc::dc(g, list);
  } catch (const Exn&) {
    Dc::clear_state();
    return 0;
  }
  // Everything is resolved once the phases are through.
  for (auto& e : Dc::compiler.dialogues.entries()) {
    try {
      Dlg::save_dlg(e.d);
    } catch (const Exn& x) {
      std::fprintf(stderr, "%s\n", x.describe().c_str());
      // A negated string literal is false, so this check fails whenever it is reached and prints
      // its text: an exception from save_dlg counts as a crash, unlike one from the parser or the
      // phases.
      FUZZ_CHECK(!"a compiled dialogue cannot be written");
    }
  }
  Dc::clear_state();
  return 0;
}
