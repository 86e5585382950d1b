#include "core/context.hpp"

#include "core/util.hpp"

namespace Util {

void push_context(std::string file, lexbuf* buf) {
  contexts.context_stack.push_back(parse_context{1, 0, 0, std::move(file), buf, false});
}
void pop_context() {
  if (!contexts.context_stack.empty()) contexts.context_stack.pop_back();
}
parse_context& the_context() {
  if (contexts.context_stack.empty()) throw Failure("no current parsing context");
  return contexts.context_stack.back();
}
std::unique_ptr<lexbuf> lex_init(std::string file, std::FILE*) {
  auto b = std::make_unique<lexbuf>(std::string());
  push_context(std::move(file), b.get());
  return b;
}
std::unique_ptr<lexbuf> lex_init_from_string(std::string file, std::string text) {
  auto b = std::make_unique<lexbuf>(std::move(text));
  push_context(std::move(file), b.get());
  return b;
}
std::unique_ptr<lexbuf> lex_init_from_internal_string(std::string file, std::string text) {
  return lex_init_from_string(std::move(file), std::move(text));
}
void newline() {}
void tab() {}
void str_adj(lexbuf&) {}
void input_error(std::string_view, std::string_view) { throw Parsing::Parse_error(); }
void lex_error(std::string_view m) { input_error("LEXER", m); }
void parse_error(std::string_view m) { input_error("PARSE", m); }
int32_t my_int_of_string(std::string_view) { return 0; }
void parse_file_impl(bool, const Source&, const std::string&, const std::function<void(lexbuf&)>&) {}
void add_inlined(std::string, std::string) {}
const std::string* find_inlined(std::string_view) { return nullptr; }
void clear_inlined() {}
void set_builtin_inlined(std::vector<std::pair<std::string, std::string>>) {}

}  // namespace Util
