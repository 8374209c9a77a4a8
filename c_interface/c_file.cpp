// SPDX-License-Identifier: MIT
// quor_file_: streams over files (CFileObj).
#include <cstring>

#include "c_interface/boundary.h"
#include "c_interface/quor_c.h"
#include "platform/alloc.h"

using quor::c_interface::FailureReason;
using quor::c_interface::FileStream;
using quor::c_interface::Guarded;
using quor::c_interface::Handle;
using quor::c_interface::Refuse;

namespace {

// A new file stream on which `open` has succeeded, or null with the reason.
template <class Open>
quor_stream* NewFileStream(Open open) noexcept {
    // Guarded wraps the whole creation, so a throw from NewObject or from `open` yields null with
    // a reason instead of crossing into C.
    return Guarded(static_cast<quor_stream*>(nullptr), [&]() -> quor_stream* {
        CFileObj* file = quor::NewObject<CFileObj>();
        // NewObject reports a failed allocation as null, which becomes
        // QUOR_ERROR_NOT_ENOUGH_MEMORY.
        if (file == nullptr) return Refuse(QUOR_ERROR_NOT_ENOUGH_MEMORY, static_cast<quor_stream*>(nullptr));
        // With the last error cleared, an `open` that fails without a reason is reported as
        // QUOR_ERROR_OPEN_FAILED. A create over an existing file that leaves 183 behind is
        // reported the same way.
        SetLastError(0);
        if (open(*file)) return Handle(file);
        // The reason is read before `delete`, because the destructor's own calls could overwrite
        // the last-error value.
        const DWORD reason = FailureReason();
        delete file;
        return Refuse(reason, static_cast<quor_stream*>(nullptr));
    });
}

}  // namespace

extern "C" {

quor_stream* quor_file_open(const char* path, int32_t base_offset, int writable) {
    // A negative base offset is refused before any object is made.
    if (path == nullptr || base_offset < 0)
        return Refuse(QUOR_ERROR_INVALID_PARAMETER, static_cast<quor_stream*>(nullptr));
    return NewFileStream([&](CFileObj& file) { return file.Open(path, base_offset, writable) != 0; });
}

quor_stream* quor_file_create(const char* path) {
    if (path == nullptr) return Refuse(QUOR_ERROR_INVALID_PARAMETER, static_cast<quor_stream*>(nullptr));
    return NewFileStream([&](CFileObj& file) { return file.Create(path) != 0; });
}

quor_stream* quor_file_new(void) {
    // `open` always succeeds here, so the only failures are allocation and a throw.
    return NewFileStream([](CFileObj&) { return true; });
}

int quor_file_path(quor_stream* s, char* out, size_t size) {
    // The buffer is emptied before any refusal, so every failure leaves "" when there is room for
    // it.
    if (out != nullptr && size > 0) out[0] = '\0';
    if (s == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, 0);
    CFileObj* file = FileStream(s);
    if (file == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, 0);
    if (out == nullptr) return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    const char* path = file->FilePath();
    const size_t length = std::strlen(path);
    // The terminator needs a byte too. A 10-character path needs a size of at least 11, and a size
    // of exactly 10 is refused as too small.
    if (length >= size) return Refuse(QUOR_ERROR_INSUFFICIENT_BUFFER, 0);
    std::memcpy(out, path, length + 1);
    return 1;
}

}  // extern "C"
