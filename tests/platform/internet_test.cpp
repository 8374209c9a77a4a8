// SPDX-License-Identifier: MIT
// The internet client calls as the library makes them, against the tests' own
// loopback server: on POSIX they reach the layer's libcurl engine, on Windows
// the system's WinINet, and both must answer alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fault.h"
#include "platform/win32.h"
#include "tests/support/closed_port.h"
#include "tests/support/environment.h"
#include "tests/support/fault_guard.h"
#include "tests/support/http_server.h"

namespace {

using quor::test::HttpServer;
using quor::test::IsBody;

// The notifications a callback received, with the context each carried.
struct Notification {
    HINTERNET handle;
    DWORD_PTR context;
    DWORD status;
    DWORD_PTR created;  // for INTERNET_STATUS_HANDLE_CREATED: the new handle
};

struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Notification> seen;

    void Clear() {
        std::lock_guard<std::mutex> guard(mutex);
        seen.clear();
    }

    // The statuses that came with `context`, in order.
    std::vector<DWORD> StatusesWith(DWORD_PTR context) {
        std::lock_guard<std::mutex> guard(mutex);
        return StatusesWithLocked(context);
    }
    std::vector<DWORD> StatusesWithLocked(DWORD_PTR context) const {
        std::vector<DWORD> statuses;
        for (const Notification& n : seen) {
            if (n.context == context) statuses.push_back(n.status);
        }
        return statuses;
    }
};

Recorder g_recorder;

void CALLBACK Record(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    DWORD_PTR created = 0;
    // The new handle comes first in the information (WinINet's INTERNET_ASYNC_RESULT, or the handle alone).
    if (status == INTERNET_STATUS_HANDLE_CREATED && info != nullptr && length >= sizeof(HINTERNET))
        created = *static_cast<DWORD_PTR*>(info);
    {
        std::lock_guard<std::mutex> guard(g_recorder.mutex);
        g_recorder.seen.push_back(Notification{handle, context, status, created});
    }
    g_recorder.changed.notify_all();
}

// Whether `wanted` occurs in `statuses` in this order, other notifications
// allowed in between.
bool InOrder(const std::vector<DWORD>& statuses, const std::vector<DWORD>& wanted) {
    size_t next = 0;
    for (DWORD status : statuses) {
        if (next < wanted.size() && status == wanted[next]) ++next;
    }
    return next == wanted.size();
}

std::string Text(const std::vector<DWORD>& statuses) {
    std::string text;
    for (DWORD status : statuses) text += std::to_string(status) + " ";
    return text;
}

struct ReadResult {
    bool ok = true;
    DWORD error = 0;
    std::string body;
};

// Reads until the end of the data (a read of 0 bytes) or a failure.
ReadResult ReadAll(HINTERNET request, DWORD chunk = 65536) {
    ReadResult result;
    std::vector<char> buffer(chunk);
    for (;;) {
        DWORD read = 0;
        if (!InternetReadFile(request, buffer.data(), chunk, &read)) {
            result.ok = false;
            result.error = GetLastError();
            return result;
        }
        if (read == 0) return result;
        result.body.append(buffer.data(), read);
    }
}

