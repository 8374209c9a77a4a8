# SPDX-License-Identifier: MIT
# Builds and runs a host of the MSVC ABI against the installed C interface:
# the library is installed into a fresh prefix, the host (msvc_host.c) is
# compiled by clang for the MSVC target with clang's freestanding headers and
# linked by lld-link against the installed quor.lib, with no C runtime and no
# MinGW library, then run beside the installed quor.dll.
#
# Expects: QUOR_BUILD_DIR, QUOR_WORK_DIR, QUOR_HOST_SOURCE, QUOR_CLANG,
# QUOR_LLD_LINK, QUOR_DLLTOOL, QUOR_MACHINE (i686 or x86_64), QUOR_EMULATOR.

function(run)
  cmake_parse_arguments(arg "" "WHAT" "COMMAND" ${ARGN})
  execute_process(COMMAND ${arg_COMMAND} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${arg_WHAT} failed (${result}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${QUOR_WORK_DIR})
file(MAKE_DIRECTORY ${QUOR_WORK_DIR})
set(prefix ${QUOR_WORK_DIR}/prefix)
run(WHAT "cmake --install" COMMAND ${CMAKE_COMMAND} --install ${QUOR_BUILD_DIR} --prefix ${prefix})
foreach(file lib/quor.lib bin/quor.dll include/quor/quor_c.h)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installed tree has no ${file}")
  endif()
endforeach()

if(QUOR_MACHINE STREQUAL "x86_64")
  set(target x86_64-pc-windows-msvc)
  set(machine i386:x86-64)
  set(kernel32 "ExitProcess\nGetStdHandle\nWriteFile\n")
else()
  set(target i686-pc-windows-msvc)
  set(machine i386)
  # stdcall names carry their argument bytes; -k leaves them off the import names.
  set(kernel32 "ExitProcess@4\nGetStdHandle@4\nWriteFile@20\n")
endif()
# No Windows SDK here: the import library of the three kernel32 calls that
# the host declares itself.
file(WRITE ${QUOR_WORK_DIR}/kernel32.def "LIBRARY kernel32.dll\nEXPORTS\n${kernel32}")
run(WHAT "making kernel32.lib" COMMAND ${QUOR_DLLTOOL} -m ${machine} -k -d ${QUOR_WORK_DIR}/kernel32.def
    -l ${QUOR_WORK_DIR}/kernel32.lib)

run(WHAT "compiling the MSVC host" COMMAND ${QUOR_CLANG} --target=${target} -ffreestanding -fno-builtin -std=c99
    -Wall -Wextra -Wpedantic -Werror -O1 -I${prefix}/include/quor -c ${QUOR_HOST_SOURCE}
    -o ${QUOR_WORK_DIR}/host.obj)
run(WHAT "linking the MSVC host" COMMAND ${QUOR_LLD_LINK} /nologo /nodefaultlib /subsystem:console
    /entry:host_start /out:${QUOR_WORK_DIR}/host.exe ${QUOR_WORK_DIR}/host.obj ${prefix}/lib/quor.lib
    ${QUOR_WORK_DIR}/kernel32.lib)
file(COPY ${prefix}/bin/quor.dll DESTINATION ${QUOR_WORK_DIR})
run(WHAT "the MSVC host" COMMAND ${QUOR_EMULATOR} ${QUOR_WORK_DIR}/host.exe)
if(NOT run_output MATCHES "msvc host: ${QUOR_MACHINE}, RIFF WAVE written and read back")
  message(FATAL_ERROR "the MSVC host said: ${run_output}")
endif()
message(STATUS "${run_output}")
