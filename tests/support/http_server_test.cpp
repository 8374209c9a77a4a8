// SPDX-License-Identifier: MIT
#include "tests/support/http_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/loopback_socket.h"

namespace quor::test {
namespace {

// A blocking loopback client of the plainest kind: it writes what it is given
// and reads what comes, so that the server's bytes are seen exactly.
class Client {
public:
    // A failed connect is recorded as a non-fatal test failure and leaves kNoSocket in place, so
    // the test goes on and its later checks fail on their own.
    explicit Client(uint16_t port) : m_socket(ConnectLoopback(port)) { EXPECT_NE(m_socket, kNoSocket); }
    ~Client() { CloseSocket(m_socket); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void Get(const std::string& target) { Ask("GET", target); }
    void Ask(const std::string& method, const std::string& target) {
        const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: raw\r\n\r\n";
        // One send is expected to take the whole request; these requests are short, so a partial
        // send counts as a failure and is not retried.
        EXPECT_EQ(SendSome(m_socket, request.data(), request.size()), static_cast<long>(request.size()));
    }
    // Reads until `count` bytes have come or the stream ends.
    std::string Read(size_t count) {
        std::string bytes;
        char buffer[65536];
        while (bytes.size() < count) {
            // Each receive asks for no more than is still wanted, so a bounded Read never takes
            // bytes past `count` that a later read should see.
            const long got = ReceiveSome(m_socket, buffer, std::min(sizeof buffer, count - bytes.size()));
            // Both 0 at the end of the stream and -1 on an error end the read with what has come
            // so far.
            if (got <= 0) break;
            bytes.append(buffer, static_cast<size_t>(got));
        }
        return bytes;
    }
    // SIZE_MAX as the count means the loop ends only when the server closes or the connection
    // fails.
    std::string ReadToEnd() { return Read(SIZE_MAX); }
    // Reads what one receive gives: "" at the end of the stream.
    std::string ReadSome() {
        char buffer[65536];
        const long got = ReceiveSome(m_socket, buffer, sizeof buffer);
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
    }
    // Reads the status line and headers, up to and including the blank line.
    std::string ReadHead() {
        std::string head;
        // Reads a byte at a time so that no body byte is taken with the head; the loop stops at
        // the first CRLF CRLF, or earlier with a partial head when the stream ends.
        while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
            const std::string byte = Read(1);
            if (byte.empty()) break;
            head += byte;
        }
        return head;
    }

private:
    Socket m_socket;
};

int StatusOf(const std::string& head) { return head.size() > 12 ? std::atoi(head.c_str() + 9) : 0; }

// The value of `name` in a response head, or "-" when it has none.
std::string Header(const std::string& head, const std::string& name) {
    // Searching with the leading CRLF matches only whole header names after the status line, so
    // "Length: " cannot match inside "Content-Length: ".
    const size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "-";
    // Skips the CRLF, the name and ": ". For "\r\nLocation: /x" the value starts 2 + 8 + 2 = 12
    // characters after `at`.
    const size_t start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
}

// Decodes a chunked body; `complete` says whether it ended with the last chunk.
std::string Dechunk(const std::string& raw, bool& complete) {
    std::string body;
    size_t at = 0;
    complete = false;
    for (;;) {
        // Each chunk is a hex size line, CRLF, that many bytes and another CRLF; with no complete
        // size line left, the body so far is returned as incomplete.
        const size_t lineEnd = raw.find("\r\n", at);
        if (lineEnd == std::string::npos) return body;
        const size_t size = std::strtoul(raw.substr(at, lineEnd - at).c_str(), nullptr, 16);
        // The last chunk counts as complete only when "0\r\n\r\n" ends `raw` exactly, with no
        // trailers and no bytes after it.
        if (size == 0) {
            complete = raw.compare(lineEnd, 4, "\r\n\r\n") == 0 && raw.size() == lineEnd + 4;
            return body;
        }
        // A chunk cut short by a closed connection: substr keeps only the bytes that came, so
        // "5\r\nabc" yields "abc" with `complete` still false.
        if (raw.size() < lineEnd + 2 + size + 2) {
            body += raw.substr(lineEnd + 2, size);
            return body;
        }
        body += raw.substr(lineEnd + 2, size);
        // Steps over the size line, its CRLF, the data and the trailing CRLF. "5\r\nabcde\r\n"
        // moves `at` forward by 1 + 2 + 5 + 2 = 10.
        at = lineEnd + 2 + size + 2;
    }
}

TEST(HttpServer, ServesBodiesInEveryFraming) {
    struct Case {
        const char* query;
        int status;
        size_t size;
        bool length;
        bool chunked;
    };
    // 200000 bytes cross the pattern's period and the server's send pieces.
    const Case cases[] = {
        {"size=0", 200, 0, true, false},
        {"size=1", 200, 1, true, false},
        {"size=200000", 200, 200000, true, false},
        {"size=200000&length=0", 200, 200000, false, false},
        {"size=200000&chunked=1", 200, 200000, false, true},
        {"size=0&chunked=1", 200, 0, false, true},
        {"size=300&status=500", 500, 300, true, false},
        {"size=70000&chunked=1&trickle=30000&every=1", 200, 70000, false, true},
    };
    // One server serves all cases, and each Client is a new connection, so Requests() grows by one
    // per case.
    HttpServer server;
    int requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::string target = std::string("/body?") + c.query;
        Client client(server.Port());
        client.Get(target);
        const std::string head = client.ReadHead();
        // Reading to the end works in every framing, because the server closes each connection
        // after its one request.
        std::string body = client.ReadToEnd();
        EXPECT_EQ(StatusOf(head), c.status);
        EXPECT_EQ(Header(head, "Content-Length"), c.length ? std::to_string(c.size) : "-");
        EXPECT_EQ(Header(head, "Transfer-Encoding"), c.chunked ? "chunked" : "-");
        // Chunked responses end with their last chunk and carry no "Connection: close"; every
        // other framing has it.
        EXPECT_EQ(Header(head, "Connection"), c.chunked ? "-" : "close");
        if (c.chunked) {
            bool complete = false;
            // The decoded bytes replace the raw stream in `body`, so the size and pattern checks
            // below apply to them.
            body = Dechunk(body, complete);
            EXPECT_TRUE(complete);
        }
        ASSERT_EQ(body.size(), c.size);
        EXPECT_TRUE(IsBody(body.data(), body.size()));
        EXPECT_EQ(server.Requests(), ++requests);
        // rfind at position 0 checks that the recorded request begins with the client's own
        // request line and Host header.
        EXPECT_EQ(server.LastRequest().rfind("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n", 0), 0u);
    }
    // The pattern is not a shifted copy of itself at power-of-two distances.
    for (uint64_t distance = 1; distance <= (uint64_t{1} << 32); distance *= 2) {
        std::string shifted(1024, '\0');
        for (size_t i = 0; i < shifted.size(); ++i) shifted[i] = static_cast<char>(BodyByte(distance + i));
        EXPECT_FALSE(IsBody(shifted.data(), shifted.size())) << distance;
        EXPECT_TRUE(IsBody(shifted.data(), shifted.size(), distance)) << distance;
    }
}

TEST(HttpServer, AnswersRedirectsUnknownPathsAndBadQueries) {
    HttpServer server;
    const struct {
        const char* target;
        int status;
        const char* location;
    } cases[] = {
        {"/redirect?to=/body?size=5&chunked=1", 302, "/body?size=5&chunked=1"},
        {"/redirect?to=%2Fbody%3Fsize%3D5", 302, "/body?size=5"},
        {"/nowhere", 404, nullptr},
        {"/body?size=ten", 400, nullptr},
        {"/body?size=1&colour=red", 400, nullptr},
        {"/redirect", 400, nullptr},
    };
    // Every answer here, redirect and error alike, carries a non-empty body whose size matches its
    // Content-Length.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        Client client(server.Port());
        client.Get(c.target);
        const std::string head = client.ReadHead();
        const std::string body = client.ReadToEnd();
        EXPECT_EQ(StatusOf(head), c.status);
        // The Location is compared as an absolute URL. The first case shows `to` keeping
        // "&chunked=1", and the second shows %2F, %3F and %3D decoded.
        EXPECT_EQ(Header(head, "Location"), c.location ? server.Url(c.location) : "-");
        EXPECT_EQ(Header(head, "Content-Length"), std::to_string(body.size()));
        EXPECT_FALSE(body.empty());
    }
}

