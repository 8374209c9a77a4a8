// SPDX-License-Identifier: MIT
// Every call that a download makes below the library can fail: the session,
// opening the URL, the status and header queries, the reads, the worker's
// thread, and the local file's open and writes. Each row runs one download
// again and again with its 1st, 2nd, 3rd ... call at one site failing until a
// run fails none. After each run the download has ended with the failure the
// call stands for (never as a whole file that is not), the local file holds
// exactly the bytes the download says it received, and every descriptor is
// given back. The internet calls and thread starts are the POSIX layer's to
// fail (on Windows the system's own are called), the file calls fail on both.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/win32.h"
#include "tests/internet/download_fixture.h"
#include "tests/support/descriptors.h"
#include "tests/support/failure_loop.h"
#include "tests/support/files.h"

namespace {

using quor::fault::Site;
using quor::test::FailureCase;
using quor::test::WaitUntil;

constexpr ULONG kBodySize = 300000;

// Session and request handles open in this process, where the platform layer
// tells (on POSIX).
std::optional<size_t> OpenInternetHandles() {
#ifdef _WIN32
    return std::nullopt;
#else
    return quor::posix::OpenInternetHandleCount();
#endif
}

// What a run at one site ends with when the failure reached the download.
struct Expected {
    const char* name;
    Site site;
    int leastRuns;
    bool posixOnly;   // the site is the POSIX layer's
    DWORD kind;       // the download's failure kind
    DWORD error;      // its error code
    bool maySucceed;  // a failure there may cost nothing (a header that is only a hint)
};

class DownloadFailureLoop : public ::testing::Test {
protected:
    // One download of the whole body at full speed, checked as it ends.
    void Run(const Expected& row) {
        const std::string local = m_dir.Path("download.bin");
        std::remove(local.c_str());
        const std::string url = m_server.Url("/body?size=" + std::to_string(kBodySize));
        const std::optional<size_t> handles = OpenInternetHandles();
        MyInternetAccess session;
        char agent[] = "quor-tests";
        const int sessionOpen = session.Open(agent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr);
        CFileObj stream;
        SetLastError(0);
        const int started =
            stream.OpenFromInternet(&session, url.c_str(), const_cast<char*>(local.c_str()), dlFullSpeed);
        if (sessionOpen == 0) {
            EXPECT_EQ(session.IsOpen(), 0);
            EXPECT_EQ(started, 0);
            EXPECT_EQ(GetLastError(), ERR_INTERNET_NOT_OPEN);
            return;
        }
        if (started == 0) {
            // The local file could not be created: no download is attached.
            EXPECT_TRUE(quor::fault::Fired(Site::FileOpen));
            TDownloadFailure none{};
            EXPECT_EQ(stream.GetDownloadFailure(none), 0);
            EXPECT_EQ(GetLastError(), ERR_NO_DOWNLOAD);
            return;
        }
        ASSERT_TRUE(WaitUntil([&] { return stream.FileDownloading() == 0; })) << "the download never ended";
        TDownloadFailure failure{};
        ASSERT_EQ(stream.GetDownloadFailure(failure), 1);
        const int whole = stream.DownloadWasSuccessful();
        const int reopened = stream.CompleteDownload(0);
        quor::fault::Disarm();
        // The ended download holds no request: the session is the one handle left.
        EXPECT_EQ(OpenInternetHandles(), handles ? std::optional<size_t>(*handles + 1) : std::nullopt)
            << "the download left its request open";
        const bool fired = quor::fault::Fired(row.site);

        EXPECT_EQ(whole, failure.kind == dfNone ? 1 : 0);
        EXPECT_EQ(reopened, stream.IsOpen());
        EXPECT_TRUE(reopened == 1 || row.site == Site::FileOpen) << "the local file could not be opened again";
        const std::string bytes = quor::test::ReadFile(local);
        if (whole == 1) {
            EXPECT_TRUE(!fired || row.maySucceed) << "a failed call ended as a whole file";
            EXPECT_EQ(failure.received, kBodySize);
            EXPECT_TRUE(bytes.size() == kBodySize && quor::test::IsBody(bytes.data(), bytes.size()))
                << "a whole file that is not the body";
            return;
        }
        EXPECT_TRUE(fired) << "the download failed without an injected failure: kind " << failure.kind;
        EXPECT_EQ(failure.kind, row.kind);
        EXPECT_EQ(failure.error, row.error);
        EXPECT_EQ(failure.received, ULONG(bytes.size())) << "the file does not hold what the download received";
        EXPECT_TRUE(quor::test::IsBody(bytes.data(), bytes.size())) << "the bytes kept are not the body's";
    }

    quor::test::Deadline m_deadline{120};
    quor::test::HttpServer m_server;
    quor::test::TempDir m_dir;
};

TEST_F(DownloadFailureLoop, EveryCallBelowADownloadCanFail) {
    const std::vector<Expected> rows = {
        {"session", Site::InternetSession, 2, true, dfNone, 0, false},
        {"opening the URL", Site::InternetUrl, 2, true, dfCannotConnect, ERROR_INTERNET_CANNOT_CONNECT, false},
        // The status, then its text and the length, which are hints only.
        {"status and headers", Site::InternetQuery, 4, true, dfHttpStatus, ERROR_HTTP_INVALID_SERVER_RESPONSE, true},
        // A read that breaks after the last announced byte leaves the whole file.
        {"reads", Site::InternetRead, 6, true, dfShortBody, ERROR_INTERNET_CONNECTION_RESET, true},
        {"worker thread", Site::ThreadCreate, 2, true, dfOther, ERROR_NOT_ENOUGH_MEMORY, false},
        // Creating the file, then opening it again once the download ended.
        {"local file open", Site::FileOpen, 3, false, dfNone, 0, true},
        {"local file write", Site::FileWrite, 2, false, dfWriteFailed, ERROR_DISK_FULL, false},
    };
    std::vector<FailureCase> table;
    for (const Expected& row : rows) {
        if (row.posixOnly && !quor::platform::kPosixLayer) continue;
        table.push_back({row.name, row.site, row.leastRuns, [this, &row](int) { Run(row); }});
    }
    // The server closes its side of each connection on a thread of its own:
    // the count is awaited, not sampled.
    const int descriptors = quor::test::OpenDescriptors();
    const std::optional<size_t> handles = OpenInternetHandles();
    quor::test::RunTable(table, [descriptors, handles] {
        EXPECT_EQ(OpenInternetHandles(), handles) << "a session or request handle was left open";
        if (descriptors < 0 || !quor::platform::kPosixLayer) return;
        EXPECT_TRUE(WaitUntil([&] { return quor::test::OpenDescriptors() <= descriptors; }, 5000))
            << quor::test::OpenDescriptors() << " descriptors open, " << descriptors << " before";
    });
}

}  // namespace
