// Installer values for tests: parsed from their script text, and a scope
// that gives every test fresh settings of the modules values read and
// write (console, variables, resources, translations, installer flags).
#pragma once

#include <string>

#include "core/util.hpp"
#include "core/var.hpp"
#include "gamedata/load.hpp"
#include "script/dc.hpp"
#include "tplang/tp.hpp"

namespace Fixture {

// The value of "SET x = <text>" in a patch file.
Tp::tp_pe parse_value(const std::string& text);
Tp::tp_pe_str str(const std::string& text);  // a literal string form

class Value_env {
 public:
  Value_env();
  ~Value_env();
  Value_env(const Value_env&) = delete;
  Value_env& operator=(const Value_env&) = delete;

 private:
  Util::State util_;
  Var::State var_;
  Load::Settings load_;
  Dc::State dc_;
  std::vector<Tp::log_entry> log_;
  bool debug_value_;
};

}  // namespace Fixture
