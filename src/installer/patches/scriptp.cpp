// Script, dialogue and compression patches: the buffer turned between
// compiled and source forms, compiled scripts edited by blocks and by text
// diffs, trigger lists rewritten, stretches of the buffer compressed and
// inflated.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <variant>

#include "core/case_ins.hpp"
#include "core/context.hpp"
#include "core/exn.hpp"
#include "core/files.hpp"
#include "core/names.hpp"
#include "core/util.hpp"
#include "core/var.hpp"
#include "dialogue/parsewrappers.hpp"
#include "gamedata/cbif.hpp"
#include "installer/patches/common.hpp"
#include "installer/patches/kinds.hpp"
#include "installer/values/tphelp_engine.hpp"
#include "installer/values/tppe.hpp"
#include "script/bcs.hpp"
#include "script/bcs_print.hpp"
#include "script/diff.hpp"
#include "script/refactor.hpp"
#include "script/script_files.hpp"

namespace Tppatch {

namespace {
// The trigger parser the refactoring engine calls back: the text as a bare
// trigger list of script source, reported under an empty name.
Refactorbaf::trigger_list load_triggers(std::string_view text) {
  return Util::parse_file(true, Util::Named_text{"", std::string(text)}, "parsing .baf files",
                          [](Util::lexbuf& b) { return Refactorbafparser::trigger_list(b.text()); });
}
}  // namespace

}  // namespace Tppatch

