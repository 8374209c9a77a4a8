// SPDX-License-Identifier: MIT
// Registry services of the POSIX platform layer: the subset of the Windows
// registry calls that the library makes, over one SQLite database file. One
// line of contract per call; every call returns the platform's status code
// (ERROR_SUCCESS, 0, on success) and leaves the last-error value alone.
//
// The file. QUOR_REGISTRY_FILE, when set and not empty, names the database
// file (a test and deployment hook of this layer, not a setting of the
// library); otherwise it is $XDG_DATA_HOME/quor/registry.db, or
// $HOME/.local/share/quor/registry.db when XDG_DATA_HOME is unset or not an
// absolute path. The variable is read whenever a call starts from a
// predefined root, and a handle keeps the file that it was opened in.
// Missing directories are made with mode 0700 and the file with 0600.
//
// Sharing. Every change is one transaction, committed before the call returns
// and seen by every later call of every process on the file. The file runs in
// write-ahead-log mode: readers never wait for a writer, and a commit appends
// to the log without waiting for the disk, so a value survives the crash of
// the process that wrote it (as the platform's own registry, which writes its
// files lazily, may lose the last changes on a power cut). Writers of several
// processes take turns; one that waits longer than 10 s fails with
// ERROR_SHARING_VIOLATION.
//
// Names. Key and value names compare with ASCII letters folded to lower case
// and keep the case they were created with. Sub-keys enumerate in that folded
// order ('_' before letters, as Wine orders them), values in the order they
// were created (a value set again keeps its place). A sub-key path separates
// its names with '\': empty names in it are skipped, a leading '\' is
// ERROR_BAD_PATHNAME, and a name longer than 255 characters is
// ERROR_INVALID_PARAMETER, as is a value name longer than 16383 and a key
// more than 512 levels below its root.
//
// Handles. The predefined roots HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE, HKEY_USERS and HKEY_CURRENT_CONFIG are five separate
// trees that always exist and cannot be deleted or closed. Every other handle
// value is handed out once: a closed handle, or one that was never open, is
// ERROR_INVALID_HANDLE; a handle whose key has been deleted (through any handle
// or process) gives ERROR_KEY_DELETED until it is closed. The calls are safe
// from any thread.
#pragma once

#include <cstddef>

#include "platform/posix/types.h"

typedef LONG LSTATUS;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

// Access rights of RegOpenKeyExA; every handle here may read and write.
#define KEY_READ 0x20019UL
#define KEY_WRITE 0x20006UL
#define KEY_ALL_ACCESS 0xF003FUL
#define MAXIMUM_ALLOWED 0x02000000UL

// Status codes of the registry calls besides the kernel's.
#define ERROR_BAD_PATHNAME 161L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_NOACCESS 998L
#define ERROR_BADDB 1009L
#define ERROR_REGISTRY_CORRUPT 1015L
#define ERROR_REGISTRY_IO_FAILED 1016L
#define ERROR_KEY_DELETED 1018L

// The calls themselves, with one line of contract each, are in host.h: a host
// calls them too.

namespace quor::posix {

// How many key handles are open in this process, predefined roots not
// counted: a test's way to see that a handle was closed.
size_t OpenRegistryKeyCount() noexcept;

}  // namespace quor::posix
