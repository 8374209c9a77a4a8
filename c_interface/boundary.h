// SPDX-License-Identifier: MIT
// What every function of the C interface shares: the handles as the objects
// they are, the refusals of bad arguments, and the boundary that no C++
// exception crosses.
#pragma once

#include <cstdint>
#include <new>

#include "c_interface/quor_c.h"
#include "platform/win32.h"
#include "riff/riff.h"
#include "streams/error_codes.h"
#include "streams/file_obj.h"
#include "streams/ref_obj.h"

class MyInternetAccess;
class CRegKey;

namespace quor::c_interface {

// A handle is the object itself: a C host and a C++ host of one ABI hand the
// same pointer to each other.
inline CRefObj* Object(quor_stream* s) noexcept { return reinterpret_cast<CRefObj*>(s); }
inline quor_stream* Handle(CRefObj* s) noexcept { return reinterpret_cast<quor_stream*>(s); }
inline CRIFF* Object(quor_riff* r) noexcept { return reinterpret_cast<CRIFF*>(r); }
inline quor_riff* Handle(CRIFF* r) noexcept { return reinterpret_cast<quor_riff*>(r); }
inline MyInternetAccess* Object(quor_session* s) noexcept { return reinterpret_cast<MyInternetAccess*>(s); }
inline quor_session* Handle(MyInternetAccess* s) noexcept { return reinterpret_cast<quor_session*>(s); }
inline CRegKey* Object(quor_regkey* k) noexcept { return reinterpret_cast<CRegKey*>(k); }
inline quor_regkey* Handle(CRegKey* k) noexcept { return reinterpret_cast<quor_regkey*>(k); }

// Sets `code` as the reason and gives the function's failure result.
template <class Result>
Result Refuse(DWORD code, Result failure) noexcept {
    SetLastError(code);
    return failure;
}
inline void Refuse(DWORD code) noexcept { SetLastError(code); }

// Runs `body` and gives its result. The classes report failures by their
// results, but whatever the standard library might still throw is stopped
// here: a C caller gets the failure result and a reason instead.
template <class Result, class Body>
Result Guarded(Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        SetLastError(QUOR_ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        SetLastError(QUOR_ERROR_OPEN_FAILED);
    }
    return failure;
}

template <class Body>
void GuardedVoid(Body&& body) noexcept {
    try {
        body();
    } catch (const std::bad_alloc&) {
        SetLastError(QUOR_ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
        SetLastError(QUOR_ERROR_OPEN_FAILED);
    }
}

// The file stream behind a handle, or null for a stream of another kind.
inline CFileObj* FileStream(quor_stream* s) noexcept { return dynamic_cast<CFileObj*>(Object(s)); }

// Gives one holder's reference on `stream` back. A file stream with an
// attached download keeps the download's reference until it is destroyed, so
// when only that reference would be left nobody could end the stream: it is
// then destroyed directly, which stops and destroys the download.
void ReleaseStream(CRefObj* stream) noexcept;

// For a constructor-like function whose class operation failed: keeps the
// reason the operation gave, or, where it gave none (the last-error value still
// 0, as the caller set it before the operation), QUOR_ERROR_OPEN_FAILED; the
// caller then destroys the object, and the reason is put back after that. A
// file created over an existing one leaves ERROR_ALREADY_EXISTS behind on
// Windows although the creation succeeded: that is no reason either.
inline DWORD FailureReason() noexcept {
    constexpr DWORD kAlreadyExists = 183;
    const DWORD code = GetLastError();
    return code != 0 && code != kAlreadyExists ? code : QUOR_ERROR_OPEN_FAILED;
}

}  // namespace quor::c_interface
