// SPDX-License-Identifier: MIT
// quor_download_: a URL downloaded into a file stream by a worker thread (the
// download methods of CFileObj).
#include <cstring>

#include "c_interface/boundary.h"
#include "c_interface/quor_c.h"
#include "internet/download_failure.h"
#include "internet/internet_access.h"

using quor::c_interface::FailureReason;
using quor::c_interface::FileStream;
using quor::c_interface::Guarded;
using quor::c_interface::Object;
using quor::c_interface::Refuse;

namespace {

// The result of a download method of the file stream, or `failure` with
// QUOR_ERROR_INVALID_HANDLE for a null handle or one that is no file stream.
template <class Result, class Method>
Result OnFile(quor_stream* s, Result failure, Method method) noexcept {
    // Null handles and handles to streams of any other kind both end up as null here. They share
    // the single refusal QUOR_ERROR_INVALID_HANDLE.
    CFileObj* file = s == nullptr ? nullptr : FileStream(s);
    if (file == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, failure);
    // The method's result is cast to Result, so a BOOL or int from the class becomes the C result
    // type. Anything thrown becomes `failure`, with the reason that Guarded sets.
    return Guarded(failure, [&] { return static_cast<Result>(method(*file)); });
}

}  // namespace

extern "C" {

// The session is checked first, so a null session is refused with QUOR_ERROR_INVALID_HANDLE even
// when the file is null. A null file is left to OnFile, so it reports an invalid handle, not an
// invalid parameter.
int quor_download_start(quor_stream* file, quor_session* session, const char* url, const char* local_path) {
    if (session == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, 0);
    if (file != nullptr && (url == nullptr || local_path == nullptr)) return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    return OnFile(file, 0, [&](CFileObj& stream) {
        // Clearing the last error lets FailureReason tell whether OpenFromInternet set its own
        // reason. Without it, a code left by an earlier call would be reported as this failure.
        SetLastError(0);
        // The stream only reads the local path, which the class takes as char*.
        if (stream.OpenFromInternet(Object(session), url, const_cast<char*>(local_path))) return 1;
        return Refuse(FailureReason(), 0);
    });
}

int quor_download_start_with(quor_stream* file, quor_session* session, const char* url, const char* local_path,
                             uint32_t flags) {
    if (session == nullptr) return Refuse(QUOR_ERROR_INVALID_HANDLE, 0);
    // Any flag bit besides QUOR_DOWNLOAD_FULL_SPEED and QUOR_DOWNLOAD_CONTINUE is refused before
    // the stream is touched. The accepted flags then go to OpenFromInternet unchanged.
    if (file != nullptr && (url == nullptr || local_path == nullptr ||
                            (flags & ~(QUOR_DOWNLOAD_FULL_SPEED | QUOR_DOWNLOAD_CONTINUE)) != 0)) {
        return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    }
    return OnFile(file, 0, [&](CFileObj& stream) {
        SetLastError(0);
        if (stream.OpenFromInternet(Object(session), url, const_cast<char*>(local_path), flags)) return 1;
        return Refuse(FailureReason(), 0);
    });
}

int quor_download_get_failure(quor_stream* file, quor_download_failure* failure) {
    // A null `failure` is refused only for a non-null file, so a null file still reports an
    // invalid handle.
    if (file != nullptr && failure == nullptr) return Refuse(QUOR_ERROR_INVALID_PARAMETER, 0);
    return OnFile(file, 0, [&](CFileObj& stream) {
        TDownloadFailure record{};
        // When the stream holds no failure record, the caller's structure is left untouched and 0
        // comes back. No reason is set here.
        if (!stream.GetDownloadFailure(record)) return 0;
        failure->kind = record.kind;
        failure->error = record.error;
        failure->http_status = record.httpStatus;
        // The whole status-text field is copied, including any bytes after its terminator.
        std::memcpy(failure->status_text, record.statusText, sizeof failure->status_text);
        failure->received = record.received;
        failure->announced = record.announced;
        return 1;
    });
}

size_t quor_download_describe(const quor_download_failure* failure, char* out, size_t size) {
    // A null record gives 0 and sets no reason.
    if (failure == nullptr) return 0;
    TDownloadFailure record{};
    record.kind = failure->kind;
    record.error = failure->error;
    record.httpStatus = failure->http_status;
    std::memcpy(record.statusText, failure->status_text, sizeof record.statusText);
    // The caller's text may lack a terminator, so the last byte is forced to '\0' before
    // DescribeDownloadFailure reads it.
    record.statusText[sizeof record.statusText - 1] = '\0';
    record.received = failure->received;
    record.announced = failure->announced;
    // A size above 32 bits is clamped instead of truncated. For example, 0x100000010 would
    // otherwise become 16, so a long text would be cut far short of the real room.
    const DWORD room = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size);
    return DescribeDownloadFailure(record, out, room);
}

int quor_download_is_running(quor_stream* file) {
    // A 0 here means either "not running" or a bad handle. Only the bad handle sets a reason.
    return OnFile(file, 0, [](CFileObj& stream) { return stream.FileDownloading(); });
}

int quor_download_amounts(quor_stream* file, uint32_t* downloaded, uint32_t* total) {
    return OnFile(file, 0, [&](CFileObj& stream) {
        ULONG got = 0, announced = 0;
        // Both output pointers are optional, and they are written only after GetDownloadAmounts
        // succeeds.
        if (!stream.GetDownloadAmounts(got, announced)) return 0;
        if (downloaded != nullptr) *downloaded = got;
        if (total != nullptr) *total = announced;
        return 1;
    });
}

int quor_download_succeeded(quor_stream* file) {
    return OnFile(file, 0, [](CFileObj& stream) { return stream.DownloadWasSuccessful(); });
}

int quor_download_complete(quor_stream* file, int discard) {
    // `discard` is passed to CompleteDownload as given.
    return OnFile(file, 0, [&](CFileObj& stream) { return stream.CompleteDownload(discard); });
}

}  // extern "C"
