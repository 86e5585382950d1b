// The DLG reader on arbitrary bytes: it gives a dialogue (an unreadable one
// for a damaged file) and never crashes; a readable dialogue can be written
// and printed as D, and what is written reads back to bytes that are written
// the same way again.
#include <cstdint>
#include <string>

#include "core/exn.hpp"
#include "dialogue/dlg.hpp"
#include "fuzz_support.hpp"
#include "support/dlg_builder.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Fixture::Dlg_spec s;
  Fixture::Dlg_spec::State a;
  a.text = 1;
  a.trigger = "True()";
  Fixture::Dlg_spec::Trans t;
  t.flags = 1 | 2 | 4 | 16 | 64;
  t.reply = 2;
  t.journal = 1;
  t.trigger = "See(Player1)\r\n";
  t.action = "SetGlobal(\"x\",\"GLOBAL\",1)";
  t.target = "OTHER";
  t.target_state = 3;
  a.trans = {t, Fixture::Dlg_spec::Trans{}};
  s.states = {a, Fixture::Dlg_spec::State{}};
  Fixture::Dlg_spec shortened = s;
  shortened.short_header = true;
  fuzz_init({Fixture::build_dlg(s), Fixture::build_dlg(shortened), Fixture::build_dlg(Fixture::Dlg_spec{})});
  Dlg::settings.reprint_trigger = [](const std::string& x) { return x; };
  Dlg::settings.from = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Dlg::dialogue d = Dlg::load_dlg("fuzz.dlg", bytes);
  if (d.unreadable) {
    FUZZ_CHECK(d.states.empty());
    return 0;
  }
  const Tlk::tlk_table tlk = {{1, "", 0, 0, "one"}, {0, "S", 0, 0, "two ~ \" %"}};
  Dlg::emit_request r;
  r.male = &tlk;
  std::string text, tra;
  Dlg::emit_d(d, "fuzz.d", r, text);
  r.tra = &tra;
  Dlg::emit_d(d, "fuzz.d", r, text);
  const std::string b1 = Dlg::save_dlg(d);
  Dlg::dialogue d2 = Dlg::load_dlg("fuzz.dlg", b1);
  FUZZ_CHECK(!d2.unreadable);
  const std::string b2 = Dlg::save_dlg(d2);
  Dlg::dialogue d3 = Dlg::load_dlg("fuzz.dlg", b2);
  FUZZ_CHECK(Dlg::save_dlg(d3) == b2);
  return 0;
}
