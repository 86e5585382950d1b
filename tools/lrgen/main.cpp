// lrgen: reads a grammar file and writes the parser tables and actions for
// the LR driver (--yacc BASE: BASE.hpp, BASE.cpp) and/or the GLR engine
// (--glr BASE; with --parts N its actions go to N more files). Conflicts and
// precedence decisions go to the report file (--report FILE) or to stderr.
// Nothing is written when the grammar is at fault, including a conflict count
// other than the declared one.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "grammar.hpp"

namespace {

void write_file(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
  out << text;
  // close() reports what the last write-back found (a full disk, ...).
  out.close();
  if (!out) {
    std::remove(tmp.c_str());
    throw lrgen::error(path + ": cannot write");
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw lrgen::error(path + ": cannot write");
  }
}

int usage() {
  std::cerr << "usage: lrgen [--yacc BASE] [--glr BASE] [--parts N] [--report FILE] GRAMMAR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string yacc_base, glr_base, report_path, input;
  int parts = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& dst) {
      if (i + 1 >= argc) return false;
      dst = argv[++i];
      return true;
    };
    if (a == "--yacc") {
      if (!value(yacc_base)) return usage();
    } else if (a == "--glr") {
      if (!value(glr_base)) return usage();
    } else if (a == "--parts") {
      std::string n;
      if (!value(n) || n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != std::string::npos) return usage();
      parts = std::stoi(n);
      if (parts < 1) return usage();
    } else if (a == "--report") {
      if (!value(report_path)) return usage();
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (input.empty()) {
      input = a;
    } else {
      return usage();
    }
  }
  if (input.empty() || (yacc_base.empty() && glr_base.empty())) return usage();
  try {
    lrgen::grammar_file gf = lrgen::read_grammar(input);
    std::vector<lrgen::output_file> files;
    std::string report;
    if (!yacc_base.empty()) {
      if (!glr_base.empty()) report += "LR tables:\n";
      for (auto& f : lrgen::emit_yacc(gf, yacc_base, gf.ns, report)) files.push_back(std::move(f));
    }
    if (!glr_base.empty()) {
      // With both back ends the GLR names live in a namespace of their own.
      std::string ns = yacc_base.empty() ? gf.ns : gf.ns + "::glr";
      if (!yacc_base.empty()) report += "\nGLR tables:\n";
      for (auto& f : lrgen::emit_glr(gf, glr_base, ns, report, parts)) files.push_back(std::move(f));
    }
    if (report_path.empty()) std::cerr << report;
    else write_file(report_path, report);
    for (auto& f : files) write_file(f.path, f.text);
  } catch (const lrgen::error& e) {
    std::cerr << "lrgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
