// SPDX-License-Identifier: MIT
// What the download tests share: an open session, the test server, a
// temporary directory, and waiting for a download's state with a bound.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "internet/internet_access.h"
#include "internet/internet_download.h"
#include "platform/win32.h"
#include "streams/error_codes.h"
#include "streams/file_obj.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"

namespace quor::test {

// Polls `done` every few milliseconds until it holds or `timeoutMs` passes.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > static_cast<DWORD>(timeoutMs)) return false;
        Sleep(5);
    }
    return true;
}

// Ends the process with a failure naming the test when the test has not
// finished within its deadline: a download call that never returns (a lock
// held for ever) fails as an assertion of its own, not as the suite's time-out.
class Deadline {
public:
    explicit Deadline(int seconds) : m_thread([this, seconds] { Watch(seconds); }) {}
    ~Deadline() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    void Watch(int seconds) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) return;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::fprintf(stderr, "FAILED: %s.%s did not finish within %d s: a download call never returned\n",
                     test != nullptr ? test->test_suite_name() : "?", test != nullptr ? test->name() : "?", seconds);
        std::fflush(stderr);
        std::_Exit(1);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        char agent[] = "quor-tests";
        ASSERT_EQ(m_session.Open(agent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr), 1);
    }

    // Every download test ends well within this; the suite's own limit is longer.
    Deadline m_deadline{45};

    // Starts a download of `path` on the test server into a new local file.
    void Start(CFileObj& stream, const std::string& path, const std::string& file = "download.bin") {
        m_local = m_dir.Path(file);
        ASSERT_EQ(stream.OpenFromInternet(&m_session, m_server.Url(path).c_str(), m_local.data()), 1);
    }

    // Waits until the download has ended by itself.
    static void Finish(CFileObj& stream) {
        ASSERT_TRUE(WaitUntil([&] { return stream.FileDownloading() == 0; })) << "the download never ended";
    }

    HttpServer m_server;
    MyInternetAccess m_session;
    TempDir m_dir;
    std::string m_local;
};

}  // namespace quor::test
