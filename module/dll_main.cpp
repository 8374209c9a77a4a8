// SPDX-License-Identifier: MIT
// Load-time initialisation: every open file stream holds one of the runtime's
// buffered files, so the library raises their limit when it is loaded.
#include "module/dll_main.h"

namespace {

// The number of runtime files the library asks for at load.
constexpr int kOpenFileLimit = 2048;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) _setmaxstdio(kOpenFileLimit);
    return TRUE;
}
