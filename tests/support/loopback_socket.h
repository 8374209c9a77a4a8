// SPDX-License-Identifier: MIT
// The socket calls shared by the tests' loopback server and its clients, on
// Winsock and on POSIX.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace quor::test {

#ifdef _WIN32
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
#else
using Socket = int;
const Socket kNoSocket = -1;
#endif

// Starts the socket library once per process (Winsock needs it; POSIX does
// not); throws std::runtime_error when it cannot.
void StartSockets();
void CloseSocket(Socket s);

// A blocking TCP socket connected to 127.0.0.1:`port`, or kNoSocket when no
// socket could be made or the connection was refused.
Socket ConnectLoopback(uint16_t port);

}  // namespace quor::test
