/*
 * Applies installer-language patches to a buffer held in memory. apply_patches builds a context
 * and passes the list to process_patch2, which gives each patch to the context's processor or,
 * without one, to process_patch2_real. That function takes a nesting level, makes a frame for
 * inclusions and calls, and then splits by kind: reading kinds go through process_patch1 and get a
 * read-only view of the buffer, while the others go through the dispatcher and may change it. The
 * nesting count is shared by all contexts. Smaller helpers store and find code definitions, split
 * text into words and check offsets against the buffer's size.
 */
#include "installer/patches/tppatch.hpp"

#include <optional>
#include <string>
#include <utility>

#include "core/exn.hpp"
#include "core/regex.hpp"
#include "core/stats.hpp"
#include "core/util.hpp"
#include "installer/patches/patch_entries.hpp"
#include "installer/patches/kinds.hpp"
#include "installer/patches/own.hpp"
#include "installer/state/tpstate.hpp"

namespace Tppatch {

namespace {

namespace P = Tp::Patch;

// Every kind by name: a kind added to the syntax tree does not compile
// until it is placed here.
struct dispatcher {
  // The fields are references, so a dispatcher must not outlive the call that built it;
  // process_patch2_real makes one for a single visit.
  const context& c;
  std::string& b;
  // The whole node, for handlers that take several kinds under one name. Kinds::twoda, for one,
  // visits its v again to tell the kinds apart.
  const Tp::patch_node& n;

