# SPDX-License-Identifier: MIT
# The installed headers: one flat folder of the library's own, include/quor/.
#
# In the source tree each public header lives beside its subsystem's sources
# and includes the others by their path from the source root. The copies made
# here take the flat names of the installed folder (each begins with "quor" so
# that no generic name lands on a host's include path) and include each other
# by those names, in quotes, so that they find each other beside themselves
# whichever of <prefix>/include and <prefix>/include/quor a host puts on its
# path. The copies are made at configure time (a change to a public header
# reconfigures) into <build>/include/quor, which is what hosts in the build
# tree (the tool, benchmarks) compile against too.

# quor_stage_public_headers(OUT_DIR <dir> HEADERS <source path>=<installed name>...)
# Sets QUOR_STAGED_HEADERS in the caller to the staged files.
function(quor_stage_public_headers)
  cmake_parse_arguments(arg "" "OUT_DIR" "HEADERS" ${ARGN})
  set(sources "")
  set(names "")
  foreach(pair IN LISTS arg_HEADERS)
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 source)
    list(GET parts 1 name)
    if(name IN_LIST names)
      message(FATAL_ERROR "two public headers would be installed as ${name}")
    endif()
    list(APPEND sources ${source})
    list(APPEND names ${name})
  endforeach()

  set(staged "")
  foreach(source name IN ZIP_LISTS sources names)
    # A header the build makes lies at the same path below QUOR_GENERATED_DIR.
    set(path ${PROJECT_SOURCE_DIR}/${source})
    if(NOT EXISTS ${path} AND EXISTS ${QUOR_GENERATED_DIR}/${source})
      set(path ${QUOR_GENERATED_DIR}/${source})
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(READ ${path} text)
    # Every quoted include of a public header names another public header,
    # which is installed too; anything else would be missing from the package.
    string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
    foreach(directive IN LISTS includes)
      string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" included "${directive}")
      list(FIND sources ${included} index)
      if(index EQUAL -1)
        message(FATAL_ERROR "public header ${source} includes ${included}, which is not installed")
      endif()
      list(GET names ${index} installed)
      string(REPLACE "${directive}" "#include \"${installed}\"" text "${text}")
    endforeach()
    file(WRITE ${PROJECT_BINARY_DIR}/staging/${name} "${text}")
    configure_file(${PROJECT_BINARY_DIR}/staging/${name} ${arg_OUT_DIR}/${name} COPYONLY)
    list(APPEND staged ${arg_OUT_DIR}/${name})
  endforeach()
  set(QUOR_STAGED_HEADERS ${staged} PARENT_SCOPE)
endfunction()