TEST(HttpServer, ServesFilesWholeAtTheirOwnPaths) {
    HttpServer server;
    // Larger than the socket buffers, and unlike the body pattern.
    std::string large(300000, '\0');
    // Byte i is i * 13 + i / 1000 cut to a char, so the 300000 bytes differ from the body pattern
    // and a misplaced block shows.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 13 + i / 1000);
    server.ServeFile("/tone.wav", "RIFF", "audio/wav");
    server.ServeFile("/large.bin", large, "application/octet-stream");
    server.ServeFile("/body", "a file", "text/plain");  // takes the path over from the pattern's bodies
    const struct {
        const char* method;
        const char* target;
        int status;
        const char* type;
        std::string body;
    } cases[] = {
        {"GET", "/tone.wav", 200, "audio/wav", "RIFF"},
        {"GET", "/tone.wav?any=query", 200, "audio/wav", "RIFF"},
        {"HEAD", "/tone.wav", 200, "audio/wav", ""},
        {"GET", "/large.bin", 200, "application/octet-stream", large},
        {"GET", "/body?size=5", 200, "text/plain", "a file"},
        {"GET", "/tone.wav-missing", 404, "text/plain", "not found\n"},
        {"GET", "/", 404, "text/plain", "not found\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        Client client(server.Port());
        client.Ask(c.method, c.target);
        const std::string head = client.ReadHead();
        const std::string body = client.ReadToEnd();
        EXPECT_EQ(StatusOf(head), c.status);
        EXPECT_EQ(Header(head, "Content-Type"), c.type);
        // For HEAD the head still gives the file's length, 4 for "RIFF", although no body follows;
        // in every other case it equals the bytes read.
        EXPECT_EQ(Header(head, "Content-Length"), std::to_string(std::string(c.method) == "HEAD" ? 4 : body.size()));
        EXPECT_TRUE(body == c.body) << body.size() << " bytes";
    }
    // Serving a path again replaces its body.
    server.ServeFile("/tone.wav", "WAVE!", "audio/x-wav");
    Client client(server.Port());
    client.Get("/tone.wav");
    const std::string head = client.ReadHead();
    EXPECT_EQ(Header(head, "Content-Type"), "audio/x-wav");
    // The content type changes too, so the replacement covers the whole file and not its body
    // alone.
    EXPECT_EQ(client.ReadToEnd(), "WAVE!");
}

TEST(HttpServer, HeldResponsesGoOnAfterRelease) {
    HttpServer server;
    // Released once counted, even before the server reaches the stall itself.
    Client early(server.Port());
    early.Get("/body?size=1000&stall=headers");
    // Waiting until the request is counted makes the Release below apply to it; a Release before
    // that would leave the later stall holding.
    ASSERT_TRUE(server.WaitForRequests(1));
    server.Release();
    EXPECT_EQ(StatusOf(early.ReadHead()), 200);
    std::string body = early.ReadToEnd();
    EXPECT_TRUE(body.size() == 1000 && IsBody(body.data(), body.size()));

    // A stall after K bytes, in each framing; stalls after a release hold again.
    for (const char* query : {"size=100000&stall=70000", "size=100000&stall=70000&chunked=1"}) {
        SCOPED_TRACE(query);
        const bool chunked = std::string(query).find("chunked") != std::string::npos;
        Client client(server.Port());
        client.Get(std::string("/body?") + query);
        const std::string head = client.ReadHead();
        EXPECT_EQ(StatusOf(head), 200);
        std::string raw;
        bool complete = false;
        // Reads until 70000 decoded bytes have come or a receive brings nothing; the stall keeps
        // the server from sending more.
        do {
            raw += client.ReadSome();
            body = chunked ? Dechunk(raw, complete) : raw;
        } while (body.size() < 70000 && !raw.empty());
        EXPECT_EQ(body.size(), 70000u);  // and not a byte more before the release
        // Frees the request of this pass. Its stall began after the earlier Release, so it held
        // until now.
        server.Release();
        raw += client.ReadToEnd();
        // `complete` is preset to true for the plain framing, where Dechunk is not called; in the
        // chunked case Dechunk sets it.
        complete = !chunked;
        body = chunked ? Dechunk(raw, complete) : raw;
        EXPECT_TRUE(complete);
        EXPECT_EQ(body.size(), 100000u);
        EXPECT_TRUE(IsBody(body.data(), body.size()));
    }
}

TEST(HttpServer, CloseCutsTheBodyShort) {
    HttpServer server;
    for (const char* chunked : {"", "&chunked=1"}) {
        // The cuts fall at 0, 1000 and 70000 of 100000 bytes, in both framings, and the stream
        // must end after exactly `cut` body bytes.
        for (size_t cut : {0, 1000, 70000}) {
            const std::string target = "/body?size=100000&close=" + std::to_string(cut) + chunked;
            SCOPED_TRACE(target);
            Client client(server.Port());
            client.Get(target);
            const std::string head = client.ReadHead();
            std::string body = client.ReadToEnd();
            if (*chunked) {
                // Preset to true, so that EXPECT_FALSE proves Dechunk found no last chunk.
                bool complete = true;
                body = Dechunk(body, complete);
                EXPECT_FALSE(complete);
            } else {
                // Without chunking the head still announces all 100000 bytes; only the closed
                // connection shows that the body is short.
                EXPECT_EQ(Header(head, "Content-Length"), "100000");
            }
            EXPECT_EQ(body.size(), cut);
            EXPECT_TRUE(IsBody(body.data(), body.size()));
        }
    }
}

TEST(HttpServer, ServesFortyConnectionsAtOnce) {
    HttpServer server;
    // Every response is held after its first bytes, so all forty are being served together.
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 40; ++i) {
        clients.push_back(std::make_unique<Client>(server.Port()));
        // Each response holds after 1000 body bytes, so no connection can finish and free its
        // thread before all 40 are open.
        clients.back()->Get("/body?size=300000&stall=1000");
    }
    ASSERT_TRUE(server.WaitForRequests(40));
    for (auto& client : clients) {
        EXPECT_EQ(StatusOf(client->ReadHead()), 200);
        EXPECT_EQ(client->Read(1000).size(), 1000u);
    }
    server.Release();
    for (auto& client : clients) {
        const std::string rest = client->ReadToEnd();
        // After the release each client gets the remaining 300000 - 1000 bytes, checked against
        // the pattern from offset 1000.
        EXPECT_EQ(rest.size(), 299000u);
        EXPECT_TRUE(IsBody(rest.data(), rest.size(), 1000));
    }
}

