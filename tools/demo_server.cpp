// SPDX-License-Identifier: MIT
// The demo's one-file HTTP server. One thread accepts and answers connections
// in turn; all sockets are non-blocking and every wait is a poll of at most
// kSliceMs, after which the stop flag is looked at, so that nothing a client
// does can keep the server from stopping.
#include "tools/demo_server.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// The socket calls differ between Winsock and POSIX in names only; this block
// gives them one set of names.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace quor::tool {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
constexpr int kSendFlags = 0;
constexpr int kShutSend = SD_SEND;

// Winsock needs starting once per process; it is never cleaned up, as the
// process ends soon after the demo.
bool StartSockets() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
void CloseSocket(Socket s) { closesocket(s); }
bool MakeNonBlocking(Socket s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}
bool WouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }
bool Interrupted() { return WSAGetLastError() == WSAEINTR; }
// 1 when `s` can be read (or written), 0 when the time ran out, -1 on an error.
int WaitReady(Socket s, bool forWrite, int milliseconds) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    const int ready = select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &limit);
    return ready > 0 ? 1 : ready;
}
#else
using Socket = int;
const Socket kNoSocket = -1;
constexpr int kSendFlags = MSG_NOSIGNAL;  // a client gone away is an error, not a SIGPIPE
constexpr int kShutSend = SHUT_WR;

bool StartSockets() { return true; }
void CloseSocket(Socket s) { close(s); }
bool MakeNonBlocking(Socket s) {
    const int flags = fcntl(s, F_GETFL);
    return flags != -1 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }
bool Interrupted() { return errno == EINTR; }
// 1 when `s` can be read (or written), 0 when the time ran out, -1 on an error.
int WaitReady(Socket s, bool forWrite, int milliseconds) {
    pollfd entry{s, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    const int ready = poll(&entry, 1, milliseconds);
    return ready > 0 ? 1 : ready;
}
#endif

constexpr int kSliceMs = 100;         // the longest wait before the stop flag is looked at again
constexpr int kIdleSlices = 100;      // a client silent for 10 s in a row is dropped
constexpr size_t kHeadLimit = 16384;  // a request's line and headers
constexpr size_t kSendPiece = 64 * 1024;

Socket AsSocket(uintptr_t value) { return static_cast<Socket>(value); }

// The request line's method and target, or false when the request is not one.
bool ParseRequestLine(const std::string& head, std::string& method, std::string& target) {
    const size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const size_t first = line.find(' ');
    const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (first == 0 || second == std::string::npos || line.compare(second + 1, 5, "HTTP/") != 0) return false;
    method = line.substr(0, first);
    target = line.substr(first + 1, second - first - 1);
    return !target.empty();
}

std::string StatusHead(int status, const char* reason, size_t length, const char* extra) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + extra +
           "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

}  // namespace

DemoServer::~DemoServer() { Stop(); }

bool DemoServer::Start(const std::string& path, std::string body) {
    m_path = path;
    m_body = std::move(body);
    if (!StartSockets()) {
        m_why = "the socket library cannot be started";
        return false;
    }
    const Socket listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == kNoSocket) {
        m_why = "no socket can be made";
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || !MakeNonBlocking(listener)) {
        CloseSocket(listener);
        m_why = "no loopback port can be listened on";
        return false;
    }
    m_listener = static_cast<uintptr_t>(listener);
    m_port = ntohs(address.sin_port);
    m_stopping = false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void DemoServer::Stop() {
    m_stopping = true;
    if (m_thread.joinable()) m_thread.join();
    if (AsSocket(m_listener) != kNoSocket) CloseSocket(AsSocket(m_listener));
    m_listener = static_cast<uintptr_t>(kNoSocket);
}

std::string DemoServer::Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + m_path; }

void DemoServer::Serve() {
    const Socket listener = AsSocket(m_listener);
    while (!m_stopping) {
        const int ready = WaitReady(listener, false, kSliceMs);
        if (ready < 0 && !Interrupted()) return;  // the listener itself has failed
        if (ready <= 0) continue;
        const Socket connection = accept(listener, nullptr, nullptr);
        if (connection == kNoSocket) continue;  // the client left before it was taken
        if (MakeNonBlocking(connection)) Answer(static_cast<uintptr_t>(connection));
        CloseSocket(connection);
    }
}

void DemoServer::Answer(uintptr_t value) {
    const Socket connection = AsSocket(value);
    // The request's line and headers, up to the blank line.
    std::string head;
    int idle = 0;
    while (head.find("\r\n\r\n") == std::string::npos && head.size() <= kHeadLimit) {
        if (m_stopping || idle >= kIdleSlices) return;
        const int ready = WaitReady(connection, false, kSliceMs);
        if (ready < 0 && !Interrupted()) return;
        if (ready <= 0) {
            ++idle;
            continue;
        }
        char piece[2048];
        const auto got = recv(connection, piece, sizeof piece, 0);
        if (got == 0) return;  // closed before a whole request
        if (got < 0) {
            if (WouldBlock() || Interrupted()) continue;
            return;
        }
        head.append(piece, static_cast<size_t>(got));
        idle = 0;
    }

    std::string method;
    std::string target;
    std::string response;
    bool withBody = false;
    if (head.find("\r\n\r\n") == std::string::npos) {
        response = StatusHead(431, "Request Header Fields Too Large", 0, "");
    } else if (!ParseRequestLine(head, method, target)) {
        response = StatusHead(400, "Bad Request", 0, "");
    } else if (method != "GET" && method != "HEAD") {
        response = StatusHead(405, "Method Not Allowed", 0, "Allow: GET, HEAD\r\n");
    } else if (target.substr(0, target.find('?')) != m_path) {
        response = StatusHead(404, "Not Found", 0, "");
    } else {
        response = StatusHead(200, "OK", m_body.size(), "Content-Type: audio/wav\r\n");
        withBody = method == "GET";
    }
    if (withBody) response += m_body;

    size_t sent = 0;
    idle = 0;
    while (sent < response.size()) {
        if (m_stopping || idle >= kIdleSlices) return;
        const int ready = WaitReady(connection, true, kSliceMs);
        if (ready < 0 && !Interrupted()) return;
        if (ready <= 0) {
            ++idle;
            continue;
        }
        const size_t piece = std::min(kSendPiece, response.size() - sent);
        const auto put = send(connection, response.data() + sent, static_cast<int>(piece), kSendFlags);
        if (put < 0) {
            if (WouldBlock() || Interrupted()) continue;
            return;  // the client went away
        }
        sent += static_cast<size_t>(put);
        idle = 0;
    }
    if (withBody) ++m_bodiesSent;
    // The end of the response, said before the socket closes: the client reads
    // to the end rather than meet a reset.
    shutdown(connection, kShutSend);
}

}  // namespace quor::tool
