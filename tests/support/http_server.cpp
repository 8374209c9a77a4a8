// SPDX-License-Identifier: MIT
#include "tests/support/http_server.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/loopback_socket.h"

namespace quor::test {

namespace {

// Hands the whole string to Peer::Send in one call; callers test its bool result to stop sending.
bool SendAll(Peer& peer, const std::string& text) { return peer.Send(text.data(), text.size()); }

// --- the body pattern ------------------------------------------------------
// Byte r + 7q (mod 256) at offset 251q + r: its period, 251 * 256 bytes, is no
// power of two, so a block read from a power-of-two distance away differs.
constexpr size_t kPeriod = size_t{251} * 256;

// Built once, on first use. Byte i is (i mod 251) + 7 * (i div 251), cut to 8 bits: offset 250
// gives 250, and 251 gives 7. The second period repeats the first exactly, because 256 rows on, 7
// * 256 adds a multiple of 256. So a PatternAt pointer can be read for a whole kPeriod bytes.
const std::vector<unsigned char>& Pattern() {
    // Two periods, so that any stretch of up to one period starts at a single address.
    static const std::vector<unsigned char> pattern = [] {
        std::vector<unsigned char> bytes(2 * kPeriod);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<unsigned char>((i % 251) + (i / 251) * 7);
        }
        return bytes;
    }();
    return pattern;
}

// Any 64-bit offset maps into the first period. The bytes from the returned pointer match the body
// for up to kPeriod bytes, so every reader caps its length at that.
const char* PatternAt(uint64_t offset) {
    return reinterpret_cast<const char*>(Pattern().data()) + static_cast<size_t>(offset % kPeriod);
}

// --- requests ----------------------------------------------------------------
const size_t kMaxHeaders = size_t{64} * 1024;

// "%2F" becomes '/'. A '%' without two more characters, or whose next two characters strtol does
// not read fully as hex, is copied as it is.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string hex = text.substr(i + 1, 2);
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2) {
                out += static_cast<char>(value);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// At most 19 digits, so the largest value, 10^19 - 1, stays below 2^64. Empty text, a sign or any
// non-digit fails, possibly leaving a partial result in `value`.
bool ParseNumber(const std::string& text, uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

std::string Lower(std::string text) {
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The value of header `name` (lower case) in `head`, or "".
std::string HeaderValue(const std::string& head, const std::string& name) {
    // Starts after the first CRLF, so the request line is never taken for a header. Names match in
    // any case and the first match wins; the value loses leading spaces and tabs but keeps
    // trailing ones.
    size_t line = head.find("\r\n");
    while (line != std::string::npos && line + 2 < head.size()) {
        const size_t start = line + 2;
        const size_t end = head.find("\r\n", start);
        if (end == std::string::npos) break;
        const std::string text = head.substr(start, end - start);
        const size_t colon = text.find(':');
        if (colon != std::string::npos && Lower(text.substr(0, colon)) == name) {
            const size_t first = text.find_first_not_of(" \t", colon + 1);
            return first == std::string::npos ? std::string() : text.substr(first);
        }
        line = end;
    }
    return {};
}

// Unlisted codes get the text "Status", so any code still makes a well-formed status line.
const char* Reason(uint64_t status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Each line in `extraHeaders` must already end in CRLF. The connection closes after the body.
std::string SmallResponse(uint64_t status, const std::string& extraHeaders, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n" + extraHeaders +
           "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// What /body was asked for.
struct BodyPlan {
    // The body's length; no offset at or past it is sent.
    uint64_t size = 0;
    uint64_t status = 200;
    bool withLength = true;
    bool chunked = false;
    // Set by "stall=headers": nothing at all is sent until a release.
    bool stallHeaders = false;
    // Set by "stall=N": the body pauses at offset N until a release.
    bool stallBody = false;
    uint64_t stallAt = 0;
    uint64_t trickle = 0;  // bytes per piece; 0 sends at full speed
    uint64_t every = 0;    // ms between pieces
    // Set by "close=N": the body ends at min(N, size), and a cut short of the size tears the
    // connection down.
    bool closeEarly = false;
    uint64_t closeAt = 0;
    uint64_t ranges = 0;  // 1: answers a Range request; 2: ... starting one byte early
    uint64_t from = 0;    // the first body byte sent (a Range request's start)
};

// Pairs split on '&', empty ones are skipped, and values are percent-decoded. A later key
// overrides an earlier one, and "stall=headers" is the only non-numeric value taken. An unknown
// key, a non-numeric value, a status outside 100..999 or ranges above 2 rejects the whole query,
// which Answer turns into 400. Example: "size=1000&stall=300" sends 300 bytes, then holds.
bool ParseBodyPlan(const std::string& query, BodyPlan& plan) {
    size_t start = 0;
    while (start < query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;
        const size_t equals = pair.find('=');
        const std::string key = pair.substr(0, equals);
        const std::string text = equals == std::string::npos ? std::string() : PercentDecoded(pair.substr(equals + 1));
        uint64_t value = 0;
        const bool number = ParseNumber(text, value);
        if (key == "stall" && text == "headers") {
            plan.stallHeaders = true;
            continue;
        }
        if (!number) return false;
        if (key == "size") {
            plan.size = value;
        } else if (key == "length") {
            plan.withLength = value != 0;
        } else if (key == "chunked") {
            plan.chunked = value != 0;
        } else if (key == "status") {
            if (value < 100 || value > 999) return false;
            plan.status = value;
        } else if (key == "stall") {
            plan.stallBody = true;
            plan.stallAt = value;
        } else if (key == "trickle") {
            plan.trickle = value;
        } else if (key == "every") {
            plan.every = value;
        } else if (key == "close") {
            plan.closeEarly = true;
            plan.closeAt = value;
        } else if (key == "ranges") {
            if (value > 2) return false;
            plan.ranges = value;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// BodyByte(251) is 7, and BodyByte(64256 + 5) equals BodyByte(5).
unsigned char BodyByte(uint64_t offset) { return static_cast<unsigned char>(*PatternAt(offset)); }

// Compares at most kPeriod bytes per memcmp, since a PatternAt pointer covers no more, then
// advances both sides. A count of 0 is true.
bool IsBody(const void* bytes, size_t count, uint64_t offset) {
    const char* data = static_cast<const char*>(bytes);
    while (count > 0) {
        const size_t piece = std::min<size_t>(count, kPeriod);
        if (std::memcmp(data, PatternAt(offset), piece) != 0) return false;
        data += piece;
        offset += piece;
        count -= piece;
    }
    return true;
}

// --- the server --------------------------------------------------------------
struct HttpServer::State {
    // Held in a std::list so that the reference a connection's thread holds stays valid while
    // Accept adds and removes other elements.
    struct Connection {
        Socket socket = kNoSocket;  // kNoSocket once the connection's thread closes it
        bool done = false;
        std::thread thread;
    };

    Socket listener = kNoSocket;
    uint16_t port = 0;
    std::thread acceptor;

    // Guards stopping, releases, requests, lastRequest, connections, files and each Connection's
    // socket and done.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;  // requests counted, Release() called, or stopping
    bool stopping = false;
    StopSignal stop;  // raised with `stopping`, for connections waiting on their sockets
    // Counts Release() calls. A held request waits for this to move past the value seen when its
    // head was read, so a release made before the request arrived does not free it.
    uint64_t releases = 0;
    int requests = 0;
    std::string lastRequest;
    std::list<Connection> connections;
    // The files of ServeFile by path; a body is shared with the connections sending it.
    std::map<std::string, std::pair<std::shared_ptr<const std::string>, std::string>> files;

    void Accept();
    void Serve(Connection& connection);
    // Answers the request in `head`; `releaseMark` is the count of releases when it was read.
    void Answer(Peer& peer, const std::string& head, uint64_t releaseMark);
    void SendBody(Peer& peer, const BodyPlan& plan, uint64_t releaseMark);
    // Sends the file served at `path`; false when none is.
    bool SendFile(Peer& peer, const std::string& method, const std::string& path);
    // Holds until a release after `releaseMark`; false once the server stops.
    bool Hold(uint64_t releaseMark);
    // Waits `ms` milliseconds; false once the server stops.
    bool Pause(uint64_t ms);
};

// The comma operator runs StartSockets() before the state is made, and ListenLoopback then fills
// in `port`. The acceptor holds the state by reference; m_state keeps it alive until the
// destructor has joined that thread.
HttpServer::HttpServer() : m_state((StartSockets(), std::make_shared<State>())) {
    State& state = *m_state;
    state.listener = ListenLoopback(state.port);
    state.acceptor = std::thread([&state] { state.Accept(); });
}

// Stopping is set and live sockets shut down under the lock, so connection threads blocked in
// Receive, Send or Hold return. The acceptor is woken and joined before the connection threads,
// because only it adds to `connections`; after that the list no longer changes and is walked
// without the lock.
HttpServer::~HttpServer() {
    State& state = *m_state;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.stopping = true;
        state.stop.Raise();
        for (auto& connection : state.connections) {
            if (connection.socket != kNoSocket) ShutdownBoth(connection.socket);
        }
    }
    state.changed.notify_all();
    // A connection of our own wakes the acceptor wherever shutting the listener down does not.
    ShutdownBoth(state.listener);
    // A connection of our own makes a blocked accept return; Accept then sees `stopping` and
    // closes the socket it got.
    const Socket waker = ConnectLoopback(state.port);
    state.acceptor.join();
    CloseSocket(waker);
    CloseSocket(state.listener);
    for (auto& connection : state.connections) connection.thread.join();
}

// The body moves into a shared string, so replacing a path leaves a connection still sending the
// old body holding its own reference.
void HttpServer::ServeFile(const std::string& path, std::string body, const std::string& contentType) {
    auto shared = std::make_shared<const std::string>(std::move(body));
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->files[path] = {std::move(shared), contentType};
}

uint16_t HttpServer::Port() const { return m_state->port; }

std::string HttpServer::Url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(m_state->port) + pathAndQuery;
}

void HttpServer::Release() {
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->releases;
    }
    m_state->changed.notify_all();
}

int HttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->requests;
}

std::string HttpServer::LastRequest() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->lastRequest;
}

// Counts requests whose head has been read, before they are answered; false when the timeout
// passes first.
bool HttpServer::WaitForRequests(int count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [&] { return m_state->requests >= count; });
}

// A retryable accept failure loops, and any other failure ends the acceptor for good. Each
// accepted connection gets its own thread running Serve.
void HttpServer::State::Accept() {
    for (;;) {
        bool retry = false;
        const Socket s = AcceptConnection(listener, retry);
        std::list<Connection> finished;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                if (s != kNoSocket) CloseSocket(s);
                return;
            }
            if (s == kNoSocket) {
                if (retry) continue;
                return;  // the listener failed: the tests see their connections refused
            }
            // Threads whose connections are over are joined here, so that a long run keeps few.
            for (auto it = connections.begin(); it != connections.end();) {
                auto next = std::next(it);
                if (it->done) finished.splice(finished.end(), connections, it);
                it = next;
            }
            connections.emplace_back();
            Connection& connection = connections.back();
            connection.socket = s;
            // The lambda keeps a reference to the list element, valid until Accept splices it out
            // after `done` is set.
            connection.thread = std::thread([this, &connection] { Serve(connection); });
        }
        // Joined after the lock is released. A finished thread may still be closing its socket
        // after setting done, and waiting for it does not hold up the lock.
        for (auto& connection : finished) connection.thread.join();
    }
}

