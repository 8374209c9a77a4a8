// SPDX-License-Identifier: MIT
// The platform declarations that the library's public headers and a host need:
// the interface's 32-bit type names, the last-error value, resource modules,
// the INTERNET_OPEN_TYPE_* values and the runtime's SEEK_* origins. On Windows
// these are the system's own headers, included whole: a host gets the
// <windows.h> and <wininet.h> it would get by itself.
#pragma once

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#include <wininet.h>
#else
#include "platform/posix/host.h"
#endif

namespace quor {

// Where the library keeps or copies a path, it holds 259 characters and the
// terminator: the system's classic path limit, by which hosts size their
// buffers.
constexpr unsigned kPathCapacity = 260;

}  // namespace quor
