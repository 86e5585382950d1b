#include "emit_common.hpp"

namespace lrgen {

std::vector<output_file> emit_glr(const grammar_file& gf, const std::string&, const std::string&,
                                  std::string&) {
  throw error(gf.path + ": the GLR back end is not ready");
}

}  // namespace lrgen
