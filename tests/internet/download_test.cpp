// SPDX-License-Identifier: MIT
#include <filesystem>
#include <string>
#include <vector>

#include "tests/internet/download_fixture.h"
#include "tests/support/environment.h"
#include "tests/support/files.h"

namespace {

using quor::test::DownloadTest;
using quor::test::IsBody;
using quor::test::ReadFile;
using quor::test::WaitUntil;

std::string Body(int size, const std::string& options = "") { return "/body?size=" + std::to_string(size) + options; }

// The typical download: it runs, ends whole, and the kept file is reopened
// read-only with every byte in place.
struct WholeCase {
    const char* name;
    std::string options;
    ULONG total;  // what the response announces
};

TEST_F(DownloadTest, WholeBodiesArriveAndAreKept) {
    const int size = 20001;  // more than one read on every client
    const std::vector<WholeCase> cases = {
        {"with a length", "", ULONG(size)},
        {"without a length", "&length=0", 0},
        {"chunked", "&chunked=1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFileObj stream;
        Start(stream, Body(size, c.options), std::string(c.name) + ".bin");
        Finish(stream);
        EXPECT_EQ(stream.DownloadWasSuccessful(), 1);
        ULONG downloaded = 7, total = 7;
        EXPECT_EQ(stream.GetDownloadAmounts(downloaded, total), 0);  // ended: outputs untouched
        EXPECT_EQ(downloaded, 7u);
        EXPECT_EQ(stream.IsOpen(), 1);  // still open as created, until completed
        EXPECT_EQ(stream.CompleteDownload(0), 1);
        EXPECT_EQ(stream.WriteMode(), 0);
        EXPECT_EQ(stream.Size(), size);
        std::string bytes(size, '\0');
        EXPECT_EQ(stream.Read(bytes.data(), size), size);
        EXPECT_TRUE(IsBody(bytes.data(), bytes.size()));
        EXPECT_EQ(stream.DownloadWasSuccessful(), 1);  // still attached
        (void)c.total;
    }
}

TEST_F(DownloadTest, RunningFromTheStartUntilTheDataEnds) {
    CFileObj stream;
    Start(stream, Body(10, "&stall=headers"));
    EXPECT_EQ(stream.FileDownloading(), 1);  // at once, before the worker did anything
    ASSERT_TRUE(m_server.WaitForRequests(1));
    EXPECT_EQ(stream.FileDownloading(), 1);  // still, while the server holds its answer
    m_server.Release();
    Finish(stream);
    EXPECT_EQ(stream.DownloadWasSuccessful(), 1);
}

TEST_F(DownloadTest, ProgressReportsTheAnnouncedTotal) {
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "announced" : "not announced");
        CFileObj stream;
        const int size = 40000;
        Start(stream, Body(size, std::string("&trickle=2000&every=20") + (announced ? "" : "&length=0")),
              announced ? "a.bin" : "b.bin");
        ULONG downloaded = 0, total = 99;
        ASSERT_TRUE(WaitUntil([&] {
            return stream.GetDownloadAmounts(downloaded, total) == 1 && downloaded > 0 && downloaded < ULONG(size);
        })) << "no progress seen while running";
        EXPECT_EQ(total, announced ? ULONG(size) : 0u);
        Finish(stream);
        EXPECT_EQ(stream.DownloadWasSuccessful(), 1);
        EXPECT_EQ(stream.Size(), size);
    }
}

