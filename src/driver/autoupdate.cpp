#include "driver/autoupdate.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/arch.hpp"
#include "core/case_ins.hpp"
#include "core/console.hpp"
#include "core/exn.hpp"
#include "core/files.hpp"
#include "core/names.hpp"
#include "core/util.hpp"
#include "core/version.hpp"
#include "driver/options.hpp"

namespace Autoupdate {

namespace {

constexpr std::string_view handover_var = "lurmoautoupdate";

struct Entry {
  std::string name;
  int version;
  std::string digest;
  bool own;  // the running program itself, not a file of the folder
};

int own_version() {
  int v = 0;
  for (const char* p = Version::version; *p; ++p) v = v * 10 + (*p - '0');
  return v;
}

const std::string& program_path() {
  static const std::string none;
  return Util::state.argv.empty() ? none : Util::state.argv[0];
}

// The running program's name as it stands, without its folder.
std::string own_name() { return Names::basename(program_path()); }

// The folder's copies, then the running program, highest version first.
std::vector<Entry> list_copies(const std::string& own, const std::string& own_digest) {
  std::unordered_map<std::string, int> versions(255);
  const int mine = own_version();
  versions.emplace(own_digest, mine);
  std::vector<Entry> found;
  try {
    for (const std::string& name : Case_ins::list_dir(".")) {
      // Only names of the copy form are opened at all.
      if (!Arch::is_lurmo_executable(name)) continue;
      std::optional<std::string> digest = Arch::copy_digest(name);
      if (!digest) continue;
      auto known = versions.find(*digest);
      int v;
      if (known != versions.end()) {
        v = known->second;
      } else {
        v = Arch::get_version("./" + name, settings.query_time_limit);
        Util::log_and_print(" version = %d\n", v);
        versions.emplace(*digest, v);
      }
      found.push_back({name, v, std::move(*digest), false});
    }
  } catch (const Exn&) {
    // What was found so far is the list.
  }
  std::vector<Entry> list(std::make_move_iterator(found.rbegin()), std::make_move_iterator(found.rend()));
  if (Arch::is_lurmo_executable(own)) list.push_back({own, mine, own_digest, true});
  std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.version > b.version; });
  return list;
}

// Replaces the copy `name` by bytes: a temporary file beside it, synced,
// made executable and renamed over it (the old file stays until then),
// then read back. Raises on any failure.
void write_copy(const std::string& name, std::string_view bytes) {
  Case_ins::Atomic_out out(name, 0755, Case_ins::New_file::via_temp, Case_ins::Links::replace);
  out.write(bytes);
  out.sync();
  out.set_mode(0755);
  out.commit();
  std::optional<std::string> back = Arch::read_copy(name);
  if (!back || *back != bytes) throw Failure(Util::sprintf("[%s] does not read back as written", name));
}

// The environment without the hand-over variables.
std::vector<std::string> plain_environment() {
  std::vector<std::string> env = Arch::environment();
  std::erase_if(env, [](const std::string& e) { return e.starts_with(handover_var); });
  return env;
}

// The command line again, with program as the program's name.
std::vector<std::string> arguments_for(const std::string& program) {
  std::vector<std::string> args = Util::state.argv;
  if (args.empty())
    args.push_back(program);
  else
    args[0] = program;
  return args;
}

// The end of a hand-over that could not be completed.
[[noreturn]] void give_up(const std::string& target, bool silent) {
  if (!silent) {
    Util::log_and_print(
        "\n\n\t***********************************************************\n\tLurmo has finished auto-updating "
        "all copies of itself\n\tin this directory. Please RE-RUN %s\n\tto actually install the mod.\n\t(sorry, "
        "I can't do it for you, Windows won't let me)\n",
        target);
    const char* term = std::getenv("TERM");
    if (!term || std::string_view(term) != "xterm") {
      try {
        (void)Console::try_read_line();
      } catch (const Exn&) {
        // Nobody to answer.
      }
    }
  }
  throw Main::Exit_now{3};
}

}  // namespace

std::vector<Copy> get_version_list() {
  std::vector<Copy> r;
  for (Entry& e : list_copies(own_name(), Arch::own_digest())) r.push_back({std::move(e.name), e.version});
  return r;
}

