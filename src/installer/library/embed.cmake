# Writes OUT: a C++ table of every .tpa/.tpp file in DIR as (name, text),
# so the library texts ship inside the program.
file(GLOB texts ${DIR}/*.tpa ${DIR}/*.tpp)
list(SORT texts)
set(body "// Generated from src/installer/library/ at build time; do not edit.\n#include \"installer/library/tph.hpp\"\n\nnamespace Tph {\n\nconst std::vector<std::pair<std::string_view, std::string_view>>& embedded() {\n  static const std::vector<std::pair<std::string_view, std::string_view>> texts = {\n")
foreach(f ${texts})
  get_filename_component(name ${f} NAME)
  file(READ ${f} content)
  string(APPEND body "      {\"${name}\", R\"lurmo_tph(${content})lurmo_tph\"},\n")
endforeach()
string(APPEND body "  };\n  return texts;\n}\n\n}  // namespace Tph\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
