// SPDX-License-Identifier: MIT
// The library's entry for the system loader.
#pragma once

#include "platform/win32.h"

// Called with DLL_PROCESS_ATTACH when the library is loaded into a process and
// DLL_PROCESS_DETACH when it is unloaded: raises the runtime's open-file limit
// at attach. The Windows loader calls it; on POSIX the library's own load hook
// does (module/load_hook_posix.cpp).
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
