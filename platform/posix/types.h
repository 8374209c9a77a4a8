// SPDX-License-Identifier: MIT
// The rest of the Windows type names and markers that the library's own code
// uses on POSIX; a host never sees them. The interface's own names are in
// host.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/posix/host.h"

typedef uint32_t UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORDLONG;
typedef uintptr_t ULONG_PTR;
typedef size_t SIZE_T;
typedef char CHAR;
typedef char* LPSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;
typedef long LRESULT;

#define TRUE 1
#define FALSE 0

// Calling conventions mean nothing here; the markers keep declarations in the
// platform's own form.
#define WINAPI
#define CALLBACK
#define APIENTRY
