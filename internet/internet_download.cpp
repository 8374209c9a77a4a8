// SPDX-License-Identifier: MIT
#include "internet/internet_download.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "internet/download_workers.h"
#include "platform/alloc.h"
#include "platform/win32.h"
#include "streams/file_obj.h"
#include "streams/stream_access.h"

namespace {

using namespace quor::internet;

constexpr DWORD kMaxPassBytes = 256000;         // what one pass moves at most
constexpr DWORD kFullSpeedPassBytes = 1 << 20;  // ... at full speed
constexpr DWORD kReadPiece = 128 * 1024;        // the most one read of a pass asks for
constexpr DWORD kPassPause = 500;               // milliseconds between passes
constexpr int kMaxRedirects = 20;               // redirects followed before the download fails
constexpr DWORD kPassBudget = 100;              // milliseconds one pass may go on reading
constexpr DWORD kWorkerWait = 10000;            // how long termination waits for the worker
constexpr DWORD kWaitPoll = 10;

// True once `now` has reached `deadline` on the wrapping tick counter; the
// difference is read as signed, so a deadline past the wrap still lies ahead.
bool Reached(DWORD now, DWORD deadline) { return static_cast<int32_t>(now - deadline) >= 0; }

bool IsHttpRequest(HINTERNET request) {
    DWORD type = 0;
    DWORD length = sizeof type;
    return InternetQueryOptionA(request, INTERNET_OPTION_HANDLE_TYPE, &type, &length) &&
           type == INTERNET_HANDLE_TYPE_HTTP_REQUEST;
}

// A response header as text; empty when the response has none.
void QueryText(HINTERNET request, DWORD query, char* out, DWORD size) {
    DWORD length = size - 1;
    if (!HttpQueryInfoA(request, query, out, &length, nullptr)) length = 0;
    out[length < size ? length : size - 1] = '\0';
}

// The Content-Range of a response, "bytes FIRST-LAST/TOTAL" or "bytes */TOTAL":
// `first` is -1 for the second form, `total` -1 when it is '*' or too large.
bool ParseContentRange(const char* text, int64_t& first, int64_t& total) {
    auto number = [](const char*& p, int64_t& value) {
        if (*p < '0' || *p > '9') return false;
        value = 0;
        while (*p >= '0' && *p <= '9') {
            if (value > (int64_t(1) << 40)) return false;
            value = value * 10 + (*p++ - '0');
        }
        return true;
    };
    const char* p = text;
    while (*p == ' ') ++p;
    for (const char* unit = "bytes"; *unit != '\0'; ++unit, ++p) {
        if ((*p | 0x20) != *unit) return false;
    }
    while (*p == ' ') ++p;
    int64_t last = 0;
    if (*p == '*') {
        first = -1;
        ++p;
    } else if (!number(p, first) || *p++ != '-' || !number(p, last) || last < first) {
        return false;
    }
    if (*p++ != '/') return false;
    if (*p == '*') {
        total = -1;
        return true;
    }
    return number(p, total) && (first < 0 || last < total);
}

// The kind of failure that an internet call's error code stands for.
DWORD KindOfError(DWORD error) {
    switch (error) {
        case ERROR_INTERNET_CANNOT_CONNECT:
            return dfCannotConnect;
        case ERROR_INTERNET_NAME_NOT_RESOLVED:
            return dfNameNotResolved;
        case ERROR_INTERNET_TIMEOUT:
            return dfTimeout;
        case ERROR_INTERNET_INVALID_CA:
        case ERROR_INTERNET_SEC_INVALID_CERT:
            return dfCertificateUntrusted;
        case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
            return dfCertificateExpired;
        case ERROR_INTERNET_SEC_CERT_CN_INVALID:
            return dfCertificateName;
        case ERROR_INTERNET_PROXY_SERVER_UNREACHABLE:
            return dfProxyUnreachable;
        case ERROR_HTTP_REDIRECT_FAILED:
            return dfTooManyRedirects;
        case ERROR_INTERNET_OPERATION_CANCELLED:
            return dfStopped;
        default:
            return dfOther;
    }
}

// The kind of a failed read or availability query: a connection that broke
// is told apart from the client's other failures.
DWORD BrokenKind(DWORD error) {
    if (error == ERROR_INTERNET_CONNECTION_RESET || error == ERROR_INTERNET_CONNECTION_ABORTED) {
        return dfConnectionBroken;
    }
    return KindOfError(error);
}

// The system's code for a write to the local file that failed, from the
// runtime's errno.
DWORD WriteError() {
    switch (errno) {
        case ENOSPC:
            return ERROR_DISK_FULL;
        case EFBIG:
            return ERROR_FILE_TOO_LARGE;
        default:
            return ERROR_WRITE_FAULT;
    }
}

}  // namespace

