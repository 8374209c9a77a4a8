// SPDX-License-Identifier: MIT
// CInternetDownload: the body of one URL copied into a file stream by a worker
// thread of its own, one pass every 500 ms.
#pragma once

#include <atomic>

#include "internet/download_failure.h"
#include "platform/export.h"
#include "platform/host.h"

class CFileObj;

// The worker's thread routine: opens the URL, learns its size, then makes a
// pass every 500 ms (one after another at full speed) until the download
// ends. Exit code 0 when the URL could not be opened, 1 otherwise (also for a
// null argument).
QUOR_API DWORD QUOR_STDCALL DownloadThreadProc(void* download);

// A download holds one reference on its file stream until it is destroyed,
// and only the handle value of its session. Its lock is held by the worker
// across each blocking internet call and each write to the stream, and by
// GetFailure and termination; the flags, and the progress the worker
// publishes, are read without it.
class QUOR_API CInternetDownload {
public:
    CInternetDownload();  // starts nothing; MoreToRead answers 1 until it ends
    // Starts at once (StartDownload); a failed start leaves the download ended.
    CInternetDownload(void* session, char* url, CFileObj* stream);
    // The same with the download's flags (TDownloadFlags).
    CInternetDownload(void* session, char* url, CFileObj* stream, DWORD flags);
    // Terminates the download, waits until its worker has ended for good, and
    // gives back its reference on the stream.
    ~CInternetDownload();
    CInternetDownload(const CInternetDownload&) = delete;
    // Copies the URL and the file size only: the stream, the handles, the lock
    // and the state stay this object's own.
    CInternetDownload& operator=(const CInternetDownload& other);

    // Takes a reference on the stream, copies the URL and starts the worker: 1
    // when the worker was started. A URL of 2048 bytes or more, a null URL or
    // stream, or a failed thread start return 0 and end the download as
    // failed; while a start holds the stream, or after a refused start,
    // another returns 0 and changes nothing. The session is not checked: a
    // bad one fails in the worker.
    int StartDownload(void* session, char* url, CFileObj* stream);
    // The same with the download's flags (TDownloadFlags); the flags of a
    // refused start are not kept.
    int StartDownload(void* session, char* url, CFileObj* stream, DWORD flags);
    // Worker: opens the URL (blocking, under the lock); 1 if opened or pending.
    // 0, ending the download as failed, when it was terminated first, the
    // open fails (the client's code) or an HTTP status is not 2xx
    // (ERROR_HTTP_INVALID_SERVER_RESPONSE).
    int StartDownloadFromThread();
    // Worker: learns the content length of an HTTP response, if it gives one,
    // under the lock; sets no code of its own.
    void DetermineSize();
    // Worker: one pass under the lock, once connected, moving what is available
    // (at most 256000 bytes, for about 100 ms) to the stream. Ends the download
    // at the end of the data, whole when the announced length arrived, or as
    // failed on a failed read or a short write.
    void Idle();
    // Ends the download and closes the request before it takes the lock, so
    // that a worker blocked in a network call on the request (a server that
    // stalls in the middle of the body) returns at once; then waits for the
    // worker's current pass and for the worker itself, at most about 10000 ms
    // (never for the calling thread itself).
    void TerminateDownload();
    // Called by the router for notifications of this download's request:
    // 21 (connected) and 30 (sending request) allow the passes to read.
    void DownloadStatusCallback(void* handle, DWORD status, void* info, DWORD infoLength);
    int MoreToRead();           // 1 until the download has ended
    int WholeFileDownloaded();  // 1 once the whole body has arrived
    int GotFileSize();          // 1 when the response gave a content length
    DWORD FileSize();           // the content length, 0 when none was given
    DWORD Flags();              // the TDownloadFlags it was started with
    // The bytes in the local file as the worker last wrote them; read without
    // the lock, so it never waits for a network call.
    ULONG BytesInFile();
    // Why it ended (see TDownloadFailure): kind dfNone while it runs and when
    // the whole file arrived. Taken under the lock.
    void GetFailure(TDownloadFailure& failure);
    void Lock();    // the download's recursive lock (see the class comment)
    void Unlock();  // leaves it; each Lock needs its Unlock

private:
    char m_url[2048];               // zero-terminated; empty until started
    std::atomic<DWORD> m_fileSize;  // content length, 0 when unknown
    CFileObj* m_stream;             // one reference held; null before the start
    CRITICAL_SECTION m_lock;        // see the class comment
    std::atomic<void*> m_request;   // the opened URL; null when none (see TerminateDownload)
    std::atomic<HANDLE> m_thread;   // the worker while it is to be waited for
    std::atomic<DWORD> m_threadId;  // 0 together with a null m_thread after the worker ends itself
    std::atomic<int> m_moreToRead;  // 1 until the download ends
    std::atomic<int> m_connected;   // set by notifications 21 and 30, never cleared
    std::atomic<int> m_terminated;  // set by the first TerminateDownload
    std::atomic<int> m_wholeFile;   // the end of the data was reached
    void* m_session;                // the session's handle value
    // Beyond the fields above, kept at the end so that the layout before them
    // stays what hosts compiled against it expect.
    DWORD m_flags;                        // TDownloadFlags of the start
    TDownloadFailure m_failure;           // why it ended; written under the lock
    std::atomic<void*> m_opening;         // the request announced while the URL opens
    std::atomic<void*> m_closedOpening;   // that request once a stop closed it
    std::atomic<int> m_redirects;         // redirects seen while the URL opened
    std::atomic<int> m_tooManyRedirects;  // the opening was cut short after too many

    std::atomic<ULONG> m_bytesInFile;  // the stream's size after the worker's last write

    void RecordFailure(DWORD kind, DWORD error);
    void CloseOpening();
    int AcceptResponse(void* request, ULONG resumeFrom);
};
