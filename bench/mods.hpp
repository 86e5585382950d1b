// Ten installer scripts of n / 10 components each (every third one in a
// SUBCOMPONENT group), a translation file each, and the log entry of every
// component, as the log and change-log benchmarks need them.
#pragma once

#include <string>
#include <vector>

#include "core/case_ins.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "tplang/tp.hpp"

namespace bench {

// Scripts are named <prefix>mod<s>.tp2; each_component(base, s, c) runs for
// component c of script s (base = <prefix>mod<s>) before the scripts are
// written, so it can lay down that component's records.
template <class Each>
std::vector<Tp::log_entry> write_mods(int n, const std::string& prefix, Each&& each_component) {
  std::vector<Tp::log_entry> log;
  for (int s = 0; s < 10; ++s) {
    const std::string base = prefix + "mod" + std::to_string(s);
    std::string tp2 = "BACKUP ~" + base + "/backup~ AUTHOR ~a~\nVERSION ~v1~\nLANGUAGE ~English~ ~english~ ~" +
                      base + ".tra~\n";
    std::string tra;
    for (int c = 0; c < n / 10; ++c) {
      tp2 += "BEGIN @" + std::to_string(c) + (c % 3 == 0 ? " SUBCOMPONENT ~group~\n" : "\n");
      tra += "@" + std::to_string(c) + " = ~Component number " + std::to_string(c) + "~\n";
      log.push_back({Case_ins::fold(base + ".tp2"), 0, c, std::nullopt, Tp::log_status::Installed});
      each_component(base, s, c);
    }
    Util::write_file_atomic(base + ".tp2", tp2);
    Util::write_file_atomic(base + ".tra", tra);
  }
  return log;
}

}  // namespace bench
