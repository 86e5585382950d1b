# One library per subsystem folder: static, or shared with
# LURMO_SHARED_LIBS (the test builds, so that the ~100 test programs do not
# each carry a copy of the whole program). Sources are picked up by glob so
# that adding a file needs no edit here.
#
# Headers are included by their path below src/ ("core/bytes.hpp"). A
# library exports only its own folder: it is linked under that path into an
# include folder of the build tree, so a layer sees the headers of the
# layers it depends on and no others.
function(lurmo_library name)
  cmake_parse_arguments(L "RECURSE" "" "DEPS;EXCLUDE" ${ARGN})
  if(L_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "lurmo_library: unknown arguments ${L_UNPARSED_ARGUMENTS}")
  endif()
  if(L_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  foreach(ex ${L_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()

  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(inc ${PROJECT_BINARY_DIR}/include/${name})
  get_filename_component(parent ${inc}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${inc}/${rel} SYMBOLIC)

  # A layer whose folder holds no sources yet is an interface to the
  # layers below it.
  if(srcs)
    add_library(${name} ${lurmo_library_type} ${srcs})
    target_include_directories(${name} PUBLIC ${inc})
    target_link_libraries(${name} PUBLIC ${L_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${inc})
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()
endfunction()
