// SPDX-License-Identifier: MIT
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

// A registry key handle. The predefined roots are the 32-bit values
// 0x80000000 to 0x80000005 (less 0x80000004), sign-extended to a pointer as
// the platform does.
struct HKEY__;
typedef HKEY__* HKEY;
inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN + 1));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN + 2));
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN + 3));
inline const HKEY HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN + 5));

// Types of registry values.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// The fixed part of a version resource; dwSignature is 0xFEEF04BD. A file's
// version a.b.c.d is dwFileVersionMS = a << 16 | b, dwFileVersionLS = c << 16 | d.
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

extern "C" {
// The calling thread's last-error value; each thread has its own, starting at 0.
QUOR_API DWORD GetLastError(void);
QUOR_API void SetLastError(DWORD code);  // sets it; cannot fail

// Opens a PE file (PE32 or PE32+) as a data file: `flags` holds
// LOAD_LIBRARY_AS_DATAFILE or LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE, optionally
// with LOAD_LIBRARY_AS_IMAGE_RESOURCE. NULL, with the reason as the last-error
// value: ERROR_INVALID_PARAMETER for a null or empty path or a `file` that is
// not NULL, ERROR_NOT_SUPPORTED for other flags, ERROR_BAD_EXE_FORMAT for a
// file that is not a PE, ERROR_FILE_INVALID for an empty one, or the file
// system's error. One without a resource directory loads and finds nothing.
// Handle values are never handed out twice.
QUOR_API HMODULE LoadLibraryExA(LPCSTR path, HANDLE file, DWORD flags);
// Closes the module; its resources' handles and data go with it. FALSE with
// ERROR_INVALID_HANDLE for a handle that is not open.
QUOR_API BOOL FreeLibrary(HMODULE module);

// Reads a value of an open key (a NULL or empty `name`: the default value):
// its type and, with `data`, its bytes, `size` holding the capacity going in
// and the bytes stored coming out; with `data` NULL only the size. Returns 0,
// ERROR_FILE_NOT_FOUND (2) for a missing value, ERROR_MORE_DATA (234, with the
// size needed in *size and `data` untouched) when it does not fit,
// ERROR_INVALID_PARAMETER (87) for `data` without `size` or a `reserved` that
// is not NULL, ERROR_INVALID_HANDLE (6) for a handle that is not open,
// ERROR_KEY_DELETED (1018) for one whose key has been deleted, or
// ERROR_NOT_ENOUGH_MEMORY, or one of the store's reasons listed below.
// The result is the only report: the last-error value is left alone.
QUOR_API LONG RegQueryValueExA(HKEY key, LPCSTR name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);

// The other registry calls. Each returns 0 or a status code and leaves the
// last-error value alone; beside those named here every call may return
// ERROR_INVALID_HANDLE (6) for a handle that is not open, ERROR_KEY_DELETED
// (1018) for one whose key has been deleted, and the store's reasons: on POSIX
// the registry is one database file (Quor_RegistryFile names it), and its
// failures are ERROR_PATH_NOT_FOUND (3) when its folder cannot be had,
// ERROR_ACCESS_DENIED (5) when it may not be read or written, ERROR_BADDB
// (1009) for a file that is no registry store, ERROR_REGISTRY_CORRUPT (1015)
// for a damaged one, ERROR_DISK_FULL (112), ERROR_REGISTRY_IO_FAILED (1016)
// for another I/O failure and ERROR_SHARING_VIOLATION (32) when other
// processes kept it locked for 10 s. Reading a store whose file does not exist
// finds empty roots and makes nothing; the first write makes the file.
//
// Opens a sub-key path below `key`; a NULL or empty `subKey` gives back `key`
// itself, not a new handle. ERROR_FILE_NOT_FOUND (2) for a missing key,
// ERROR_INVALID_PARAMETER (87) for a NULL `result` or a name longer than 255
// characters, ERROR_BAD_PATHNAME (161) for a path that starts with '\'.
QUOR_API LONG RegOpenKeyA(HKEY key, LPCSTR subKey, HKEY* result);
// As RegOpenKeyA, but a NULL or empty `subKey` opens a new handle on `key`;
// `options` must be 0 (ERROR_INVALID_PARAMETER) and `access` is not checked.
QUOR_API LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, DWORD access, HKEY* result);
// Opens a sub-key path, creating every missing key on it; a NULL or empty
// `subKey` opens a new handle on `key` itself. ERROR_INVALID_PARAMETER for a
// key more than 512 levels below its root.
QUOR_API LONG RegCreateKeyA(HKEY key, LPCSTR subKey, HKEY* result);
// Closes a handle, also one whose key is deleted; a predefined root stays open.
QUOR_API LONG RegCloseKey(HKEY key);
// Writes a value (NULL or empty `name`: the key's default value) of any type
// with exactly `size` bytes; a value of that name keeps its name and its
// place. ERROR_NOACCESS (998) for NULL `data` with a non-zero size,
// ERROR_INVALID_PARAMETER for a name longer than 16383; `reserved` is ignored.
QUOR_API LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Copies the name of the sub-key at `index` (in name order) with its
// terminator; ERROR_MORE_DATA (234) when it does not fit `size` bytes,
// ERROR_NO_MORE_ITEMS (259) past the last one, ERROR_INVALID_PARAMETER for a
// NULL `name`.
QUOR_API LONG RegEnumKeyA(HKEY key, DWORD index, char* name, DWORD size);
// The value at `index` (in creation order): its name into `name`, whose
// capacity in characters with the terminator is *nameSize going in and whose
// length comes out there; then, for each that is not NULL, its type, its data
// (`dataSize` is required with `data`; capacity in, bytes stored out) or only
// its size. ERROR_MORE_DATA when the name or the data does not fit (nothing is
// written then but the size the data needs), ERROR_NO_MORE_ITEMS past the last
// value, ERROR_INVALID_PARAMETER for a NULL `name` or `nameSize` or a
// `reserved` that is not NULL.
QUOR_API LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                            BYTE* data, DWORD* dataSize);
// Deletes the key at a sub-key path (an empty `subKey`: `key` itself) with its
// values. ERROR_ACCESS_DENIED while it has sub-keys or for a predefined root,
// ERROR_FILE_NOT_FOUND when missing, ERROR_INVALID_PARAMETER for NULL.
QUOR_API LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
// Deletes a value (NULL or empty `name`: the default value);
// ERROR_FILE_NOT_FOUND when there is none.
QUOR_API LONG RegDeleteValueA(HKEY key, LPCSTR name);
// The registry's database file: $QUOR_REGISTRY_FILE when set and not empty,
// else $XDG_DATA_HOME/quor/registry.db (an absolute XDG_DATA_HOME), else
// ~/.local/share/quor/registry.db. With room for the path and its terminator
// the result is the path's length; otherwise nothing is written and the result
// is the size needed, terminator included (also for a null buffer). 0, with
// ERROR_PATH_NOT_FOUND, when no home can be found.
QUOR_API DWORD Quor_RegistryFile(char* buffer, DWORD size);