class Internet : public ::testing::Test {
protected:
    void SetUp() override {
        m_session = InternetOpenA("quor-test-agent", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        ASSERT_NE(m_session, nullptr);
    }
    void TearDown() override {
        if (m_session != nullptr) InternetCloseHandle(m_session);
    }

    HINTERNET Open(const std::string& pathAndQuery, DWORD flags = INTERNET_FLAG_RELOAD, DWORD_PTR context = 1) {
        return InternetOpenUrlA(m_session, m_server.Url(pathAndQuery).c_str(), nullptr, 0, flags, context);
    }

    HttpServer m_server;
    HINTERNET m_session = nullptr;
};

TEST_F(Internet, BodiesArriveWholeWithAndWithoutLengthAndChunked) {
    const struct {
        const char* query;
        size_t size;
    } cases[] = {
        {"/body?size=300000", 300000},
        {"/body?size=300000&length=0", 300000},
        {"/body?size=300000&chunked=1", 300000},
        {"/body?size=0", 0},
        {"/body?size=5000&trickle=1000&every=5", 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        HINTERNET request = Open(c.query);
        ASSERT_NE(request, nullptr) << GetLastError();
        const ReadResult result = ReadAll(request, 7000);
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.body.size(), c.size);
        EXPECT_TRUE(IsBody(result.body.data(), result.body.size()));
        // The end of the data stays the end.
        char byte = 0;
        DWORD read = 1;
        EXPECT_TRUE(InternetReadFile(request, &byte, 1, &read));
        EXPECT_EQ(read, 0u);
        DWORD available = 1;
        EXPECT_TRUE(InternetQueryDataAvailable(request, &available, 0, 0));
        EXPECT_EQ(available, 0u);
        EXPECT_TRUE(InternetCloseHandle(request));
    }
}

TEST_F(Internet, NotificationsComeInOrderWithTheRequestsContext) {
    g_recorder.Clear();
    EXPECT_EQ(InternetSetStatusCallback(m_session, Record), nullptr);
    const DWORD_PTR context = 0x5eed;
    HINTERNET request = Open("/body?size=100000", INTERNET_FLAG_RELOAD, context);
    ASSERT_NE(request, nullptr) << GetLastError();
    // The callback of the session reached the request, which keeps it.
    EXPECT_EQ(InternetSetStatusCallback(m_session, nullptr), Record);
    const ReadResult result = ReadAll(request);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(InternetCloseHandle(request));

    const std::vector<DWORD> statuses = g_recorder.StatusesWith(context);
    SCOPED_TRACE(Text(statuses));
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.front(), DWORD(INTERNET_STATUS_HANDLE_CREATED));
    EXPECT_TRUE(InOrder(
        statuses,
        {INTERNET_STATUS_RESOLVING_NAME, INTERNET_STATUS_NAME_RESOLVED, INTERNET_STATUS_CONNECTING_TO_SERVER,
         INTERNET_STATUS_CONNECTED_TO_SERVER, INTERNET_STATUS_SENDING_REQUEST, INTERNET_STATUS_REQUEST_SENT,
         INTERNET_STATUS_RECEIVING_RESPONSE, INTERNET_STATUS_RESPONSE_RECEIVED, INTERNET_STATUS_CLOSING_CONNECTION,
         INTERNET_STATUS_CONNECTION_CLOSED, INTERNET_STATUS_HANDLE_CLOSING}));
    EXPECT_EQ(statuses.back(), DWORD(INTERNET_STATUS_HANDLE_CLOSING));
    std::lock_guard<std::mutex> guard(g_recorder.mutex);
    for (const Notification& n : g_recorder.seen) {
        if (n.status == INTERNET_STATUS_HANDLE_CREATED) {
            EXPECT_EQ(n.created, DWORD_PTR(request));
        } else {
            EXPECT_EQ(n.handle, request) << n.status;
        }
    }
}

TEST_F(Internet, ARequestThatFailsToOpenAnnouncesItsHandleAndItsClosing) {
    g_recorder.Clear();
    InternetSetStatusCallback(m_session, Record);
    const std::string closed = "http://127.0.0.1:" + std::to_string(quor::test::ClosedLoopbackPort()) + "/";
    EXPECT_EQ(InternetOpenUrlA(m_session, closed.c_str(), nullptr, 0, 0, 0x77), nullptr);
    const std::vector<DWORD> statuses = g_recorder.StatusesWith(0x77);
    SCOPED_TRACE(Text(statuses));
    EXPECT_EQ(statuses, (std::vector<DWORD>{INTERNET_STATUS_HANDLE_CREATED, INTERNET_STATUS_RESOLVING_NAME,
                                            INTERNET_STATUS_NAME_RESOLVED, INTERNET_STATUS_CONNECTING_TO_SERVER,
                                            INTERNET_STATUS_HANDLE_CLOSING}));
}

// An error status still opens with its body; redirects are followed to the
// final response, one request per hop.
TEST_F(Internet, TheFinalResponseOpensWithItsStatusAndBody) {
    const struct {
        const char* query;
        DWORD status;
        size_t size;
        int requests;
    } cases[] = {
        {"/body?size=1000&status=404", 404, 1000, 1},
        {"/redirect?to=%2Fredirect%3Fto%3D%252Fbody%253Fsize%253D5000", 200, 5000, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const int before = m_server.Requests();
        HINTERNET request = Open(c.query);
        ASSERT_NE(request, nullptr) << GetLastError();
        DWORD status = 0;
        DWORD length = sizeof status;
        ASSERT_TRUE(
            HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr));
        EXPECT_EQ(status, c.status);
        const ReadResult result = ReadAll(request);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.body.size(), c.size);
        EXPECT_TRUE(IsBody(result.body.data(), result.body.size()));
        EXPECT_EQ(m_server.Requests() - before, c.requests);
        EXPECT_TRUE(InternetCloseHandle(request));
    }
}

