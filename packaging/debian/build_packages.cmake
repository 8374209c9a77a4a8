# SPDX-License-Identifier: MIT
# Makes the three Debian packages of a built POSIX tree, each from what one
# install component lays out under /usr, with what Debian asks of a library
# package beside it: a DEP-5 copyright file and changelog.Debian.gz in
# /usr/share/doc/<package>/, compressed manual pages, md5sums, Depends found
# by dpkg-shlibdeps, and for the library its shlibs, symbols and ldconfig
# trigger. Nothing of this machine's package database is read or changed
# beyond what dpkg-shlibdeps reads.
#
#   cmake -DQUOR_BUILD_DIR=<build> [-DQUOR_PACKAGE_DIR=<dir>] [-DQUOR_LINTIAN=ON]
#         -P packaging/debian/build_packages.cmake
#
# leaves <dir>/<package>_<version>-1_<arch>.deb (dir: <build>/packages) and
# prints one line "package: <path>" for each. With QUOR_LINTIAN, lintian
# checks each package and any error or warning fails the run; its whole
# report is printed, informational tags included.
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS ${QUOR_BUILD_DIR}/QuorDebianSettings.cmake)
  message(FATAL_ERROR "${QUOR_BUILD_DIR} is not a configured POSIX build of quor")
endif()
include(${QUOR_BUILD_DIR}/QuorDebianSettings.cmake)
if(NOT QUOR_PACKAGE_DIR)
  set(QUOR_PACKAGE_DIR ${QUOR_BUILD_DIR}/packages)
endif()
set(debian ${QUOR_SOURCE_DIR}/packaging/debian)