CInternetDownload::CInternetDownload()
    : m_url{},
      m_fileSize(0),
      m_stream(nullptr),
      m_request(nullptr),
      m_thread(nullptr),
      m_threadId(0),
      m_moreToRead(1),
      m_connected(0),
      m_terminated(0),
      m_wholeFile(0),
      m_session(nullptr),
      m_flags(dlPaced),
      m_failure{},
      m_opening(nullptr),
      m_closedOpening(nullptr),
      m_redirects(0),
      m_tooManyRedirects(0),
      m_bytesInFile(0) {
    InitializeCriticalSection(&m_lock);
}

CInternetDownload::CInternetDownload(void* session, char* url, CFileObj* stream) : CInternetDownload() {
    StartDownload(session, url, stream);
}

CInternetDownload::CInternetDownload(void* session, char* url, CFileObj* stream, DWORD flags) : CInternetDownload() {
    StartDownload(session, url, stream, flags);
}

CInternetDownload::~CInternetDownload() {
    TerminateDownload();
    // The worker may still be finishing its last pause; the object and the
    // stream stay until it has returned.
    RetireWorker(this);
    if (m_stream != nullptr) {
        CRefObj* stream = m_stream;
        m_stream = nullptr;
        DeleteRefObject(&stream);
    }
    DeleteCriticalSection(&m_lock);
}

CInternetDownload& CInternetDownload::operator=(const CInternetDownload& other) {
    if (&other == this) return *this;
    std::memcpy(m_url, other.m_url, sizeof m_url);
    m_fileSize = other.m_fileSize.load();
    return *this;
}

int CInternetDownload::StartDownload(void* session, char* url, CFileObj* stream) {
    return StartDownload(session, url, stream, dlPaced);
}

int CInternetDownload::StartDownload(void* session, char* url, CFileObj* stream, DWORD flags) {
    // One download feeds one stream from one worker: a second start is refused
    // without touching the first, and so is any start after a refused one,
    // whose download has ended and would never make a pass.
    if (m_stream != nullptr || m_moreToRead == 0 || !ReserveWorker(this)) return 0;
    // A URL that would not fit the buffer, or a missing argument, starts
    // nothing and ends the download as failed, so that it never reads as
    // running without a worker.
    if (url == nullptr || stream == nullptr || std::strlen(url) >= sizeof m_url) {
        WorkerStarted(this, nullptr, 0);
        RecordFailure(dfOther,
                      url == nullptr || stream == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INTERNET_INVALID_URL);
        m_moreToRead = 0;
        return 0;
    }
    m_session = session;
    m_flags = flags;
    const LONG had = stream->IsOpen() ? stream->Size() : 0;
    m_bytesInFile = had > 0 ? static_cast<ULONG>(had) : 0;
    m_stream = stream;
    stream->AddReference();
    std::memcpy(m_url, url, std::strlen(url) + 1);
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, DownloadThreadProc, this, 0, &threadId);
    WorkerStarted(this, thread, threadId);
    if (thread == nullptr) {
        RecordFailure(dfOther, GetLastError());
        m_moreToRead = 0;  // no worker will ever end it
        return 0;
    }
    m_thread = thread;
    m_threadId = threadId;
    return 1;
}