TEST_F(Internet, ContentLengthAsNumberAsTextOrAbsent) {
    HINTERNET request = Open("/body?size=123456");
    ASSERT_NE(request, nullptr) << GetLastError();
    DWORD number = 0;
    DWORD length = sizeof number;
    ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &number, &length, nullptr));
    EXPECT_EQ(number, 123456u);
    EXPECT_EQ(length, sizeof number);

    char text[32] = {};
    length = 3;  // too small: the size needed comes back, terminator included
    EXPECT_FALSE(HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &length, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(length, 7u);
    length = sizeof text;
    ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &length, nullptr));
    EXPECT_STREQ(text, "123456");
    EXPECT_EQ(length, 6u);
    length = sizeof text;
    ASSERT_TRUE(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, text, &length, nullptr));
    EXPECT_STREQ(text, "200");
    EXPECT_TRUE(InternetCloseHandle(request));

    for (const char* query : {"/body?size=10&length=0", "/body?size=10&chunked=1"}) {
        SCOPED_TRACE(query);
        request = Open(query);
        ASSERT_NE(request, nullptr) << GetLastError();
        number = 77;
        length = sizeof number;
        EXPECT_FALSE(
            HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &number, &length, nullptr));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_HTTP_HEADER_NOT_FOUND));
        EXPECT_TRUE(InternetCloseHandle(request));
    }
}

TEST_F(Internet, VersionAndHandleTypes) {
    INTERNET_VERSION_INFO version = {};
    DWORD length = sizeof version;
    ASSERT_TRUE(InternetQueryOptionA(nullptr, INTERNET_OPTION_VERSION, &version, &length));
    EXPECT_EQ(version.dwMajorVersion, 1u);
    EXPECT_EQ(version.dwMinorVersion, 2u);

    DWORD type = 0;
    length = sizeof type;
    ASSERT_TRUE(InternetQueryOptionA(m_session, INTERNET_OPTION_HANDLE_TYPE, &type, &length));
    EXPECT_EQ(type, DWORD(INTERNET_HANDLE_TYPE_INTERNET));
    HINTERNET request = Open("/body?size=10");
    ASSERT_NE(request, nullptr) << GetLastError();
    length = sizeof type;
    ASSERT_TRUE(InternetQueryOptionA(request, INTERNET_OPTION_HANDLE_TYPE, &type, &length));
    EXPECT_EQ(type, DWORD(INTERNET_HANDLE_TYPE_HTTP_REQUEST));
    EXPECT_TRUE(InternetCloseHandle(request));

    // The handle type is no option of the process.
    length = sizeof type;
    EXPECT_FALSE(InternetQueryOptionA(nullptr, INTERNET_OPTION_HANDLE_TYPE, &type, &length));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
}