# capture(<var> <command>...): runs the command and keeps its output, or stops
# with what it said.
function(capture out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(result)
    message(FATAL_ERROR "${ARGN} failed (${result}):\n${text}\n${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

capture(arch dpkg-architecture -qDEB_HOST_ARCH)
capture(multiarch dpkg-architecture -qDEB_HOST_MULTIARCH)
if(NOT QUOR_LIBDIR STREQUAL "lib/${multiarch}")
  message(FATAL_ERROR "the build installs the library into ${QUOR_LIBDIR}, not the multiarch folder "
                      "lib/${multiarch}: configure it with -DCMAKE_INSTALL_PREFIX=/usr (the release preset does)")
endif()

# The Debian revision of this version: the changelog's first entry must name it.
set(version ${QUOR_VERSION}-1)
file(STRINGS ${debian}/changelog heading LIMIT_COUNT 1)
if(NOT heading MATCHES "^quor \\(${version}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog begins with '${heading}', not an entry for ${version}")
endif()

# --- what each package is ------------------------------------------------------
set(packages libquor1 libquor-dev quor-tools)
set(libquor1_component runtime)
set(libquor1_section libs)
set(libquor1_multiarch same)
set(libquor1_summary "library of streams, RIFF chunks and downloads for media hosts")
set(libquor1_about "This package holds the shared library.")
set(libquor-dev_component development)
set(libquor-dev_section libdevel)
set(libquor-dev_multiarch same)
set(libquor-dev_depends "libquor1 (= ${version})")
set(libquor-dev_summary "library of streams, RIFF chunks and downloads - development files")
set(libquor-dev_about
    "This package holds the C++ and C headers, the link for the linker, the\n"
    "CMake package (find_package(quor)) and the pkg-config file (quor.pc).")
set(quor-tools_component tools)
set(quor-tools_section utils)
set(quor-tools_multiarch foreign)
set(quor-tools_summary "command-line tool over the quor library")
set(quor-tools_about
    "The quor command writes, walks and extracts RIFF files, streams files\n"
    "through the library's data window, downloads URLs with progress, reads\n"
    "and writes the library's registry, converts path strings, runs the\n"
    "media runtime probe, and shows the library's typical run offline.")
# The part every description shares.
set(common_about
    "quor gives a media application host reference-counted file and memory\n"
    "streams with a looping data window, a RIFF chunk reader and writer,\n"
    "background HTTP, HTTPS and FTP downloads with progress, a diagnostic log,\n"
    "registry keys kept in an SQLite file, path strings and a media runtime\n"
    "probe, through C++ classes and a C interface.")

set(work ${QUOR_PACKAGE_DIR}/staging)
file(REMOVE_RECURSE ${work})
file(GLOB old ${QUOR_PACKAGE_DIR}/*.deb)
if(old)
  file(REMOVE ${old})
endif()

# stage(<component> <dir>): what the component installs under /usr.
function(stage component dir)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${dir}
                          ${CMAKE_COMMAND} --install ${QUOR_BUILD_DIR} --prefix /usr --component ${component}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result)
    message(FATAL_ERROR "installing the ${component} component failed (${result}):\n${out}\n${err}")
  endif()
endfunction()

# strip_binary(<file> <options>...): stripped as Debian strips, the compiler's
# .comment and .note sections with the symbols.
function(strip_binary file)
  capture(ignored strip --remove-section=.comment --remove-section=.note ${ARGN} ${file})
endfunction()

# Every install rule belongs to a package: a rule without a component would
# install into none of them.
stage(Unspecified ${work}/unspecified)
file(GLOB_RECURSE stray RELATIVE ${work}/unspecified ${work}/unspecified/*)
if(stray)
  message(FATAL_ERROR "install rules without a component (so in no package): ${stray}")
endif()

# The copyright file of every package: the library's own, with its licence
# taken from LICENSE; the tool's adds the parser compiled into it.
file(READ ${debian}/copyright copyright)
# The licence's text, from its first paragraph after the notice, as a DEP-5
# paragraph: each line indented, a blank line written as " .".
file(READ ${QUOR_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" start)
if(start EQUAL -1)
  message(FATAL_ERROR "LICENSE does not hold the MIT licence's text")
endif()
string(SUBSTRING "${licence}" ${start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(mit "\nLicense: MIT\n ${licence}\n")
string(APPEND copyright "${mit}")
file(READ ${debian}/copyright-cli11 cli11)

# The changelog, compressed as Debian asks (best compression, no name or time
# stamp), the same bytes in every package.
file(MAKE_DIRECTORY ${work}/doc)
execute_process(COMMAND gzip -9nc ${debian}/changelog OUTPUT_FILE ${work}/doc/changelog.Debian.gz RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "gzip failed on the changelog")
endif()

# dpkg-shlibdeps reads debian/control of the directory it runs in.
file(WRITE ${work}/shlibdeps/debian/control "Source: quor\n\nPackage: quor\nArchitecture: any\n")

# depends(<var> <stage> <binaries>...): the Depends that the binaries' needed
# libraries call for, libquor1's own from its staged symbols file.
function(depends out dir)
  set(binaries "")
  foreach(binary IN LISTS ARGN)
    list(APPEND binaries -e${dir}/${binary})
  endforeach()
  execute_process(COMMAND dpkg-shlibdeps -O -S${work}/libquor1 ${binaries}
                  WORKING_DIRECTORY ${work}/shlibdeps RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(result OR NOT text MATCHES "^shlibs:Depends=(.+)$")
    message(FATAL_ERROR "dpkg-shlibdeps failed (${result}):\n${text}\n${err}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

set(made "")
foreach(package IN LISTS packages)
  set(dir ${work}/${package})
  stage(${${package}_component} ${dir})

  set(doc ${dir}/usr/share/doc/${package})
  file(MAKE_DIRECTORY ${doc})
  if(package STREQUAL "quor-tools")
    file(WRITE ${doc}/copyright "${copyright}${cli11}")
  else()
    file(WRITE ${doc}/copyright "${copyright}")
  endif()
  file(COPY_FILE ${work}/doc/changelog.Debian.gz ${doc}/changelog.Debian.gz)

  # A shared object keeps only what dynamic linking needs.
  file(GLOB_RECURSE shared_objects ${dir}/usr/${QUOR_LIBDIR}/*.so.*)
  foreach(binary IN LISTS shared_objects)
    if(NOT IS_SYMLINK ${binary})
      strip_binary(${binary} --strip-unneeded)
    endif()
  endforeach()
  file(GLOB programs ${dir}/usr/bin/*)
  foreach(binary IN LISTS programs)
    strip_binary(${binary})
  endforeach()

  # Manual pages are compressed like the changelog.
  file(GLOB_RECURSE pages ${dir}/usr/${QUOR_MANDIR}/*)
  foreach(page IN LISTS pages)
    execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE result)
    if(result)
      message(FATAL_ERROR "gzip failed on ${page}")
    endif()
  endforeach()

  # Owner-writable, readable by all; only the programs are executable (a
  # shared object is not).
  file(GLOB_RECURSE entries LIST_DIRECTORIES true ${dir}/*)
  set(files "")
  set(installed_kib 0)
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK ${entry})
      math(EXPR installed_kib "${installed_kib} + 1")
    elseif(IS_DIRECTORY ${entry})
      file(CHMOD ${entry} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
      math(EXPR installed_kib "${installed_kib} + 1")
    else()
      if(entry MATCHES "^${dir}/usr/bin/")
        file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                        WORLD_EXECUTE)
      else()
        file(CHMOD ${entry} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      endif()
      file(SIZE ${entry} size)
      math(EXPR installed_kib "${installed_kib} + (${size} + 1023) / 1024")
      list(APPEND files ${entry})
    endif()
  endforeach()

  set(control_dir ${dir}/DEBIAN)
  file(MAKE_DIRECTORY ${control_dir})
  set(control_files md5sums control)

  # The library's dependency information for packages built against it: the
  # symbols of this first release all date from it; shlibs for tools that
  # read only those; and the trigger that refreshes the linker's cache.
  if(package STREQUAL "libquor1")
    file(WRITE ${control_dir}/shlibs "libquor ${QUOR_SOVERSION} libquor1 (>= ${QUOR_VERSION})\n")
    file(WRITE ${control_dir}/triggers "activate-noawait ldconfig\n")
    capture(symbols dpkg-gensymbols -plibquor1 -P${dir} -v${QUOR_VERSION} -c0 -q -O)
    # After the line that names the library: the package to build against.
    string(FIND "${symbols}" "\n" end_of_first)
    math(EXPR rest "${end_of_first} + 1")
    string(SUBSTRING "${symbols}" 0 ${rest} first_line)
    string(SUBSTRING "${symbols}" ${rest} -1 symbol_lines)
    file(WRITE ${control_dir}/symbols "${first_line}* Build-Depends-Package: libquor-dev\n${symbol_lines}\n")
    list(APPEND control_files shlibs symbols triggers)
    depends(shlib_depends ${dir} usr/${QUOR_LIBDIR}/libquor.so.${QUOR_VERSION})
    set(${package}_depends "${shlib_depends}")
  elseif(package STREQUAL "quor-tools")
    depends(shlib_depends ${dir} usr/bin/quor)
    set(${package}_depends "${shlib_depends}")
  endif()

  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    file(MD5 ${file} sum)
    file(RELATIVE_PATH relative ${dir} ${file})
    string(APPEND sums "${sum}  ${relative}\n")
  endforeach()
  file(WRITE ${control_dir}/md5sums "${sums}")

  string(JOIN "" about ${${package}_about})
  string(JOIN "" common ${common_about})
  string(REPLACE "\n" "\n " description " ${common}\n.\n${about}")
  set(control "Package: ${package}\nSource: quor\nVersion: ${version}\nArchitecture: ${arch}\n")
  string(APPEND control "Maintainer: ${QUOR_PACKAGE_CONTACT}\nInstalled-Size: ${installed_kib}\n")
  string(APPEND control "Depends: ${${package}_depends}\n")
  string(APPEND control "Section: ${${package}_section}\nPriority: optional\nMulti-Arch: ${${package}_multiarch}\n")
  string(APPEND control "Description: ${${package}_summary}\n${description}\n")
  file(WRITE ${control_dir}/control "${control}")
  foreach(control_file IN LISTS control_files)
    file(CHMOD ${control_dir}/${control_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()

  set(deb ${QUOR_PACKAGE_DIR}/${package}_${version}_${arch}.deb)
  capture(ignored dpkg-deb --root-owner-group -Zxz --build ${dir} ${deb})
  list(APPEND made ${deb})
endforeach()

if(QUOR_LINTIAN)
  # Every tag, informational and pedantic ones too; only errors and warnings fail.
  execute_process(COMMAND lintian --display-info --pedantic --fail-on error,warning ${made}
                  RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE err)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "lintian:\n${report}${err}")
  if(result)
    message(FATAL_ERROR "lintian reports errors or warnings")
  endif()
endif()

# The packages alone stay; the staged trees only while something is wrong.
file(REMOVE_RECURSE ${work})
foreach(deb IN LISTS made)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "package: ${deb}")
endforeach()