// The socket is read under the lock because the destructor may shut it down at the same moment.
void HttpServer::State::Serve(Connection& connection) {
    Socket s;
    {
        std::lock_guard<std::mutex> lock(mutex);
        s = connection.socket;
    }
    Peer peer(s, stop);  // outlives the socket's close below
    // The request line and headers, up to the blank line.
    std::string head;
    std::array<char, 4096> buffer;
    size_t end = std::string::npos;
    while (end == std::string::npos && head.size() < kMaxHeaders) {
        const size_t got = peer.Receive(buffer.data(), buffer.size());
        if (got == 0) break;
        // The search starts three bytes back so a terminator split across receives is still found,
        // e.g. "\r\n\r" ending one receive and "\n" starting the next.
        const size_t searchFrom = head.size() < 3 ? 0 : head.size() - 3;
        head.append(buffer.data(), got);
        end = head.find("\r\n\r\n", searchFrom);
    }
    if (end != std::string::npos) {
        // A request body is read and dropped, so that closing leaves nothing unread to reset the connection.
        std::string rest = head.substr(end + 4);
        // Whatever followed the blank line is the start of a request body. The head keeps its
        // terminator, so HeaderValue and LastRequest see whole lines.
        head.resize(end + 4);
        uint64_t bodyLeft = 0;
        // Only a Content-Length body is drained: bytes already received count against it, and a
        // peer that stops sending ends the drain.
        if (ParseNumber(HeaderValue(head, "content-length"), bodyLeft)) {
            bodyLeft -= std::min<uint64_t>(bodyLeft, rest.size());
            while (bodyLeft > 0) {
                const size_t got =
                    peer.Receive(buffer.data(), static_cast<size_t>(std::min<uint64_t>(bodyLeft, buffer.size())));
                if (got == 0) break;
                bodyLeft -= got;
            }
        }
        // The release count is read in the same locked step that counts the request. A test that
        // waits for the request and then calls Release therefore always frees it.
        uint64_t releaseMark;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++requests;
            lastRequest = head;
            releaseMark = releases;
        }
        changed.notify_all();
        Answer(peer, head, releaseMark);
    } else if (head.size() >= kMaxHeaders) {
        // 431 is not in Reason's list, so the status line reads "431 Status".
        SendAll(peer, SmallResponse(431, "", "request headers too large\n"));
    }
    // Half-closing first marks the end of the response before the handle is closed.
    ShutdownSending(s);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The socket is marked closed under the lock before CloseSocket, so the destructor never
        // shuts down a closed handle.
        connection.socket = kNoSocket;
        connection.done = true;
    }
    CloseSocket(s);
}