TEST_F(DownloadTest, APassMovesAtMost256000Bytes) {
    // Both clients have all of it buffered long before the pass ends, so a
    // pass could move far more than the bound (this layer reports up to about
    // 1 MiB per query; the system's client 8 KiB, queried again and again).
    // The stream's size is read under the download's lock, which a pass holds
    // from its start to its end, so each step seen is whole passes.
    const ULONG size = 700000;
    CFileObj stream;
    ASSERT_EQ(stream.Create(m_dir.Path("passes.bin").c_str()), 1);
    std::string url = m_server.Url(Body(int(size)));
    CInternetDownload download(m_session.InternetHandle(), url.data(), &stream);
    std::vector<ULONG> seen = {0};
    while (download.MoreToRead() == 1) {
        download.Lock();
        const ULONG downloaded = ULONG(stream.Size());
        download.Unlock();
        if (downloaded != seen.back()) seen.push_back(downloaded);
        Sleep(2);
    }
    ASSERT_EQ(download.WholeFileDownloaded(), 1);
    seen.push_back(ULONG(stream.Size()));
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i] - seen[i - 1], 256000u) << "step " << i;
    EXPECT_EQ(seen.back(), size);
}

TEST_F(DownloadTest, AnEmptyBodyIsAWholeEmptyFile) {
    CFileObj stream;
    Start(stream, Body(0));
    Finish(stream);
    EXPECT_EQ(stream.DownloadWasSuccessful(), 1);
    EXPECT_EQ(stream.CompleteDownload(0), 1);
    EXPECT_EQ(stream.Size(), 0);
}

TEST_F(DownloadTest, DiscardDeletesTheFileAndEmptiesThePath) {
    CFileObj stream;
    Start(stream, Body(5000));
    Finish(stream);
    EXPECT_EQ(stream.CompleteDownload(1), 1);
    EXPECT_EQ(stream.IsOpen(), 0);
    EXPECT_STREQ(stream.FilePath(), "");
    EXPECT_FALSE(std::filesystem::exists(m_local));
    EXPECT_EQ(stream.DownloadWasSuccessful(), 1);
}

TEST_F(DownloadTest, ASecondCompletionHandlesTheFileAgain) {
    CFileObj stream;
    Start(stream, Body(3000));
    Finish(stream);
    ASSERT_EQ(stream.CompleteDownload(0), 1);
    EXPECT_EQ(stream.CompleteDownload(0), 1);  // reopened again, without waiting
    EXPECT_EQ(stream.Size(), 3000);
    // A kept file is open: no new download on this stream.
    EXPECT_EQ(stream.OpenFromInternet(&m_session, m_server.Url(Body(1)).c_str(), m_local.data()), 0);
    EXPECT_EQ(GetLastError(), ERR_STREAM_ALREADY_OPEN);
    EXPECT_EQ(stream.CompleteDownload(1), 1);
    EXPECT_FALSE(std::filesystem::exists(m_local));
}

TEST_F(DownloadTest, CompletingARunningDownloadKeepsThePartialFile) {
    CFileObj stream;
    const int size = 400000;
    Start(stream, Body(size, "&trickle=1000&every=10"));
    ULONG downloaded = 0, total = 0;
    ASSERT_TRUE(WaitUntil([&] { return stream.GetDownloadAmounts(downloaded, total) == 1 && downloaded > 0; }));
    EXPECT_EQ(stream.CompleteDownload(0), 1);
    EXPECT_EQ(stream.FileDownloading(), 0);
    EXPECT_EQ(stream.DownloadWasSuccessful(), 0);
    EXPECT_EQ(stream.WriteMode(), 0);
    const LONG kept = stream.Size();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, size);
    std::string bytes(kept, '\0');
    EXPECT_EQ(stream.Read(bytes.data(), kept), kept);
    EXPECT_TRUE(IsBody(bytes.data(), bytes.size()));
}