TEST_F(Internet, UrlsThatCannotBeOpenedFailWithTheirReason) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(quor::test::ClosedLoopbackPort()) + "/";
    const struct {
        std::string url;
        DWORD error;
    } cases[] = {
        {"gopher2://127.0.0.1/", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"no scheme at all", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {closed, ERROR_INTERNET_CANNOT_CONNECT},
        {"http://quor-test.invalid/", ERROR_INTERNET_NAME_NOT_RESOLVED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        SetLastError(0);
        EXPECT_EQ(InternetOpenUrlA(m_session, c.url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 1), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(Internet, AUrlWithoutAHostIsInvalid) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "Wine refuses a URL without a host as ERROR_INVALID_PARAMETER";
    for (const char* url : {"http://", "http:///path", "http:path", "ftp://", "https://?x"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(InternetOpenUrlA(m_session, url, nullptr, 0, 0, 1), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INVALID_URL));
    }
}

TEST_F(Internet, AConnectionBrokenBeforeTheEndFailsTheRead) {
    HINTERNET request = Open("/body?size=100000&close=5000");
    ASSERT_NE(request, nullptr) << GetLastError();
    const ReadResult result = ReadAll(request, 1000);
    EXPECT_EQ(result.body.size(), 5000u);
    EXPECT_TRUE(IsBody(result.body.data(), result.body.size()));
    EXPECT_TRUE(InternetCloseHandle(request));
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "Wine ends the data where the connection closes, short or not";
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, DWORD(ERROR_INTERNET_CONNECTION_RESET));
}

TEST_F(Internet, AllThatIsBufferedIsReportedAvailable) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "Wine reports at most its 8192-byte read buffer";
    const DWORD size = 600000;
    HINTERNET request = Open("/body?size=600000");
    ASSERT_NE(request, nullptr) << GetLastError();
    DWORD available = 0;
    DWORD most = 0;
    // Each query takes in what has arrived meanwhile; the server sends at once.
    for (int i = 0; i < 100000 && most < size; ++i) {
        ASSERT_TRUE(InternetQueryDataAvailable(request, &available, 0, 0));
        most = std::max(most, available);
    }
    EXPECT_GT(most, 256000u);
    EXPECT_TRUE(InternetCloseHandle(request));
}

TEST_F(Internet, ClosingTheSessionClosesItsRequests) {
    HINTERNET request = Open("/body?size=100000");
    ASSERT_NE(request, nullptr) << GetLastError();
    ASSERT_TRUE(InternetCloseHandle(m_session));
    m_session = nullptr;
    char buffer[16];
    DWORD read = 0;
    EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &read));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(InternetCloseHandle(request));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(Internet, StaleHandlesAreRefused) {
    HINTERNET request = Open("/body?size=10");
    ASSERT_NE(request, nullptr) << GetLastError();
    ASSERT_TRUE(InternetCloseHandle(request));
    EXPECT_FALSE(InternetCloseHandle(request));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    char buffer[16];
    DWORD read = 0;
    EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &read));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    DWORD available = 0;
    EXPECT_FALSE(InternetQueryDataAvailable(request, &available, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    DWORD type = 0;
    DWORD length = sizeof type;
    EXPECT_FALSE(InternetQueryOptionA(request, INTERNET_OPTION_HANDLE_TYPE, &type, &length));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(Internet, ClosingARequestWakesAReadBlockedOnIt) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "Wine's InternetCloseHandle leaves another thread's read blocked";
    g_recorder.Clear();
    InternetSetStatusCallback(m_session, Record);
    const DWORD_PTR context = 0x51;
    HINTERNET request = Open("/body?size=100000&stall=1000", INTERNET_FLAG_RELOAD, context);
    ASSERT_NE(request, nullptr) << GetLastError();
    char buffer[1000];
    DWORD read = 0;
    ASSERT_TRUE(InternetReadFile(request, buffer, sizeof buffer, &read));
    ASSERT_EQ(read, sizeof buffer);
    // How often the request has announced that it waits for the server; the
    // recorder's lock is held.
    auto waits = [&] {
        const std::vector<DWORD> statuses = g_recorder.StatusesWithLocked(context);
        return std::count(statuses.begin(), statuses.end(), DWORD(INTERNET_STATUS_RECEIVING_RESPONSE));
    };
    std::unique_lock<std::mutex> lock(g_recorder.mutex);
    const auto waitsBefore = waits();
    lock.unlock();

    bool returned = false;  // guarded by the recorder's lock
    BOOL ok = TRUE;
    DWORD error = 0;
    std::thread reader([&] {
        char byte = 0;
        DWORD count = 0;
        const BOOL result = InternetReadFile(request, &byte, 1, &count);
        const DWORD code = GetLastError();
        {
            std::lock_guard<std::mutex> guard(g_recorder.mutex);
            ok = result;
            error = code;
            returned = true;
        }
        g_recorder.changed.notify_all();
    });
    // The reader announces that it waits for the server before it blocks.
    lock.lock();
    g_recorder.changed.wait(lock, [&] { return waits() > waitsBefore; });
    lock.unlock();
    EXPECT_TRUE(InternetCloseHandle(request));
    // A reader still blocked long after the close is a fault; letting the
    // server go on then ends the test instead of hanging it.
    lock.lock();
    if (!g_recorder.changed.wait_for(lock, std::chrono::seconds(30), [&] { return returned; })) {
        lock.unlock();
        m_server.Release();
        ADD_FAILURE() << "the read did not return after its request was closed";
    } else {
        lock.unlock();
    }
    reader.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, DWORD(ERROR_INTERNET_OPERATION_CANCELLED));
}

TEST_F(Internet, ASlowReaderKeepsTheBufferBounded) {
    const size_t size = 20000000;
    HINTERNET request = Open("/body?size=20000000");
    ASSERT_NE(request, nullptr) << GetLastError();
    std::vector<char> buffer(16384);
    DWORD most = 0;
    size_t total = 0;
    bool intact = true;
    // Each query takes in what has arrived; each read takes out less than that.
    for (;;) {
        DWORD available = 0;
        ASSERT_TRUE(InternetQueryDataAvailable(request, &available, 0, 0)) << GetLastError();
        most = std::max(most, available);
        if (available == 0) break;
        DWORD read = 0;
        ASSERT_TRUE(InternetReadFile(request, buffer.data(), std::min<DWORD>(available, 16384), &read));
        intact = intact && IsBody(buffer.data(), read, total);
        total += read;
    }
    EXPECT_EQ(total, size);
    EXPECT_TRUE(intact);
    // About 1 MiB, and one write of libcurl's beyond it.
    EXPECT_LE(most, DWORD(1024 * 1024 + 64 * 1024));
    EXPECT_TRUE(InternetCloseHandle(request));
}