int CInternetDownload::StartDownloadFromThread() {
    EnterCriticalSection(&m_lock);
    HINTERNET request = nullptr;
    DWORD error = ERROR_SUCCESS;
    // What the local file holds already, when the download continues it.
    const LONG had = (m_flags & dlContinue) != 0 && m_stream != nullptr ? m_stream->Size() : 0;
    const ULONG resumeFrom = had > 0 ? static_cast<ULONG>(had) : 0;
    // A download terminated before its worker got here opens nothing: the
    // request would otherwise stay open with nobody to close it.
    if (m_terminated == 0) {
        char range[48] = {};
        if (resumeFrom > 0)
            std::snprintf(range, sizeof range, "Range: bytes=%lu-\r\n", static_cast<unsigned long>(resumeFrom));
        request = InternetOpenUrlA(m_session, m_url, resumeFrom > 0 ? range : nullptr, resumeFrom > 0 ? DWORD(-1) : 0,
                                   INTERNET_FLAG_RELOAD, reinterpret_cast<DWORD_PTR>(this));
        if (request == nullptr) error = GetLastError();
    }
    // The request announced while it opened (see DownloadStatusCallback) is
    // the worker's own from here on; one that a stop closed already is no
    // request any more, whatever the open returned.
    m_opening.exchange(nullptr);
    if (request != nullptr && request == m_closedOpening.load()) {
        request = nullptr;
        error = ERROR_INTERNET_OPERATION_CANCELLED;
    }
    int accepted = 1;
    if (request != nullptr && m_terminated == 0) {
        accepted = AcceptResponse(request, resumeFrom);
        if (accepted != 1) {
            InternetCloseHandle(request);
            request = nullptr;
            error = ERROR_HTTP_INVALID_SERVER_RESPONSE;
        }
    }
    m_request = request;
    // A stop that came while the request was being opened found nothing to
    // close: the request goes now, before any pass uses it.
    if (request != nullptr && m_terminated != 0) {
        void* opened = m_request.exchange(nullptr);
        if (opened != nullptr) InternetCloseHandle(opened);
        request = nullptr;
    }
    if (accepted == 2) {
        // Nothing is left to fetch: the file is whole as it stands.
        m_failure.received = m_failure.announced = m_fileSize;
        m_wholeFile = 1;
        m_moreToRead = 0;
        m_thread = nullptr;
        m_threadId = 0;
        TerminateDownload();
        LeaveCriticalSection(&m_lock);
        return 1;
    }
    if (request != nullptr || (m_terminated == 0 && error == ERROR_IO_PENDING)) {
        LeaveCriticalSection(&m_lock);
        return 1;
    }
    if (m_tooManyRedirects != 0) {
        RecordFailure(dfTooManyRedirects, ERROR_HTTP_REDIRECT_FAILED);
    } else if (m_terminated != 0) {
        RecordFailure(dfStopped, ERROR_INTERNET_OPERATION_CANCELLED);
    } else {
        RecordFailure(KindOfError(error), error);
    }
    SetLastError(error);
    m_moreToRead = 0;
    m_thread = nullptr;
    m_threadId = 0;
    LeaveCriticalSection(&m_lock);
    return 0;
}

