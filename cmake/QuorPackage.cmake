# SPDX-License-Identifier: MIT
# The Debian packages of the POSIX build, one per install component:
#   libquor1     (runtime)      the shared object, with shlibs, symbols and the
#                               ldconfig trigger
#   libquor-dev  (development)  headers, the linker's link, the CMake package and
#                               quor.pc; depends on libquor1 of the same version
#   quor-tools   (tools)        the quor command and its manual page
# packaging/debian/build_packages.cmake makes them from a built tree (make
# package at the top, for build/release). The library must lie in the
# multiarch folder below /usr, which GNUInstallDirs chooses when the build is
# configured with CMAKE_INSTALL_PREFIX=/usr, as the release preset is.
if(WIN32)
  return()
endif()

set(QUOR_PACKAGE_CONTACT "quor maintainers <maintainers@quor.invalid>"
    CACHE STRING "The Maintainer field of the Debian packages")

# What the packaging script needs to know of this build.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/QuorDebianSettings.cmake CONTENT [[
set(QUOR_SOURCE_DIR "@PROJECT_SOURCE_DIR@")
set(QUOR_VERSION "@PROJECT_VERSION@")
set(QUOR_SOVERSION "@PROJECT_VERSION_MAJOR@")
set(QUOR_LIBDIR "@CMAKE_INSTALL_LIBDIR@")
set(QUOR_MANDIR "@CMAKE_INSTALL_MANDIR@")
set(QUOR_PACKAGE_CONTACT "@QUOR_PACKAGE_CONTACT@")
]] @ONLY)
