// SPDX-License-Identifier: MIT
// The socket calls of the loopback HTTP server and of its clients, the same on
// every platform. What differs between Winsock and POSIX sockets lives in
// loopback_socket_windows.cpp and loopback_socket_posix.cpp, one of which the
// build compiles; no caller sees a platform header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quor::test {

// A socket as the platform numbers it (a descriptor, or a Winsock SOCKET),
// widened to one type; kNoSocket stands for none.
using Socket = std::uintptr_t;
constexpr Socket kNoSocket = ~Socket{0};

// Starts the socket library once per process (Winsock needs it; POSIX does
// not); throws std::runtime_error when it cannot.
void StartSockets();
void CloseSocket(Socket s);

// A blocking TCP socket connected to 127.0.0.1:`port`, or kNoSocket when no
// socket could be made or the connection was refused.
Socket ConnectLoopback(uint16_t port);

// A blocking TCP socket listening on 127.0.0.1 at a port the system chooses,
// which goes to `port`. Throws std::runtime_error, with the reason as its
// text, when no socket can listen.
Socket ListenLoopback(uint16_t& port);

// The next connection to `listener`; kNoSocket with `retry` set when the
// failure is one that a second call may not meet (a signal, a client that
// left before it was taken), kNoSocket with `retry` clear when the listener
// itself has failed or has been shut down.
Socket AcceptConnection(Socket listener, bool& retry);

// Ends the sending direction (the peer reads the end of the stream), or both.
void ShutdownSending(Socket s);
void ShutdownBoth(Socket s);

// One send or receive on a blocking socket: the bytes moved, 0 at the end of
// the stream (receive), -1 on an error. A peer that has hung up costs an
// error, never a signal.
long SendSome(Socket s, const char* data, size_t size);
long ReceiveSome(Socket s, char* data, size_t size);

// Raised once when a server stops, so that every Peer blocked in a call
// returns. On POSIX shutting a socket down already wakes its calls, and the
// signal holds nothing; Winsock (Wine's among them) does not wake a thread
// blocked in send(), so there it is an event that the peers wait on too.
class StopSignal {
public:
    StopSignal();   // throws std::runtime_error when the platform has no event to give
    ~StopSignal();  // NOLINT(performance-trivially-destructible): Winsock's closes the event
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;
    void Raise();
    std::uintptr_t Event() const { return m_event; }

private:
    std::uintptr_t m_event = 0;  // the platform's event; 0 where none is needed
};

// A server's side of one connection: each call returns when it is done, when
// the connection is gone or when the server's StopSignal is raised.
class Peer {
public:
    Peer(Socket s, const StopSignal& stop);
    ~Peer();  // NOLINT(performance-trivially-destructible): Winsock's closes the socket's event
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    Socket Handle() const { return m_socket; }

    // Sends all of `data`; false once the connection is gone or the server stops.
    bool Send(const char* data, size_t size);
    // Receives what has come, at most `size` bytes; 0 at the end of the
    // stream, on an error or once the server stops.
    size_t Receive(char* data, size_t size);

private:
    // The platform's file uses what it needs of these: POSIX, the socket alone.
    Socket m_socket;
    [[maybe_unused]] std::uintptr_t m_stop;       // the server's StopSignal event, where it has one
    [[maybe_unused]] std::uintptr_t m_event = 0;  // this socket's own event, where the platform waits on one
    [[maybe_unused]] bool m_ready = true;         // false when the socket could not be prepared: calls fail
};

}  // namespace quor::test