int CInternetDownload::AcceptResponse(void* request, ULONG resumeFrom) {
    // Only an HTTP response answers a Range request; any other starts the
    // local file over.
    auto startOver = [this] {
        errno = 0;
        if (quor::StreamAccess::StartOver(*m_stream)) {
            m_bytesInFile = 0;
            return 1;
        }
        RecordFailure(dfWriteFailed, WriteError());
        return 0;
    };
    if (!IsHttpRequest(request)) return resumeFrom > 0 ? startOver() : 1;
    DWORD status = 0;
    DWORD length = sizeof status;
    // A server that hung up without a status line sent no file.
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr)) {
        RecordFailure(dfHttpStatus, ERROR_HTTP_INVALID_SERVER_RESPONSE);
        return 0;
    }
    m_failure.httpStatus = status;
    QueryText(request, HTTP_QUERY_STATUS_TEXT, m_failure.statusText, sizeof m_failure.statusText);
    if (resumeFrom > 0 && (status == 206 || status == 416)) {
        char text[128];
        QueryText(request, HTTP_QUERY_CONTENT_RANGE, text, sizeof text);
        int64_t first = 0;
        int64_t total = 0;
        const bool parsed = ParseContentRange(text, first, total);
        // 206 must continue exactly where the file ends; 416 means there is
        // nothing after it only when the server's total is the file's size.
        if (status == 206 && parsed && first == int64_t(resumeFrom)) {
            if (total > 0 && total <= 0xFFFFFFFF) {
                m_fileSize = static_cast<DWORD>(total);
            } else {
                DWORD rest = 0;
                length = sizeof rest;
                if (HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &rest, &length,
                                   nullptr) &&
                    rest <= 0xFFFFFFFF - resumeFrom) {
                    m_fileSize = resumeFrom + rest;
                }
            }
            return 1;
        }
        if (status == 416 && parsed && first < 0 && total == int64_t(resumeFrom)) {
            m_fileSize = resumeFrom;
            return 2;
        }
        RecordFailure(dfRangeRefused, ERROR_HTTP_INVALID_SERVER_RESPONSE);
        return 0;
    }
    // A server's error page is not the file asked for: it fails the open,
    // before anything is written, instead of ending later as a whole file.
    if (status < 200 || status > 299) {
        RecordFailure(dfHttpStatus, ERROR_HTTP_INVALID_SERVER_RESPONSE);
        return 0;
    }
    return resumeFrom > 0 ? startOver() : 1;
}

void CInternetDownload::DetermineSize() {
    EnterCriticalSection(&m_lock);
    DWORD type = 0;
    DWORD length = sizeof type;
    HINTERNET request = m_request;
    // A continued download learned the whole file's size from its Content-Range.
    if (request != nullptr && m_fileSize == 0 &&
        InternetQueryOptionA(request, INTERNET_OPTION_HANDLE_TYPE, &type, &length)) {
        DWORD size = 0;
        length = sizeof size;
        if (HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &size, &length, nullptr)) {
            m_fileSize = size;
        }
    }
    LeaveCriticalSection(&m_lock);
}

