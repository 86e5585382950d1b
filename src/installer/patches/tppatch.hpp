// The patch interpreter: applies installer-language patches to the bytes of
// one file held in memory.
//
// A buffer is patched in place: every patch gets the buffer the one before
// left. A patch that fails raises a failure (an Exn) and leaves the buffer
// exactly as it was; a failing patch list may have applied its earlier
// patches, which is why PATCH_TRY keeps a copy and an action throws the
// whole buffer away.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "gamedata/load.hpp"
#include "installer/state/tpstate.hpp"
#include "tplang/tp.hpp"

namespace Tppatch {

// Whatever the action interpreter needs to run an action from inside a
// patch (the script being run, its language, ...); the patch interpreter
// only hands it back.
struct Action_context {
  virtual ~Action_context() = default;
};

// Runs actions for INNER_ACTION and for the array kinds that clear an array
// through an action. Implemented by the action interpreter; tests pass a
// small one.
class Action_runner {
 public:
  virtual ~Action_runner() = default;
  virtual void run_action(Action_context* ctx, Load::game& g, const Tp::tp_action& a) = 0;
};

struct context;

// Applies one patch to the buffer in place. Nested patch lists (loop
// bodies, functions, INNER_PATCH, ...) go through the context's processor,
// so the action interpreter can wrap every patch the same way.
using patch_processor = std::function<void(const context& c, std::string& buffer, const Tp::tp_patch& p)>;

struct context {
  std::string file;                    // the buffer's name, in messages and for the compilers
  Load::game* game = nullptr;
  Action_runner* runner = nullptr;     // none: INNER_ACTION fails
  Action_context* action_ctx = nullptr;
  patch_processor processor;           // empty: process_patch2_real

  Load::game& g() const { return *game; }
  // The same context for another buffer name (INNER_PATCH and the like).
  context renamed(std::string name) const {
    context c = *this;
    c.file = std::move(name);
    return c;
  }
};

// One patch of any kind: the READ step (process_patch1, timer "READ_*"),
// then the dispatcher (timer "process_patch2").
void process_patch2_real(const context& c, std::string& buffer, const Tp::tp_patch& p);

// A patch list folded over the buffer, each patch through the context's
// processor.
void process_patch2(const context& c, std::string& buffer, const Tp::list<Tp::tp_patch>& ps);

// Carries out a READ kind (READ_*, GET_STRREF, READ_2DA_ENTRY, COUNT_2DA_*,
// COUNT_REGEXP_INSTANCES), setting variables; other kinds do nothing.
void process_patch1(std::string_view file, Load::game& g, std::string_view buffer, const Tp::tp_patch& p);

// A patch list applied to the bytes of a separate buffer, with a fresh
// context built from the arguments (what COPY-like actions and tests call).
std::string apply_patches(Action_runner* runner, Action_context* action_ctx, std::string file, Load::game& g,
                          std::string buffer, const Tp::list<Tp::tp_patch>& ps);

// Splits a text on runs of blanks and tabs, dropping empty words.
std::vector<std::string> split_apart(std::string_view text);

// A read of n bytes at off of the buffer: false when out of bounds.
bool in_bounds(std::string_view buffer, int64_t off, int64_t n);
// The read bounds check without a default: prints the "illegal read" line
// and fails with "<file>: read out of bounds" when out of bounds.
void bounds_check(std::string_view file, std::string_view buffer, int64_t off, int64_t n);
// The write bounds check: prints the "illegal write" line showing what was
// about to be written and fails with "<file>: write out of bounds".
void bounds_check_write(std::string_view file, std::string_view buffer, int64_t off, int64_t n,
                        std::string_view shown);

// The key of a macro or function in the installer state's code tables
// (Tpstate::globals.macros, .functions): its name and whether it is a patch
// definition (true) or an action definition (false), so that both kinds
// of one name live side by side. The table holds the defining action
// (DEFINE_PATCH_FUNCTION, DEFINE_ACTION_FUNCTION, DEFINE_PATCH_MACRO,
// DEFINE_ACTION_MACRO), newest last.
std::string code_key(std::string_view name, bool patch_kind);
// Stores a definition under (name, kind), replacing the earlier one, and
// finds the newest: the one way in and out of the code tables, for
// definitions made by actions and by the file flags alike.
void define_code(Tpstate::code_table& table, std::string_view name, bool patch_kind, Tpstate::code_def def);
const Tpstate::code_def* find_code(const Tpstate::code_table& table, std::string_view name, bool patch_kind);

// The deepest nesting of patch lists (functions calling functions, nested
// loops, INNER_PATCH inside INNER_PATCH); beyond it the patch fails instead
// of exhausting the stack.
inline constexpr int max_depth = 1000;

}  // namespace Tppatch
