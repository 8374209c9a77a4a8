// SPDX-License-Identifier: MIT
// The request engine beneath the internet calls: one URL transfer on a libcurl
// easy handle, driven by a multi handle of its own on the thread that makes the
// call. Nothing runs between calls: the transfer moves only while a caller waits
// in one of the Await functions, and pauses once about 1 MiB is buffered and
// unread, so a request holds that much at most whatever the body's size.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/internet.h"

namespace quor::posix {

// What a request sends and how it reaches the server, fixed when it is opened.
struct TransferOptions {
    std::string url;               // a well-formed http, https or ftp URL
    std::string host;              // its host
    bool http = true;              // http or https (else ftp)
    bool useProxySettings = true;  // the environment's proxy variables (curl's default)
    std::string proxy;             // when !useProxySettings: the proxy, empty for a direct connection
    std::string agent;             // the User-Agent; none when empty
    bool reload = false;           // ask every cache on the way for a fresh copy
    std::vector<std::string> headers;
};

// The WinINet error for a libcurl result.
DWORD ErrorFromCurl(CURLcode code) noexcept;

class Transfer {
public:
    // Receives each status notification, on the thread driving the transfer and
    // never from inside libcurl.
    using Notify = std::function<void(DWORD status, LPVOID info, DWORD length)>;

    // Bytes buffered before the transfer pauses; one libcurl write may pass it.
    static constexpr size_t kBufferLimit = size_t{1024} * 1024;

    explicit Transfer(Notify notify) : m_notify(std::move(notify)) {}
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Prepares the request; ERROR_SUCCESS or the error to report.
    DWORD Setup(const TransferOptions& options) noexcept;

    // The Await functions block until their condition holds, the transfer has
    // ended, or `cancelled` is set (then ERROR_INTERNET_OPERATION_CANCELLED).
    // Each first moves whatever has already arrived.

    // Until the final response's headers are in (after redirects).
    DWORD AwaitResponse(const std::atomic<bool>& cancelled) noexcept;
    // Until at least one byte is buffered or the data has ended. ERROR_SUCCESS
    // also at a clean end; the transfer's error once it failed and nothing is
    // left to read.
    DWORD AwaitData(const std::atomic<bool>& cancelled) noexcept;

    size_t Buffered() const noexcept { return m_buffered; }
    // Moves up to `count` buffered bytes out; returns how many.
    size_t Take(void* out, size_t count) noexcept;

    // Makes a blocked Await look at `cancelled` at once; any thread.
    void Wake() noexcept;
    // True once for a connection that stands and whose closing has not been
    // announced: the caller announces it (50, 51). Any thread; the driver's
    // own announcement, when libcurl closes the connection, takes the same turn.
    bool TakeConnectionToClose() noexcept;

    bool IsHttp() const noexcept { return m_http; }
    // The final response's status code and one of its headers; any thread,
    // false until the response is in (or when it has no such header).
    bool StatusCode(DWORD& code) const;
    bool StatusText(std::string& text) const;
    bool Header(const char* name, std::string& value) const;

private:
    // How far the request has come; each step after Created has its
    // notification (the owner announces the handle's creation itself).
    enum class Phase { Created, Resolving, Resolved, Connecting, Connected, Sending, Sent, Receiving, Received };
    struct Note {
        DWORD status;
        std::string text;  // the information when it is text
        DWORD number;      // ... when it is a number
    };

    template <class Ready>
    DWORD Pump(const std::atomic<bool>& cancelled, Ready ready) noexcept;
    void Finish(CURLcode result) noexcept;
    // The WinINet error for the transfer's failed result, told apart by what
    // the transfer knows beyond the result (the certificate's verdict, a proxy).
    DWORD ResultError() const noexcept;
    void Advance(Phase target) noexcept;
    void Queue(DWORD status, std::string text = std::string(), DWORD number = 0) noexcept;
    void Deliver() noexcept;
    void AnnounceRedirect() noexcept;

    size_t OnHeader(const char* line, size_t length) noexcept;
    size_t OnBody(const char* data, size_t length) noexcept;
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static curl_socket_t OpenSocketCallback(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int PrereqCallback(void* self, char* remoteIp, char* localIp, int remotePort, int localPort);
    static int CloseSocketCallback(void* self, curl_socket_t socket);

    Notify m_notify;
    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    curl_slist* m_headerList = nullptr;
    bool m_http = false;
    bool m_viaProxy = false;                 // the request goes through a proxy
    char m_errorText[CURL_ERROR_SIZE] = {};  // libcurl's message for a failed transfer
    std::string m_host;                      // the URL's host, for the name notifications
    std::string m_ip;                        // the address last connected to
    int m_openSockets = 0;
    std::string m_redirect;  // announced when the redirected request sets out

    // Touched only by the thread driving the transfer.
    Phase m_phase = Phase::Created;
    std::vector<Note> m_notes;  // raised inside libcurl, delivered after it returns
    bool m_done = false;
    CURLcode m_result = CURLE_OK;
    bool m_paused = false;
    bool m_bodyStarted = false;
    std::deque<std::vector<char>> m_chunks;  // the unread body, in arrival order
    size_t m_frontOffset = 0;                // bytes of the first chunk already taken
    size_t m_buffered = 0;
    // The header block being received: its status line and headers, and
    // whether it is a redirect that libcurl follows.
    std::string m_blockStatusLine;
    std::vector<std::pair<std::string, std::string>> m_blockHeaders;

    // The connection's state, for 50 and 51: none, standing, or its closing announced.
    enum Connection : int { kNoConnection, kConnectionOpen, kConnectionAnnounced };
    std::atomic<int> m_connection{kNoConnection};

    // The final response, published once its header block is complete.
    mutable std::mutex m_responseMutex;
    bool m_final = false;  // written under the mutex, read by the driver without it
    DWORD m_statusCode = 0;
    std::string m_statusText;
    std::vector<std::pair<std::string, std::string>> m_headers;
};

}  // namespace quor::posix