void CInternetDownload::Idle() {
    EnterCriticalSection(&m_lock);
    // The request as the pass found it: a stop may close it meanwhile (see
    // TerminateDownload), and the pass then ends at its next check.
    HINTERNET request = m_request;
    if (request == nullptr || m_connected == 0 || m_terminated != 0) {
        LeaveCriticalSection(&m_lock);
        // At full speed nothing else paces a pass that cannot read yet (no
        // request, or not connected): it waits as a paced one does, rather
        // than spinning; a stop ends the wait at once.
        if ((m_flags & dlFullSpeed) != 0 && m_terminated == 0) PauseWorker(this, kPassPause);
        return;
    }
    // The worker ends the download itself: it lets go of its thread handle
    // first, so that the termination it then runs never waits for itself. A
    // body that ends short of its announced length is no whole file, whatever
    // the client made of the broken connection.
    auto endFromWorker = [this](bool atEnd, DWORD kind, DWORD error) {
        const DWORD announced = m_fileSize;
        // Every announced byte in the file is the whole file, also when the
        // connection broke just after the last of them.
        const bool allAnnounced = announced != 0 && static_cast<DWORD>(m_stream->Size()) >= announced;
        const bool whole = (atEnd && announced == 0) || (allAnnounced && (atEnd || kind != dfWriteFailed));
        if (!whole) {
            // A body that stopped short of its announced length says so,
            // whatever the client made of the broken connection.
            const bool shortOfAnnounced = announced != 0 && static_cast<DWORD>(m_stream->Size()) < announced;
            if (shortOfAnnounced && kind != dfWriteFailed) kind = dfShortBody;
            RecordFailure(kind, error);
        } else {
            m_failure.received = static_cast<ULONG>(m_stream->Size());
            m_failure.announced = announced;
        }
        // The whole-file flag first: a host that sees the download ended
        // reads the final answer.
        if (whole) m_wholeFile = 1;
        m_moreToRead = 0;
        m_thread = nullptr;
        m_threadId = 0;
        TerminateDownload();
    };
    // One query and one read: the bytes moved, or 0 when nothing moved (the
    // download may have ended then).
    auto moveOnce = [&](DWORD limit) -> DWORD {
        DWORD available = 0;
        const BOOL queried = InternetQueryDataAvailable(request, &available, 0, 0);
        const DWORD queryError = queried ? ERROR_SUCCESS : GetLastError();
        if (m_terminated != 0) return DWORD(0);  // stopped while it waited: the stop has ended it
        if (!queried || available == 0) {
            // The end of the data, unless the query failed for another reason
            // (a broken connection): that is no whole file.
            if (available == 0 || queryError == ERROR_NO_MORE_FILES) {
                endFromWorker(queried || queryError == ERROR_NO_MORE_FILES, BrokenKind(queryError), queryError);
            }
            return 0;
        }
        const DWORD wanted = std::min(available, limit);
        char* buffer = quor::NewArray<char>(wanted);
        if (buffer == nullptr) return 0;  // the next pass tries again
        DWORD got = 0;
        const BOOL read = InternetReadFile(request, buffer, wanted, &got);
        const DWORD readError = read ? ERROR_SUCCESS : GetLastError();
        DWORD moved = 0;
        if (m_terminated != 0) {
            // Stopped while it waited: what a read still brought is kept, as
            // a stop between passes keeps what came before it.
            if (read && got != 0 && m_stream->Write(buffer, static_cast<LONG>(got)) == static_cast<LONG>(got)) {
                moved = got;
            }
        } else if (read && got == 0) {
            endFromWorker(true, dfConnectionBroken, ERROR_INTERNET_CONNECTION_RESET);
        } else if (read) {
            errno = 0;
            if (m_stream->Write(buffer, static_cast<LONG>(got)) == static_cast<LONG>(got)) {
                moved = got;
                m_bytesInFile = static_cast<ULONG>(m_stream->Size());
            } else {
                endFromWorker(false, dfWriteFailed, WriteError());  // a short write
            }
        } else if (readError != ERROR_IO_PENDING) {
            endFromWorker(false, BrokenKind(readError), readError);  // a failed read
        }
        delete[] buffer;
        return moved;
    };
    // A query may report far less than has arrived (the system's client
    // reports one small buffer at a time), so a pass goes on querying and
    // reading until it has moved its 256000 bytes (1 MiB at full speed),
    // nothing more comes at once, or it has lasted its share of the 500 ms
    // rhythm.
    const DWORD passLimit = (m_flags & dlFullSpeed) != 0 ? kFullSpeedPassBytes : kMaxPassBytes;
    const DWORD started = GetTickCount();
    DWORD passMoved = 0;
    while (passMoved < passLimit) {
        // At most 128 KiB at a time: large enough to cost few calls, small
        // enough that each write to the file stays cheap for the system.
        const DWORD moved = moveOnce(std::min<DWORD>(passLimit - passMoved, kReadPiece));
        if (moved == 0 || m_terminated != 0) break;
        passMoved += moved;
        if (GetTickCount() - started >= kPassBudget) break;
    }
    LeaveCriticalSection(&m_lock);
}

void CInternetDownload::TerminateDownload() {
    // The request is closed before the lock is taken: the worker holds the
    // lock across its network calls, and closing the request is what ends a
    // call blocked on it. The worker checks the flag after each call and
    // uses the request no more; it may only pass the closed handle value to
    // one more call, which the client refuses.
    bool stoppedRunning = false;
    if (m_terminated.exchange(1) == 0) {
        stoppedRunning = m_moreToRead.exchange(0) == 1;
        CloseOpening();
        void* request = m_request.exchange(nullptr);
        if (request != nullptr) InternetCloseHandle(request);
        WakeWorker(this);
    }
    // The worker's current pass, a write to the stream included, ends before
    // the caller goes on to close or delete the file.
    EnterCriticalSection(&m_lock);
    if (stoppedRunning && m_wholeFile == 0) RecordFailure(dfStopped, ERROR_INTERNET_OPERATION_CANCELLED);
    LeaveCriticalSection(&m_lock);
    if (m_thread == nullptr) return;
    DWORD exitCode = STILL_ACTIVE;
    const DWORD deadline = GetTickCount() + kWorkerWait;
    do {
        if (Reached(GetTickCount(), deadline)) break;
        HANDLE thread = m_thread;
        if (thread == nullptr || !GetExitCodeThread(thread, &exitCode)) break;
        Sleep(kWaitPoll);
    } while (exitCode == STILL_ACTIVE);
    m_thread = nullptr;
}