namespace Tppatch::Kinds {

namespace P = Tp::Patch;

namespace {

// Game scripts that ship malformed; failing to read one is not the mod's fault.
bool known_malformed(const std::string& file) {
  static constexpr std::array<std::string_view, 11> names = {
      "RDOG.BCS",     "RDWARF.BCS",   "RETTER.BCS",   "RGIBBLER.BCS", "RHALFLIN.BCS", "RHOBGOBA.BCS",
      "RHOBGOBF.BCS", "RKOBOLD.BCS",  "ROGRE.BCS",    "RSIREN.BCS",   "RSIRINE.BCS"};
  const std::string up = Case_ins::fold(file);
  for (auto n : names)
    if (up == n) return true;
  return false;
}

std::string lower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

std::string extension(const std::string& file) { return lower(Names::split(file).second); }

// The dialogue compiler's current game, set for a scope.
struct Current_game : Own::Restore<Load::game*> {
  explicit Current_game(Load::game& g) : Own::Restore<Load::game*>(Dc::state.game_while_loading, &g) {}
};

// Compiled script text of a parsed script.
std::string bcs_text(Load::game& g, const Bcs::bcs_script& s) {
  std::string out;
  out.reserve(40960);
  Bcs::save_bcs(g, out, s);
  return out;
}

// Runs a compiling or decompiling step; a known-malformed game script that
// fails keeps its bytes.
template <class F>
void convert_script(const context& c, std::string& buffer, F&& step) {
  try {
    buffer = step();
  } catch (const Exn&) {
    if (!known_malformed(c.file)) throw;
    Util::log_only("WARNING: ignoring known-malformed %s\n", c.file);
  }
}

void run_one(const context& c, std::string& buffer, const Tp::tp_patch& p) {
  if (c.processor) c.processor(c, buffer, p);
  else process_patch2_real(c, buffer, p);
}

// Compiled script text of a block file: BAF source is compiled, anything
// else is taken as it is.
std::string bcs_buff_of_baf_or_bcs(Load::game& g, const std::string& file) {
  if (extension(file) != "baf") return Util::load_file(file);
  try {
    Current_game cg(g);
    return bcs_text(g, Parsewrappers::handle_baf_filename(file));
  } catch (const Exn& e) {
    Util::log_and_print("ERROR: error compiling [%s]: %s\n", file, Util::printexc_to_string(e));
    throw;
  }
}

void no_block(const std::string& old_file) {
  Util::set_errors(__FILE__, __LINE__);
  Util::log_and_print("WARNING: cannot find block matching [%s]\n", old_file);
}

// Every occurrence of block replaced by the new text as it stands.
std::string replace_all_literal(std::string_view text, std::string_view block, std::string_view with) {
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(block); at != std::string_view::npos; at = text.find(block, from)) {
    out.append(text.substr(from, at - from));
    out.append(with);
    from = at + block.size();
  }
  out.append(text.substr(from));
  return out;
}

template <class Block>
void replace_block(const context& c, std::string& buffer, const Block& x, bool regexp) {
  const std::string old_file = Var::get_string(x.old_file);
  const std::string new_file = Var::get_string(x.new_file);
  bool found = false;
  if (regexp) {
    const std::string pattern = Util::load_file(old_file);
    const std::string templ = Util::load_file(new_file);
    if (!pattern.empty()) {
      const Regex::regexp re = Regex::compile(pattern);
      if (Regex::search_forward(re, buffer)) {
        buffer = Regex::global_replace(re, templ, buffer);
        found = true;
      }
    }
  } else {
    const std::string o = Tphelp::body_of_script(bcs_buff_of_baf_or_bcs(c.g(), old_file));
    const std::string n = Tphelp::body_of_script(bcs_buff_of_baf_or_bcs(c.g(), new_file));
    // An empty block would be found everywhere.
    if (!o.empty() && buffer.find(o) != std::string::npos) {
      buffer = replace_all_literal(buffer, o, n);
      found = true;
    }
  }
  if (found) return;
  if (x.on_mismatch) process_patch2(c, buffer, *x.on_mismatch);
  else no_block(old_file);
}

void apply_bcs_patch(std::string& buffer, const P::APPLY_BCS_PATCH& x) {
  const std::string patch_file = Var::get_string(x.patch_file);
  const std::string patch = Util::load_file(patch_file);
  if (patch.empty()) return;
  auto fallback = [&] { buffer = Util::load_file(Var::get_string(*x.copy_file)); };
  Diff::do_patch_result r;
  try {
    r = Diff::do_patch(buffer, patch, false);
  } catch (const Not_found&) {
    Util::log_and_print("Error: applying patch %s failed.\n", patch_file);
    if (x.copy_file) fallback();
    else Util::set_errors(__FILE__, __LINE__);
    return;
  }
  if (r.failed > 0) {
    Util::log_or_print("ERROR: Cannot apply patch %s (%d bad chunks).\n", patch_file, r.failed);
    if (!x.copy_file) throw Failure("Cannot Apply Patch");
    fallback();
    return;
  }
  if (r.already_applied > 0)
    Util::log_and_print("WARNING: %d chunks in patch file %s already applied.\n", r.already_applied, patch_file);
  buffer = std::move(r.text);
}

// The refactoring rule in force for a scope; the engine prints trigger
// lists back unchanged once it is gone.
class Refactor_rule {
 public:
  explicit Refactor_rule(const Refactorbaf::request& r) { Refactorbaf::set_refactor(r); }
  ~Refactor_rule() { Refactorbaf::set_refactor(std::nullopt); }
  Refactor_rule(const Refactor_rule&) = delete;
  Refactor_rule& operator=(const Refactor_rule&) = delete;
};

void refactor_trigger(const context& c, std::string& buffer, const P::REFACTOR_TRIGGER& x) {
  try {
    const std::string from = Var::get_string(Tppe::eval_pe_str(x.from));
    const std::string to = Var::get_string(Tppe::eval_pe_str(x.to));
    Refactor_rule rule(Refactorbaf::request{from, to, x.case_sensitive, x.exact});
    Refactorbaf::parse_triggers = load_triggers;
    const std::string kind = x.forced ? *x.forced : extension(c.file);
    const Util::Source src = Util::Named_text{c.file, buffer};
    if (kind == "baf" || kind == "bcs" || kind == "bs") {
      buffer = Util::parse_file(true, src, "parsing .baf files",
                                [](Util::lexbuf& b) { return Refactorbafparser::baf_file(b.text()); });
    } else if (kind == "d" || kind == "dlg") {
      buffer = Util::parse_file(true, src, "parsing .d files",
                                [](Util::lexbuf& b) { return Refactordparser::d_file(b.text()); });
    } else {
      throw Failure(Util::sprintf("Unknown extension for REFACTOR_*_TRIGGER: %s", kind));
    }
  } catch (const Exn& e) {
    Util::log_and_print("WARNING: REFACTOR_TRIGGER %s failed (%s)\n", c.file, Util::printexc_to_string(e));
    Util::set_errors(__FILE__, __LINE__);
  }
}

void decompile_and_patch(const context& c, std::string& buffer, const P::DECOMPILE_AND_PATCH& x) {
  const std::string ext = extension(c.file);
  Tp::tp_patch decompile, compile;
  if (ext == "bcs" || ext == "bs") {
    decompile = Tp::mk_patch(P::DECOMPILE_BCS_TO_BAF{});
    compile = Tp::mk_patch(P::COMPILE_BAF_TO_BCS{});
  } else if (ext == "dlg") {
    decompile = Tp::mk_patch(P::DECOMPILE_DLG_TO_D{});
    compile = Tp::mk_patch(P::COMPILE_D_TO_DLG{});
  } else {
    throw Failure(Util::sprintf("Unknown extension for DECOMPILE_AND_PATCH: %s", ext));
  }
  // Worked on apart, so a failing step leaves the compiled bytes alone.
  std::string text = buffer;
  run_one(c, text, decompile);
  for (const auto& p : x.patches) run_one(c, text, p);
  run_one(c, text, compile);
  buffer = std::move(text);
}

// ---- Compression ------------------------------------------------------------

// Inflates the zlib stream data[off, off + len) into a text that grows
// with the stream, so a damaged size field cannot claim memory the stream
// never fills; the stream must give exactly `expected` bytes.
std::string inflate_stream(std::string_view data, size_t off, size_t len, int64_t expected) {
  if (expected < 0) throw Cbif::Error("wrong uncompressed size");
  const size_t want = static_cast<size_t>(expected);
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{z};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + off));
  z.avail_in = static_cast<uInt>(len);
  std::string out;
  size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      // One byte beyond the expected size tells a stream that is too long.
      if (used > want) throw Cbif::Error("wrong uncompressed size");
      const size_t room = std::max<size_t>(16384, used);
      out.resize(used + std::min(room, want + 1 - used));
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    z.avail_out = static_cast<uInt>(out.size() - used);
    const int r = inflate(&z, Z_NO_FLUSH);
    used = out.size() - z.avail_out;
    if (r == Z_STREAM_END) break;
    if (r == Z_MEM_ERROR) throw std::bad_alloc();
    if (r == Z_NEED_DICT || r == Z_DATA_ERROR || r == Z_STREAM_ERROR)
      throw Cbif::Error("invalid or incomplete deflate data");
    // No progress possible with room left to write: the input ended inside
    // the stream.
    if (r == Z_BUF_ERROR && z.avail_out != 0)
      throw Cbif::Error("invalid or incomplete deflate data");
  }
  if (used != want) throw Cbif::Error("wrong uncompressed size");
  out.resize(used);
  return out;
}

