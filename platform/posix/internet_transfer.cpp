// SPDX-License-Identifier: MIT
#include "platform/posix/internet_transfer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/posix/kernel.h"

namespace quor::posix {
namespace {

// WinINet's defaults: 60 s to connect, and a transfer that receives nothing for
// 60 s has timed out.
constexpr long kConnectTimeoutMs = 60000;
// Used as libcurl's low-speed time with a limit of 1 byte per second, so 60 s below that rate ends
// the transfer with CURLE_OPERATION_TIMEDOUT.
constexpr long kIdleSeconds = 60;
// What libcurl receives at once: fewer, larger reads from the socket.
constexpr long kReceiveBuffer = 128L * 1024;
// Redirects followed before the request fails.
constexpr long kMaxRedirects = 20;
// OpenSSL's verdicts on a certificate out of its dates (X509_V_ERR_*).
constexpr long kCertificateNotYetValid = 9;
constexpr long kCertificateExpired = 10;
// ... on a certificate for another host name or address.
constexpr long kHostNameMismatch = 62;
constexpr long kIpAddressMismatch = 64;
// How long one wait inside libcurl lasts at most; a close wakes it at once.
constexpr int kPollMs = 1000;

// An environment variable's value; null when it is unset or empty.
const char* NonEmptyEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Strips leading spaces and tabs, and trailing CR, LF, spaces and tabs. The trailing loop stops at
// `start`, so an all-blank input gives an empty string instead of a negative length. Example: "
// text/html\r\n" becomes "text/html".
std::string Trimmed(const char* text, size_t length) {
    size_t start = 0;
    while (start < length && (text[start] == ' ' || text[start] == '\t')) ++start;
    while (length > start && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ' ||
                              text[length - 1] == '\t'))
        --length;
    return std::string(text + start, length - start);
}

// The status code of an HTTP status line ("HTTP/1.1 200 OK"), 0 if none.
DWORD StatusOfLine(const std::string& line) {
    // Only the three characters after the first space are read. "HTTP/1.1 200 OK" has its space at
    // 8, so digits 9..11 give 200. "HTTP/2 20" is too short and "HTTP/1.1 2x0" has a non-digit, so
    // both give 0.
    const size_t space = line.find(' ');
    if (space == std::string::npos || line.size() < space + 4) return 0;
    DWORD code = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        code = code * 10 + DWORD(line[i] - '0');
    }
    return code;
}

// The text form of the address libcurl is about to connect to.
std::string AddressText(const curl_sockaddr& address) {
    // The copy is bounded by both addrlen and the storage size, so an odd length cannot overrun.
    // The zero-filled text stays empty for other families or when inet_ntop fails, and the result
    // is then "".
    sockaddr_storage storage = {};
    std::memcpy(&storage, &address.addr, std::min<size_t>(address.addrlen, sizeof storage));
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, text, sizeof text);
    else if (storage.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr, text, sizeof text);
    return text;
}