TEST_F(Internet, AnInjectedReadFailureLooksLikeABrokenConnection) {
    if (!quor::platform::kPosixLayer) GTEST_SKIP() << "the fault seam is the POSIX layer's";
    quor::test::FaultGuard guard;
    HINTERNET request = Open("/body?size=1000");
    ASSERT_NE(request, nullptr) << GetLastError();
    quor::fault::FailNth(quor::fault::Site::InternetRead, 1);
    char buffer[100];
    DWORD read = 7;
    EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &read));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_CONNECTION_RESET));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(quor::fault::Fired(quor::fault::Site::InternetRead));
    EXPECT_TRUE(InternetCloseHandle(request));
}

TEST_F(Internet, TheAgentAndTheReloadFlagReachTheServer) {
    std::string heads[2];
    for (DWORD flags : {DWORD(0), DWORD(INTERNET_FLAG_RELOAD)}) {
        HINTERNET request = Open("/body?size=10", flags);
        ASSERT_NE(request, nullptr) << GetLastError();
        heads[flags != 0] = m_server.LastRequest();
        EXPECT_TRUE(InternetCloseHandle(request));
    }
    for (const std::string& head : heads) EXPECT_NE(head.find("User-Agent: quor-test-agent\r\n"), std::string::npos);
    if (!quor::platform::kPosixLayer)
        GTEST_SKIP() << "Wine keeps INTERNET_FLAG_RELOAD to its own cache and asks no cache on the way";
    // Without a cache of its own, the layer asks every cache on the way for a fresh copy.
    EXPECT_EQ(heads[0].find("no-cache"), std::string::npos) << heads[0];
    EXPECT_NE(heads[1].find("Cache-Control: no-cache\r\n"), std::string::npos) << heads[1];
    EXPECT_NE(heads[1].find("Pragma: no-cache\r\n"), std::string::npos) << heads[1];
}

TEST(InternetProxy, RequestsGoThroughTheProxyUnlessBypassed) {
    HttpServer server;
    const std::string port = std::to_string(server.Port());
    const std::string closed = std::to_string(quor::test::ClosedLoopbackPort());
    const struct {
        std::string proxy;
        const char* bypass;
        bool proxied;
        bool wildcardEdge = false;  // Wine's client matches fewer patterns than the POSIX layer
    } cases[] = {
        {"127.0.0.1:" + port, nullptr, true},
        {"http://127.0.0.1:" + port, nullptr, true},
        {"http=127.0.0.1:" + port, nullptr, true},
        {"https=127.0.0.1:" + closed, nullptr, false},  // no proxy for http: direct
        {"127.0.0.1:" + closed, "localhost;127.0.0.1", false},
        {"127.0.0.1:" + closed, "example.invalid *.0.0.1", false},
        {"127.0.0.1:" + closed, "127.0.0.*", false, true},             // a star at the end takes the rest
        {"127.0.0.1:" + closed, "127.0.0.1*", false, true},            // ... or nothing
        {"127.0.0.1:" + port, "quor-test.*x;*.invalidx", true, true},  // ... but a star never ends a name early
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proxy + " bypass " + (c.bypass ? c.bypass : "none"));
        if (c.wildcardEdge && quor::test::RunningUnderWine()) continue;
        HINTERNET session = InternetOpenA("quor-test-agent", INTERNET_OPEN_TYPE_PROXY, c.proxy.c_str(), c.bypass, 0);
        ASSERT_NE(session, nullptr) << GetLastError();
        // Through the proxy, a name that no resolver knows still reaches the server.
        const std::string url = c.proxied ? "http://quor-test.invalid/body?size=1000" : server.Url("/body?size=1000");
        HINTERNET request = InternetOpenUrlA(session, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 1);
        ASSERT_NE(request, nullptr) << GetLastError();
        // A proxy is asked for the whole URL, a server for its path.
        const std::string head = server.LastRequest();
        EXPECT_EQ(head.compare(0, 4, "GET "), 0) << head;
        EXPECT_EQ(head.compare(4, 24, "http://quor-test.invalid") == 0, c.proxied) << head;
        EXPECT_NE(head.find("/body?size=1000 HTTP/1.1\r\n"), std::string::npos) << head;
        const ReadResult result = ReadAll(request);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.body.size(), 1000u);
        EXPECT_TRUE(IsBody(result.body.data(), result.body.size()));
        EXPECT_TRUE(InternetCloseHandle(request));
        EXPECT_TRUE(InternetCloseHandle(session));
    }
}

}  // namespace
