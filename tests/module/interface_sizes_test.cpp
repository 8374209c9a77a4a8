// SPDX-License-Identifier: MIT
// The widths of the interface's values on every build: pointer-sized values
// (handles, a notification's context) widen with the pointer on a 64-bit
// build, and every 32-bit value stays 32-bit, so that a host's view of a
// signature or a structure never depends on the pointer size. Checked as the
// file compiles, on each build.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "module/quor.h"
#include "platform/win32.h"

namespace {

// The 32-bit values of the interface.
static_assert(sizeof(LONG) == 4 && std::is_signed_v<LONG>);
static_assert(sizeof(ULONG) == 4 && std::is_unsigned_v<ULONG>);
static_assert(sizeof(DWORD) == 4 && std::is_unsigned_v<DWORD>);
static_assert(sizeof(BOOL) == 4);

// The pointer-sized ones.
static_assert(sizeof(DWORD_PTR) == sizeof(void*) && std::is_unsigned_v<DWORD_PTR>);
static_assert(sizeof(HANDLE) == sizeof(void*));
static_assert(sizeof(HKEY) == sizeof(void*));
static_assert(sizeof(HMODULE) == sizeof(void*));
static_assert(sizeof(HINTERNET) == sizeof(void*));

// The status router takes the context as a pointer-sized value, which the
// download sets to its own address; the rest of a notification is 32-bit.
static_assert(
    std::is_same_v<decltype(&RouteInternetStatus), void(QUOR_STDCALL*)(void*, DWORD_PTR, DWORD, void*, DWORD)>);
static_assert(std::is_same_v<decltype(&DownloadThreadProc), DWORD(QUOR_STDCALL*)(void*)>);
static_assert(std::is_same_v<decltype(&CRegKey::Key), HKEY (CRegKey::*)()>);

// Stream positions, counts and window bounds are 32-bit on every build.
static_assert(std::is_same_v<decltype(&CRefObj::Read), LONG (CRefObj::*)(char*, LONG)>);
static_assert(std::is_same_v<decltype(&CRefObj::Seek), int (CRefObj::*)(LONG, int)>);
static_assert(std::is_same_v<decltype(&CRefObj::SetDataOffsets), int (CRefObj::*)(ULONG, ULONG)>);
static_assert(std::is_same_v<decltype(&CRIFF::WriteSubChunk), int (CRIFF::*)(ULONG, void*, LONG)>);

// Chunk headers: three and two 32-bit fields, no padding, on every build.
static_assert(sizeof(_chunkInfo) == 12 && offsetof(_chunkInfo, size) == 4 && offsetof(_chunkInfo, formType) == 8);
static_assert(sizeof(_subChunk) == 8 && offsetof(_subChunk, size) == 4);
// A memory stream's block: its buffer pointer, then two 32-bit fields.
static_assert(offsetof(_vupDataBlock, length) == sizeof(void*));
static_assert(offsetof(_vupDataBlock, startOffset) == sizeof(void*) + 4);

}  // namespace
