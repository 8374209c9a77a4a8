// A host that puts only <prefix>/include on its include path, and keeps for
// itself names that the platform's own headers define as macros.
#include <quor/quor.h>

#include <cstdio>

enum class Kind { CALLBACK, TIMER, TRUE, FALSE, WINAPI, APIENTRY };

int main() {
    const Kind kind = Kind::TRUE;
    CMemObj* memory = new CMemObj;
    char bytes[] = "RIFF";
    if (memory->Create() != 1 || memory->Write(bytes, 4) != 4 || memory->Size() != 4) return 2;
    CRefObj* holder = memory;
    DeleteRefObject(&holder);
    if (holder != nullptr || kind != Kind::TRUE) return 3;
    std::puts("prefix host ok");
    return 0;
}
