// SPDX-License-Identifier: MIT
// A host that puts only <prefix>/include on its include path, and keeps for
// itself names that the platform's own headers define as macros.
#include <quor/quor.h>

#include <cstdio>
#include <cstring>

// The version macros name the version installed (QUOR_EXPECTED_VERSION is
// major,minor,patch as the test knows it).
constexpr int kExpected[] = {QUOR_EXPECTED_VERSION};
static_assert(QUOR_VERSION_MAJOR == kExpected[0] && QUOR_VERSION_MINOR == kExpected[1] &&
                  QUOR_VERSION_PATCH == kExpected[2],
              "the installed version macros name another version");

enum class Kind { CALLBACK, TIMER, TRUE, FALSE, WINAPI, APIENTRY };

int main() {
    const Kind kind = Kind::TRUE;
    CMemObj* memory = new CMemObj;
    char bytes[] = "RIFF";
    if (memory->Create() != 1 || memory->Write(bytes, 4) != 4 || memory->Size() != 4) return 2;
    CRefObj* holder = memory;
    DeleteRefObject(&holder);
    if (holder != nullptr || kind != Kind::TRUE) return 3;
    if (std::strcmp(QUOR_VERSION_STRING, QUOR_EXPECTED_VERSION_STRING) != 0) return 4;
    std::puts("prefix host ok");
    return 0;
}
