// SPDX-License-Identifier: MIT
// The shared object's load and unload hooks on POSIX: they call DllMain as the
// Windows loader does, so that load-time initialisation is written once.
#include "module/dll_main.h"

namespace {

__attribute__((constructor)) void OnLoad() { DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr); }

__attribute__((destructor)) void OnUnload() { DllMain(nullptr, DLL_PROCESS_DETACH, nullptr); }

}  // namespace
