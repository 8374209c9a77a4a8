# The Debian package of the POSIX build: one package, quor, with everything that
# `cmake --install` lays out (the shared library with its SONAME links, the
# headers, the CMake package, the pkg-config file and the quor tool), installed
# under /usr. `cpack --config <build>/CPackConfig.cmake` (or `make package` at
# the top) leaves it in <build>/packages/.
if(WIN32)
  return()
endif()

set(QUOR_PACKAGE_CONTACT "quor maintainers <maintainers@quor.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quor)
set(CPACK_PACKAGE_VENDOR "quor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUOR_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "C++ library of streams, RIFF chunks, downloads and logs for a media host")
set(CPACK_PACKAGE_DESCRIPTION
    "quor gives a media application host reference-counted file and memory streams\n"
    "with a looping data window, a RIFF chunk reader and writer, HTTP downloads\n"
    "with progress on a worker thread, a diagnostic log, registry keys, path\n"
    "strings and a media runtime probe. The package holds the shared library,\n"
    "its headers, a CMake package (find_package(quor)), a pkg-config file and\n"
    "the quor command-line tool.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

# Debian's own naming: quor_<version>-<revision>_<architecture>.deb, the
# architecture that dpkg reports for this machine.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time libraries beneath the library and the tool (libcurl, libsqlite3,
# the C++ runtime), as dpkg-shlibdeps finds them in the packaged binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# pkg-config resolves `pkg-config --libs quor` for a host.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pkgconf | pkg-config, cmake")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