  void operator()(const P::PATCH_RERAISE& k) const { Own::apply(c, b, k); }
  void operator()(const P::PATCH_SILENT& k) const { Own::apply(c, b, k); }
  void operator()(const P::PATCH_VERBOSE& k) const { Own::apply(c, b, k); }
  void operator()(const P::REMOVE_KNOWN_SPELLS&) const { Patch_entries::creature(c, b, n); }
  void operator()(const P::REMOVE_MEMORIZED_SPELLS&) const { Patch_entries::creature(c, b, n); }
  void operator()(const P::REMOVE_CRE_EFFECTS&) const { Patch_entries::creature(c, b, n); }
  void operator()(const P::REMOVE_CRE_ITEMS&) const { Patch_entries::creature(c, b, n); }
  void operator()(const P::COMPILE_BAF_TO_BCS&) const { Kinds::script(c, b, n); }
  void operator()(const P::DECOMPILE_BCS_TO_BAF&) const { Kinds::script(c, b, n); }
  void operator()(const P::COMPILE_D_TO_DLG&) const { Kinds::script(c, b, n); }
  void operator()(const P::DECOMPILE_DLG_TO_D&) const { Kinds::script(c, b, n); }
  void operator()(const P::EVALUATE_BUFFER& k) const { Own::apply(c, b, k); }
  void operator()(const P::REBUILD_CRE_FILE&) const { Patch_entries::creature(c, b, n); }
  void operator()(const P::PATCH_BASH_FOR& k) const { Own::apply(c, b, k); }
  void operator()(const P::PATCH_CLEAR_ARRAY& k) const { Own::apply(c, b, k); }
  void operator()(const P::PATCH_DEFINE_ARRAY& k) const { Own::apply(c, b, k); }
  void operator()(const P::DEFINE_ASSOCIATIVE_ARRAY& k) const { Own::apply(c, b, k); }
  void operator()(const P::PATCH_PHP_EACH& k) const { Own::apply(c, b, k); }
  void operator()(const P::PATCH_FOR_EACH& k) const { Own::apply(c, b, k); }
  void operator()(const P::SAY& k) const { Own::apply(c, b, k); }
  void operator()(const P::SAY_EVALUATED& k) const { Own::apply(c, b, k); }
  void operator()(const P::REPLACE& k) const { Own::apply(c, b, k); }
  void operator()(const P::REPLACE_TEXTUALLY& k) const { Own::apply(c, b, k); }
  void operator()(const P::REPLACE_EVALUATE& k) const { Own::apply(c, b, k); }
  void operator()(const P::REPLACE_BCS_BLOCK&) const { Kinds::script(c, b, n); }
  void operator()(const P::REPLACE_BCS_BLOCK_REGEXP&) const { Kinds::script(c, b, n); }
  void operator()(const P::APPLY_BCS_PATCH&) const { Kinds::script(c, b, n); }
  void operator()(const P::WRITE_BYTE& k) const { Own::apply(c, b, k); }
  void operator()(const P::WRITE_SHORT& k) const { Own::apply(c, b, k); }
  void operator()(const P::WRITE_LONG& k) const { Own::apply(c, b, k); }
  // The visitor needs an overload for each kind, hence these empty bodies. process_patch2_real
  // returns after the READ step and does not get here; a READ kind left out of is_read_kind would
  // land in its empty body and do nothing, without a message.
  void operator()(const P::GET_STRREF&) const {}  // done by the READ step
  void operator()(const P::READ_ASCII&) const {}  // done by the READ step
  void operator()(const P::READ_STRREF&) const {}  // done by the READ step
  void operator()(const P::READ_BYTE&) const {}  // done by the READ step
  void operator()(const P::READ_SBYTE&) const {}  // done by the READ step
  void operator()(const P::READ_SSHORT&) const {}  // done by the READ step
  void operator()(const P::READ_SHORT&) const {}  // done by the READ step
  void operator()(const P::READ_LONG&) const {}  // done by the READ step
  void operator()(const P::READ_SLONG&) const {}  // done by the READ step
  // Not a kind of the READ step in spite of its name: is_read_kind does not list it, so it is
  // applied from here.
  void operator()(const P::PATCH_READLN& k) const { Own::apply(c, b, k); }
  void operator()(const P::GET_OFFSET_ARRAY& k) const { Own::apply(c, b, k); }
  void operator()(const P::GET_OFFSET_ARRAY2& k) const { Own::apply(c, b, k); }
  void operator()(const P::LAUNCH_PATCH_MACRO& k) const { Own::apply(c, b, k); }
  void operator()(const P::LAUNCH_PATCH_FUNCTION& k) const { Own::apply(c, b, k); }
  void operator()(const P::ADD_KNOWN_SPELL&) const { Patch_entries::creature(c, b, n); }
  void operator()(const P::ADD_MEMORIZED_SPELL&) const { Patch_entries::creature(c, b, n); }
  void operator()(const P::READ_2DA_ENTRY&) const {}  // done by the READ step
  // This kind and the next set variables as READ_2DA_ENTRY does, but they are not in is_read_kind,
  // so they run from here and are timed under patch_timer.
  void operator()(const P::READ_2DA_ENTRIES_NOW&) const { Kinds::twoda(c, b, n); }
  void operator()(const P::READ_2DA_ENTRY_FORMER&) const { Kinds::twoda(c, b, n); }
  void operator()(const P::COUNT_2DA_ROWS&) const {}  // done by the READ step
  void operator()(const P::COUNT_2DA_COLS&) const {}  // done by the READ step
  void operator()(const P::COUNT_REGEXP_INSTANCES&) const {}  // done by the READ step
  void operator()(const P::DESCRIBE_ITEM& k) const { Own::apply(c, b, k); }
  void operator()(const P::PATCH_PRINT& k) const { Own::apply(c, b, k); }
  void operator()(const P::PATCH_LOG& k) const { Own::apply(c, b, k); }
  void operator()(const P::PATCH_FAIL& k) const { Own::apply(c, b, k); }
  void operator()(const P::PATCH_WARN& k) const { Own::apply(c, b, k); }
  void operator()(const P::SPRINT& k) const { Own::apply(c, b, k); }
  void operator()(const P::SPRINTF& k) const { Own::apply(c, b, k); }
  void operator()(const P::TEXT_SPRINT& k) const { Own::apply(c, b, k); }
  void operator()(const P::SOURCE_BIFF& k) const { Own::apply(c, b, k); }
  void operator()(const P::SPACES& k) const { Own::apply(c, b, k); }
  void operator()(const P::QUOTE& k) const { Own::apply(c, b, k); }
  void operator()(const P::TO_LOWER& k) const { Own::apply(c, b, k); }
  void operator()(const P::TO_UPPER& k) const { Own::apply(c, b, k); }
  void operator()(const P::SNPRINT& k) const { Own::apply(c, b, k); }
  void operator()(const P::WRITE_ASCII& k) const { Own::apply(c, b, k); }
  void operator()(const P::WRITE_ASCII_TERMINATED& k) const { Own::apply(c, b, k); }
  void operator()(const P::INSERT_BYTES& k) const { Own::apply(c, b, k); }
  void operator()(const P::DELETE_BYTES& k) const { Own::apply(c, b, k); }
  void operator()(const P::SET& k) const { Own::apply(c, b, k); }
  void operator()(const P::SET_IDS_SYMBOL_OF_INT& k) const { Own::apply(c, b, k); }
  void operator()(const P::WHILE& k) const { Own::apply(c, b, k); }
  void operator()(const P::FOR& k) const { Own::apply(c, b, k); }
  void operator()(const P::PATCH_IF& k) const { Own::apply(c, b, k); }
  void operator()(const P::PATCH_TRY& k) const { Own::apply(c, b, k); }
  void operator()(const P::PATCH_MATCH& k) const { Own::apply(c, b, k); }
  void operator()(const P::PATCH_REINCLUDE& k) const { Own::apply(c, b, k); }
  void operator()(const P::PATCH_INCLUDE& k) const { Own::apply(c, b, k); }
  void operator()(const P::PATCH_RANDOM_SEED& k) const { Own::apply(c, b, k); }
  void operator()(const P::INNER_ACTION& k) const { Own::apply(c, b, k); }
  void operator()(const P::INNER_PATCH& k) const { Own::apply(c, b, k); }
  void operator()(const P::INNER_PATCH_FILE& k) const { Own::apply(c, b, k); }
  void operator()(const P::INNER_PATCH_SAVE& k) const { Own::apply(c, b, k); }
  void operator()(const P::INSERT_2DA_ROW&) const { Kinds::twoda(c, b, n); }
  void operator()(const P::SET_2DA_ENTRY&) const { Kinds::twoda(c, b, n); }
  void operator()(const P::SET_2DA_ENTRY_LATER&) const { Kinds::twoda(c, b, n); }
  void operator()(const P::SET_2DA_ENTRIES_NOW&) const { Kinds::twoda(c, b, n); }
  void operator()(const P::REMOVE_2DA_ROW&) const { Kinds::twoda(c, b, n); }
  // Kinds::twoda turns this one into two further patches and feeds them to process_patch2, so it
  // needs the full context, processor included.
  void operator()(const P::PRETTY_PRINT_2DA&) const { Kinds::twoda(c, b, n); }
  void operator()(const P::EDIT_SAV_FILE&) const { Patch_entries::sav(c, b, n); }
  void operator()(const P::ADD_MAP_NOTE&) const { Patch_entries::area(c, b, n); }
  void operator()(const P::PATCH_GAM&) const { Patch_entries::area(c, b, n); }
  void operator()(const P::ADD_CRE_ITEM&) const { Patch_entries::creature(c, b, n); }
  void operator()(const P::REPLACE_CRE_ITEM&) const { Patch_entries::creature(c, b, n); }
  void operator()(const P::ADD_STORE_ITEM&) const { Patch_entries::store(c, b, n); }
  void operator()(const P::REMOVE_CRE_ITEM&) const { Patch_entries::creature(c, b, n); }
  void operator()(const P::SET_BG2_PROFICIENCY&) const { Patch_entries::creature(c, b, n); }
  void operator()(const P::REMOVE_KNOWN_SPELL&) const { Patch_entries::creature(c, b, n); }
  void operator()(const P::REMOVE_MEMORIZED_SPELL&) const { Patch_entries::creature(c, b, n); }
  void operator()(const P::REMOVE_STORE_ITEM&) const { Patch_entries::store(c, b, n); }
  void operator()(const P::EXTEND_MOS&) const { Patch_entries::mos(c, b, n); }
  void operator()(const P::WRITE_FILE& k) const { Own::apply(c, b, k); }
  void operator()(const P::APPEND_FILE& k) const { Own::apply(c, b, k); }
  void operator()(const P::DECOMPILE_AND_PATCH&) const { Kinds::script(c, b, n); }
  void operator()(const P::REFACTOR_TRIGGER&) const { Kinds::script(c, b, n); }
  void operator()(const P::EVALUATE_BUFFER_SPECIAL& k) const { Own::apply(c, b, k); }
  void operator()(const P::DECOMPRESS&) const { Kinds::script(c, b, n); }
  void operator()(const P::COMPRESS&) const { Kinds::script(c, b, n); }
};

// Carries out the READ step. The buffer is a string_view here, so a read can set variables but
// cannot change the bytes. An overload that names a kind wins over the template at the end, which
// takes every other kind.
struct reader {
  std::string_view file;
  Load::game& g;
  std::string_view b;
  const Tp::patch_node& n;

