// IDS symbol tables: the value/symbol pairs of one IDS resource, with the
// formal argument lists of ACTION.IDS and TRIGGER.IDS, parsed once per game
// folder and kept in a cache until it is cleared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/context.hpp"
#include "core/hash.hpp"
#include "gamedata/load.hpp"
#include "gamedata/tlk.hpp"

namespace Bcs {

enum class ids_arg_kind { object, action, point, string, integer };

struct ids_formal_arg {
  ids_arg_kind kind = ids_arg_kind::object;
  std::string name;
  std::string table;  // the IDS file whose symbols the argument takes
  bool operator==(const ids_formal_arg&) const = default;
};

struct ids_entry {
  int32_t value = 0;
  std::string symbol;
  std::vector<ids_formal_arg> formals;
  bool operator==(const ids_entry&) const = default;
};

// The entries in file order and three indexes over them; each key lists its
// entries in file order, so the last one is the one a lookup answers.
class ids_map {
 public:
  const std::vector<ids_entry>& entries() const { return entries_; }
  // The last entry with this value / symbol (exact, then upper-cased).
  const ids_entry* by_value(int32_t v) const;
  const ids_entry* by_symbol(std::string_view s) const;
  // Every entry with this value, last line first.
  std::vector<const ids_entry*> every_by_value(int32_t v) const;

 private:
  friend ids_map make_ids_map(std::vector<ids_entry> entries);
  using symbol_hash = Util::name_hash;
  // The last line of a key is kept beside the others, so that the usual
  // lookup reads no list.
  struct lines {
    uint32_t last = 0;
    std::vector<uint32_t> earlier;
  };
  using index = std::unordered_map<std::string, lines, symbol_hash, std::equal_to<>>;
  std::vector<ids_entry> entries_;
  std::unordered_map<int32_t, lines> by_value_;
  index by_symbol_;
  index by_upper_;
};

ids_map make_ids_map(std::vector<ids_entry> entries);

// The parsed table NAME.IDS of the game (any case), loaded on first use.
const ids_map& get_ids_map(Load::game& g, std::string_view name);
// Forgets every table of this game.
void clear_ids_map(Load::game& g);

// Lookups; a miss fails with Not_found. Symbols of value lookups are
// five-quoted.
ids_entry ids_of_int(Load::game& g, std::string_view name, int32_t value);
std::vector<ids_entry> every_ids_of_int(Load::game& g, std::string_view name, int32_t value);
ids_entry ids_of_sym(Load::game& g, std::string_view name, std::string_view symbol);
int32_t int_of_sym(Load::game& g, std::string_view name, std::string_view symbol);
// The symbol, or the value in decimal when there is none (or no table).
std::string sym_of_int(Load::game& g, std::string_view name, int32_t value);

// A symbol holding any of " , . ( ) gets """"" on both sides, which the BAF
// lexer reads back as one symbol.
std::string five_quotes_string(std::string_view s);
bool needs_five_quotes(std::string_view s);
ids_entry five_quotes(ids_entry e);

// Parses an IDS text (the heading rule applied by the caller); `second_lexer`
// lets symbols hold ( ) , and ?. The caller pushes a parse context for b.
std::vector<ids_entry> parse_ids(Util::lexbuf& b, bool second_lexer);

// Whether an IDS text's first line is an entry rather than a heading.
bool first_line_is_entry(std::string_view text);

}  // namespace Bcs

namespace Ids {
// "object", "action", "point", "string", "integer".
const char* print_arg_kind(Bcs::ids_arg_kind k);
}  // namespace Ids
