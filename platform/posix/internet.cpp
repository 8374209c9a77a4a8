// SPDX-License-Identifier: MIT
// The internet calls of the POSIX layer: sessions and requests behind one
// handle table, each request driving a transfer of its own
// (internet_transfer.h) on the thread that makes the call.
#include "platform/posix/internet.h"

#include <curl/curl.h>
#include <strings.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault.h"
#include "platform/posix/handle_table.h"
#include "platform/posix/internet_transfer.h"
#include "platform/posix/kernel.h"

namespace {

using quor::posix::Transfer;
using quor::posix::TransferOptions;

struct InternetObject {
    enum class Kind { Session, Request };
    explicit InternetObject(Kind k) : kind(k) {}
    virtual ~InternetObject() = default;

    // Calls the callback, if one is set, with this handle and its context.
    void Notify(DWORD status, LPVOID info, DWORD length) const {
        const INTERNET_STATUS_CALLBACK call = callback.load();
        if (call == nullptr || call == INTERNET_INVALID_STATUS_CALLBACK) return;
        call(handle.load(), context, status, info, length);
    }

    const Kind kind;
    std::atomic<HINTERNET> handle{nullptr};
    DWORD_PTR context = 0;
    std::atomic<INTERNET_STATUS_CALLBACK> callback{nullptr};
};

// A proxy of a session: for one scheme, or for all when `scheme` is empty.
struct ProxyEntry {
    std::string scheme;
    std::string address;
};

struct Session : InternetObject {
    Session() : InternetObject(Kind::Session) {}

    DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG;
    std::string agent;
    std::vector<ProxyEntry> proxies;
    std::vector<std::string> bypass;

    std::mutex mutex;
    bool closed = false;              // guarded by mutex; no request opens after it
    std::vector<HINTERNET> requests;  // guarded by mutex; the open ones
};

struct Request : InternetObject {
    Request() : InternetObject(Kind::Request), transfer([this](DWORD s, LPVOID i, DWORD l) { Notify(s, i, l); }) {}