  void operator()(const P::GET_STRREF& k) const { Own::read(file, g, b, k); }
  void operator()(const P::READ_ASCII& k) const { Own::read(file, g, b, k); }
  void operator()(const P::READ_STRREF& k) const { Own::read(file, g, b, k); }
  void operator()(const P::READ_BYTE& k) const { Own::read(file, g, b, k); }
  void operator()(const P::READ_SBYTE& k) const { Own::read(file, g, b, k); }
  void operator()(const P::READ_SSHORT& k) const { Own::read(file, g, b, k); }
  void operator()(const P::READ_SHORT& k) const { Own::read(file, g, b, k); }
  void operator()(const P::READ_LONG& k) const { Own::read(file, g, b, k); }
  void operator()(const P::READ_SLONG& k) const { Own::read(file, g, b, k); }
  void operator()(const P::COUNT_REGEXP_INSTANCES& k) const { Own::read(file, g, b, k); }
  // The three table kinds share one handler, which gets the node and finds the kind again itself;
  // that is why n is kept beside the typed argument.
  void operator()(const P::READ_2DA_ENTRY&) const { Kinds::twoda_read(file, g, b, n); }
  void operator()(const P::COUNT_2DA_ROWS&) const { Kinds::twoda_read(file, g, b, n); }
  void operator()(const P::COUNT_2DA_COLS&) const { Kinds::twoda_read(file, g, b, n); }
  template <class K>
  void operator()(const K&) const {}  // not a READ kind
};

// This list, the named overloads of reader and the empty bodies in dispatcher must hold the same
// kinds. A kind listed here but not named in reader falls into its template and is skipped
// silently, and the compiler does not report the mismatch.
template <class K>
constexpr bool is_read_kind =
    std::is_same_v<K, P::GET_STRREF> || std::is_same_v<K, P::READ_ASCII> || std::is_same_v<K, P::READ_STRREF> ||
    std::is_same_v<K, P::READ_BYTE> || std::is_same_v<K, P::READ_SBYTE> || std::is_same_v<K, P::READ_SSHORT> ||
    std::is_same_v<K, P::READ_SHORT> || std::is_same_v<K, P::READ_LONG> || std::is_same_v<K, P::READ_SLONG> ||
    std::is_same_v<K, P::COUNT_REGEXP_INSTANCES> || std::is_same_v<K, P::READ_2DA_ENTRY> ||
    std::is_same_v<K, P::COUNT_2DA_ROWS> || std::is_same_v<K, P::COUNT_2DA_COLS>;

// decay_t strips the const reference from the argument's type so that it can match the bare kinds
// in is_read_kind. The answer depends on the kind alone, not on what the patch contains.
bool is_read(const Tp::patch_node& n) {
  return Tp::visit_kind([](const auto& k) { return is_read_kind<std::decay_t<decltype(k)>>; }, n.v);
}

// The kinds of the READ step are timed together under this name and the rest under patch_timer, so
// the two figures divide the work just as is_read does.
const std::string read_timer = "READ_*";
const std::string patch_timer = "process_patch2";

// The number of depth_guard objects now alive, across all contexts: patches run through a fresh
// context inside another patch count against the same limit.
int depth = 0;

// Holds one nesting level while a patch runs. The destructor gives it back on a return and on an
// exception alike, so code that catches a failure carries on with the right count.
struct depth_guard {
  depth_guard() {
    // Tested before the increment: with max_depth at 1000, the 1000th nested patch finds depth 999
    // and runs, and the next finds 1000 and fails. No destructor runs for an object whose
    // constructor throws, so depth must still be unchanged here.
    if (depth >= max_depth)
      throw Failure(Util::sprintf(
          "patches nested more than %d deep%s (a function or macro that never stops calling itself?)", max_depth,
          Tpstate::where()));
    ++depth;
  }
  ~depth_guard() { --depth; }
  // A copy would run the destructor a second time for a single increment and let the count drop
  // too low.
  depth_guard(const depth_guard&) = delete;
  depth_guard& operator=(const depth_guard&) = delete;
};

// The frame of an inclusion or a call, for a node that has a site.
std::optional<Tpstate::Frame> frame_of(const Tp::patch_node& p) {
  using F = std::optional<Tpstate::Frame>;
  // A node whose site names no file has no place to report, so it gets no frame even when it is an
  // inclusion or a call.
  if (!p.at.file) return std::nullopt;
  // std::in_place builds the Frame directly inside the returned optional, so no temporary Frame is
  // copied or destroyed on the way. The last argument is true for the two inclusions and false for
  // the macro and function calls.
  if (auto* k = std::get_if<P::PATCH_INCLUDE>(&p.v)) return F(std::in_place, p.at, Tpstate::joined(k->files), true);
  if (auto* k = std::get_if<P::PATCH_REINCLUDE>(&p.v)) return F(std::in_place, p.at, Tpstate::joined(k->files), true);
  if (auto* k = std::get_if<P::LAUNCH_PATCH_MACRO>(&p.v)) return F(std::in_place, p.at, k->name, false);
  if (auto* k = Tp::get_kind_if<P::LAUNCH_PATCH_FUNCTION>(&p.v)) return F(std::in_place, p.at, k->name, false);
  return std::nullopt;
}

}  // namespace

// Called directly, this adds neither timing nor a nesting level; process_patch2_real supplies
// both.
void process_patch1(std::string_view file, Load::game& g, std::string_view buffer, const Tp::tp_patch& p) {
  Tp::visit_kind(reader{file, g, buffer, *p}, p->v);
}

void process_patch2_real(const context& c, std::string& buffer, const Tp::tp_patch& p) {
  // The guard comes first so that a patch nested too deep fails before a frame is made or any of
  // its work is done. Locals are destroyed in reverse order, so the frame ends before the level is
  // given back.
  depth_guard guard;
  // Not read again, but it has to stay a named local: it lives until the patch returns or throws
  // and so covers the nested patches run in between.
  const std::optional<Tpstate::Frame> frame = frame_of(*p);
  if (is_read(*p)) {
    Stats::time(read_timer, [&] { process_patch1(c.file, c.g(), buffer, p); });
    return;  // the dispatcher has nothing to add for a READ kind
  }
  Stats::time(patch_timer, [&] { Tp::visit_kind(dispatcher{c, buffer, *p}, p->v); });
}

void process_patch2(const context& c, std::string& buffer, const Tp::list<Tp::tp_patch>& ps) {
  for (const Tp::tp_patch& p : ps) {
    // An empty std::function tests false, and calling one would throw. With a processor set,
    // nothing else here applies the patch, so the processor must call process_patch2_real itself
    // if the patch is to take effect.
    if (c.processor) c.processor(c, buffer, p);
    else process_patch2_real(c, buffer, p);
  }
}

// The buffer is a parameter by value and is returned only after the whole list has run. If a patch
// throws, the partly patched bytes vanish with the parameter. The context's processor stays empty,
// so each patch of the list goes straight to process_patch2_real.
std::string apply_patches(Action_runner* runner, Action_context* action_ctx, std::string file, Load::game& g,
                          std::string buffer, const Tp::list<Tp::tp_patch>& ps) {
  context c;
  c.file = std::move(file);
  // Kept as a plain pointer that g() dereferences without a test, so the game must stay alive for
  // the whole run.
  c.game = &g;
  c.runner = runner;
  c.action_ctx = action_ctx;
  process_patch2(c, buffer, ps);
  return buffer;
}

// A macro named heal gives "patch heal" or "action heal". The two prefixes differ from the first
// letter, so keys of different kinds cannot collide whatever the name is.
std::string code_key(std::string_view name, bool patch_kind) {
  std::string k(patch_kind ? "patch " : "action ");
  k += name;
  return k;
}

// operator[] creates the entry on first use. Clearing before the push leaves exactly one
// definition, so a second call for the same name and kind wins.
void define_code(Tpstate::code_table& table, std::string_view name, bool patch_kind, Tpstate::code_def def) {
  auto& defs = table[code_key(name, patch_kind)];
  defs.clear();
  defs.push_back(std::move(def));
}

// The pointer leads into the table itself: a later define_code for the same name and kind destroys
// the definition it points to. Lookup goes through find, so asking for an unknown name adds no
// entry; the answer is then null.
const Tpstate::code_def* find_code(const Tpstate::code_table& table, std::string_view name, bool patch_kind) {
  auto it = table.find(code_key(name, patch_kind));
  // An entry with no definitions counts as undefined; calling back() on it would be undefined
  // behaviour.
  if (it == table.end() || it->second.empty()) return nullptr;
  return &it->second.back();
}

// For " a\t b" the first pass skips to index 1 and takes "a", the second skips the tab and the
// blank and takes "b" at index 4. Line ends are not separators, so "a\nb" stays one word.
std::vector<std::string> split_apart(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    // With blanks at the end of the text, i has already reached the end and j equals it; the test
    // keeps an empty word out.
    if (j > i) words.emplace_back(text.substr(i, j - i));
    i = j;
  }
  return words;
}

