# SPDX-License-Identifier: MIT
# The library's layers, one object library each, and the build's own check of
# the dependency direction between them:
#
#   quor_add_layer(NAME [BELOW LAYER...])
#
# makes quor_NAME, the objects of the subsystem folder NAME/, which may use
# NAME/ itself and the layers BELOW (and what those may use, in turn):
#
# - includes: the layer's sources see a folder of their own in the build tree,
#   layers/NAME/, holding a link to each subsystem folder that the layer may
#   reach and to nothing else, so that `#include "internet/..."` in a layer
#   below internet/ names a file that does not exist there;
# - calls: where the platform's linker refuses undefined symbols (a DLL always;
#   an ELF shared object with --no-undefined), quor_NAME_check links the
#   layer's objects with those of the layers it reaches into a shared library
#   that is never installed, so that a call into a layer above fails to link.
#   The top layer needs none: the library itself is linked that way.
#
# A layer's link libraries (the system's and third parties') are named once,
# on the layer that calls them; they reach the library, quor_static and every
# program through the layers above.
set(QUOR_LAYER_TREES ${PROJECT_BINARY_DIR}/layers)
# quor_layers() sets QUOR_LAYERS: every layer's name, lowest first.
set_property(GLOBAL PROPERTY QUOR_LAYERS "")
macro(quor_layers)
  get_property(QUOR_LAYERS GLOBAL PROPERTY QUOR_LAYERS)
endmacro()

# The check libraries' link: a DLL refuses undefined symbols by itself; an ELF
# shared object does with --no-undefined, once the sanitizer runtimes that
# instrumented objects call are linked in too (g++ links them into a shared
# object by itself, clang with -shared-libsan). The fuzz build instruments the
# layers with address and undefined-behaviour checks whatever QUOR_SANITIZE says.
set(QUOR_LAYER_CHECK_OPTIONS "")
if(NOT WIN32)
  if(QUOR_BUILD_FUZZ)
    list(APPEND QUOR_LAYER_CHECK_OPTIONS -fsanitize=address,undefined)
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (QUOR_SANITIZE OR QUOR_BUILD_FUZZ))
    list(APPEND QUOR_LAYER_CHECK_OPTIONS -shared-libsan)
  endif()
  list(APPEND QUOR_LAYER_CHECK_OPTIONS -Wl,--no-undefined)
endif()

function(quor_add_layer name)
  cmake_parse_arguments(arg "" "" "BELOW" ${ARGN})
  set(target quor_${name})
  add_library(${target} OBJECT)
  quor_own_code(${target})
  target_compile_definitions(${target} PRIVATE QUOR_BUILDING)
  if(WIN32)
    # The library's own code takes the lean system headers; a host including
    # <quor.h> gets the whole of <windows.h>, as it would by itself.
    target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN)
  endif()

  # What the layer reaches: itself and, through each layer below, all that
  # layer reaches.
  set(reach ${name})
  foreach(below IN LISTS arg_BELOW)
    if(NOT TARGET quor_${below})
      message(FATAL_ERROR "layer ${name}: the layer ${below} below it must be added first")
    endif()
    get_target_property(below_reach quor_${below} QUOR_LAYER_REACH)
    list(APPEND reach ${below_reach})
    # PUBLIC: the link libraries of the layers below flow to whatever links
    # this one (their objects do not: the library links every layer itself).
    target_link_libraries(${target} PUBLIC quor_${below})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  list(SORT reach)
  set_target_properties(${target} PROPERTIES QUOR_LAYER_REACH "${reach}")

  set(tree ${QUOR_LAYER_TREES}/${name})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree})
  foreach(folder IN LISTS reach)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${tree}/${folder} SYMBOLIC COPY_ON_ERROR)
  endforeach()
  target_include_directories(${target} PRIVATE ${tree})
  # The version header that the build writes belongs to module/.
  if("module" IN_LIST reach)
    target_include_directories(${target} PRIVATE ${QUOR_GENERATED_DIR})
  endif()

  set_property(GLOBAL APPEND PROPERTY QUOR_LAYERS ${name})
endfunction()

# quor_add_layer_checks(TOP): a check library for every layer but TOP, after
# all of them have their sources.
function(quor_add_layer_checks top)
  quor_layers()
  foreach(name IN LISTS QUOR_LAYERS)
    if(name STREQUAL top)
      continue()
    endif()
    get_target_property(reach quor_${name} QUOR_LAYER_REACH)
    set(check quor_${name}_check)
    add_library(${check} SHARED)
    foreach(layer IN LISTS reach)
      # Linked directly, each layer brings its objects and its link libraries.
      target_link_libraries(${check} PRIVATE quor_${layer})
    endforeach()
    target_link_options(${check} PRIVATE ${QUOR_LAYER_CHECK_OPTIONS})
    set_target_properties(${check} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/layer-checks
      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/layer-checks
      ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/layer-checks)
  endforeach()
endfunction()
