# SPDX-License-Identifier: MIT
# The include paths of the library's layers, as the build gave them: run with
#   -DQUOR_CXX=compiler -DQUOR_SOURCE_DIR=... -DQUOR_LAYER_TREES=<build>/layers
#   -DQUOR_GENERATED_DIR=... -DQUOR_DEFINES=NAME,NAME... -P check_layers.cmake
# For every layer, each header of its own folder preprocesses with the layer's
# include path (so no header of it reaches beyond what the layer may use), and
# one header of every subsystem folder that the layer may not use is not found.
cmake_minimum_required(VERSION 3.25)
foreach(var QUOR_CXX QUOR_SOURCE_DIR QUOR_LAYER_TREES QUOR_GENERATED_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_layers.cmake needs -D${var}=...")
  endif()
endforeach()

string(REPLACE "," ";" defines "${QUOR_DEFINES}")
list(TRANSFORM defines PREPEND -D)
set(folders platform system streams riff internet log module c_interface)
# What each layer may use, by the arrows of the design: platform and system
# stand on nothing else of ours; riff, internet and log on streams; module
# gathers every subsystem for the public header, and the C interface sits on
# top of them all.
set(may_use_platform platform)
set(may_use_system platform system)
set(may_use_streams platform streams)
set(may_use_riff platform riff streams)
set(may_use_internet internet platform streams)
set(may_use_log log platform streams)
set(may_use_module internet log module platform riff streams system)
set(may_use_c_interface c_interface internet log module platform riff streams system)
file(GLOB layers RELATIVE ${QUOR_LAYER_TREES} ${QUOR_LAYER_TREES}/*)
list(SORT layers)
if(NOT layers)
  message(FATAL_ERROR "no layer include folders below ${QUOR_LAYER_TREES}")
endif()

set(failures 0)
# preprocess(LAYER HEADER RESULT OUTPUT): preprocesses a file that includes
# HEADER, as a source of LAYER is compiled.
function(preprocess layer header result output)
  set(generated "")
  if("module" IN_LIST may_use_${layer})
    set(generated -I${QUOR_GENERATED_DIR})  # the version header, module's
  endif()
  execute_process(
    COMMAND ${QUOR_CXX} -std=c++20 -E ${defines} -I${QUOR_LAYER_TREES}/${layer} ${generated}
            ${probe_dir}/${layer}.cpp
    WORKING_DIRECTORY ${probe_dir}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${errors}" PARENT_SCOPE)
endfunction()

set(probe_dir ${CMAKE_CURRENT_BINARY_DIR}/layer-probes)
file(MAKE_DIRECTORY ${probe_dir})
foreach(layer IN LISTS layers)
  file(GLOB reach RELATIVE ${QUOR_LAYER_TREES}/${layer} ${QUOR_LAYER_TREES}/${layer}/*)
  list(SORT reach)
  if(NOT DEFINED may_use_${layer})
    message(SEND_ERROR "${layer}: a layer that this check does not know")
    math(EXPR failures "${failures} + 1")
  elseif(NOT reach STREQUAL may_use_${layer})
    message(SEND_ERROR "${layer}: the build lets it include ${reach}; it may use ${may_use_${layer}}")
    math(EXPR failures "${failures} + 1")
  endif()
  set(reach ${may_use_${layer}})
  foreach(folder IN LISTS folders)
    file(GLOB headers RELATIVE ${QUOR_SOURCE_DIR} ${QUOR_SOURCE_DIR}/${folder}/*.h)
    list(SORT headers)
    if(folder STREQUAL layer)
      set(expected reachable)
    elseif(folder IN_LIST reach)
      continue()  # checked as its own layer
    else()
      set(expected unreachable)
      list(GET headers 0 headers)
    endif()
    foreach(header IN LISTS headers)
      file(WRITE ${probe_dir}/${layer}.cpp "#include \"${header}\"\n")
      preprocess(${layer} ${header} status errors)
      if(expected STREQUAL "reachable" AND NOT status EQUAL 0)
        message(SEND_ERROR "${layer}: ${header} does not preprocess with the layer's include path:\n${errors}")
        math(EXPR failures "${failures} + 1")
      elseif(expected STREQUAL "unreachable" AND (status EQUAL 0 OR NOT errors MATCHES "${header}"))
        message(SEND_ERROR "${layer}: ${header}, of a folder the layer may not use, was found (status ${status}):\n${errors}")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()
  message(STATUS "${layer}: reaches ${reach}")
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} include check(s) failed")
endif()