// A server that stalls in the middle of the body leaves the worker blocked in a
// network call: every way of stopping closes the request under it and returns
// at once, keeping or deleting what came, where waiting for the call would take
// the client's 60 s receive time-out.
TEST_F(DownloadTest, StoppingAStalledBodyReturnsAtOnce) {
    if (quor::test::RunningUnderWine()) {
        GTEST_SKIP() << "Wine's client keeps a closed request's blocking read going until data or its time-out";
    }
    enum class Stop { Keep, Discard, Destroy };
    for (const Stop stop : {Stop::Keep, Stop::Discard, Stop::Destroy}) {
        SCOPED_TRACE(int(stop));
        auto* stream = new CFileObj;
        const std::string file = "stalled" + std::to_string(int(stop)) + ".bin";
        Start(*stream, Body(100000, "&stall=1000"), file);
        const std::string local = m_local;
        ASSERT_TRUE(WaitUntil([&] {
            std::error_code error;
            return std::filesystem::file_size(local, error) >= 1000 && !error;
        }));
        // Two passes' time: the worker is now blocked waiting for the rest.
        Sleep(1200);
        EXPECT_EQ(stream->FileDownloading(), 1);
        const DWORD started = GetTickCount();
        switch (stop) {
            case Stop::Keep:
                EXPECT_EQ(stream->CompleteDownload(0), 1);
                EXPECT_EQ(stream->Size(), 1000);
                break;
            case Stop::Discard:
                EXPECT_EQ(stream->CompleteDownload(1), 1);
                EXPECT_FALSE(std::filesystem::exists(local));
                break;
            case Stop::Destroy:
                break;
        }
        delete stream;
        EXPECT_LT(GetTickCount() - started, 5000u) << "stopping waited for the blocked read";
        m_server.Release();
    }
}

