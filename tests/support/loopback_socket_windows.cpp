// SPDX-License-Identifier: MIT
// The loopback sockets on Winsock. Shutting a socket down does not wake a
// thread blocked in send() on every Winsock (Wine's does not), so a server's
// connections are non-blocking and wait on their socket's event and on the
// server's stop event together, whichever comes first.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <stdexcept>

#include "tests/support/loopback_socket.h"

namespace quor::test {
namespace {

constexpr size_t kMostPerCall = size_t{1} << 20;  // a call's length is an int

SOCKET Native(Socket s) { return static_cast<SOCKET>(s); }

WSAEVENT NativeEvent(std::uintptr_t event) { return reinterpret_cast<WSAEVENT>(event); }

std::uintptr_t EventValue(WSAEVENT event) { return reinterpret_cast<std::uintptr_t>(event); }

int Length(size_t size) { return static_cast<int>(std::min(size, kMostPerCall)); }

sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Waits for the next event of the peer's socket; false when the server's
// stop event comes first or the wait fails.
bool WaitForPeer(Socket s, std::uintptr_t stop, std::uintptr_t own) {
    const WSAEVENT events[] = {NativeEvent(stop), NativeEvent(own)};
    if (WSAWaitForMultipleEvents(2, events, FALSE, WSA_INFINITE, FALSE) != WSA_WAIT_EVENT_0 + 1) return false;
    WSANETWORKEVENTS happened;
    return WSAEnumNetworkEvents(Native(s), NativeEvent(own), &happened) == 0;  // also resets the event
}

}  // namespace

// Winsock is started once and never cleaned up: the process ends soon after.
void StartSockets() {
    static const bool started = [] {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("the socket library cannot be started");
        return true;
    }();
    (void)started;
}

void CloseSocket(Socket s) {
    if (s != kNoSocket) closesocket(Native(s));
}

Socket ConnectLoopback(uint16_t port) {
    StartSockets();
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return kNoSocket;
    sockaddr_in address = LoopbackAddress(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return kNoSocket;
    }
    return static_cast<Socket>(s);
}

Socket ListenLoopback(uint16_t& port) {
    StartSockets();
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) throw std::runtime_error("no socket can be made");
    sockaddr_in address = LoopbackAddress(0);
    int length = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, SOMAXCONN) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(s);
        throw std::runtime_error("no loopback port can be listened on");
    }
    port = ntohs(address.sin_port);
    return static_cast<Socket>(s);
}

Socket AcceptConnection(Socket listener, bool& retry) {
    const SOCKET s = accept(Native(listener), nullptr, nullptr);
    retry = s == INVALID_SOCKET && (WSAGetLastError() == WSAEINTR || WSAGetLastError() == WSAECONNRESET);
    return s == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(s);
}

void ShutdownSending(Socket s) { shutdown(Native(s), SD_SEND); }

void ShutdownBoth(Socket s) { shutdown(Native(s), SD_BOTH); }

long SendSome(Socket s, const char* data, size_t size) { return send(Native(s), data, Length(size), 0); }

long ReceiveSome(Socket s, char* data, size_t size) { return recv(Native(s), data, Length(size), 0); }

StopSignal::StopSignal() : m_event(EventValue(WSACreateEvent())) {
    if (NativeEvent(m_event) == WSA_INVALID_EVENT) throw std::runtime_error("no socket event can be made");
}

StopSignal::~StopSignal() { WSACloseEvent(NativeEvent(m_event)); }

void StopSignal::Raise() { WSASetEvent(NativeEvent(m_event)); }

// The socket becomes non-blocking once it is tied to its event.
Peer::Peer(Socket s, const StopSignal& stop)
    : m_socket(s), m_stop(stop.Event()), m_event(EventValue(WSACreateEvent())) {
    m_ready = NativeEvent(m_event) != WSA_INVALID_EVENT &&
              WSAEventSelect(Native(s), NativeEvent(m_event), FD_READ | FD_WRITE | FD_CLOSE) == 0;
}

Peer::~Peer() {
    if (NativeEvent(m_event) != WSA_INVALID_EVENT) WSACloseEvent(NativeEvent(m_event));
}

bool Peer::Send(const char* data, size_t size) {
    while (size > 0 && m_ready) {
        const long sent = SendSome(m_socket, data, size);
        if (sent > 0) {
            data += sent;
            size -= static_cast<size_t>(sent);
        } else if (sent == 0 || WSAGetLastError() != WSAEWOULDBLOCK || !WaitForPeer(m_socket, m_stop, m_event)) {
            return false;
        }
    }
    return size == 0;
}

size_t Peer::Receive(char* data, size_t size) {
    while (m_ready) {
        const long got = ReceiveSome(m_socket, data, size);
        if (got >= 0) return static_cast<size_t>(got);
        if (WSAGetLastError() != WSAEWOULDBLOCK || !WaitForPeer(m_socket, m_stop, m_event)) return 0;
    }
    return 0;
}

}  // namespace quor::test