// The Windows and system directories of the Wine-style prefix: $WINEPREFIX
// (an absolute path), else $HOME/.wine, followed by /drive_c/windows and
// /drive_c/windows/system32. With room for the path and its terminator the
// result is the path's length; otherwise nothing is written and the result is
// the size needed, terminator included (also for a null buffer). 0, with
// ERROR_PATH_NOT_FOUND, when no absolute prefix can be found
// (ERROR_NOT_ENOUGH_MEMORY when memory runs out).
QUOR_API unsigned int GetWindowsDirectoryA(char* buffer, unsigned int size);
QUOR_API unsigned int GetSystemDirectoryA(char* buffer, unsigned int size);

// Version information: the file's RT_VERSION resource id 1. The size is that
// of the resource, 0 on failure; GetFileVersionInfoA returns TRUE, or FALSE
// for a null `data` (ERROR_INVALID_PARAMETER) and for a smaller buffer
// (ERROR_INSUFFICIENT_BUFFER) rather than hand back a cut block; `handle` is
// ignored (GetFileVersionInfoSizeA sets it to 0). A file that is not a PE
// image, or holds no well-formed version block, is
// ERROR_RESOURCE_DATA_NOT_FOUND; a missing one ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND.
QUOR_API DWORD GetFileVersionInfoSizeA(LPCSTR path, DWORD* handle);
QUOR_API BOOL GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD size, void* data);
// Only the root block "\" is answered: TRUE, with a pointer to the
// VS_FIXEDFILEINFO inside `block` and its size. FALSE with
// ERROR_INVALID_PARAMETER for a null argument (`length` may be null) and
// ERROR_RESOURCE_TYPE_NOT_FOUND for every other sub-block or a bad block.
QUOR_API BOOL VerQueryValueA(const void* block, LPCSTR subBlock, void** buffer, unsigned int* length);
}
