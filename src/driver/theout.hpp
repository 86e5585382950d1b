// The output target of the text commands: standard output by default, or
// the file or folder named by --out / --append. A file is opened on first
// use, so a target that cannot be created fails at the first write, not
// when the option is read.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/case_ins.hpp"
#include "core/util.hpp"

namespace Main {

struct Theout {
  std::string folder = ".";  // --out/--append naming an existing folder
  std::string file;          // --out/--append naming anything else
  bool append = false;       // the last setting came from --append

  // The channel, opening the file target when that is still pending.
  std::FILE* channel();

 private:
  friend void set_theout(Theout&, bool, const std::string&);
  friend void close_theout(Theout&);
  Case_ins::File owned_;                 // the open file target
  std::optional<std::string> pending_;  // file to open on first use
  bool pending_append_ = false;
};

// Handler of --out (append false) and --append (append true).
void set_theout(Theout& t, bool append, const std::string& path);

void output_theout(Theout& t, const std::string& text);
template <typename... A>
void print_theout(Theout& t, Util::format<A...> f, const A&... a) {
  output_theout(t, Util::sprintf(f, a...));
}
void flush_theout(Theout& t);
// Flushes and closes a file target (standard output is only flushed).
void close_theout(Theout& t);

// The stem under which a command saves the output it derives from source:
// the source itself without --out; the --out file; or the --out folder with
// the source's file name. An extension of exts (any case) is removed.
std::string handle_out_boringness(const Theout& t, const std::string& source, std::vector<std::string> exts);

}  // namespace Main
