# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows with mingw-w64 (posix thread model): the same
# sources as an x86_64 DLL, its whole suite run under 64-bit Wine beside the
# i686 build, which stays the product's home. Only the pointer size differs:
# handles and the download's context widen, LONG, ULONG and DWORD stay 32-bit.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# 64-bit Wine's own loader, not the `wine` launcher: Debian's launcher takes
# the 32-bit loader whenever it is installed, for 64-bit programs too, and
# that loader is exactly what cannot run where this build is needed.
find_program(QUOR_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine /opt/wine-stable/bin)
if(QUOR_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUOR_WINE64})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine64)
endif()