template <class X>
void compression(const context& c, std::string& buffer, const X& x, bool compress) {
  Load::game& g = c.g();
  const int32_t start = Tppe::eval_pe(buffer, g, x.a);
  const int32_t length = Tppe::eval_pe(buffer, g, x.b);
  const int32_t third = Tppe::eval_pe(buffer, g, x.c);
  bounds_check(c.file, buffer, start, length);
  int32_t from = 0, to = 0;
  if (auto* f = std::get_if<P::Dest::File>(&x.dest)) {
    from = Tppe::eval_pe(buffer, g, f->a);
    to = Tppe::eval_pe(buffer, g, f->b);
    bounds_check_write(c.file, buffer, from, int64_t(to) - from, "");
  }
  std::string data;
  if (compress) {
    if (third < 0 || third > 9) throw Failure(Util::sprintf("compression level %d is not between 0 and 9", third));
    data = Cbif::compress(third, buffer, start, length);
  } else {
    data = inflate_stream(buffer, static_cast<size_t>(start), static_cast<size_t>(length), third);
  }
  std::visit(
      [&](const auto& d) {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, P::Dest::Replace>) {
          buffer = std::move(data);
        } else if constexpr (std::is_same_v<D, P::Dest::File>) {
          buffer.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), data);
        } else {
          Var::set_string(Own::var_name(d.target), std::move(data));
        }
      },
      x.dest);
}

}  // namespace

void script(const context& c, std::string& buffer, const Tp::patch_node& p) {
  Load::game& g = c.g();
  // By kind, not by visiting: a visit instantiates its body for every one
  // of the hundred patch kinds, which made this file heavy to compile.
  if (std::holds_alternative<P::COMPILE_BAF_TO_BCS>(p.v)) {
    convert_script(c, buffer, [&] {
      Current_game cg(g);
      return bcs_text(g, Parsewrappers::handle_script_buffer(c.file + ".BAF", buffer));
    });
  } else if (std::holds_alternative<P::DECOMPILE_BCS_TO_BAF>(p.v)) {
    convert_script(c, buffer, [&] {
      const Bcs::bcs_script s = Parsewrappers::handle_script_buffer(c.file + ".BCS", buffer);
      std::string out;
      out.reserve(40960);
      Bcs::print_script_text(g, out, Bcs::print_options{}, s);
      return out;
    });
  } else if (std::holds_alternative<P::COMPILE_D_TO_DLG>(p.v)) {
    buffer = Parsewrappers::handle_d_buffer(g, c.file, buffer);
  } else if (std::holds_alternative<P::DECOMPILE_DLG_TO_D>(p.v)) {
    buffer = Parsewrappers::handle_dlg_buffer(g, c.file, buffer);
  } else if (const auto* x = Tp::get_kind_if<P::REPLACE_BCS_BLOCK>(&p.v)) {
    replace_block(c, buffer, *x, false);
  } else if (const auto* x = Tp::get_kind_if<P::REPLACE_BCS_BLOCK_REGEXP>(&p.v)) {
    replace_block(c, buffer, *x, true);
  } else if (const auto* x = Tp::get_kind_if<P::APPLY_BCS_PATCH>(&p.v)) {
    apply_bcs_patch(buffer, *x);
  } else if (const auto* x = std::get_if<P::DECOMPILE_AND_PATCH>(&p.v)) {
    decompile_and_patch(c, buffer, *x);
  } else if (const auto* x = Tp::get_kind_if<P::REFACTOR_TRIGGER>(&p.v)) {
    refactor_trigger(c, buffer, *x);
  } else if (const auto* x = std::get_if<P::DECOMPRESS>(&p.v)) {
    compression(c, buffer, *x, false);
  } else if (const auto* x = std::get_if<P::COMPRESS>(&p.v)) {
    compression(c, buffer, *x, true);
  }
}

}  // namespace Tppatch::Kinds