    Transfer transfer;
    std::weak_ptr<Session> session;
    std::atomic<bool> closed{false};  // set once by the close; a waiting call then fails with 12017
    std::mutex drive;                 // held by the call that drives the transfer
    std::atomic<std::thread::id> driver{};
};

using ObjectPtr = std::shared_ptr<InternetObject>;
using InternetTable = quor::posix::HandleTable<InternetObject>;

// Handles in the table: every insert and every erase that took a handle out
// goes through Opened and Closed.
std::atomic<size_t> g_openHandles{0};

HINTERNET Opened(HINTERNET handle) {
    g_openHandles.fetch_add(1, std::memory_order_relaxed);
    return handle;
}

bool Closed(bool erased) {
    if (erased) g_openHandles.fetch_sub(1, std::memory_order_relaxed);
    return erased;
}

InternetTable& Table() {
    // Values 2 modulo 4: no thread or module handle of the layer has one.
    static InternetTable* table = new InternetTable(0x20002);  // never destroyed: handles may be closed during exit
    return *table;
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

template <class T>
T* FailNull(DWORD error) {
    SetLastError(error);
    return nullptr;
}

bool CurlReady() {
    static std::once_flag once;
    static bool ready = false;
    // Never cleaned up: threads of the host may still be inside libcurl at exit.
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

// The request behind `handle`, or null with the error to report.
std::shared_ptr<Request> FindRequest(HINTERNET handle, DWORD& error) {
    ObjectPtr object = Table().Find(handle);
    if (!object) {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (object->kind != InternetObject::Kind::Request) {
        error = ERROR_INTERNET_INCORRECT_HANDLE_TYPE;
        return nullptr;
    }
    return std::static_pointer_cast<Request>(object);
}

// Holds a request's transfer for one call. A callback that calls into the
// request it is notified about, from inside that request's call, is refused
// rather than left waiting for itself.
class DriveGuard {
public:
    explicit DriveGuard(Request& request) : m_request(request) {
        if (request.driver.load() == std::this_thread::get_id()) return;
        request.drive.lock();
        request.driver = std::this_thread::get_id();
        m_held = true;
    }
    ~DriveGuard() {
        if (!m_held) return;
        m_request.driver = std::thread::id();
        m_request.drive.unlock();
    }
    DriveGuard(const DriveGuard&) = delete;
    DriveGuard& operator=(const DriveGuard&) = delete;
    explicit operator bool() const { return m_held; }

private:
    Request& m_request;
    bool m_held = false;
};

// Ends a request whose handle has just left the table (whoever removed it is
// the one closer): wakes a call waiting on it, and announces the close.
void CloseRequest(const std::shared_ptr<Request>& request) {
    request->closed = true;
    request->transfer.Wake();
    if (std::shared_ptr<Session> session = request->session.lock()) {
        std::lock_guard<std::mutex> guard(session->mutex);
        std::erase(session->requests, request->handle.load());
    }
    if (request->transfer.TakeConnectionToClose()) {
        request->Notify(INTERNET_STATUS_CLOSING_CONNECTION, nullptr, 0);
        request->Notify(INTERNET_STATUS_CONNECTION_CLOSED, nullptr, 0);
    }
    HINTERNET handle = request->handle.load();
    request->Notify(INTERNET_STATUS_HANDLE_CLOSING, &handle, sizeof handle);
}

void CloseSession(const std::shared_ptr<Session>& session) {
    std::vector<HINTERNET> requests;
    {
        std::lock_guard<std::mutex> guard(session->mutex);
        session->closed = true;
        requests.swap(session->requests);
    }
    for (HINTERNET handle : requests) {
        ObjectPtr object = Table().Find(handle);
        if (object && Closed(Table().Erase(handle))) CloseRequest(std::static_pointer_cast<Request>(object));
    }
    HINTERNET handle = session->handle.load();
    session->Notify(INTERNET_STATUS_HANDLE_CLOSING, &handle, sizeof handle);
}

// The entries of a WinINet list: separated by spaces, tabs or ';'.
std::vector<std::string> ListEntries(const char* list) {
    std::vector<std::string> entries;
    if (list == nullptr) return entries;
    std::string entry;
    for (const char* p = list;; ++p) {
        if (*p == '\0' || *p == ' ' || *p == '\t' || *p == ';') {
            if (!entry.empty()) entries.push_back(entry);
            entry.clear();
            if (*p == '\0') break;
        } else {
            entry += *p;
        }
    }
    return entries;
}

std::string Lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

// Whether `host` matches a bypass entry: "<local>" (a name without a dot) or a
// pattern in which '*' stands for any run of characters; case-insensitive.
bool Bypassed(const std::string& host, const std::string& entry) {
    if (entry == "<local>") return host.find('.') == std::string::npos;
    const std::string pattern = Lowered(entry);
    const std::string name = Lowered(host);
    size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The proxy a session sends a request for `scheme`://`host` through; empty for
// a direct connection. An entry for another scheme (socks=, say) is never
// chosen: such a request goes direct.
std::string ProxyFor(const Session& session, const std::string& scheme, const std::string& host) {
    for (const std::string& entry : session.bypass) {
        if (Bypassed(host, entry)) return std::string();
    }
    for (const ProxyEntry& proxy : session.proxies) {
        if (proxy.scheme == scheme) return proxy.address;
    }
    for (const ProxyEntry& proxy : session.proxies) {
        if (proxy.scheme.empty()) return proxy.address;
    }
    return std::string();
}

// The scheme of `url` in lower case, or empty when it has none: the letters,
// digits, '+', '-' and '.' before its first ':'.
std::string SchemeOf(const char* url) {
    std::string scheme;
    for (const char* p = url; *p != ':'; ++p) {
        const char c = *p;
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (!scheme.empty() && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!allowed) return std::string();
        scheme += c;
    }
    return Lowered(scheme);
}

// The URL's host, or false when the URL is not `scheme://host...` or libcurl
// cannot parse it.
bool HostOf(const char* url, std::string& host) {
    const char* authority = std::strchr(url, ':') + 1;
    if (std::strncmp(authority, "//", 2) != 0 || std::strchr("/\\?#", authority[2]) != nullptr) return false;
    CURLU* parsed = curl_url();
    if (parsed == nullptr) throw std::bad_alloc();
    char* part = nullptr;
    const bool ok = curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
                    curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK && *part != '\0';
    if (ok) host = part;
    curl_free(part);
    curl_url_cleanup(parsed);
    return ok;
}

// The header lines a caller adds to a request: `length` bytes, or up to the
// terminator when it is -1. Lines without a colon are not headers and are left out.
std::vector<std::string> HeaderLines(LPCSTR headers, DWORD length) {
    std::vector<std::string> lines;
    if (headers == nullptr || length == 0) return lines;
    const std::string text = length == DWORD(-1) ? std::string(headers) : std::string(headers, length);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
        if (line.find(':') != std::string::npos) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Copies `text` out as HttpQueryInfoA does: with its terminator, the length
// without it on success, the size needed when the buffer is too small.
BOOL ReturnText(const std::string& text, LPVOID buffer, LPDWORD length) {
    const size_t needed = text.size() + 1;
    if (buffer == nullptr || *length < needed) {
        *length = DWORD(needed);
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, text.c_str(), needed);
    *length = DWORD(text.size());
    return TRUE;
}

BOOL ReturnNumber(DWORD value, LPVOID buffer, LPDWORD length) {
    if (buffer == nullptr || *length < sizeof value) {
        *length = sizeof value;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, &value, sizeof value);
    *length = sizeof value;
    return TRUE;
}

}  // namespace

extern "C" {

HINTERNET WINAPI InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags) {
    if (flags != 0) return FailNull<void>(ERROR_INVALID_PARAMETER);
    if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
        accessType != INTERNET_OPEN_TYPE_PROXY)
        return FailNull<void>(ERROR_INVALID_PARAMETER);
    if (!CurlReady()) return FailNull<void>(ERROR_INTERNET_INTERNAL_ERROR);
    if (quor::fault::Hit(quor::fault::Site::InternetSession)) return FailNull<void>(ERROR_NOT_ENOUGH_MEMORY);
    try {
        auto session = std::make_shared<Session>();
        session->accessType = accessType;
        if (agent != nullptr) session->agent = agent;
        if (accessType == INTERNET_OPEN_TYPE_PROXY) {
            for (const std::string& entry : ListEntries(proxy)) {
                const size_t equals = entry.find('=');
                if (equals == std::string::npos)
                    session->proxies.push_back(ProxyEntry{std::string(), entry});
                else if (equals + 1 < entry.size())
                    session->proxies.push_back(ProxyEntry{Lowered(entry.substr(0, equals)), entry.substr(equals + 1)});
            }
            if (session->proxies.empty()) return FailNull<void>(ERROR_INVALID_PARAMETER);
            session->bypass = ListEntries(proxyBypass);
        }
        HINTERNET handle = Opened(Table().Insert(session));
        session->handle = handle;
        return handle;
    } catch (...) {
        return FailNull<void>(ERROR_NOT_ENOUGH_MEMORY);
    }
}

INTERNET_STATUS_CALLBACK WINAPI InternetSetStatusCallback(HINTERNET handle, INTERNET_STATUS_CALLBACK callback) {
    ObjectPtr object = Table().Find(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INTERNET_INVALID_STATUS_CALLBACK;
    }
    return object->callback.exchange(callback);
}

HINTERNET WINAPI InternetOpenUrlA(HINTERNET sessionHandle, LPCSTR url, LPCSTR headers, DWORD headersLength, DWORD flags,
                                  DWORD_PTR context) {
    ObjectPtr object = Table().Find(sessionHandle);
    if (!object) return FailNull<void>(ERROR_INVALID_HANDLE);
    if (object->kind != InternetObject::Kind::Session) return FailNull<void>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    auto session = std::static_pointer_cast<Session>(object);
    if (url == nullptr || *url == '\0') return FailNull<void>(ERROR_INVALID_PARAMETER);
    if (quor::fault::Hit(quor::fault::Site::InternetUrl)) return FailNull<void>(ERROR_INTERNET_CANNOT_CONNECT);

    std::shared_ptr<Request> request;
    HINTERNET handle = nullptr;
    try {
        TransferOptions options;
        const std::string scheme = SchemeOf(url);
        if (scheme != "http" && scheme != "https" && scheme != "ftp")
            return FailNull<void>(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        if (!HostOf(url, options.host)) return FailNull<void>(ERROR_INTERNET_INVALID_URL);
        options.url = url;
        options.http = scheme != "ftp";
        options.agent = session->agent;
        options.useProxySettings = session->accessType == INTERNET_OPEN_TYPE_PRECONFIG;
        if (session->accessType == INTERNET_OPEN_TYPE_PROXY) options.proxy = ProxyFor(*session, scheme, options.host);
        options.reload = (flags & INTERNET_FLAG_RELOAD) != 0;
        options.headers = HeaderLines(headers, headersLength);

        request = std::make_shared<Request>();
        request->context = context;
        request->callback = session->callback.load();  // a request keeps the callback set when it opened
        request->session = session;
        const DWORD error = request->transfer.Setup(options);
        if (error != ERROR_SUCCESS) return FailNull<void>(error);
    } catch (...) {
        return FailNull<void>(ERROR_NOT_ENOUGH_MEMORY);
    }

    DriveGuard drive(*request);
    {
        std::lock_guard<std::mutex> guard(session->mutex);
        if (session->closed) return FailNull<void>(ERROR_INVALID_HANDLE);
        try {
            session->requests.reserve(session->requests.size() + 1);
            handle = Opened(Table().Insert(request));
        } catch (...) {
            return FailNull<void>(ERROR_NOT_ENOUGH_MEMORY);
        }
        request->handle = handle;
        session->requests.push_back(handle);
    }
    // Announced on the handle the request was opened under, with the request's context.
    const INTERNET_STATUS_CALLBACK callback = request->callback.load();
    if (callback != nullptr && callback != INTERNET_INVALID_STATUS_CALLBACK) {
        INTERNET_ASYNC_RESULT created = {DWORD_PTR(handle), ERROR_SUCCESS};
        callback(sessionHandle, context, INTERNET_STATUS_HANDLE_CREATED, &created, sizeof created);
    }

    const DWORD error = request->transfer.AwaitResponse(request->closed);
    if (error != ERROR_SUCCESS) {
        if (Closed(Table().Erase(handle))) CloseRequest(request);
        return FailNull<void>(error);
    }
    return handle;
}

BOOL WINAPI InternetQueryDataAvailable(HINTERNET handle, LPDWORD available, DWORD, DWORD_PTR) {
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<Request> request = FindRequest(handle, error);
    if (!request) return Fail(error);
    if (available == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *available = 0;
    DriveGuard drive(*request);
    if (!drive) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (quor::fault::Hit(quor::fault::Site::InternetRead)) return Fail(ERROR_INTERNET_CONNECTION_RESET);
    error = request->transfer.AwaitData(request->closed);
    if (error != ERROR_SUCCESS) return Fail(error);
    const size_t buffered = request->transfer.Buffered();
    *available = buffered > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(buffered);
    return TRUE;
}

BOOL WINAPI InternetReadFile(HINTERNET handle, LPVOID buffer, DWORD size, LPDWORD read) {
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<Request> request = FindRequest(handle, error);
    if (!request) return Fail(error);
    if (read == nullptr || (buffer == nullptr && size > 0)) return Fail(ERROR_INVALID_PARAMETER);
    *read = 0;
    DriveGuard drive(*request);
    if (!drive) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (quor::fault::Hit(quor::fault::Site::InternetRead)) return Fail(ERROR_INTERNET_CONNECTION_RESET);
    Transfer& transfer = request->transfer;
    char* to = static_cast<char*>(buffer);
    size_t copied = 0;
    while (copied < size) {
        copied += transfer.Take(to + copied, size - copied);
        if (copied == size) break;
        error = transfer.AwaitData(request->closed);
        // What arrived before a broken connection is handed out first; the
        // failure comes with the next read.
        if (error == ERROR_INTERNET_OPERATION_CANCELLED || (error != ERROR_SUCCESS && copied == 0)) return Fail(error);
        if (error != ERROR_SUCCESS || transfer.Buffered() == 0) break;
    }
    *read = DWORD(copied);
    return TRUE;
}

BOOL WINAPI HttpQueryInfoA(HINTERNET handle, DWORD info, LPVOID buffer, LPDWORD length, LPDWORD index) {
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<Request> request = FindRequest(handle, error);
    if (!request) return Fail(error);
    if (!request->transfer.IsHttp()) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    if (length == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const DWORD level = info & 0xFFFF;
    const DWORD modifiers = info & ~DWORD(0xFFFF);
    if (modifiers != 0 && modifiers != HTTP_QUERY_FLAG_NUMBER) return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
    // Each header is answered once: index 0 only.
    if (index != nullptr && *index != 0) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    if (quor::fault::Hit(quor::fault::Site::InternetQuery)) return Fail(ERROR_NOT_ENOUGH_MEMORY);

    std::string text;
    bool found = false;
    try {
        const Transfer& transfer = request->transfer;
        if (level == HTTP_QUERY_STATUS_CODE) {
            DWORD code = 0;
            found = transfer.StatusCode(code);
            if (found) text = std::to_string(code);
        } else if (level == HTTP_QUERY_STATUS_TEXT) {
            found = transfer.StatusText(text);
        } else if (level == HTTP_QUERY_CONTENT_LENGTH) {
            found = transfer.Header("Content-Length", text);
        } else if (level == HTTP_QUERY_CONTENT_TYPE) {
            found = transfer.Header("Content-Type", text);
        } else if (level == HTTP_QUERY_CONTENT_RANGE) {
            found = transfer.Header("Content-Range", text);
        } else {
            return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
        }
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (!found) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);

    BOOL ok = FALSE;
    if (modifiers == HTTP_QUERY_FLAG_NUMBER) {
        // A value that is not a number, or does not fit 32 bits, is refused
        // rather than cut short.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return Fail(ERROR_INVALID_DATA);
        if (text.size() > 10 || std::stoull(text) > 0xFFFFFFFFull) return Fail(ERROR_ARITHMETIC_OVERFLOW);
        ok = ReturnNumber(DWORD(std::stoull(text)), buffer, length);
    } else {
        ok = ReturnText(text, buffer, length);
    }
    if (ok && index != nullptr) ++*index;
    return ok;
}

BOOL WINAPI InternetQueryOptionA(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD length) {
    if (length == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (option == INTERNET_OPTION_VERSION) {
        const INTERNET_VERSION_INFO version = {1, 2};
        if (buffer == nullptr || *length < sizeof version) {
            *length = sizeof version;
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(buffer, &version, sizeof version);
        *length = sizeof version;
        return TRUE;
    }
    if (option != INTERNET_OPTION_HANDLE_TYPE) return Fail(ERROR_INTERNET_INVALID_OPTION);
    if (handle == nullptr) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);  // not an option of the process
    ObjectPtr object = Table().Find(handle);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    DWORD type = INTERNET_HANDLE_TYPE_INTERNET;
    if (object->kind == InternetObject::Kind::Request)
        type = static_cast<Request&>(*object).transfer.IsHttp() ? INTERNET_HANDLE_TYPE_HTTP_REQUEST
                                                                : INTERNET_HANDLE_TYPE_FTP_FILE;
    return ReturnNumber(type, buffer, length);
}

BOOL WINAPI InternetCloseHandle(HINTERNET handle) {
    ObjectPtr object = Table().Find(handle);
    if (!object || !Closed(Table().Erase(handle))) return Fail(ERROR_INVALID_HANDLE);
    if (object->kind == InternetObject::Kind::Session)
        CloseSession(std::static_pointer_cast<Session>(object));
    else
        CloseRequest(std::static_pointer_cast<Request>(object));
    return TRUE;
}
}

namespace quor::posix {

size_t OpenInternetHandleCount() noexcept { return g_openHandles.load(std::memory_order_relaxed); }

}  // namespace quor::posix
