// The part of the POSIX platform layer that a host sees through <quor.h>: the
// interface's type names, the values a host passes, and the calls that a host
// makes on the library's copy of the layer. It defines no macro of the
// platform's: calling-convention markers and TRUE/FALSE stay inside the library
// (platform/posix/types.h), so a host keeps those names for its own use.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "platform/export.h"

// Every 32-bit type of the interface is 32-bit here too, so that signatures and
// class layouts read the same on both platforms.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef const char* LPCSTR;
typedef void* HANDLE;
// A pointer-sized unsigned value, such as a status notification's context.
typedef uintptr_t DWORD_PTR;

// A recursive lock: the owning thread may enter it again and must leave it as
// often. Classes of the interface hold one as a field.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};

struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;

// The last-error value of a call that succeeded.
constexpr LONG ERROR_SUCCESS = 0;

// The ways LoadLibraryExA opens a file; only data-file loads are supported.
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;

// How an internet session reaches the network (InternetOpenA): the system's
// proxy settings (here the environment's http_proxy, https_proxy, no_proxy),
// no proxy at all, or the proxies and bypass list given to the call.
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

extern "C" {
// The calling thread's last-error value; each thread has its own, starting at 0.
QUOR_API DWORD GetLastError(void);
QUOR_API void SetLastError(DWORD code);

// Opens a PE file (PE32 or PE32+) as a data file: `flags` holds
// LOAD_LIBRARY_AS_DATAFILE or LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE, optionally
// with LOAD_LIBRARY_AS_IMAGE_RESOURCE; anything else is ERROR_NOT_SUPPORTED and
// `file` must be NULL. A file that is not a PE is ERROR_BAD_EXE_FORMAT; one
// without a resource directory loads and finds nothing. Handle values are
// never handed out twice.
QUOR_API HMODULE LoadLibraryExA(LPCSTR path, HANDLE file, DWORD flags);
// Closes the module; its resources' handles and data go with it.
QUOR_API BOOL FreeLibrary(HMODULE module);
}
