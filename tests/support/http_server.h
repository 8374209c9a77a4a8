// SPDX-License-Identifier: MIT
// An HTTP/1.1 server on loopback, for the tests and for the tool's demo:
// in-process, on a port the system chooses, one thread per connection, its
// socket calls behind tests/support/loopback_socket.h. What it answers is
// chosen by each request's path and query, so that a test says exactly what
// it needs:
//
//   /body?size=N           N bytes of BodyByte(0..N-1), with a Content-Length
//     &length=0            ... without a Content-Length (the end of the body is the close)
//     &chunked=1           ... in chunked transfer encoding
//     &status=S            ... with status S (404, 500, ...); the body is still sent
//     &stall=headers       hold the response until Release() (or the server stops)
//     &stall=K             send K body bytes, then hold the rest until Release()
//     &trickle=B&every=MS  send the body B bytes at a time, MS ms apart
//     &close=K             send the headers and K body bytes, then close the connection
//     &ranges=1            answers "Range: bytes=N-" (status 200 only): 206 with the rest from N
//                          and its Content-Range (offsets above stay the body's),
//                          or 416 with "bytes */N" when N is at or past the end
//     &ranges=2            ... but the 206 starts one byte before N
//   /redirect?to=PATH      302 to PATH (a path on this server, with its query)
//   /loop?n=K              302 to /loop?n=K+1, without end
//   /loop?n=K&end=M        ... until the M-th redirect, which goes to /body?size=100
//   any path given to ServeFile: that file, whatever the query
//
// The options combine in any order (size defaults to 0). A stall at K >= N
// holds after the whole body, before the last chunk or the close; a stall
// beyond a close never comes. `to` takes the rest of the query as it stands,
// '&'s included, percent-decoded; the Location is an absolute URL on this
// server. An unknown path answers 404 with a short body, an unknown option or a
// value that is not a number 400; a HEAD request gets the headers alone.
//
// Every response but a chunked one carries "Connection: close". Each
// connection serves one request (its request body is read and dropped) and
// then closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quor::test {

// The byte at `offset` of every body: a pattern whose period is not a power of
// two, so that a misplaced or repeated block shows.
unsigned char BodyByte(uint64_t offset);

// Whether `bytes` is the body's stretch from `offset` on.
bool IsBody(const void* bytes, size_t count, uint64_t offset = 0);

class HttpServer {
public:
    // Listens on 127.0.0.1, on a port the system chooses; serves at once.
    // Throws std::runtime_error, the reason as its text, when it cannot.
    HttpServer();
    // Releases every stall, closes every connection and joins every thread; it
    // does not wait for clients, even ones that are connected and never read.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Serves `body` at `path` (which starts with '/') from now on, as a file:
    // with its Content-Length and `contentType`, and status 200. A file takes
    // its path over from every answer above; serving a path again replaces
    // its body for the requests that follow.
    void ServeFile(const std::string& path, std::string body, const std::string& contentType);

    uint16_t Port() const;
    // "http://127.0.0.1:PORT" followed by `pathAndQuery` (which starts with '/').
    std::string Url(const std::string& pathAndQuery) const;

    // Lets every held response go on: that of every request counted so far,
    // even one whose stall has not begun yet. Later requests hold again.
    void Release();
    // Requests whose headers have been read so far.
    int Requests() const;
    // The request line and headers of the last request, as received, up to and
    // including the blank line.
    std::string LastRequest() const;
    // Blocks until `count` requests have been read, or `timeoutMs` has passed;
    // true when they have.
    bool WaitForRequests(int count, int timeoutMs = 10000) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace quor::test
