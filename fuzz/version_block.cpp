// SPDX-License-Identifier: MIT
#include "fuzz/version_block.h"

#include <cstdlib>

#include "platform/win32.h"

namespace quor::fuzz {
namespace {

volatile unsigned g_sink;  // where read bytes go, so that the reads stay

void QueryEverySubBlock(const unsigned char* block, DWORD size) {
    const LPCSTR subBlocks[] = {
        "\\", "", "\\\\\\", "\\StringFileInfo\\040904B0\\FileVersion", "\\VarFileInfo\\Translation", "x"};
    for (LPCSTR subBlock : subBlocks) {
        LPVOID value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(block, subBlock, &value, &length)) continue;
        const auto* bytes = static_cast<const volatile unsigned char*>(value);
        if (bytes < block || length > size || bytes + length > block + size) __builtin_trap();
        unsigned sum = 0;
        for (UINT i = 0; i < length; ++i) sum += bytes[i];
        g_sink = sum;
    }
}

}  // namespace

void QueryVersionBlock(const char* path) {
    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return;
    auto* block = static_cast<unsigned char*>(std::malloc(size));
    if (block == nullptr) return;
    // A buffer one byte short is refused, never filled with a cut block.
    if (GetFileVersionInfoA(path, handle, size - 1, block)) __builtin_trap();
    if (GetFileVersionInfoA(path, handle, size, block)) QueryEverySubBlock(block, size);
    std::free(block);
}

}  // namespace quor::fuzz