void HttpServer::State::Answer(Peer& peer, const std::string& head, uint64_t releaseMark) {
    // "METHOD TARGET HTTP/1.x"; a target in absolute form loses its scheme and authority.
    const size_t methodEnd = head.find(' ');
    // A request line with fewer than two spaces gets 400.
    const size_t targetEnd = methodEnd == std::string::npos ? std::string::npos : head.find(' ', methodEnd + 1);
    if (targetEnd == std::string::npos) {
        SendAll(peer, SmallResponse(400, "", "bad request line\n"));
        return;
    }
    const std::string method = head.substr(0, methodEnd);
    std::string target = head.substr(methodEnd + 1, targetEnd - methodEnd - 1);
    if (target.compare(0, 7, "http://") == 0) {
        const size_t path = target.find('/', 7);
        target = path == std::string::npos ? "/" : target.substr(path);
    }
    const size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    const std::string query = question == std::string::npos ? std::string() : target.substr(question + 1);

    // Files given to ServeFile take precedence over every built-in path, /body included.
    if (SendFile(peer, method, path)) return;
    if (path == "/redirect") {
        // "to=%2Fbody" redirects to this server's /body. A missing or empty value, or one not
        // decoding to a path that starts with '/', gets 400.
        if (query.compare(0, 3, "to=") != 0 || query.size() == 3 || PercentDecoded(query.substr(3))[0] != '/') {
            SendAll(peer, SmallResponse(400, "", "redirect needs to=/PATH\n"));
            return;
        }
        const std::string location = "http://127.0.0.1:" + std::to_string(port) + PercentDecoded(query.substr(3));
        SendAll(peer, SmallResponse(302, "Location: " + location + "\r\n", "redirect\n"));
        return;
    }
    if (path == "/loop") {
        // "n=K" or "n=K&end=M": the hop so far, and where the chain ends.
        uint64_t hop = 0;
        uint64_t end = UINT64_MAX;
        const size_t amp = query.find("&end=");
        // An absent or unreadable n counts as hop 0.
        if (query.compare(0, 2, "n=") != 0 ||
            !ParseNumber(query.substr(2, amp == std::string::npos ? std::string::npos : amp - 2), hop))
            hop = 0;
        // An unreadable end means the chain never ends.
        if (amp != std::string::npos && !ParseNumber(query.substr(amp + 5), end)) end = UINT64_MAX;
        // "n=2&end=4" redirects to "/loop?n=3&end=4", and that one to "/body?size=100" because 3 +
        // 1 reaches 4.
        const std::string next = hop + 1 >= end ? "/body?size=100"
                                                : "/loop?n=" + std::to_string(hop + 1) +
                                                      (end == UINT64_MAX ? "" : "&end=" + std::to_string(end));
        const std::string location = "http://127.0.0.1:" + std::to_string(port) + next;
        SendAll(peer, SmallResponse(302, "Location: " + location + "\r\n", "loop\n"));
        return;
    }
    // Every other path gets 404.
    if (path != "/body") {
        SendAll(peer, SmallResponse(404, "", "not found\n"));
        return;
    }
    BodyPlan plan;
    if (!ParseBodyPlan(query, plan)) {
        SendAll(peer, SmallResponse(400, "", "bad query\n"));
        return;
    }
    // Holds before a single byte is sent; stopping while held ends the connection with no
    // response.
    if (plan.stallHeaders && !Hold(releaseMark)) return;
    // "Range: bytes=N-" when the plan answers ranges: the rest from N, or 416
    // when N is at or past the end.
    std::string rangeHeader;
    const std::string range = Lower(HeaderValue(head, "range"));
    uint64_t rangeStart = 0;
    // Honoured only with ranges set, status 200 and exactly "bytes=N-"; any other Range header is
    // ignored. For size=100 and "bytes=40-", ranges=1 sends 206, "bytes 40-99/100" and 60 bytes.
    // ranges=2 starts at 39 with "bytes 39-99/100" and 61 bytes.
    if (plan.ranges != 0 && plan.status == 200 && range.compare(0, 6, "bytes=") == 0 && range.back() == '-' &&
        ParseNumber(range.substr(6, range.size() - 7), rangeStart)) {
        if (rangeStart >= plan.size) {
            SendAll(peer, SmallResponse(416, "Content-Range: bytes */" + std::to_string(plan.size) + "\r\n", ""));
            return;
        }
        plan.from = plan.ranges == 2 && rangeStart > 0 ? rangeStart - 1 : rangeStart;
        plan.status = 206;
        rangeHeader = "Content-Range: bytes " + std::to_string(plan.from) + "-" + std::to_string(plan.size - 1) + "/" +
                      std::to_string(plan.size) + "\r\n";
    }
    std::string headers = "HTTP/1.1 " + std::to_string(plan.status) + " " + Reason(plan.status) +
                          "\r\nContent-Type: application/octet-stream\r\n" + rangeHeader;
    // A chunked answer has neither Content-Length nor Connection: close. With length=0, only the
    // closing of the connection marks the end of the body.
    if (plan.chunked) {
        headers += "Transfer-Encoding: chunked\r\n";
    } else {
        if (plan.withLength) headers += "Content-Length: " + std::to_string(plan.size - plan.from) + "\r\n";
        headers += "Connection: close\r\n";
    }
    headers += "\r\n";
    // HEAD, or a header send that failed, gets no body.
    if (!SendAll(peer, headers) || method == "HEAD") return;
    SendBody(peer, plan, releaseMark);
}

