#include "driver/theout.hpp"

#include <fcntl.h>

#include <cerrno>

#include "core/console.hpp"
#include "core/case_ins.hpp"
#include "core/exn.hpp"
#include "core/files.hpp"
#include "core/names.hpp"
#include "core/util.hpp"

namespace Main {

std::FILE* Theout::channel() {
  if (pending_) {
    // Kept pending until it opens: a target that cannot be created fails
    // every write, never sending the text to standard output instead.
    int flags = O_WRONLY | O_CREAT | (pending_append_ ? O_APPEND : O_TRUNC);
    owned_ = Case_ins::open_out_gen(*pending_, flags, 0666, pending_append_ ? "a" : "w");
    pending_.reset();
  }
  return owned_ ? owned_.get() : stdout;
}

void set_theout(Theout& t, bool append, const std::string& path) {
  t.append = append;
  if (Util::is_directory(path)) {
    t.folder = path;
    return;
  }
  t.file = path;
  // A file opened by an earlier --out is finished with; the new one opens
  // on first use.
  if (t.owned_) std::fflush(t.owned_.get());
  t.owned_.reset();
  t.pending_ = path;
  t.pending_append_ = append;
}

void output_theout(Theout& t, const std::string& text) {
  std::FILE* f = t.channel();
  // Without a target the listing is console output, in step with messages.
  if (f == stdout) return Console::print(text);
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size())
    throw Sys_error::of_errno(t.file, errno);
}

void flush_theout(Theout& t) {
  std::FILE* f = t.channel();
  if (std::fflush(f) != 0) throw Sys_error::of_errno(t.file.empty() ? "standard output" : t.file, errno);
}

void close_theout(Theout& t) {
  if (t.owned_) {
    std::FILE* f = t.owned_.release();
    if (std::fclose(f) != 0) throw Sys_error::of_errno(t.file, errno);
  } else {
    // Standard output may hold buffered text: a failure to write it is this
    // run's failure too.
    Console::flush_out();
  }
}

std::string handle_out_boringness(const Theout& t, const std::string& source, std::vector<std::string> exts) {
  const bool debug = Util::state.debug_mode;
  try {
    if (debug) {
      Util::log_and_print("\n\nhandle_out_boringness received %s as a file name.\n", source);
      if (t.folder == "." && t.file.empty())
        Util::log_and_print("no --out\n");
      else if (!t.file.empty() && t.folder != ".")
        Util::log_and_print("You're a pervert, decide where to put your stuff!\n");
      else if (!t.file.empty())
        Util::log_and_print("--out a_file: %s\n", t.file);
      else
        Util::log_and_print("--out a_dir: %s\n", t.folder);
    }
    for (auto& e : exts) e = Case_ins::fold(e);
    std::string result;
    if (t.folder == "." && t.file.empty()) {
      result = source;
    } else if (!t.file.empty()) {
      result = t.folder == "." ? t.file : source;
    } else {
      auto [name, ext] = Names::split(Names::basename(source));
      result = t.folder;
      if (result.empty() || !Case_ins::is_dir_sep(result.back())) result += "/";
      result += ext.empty() ? name : name + "." + ext;
    }
    auto [stem, ext] = Names::split(result);
    for (const auto& e : exts)
      if (Case_ins::fold(ext) == e) {
        result = stem;
        break;
      }
    if (debug) Util::log_and_print("handle_out_boringness returns %s\n", result);
    return result;
  } catch (const Exn&) {
    if (debug) Util::log_and_print("something happened...\nDefaulting to %s\n", source);
    return source;
  }
}

}  // namespace Main
