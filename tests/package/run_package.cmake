# SPDX-License-Identifier: MIT
# Makes the Debian packages of the built tree (packaging/debian/build_packages.cmake,
# lintian included: an error or a warning fails), checks what each holds and
# declares, then unpacks all three into one temporary root (no change to this
# machine's package database) and uses the library only from <root>/usr, as a
# host on a machine with the packages installed would (../consumer/check_prefix.cmake).
#
# Expects: QUOR_BUILD_DIR, QUOR_WORK_DIR, QUOR_VERSION, QUOR_LIBDIR, and what
# check_prefix.cmake expects.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${QUOR_WORK_DIR})

function(capture out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(result)
    message(FATAL_ERROR "${ARGN} failed (${result}):\n${text}\n${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(debs_dir ${QUOR_WORK_DIR}/debs)
capture(made ${CMAKE_COMMAND} -DQUOR_BUILD_DIR=${QUOR_BUILD_DIR} -DQUOR_PACKAGE_DIR=${debs_dir} -DQUOR_LINTIAN=ON
        -P ${CMAKE_CURRENT_LIST_DIR}/../../packaging/debian/build_packages.cmake)
capture(arch dpkg --print-architecture)
string(REGEX MATCH "^[0-9]+" major ${QUOR_VERSION})
set(version ${QUOR_VERSION}-1)
set(packages libquor1 libquor-dev quor-tools)
file(GLOB debs RELATIVE ${debs_dir} ${debs_dir}/*.deb)
list(SORT debs)
set(expected_debs "")
foreach(package IN LISTS packages)
  list(APPEND expected_debs ${package}_${version}_${arch}.deb)
endforeach()
list(SORT expected_debs)
if(NOT debs STREQUAL expected_debs)
  message(FATAL_ERROR "the packages made are ${debs}, not ${expected_debs}:\n${made}")
endif()

# What each package must hold (every path listed) and may hold (a path matching
# one of its patterns), below usr/.
set(doc "share/doc/<package>/(copyright|changelog\\.Debian\\.gz)")
set(libquor1_required ${QUOR_LIBDIR}/libquor.so.${major} ${QUOR_LIBDIR}/libquor.so.${QUOR_VERSION})
set(libquor1_allowed "${QUOR_LIBDIR}/libquor\\.so\\.${major}" "${QUOR_LIBDIR}/libquor\\.so\\.${QUOR_VERSION}")
set(libquor-dev_required include/quor/quor.h include/quor/quor_version.h include/quor/quor_c.h
    ${QUOR_LIBDIR}/libquor.so ${QUOR_LIBDIR}/cmake/quor/quorConfig.cmake ${QUOR_LIBDIR}/pkgconfig/quor.pc)
set(libquor-dev_allowed "include/quor/quor(_[a-z0-9_]+)?\\.h" "${QUOR_LIBDIR}/libquor\\.so"
    "${QUOR_LIBDIR}/cmake/quor/quor[A-Za-z-]*\\.cmake" "${QUOR_LIBDIR}/pkgconfig/quor\\.pc")
set(quor-tools_required bin/quor share/man/man1/quor.1.gz)
set(quor-tools_allowed "bin/quor" "share/man/man1/quor\\.1\\.gz")
# The Depends that each must declare, among the others found.
set(libquor1_depends "libcurl[0-9]" "libsqlite3-0" "libstdc\\+\\+6" "libc6")
set(libquor-dev_depends "libquor1 \\(= ${version}\\)")
set(quor-tools_depends "libquor1 \\(>= ${QUOR_VERSION}\\)")

foreach(package IN LISTS packages)
  set(deb ${debs_dir}/${package}_${version}_${arch}.deb)

  # The control fields a package manager and a reader rely on.
  foreach(field Package Source Version Architecture Maintainer Section Priority Depends Description)
    capture(value dpkg-deb --field ${deb} ${field})
    if(value STREQUAL "")
      message(FATAL_ERROR "${package} has no ${field} field")
    endif()
    set(control_${field} "${value}")
  endforeach()
  if(NOT control_Package STREQUAL package OR NOT control_Source STREQUAL "quor"
     OR NOT control_Version STREQUAL version OR NOT control_Architecture STREQUAL arch)
    message(FATAL_ERROR "${package} declares itself ${control_Package} ${control_Version} ${control_Architecture}, "
                        "of source ${control_Source}")
  endif()
  foreach(needed IN LISTS ${package}_depends)
    if(NOT control_Depends MATCHES "(^|, )${needed}")
      message(FATAL_ERROR "${package} does not depend on ${needed}: ${control_Depends}")
    endif()
  endforeach()

  # Every entry under usr/, each one the package's own, and the two files of
  # its documentation folder.
  string(REPLACE "<package>" "${package}" own_doc "${doc}")
  set(allowed ${${package}_allowed} "${own_doc}")
  set(required ${${package}_required} share/doc/${package}/copyright share/doc/${package}/changelog.Debian.gz)
  capture(listing dpkg-deb --contents ${deb})
  string(REPLACE "\n" ";" lines "${listing}")
  set(held "")
  foreach(line IN LISTS lines)
    # mode owner size date time path [-> target]
    if(NOT line MATCHES "^([^ ]+) +[^ ]+ +[0-9]+ +[^ ]+ +[^ ]+ +\\./([^ ]*)")
      message(FATAL_ERROR "dpkg-deb lists an entry of ${package} it does not explain: ${line}")
    endif()
    set(path ${CMAKE_MATCH_2})
    if(CMAKE_MATCH_1 MATCHES "^d")
      if(NOT "${path}" MATCHES "^(usr/.*)?$")
        message(FATAL_ERROR "${package} makes the folder ${path}, outside /usr")
      endif()
      continue()
    endif()
    if(NOT path MATCHES "^usr/(.*)$")
      message(FATAL_ERROR "${package} installs ${path}, outside /usr")
    endif()
    set(inside ${CMAKE_MATCH_1})
    set(known FALSE)
    foreach(pattern IN LISTS allowed)
      if(inside MATCHES "^${pattern}$")
        set(known TRUE)
      endif()
    endforeach()
    if(NOT known)
      message(FATAL_ERROR "${package} holds /usr/${inside}, which belongs to no file it should hold")
    endif()
    list(APPEND held ${inside})
  endforeach()
  foreach(path IN LISTS required)
    if(NOT path IN_LIST held)
      message(FATAL_ERROR "${package} lacks /usr/${path}")
    endif()
  endforeach()
endforeach()

# The library's own dependency information: the shlibs and symbols files that
# packages built against it take their Depends from, and the trigger that
# refreshes the dynamic linker's cache.
set(libquor1 ${debs_dir}/libquor1_${version}_${arch}.deb)
capture(shlibs dpkg-deb --info ${libquor1} shlibs)
if(NOT shlibs STREQUAL "libquor ${major} libquor1 (>= ${QUOR_VERSION})")
  message(FATAL_ERROR "libquor1's shlibs file says: ${shlibs}")
endif()
capture(symbols dpkg-deb --info ${libquor1} symbols)
if(NOT symbols MATCHES "^libquor\\.so\\.${major} libquor1 #MINVER#\n\\* Build-Depends-Package: libquor-dev\n"
   OR NOT symbols MATCHES "\n quor_last_error@[A-Za-z0-9_]+ ${QUOR_VERSION}\n")
  message(FATAL_ERROR "libquor1's symbols file does not name the library and its symbols:\n${symbols}")
endif()
capture(triggers dpkg-deb --info ${libquor1} triggers)
if(NOT triggers STREQUAL "activate-noawait ldconfig")
  message(FATAL_ERROR "libquor1's triggers file says: ${triggers}")
endif()

# All three in one root, as a machine with them installed has them.
set(root ${QUOR_WORK_DIR}/root)
foreach(package IN LISTS packages)
  capture(ignored dpkg-deb --extract ${debs_dir}/${package}_${version}_${arch}.deb ${root})
endforeach()
# The tool's copyright file names the parser compiled into it and its licence.
file(READ ${root}/usr/share/doc/quor-tools/copyright tools_copyright)
if(NOT tools_copyright MATCHES "\nFiles: CLI/\\*\n" OR NOT tools_copyright MATCHES "\nLicense: BSD-3-clause\n")
  message(FATAL_ERROR "quor-tools' copyright file does not name CLI11 and its licence")
endif()

# The manual page has a section for every command that the tool lists.
capture(help ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${root}/usr/${QUOR_LIBDIR} ${root}/usr/bin/quor --help)
capture(manual gzip -dc ${root}/usr/share/man/man1/quor.1.gz)
if(NOT help MATCHES "\nSubcommands:\n(([ ]+[^\n]*\n)+)")
  message(FATAL_ERROR "quor --help lists no commands:\n${help}")
endif()
string(REGEX MATCHALL "\n  [a-z-]+" commands "\n${CMAKE_MATCH_1}")
if(NOT commands)
  message(FATAL_ERROR "quor --help lists no commands:\n${help}")
endif()
foreach(command IN LISTS commands)
  string(STRIP "${command}" command)
  if(NOT manual MATCHES "\n\\.SS \"quor ${command}[ \\\"]")
    message(FATAL_ERROR "the manual page has no section for quor ${command}")
  endif()
endforeach()

set(prefix ${root}/usr)
include(${CMAKE_CURRENT_LIST_DIR}/../consumer/check_prefix.cmake)
