# Test grammars, compiled by lrgen into one library that the generator and
# driver tests link; included from tests/CMakeLists.txt.
add_library(lurmo_test_grammars STATIC)
target_link_libraries(lurmo_test_grammars PUBLIC lurmo_core lurmo_glr)
target_include_directories(lurmo_test_grammars PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
foreach(g calc lalr nest)
  lurmo_grammar(lurmo_test_grammars ${CMAKE_CURRENT_LIST_DIR}/grammars/${g}.y)
endforeach()
# ambig's actions split over files, order's in one.
lurmo_grammar(lurmo_test_grammars ${CMAKE_CURRENT_LIST_DIR}/grammars/ambig.y GLR PARTS 3)
lurmo_grammar(lurmo_test_grammars ${CMAKE_CURRENT_LIST_DIR}/grammars/order.y GLR)
foreach(t tools_lrgen core_parsing)
  target_link_libraries(${t} PRIVATE lurmo_test_grammars)
endforeach()
target_compile_definitions(tools_lrgen PRIVATE
  LRGEN_EXE="$<TARGET_FILE:lrgen>"
  LRGEN_GRAMMARS="${CMAKE_CURRENT_LIST_DIR}/grammars")
add_dependencies(tools_lrgen lrgen)
