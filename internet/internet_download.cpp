// SPDX-License-Identifier: MIT
#include "internet/internet_download.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "internet/download_workers.h"
#include "platform/alloc.h"
#include "platform/win32.h"
#include "streams/file_obj.h"

namespace {

using namespace quor::internet;

constexpr DWORD kMaxPassBytes = 256000;  // what one pass moves at most
constexpr DWORD kPassPause = 500;        // milliseconds between passes
constexpr DWORD kPassBudget = 100;       // milliseconds one pass may go on reading
constexpr DWORD kWorkerWait = 10000;     // how long termination waits for the worker
constexpr DWORD kWaitPoll = 10;

// True once `now` has reached `deadline` on the wrapping tick counter; the
// difference is read as signed, so a deadline past the wrap still lies ahead.
bool Reached(DWORD now, DWORD deadline) { return static_cast<int32_t>(now - deadline) >= 0; }

// Whether an HTTP request was answered with something other than the file: a
// final status outside 200-299, or none at all (a server that hung up without
// answering). Requests of other schemes have no status and are never refused.
bool AnsweredWithoutTheFile(HINTERNET request) {
    DWORD type = 0;
    DWORD length = sizeof type;
    if (!InternetQueryOptionA(request, INTERNET_OPTION_HANDLE_TYPE, &type, &length) ||
        type != INTERNET_HANDLE_TYPE_HTTP_REQUEST) {
        return false;
    }
    DWORD status = 0;
    length = sizeof status;
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr)) {
        return true;
    }
    return status < 200 || status > 299;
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
      m_session(nullptr) {
    InitializeCriticalSection(&m_lock);
}

CInternetDownload::CInternetDownload(void* session, char* url, CFileObj* stream) : CInternetDownload() {
    StartDownload(session, url, stream);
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
    // One download feeds one stream from one worker: a second start is refused
    // without touching the first, and so is any start after a refused one,
    // whose download has ended and would never make a pass.
    if (m_stream != nullptr || m_moreToRead == 0 || !ReserveWorker(this)) return 0;
    // A URL that would not fit the buffer, or a missing argument, starts
    // nothing and ends the download as failed, so that it never reads as
    // running without a worker.
    if (url == nullptr || stream == nullptr || std::strlen(url) >= sizeof m_url) {
        WorkerStarted(this, nullptr, 0);
        m_moreToRead = 0;
        return 0;
    }
    m_session = session;
    m_stream = stream;
    stream->AddReference();
    std::memcpy(m_url, url, std::strlen(url) + 1);
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, DownloadThreadProc, this, 0, &threadId);
    WorkerStarted(this, thread, threadId);
    if (thread == nullptr) {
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
    // A download terminated before its worker got here opens nothing: the
    // request would otherwise stay open with nobody to close it.
    if (m_terminated == 0) {
        request =
            InternetOpenUrlA(m_session, m_url, nullptr, 0, INTERNET_FLAG_RELOAD, reinterpret_cast<DWORD_PTR>(this));
    }
    // A server's error page is not the file asked for: it fails the open,
    // before anything is written, instead of ending later as a whole file.
    if (request != nullptr && AnsweredWithoutTheFile(request)) {
        InternetCloseHandle(request);
        request = nullptr;
        SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
    }
    m_request = request;
    // A stop that came while the request was being opened found nothing to
    // close: the request goes now, before any pass uses it.
    if (request != nullptr && m_terminated != 0) {
        void* opened = m_request.exchange(nullptr);
        if (opened != nullptr) InternetCloseHandle(opened);
        request = nullptr;
    }
    if (request != nullptr || (m_terminated == 0 && GetLastError() == ERROR_IO_PENDING)) {
        LeaveCriticalSection(&m_lock);
        return 1;
    }
    m_moreToRead = 0;
    m_thread = nullptr;
    m_threadId = 0;
    LeaveCriticalSection(&m_lock);
    return 0;
}

void CInternetDownload::DetermineSize() {
    EnterCriticalSection(&m_lock);
    DWORD type = 0;
    DWORD length = sizeof type;
    HINTERNET request = m_request;
    if (request != nullptr && InternetQueryOptionA(request, INTERNET_OPTION_HANDLE_TYPE, &type, &length)) {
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
        return;
    }
    // The worker ends the download itself: it lets go of its thread handle
    // first, so that the termination it then runs never waits for itself. A
    // body that ends short of its announced length is no whole file, whatever
    // the client made of the broken connection.
    auto endFromWorker = [this](bool atEnd) {
        const DWORD announced = m_fileSize;
        const bool whole = atEnd && (announced == 0 || static_cast<DWORD>(m_stream->Size()) >= announced);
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
                endFromWorker(queried || queryError == ERROR_NO_MORE_FILES);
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
            endFromWorker(true);
        } else if (read && m_stream->Write(buffer, static_cast<LONG>(got)) == static_cast<LONG>(got)) {
            moved = got;
        } else if (read || readError != ERROR_IO_PENDING) {
            endFromWorker(false);  // a short write, or a failed read
        }
        delete[] buffer;
        return moved;
    };
    // A query may report far less than has arrived (the system's client
    // reports one small buffer at a time), so a pass goes on querying and
    // reading until it has moved its 256000 bytes, nothing more comes at
    // once, or it has lasted its share of the 500 ms rhythm.
    const DWORD started = GetTickCount();
    DWORD passMoved = 0;
    while (passMoved < kMaxPassBytes) {
        const DWORD moved = moveOnce(kMaxPassBytes - passMoved);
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
    if (m_terminated.exchange(1) == 0) {
        m_moreToRead = 0;
        void* request = m_request.exchange(nullptr);
        if (request != nullptr) InternetCloseHandle(request);
        WakeWorker(this);
    }
    // The worker's current pass, a write to the stream included, ends before
    // the caller goes on to close or delete the file.
    EnterCriticalSection(&m_lock);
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

void CInternetDownload::DownloadStatusCallback(void*, DWORD status, void*, DWORD) {
    if (status == INTERNET_STATUS_CONNECTED_TO_SERVER || status == INTERNET_STATUS_SENDING_REQUEST) m_connected = 1;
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
    while (download->MoreToRead() == 1) {
        const DWORD started = GetTickCount();
        download->Idle();
        const DWORD spent = GetTickCount() - started;
        PauseWorker(download, spent < kPassPause ? kPassPause - spent : 0);
    }
    return 1;
}
