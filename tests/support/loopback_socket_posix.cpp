// SPDX-License-Identifier: MIT
// The loopback sockets on POSIX: blocking descriptors throughout. Shutting a
// socket down wakes every call blocked on it, which is all a stopping server
// needs, so the stop signal holds nothing here.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/loopback_socket.h"

namespace quor::test {
namespace {

// A client that hangs up early costs an error, not a SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;

int Descriptor(Socket s) { return static_cast<int>(s); }

// Any negative result of socket or accept (-1 on failure) becomes kNoSocket.
Socket FromDescriptor(int fd) { return fd < 0 ? kNoSocket : static_cast<Socket>(fd); }

sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

void StartSockets() {}

void CloseSocket(Socket s) {
    // kNoSocket is skipped, so a socket that was never made can be passed here.
    if (s != kNoSocket) close(Descriptor(s));
}

Socket ConnectLoopback(uint16_t port) {
    const Socket s = FromDescriptor(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (s == kNoSocket) return kNoSocket;
    sockaddr_in address = LoopbackAddress(port);
    if (connect(Descriptor(s), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        CloseSocket(s);
        return kNoSocket;
    }
    return s;
}

Socket ListenLoopback(uint16_t& port) {
    const Socket s = FromDescriptor(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (s == kNoSocket) throw std::runtime_error("no socket can be made");
    // Port 0 lets the system pick a free port; getsockname then reads back which one it chose,
    // converted to host order for the caller.
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    if (bind(Descriptor(s), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(Descriptor(s), SOMAXCONN) != 0 ||
        getsockname(Descriptor(s), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        CloseSocket(s);
        throw std::runtime_error("no loopback port can be listened on");
    }
    port = ntohs(address.sin_port);
    return s;
}

Socket AcceptConnection(Socket listener, bool& retry) {
    const Socket s = FromDescriptor(accept(Descriptor(listener), nullptr, nullptr));
    // errno is read only when accept failed, since && stops at a valid socket. EINTR and
    // ECONNABORTED mark a failure that the next call may not meet.
    retry = s == kNoSocket && (errno == EINTR || errno == ECONNABORTED);
    return s;
}

void ShutdownSending(Socket s) { shutdown(Descriptor(s), SHUT_WR); }

void ShutdownBoth(Socket s) { shutdown(Descriptor(s), SHUT_RDWR); }

long SendSome(Socket s, const char* data, size_t size) {
    for (;;) {
        const ssize_t sent = send(Descriptor(s), data, size, kSendFlags);
        // A call interrupted by a signal before moving data is repeated; any other result,
        // including -1 with another errno, is returned.
        if (sent >= 0 || errno != EINTR) return static_cast<long>(sent);
    }
}

long ReceiveSome(Socket s, char* data, size_t size) {
    for (;;) {
        const ssize_t got = recv(Descriptor(s), data, size, 0);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

StopSignal::StopSignal() = default;
StopSignal::~StopSignal() = default;
void StopSignal::Raise() {}

Peer::Peer(Socket s, const StopSignal& stop) : m_socket(s), m_stop(stop.Event()) {}
Peer::~Peer() = default;

bool Peer::Send(const char* data, size_t size) {
    while (size > 0) {
        const long sent = SendSome(m_socket, data, size);
        // A send that moves no bytes or fails ends the loop, and the connection is treated as
        // gone.
        if (sent <= 0) return false;
        // A blocking send can move fewer bytes than asked, so the loop advances past them and
        // sends the rest.
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

size_t Peer::Receive(char* data, size_t size) {
    const long got = ReceiveSome(m_socket, data, size);
    // The end of the stream (0) and an error (-1) both come out as 0, so callers treat them alike.
    return got > 0 ? static_cast<size_t>(got) : 0;
}

}  // namespace quor::test