// Whether the environment's proxy variables send a request through a proxy,
// as libcurl reads them: the scheme's own variable (http_proxy in lower case
// only), else all_proxy, unless no_proxy names the host, a domain of it, or '*'.
bool EnvironmentProxyApplies(const TransferOptions& options) {
    // Only an all-lower or all-upper scheme counts as https; any other spelling falls through to
    // the http branch.
    const bool https = options.url.compare(0, 6, "https:") == 0 || options.url.compare(0, 6, "HTTPS:") == 0;
    const char* proxy = nullptr;
    if (!options.http) {
        proxy = NonEmptyEnvironment("ftp_proxy");
        if (proxy == nullptr) proxy = NonEmptyEnvironment("FTP_PROXY");
    } else if (https) {
        proxy = NonEmptyEnvironment("https_proxy");
        if (proxy == nullptr) proxy = NonEmptyEnvironment("HTTPS_PROXY");
    } else {
        proxy = NonEmptyEnvironment("http_proxy");
    }
    if (proxy == nullptr) proxy = NonEmptyEnvironment("all_proxy");
    if (proxy == nullptr) proxy = NonEmptyEnvironment("ALL_PROXY");
    if (proxy == nullptr) return false;
    const char* bypass = NonEmptyEnvironment("no_proxy");
    if (bypass == nullptr) bypass = NonEmptyEnvironment("NO_PROXY");
    if (bypass == nullptr) return true;
    // The no_proxy list is comma-separated, and each entry is trimmed and loses one leading dot.
    // Example: with "localhost, .example.com", host "api.example.com" matches the suffix
    // "example.com" preceded by '.', so the request goes direct. "badexample.com" does not match,
    // because 'd' precedes the suffix.
    const std::string host = options.host;
    std::string list = bypass;
    size_t start = 0;
    // `<=` makes the entry after the last comma (or the only entry) get checked too; `start` then
    // passes the size and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = Trimmed(list.data() + start, end - start);
        if (!entry.empty() && entry[0] == '.') entry.erase(0, 1);
        if (entry == "*") return false;
        if (!entry.empty() && host.size() >= entry.size() &&
            strcasecmp(host.c_str() + host.size() - entry.size(), entry.c_str()) == 0 &&
            (host.size() == entry.size() || host[host.size() - entry.size() - 1] == '.')) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

// Maps a libcurl result to the platform's error codes, and anything unlisted becomes the internal
// error. Setup uses it for a refused option, and ResultError for every result it does not refine
// itself. There, the proxy and connect cases turn into 12165 and the certificate case into 12037
// or 12038.
DWORD ErrorFromCurl(CURLcode code) noexcept {
    switch (code) {
        case CURLE_OK:
            return ERROR_SUCCESS;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        case CURLE_URL_MALFORMAT:
            return ERROR_INTERNET_INVALID_URL;
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_RESOLVE_HOST:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_PROXY:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_FTP_CANT_GET_HOST:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_PARTIAL_FILE:
            return ERROR_INTERNET_CONNECTION_RESET;
        case CURLE_RECV_ERROR:
            return ERROR_INTERNET_CONNECTION_RESET;
        case CURLE_SEND_ERROR:
            return ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_GOT_NOTHING:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_WEIRD_SERVER_REPLY:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_HTTP2:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_HTTP2_STREAM:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_BAD_CONTENT_ENCODING:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_TOO_MANY_REDIRECTS:
            return ERROR_HTTP_REDIRECT_FAILED;
        case CURLE_PEER_FAILED_VERIFICATION:
            return ERROR_INTERNET_INVALID_CA;
        case CURLE_SSL_ISSUER_ERROR:
            return ERROR_INTERNET_INVALID_CA;
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return ERROR_INTERNET_INVALID_CA;
        case CURLE_SSL_INVALIDCERTSTATUS:
            return ERROR_INTERNET_INVALID_CA;
        case CURLE_SSL_CONNECT_ERROR:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_SSL_CACERT_BADFILE:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_SSL_CRL_BADFILE:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_SSL_CERTPROBLEM:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_SSL_CIPHER:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_SSL_ENGINE_NOTFOUND:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_SSL_ENGINE_SETFAILED:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_SSL_ENGINE_INITFAILED:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_SSL_SHUTDOWN_FAILED:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_USE_SSL_FAILED:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_LOGIN_DENIED:
            return ERROR_INTERNET_LOGIN_FAILURE;
        case CURLE_REMOTE_ACCESS_DENIED:
            return ERROR_INTERNET_EXTENDED_ERROR;
        case CURLE_REMOTE_FILE_NOT_FOUND:
            return ERROR_INTERNET_EXTENDED_ERROR;
        case CURLE_FTP_COULDNT_RETR_FILE:
            return ERROR_INTERNET_EXTENDED_ERROR;
        case CURLE_FTP_WEIRD_PASV_REPLY:
            return ERROR_INTERNET_EXTENDED_ERROR;
        case CURLE_FTP_WEIRD_227_FORMAT:
            return ERROR_INTERNET_EXTENDED_ERROR;
        case CURLE_FTP_ACCEPT_FAILED:
            return ERROR_INTERNET_EXTENDED_ERROR;
        case CURLE_FTP_ACCEPT_TIMEOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_QUOTE_ERROR:
            return ERROR_INTERNET_EXTENDED_ERROR;
        case CURLE_ABORTED_BY_CALLBACK:
            return ERROR_INTERNET_OPERATION_CANCELLED;
        case CURLE_OUT_OF_MEMORY:
            return ERROR_NOT_ENOUGH_MEMORY;
        case CURLE_WRITE_ERROR:
            return ERROR_NOT_ENOUGH_MEMORY;  // the only reason our writer refuses data
        default:
            return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// The easy handle leaves the multi handle before either is cleaned up. The header list is freed
// last because libcurl uses the list in place rather than copying it. curl_slist_free_all does
// nothing for a null list, so a Setup that failed early is torn down here.
Transfer::~Transfer() {
    if (m_multi != nullptr && m_easy != nullptr) curl_multi_remove_handle(m_multi, m_easy);
    if (m_easy != nullptr) curl_easy_cleanup(m_easy);
    if (m_multi != nullptr) curl_multi_cleanup(m_multi);
    curl_slist_free_all(m_headerList);
}

// Returns a platform error code, and on failure leaves whatever it created for the destructor. The
// header list is built before any option is set, since CURLOPT_HTTPHEADER points at it. With
// reload, the two no-cache lines come before the caller's own headers.
DWORD Transfer::Setup(const TransferOptions& options) noexcept {
    m_http = options.http;
    try {
        m_host = options.host;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    m_easy = curl_easy_init();
    m_multi = curl_multi_init();
    if (m_easy == nullptr || m_multi == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    try {
        if (options.reload) {
            for (const char* line : {"Cache-Control: no-cache", "Pragma: no-cache"}) {
                curl_slist* list = curl_slist_append(m_headerList, line);
                if (list == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
                m_headerList = list;
            }
        }
        for (const std::string& line : options.headers) {
            curl_slist* list = curl_slist_append(m_headerList, line.c_str());
            if (list == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
            m_headerList = list;
        }
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }

    CURLcode set = CURLE_OK;
    // The first option libcurl refuses stops every later one, and its code becomes this call's
    // result through ErrorFromCurl.
    auto option = [&](CURLoption name, auto value) {
        if (set == CURLE_OK) set = curl_easy_setopt(m_easy, name, value);
    };
    option(CURLOPT_URL, options.url.c_str());
    option(CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    // Redirects may only go to http or https, although the first URL may also be ftp.
    option(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    option(CURLOPT_FOLLOWLOCATION, 1L);
    option(CURLOPT_MAXREDIRS, kMaxRedirects);
    option(CURLOPT_NOSIGNAL, 1L);  // threads: no alarm() around name lookups
    option(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    option(CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    option(CURLOPT_LOW_SPEED_LIMIT, 1L);
    option(CURLOPT_LOW_SPEED_TIME, kIdleSeconds);
    option(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    option(CURLOPT_BUFFERSIZE, kReceiveBuffer);
    // libcurl writes its last message here. ResultError searches it to tell a name mismatch from
    // an untrusted chain.
    option(CURLOPT_ERRORBUFFER, m_errorText);
    if (!options.agent.empty()) option(CURLOPT_USERAGENT, options.agent.c_str());
    // Certificates a user trusts for one program, as OpenSSL's programs take
    // them: SSL_CERT_FILE and SSL_CERT_DIR each replace the system's file or
    // folder of authorities; without either, CURL_CA_BUNDLE replaces the file;
    // with none of them the system's store is used.
    const char* certFile = NonEmptyEnvironment("SSL_CERT_FILE");
    const char* certDir = NonEmptyEnvironment("SSL_CERT_DIR");
    if (certFile == nullptr && certDir == nullptr) certFile = NonEmptyEnvironment("CURL_CA_BUNDLE");
    if (certFile != nullptr) option(CURLOPT_CAINFO, certFile);
    if (certDir != nullptr) option(CURLOPT_CAPATH, certDir);
    if (!options.useProxySettings) {
        option(CURLOPT_PROXY, options.proxy.c_str());  // "" connects directly whatever the environment says
        option(CURLOPT_NOPROXY, "");
        // Remembered so that a failed connect can be reported as an unreachable proxy instead of
        // an unreachable server.
        m_viaProxy = !options.proxy.empty();
    } else {
        m_viaProxy = EnvironmentProxyApplies(options);
    }
    if (m_headerList != nullptr) option(CURLOPT_HTTPHEADER, m_headerList);
    // Every callback receives `this`, so the Transfer must stay at its address for as long as the
    // easy handle exists.
    option(CURLOPT_HEADERFUNCTION, &Transfer::HeaderCallback);
    option(CURLOPT_HEADERDATA, this);
    option(CURLOPT_WRITEFUNCTION, &Transfer::WriteCallback);
    option(CURLOPT_WRITEDATA, this);
    option(CURLOPT_OPENSOCKETFUNCTION, &Transfer::OpenSocketCallback);
    option(CURLOPT_OPENSOCKETDATA, this);
    option(CURLOPT_PREREQFUNCTION, &Transfer::PrereqCallback);
    option(CURLOPT_PREREQDATA, this);
    option(CURLOPT_CLOSESOCKETFUNCTION, &Transfer::CloseSocketCallback);
    option(CURLOPT_CLOSESOCKETDATA, this);
    if (set != CURLE_OK) return ErrorFromCurl(set);
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) return ERROR_NOT_ENOUGH_MEMORY;
    // Queues notification 10 with the host name. It reaches the callback on the first Pump, on the
    // calling thread.
    Advance(Phase::Resolving);
    return ERROR_SUCCESS;
}

// Each round checks for cancellation, resumes a paused transfer once the buffer has room, and lets
// libcurl work. It then records a finished result, delivers queued notifications, and returns once
// `ready` holds or the transfer is done. Otherwise it waits up to kPollMs in curl_multi_poll,
// which Wake cuts short. Success only means the wait ended; callers look at m_result.
template <class Ready>
DWORD Transfer::Pump(const std::atomic<bool>& cancelled, Ready ready) noexcept {
    for (;;) {
        if (cancelled.load()) return ERROR_INTERNET_OPERATION_CANCELLED;
        if (m_paused && m_buffered < kBufferLimit) {
            m_paused = false;
            // A resume that libcurl refuses ends the transfer as a receive error, which surfaces
            // as 12031 once the buffer is empty.
            if (curl_easy_pause(m_easy, CURLPAUSE_CONT) != CURLE_OK) Finish(CURLE_RECV_ERROR);
        }
        if (!m_done) {
            int running = 0;
            const CURLMcode driven = curl_multi_perform(m_multi, &running);
            if (driven != CURLM_OK) Finish(driven == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT);
            int left = 0;
            // Drains every queued message; the single easy handle yields at most one CURLMSG_DONE,
            // and Finish keeps the first result.
            while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
                if (message->msg == CURLMSG_DONE) Finish(message->data.result);
            }
        }
        Deliver();
        // Checked again because a notification just delivered may have closed the request.
        if (cancelled.load()) return ERROR_INTERNET_OPERATION_CANCELLED;
        if (ready() || m_done) return ERROR_SUCCESS;
        curl_multi_poll(m_multi, nullptr, 0, kPollMs, nullptr);
    }
}

// Refines ErrorFromCurl using what only this transfer knows: OpenSSL's verdict, libcurl's message,
// and whether a proxy was in the way.
DWORD Transfer::ResultError() const noexcept {
    switch (m_result) {
        case CURLE_PEER_FAILED_VERIFICATION: {
            // The chain's verdict tells an untrusted certificate from one out
            // of its dates or for another name; a chain that passed failed on
            // the server's name in libcurl's own check.
            long verdict = 0;
            curl_easy_getinfo(m_easy, CURLINFO_SSL_VERIFYRESULT, &verdict);
            if (verdict == kCertificateExpired || verdict == kCertificateNotYetValid) {
                return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
            }
            // libcurl checks the name itself after the chain, and says so only
            // in its message.
            const bool nameRefused =
                std::strstr(m_errorText, "subject name") != nullptr || std::strstr(m_errorText, "host name") != nullptr;
            // A verdict of 0 means the chain passed, so the failure can only have been libcurl's
            // own name check.
            if (verdict == 0 || verdict == kHostNameMismatch || verdict == kIpAddressMismatch || nameRefused) {
                return ERROR_INTERNET_SEC_CERT_CN_INVALID;
            }
            return ERROR_INTERNET_INVALID_CA;
        }
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_PROXY:
            return ERROR_INTERNET_PROXY_SERVER_UNREACHABLE;
        case CURLE_COULDNT_CONNECT:
            return m_viaProxy ? ERROR_INTERNET_PROXY_SERVER_UNREACHABLE : ERROR_INTERNET_CANNOT_CONNECT;
        default:
            return ErrorFromCurl(m_result);
    }
}

// The first result wins, so a later completion message cannot overwrite an earlier failure, such
// as a refused resume.
void Transfer::Finish(CURLcode result) noexcept {
    if (m_done) return;
    m_done = true;
    m_result = result;
}

// For HTTP the wait ends with the final header block, and for FTP with the first body data. A
// transfer that ended without error before either arrived, such as an empty FTP file, still
// succeeds here.
DWORD Transfer::AwaitResponse(const std::atomic<bool>& cancelled) noexcept {
    auto arrived = [this] { return m_http ? m_final : m_bodyStarted; };
    const DWORD error = Pump(cancelled, arrived);
    if (error != ERROR_SUCCESS) return error;
    // A response whose body broke off has still arrived: its reads hand out
    // what came and then fail.
    if (!arrived() && m_result != CURLE_OK) return ResultError();
    return ERROR_SUCCESS;
}

// Notifications 40 and 41 are queued only when nothing is buffered and the transfer is still
// running. 41 carries the bytes that arrived during this wait.
DWORD Transfer::AwaitData(const std::atomic<bool>& cancelled) noexcept {
    // WinINet announces each wait for the server's data.
    const bool waits = m_buffered == 0 && !m_done;
    if (waits) {
        Queue(INTERNET_STATUS_RECEIVING_RESPONSE);
        Deliver();
    }
    const size_t before = m_buffered;
    const DWORD error = Pump(cancelled, [this] { return m_buffered > 0; });
    if (error != ERROR_SUCCESS) return error;
    if (waits) {
        Queue(INTERNET_STATUS_RESPONSE_RECEIVED, std::string(), DWORD(m_buffered - before));
        Deliver();
    }
    // Buffered bytes are always handed out before a failure shows. Only an empty buffer after a
    // failed transfer returns the error, which is how a body cut short reaches the reader.
    if (m_buffered == 0 && m_result != CURLE_OK) return ResultError();
    return ERROR_SUCCESS;
}

// m_frontOffset is the read position inside the front chunk, and a chunk is dropped once it is
// fully read. Example: chunks of 5 and 3 bytes with count 6 take 5, drop the first chunk, then
// take 1 leaving the offset at 1, and m_buffered goes from 8 to 2. Lowering m_buffered lets the
// next Pump resume a paused transfer.
size_t Transfer::Take(void* out, size_t count) noexcept {
    char* to = static_cast<char*>(out);
    size_t taken = 0;
    while (taken < count && !m_chunks.empty()) {
        std::vector<char>& front = m_chunks.front();
        const size_t n = std::min(count - taken, front.size() - m_frontOffset);
        std::memcpy(to + taken, front.data() + m_frontOffset, n);
        taken += n;
        m_frontOffset += n;
        if (m_frontOffset == front.size()) {
            m_chunks.pop_front();
            m_frontOffset = 0;
        }
    }
    m_buffered -= taken;
    return taken;
}

// Interrupts a curl_multi_poll that another thread is blocked in. The null check covers an object
// whose Setup failed before creating the multi handle.
void Transfer::Wake() noexcept {
    if (m_multi != nullptr) curl_multi_wakeup(m_multi);
}

// The compare-exchange lets only one caller move the connection from open to announced. The
// socket-close path and a closing thread therefore never both announce 50 and 51, and a connection
// never opened announces nothing.
bool Transfer::TakeConnectionToClose() noexcept {
    int open = kConnectionOpen;
    return m_connection.compare_exchange_strong(open, kConnectionAnnounced);
}

// The lock pairs with OnHeader's, since a query may come from another thread. A status line
// without three digits leaves the code 0, which counts as no status.
bool Transfer::StatusCode(DWORD& code) const {
    std::lock_guard<std::mutex> guard(m_responseMutex);
    if (!m_final || m_statusCode == 0) return false;
    code = m_statusCode;
    return true;
}

bool Transfer::StatusText(std::string& text) const {
    std::lock_guard<std::mutex> guard(m_responseMutex);
    if (!m_final || m_statusCode == 0) return false;
    text = m_statusText;
    return true;
}

// Names compare case-insensitively, and with repeated headers the first one is returned.
bool Transfer::Header(const char* name, std::string& value) const {
    std::lock_guard<std::mutex> guard(m_responseMutex);
    if (!m_final) return false;
    for (const auto& [key, text] : m_headers) {
        if (strcasecmp(key.c_str(), name) == 0) {
            value = text;
            return true;
        }
    }
    return false;
}

// Steps one phase at a time, so every phase it passes queues its own notification. Example: an FTP
// body arriving at Connected queues 30, 31, 40 and 41. It never moves backwards; interim
// responses, redirects and reused connections reset m_phase directly.
void Transfer::Advance(Phase target) noexcept {
    while (m_phase < target) {
        m_phase = static_cast<Phase>(static_cast<int>(m_phase) + 1);
        switch (m_phase) {
            case Phase::Resolving:
                Queue(INTERNET_STATUS_RESOLVING_NAME, m_host);
                break;
            case Phase::Resolved:
                Queue(INTERNET_STATUS_NAME_RESOLVED, m_ip);
                break;
            case Phase::Connecting:
                Queue(INTERNET_STATUS_CONNECTING_TO_SERVER, m_ip);
                break;
            case Phase::Connected:
                // Marks the connection open so that its later close announces 50 and 51.
                m_connection = kConnectionOpen;
                Queue(INTERNET_STATUS_CONNECTED_TO_SERVER, m_ip);
                break;
            case Phase::Sending:
                Queue(INTERNET_STATUS_SENDING_REQUEST);
                break;
            case Phase::Sent: {
                long size = 0;
                curl_easy_getinfo(m_easy, CURLINFO_REQUEST_SIZE, &size);
                Queue(INTERNET_STATUS_REQUEST_SENT, std::string(), DWORD(size));
                break;
            }
            case Phase::Receiving:
                Queue(INTERNET_STATUS_RECEIVING_RESPONSE);
                break;
            case Phase::Received: {
                long size = 0;
                curl_easy_getinfo(m_easy, CURLINFO_HEADER_SIZE, &size);
                Queue(INTERNET_STATUS_RESPONSE_RECEIVED, std::string(), DWORD(size));
                break;
            }
            case Phase::Created:
                break;
        }
    }
}

// Notifications raised inside libcurl's callbacks are only recorded here. Deliver hands them to
// the callback afterwards, outside libcurl.
void Transfer::Queue(DWORD status, std::string text, DWORD number) noexcept {
    try {
        m_notes.push_back(Note{status, std::move(text), number});
    } catch (...) {
        // A notification that cannot be recorded is dropped; the transfer goes on.
    }
}

void Transfer::Deliver() noexcept {
    // A callback may close this request (it never frees this object meanwhile:
    // the caller holds it), so the list is taken before the first call.
    std::vector<Note> notes;
    notes.swap(m_notes);
    for (Note& note : notes) {
        if (!note.text.empty()) {
            // Text is passed with its terminator counted in the length.
            m_notify(note.status, note.text.data(), DWORD(note.text.size() + 1));
        } else if (note.status == INTERNET_STATUS_REQUEST_SENT || note.status == INTERNET_STATUS_RESPONSE_RECEIVED) {
            // Only 31 and 41 carry a DWORD, passed by address; every other note without text
            // carries nothing.
            m_notify(note.status, &note.number, sizeof note.number);
        } else {
            m_notify(note.status, nullptr, 0);
        }
    }
}

// Called once for every header line, including the status line and the blank line that ends each
// block.
size_t Transfer::OnHeader(const char* line, size_t length) noexcept {
    if (!m_http) {
        // An FTP server's replies: the first one shows that the connection stands.
        Advance(Phase::Connected);
        return length;
    }
    if (m_final) return length;  // trailers of a chunked body are not the response's headers
    Advance(Phase::Receiving);
    try {
        // A status line begins a new block, discarding the headers of an interim or redirect block
        // before it.
        if (length >= 5 && std::memcmp(line, "HTTP/", 5) == 0) {
            m_blockStatusLine = Trimmed(line, length);
            m_blockHeaders.clear();
            return length;
        }
        const std::string text = Trimmed(line, length);
        if (!text.empty()) {
            const size_t colon = text.find(':');
            // A non-blank line without a colon is dropped.
            if (colon != std::string::npos)
                m_blockHeaders.emplace_back(text.substr(0, colon),
                                            Trimmed(text.data() + colon + 1, text.size() - colon - 1));
            return length;
        }
    } catch (...) {
        return 0;  // fails the transfer with CURLE_WRITE_ERROR
    }
    // The blank line that ends a header block. A 1xx block is interim, and a
    // 3xx with a Location is followed by libcurl; any other block is the
    // response.
    const DWORD status = StatusOfLine(m_blockStatusLine);
    bool redirect = false;
    if (status >= 300 && status < 400) {
        for (const auto& [key, value] : m_blockHeaders) {
            if (strcasecmp(key.c_str(), "Location") == 0 && !value.empty()) redirect = true;
        }
    }
    Advance(Phase::Received);
    if (status >= 100 && status < 200) {
        // Stepping back to Sent lets the next block queue 40 and 41 again.
        m_phase = Phase::Sent;  // the final response is still to come
        return length;
    }
    if (redirect) {
        try {
            for (const auto& [key, value] : m_blockHeaders) {
                if (strcasecmp(key.c_str(), "Location") == 0) m_redirect = value;
            }
        } catch (...) {
        }
        // From Resolved, a new socket announces 20 and 21 again, and a reused connection is caught
        // by PrereqCallback.
        m_phase = Phase::Resolved;  // the next request connects again, or reuses this connection
        return length;
    }
    // The lock covers the fields that StatusCode, StatusText and Header read from other threads.
    std::lock_guard<std::mutex> guard(m_responseMutex);
    m_statusCode = status;
    // The text is what follows the second space. Example: "HTTP/1.1 404 Not Found" gives "Not
    // Found", and "HTTP/1.1 200" gives an empty string.
    const size_t space = m_blockStatusLine.find(' ', m_blockStatusLine.find(' ') + 1);
    m_statusText = space == std::string::npos ? std::string() : m_blockStatusLine.substr(space + 1);
    m_headers.swap(m_blockHeaders);
    m_final = true;
    return length;
}

size_t Transfer::OnBody(const char* data, size_t length) noexcept {
    if (m_http && !m_final) return length;  // the body of a response that is not the final one
    // At the limit the data is refused for now. m_paused tells Pump to resume once Take has made
    // room.
    if (m_buffered >= kBufferLimit) {
        m_paused = true;
        return CURL_WRITEFUNC_PAUSE;  // libcurl keeps this data and hands it over again on resume
    }
    Advance(Phase::Received);
    m_bodyStarted = true;
    // An empty write is accepted as is, since 0 equals its length.
    if (length == 0) return 0;
    try {
        m_chunks.emplace_back(data, data + length);
    } catch (...) {
        return 0;  // fails the transfer with CURLE_WRITE_ERROR
    }
    // m_buffered always equals the bytes left in m_chunks, counting from m_frontOffset in the
    // front chunk.
    m_buffered += length;
    return length;
}

size_t Transfer::HeaderCallback(char* data, size_t size, size_t count, void* self) {
    // libcurl's size times count is the byte count of the line.
    return static_cast<Transfer*>(self)->OnHeader(data, size * count);
}

size_t Transfer::WriteCallback(char* data, size_t size, size_t count, void* self) {
    return static_cast<Transfer*>(self)->OnBody(data, size * count);
}

// Queues 110 once, just before the next request connects or sends. The clear leaves the string
// certainly empty after the move.
void Transfer::AnnounceRedirect() noexcept {
    if (m_redirect.empty()) return;
    Queue(INTERNET_STATUS_REDIRECT, std::move(m_redirect));
    m_redirect.clear();
}

curl_socket_t Transfer::OpenSocketCallback(void* self, curlsocktype, curl_sockaddr* address) {
    auto* transfer = static_cast<Transfer*>(self);
    // SOCK_CLOEXEC keeps the socket out of any program this process later starts.
    const curl_socket_t fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd == CURL_SOCKET_BAD) return fd;
    // Counted so that CloseSocketCallback announces a close only when the last socket of the
    // transfer goes.
    ++transfer->m_openSockets;
    // The first socket of a request is its connection to the server; an FTP
    // data connection comes later and is not announced.
    if (transfer->m_phase < Phase::Connecting) {
        transfer->AnnounceRedirect();
        try {
            transfer->m_ip = AddressText(*address);
        } catch (...) {
        }
        // From Resolving this queues 11 and 20, and from Resolved only 20, both with the address
        // just taken.
        transfer->Advance(Phase::Connecting);
    }
    return fd;
}

int Transfer::CloseSocketCallback(void* self, curl_socket_t fd) {
    auto* transfer = static_cast<Transfer*>(self);
    // The descriptor is closed whether or not a notification is queued.
    if (--transfer->m_openSockets == 0 && transfer->TakeConnectionToClose()) {
        transfer->Queue(INTERNET_STATUS_CLOSING_CONNECTION);
        transfer->Queue(INTERNET_STATUS_CONNECTION_CLOSED);
    }
    return close(fd);
}

// Runs just before a request is sent. A phase below Connecting means no new socket was opened, so
// the request reuses a connection: the redirect is announced and 20 and 21 are skipped. Between
// Connecting and Connected, the peer's address replaces the one from the socket callback for
// notification 21.
int Transfer::PrereqCallback(void* self, char* remoteIp, char*, int, int) {
    auto* transfer = static_cast<Transfer*>(self);
    if (transfer->m_phase < Phase::Connecting) {
        // A redirect that goes out on the connection it came in on.
        transfer->AnnounceRedirect();
        transfer->m_phase = Phase::Connected;
    } else if (transfer->m_phase < Phase::Connected && remoteIp != nullptr) {
        try {
            transfer->m_ip = remoteIp;
        } catch (...) {
        }
    }
    // Queues 21 when the phase is still Connecting, then 30.
    transfer->Advance(Phase::Sending);
    return CURL_PREREQFUNC_OK;
}

}  // namespace quor::posix
