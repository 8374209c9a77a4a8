// SPDX-License-Identifier: MIT
// quor_memory_: streams over memory (CMemObj), and the modules whose WAVE
// resources they can hold.
#include "c_interface/boundary.h"
#include "c_interface/quor_c.h"
#include "platform/alloc.h"
#include "streams/mem_obj.h"

using quor::c_interface::Guarded;
using quor::c_interface::Handle;
using quor::c_interface::Refuse;

namespace {

// A new memory stream on which `fill` has succeeded, or null with `reason`.
template <class Fill>
quor_stream* NewMemoryStream(DWORD reason, Fill fill) noexcept {
    return Guarded(static_cast<quor_stream*>(nullptr), [&]() -> quor_stream* {
        CMemObj* memory = quor::NewObject<CMemObj>();
        if (memory == nullptr) return Refuse(QUOR_ERROR_NOT_ENOUGH_MEMORY, static_cast<quor_stream*>(nullptr));
        if (fill(*memory)) return Handle(memory);
        delete memory;
        return Refuse(reason, static_cast<quor_stream*>(nullptr));
    });
}

constexpr uint32_t kMaxLength = 0x7FFFFFFF;  // a stream's sizes are signed 32-bit

}  // namespace

extern "C" {

quor_stream* quor_memory_create(void) {
    return NewMemoryStream(QUOR_ERROR_NOT_ENOUGH_MEMORY, [](CMemObj& memory) { return memory.Create() != 0; });
}

quor_stream* quor_memory_open(const void* data, uint32_t length) {
    if (data == nullptr || length == 0 || length > kMaxLength) {
        return Refuse(QUOR_ERROR_INVALID_PARAMETER, static_cast<quor_stream*>(nullptr));
    }
    // The stream copies the bytes into a block of its own; it never writes to
    // the caller's buffer, which the class takes as unsigned char*.
    unsigned char* bytes = const_cast<unsigned char*>(static_cast<const unsigned char*>(data));
    // With the arguments checked, only a block that cannot be made fails.
    return NewMemoryStream(QUOR_ERROR_NOT_ENOUGH_MEMORY,
                           [&](CMemObj& memory) { return memory.Open(bytes, length) != 0; });
}

quor_stream* quor_memory_open_resource(void* module, const char* name) {
    if (module == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, static_cast<quor_stream*>(nullptr));
    if (name == nullptr) return Refuse(QUOR_ERROR_INVALID_PARAMETER, static_cast<quor_stream*>(nullptr));
    return NewMemoryStream(QUOR_ERROR_OPEN_FAILED,
                           [&](CMemObj& memory) { return memory.OpenResource(module, const_cast<char*>(name)) != 0; });
}

void* quor_memory_load_module(const char* path) {
    if (path == nullptr) return Refuse(QUOR_ERROR_INVALID_PARAMETER, static_cast<void*>(nullptr));
    return Guarded(static_cast<void*>(nullptr),
                   [&]() -> void* { return LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE); });
}

int quor_memory_free_module(void* module) {
    if (module == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, 0);
    return Guarded(0, [&] { return FreeLibrary(static_cast<HMODULE>(module)) ? 1 : 0; });
}

}  // extern "C"