void verify_latest(bool restart_allowed) {
  const std::string own = own_name();
  const std::vector<Entry> list = list_copies(own, Arch::own_digest());
  if (Util::state.debug_mode)
    for (const Entry& e : list) Util::log_and_print("%s %d\n", e.name, e.version);
  if (list.size() < 2) return;
  const Entry& newest = list.front();
  if (list.back().version == newest.version) return;

  Util::log_and_print("Newest Lurmo is version %d, updating!\n", newest.version);
  Util::log_and_print("Lurmo files in version order:\n");
  for (const Entry& e : list) Util::log_and_print("  [%s] version %d\n", e.name, e.version);

  // The newest bytes, checked to be the ones that were asked for their
  // version.
  std::string fresh;
  if (newest.own) {
    fresh = Arch::read_own_executable();
  } else {
    std::optional<std::string> bytes = Arch::read_copy(newest.name);
    if (!bytes || Util::md5_hex(*bytes) != newest.digest)
      throw Failure(Util::sprintf("[%s] changed while the copies were being updated", newest.name));
    fresh = std::move(*bytes);
  }
  for (const Entry& e : list) {
    // A copy that did not tell its version may be anything: never replaced.
    if (e.own || e.name == own || e.version == newest.version || e.version < 0) continue;
    Util::log_and_print("\tCopying [%s] -> [%s]: ", newest.name, e.name);
    bool ok = true;
    try {
      write_copy(e.name, fresh);
    } catch (const Exn& x) {
      ok = false;
      Util::log_only("[%s] not updated: %s\n", e.name, Util::printexc_to_string(x));
    }
    Util::log_and_print("%b\n", ok);
  }
  if (newest.version == own_version()) return;

  // Hand over to a copy of the folder at the newest version, which will
  // update the file of our own name and start it again. Without a name of
  // the copy form there is nothing it could update.
  if (!Arch::is_lurmo_executable(own)) return;
  auto to = std::find_if(list.begin(), list.end(), [&](const Entry& e) {
    return !e.own && e.name != own && e.version == newest.version;
  });
  if (to == list.end() || !restart_allowed) return;
  const std::string program = "./" + to->name;
  std::vector<std::string> env{Util::sprintf("%s=%s", std::string(handover_var), own),
                               Util::sprintf("%ssilent=%d", std::string(handover_var), settings.selfupdate_msg ? 1 : 0)};
  for (std::string& e : plain_environment()) env.push_back(std::move(e));
  const int err = Arch::exec(program, arguments_for(program), env);
  throw Sys_error::of_errno(program, err);
}

void self() {
  const char* value = std::getenv(std::string(handover_var).c_str());
  if (!value || !*value) throw Not_found();
  // From here on the run belongs to the older copy: whatever fails, it
  // never goes on as an ordinary run of this one (that would install this
  // copy's mod under the older copy's name).
  const std::string target = value;
  const char* silent_value = std::getenv("lurmoautoupdatesilent");
  const bool silent = silent_value && std::string_view(silent_value) != "0";
  try {
    if (Util::state.debug_mode) {
      if (silent_value)
        Util::log_and_print("lurmoautoupdatesilent = %s\n", silent_value);
      else
        Util::log_and_print("lurmoautoupdatesilent is not set\n");
    }
    const std::optional<std::string> old = Arch::copy_digest(target);
    if (!old) {
      Util::log_and_print("ERROR: lurmoautoupdate [%s] does not name a copy of Lurmo in this folder\n", target);
      throw Main::Exit_now{3};
    }
    Util::log_and_print("Auto-Updating on behalf of [%s]\n", target);
    try {
      Util::log_and_print("\tCopying [%s] -> [%s]: ", program_path(), target);
      // A copy that holds these bytes already is started as it is.
      if (*old != Arch::own_digest()) write_copy(target, Arch::read_own_executable());
    } catch (const Exn& e) {
      // Starting what was not written could hand the run back to this
      // copy, and so on without end.
      Util::log_and_print("\nERROR: cannot update [%s]: %s\n", target, Util::printexc_to_string(e));
      give_up(target, silent);
    }
    Util::log_and_print("\nAuto-Updating on behalf of [%s] (done)\n", target);
    const std::string program = "./" + target;
    const int err = Arch::exec(program, arguments_for(program), plain_environment());
    Util::log_and_print("ERROR: cannot start [%s]: %s\n", program,
                        Util::printexc_to_string(Sys_error::of_errno(program, err)));
    give_up(target, silent);
  } catch (const Exn& e) {
    try {
      Util::log_and_print("ERROR: auto-update on behalf of [%s]: %s\n", target, Util::printexc_to_string(e));
    } catch (const Exn&) {
      // Nowhere to say it.
    }
    throw Main::Exit_now{3};
  }
}

}  // namespace Autoupdate
