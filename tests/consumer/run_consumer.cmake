# Installs the built library into a fresh prefix and uses it only from there,
# as a host would: the installed headers, the CMake package, the pkg-config
# file and the installed tool.
file(REMOVE_RECURSE ${QUOR_WORK_DIR})
set(prefix ${QUOR_WORK_DIR}/prefix)

function(run)
  cmake_parse_arguments(arg "" "WHAT" "COMMAND" ${ARGN})
  execute_process(COMMAND ${arg_COMMAND} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${arg_WHAT} failed (${result}):\n${out}\n${err}")
  endif()
  message(STATUS "${arg_WHAT}: ok ${out}")
endfunction()

run(WHAT "install" COMMAND ${CMAKE_COMMAND} --install ${QUOR_BUILD_DIR} --prefix ${prefix})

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

# Through find_package and the quor::quor target, with #include <quor.h>.
set(configure ${CMAKE_COMMAND} -S ${QUOR_CONSUMER_SOURCE} -B ${QUOR_WORK_DIR}/build -G ${QUOR_GENERATOR}
    -Dquor_DIR=${prefix}/lib/cmake/quor -DCMAKE_BUILD_TYPE=Release)
if(QUOR_TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${QUOR_TOOLCHAIN})
endif()
run(WHAT "configuring the consumer" COMMAND ${configure})
run(WHAT "building the consumer" COMMAND ${CMAKE_COMMAND} --build ${QUOR_WORK_DIR}/build)
if(QUOR_TOOLCHAIN)
  # A Windows program finds the DLL beside itself.
  file(COPY ${prefix}/bin/quor.dll DESTINATION ${QUOR_WORK_DIR}/build)
  run(WHAT "the consumer host" COMMAND ${QUOR_EMULATOR} ${QUOR_WORK_DIR}/build/host.exe ${QUOR_WORK_DIR}/host.bin)
else()
  run(WHAT "the consumer host" COMMAND ${QUOR_WORK_DIR}/build/host ${QUOR_WORK_DIR}/host.bin)
endif()

# The installed tool runs from its prefix: it finds the installed library by
# itself (its run path on POSIX; the DLL beside it on Windows).
if(EXISTS ${prefix}/bin/quor OR EXISTS ${prefix}/bin/quor.exe)
  set(tone ${QUOR_WORK_DIR}/tone.wav)
  if(QUOR_TOOLCHAIN)
    set(tool ${QUOR_EMULATOR} ${prefix}/bin/quor.exe)
  else()
    set(tool ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${prefix}/bin/quor)
  endif()
  run(WHAT "the installed tool writes a tone" COMMAND ${tool} tone ${tone} --seconds 0.1)
  run(WHAT "the installed tool walks it" COMMAND ${tool} riff ${tone})
endif()

if(QUOR_TOOLCHAIN)
  return()
endif()

# Without CMake: the same host compiled with the flags of the pkg-config file.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs quor OUTPUT_VARIABLE flags RESULT_VARIABLE result
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(result)
  message(FATAL_ERROR "pkg-config does not know quor")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
set(link -L${prefix}/lib -lquor -Wl,-rpath,${prefix}/lib)
run(WHAT "building the host with pkg-config's flags"
    COMMAND c++ -std=c++17 ${QUOR_CONSUMER_SOURCE}/host.cpp ${flags} -Wl,-rpath,${prefix}/lib
            -o ${QUOR_WORK_DIR}/pkg-host)
run(WHAT "the pkg-config host" COMMAND ${QUOR_WORK_DIR}/pkg-host ${QUOR_WORK_DIR}/pkg.bin)

# With <prefix>/include alone on the path and #include <quor/quor.h>, in a host
# that uses names the platform's headers reserve as macros.
run(WHAT "building the host of <quor/quor.h>"
    COMMAND c++ -std=c++17 -Wall -Werror -I${prefix}/include ${QUOR_CONSUMER_SOURCE}/prefix_host.cpp ${link}
            -o ${QUOR_WORK_DIR}/prefix-host)
run(WHAT "the host of <quor/quor.h>" COMMAND ${QUOR_WORK_DIR}/prefix-host)

# A host defining SetLastError and GetLastError of its own does not capture the
# library's calls of them.
run(WHAT "building the interposing host"
    COMMAND c++ -std=c++17 -rdynamic ${QUOR_CONSUMER_SOURCE}/interposer_host.cpp ${flags} ${link} -ldl
            -o ${QUOR_WORK_DIR}/interposer-host)
run(WHAT "the interposing host" COMMAND ${QUOR_WORK_DIR}/interposer-host)
