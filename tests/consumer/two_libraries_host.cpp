// SPDX-License-Identifier: MIT
// A host linked with the library and with another shared object that exports
// GetLastError and SetLastError of its own (other_errors.c). Each keeps its
// own error value, and each one's GetLastError is found by its version node,
// QUOR_1 or OTHER_1, whatever the order in which the two were linked or
// loaded. Built twice: QUOR_FIRST 1 links the library first, so that the
// host's plain GetLastError is bound to GetLastError@QUOR_1, and 0 links the
// other first (GetLastError@OTHER_1). The first build also runs with the
// other library preloaded ahead of everything.
#include <quor.h>

#include <dlfcn.h>

#include <cstdio>

extern "C" int other_fail(void);

namespace {

using GetError = DWORD (*)(void);

GetError Versioned(const char* version) {
    return reinterpret_cast<GetError>(dlvsym(RTLD_DEFAULT, "GetLastError", version));
}

}  // namespace

int main() {
    const GetError library = Versioned("QUOR_1");
    const GetError other = Versioned("OTHER_1");
    if (library == nullptr || other == nullptr || library == other) {
        std::puts("GetLastError@QUOR_1 and GetLastError@OTHER_1 are not two functions");
        return 2;
    }
    CFileObj stream;  // never opened: a seek is refused with ERR_STREAM_SEEK
    if (stream.Seek(0, SEEK_SET) != 0) return 3;
    other_fail();  // sets the other's error value, not the library's
    if (library() != ERR_STREAM_SEEK || other() != 4242) {
        std::printf("the library's error value is %u and the other's %u\n", unsigned(library()), unsigned(other()));
        return 4;
    }
    const DWORD plain = GetLastError();
    const DWORD expected = QUOR_FIRST ? DWORD(ERR_STREAM_SEEK) : DWORD(4242);
    if (plain != expected) {
        std::printf("the host's GetLastError gave %u, not %u\n", unsigned(plain), unsigned(expected));
        return 5;
    }
    return 0;
}