// Downloads that cannot deliver the file end as failed; the local file, created
// empty, stays until it is discarded.
TEST_F(DownloadTest, FailuresEndTheDownloadAsNotWhole) {
    struct Case {
        const char* name;
        std::string url;
        bool emptyFile;
    };
    const std::vector<Case> cases = {
        {"unknown scheme", "gopher2://127.0.0.1/x", true},
        {"no URL at all", "not a url", true},
        {"no server on the port", "http://127.0.0.1:1/x", true},
        {"not found", m_server.Url("/body?size=100&status=404"), true},
        {"server error", m_server.Url("/body?size=100&status=500"), true},
        {"not a success status", m_server.Url("/body?size=100&status=300"), true},
        {"broken off", m_server.Url("/body?size=50000&close=20000"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFileObj stream;
        std::string local = m_dir.Path(std::string(c.name) + ".bin");
        ASSERT_EQ(stream.OpenFromInternet(&m_session, c.url.c_str(), local.data()), 1);
        Finish(stream);
        EXPECT_EQ(stream.DownloadWasSuccessful(), 0);
        EXPECT_TRUE(std::filesystem::exists(local));
        if (c.emptyFile) {
            EXPECT_EQ(std::filesystem::file_size(local), 0u);
        }
        EXPECT_EQ(stream.CompleteDownload(1), 1);
        EXPECT_FALSE(std::filesystem::exists(local));
    }
}

TEST_F(DownloadTest, RedirectsAreFollowed) {
    CFileObj stream;
    Start(stream, "/redirect?to=" + Body(1234));
    Finish(stream);
    EXPECT_EQ(stream.DownloadWasSuccessful(), 1);
    EXPECT_EQ(stream.Size(), 1234);
}

TEST_F(DownloadTest, RefusalsSetTheLibraryCodes) {
    CFileObj stream;
    EXPECT_EQ(stream.FileDownloading(), 0);
    SetLastError(0);
    EXPECT_EQ(stream.DownloadWasSuccessful(), 0);
    EXPECT_EQ(GetLastError(), ERR_NO_DOWNLOAD);
    SetLastError(0);
    EXPECT_EQ(stream.CompleteDownload(0), 0);
    EXPECT_EQ(GetLastError(), ERR_NO_DOWNLOAD);
    ULONG downloaded = 5, total = 5;
    EXPECT_EQ(stream.GetDownloadAmounts(downloaded, total), 0);

    MyInternetAccess closed;
    std::string local = m_dir.Path("never.bin");
    EXPECT_EQ(stream.OpenFromInternet(&closed, m_server.Url(Body(1)).c_str(), local.data()), 0);
    EXPECT_EQ(GetLastError(), ERR_INTERNET_NOT_OPEN);
    EXPECT_FALSE(std::filesystem::exists(local));

    CFileObj open;
    ASSERT_EQ(open.Create(m_dir.Path("open.bin").c_str()), 1);
    EXPECT_EQ(open.OpenFromInternet(&m_session, m_server.Url(Body(1)).c_str(), local.data()), 0);
    EXPECT_EQ(GetLastError(), ERR_STREAM_ALREADY_OPEN);
}

TEST_F(DownloadTest, AnOverlongUrlStartsNothing) {
    std::string url = m_server.Url("/body?size=10&pad=") + std::string(2048, 'x');
    CFileObj stream;
    std::string local = m_dir.Path("long.bin");
    ASSERT_EQ(stream.OpenFromInternet(&m_session, url.c_str(), local.data()), 1);
    EXPECT_EQ(stream.FileDownloading(), 0);  // ended at once: no worker
    EXPECT_EQ(stream.DownloadWasSuccessful(), 0);
    EXPECT_EQ(m_server.Requests(), 0);

    CInternetDownload download;
    EXPECT_EQ(download.StartDownload(m_session.InternetHandle(), url.data(), &stream), 0);
    EXPECT_EQ(download.MoreToRead(), 0);
    EXPECT_EQ(stream.References(), 1);  // no reference taken

    // The refused download has ended: starting it again starts nothing.
    std::string good = m_server.Url(Body(10));
    EXPECT_EQ(download.StartDownload(m_session.InternetHandle(), good.data(), &stream), 0);
    EXPECT_EQ(stream.References(), 1);
    EXPECT_EQ(m_server.Requests(), 0);
}

TEST_F(DownloadTest, ASecondStartIsRefused) {
    CFileObj stream;
    ASSERT_EQ(stream.Create(m_dir.Path("twice.bin").c_str()), 1);
    std::string url = m_server.Url(Body(10, "&stall=headers"));
    {
        CInternetDownload download;
        ASSERT_EQ(download.StartDownload(m_session.InternetHandle(), url.data(), &stream), 1);
        EXPECT_EQ(stream.References(), 2);
        EXPECT_EQ(download.StartDownload(m_session.InternetHandle(), url.data(), &stream), 0);
        EXPECT_EQ(download.MoreToRead(), 1);  // the first start runs on
        EXPECT_EQ(stream.References(), 2);
        ASSERT_TRUE(m_server.WaitForRequests(1));
        m_server.Release();
    }
    EXPECT_EQ(stream.References(), 1);  // given back by the destructor
}

TEST_F(DownloadTest, AssignmentCopiesNeitherStreamNorHandles) {
    CFileObj stream;
    Start(stream, Body(100));
    Finish(stream);
    CInternetDownload copy;
    CInternetDownload source;
    copy = source;
    EXPECT_EQ(copy.MoreToRead(), 1);
    EXPECT_EQ(copy.FileSize(), 0u);
}

TEST_F(DownloadTest, ANewDownloadReplacesADiscardedOne) {
    CFileObj stream;
    Start(stream, Body(100));
    Finish(stream);
    ASSERT_EQ(stream.CompleteDownload(1), 1);
    Start(stream, Body(200), "second.bin");
    Finish(stream);
    EXPECT_EQ(stream.DownloadWasSuccessful(), 1);
    EXPECT_EQ(stream.CompleteDownload(0), 1);
    EXPECT_EQ(stream.Size(), 200);
}

// The stream's own reference goes back with DeleteRefObject; the download's
// keeps it alive until the stream is destroyed directly.
TEST_F(DownloadTest, TheDownloadKeepsItsStreamAlive) {
    auto* stream = new CFileObj;
    Start(*stream, Body(100));
    CRefObj* holder = stream;
    DeleteRefObject(&holder);
    EXPECT_EQ(holder, stream);  // not destroyed
    Finish(*stream);
    EXPECT_EQ(stream->DownloadWasSuccessful(), 1);
    delete stream;  // destroys the download, whose release must not destroy it again
}

}  // namespace