void CInternetDownload::DownloadStatusCallback(void* handle, DWORD status, void* info, DWORD infoLength) {
    if (status == INTERNET_STATUS_CONNECTED_TO_SERVER || status == INTERNET_STATUS_SENDING_REQUEST) m_connected = 1;
    // Any other notification of the opening request names its handle too
    // (a client may announce no creation).
    if (status != INTERNET_STATUS_HANDLE_CREATED && status != INTERNET_STATUS_HANDLE_CLOSING && handle != nullptr &&
        m_request == nullptr && m_terminated == 0) {
        void* none = nullptr;
        m_opening.compare_exchange_strong(none, handle);
    }
    // The request's handle, announced while the blocking open goes on: a stop
    // closes it, which ends the open at once (connecting, or waiting for the
    // headers). A stop that came first finds it here.
    if (status == INTERNET_STATUS_HANDLE_CREATED && info != nullptr && infoLength >= sizeof(INTERNET_ASYNC_RESULT)) {
        INTERNET_ASYNC_RESULT created;
        std::memcpy(&created, info, sizeof created);
        m_opening = reinterpret_cast<void*>(created.dwResult);
        if (m_terminated != 0) CloseOpening();
    }
    // Every hop of a redirect chain is seen here, on every platform: past the
    // limit the open is cut short and the download fails with that reason.
    if (status == INTERNET_STATUS_REDIRECT && ++m_redirects > kMaxRedirects) {
        m_tooManyRedirects = 1;
        CloseOpening();
    }
}

void CInternetDownload::CloseOpening() {
    void* opening = m_opening.exchange(nullptr);
    if (opening == nullptr) return;
    m_closedOpening = opening;  // before the close, so that the open's return finds it
    InternetCloseHandle(opening);
}

void CInternetDownload::RecordFailure(DWORD kind, DWORD error) {
    if (m_failure.kind != dfNone) return;  // the first reason is the one that counts
    m_failure.kind = kind;
    m_failure.error = error;
    m_failure.announced = m_fileSize;
    const LONG size = m_stream != nullptr && m_stream->IsOpen() ? m_stream->Size() : 0;
    m_failure.received = size > 0 ? static_cast<ULONG>(size) : 0;
}

DWORD CInternetDownload::Flags() { return m_flags; }
ULONG CInternetDownload::BytesInFile() { return m_bytesInFile; }

void CInternetDownload::GetFailure(TDownloadFailure& failure) {
    EnterCriticalSection(&m_lock);
    failure = m_failure;
    LeaveCriticalSection(&m_lock);
}

int CInternetDownload::MoreToRead() { return m_moreToRead; }
int CInternetDownload::WholeFileDownloaded() { return m_wholeFile; }
int CInternetDownload::GotFileSize() { return m_fileSize != 0 ? 1 : 0; }
DWORD CInternetDownload::FileSize() { return m_fileSize; }
void CInternetDownload::Lock() { EnterCriticalSection(&m_lock); }
void CInternetDownload::Unlock() { LeaveCriticalSection(&m_lock); }

DWORD QUOR_STDCALL DownloadThreadProc(void* argument) {
    auto* download = static_cast<CInternetDownload*>(argument);
    if (download == nullptr) return 1;
    if (download->StartDownloadFromThread() == 0) return 0;
    download->DetermineSize();
    // One pass every 500 ms: the pause makes up the rest of the period, so
    // that the time a pass takes does not slow the rhythm.
    // At full speed the passes follow one another without a pause.
    const bool paced = (download->Flags() & dlFullSpeed) == 0;
    while (download->MoreToRead() == 1) {
        const DWORD started = GetTickCount();
        download->Idle();
        const DWORD spent = GetTickCount() - started;
        if (paced) PauseWorker(download, spent < kPassPause ? kPassPause - spent : 0);
    }
    return 1;
}
