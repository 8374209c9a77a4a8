# SPDX-License-Identifier: MIT
# Uses the library only from an installed prefix, as a host would: checks what
# lies there (headers, the library with its SONAME links or the DLL with its
# import library, the CMake package, the pkg-config file, the tool), then builds
# hosts through the CMake package and through pkg-config and runs them, and
# runs the installed tool.
#
# Expects: prefix (the installed tree), QUOR_WORK_DIR, QUOR_CONSUMER_SOURCE,
# QUOR_GENERATOR, QUOR_VERSION, QUOR_LIBDIR (the library's folder below the
# prefix: lib, or lib/<multiarch> below /usr on Debian), and for a cross build
# QUOR_TOOLCHAIN and QUOR_EMULATOR; QUOR_READELF on POSIX.
set(libdir ${QUOR_LIBDIR})

function(run)
  cmake_parse_arguments(arg "" "WHAT" "COMMAND" ${ARGN})
  execute_process(COMMAND ${arg_COMMAND} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${arg_WHAT} failed (${result}):\n${out}\n${err}")
  endif()
  message(STATUS "${arg_WHAT}: ok ${out}")
endfunction()

function(expect_file path)
  if(NOT EXISTS ${prefix}/${path} OR IS_DIRECTORY ${prefix}/${path})
    message(FATAL_ERROR "the installed tree has no file ${path}")
  endif()
endfunction()

# expect_link(PATH TARGET): PATH is a symbolic link to TARGET, in the same folder.
function(expect_link path target)
  if(NOT IS_SYMLINK ${prefix}/${path})
    message(FATAL_ERROR "${path} is not a symbolic link")
  endif()
  file(READ_SYMLINK ${prefix}/${path} points_to)
  if(NOT points_to STREQUAL target)
    message(FATAL_ERROR "${path} points to ${points_to}, not ${target}")
  endif()
endfunction()

# The installed headers: one flat folder of the library's own.
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${prefix}/include ${prefix}/include/*)
if(NOT entries STREQUAL "quor")
  message(FATAL_ERROR "include/ holds more than the library's folder: ${entries}")
endif()
file(GLOB headers LIST_DIRECTORIES true RELATIVE ${prefix}/include/quor ${prefix}/include/quor/*)
foreach(header IN LISTS headers)
  if(IS_DIRECTORY ${prefix}/include/quor/${header} OR NOT header MATCHES "^quor(_[a-z0-9_]+)?\\.h$")
    message(FATAL_ERROR "include/quor/${header} is not one of the library's own headers")
  endif()
endforeach()
expect_file(include/quor/quor.h)
expect_file(include/quor/quor_c.h)  # the C interface

# The CMake package and the pkg-config file.
foreach(file quorConfig.cmake quorConfigVersion.cmake quorTargets.cmake)
  expect_file(${libdir}/cmake/quor/${file})
endforeach()
expect_file(${libdir}/pkgconfig/quor.pc)

# The library: libquor.so, a link for the linker to the SONAME's file, which
# links to the versioned file that names itself by the SONAME; on Windows
# quor.dll beside the programs and its import library for the linker.
string(REGEX MATCH "^[0-9]+" major ${QUOR_VERSION})
if(QUOR_TOOLCHAIN)
  expect_file(bin/quor.dll)
  expect_file(${libdir}/libquor.dll.a)
  expect_file(${libdir}/quor.lib)  # the import library of MSVC and clang-cl hosts
  file(GLOB libs RELATIVE ${prefix}/${libdir} ${prefix}/${libdir}/*quor*)
  list(SORT libs)
  if(NOT libs STREQUAL "libquor.dll.a;quor.lib")
    message(FATAL_ERROR "${libdir}/ holds ${libs}")
  endif()
else()
  expect_link(${libdir}/libquor.so libquor.so.${major})
  expect_link(${libdir}/libquor.so.${major} libquor.so.${QUOR_VERSION})
  expect_file(${libdir}/libquor.so.${QUOR_VERSION})
  execute_process(COMMAND ${QUOR_READELF} -d ${prefix}/${libdir}/libquor.so.${QUOR_VERSION} OUTPUT_VARIABLE dynamic
                  RESULT_VARIABLE result)
  if(result OR NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[libquor\\.so\\.${major}\\]")
    message(FATAL_ERROR "libquor.so.${QUOR_VERSION} does not name itself libquor.so.${major}:\n${dynamic}")
  endif()
  # The versioned files only: the library and its links, nothing else beside them.
  file(GLOB libs RELATIVE ${prefix}/${libdir} ${prefix}/${libdir}/*quor*)
  list(SORT libs)
  if(NOT libs STREQUAL "libquor.so;libquor.so.${major};libquor.so.${QUOR_VERSION}")
    message(FATAL_ERROR "${libdir}/ holds ${libs}")
  endif()
endif()

# Through find_package and the quor::quor target, with #include <quor.h>.
set(configure ${CMAKE_COMMAND} -S ${QUOR_CONSUMER_SOURCE} -B ${QUOR_WORK_DIR}/build -G ${QUOR_GENERATOR}
    -DCMAKE_BUILD_TYPE=Release)
if(QUOR_TOOLCHAIN)
  # A cross build finds packages inside its own root only: name the package's folder.
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${QUOR_TOOLCHAIN} -Dquor_DIR=${prefix}/${libdir}/cmake/quor)
else()
  list(APPEND configure -DCMAKE_PREFIX_PATH=${prefix})
endif()
run(WHAT "configuring the consumer" COMMAND ${configure})
run(WHAT "building the consumer" COMMAND ${CMAKE_COMMAND} --build ${QUOR_WORK_DIR}/build)
if(QUOR_TOOLCHAIN)
  # A Windows program finds the DLL beside itself.
  file(COPY ${prefix}/bin/quor.dll DESTINATION ${QUOR_WORK_DIR}/build)
  run(WHAT "the consumer host" COMMAND ${QUOR_EMULATOR} ${QUOR_WORK_DIR}/build/host.exe ${QUOR_WORK_DIR}/host.bin)
else()
  run(WHAT "the consumer host" COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${libdir}
      ${QUOR_WORK_DIR}/build/host ${QUOR_WORK_DIR}/host.bin)
endif()

# The installed tool runs from its prefix: it finds the installed library by
# itself (its run path on POSIX; the DLL beside it on Windows).
if(EXISTS ${prefix}/bin/quor OR EXISTS ${prefix}/bin/quor.exe)
  if(QUOR_TOOLCHAIN)
    set(tool ${QUOR_EMULATOR} ${prefix}/bin/quor.exe)
  else()
    set(tool ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${prefix}/bin/quor)
  endif()
  set(tone ${QUOR_WORK_DIR}/tone.wav)
  run(WHAT "the installed tool writes a tone" COMMAND ${tool} tone ${tone} --seconds 0.1)
  run(WHAT "the installed tool walks it" COMMAND ${tool} riff ${tone})
  execute_process(COMMAND ${tool} --version OUTPUT_VARIABLE said OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT said STREQUAL "quor ${QUOR_VERSION}")
    message(FATAL_ERROR "quor --version says '${said}', not 'quor ${QUOR_VERSION}'")
  endif()
endif()

if(QUOR_TOOLCHAIN)
  return()
endif()

# Without CMake: the same host compiled with the flags of the pkg-config file,
# which finds the prefix from where it lies.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/${libdir}/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs quor OUTPUT_VARIABLE flags RESULT_VARIABLE result
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(result)
  message(FATAL_ERROR "pkg-config does not know quor")
endif()
execute_process(COMMAND ${PKG_CONFIG} --modversion quor OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT version STREQUAL QUOR_VERSION)
  message(FATAL_ERROR "pkg-config gives version ${version}, not ${QUOR_VERSION}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND ${PKG_CONFIG} --cflags quor OUTPUT_VARIABLE cflags OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(cflags UNIX_COMMAND "${cflags}")
set(link -L${prefix}/${libdir} -lquor -Wl,-rpath,${prefix}/${libdir})
run(WHAT "building the host with pkg-config's flags"
    COMMAND c++ -std=c++17 ${QUOR_CONSUMER_SOURCE}/host.cpp ${flags} -o ${QUOR_WORK_DIR}/pkg-host)
run(WHAT "the pkg-config host"
    COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${libdir} ${QUOR_WORK_DIR}/pkg-host ${QUOR_WORK_DIR}/pkg.bin)

# A host in C99 of the C interface, with the same flags.
run(WHAT "building the C host with pkg-config's flags"
    COMMAND cc -std=c99 -Wall -Wextra -Wpedantic -Werror ${QUOR_CONSUMER_SOURCE}/c_host.c ${flags} ${link}
            -o ${QUOR_WORK_DIR}/c-host)
run(WHAT "the C host" COMMAND ${QUOR_WORK_DIR}/c-host)

# With <prefix>/include alone on the path and #include <quor/quor.h>, in a host
# that uses names the platform's headers reserve as macros and holds the
# version macros to the version installed.
string(REPLACE "." ";" version_parts ${QUOR_VERSION})
list(GET version_parts 0 1 2 expected)
list(JOIN expected "," expected)
run(WHAT "building the host of <quor/quor.h>"
    COMMAND c++ -std=c++17 -Wall -Werror -I${prefix}/include -DQUOR_EXPECTED_VERSION=${expected}
            -DQUOR_EXPECTED_VERSION_STRING="${QUOR_VERSION}" ${QUOR_CONSUMER_SOURCE}/prefix_host.cpp ${link}
            -o ${QUOR_WORK_DIR}/prefix-host)
run(WHAT "the host of <quor/quor.h>" COMMAND ${QUOR_WORK_DIR}/prefix-host)

# A host defining SetLastError and GetLastError of its own does not capture the
# library's calls of them.
run(WHAT "building the interposing host"
    COMMAND c++ -std=c++17 -rdynamic ${QUOR_CONSUMER_SOURCE}/interposer_host.cpp ${flags} ${link} -ldl
            -o ${QUOR_WORK_DIR}/interposer-host)
run(WHAT "the interposing host" COMMAND ${QUOR_WORK_DIR}/interposer-host)

# A host linked with the library and with another shared object that exports
# GetLastError of its own: each keeps its own error value, and each one's is
# reached by its version node, whichever object was linked or loaded first
# (the compile flags alone from pkg-config, so that the order is the one given).
run(WHAT "building another library with GetLastError of its own"
    COMMAND cc -shared -fPIC -Wl,--version-script=${QUOR_CONSUMER_SOURCE}/other_errors.map -Wl,-Bsymbolic-functions
            ${QUOR_CONSUMER_SOURCE}/other_errors.c -o ${QUOR_WORK_DIR}/libother.so)
set(other -L${QUOR_WORK_DIR} -lother -Wl,-rpath,${QUOR_WORK_DIR})
foreach(first IN ITEMS 1 0)
  if(first)
    set(libraries ${link} ${other})
  else()
    set(libraries ${other} ${link})
  endif()
  run(WHAT "building the host of two libraries (the library first: ${first})"
      COMMAND c++ -std=c++17 -DQUOR_FIRST=${first} ${QUOR_CONSUMER_SOURCE}/two_libraries_host.cpp ${cflags}
              ${libraries} -ldl -o ${QUOR_WORK_DIR}/two-libraries-host-${first})
  run(WHAT "the host of two libraries (the library first: ${first})"
      COMMAND ${QUOR_WORK_DIR}/two-libraries-host-${first})
endforeach()
run(WHAT "the host of two libraries, the other preloaded ahead of the library"
    COMMAND ${CMAKE_COMMAND} -E env LD_PRELOAD=${QUOR_WORK_DIR}/libother.so ${QUOR_WORK_DIR}/two-libraries-host-1)
