/*
 * Walks game files and writes installer text for the talk-table references found at known offsets
 * in each format. automate lists the folders and writes a COPY line, then process picks the format
 * from the file extension and references hands each offset to consider, which decides whether a
 * SAY line comes out. All text goes through the caller's writer in that order, so SAY lines follow
 * the COPY line of their file.
 */
#include "installer/generators/automate.hpp"

#include "core/bytes.hpp"
#include "core/case_ins.hpp"
#include "core/exn.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "gamedata/tlk.hpp"

namespace Automate {

void consider(std::string_view bytes, int64_t pos, const std::string& label, Load::game& g, int32_t minimum,
              const writer& w) {
  const int32_t n = Util::s32(bytes, pos);
  // The minimum itself is excluded: with 1000, reference 1000 is dropped and 1001 is written. The
  // n > 0 test keeps a negative minimum from letting 0 or -1 through.
  if (n > minimum && n > 0 && static_cast<size_t>(n) < g.dialog.size())
    w(Util::sprintf("  SAY %s %s %s\n", label, Tlk::pretty_print(g.dialog, n), Tlk::pretty_print_opt(g.dialogf_ptr(), n)));
}

namespace {

std::string hex(int64_t v) { return Util::sprintf("0x%x", v); }

void references(const std::string& ext, std::string_view b, Load::game& g, int32_t minimum, const writer& w) {
  auto say = [&](int64_t pos, const std::string& label) { consider(b, pos, label, g, minimum, w); };
  auto effects = [&] {
    for (const Load::eff_record& e : Load::eff_of_spl_itm(b))
      if (e.opcode == 139) say(e.offset + 4, hex(e.offset + 4));
  };
  if (ext == "CRE") {
    say(8, "NAME1");
    say(12, "NAME2");
    // The end is inclusive: (0x230 - 0xA4) / 4 + 1 = 100 slots, each labelled with its own offset.
    for (int64_t p = 0xA4; p <= 0x230; p += 4) say(p, hex(p));
  } else if (ext == "ITM") {
    say(8, "NAME1");
    say(12, "NAME2");
    say(0x50, "UNIDENTIFIED_DESC");
    say(0x54, "DESC");
    effects();
  } else if (ext == "SPL") {
    say(8, "NAME1");
    say(12, "NAME2");
    say(0x50, "UNIDENTIFIED_DESC");
    effects();
  } else if (ext == "EFF") {
    for (const Load::eff_record& e : Load::eff_of_eff(b))
      if (e.opcode == 139) say(28, hex(28));
  } else if (ext == "STO") {
    say(12, "NAME2");
  } else {  // ARE
    const std::string_view sig = b.substr(0, 8);
    int64_t count_at, offset_at;
    if (sig == "AREAV1.0") count_at = 0x5A, offset_at = 0x5C;
    else if (sig == "AREAV9.1") count_at = 0x6A, offset_at = 0x6C;
    else return w(Util::sprintf("  // %s files not supported\n", std::string(sig)));
    const int n = Util::u16(b, count_at);
    const int64_t regions = Util::u32(b, offset_at);
    for (int i = 0; i < n; ++i) {
      // Records are 196 bytes long with the reference 100 bytes in: with regions at 0x200, record
      // 2 gives 512 + 392 + 100 = 1004, label 0x3ec.
      const int64_t p = regions + 196 * int64_t(i) + 100;
      say(p, hex(p));
    }
  }
}

std::string upper_ext(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t sep = path.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: "a.b/file" has no extension.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return "";
  std::string e = path.substr(dot + 1);
  for (char& c : e)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return e;
}

}  // namespace

void process(const std::string& path, Load::game& g, int32_t minimum, const writer& w) {
  const std::string ext = upper_ext(path);
  if (ext != "ARE" && ext != "CRE" && ext != "EFF" && ext != "ITM" && ext != "SPL" && ext != "STO") {
    Util::log_and_print("Not automating [%s]\n", path);
    return;
  }
  try {
    // Lines written before a failure stay in the output.
    references(ext, Util::load_file(path), g, minimum, w);
  } catch (const Exn& e) {
    Util::log_and_print("Error automating [%s] : %s \n", path, Util::printexc_to_string(e));
  }
}

void automate(Load::game& g, const std::vector<std::string>& folders, int32_t minimum, const writer& w) {
  for (const std::string& d : folders) {
    // A plain file given as a folder is skipped; a missing path still goes on to list_dir.
    if (Case_ins::exists(d) && !Case_ins::is_directory(d)) continue;
    for (const std::string& e : Case_ins::list_dir(d)) {
      const std::string path = d + "/" + e;
      if (Case_ins::is_directory(path) || Case_ins::file_size(path) <= 0) continue;
      w(Util::sprintf("\nCOPY %-30s %-30s\n", "~" + path + "~", "~override/" + e + "~"));
      process(path, g, minimum, w);
    }
  }
}

}  // namespace Automate
