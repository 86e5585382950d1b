// The BCS reader on arbitrary text: it either fails with an exception or
// gives a script whose BCS text, written and read again, is written the
// same, in every object layout.
#include <cstdint>
#include <memory>
#include <string>

#include "core/exn.hpp"
#include "fuzz_support.hpp"
#include "gamedata/key.hpp"
#include "gamedata/load.hpp"
#include "script/bcs.hpp"
#include "script/script_files.hpp"

namespace {

const std::string ob12 = "OB\n0 0 0 0 0 0 0 1 12 0 0 0 \"\"OB\n";
const std::string ob13 = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"x\" 1 2 OB\n";
const std::string ob14 = "OB\n2 1 1 0 0 0 0 0 0 0 0 0 0 0 [1.2.3.4] \"\"OB\n";

Load::game& game() {
  static Load::game g = [] {
    Load::game x;
    x.key = Key::null_key();
    x.game_path = "fuzz";
    return x;
  }();
  return g;
}

// Strings are written between double quotes without escaping, so one that
// holds a double quote (read between tildes) cannot be read back.
bool writable(const Bcs::bcs_script& s) {
  auto ok = [](const std::string& t) { return t.find('"') == std::string::npos; };
  for (const auto& cr : s) {
    for (const auto& t : cr.triggers)
      if (!ok(t.s1) || !ok(t.s2) || !ok(t.obj.name)) return false;
    for (const auto& r : cr.responses)
      for (const auto& a : r.actions)
        if (!ok(a.s1) || !ok(a.s2) || !ok(a.o1.name) || !ok(a.o2.name) || !ok(a.o3.name)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init({"SC\nSC\n",
             "SC\nCR\nCO\nTR\n16412 0 1 0 0 \"a\" \"b\" " + ob12 + "TR\nTR\n16399 1 0 0 0 [5,7] \"\" \"\" " + ob14 +
                 "TR\nCO\nRS\nRE\n100AC\n3" + ob12 + ob13 + ob14 + "1 2 3 4 5\"x\" \"y\" AC\nAC\n0" + ob12 + ob12 +
                 ob12 + "0 0 0 0\nAC\nRE\nRS\nCR\nSC\n",
             "SC\nCR\nCO\n/* c */ CO\nRS\nRE\n5~~~~~x~~~~~RE\nRS\nCR\nSC\n"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bcs::bcs_script s;
  try {
    s = Parsewrappers::handle_script_buffer("fuzz.bcs", std::string(reinterpret_cast<const char*>(data), size));
  } catch (const Exn&) {
    return 0;
  }
  if (!writable(s)) return 0;
  for (Load::script_style style : {Load::script_style::BG2, Load::script_style::IWD1, Load::script_style::IWD2,
                                   Load::script_style::PST}) {
    game().script_style = style;
    std::string once;
    Bcs::save_bcs(game(), once, s);
    Bcs::bcs_script back = Parsewrappers::handle_script_buffer("fuzz.bcs", once);
    std::string twice;
    Bcs::save_bcs(game(), twice, back);
    FUZZ_CHECK(once == twice);
  }
  return 0;
}