// The range may end exactly at the buffer's end: in 10 bytes, 4 bytes at offset 6 fit and 4 bytes
// at offset 7 do not. Zero bytes at offset 10 also pass, so a true result does not mean that there
// is a byte at off.
bool in_bounds(std::string_view buffer, int64_t off, int64_t n) {
  return off >= 0 && n >= 0 && off + n <= int64_t(buffer.size());
}

void bounds_check(std::string_view file, std::string_view buffer, int64_t off, int64_t n) {
  if (in_bounds(buffer, off, n)) return;
  // The size and offset appear only in this printed line; the exception carries just the file
  // name, so the line has to come out before the throw.
  Util::log_and_print("ERROR: illegal %d-byte read from offset %d of %d-byte file %s\n", n, off,
                      int64_t(buffer.size()), std::string(file));
  throw Failure(std::string(file) + ": read out of bounds");
}

// Checks only and changes nothing, so a caller has to run it before touching the buffer for a
// refused write to leave the bytes as they were.
void bounds_check_write(std::string_view file, std::string_view buffer, int64_t off, int64_t n,
                        std::string_view shown) {
  if (in_bounds(buffer, off, n)) return;
  Util::log_and_print("ERROR: illegal %d-byte write (%s) offset %d of %d-byte file %s\n", n, std::string(shown), off,
                      int64_t(buffer.size()), std::string(file));
  throw Failure(std::string(file) + ": write out of bounds");
}

}  // namespace Tppatch
