# SPDX-License-Identifier: MIT
# quor.lib: the import library that MSVC and clang-cl hosts link, for the C
# interface (quor_c.h). libquor.dll.a is mingw-w64's own; MSVC's linker wants
# an import library of its own format, whose i686 symbols carry the leading
# underscore of a cdecl name. llvm-dlltool makes one from a module-definition
# file that lists the DLL's plain C exports: the functions that quor_c.h
# declares, and Quor_SupportsWMA. The C++ classes are left out: no MSVC host
# could call them.
if(NOT WIN32)
  return()
endif()

find_program(QUOR_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14)
if(NOT QUOR_DLLTOOL)
  message(WARNING "llvm-dlltool not found: quor.lib, the import library of MSVC hosts, is not made")
  return()
endif()
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(quor_dlltool_machine i386:x86-64)
else()
  set(quor_dlltool_machine i386)
endif()

# The definition file, from the header's declarations at configure time (a
# change to the header reconfigures, as for every public header).
file(READ ${PROJECT_SOURCE_DIR}/c_interface/quor_c.h quor_c_header)
string(REGEX MATCHALL "QUOR_C_CALL quor_[a-z0-9_]+\\(" quor_c_declarations "${quor_c_header}")
set(quor_def "LIBRARY quor.dll\nEXPORTS\n")
foreach(declaration IN LISTS quor_c_declarations)
  string(REGEX REPLACE "QUOR_C_CALL (quor_[a-z0-9_]+)\\(" "\\1" name "${declaration}")
  string(APPEND quor_def "    ${name}\n")
endforeach()
string(APPEND quor_def "    Quor_SupportsWMA\n")
file(WRITE ${PROJECT_BINARY_DIR}/quor.def.staging "${quor_def}")
configure_file(${PROJECT_BINARY_DIR}/quor.def.staging ${PROJECT_BINARY_DIR}/quor.def COPYONLY)

set(QUOR_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/lib/quor.lib)
add_custom_command(OUTPUT ${QUOR_IMPORT_LIBRARY}
  COMMAND ${QUOR_DLLTOOL} -m ${quor_dlltool_machine} -d ${PROJECT_BINARY_DIR}/quor.def -l ${QUOR_IMPORT_LIBRARY}
  DEPENDS ${PROJECT_BINARY_DIR}/quor.def
  COMMENT "Making quor.lib, the import library of MSVC hosts")
add_custom_target(quor_msvc_import_library ALL DEPENDS ${QUOR_IMPORT_LIBRARY})
add_dependencies(quor quor_msvc_import_library)
install(FILES ${QUOR_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
