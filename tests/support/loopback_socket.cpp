// SPDX-License-Identifier: MIT
#include "tests/support/loopback_socket.h"

#include <stdexcept>

namespace quor::test {

#ifdef _WIN32
void StartSockets() {
    // A function-local static runs the lambda once per process, even with several threads. If
    // WSAStartup fails, the exception leaves it uninitialised, so the next call tries again.
    static const bool started = [] {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
        return true;
    }();
    (void)started;
}
void CloseSocket(Socket s) { closesocket(s); }
#else
void StartSockets() {}
void CloseSocket(Socket s) { close(s); }
#endif

Socket ConnectLoopback(uint16_t port) {
    StartSockets();
    const Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == kNoSocket) return kNoSocket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // On a refused connection the socket is closed before kNoSocket is returned, so no handle is
    // left open.
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        CloseSocket(s);
        return kNoSocket;
    }
    return s;
}

}  // namespace quor::test