void HttpServer::State::SendBody(Peer& peer, const BodyPlan& plan, uint64_t releaseMark) {
    // With close=N the loop stops at min(N, size).
    const uint64_t end = plan.closeEarly ? std::min(plan.closeAt, plan.size) : plan.size;
    // A piece is the trickle size when set, 16384 bytes when chunked, and otherwise kPeriod. It
    // never exceeds kPeriod, all a PatternAt pointer covers.
    const uint64_t pieceMax = plan.trickle > 0 ? plan.trickle : plan.chunked ? 16384 : kPeriod;
    uint64_t offset = plan.from;
    bool first = true;
    bool held = false;
    while (offset < end) {
        // Holds once, when the offset first reaches stallAt; a stallAt at or before the first
        // offset holds before any byte.
        if (plan.stallBody && !held && offset >= plan.stallAt) {
            if (!Hold(releaseMark)) return;
            held = true;
        }
        uint64_t piece = std::min<uint64_t>({pieceMax, end - offset, kPeriod});
        // Until the hold, a piece is cut to end exactly at stallAt: size=100 with stall=30 sends
        // 30 bytes, holds, then sends 70.
        if (plan.stallBody && !held) piece = std::min(piece, plan.stallAt - offset);
        // Trickled pieces are spaced by `every` ms, with no pause before the first; stopping
        // during a pause ends the body.
        if (plan.trickle > 0 && !first && !Pause(plan.every)) return;
        first = false;
        if (plan.chunked) {
            char size[32];
            // The chunk-size line in hex, e.g. "4000\r\n" for 16384 bytes.
            std::snprintf(size, sizeof size, "%llx\r\n", static_cast<unsigned long long>(piece));
            if (!peer.Send(size, std::strlen(size))) return;
        }
        if (!peer.Send(PatternAt(offset), static_cast<size_t>(piece))) return;
        if (plan.chunked && !peer.Send("\r\n", 2)) return;
        offset += piece;
    }
    // Only a cut short of the size gets here, so the chunked terminator is never sent for it.
    if (plan.closeEarly && plan.closeAt < plan.size) {
        // The promised body is cut short: the connection goes down at once.
        ShutdownBoth(peer.Handle());
        return;
    }
    if (plan.stallBody && !held && !Hold(releaseMark)) return;  // a stall at the very end of the body
    // The zero-size last chunk ends a chunked body and is sent only after the whole body went out.
    if (plan.chunked) peer.Send("0\r\n\r\n", 5);
}

// The body and type are copied under the lock and sent outside it, so a slow send never blocks
// ServeFile or other connections. The result is true whenever the path is served, even if sending
// failed.
bool HttpServer::State::SendFile(Peer& peer, const std::string& method, const std::string& path) {
    std::shared_ptr<const std::string> body;
    std::string type;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = files.find(path);
        if (found == files.end()) return false;
        body = found->second.first;
        type = found->second.second;
    }
    const std::string headers = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                                "\r\nContent-Length: " + std::to_string(body->size()) + "\r\nConnection: close\r\n\r\n";
    if (SendAll(peer, headers) && method != "HEAD") peer.Send(body->data(), body->size());
    return true;
}

bool HttpServer::State::Hold(uint64_t releaseMark) {
    std::unique_lock<std::mutex> lock(mutex);
    // Returns at once when a release already came after the mark.
    changed.wait(lock, [&] { return stopping || releases != releaseMark; });
    return !stopping;
}

bool HttpServer::State::Pause(uint64_t ms) {
    std::unique_lock<std::mutex> lock(mutex);
    // wait_for returns the predicate's value, so Pause gives true after `ms` elapses and false as
    // soon as the server stops; 0 ms returns at once.
    return !changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
}

}  // namespace quor::test
