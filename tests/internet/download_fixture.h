// SPDX-License-Identifier: MIT
// What the download tests share: an open session, the test server, a
// temporary directory, and waiting for a download's state with a bound.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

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

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        char agent[] = "quor-tests";
        ASSERT_EQ(m_session.Open(agent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr), 1);
    }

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
