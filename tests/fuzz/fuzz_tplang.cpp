// The installer-language front end on arbitrary text, read as a TPA, TP2 or
// TPP file by the first byte: lexing and the two-stage parse either fail
// with an exception or give a tree; a text the fast stage accepts is also
// accepted by the GLR stage (the fast stage's language is a part of the
// GLR one), except where a reduction of the GLR stage alone refuses it.
#include <cstdint>
#include <string>

#include "core/context.hpp"
#include "core/exn.hpp"
#include "fuzz_support.hpp"
#include "tplang/tparser.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init({"aBACKUP ~b~ AUTHOR ~a~ LANGUAGE e e ~x.tra~ BEGIN ~c~ SUBCOMPONENT ~g~ COPY a b SAY 0 ~x~ WRITE_LONG 0 1",
             "pPATCH_IF (BYTE_AT 0 + 1 = 2) THEN BEGIN READ_ASCII 0 x (8) NULL END ELSE x += 3",
             "tACTION_IF FILE_EXISTS x BEGIN LAF f INT_VAR a = 1 STR_VAR s = ~t~ RET r END END",
             "tOUTER_SET $a(1, 2) = 5 /* c /* d */ */ STRING_SET 10 ~a~ ~b~ 11 ~c~ ~d~ // e",
             "t<<<<<<<< f.txt\nx\n>>>>>>>> COPY_EXISTING ~x.itm~ ~override~ WRITE_ASCII_LIST 0 a b c = 5",
             "pREPLACE_TEXTUALLY EVALUATE_REGEXP ~a~ ~b~ (5) ADD_STORE_ITEM x #1 #2 #3 f #4 y = 1"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char kind = static_cast<char>(data[0]);
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  Util::Source src = Util::Named_text{"fuzz", text};
  const int start = kind == 'a' ? Tlexer::START_FROM_TP : kind == 'p' ? Tlexer::START_FROM_TPP : Tlexer::START_FROM_TPA;
  bool fast_ok = true;
  try {
    if (start == Tlexer::START_FROM_TP)
      Util::parse_file(false, src, "f", [](Util::lexbuf& b) { return Toldparser::tp_file(b); });
    else if (start == Tlexer::START_FROM_TPP)
      Util::parse_file(false, src, "f", [](Util::lexbuf& b) { return Toldparser::tpp_file(b); });
    else
      Util::parse_file(false, src, "f", [](Util::lexbuf& b) { return Toldparser::tph_file(b); });
  } catch (const Exn&) {
    fast_ok = false;
  }
  bool glr_ok = true;
  try {
    Util::parse_file(false, src, "f", [&](Util::lexbuf& b) { return Tparser::parse(start, b); });
  } catch (const Exn&) {
    glr_ok = false;
  }
  FUZZ_CHECK(!fast_ok || glr_ok || text.find("REPLACE_TEXTUALLY") != std::string::npos);
  try {
    if (start == Tlexer::START_FROM_TP) Tparser::parse_tp2_file(src);
    else if (start == Tlexer::START_FROM_TPP) Tparser::parse_tpp_file(src);
    else Tparser::parse_tpa_file(src);
  } catch (const Exn&) {
  }
  return 0;
}
