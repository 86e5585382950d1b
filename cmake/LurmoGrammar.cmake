# lurmo_grammar(<target> <grammar-file> [YACC] [GLR])
#
# Runs tools/lrgen on a grammar file at build time and adds the generated
# sources to <target>. YACC (the default) writes <name>.hpp/.cpp for the LR
# driver (core/parsing.hpp); GLR writes <name>_glr.hpp/.cpp for the GLR
# engine. Everything generated stays in the target's build folder, together
# with <name>.report, the conflicts and precedence decisions of the grammar.
function(lurmo_grammar target grammar)
  cmake_parse_arguments(G "YACC;GLR" "" "" ${ARGN})
  if(G_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lurmo_grammar: unknown arguments ${G_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT G_YACC AND NOT G_GLR)
    set(G_YACC ON)
  endif()
  get_filename_component(src "${grammar}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT EXISTS "${src}")
    message(FATAL_ERROR "lurmo_grammar: no grammar file ${src}")
  endif()
  get_filename_component(name "${grammar}" NAME_WE)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}")
  set(args)
  set(outs)
  set(srcs)
  if(G_YACC)
    list(APPEND args --yacc "${dir}/${name}")
    list(APPEND outs "${dir}/${name}.hpp" "${dir}/${name}.cpp")
    list(APPEND srcs "${dir}/${name}.cpp")
  endif()
  if(G_GLR)
    list(APPEND args --glr "${dir}/${name}_glr")
    list(APPEND outs "${dir}/${name}_glr.hpp" "${dir}/${name}_glr.cpp")
    list(APPEND srcs "${dir}/${name}_glr.cpp")
  endif()
  add_custom_command(
    OUTPUT ${outs} "${dir}/${name}.report"
    COMMAND lrgen ${args} --report "${dir}/${name}.report" "${src}"
    DEPENDS lrgen "${src}"
    COMMENT "Generating the parser of ${grammar}"
    VERBATIM)
  target_sources(${target} PRIVATE ${srcs})
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE "${dir}")
  else()
    target_include_directories(${target} PUBLIC "${dir}")
  endif()
endfunction()

# lurmo_grammars(<target> [DIR <dir>] [GLR <file>...] [BOTH <file>...])
#
# Runs lurmo_grammar for every grammar file (*.y) of DIR (default: the
# folder of the calling CMakeLists.txt), so that a grammar kept beside its
# module is built without naming it. Files listed under GLR (by file name)
# get the GLR tables instead of the LR ones, files under BOTH get both.
function(lurmo_grammars target)
  cmake_parse_arguments(G "" "DIR" "GLR;BOTH" ${ARGN})
  if(G_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lurmo_grammars: unknown arguments ${G_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT G_DIR)
    set(G_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  get_filename_component(G_DIR "${G_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB grammars CONFIGURE_DEPENDS "${G_DIR}/*.y")
  list(SORT grammars)
  set(seen)
  foreach(g ${grammars})
    get_filename_component(fname "${g}" NAME)
    list(APPEND seen "${fname}")
    if(fname IN_LIST G_BOTH)
      lurmo_grammar(${target} "${g}" YACC GLR)
    elseif(fname IN_LIST G_GLR)
      lurmo_grammar(${target} "${g}" GLR)
    else()
      lurmo_grammar(${target} "${g}" YACC)
    endif()
  endforeach()
  foreach(fname ${G_GLR} ${G_BOTH})
    if(NOT fname IN_LIST seen)
      message(FATAL_ERROR "lurmo_grammars: ${G_DIR} has no grammar file ${fname}")
    endif()
  endforeach()
endfunction()
