// SPDX-License-Identifier: MIT
// The demo's web server: one file served over HTTP/1.1 from a thread of the
// tool's own process, on a loopback port that the system chooses, so that a
// download can run with no network at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace quor::tool {

class DemoServer {
public:
    DemoServer() = default;
    // Stops the server.
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // Listens on 127.0.0.1 at a port the system chooses and serves `body` at
    // `path` (which starts with '/') until Stop. GET gets the body with its
    // Content-Length, HEAD the headers alone; another path is 404 and another
    // method 405. Every connection serves one request and closes. False, with
    // Why() set, when no socket could listen.
    bool Start(const std::string& path, std::string body);

    // Closes every socket and joins the thread. Whatever a client does (send
    // nothing, never read), it returns within a fraction of a second: every
    // wait of the server is a bounded one that looks at the stop flag.
    void Stop();

    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:PORT/path".
    std::string Url() const;
    // GET requests for the path answered with the whole body so far.
    int BodiesSent() const { return m_bodiesSent.load(); }
    const std::string& Why() const { return m_why; }

private:
    void Serve();
    void Answer(uintptr_t connection);

    std::string m_path;
    std::string m_body;
    std::string m_why;
    uintptr_t m_listener = ~uintptr_t(0);  // the platform's socket value; all ones while none
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_bodiesSent{0};
    std::thread m_thread;
};

}  // namespace quor::tool
