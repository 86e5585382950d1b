#include "core/context.hpp"

#include <unordered_map>

#include "core/case_ins.hpp"
#include "core/intlit.hpp"
#include "core/util.hpp"

namespace Util {

namespace {

// "\r\n" as "\n", as a file read in text mode gives it.
void text_mode(std::string& s) {
  size_t w = 0;
  for (size_t r = 0; r < s.size(); ++r) {
    if (s[r] == '\r' && r + 1 < s.size() && s[r + 1] == '\n') continue;
    s[w++] = s[r];
  }
  s.resize(w);
}

std::string read_all(std::FILE* f, const std::string& name) {
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  if (std::ferror(f)) throw Sys_error::of_errno(name, errno);
  return text;
}

}  // namespace

// ---- Contexts ---------------------------------------------------------------------

lexbuf::~lexbuf() {
  // The stack is a few contexts deep; a context left pointing here (by a
  // parse that failed before popping it) must not be read afterwards.
  for (auto& c : contexts.context_stack)
    if (c.lexbuf == this) c.lexbuf = nullptr;
}

void push_context(std::string file, lexbuf* buf) {
  contexts.context_stack.push_back(parse_context{1, 0, 0, std::move(file), buf, false});
}

void pop_context() {
  if (contexts.context_stack.empty()) {
    if (!contexts.no_context_ok) log_and_print("ERROR: no current parsing context to pop!\n");
    return;
  }
  contexts.context_stack.pop_back();
}

parse_context& the_context() {
  if (contexts.context_stack.empty()) {
    if (!contexts.no_context_ok) log_and_print("ERROR: no current parsing context\n");
    throw Failure("no current parsing context");
  }
  return contexts.context_stack.back();
}

std::unique_ptr<lexbuf> lex_init(std::string file, std::FILE* channel) {
  std::string text = read_all(channel, file);
  text_mode(text);
  auto b = std::make_unique<lexbuf>(std::move(text));
  push_context(std::move(file), b.get());
  return b;
}

std::unique_ptr<lexbuf> lex_init_from_string(std::string file, std::string text) {
  auto b = std::make_unique<lexbuf>(std::move(text));
  push_context(std::move(file), b.get());
  return b;
}

std::unique_ptr<lexbuf> lex_init_from_internal_string(std::string file, std::string text) {
  const parse_context& c = the_context();
  parse_context n{c.line, c.col - c.delta, 0, std::move(file), nullptr, true};
  auto b = std::make_unique<lexbuf>(std::move(text));
  n.lexbuf = b.get();
  contexts.context_stack.push_back(std::move(n));
  return b;
}

// ---- Position keeping ------------------------------------------------------------------

void newline() {
  parse_context& c = the_context();
  ++c.line;
  c.col = 1;
  c.delta = 0;
}

void tab() {
  parse_context& c = the_context();
  c.col = c.col - (c.col % 8) + 8;
}

void str_adj(lexbuf& buf) {
  parse_context& c = the_context();
  c.lexbuf = &buf;
  for (char ch : buf.lexeme()) {
    if (ch == '\n') {
      ++c.line;
      c.col = 1;
      c.delta = 0;
    } else {
      ++c.col;
      ++c.delta;
    }
  }
}

// ---- Error reports -----------------------------------------------------------------------

void input_error(std::string_view kind, std::string_view message) {
  const parse_context& c = the_context();
  if (contexts.report_errors) {
    std::string near = c.lexbuf ? std::string(c.lexbuf->lexeme()) : std::string();
    log_and_print("\n[%s] %s %s at line %d column %d-%d\nNear Text: %s\n\t%s\n", c.file, std::string(kind),
                  c.warn_only ? "WARNING" : "ERROR", c.line, c.col - c.delta, c.col - 1, near,
                  std::string(message));
  }
  throw Parsing::Parse_error();
}

void lex_error(std::string_view message) { input_error("LEXER", message); }
void parse_error(std::string_view message) { input_error("PARSE", message); }

int32_t my_int_of_string(std::string_view t) {
  // The script-literal form, except that a bare 2147483648 is taken too
  // (and wraps to -2147483648).
  if (auto v = detail::scan_int32(t, 2147483648ull, 2147483648ull)) return *v;
  parse_error("Not An Integer");
}

// ---- Inlined files ---------------------------------------------------------------------

namespace {
struct Inlined {
  // Newest last; texts are shared so that a parse reading one keeps it alive
  // while the table changes.
  std::unordered_map<std::string, std::vector<std::shared_ptr<const std::string>>> table{15};
  std::vector<std::pair<std::string, std::string>> builtin;
};
Inlined& inlined() {
  static Inlined t;
  return t;
}
std::shared_ptr<const std::string> find_shared(std::string_view name) {
  auto& t = inlined().table;
  auto it = t.find(std::string(name));
  if (it == t.end() || it->second.empty()) return nullptr;
  return it->second.back();
}
}  // namespace

void add_inlined(std::string name, std::string text) {
  inlined().table[std::move(name)].push_back(std::make_shared<const std::string>(std::move(text)));
}

const std::string* find_inlined(std::string_view name) { return find_shared(name).get(); }

void clear_inlined() {
  auto& t = inlined();
  t.table.clear();
  for (const auto& [n, s] : t.builtin) add_inlined(n, s);
}

void set_builtin_inlined(std::vector<std::pair<std::string, std::string>> texts) {
  inlined().builtin = std::move(texts);
  for (const auto& [n, s] : inlined().builtin) add_inlined(n, s);
}

// ---- Parsing a whole source ------------------------------------------------------------

void parse_file_impl(bool report, const Source& source, const std::string& timer,
                     const std::function<void(lexbuf&)>& run) {
  const bool saved = contexts.report_errors;
  contexts.report_errors = report;
  std::string name;
  std::shared_ptr<const std::string> keep;  // an inlined text being read
  std::unique_ptr<lexbuf> buf;
  try {
    if (auto* nt = std::get_if<Named_text>(&source)) {
      name = nt->name;
      buf = std::make_unique<lexbuf>(lexbuf::view_t{}, nt->text);
    } else {
      name = std::get<std::string>(source);
      if ((keep = find_shared(name))) {
        buf = std::make_unique<lexbuf>(lexbuf::view_t{}, *keep);
      } else {
        Case_ins::File f = Case_ins::open_in(name);
        std::string text = read_all(f.get(), name);
        f.reset();
        text_mode(text);
        buf = std::make_unique<lexbuf>(std::move(text));
      }
    }
  } catch (...) {
    contexts.report_errors = saved;
    throw;
  }
  auto& stack = contexts.context_stack;
  const size_t depth = stack.size();
  // On every way out (a report that cannot be written included): the
  // contexts of this parse are popped and the caller's setting is back.
  struct Unwind {
    std::deque<parse_context>& stack;
    size_t depth;
    bool saved;
    ~Unwind() {
      while (stack.size() > depth) stack.pop_back();
      contexts.report_errors = saved;
    }
  } unwind{stack, depth, saved};
  push_context(name, buf.get());
  try {
    Stats::time(timer, [&] { run(*buf); });
  } catch (...) {
    std::exception_ptr ep = std::current_exception();
    std::string text = printexc_to_string(ep);
    // Contexts that the failed parse left behind go first, newest first:
    // their buffers went with the frames that made them, and the report is
    // about this source.
    while (stack.size() > depth + 1) stack.pop_back();
    if (stack.size() == depth + 1) {
      try {
        input_error("", text);
      } catch (const Parsing::Parse_error&) {
      }
    }
    while (stack.size() > depth) stack.pop_back();
    contexts.report_errors = saved;
    if (report) log_and_print("ERROR: parsing [%s]: %s\n", name, text);
    std::rethrow_exception(ep);
  }
  while (stack.size() > depth) stack.pop_back();
  contexts.report_errors = saved;
  log_or_print_modder("[%s] parsed\n", name);
}

}  // namespace Util
