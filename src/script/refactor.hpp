// Trigger refactoring of BAF and D source text: every trigger list (between
// IF and THEN in BAF; the trigger strings of D) is read, rewritten by the
// active rule and printed back in its place, without compiling the source.
// Every byte outside a rewritten trigger list stays as it was.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex.hpp"

namespace Refactorbaf {

struct refactor_element {
  enum Kind { Or, Trigger, Not_trigger } kind = Trigger;
  std::string text;                 // name and argument text as read
  std::optional<std::string> obj;   // TriggerOverride object
  std::vector<refactor_element> members;  // of an OR group
  // Made by the rule during the current rewrite: not searched again, so
  // that a replacement that yields the searched trigger anew (a template
  // such as See(\1)) cannot loop.
  bool replaced = false;
  bool operator==(const refactor_element& o) const {
    return kind == o.kind && text == o.text && obj == o.obj && members == o.members;
  }
};
using trigger_list = std::vector<refactor_element>;

extern const std::string spacer;

struct request {
  std::string find, replace;
  bool case_sensitive = true;
  bool exact = false;
};
// None switches refactoring off.
void set_refactor(const std::optional<request>& r);
trigger_list refactor(const trigger_list& l);
bool is_active();

// Trigger text -> list. Filled by install_parse_triggers(); until then a
// call fails with "parse_triggers not loaded".
extern std::function<trigger_list(std::string_view)> parse_triggers;
void install_parse_triggers();

bool find(const Regex::regexp& pattern, const trigger_list& l);
trigger_list flatten_or(const trigger_list& l);
trigger_list remove_spacer(const trigger_list& l);
std::string print_tl(const trigger_list& l);
std::string print_t(const refactor_element& e);

}  // namespace Refactorbaf

namespace Refactorbafparser {
// A bare trigger list.
Refactorbaf::trigger_list trigger_list(std::string_view text);
// A whole BAF text with every IF ... THEN list the rule finds rewritten.
std::string baf_file(std::string_view text);
}  // namespace Refactorbafparser

namespace Refactordparser {
// A whole D text with every trigger string the rule finds rewritten.
std::string d_file(std::string_view text);
}  // namespace Refactordparser