TEST(HttpServer, StoppingEndsHeldIdleAndBlockedConnections) {
    auto server = std::make_unique<HttpServer>();
    const uint16_t port = server->Port();
    Client idle(port);  // connected, never asks
    Client held(port);
    held.Get("/body?size=10&stall=headers");
    Client midway(port);
    midway.Get("/body?size=100000&stall=500");
    Client unread(port);  // far more than the socket buffers hold, and never read
    unread.Get("/body?size=67108864");
    // The count is three, not four, because `idle` never sends a request and so is never counted.
    ASSERT_TRUE(server->WaitForRequests(3));
    ASSERT_EQ(StatusOf(midway.ReadHead()), 200);
    ASSERT_EQ(midway.Read(500).size(), 500u);
    // Destroying the server must return even with one connection idle, one held at its headers,
    // one held midway and one blocked sending to a client that never reads.
    server.reset();
    // Each connection ends with no further bytes; `midway` has already taken its head and 500
    // bytes.
    EXPECT_EQ(idle.ReadToEnd(), "");
    EXPECT_EQ(held.ReadToEnd(), "");
    EXPECT_EQ(midway.ReadToEnd(), "");
    // The 64 MiB body cannot all fit in the socket buffers, so the cut connection delivers less
    // than the whole.
    EXPECT_LT(unread.ReadToEnd().size(), 67108864u);
}

}  // namespace
}  // namespace quor::test
