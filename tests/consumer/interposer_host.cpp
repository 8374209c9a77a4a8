// SPDX-License-Identifier: MIT
// A host that defines functions of its own with the names of the platform
// calls the library makes. The library's calls must still reach the library's
// own definitions: its error codes are not captured, and the host's functions
// are never called by it.
#include <quor.h>

#include <dlfcn.h>

#include <cstdio>

namespace {
int g_hostCalls = 0;
}

extern "C" void SetLastError(DWORD) { ++g_hostCalls; }
extern "C" DWORD GetLastError(void) {
    ++g_hostCalls;
    return 0xDEADu;
}

int main() {
    CFileObj stream;  // never opened: a seek is refused with ERR_STREAM_SEEK
    if (stream.Seek(0, SEEK_SET) != 0) return 2;
    if (g_hostCalls != 0) {
        std::puts("the library called the host's SetLastError");
        return 3;
    }
    auto libraryGetLastError = reinterpret_cast<DWORD (*)(void)>(dlsym(RTLD_NEXT, "GetLastError"));
    if (libraryGetLastError == nullptr || libraryGetLastError() != ERR_STREAM_SEEK) {
        std::puts("the library's last-error value was not kept");
        return 4;
    }
    std::puts("interposer host ok");
    return 0;
}
