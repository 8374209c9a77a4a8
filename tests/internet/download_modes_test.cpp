// SPDX-License-Identifier: MIT
// What a download offers beyond the paced transfer: the reason of every
// failure, full speed, continuing a partial file, and stopping at once in every
// state of the worker.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "tests/internet/download_fixture.h"
#include "tests/support/closed_port.h"
#include "tests/support/environment.h"
#include "tests/support/fault_guard.h"
#include "tests/support/files.h"

namespace {

using quor::test::DownloadTest;
using quor::test::IsBody;
using quor::test::ReadFile;
using quor::test::WaitUntil;

std::string Body(uint64_t size, const std::string& options = "") {
    return "/body?size=" + std::to_string(size) + options;
}

// The first `count` bytes of every body, as a file's contents.
std::string BodyBytes(uint64_t from, uint64_t count) {
    std::string bytes(count, '\0');
    for (uint64_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(quor::test::BodyByte(from + i));
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    CFileObj file;
    ASSERT_EQ(file.Create(path.c_str()), 1);
    ASSERT_EQ(file.Write(const_cast<char*>(bytes.data()), LONG(bytes.size())), LONG(bytes.size()));
}

std::string Describe(const TDownloadFailure& failure) {
    char text[256];
    DescribeDownloadFailure(failure, text, sizeof text);
    return text;
}

class DownloadModesTest : public DownloadTest {
protected:
    // Downloads `url` into `local` with `flags` until it ends by itself, and
    // returns why it ended.
    TDownloadFailure Run(const std::string& url, const std::string& local, DWORD flags = dlPaced) {
        CFileObj stream;
        TDownloadFailure failure{};
        failure.kind = 0xFFFF;
        EXPECT_EQ(stream.OpenFromInternet(&m_session, url.c_str(), const_cast<char*>(local.c_str()), flags), 1);
        EXPECT_TRUE(WaitUntil([&] { return stream.FileDownloading() == 0; }, 60000)) << "the download never ended";
        EXPECT_EQ(stream.GetDownloadFailure(failure), 1);
        EXPECT_EQ(stream.DownloadWasSuccessful(), failure.kind == dfNone ? 1 : 0);
        stream.CompleteDownload(0);
        return failure;
    }
};

// Every way a download can fail keeps its reason, and the written flags stay
// as they were: the download ended, not whole.
TEST_F(DownloadModesTest, EveryFailureSaysWhy) {
    struct Case {
        const char* name;
        std::string url;
        DWORD kind;
        DWORD status;
        const char* words;
        const char* notUnderWine = nullptr;  // why Wine's client cannot show this one
    };
    const std::string refused = "http://127.0.0.1:" + std::to_string(quor::test::ClosedLoopbackPort()) + "/x";
    const std::vector<Case> cases = {
        {"not found", m_server.Url(Body(100, "&status=404")), dfHttpStatus, 404, "the server answered 404 Not Found"},
        {"server error", m_server.Url(Body(100, "&status=500")), dfHttpStatus, 500,
         "the server answered 500 Internal Server Error"},
        {"refused", refused, dfCannotConnect, 0, "could not be reached"},
        {"no such name", "http://quor-test.invalid/x", dfNameNotResolved, 0, "name does not resolve"},
        {"cut short", m_server.Url(Body(50000, "&close=20000")), dfShortBody, 200,
         "the body ended after 20000 of 50000 bytes"},
        {"chunks broken off", m_server.Url(Body(50000, "&chunked=1&close=20000")), dfConnectionBroken, 200,
         "the connection broke after", "Wine's client ends a chunked body cut short as if it were whole"},
        {"redirect loop", m_server.Url("/loop?n=0"), dfTooManyRedirects, 0, "more than 20 times",
         "Wine's client follows a redirect loop without end, even once its request is closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.notUnderWine != nullptr && quor::test::RunningUnderWine()) {
            std::printf("skipped under Wine: %s: %s\n", c.name, c.notUnderWine);
            continue;
        }
        const TDownloadFailure failure = Run(c.url, m_dir.Path(std::string(c.name) + ".bin"));
        EXPECT_EQ(failure.kind, c.kind) << Describe(failure);
        if (c.status != 0) {
            EXPECT_EQ(failure.httpStatus, c.status);
        }
        EXPECT_NE(Describe(failure).find(c.words), std::string::npos) << Describe(failure);
        if (c.kind != dfShortBody && c.kind != dfConnectionBroken) {
            EXPECT_NE(failure.error, 0u);
        }
    }
}

TEST_F(DownloadModesTest, AWholeFileAndAStoppedOneSayWhatArrived) {
    TDownloadFailure whole = Run(m_server.Url(Body(3000)), m_dir.Path("whole.bin"));
    EXPECT_EQ(whole.kind, dfNone);
    EXPECT_EQ(whole.received, 3000u);
    EXPECT_EQ(whole.announced, 3000u);
    EXPECT_EQ(whole.httpStatus, 200u);

    CFileObj stream;
    TDownloadFailure failure{};
    // A slow body, so that every client's blocked read returns soon after the stop.
    Start(stream, Body(100000, "&trickle=100&every=20"), "stopped.bin");
    EXPECT_EQ(stream.GetDownloadFailure(failure), 0) << "no reason while it runs";
    ASSERT_TRUE(WaitUntil([&] {
        ULONG got = 0, total = 0;
        return stream.GetDownloadAmounts(got, total) == 1 && got >= 1000;
    }));
    EXPECT_EQ(stream.CompleteDownload(0), 1);
    ASSERT_EQ(stream.GetDownloadFailure(failure), 1);
    EXPECT_EQ(failure.kind, dfStopped);
    EXPECT_EQ(failure.received, ULONG(stream.Size()));
    EXPECT_GE(failure.received, 1000u);
    EXPECT_EQ(failure.announced, 100000u);

    CFileObj none;
    SetLastError(0);
    EXPECT_EQ(none.GetDownloadFailure(failure), 0);
    EXPECT_EQ(GetLastError(), ERR_NO_DOWNLOAD);
}

// A local file that refuses the data ends the download with the file system's
// reason; what was written stays.
TEST_F(DownloadModesTest, AFullDiskIsAFailedWrite) {
    quor::test::FaultGuard guard;
    quor::fault::FailNth(quor::fault::Site::FileWrite, 2);
    const TDownloadFailure failure = Run(m_server.Url(Body(600000)), m_dir.Path("full.bin"));
    EXPECT_EQ(failure.kind, dfWriteFailed);
    EXPECT_EQ(failure.error, DWORD(ERROR_DISK_FULL));
    EXPECT_NE(Describe(failure).find("the disk is full"), std::string::npos) << Describe(failure);
}

// At full speed the passes follow one another and still deliver the exact
// file; how fast that is, is the benchmark's to measure (bench/get_vs_curl.py).
TEST_F(DownloadModesTest, FullSpeedDeliversTheExactFile) {
    const ULONG size = 3000000;
    const std::string local = m_dir.Path("fast.bin");
    const TDownloadFailure failure = Run(m_server.Url(Body(size)), local, dlFullSpeed);
    EXPECT_EQ(failure.kind, dfNone) << Describe(failure);
    EXPECT_EQ(failure.received, size);
    EXPECT_TRUE(ReadFile(local) == BodyBytes(0, size)) << "the file differs";
}

// Continuing a partial file: the rest is asked for and appended, whatever the
// point where the first download was cut; a server that sends the whole file
// instead starts it over; a file that is whole already stays as it is.
TEST_F(DownloadModesTest, AContinuedDownloadGivesTheExactFile) {
    const uint64_t size = 300000;
    std::mt19937 random(20261213);
    std::vector<uint64_t> cuts = {1, size - 1};
    for (int i = 0; i < 4; ++i) cuts.push_back(std::uniform_int_distribution<uint64_t>(1, size - 1)(random));
    for (const uint64_t cut : cuts) {
        SCOPED_TRACE(cut);
        const std::string local = m_dir.Path("cut" + std::to_string(cut) + ".bin");
        // The first download breaks off at `cut`; what came is kept.
        TDownloadFailure first = Run(m_server.Url(Body(size, "&close=" + std::to_string(cut))), local);
        ASSERT_EQ(first.kind, dfShortBody);
        ASSERT_EQ(std::filesystem::file_size(local), cut);
        TDownloadFailure rest = Run(m_server.Url(Body(size, "&ranges=1")), local, dlContinue | dlFullSpeed);
        EXPECT_EQ(rest.kind, dfNone) << Describe(rest);
        EXPECT_EQ(rest.httpStatus, 206u);
        EXPECT_EQ(rest.announced, size);
        EXPECT_TRUE(ReadFile(local) == BodyBytes(0, size)) << "the file differs";
    }
    struct Case {
        const char* name;
        uint64_t had;         // bytes in the local file before
        std::string options;  // the server's answer
        DWORD kind;
        DWORD status;
    };
    const std::vector<Case> cases = {
        {"whole already", size, "&ranges=1", dfNone, 416},
        {"no ranges: over again", 1000, "", dfNone, 200},
        {"no local file", 0, "&ranges=1", dfNone, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string local = m_dir.Path(std::string(c.name) + ".bin");
        if (c.had > 0) WriteFile(local, BodyBytes(0, c.had));
        const TDownloadFailure failure = Run(m_server.Url(Body(size, c.options)), local, dlContinue);
        EXPECT_EQ(failure.kind, c.kind) << Describe(failure);
        EXPECT_EQ(failure.httpStatus, c.status);
        EXPECT_TRUE(ReadFile(local) == BodyBytes(0, size)) << "the file differs";
    }
}

// An answer that does not continue the file fails and leaves the file exactly
// as it was.
TEST_F(DownloadModesTest, AnAnswerThatDoesNotContinueLeavesTheFileUntouched) {
    const uint64_t size = 5000;
    struct Case {
        const char* name;
        std::string had;
        std::string options;
        DWORD kind;
    };
    const std::vector<Case> cases = {
        {"range starts elsewhere", BodyBytes(0, 1000), "&ranges=2", dfRangeRefused},
        {"local file longer than the server's", BodyBytes(0, 6000), "&ranges=1", dfRangeRefused},
        {"not found", BodyBytes(0, 1000), "&ranges=1&status=404", dfHttpStatus},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string local = m_dir.Path(std::string(c.name) + ".bin");
        WriteFile(local, c.had);
        const TDownloadFailure failure = Run(m_server.Url(Body(size, c.options)), local, dlContinue);
        EXPECT_EQ(failure.kind, c.kind) << Describe(failure);
        EXPECT_TRUE(ReadFile(local) == c.had) << "the file changed";
    }
}

// The request is closed under a worker blocked while the server holds its
// answer: stopping returns at once, in every state, and nothing is written
// after the stop.
TEST_F(DownloadModesTest, StoppingIsPromptWhileTheServerHoldsTheHeaders) {
    if (quor::test::RunningUnderWine()) {
        GTEST_SKIP() << "Wine's client does not end a blocking open when its request is closed on another thread";
    }
    auto* stream = new CFileObj;
    Start(*stream, Body(1000, "&stall=headers"), "held.bin");
    ASSERT_TRUE(m_server.WaitForRequests(1));
    const DWORD started = GetTickCount();
    EXPECT_EQ(stream->CompleteDownload(0), 1);
    EXPECT_LT(GetTickCount() - started, 5000u) << "stopping waited for the blocked open";
    TDownloadFailure failure{};
    ASSERT_EQ(stream->GetDownloadFailure(failure), 1);
    EXPECT_EQ(failure.kind, dfStopped);
    EXPECT_EQ(stream->Size(), 0);
    delete stream;
    m_server.Release();
}

// The bounds at their exact edges: 20 redirects are followed and the 21st is
// refused; a URL of 2047 bytes is opened and one of 2048 is not.
TEST_F(DownloadModesTest, BoundsHoldAtTheirExactEdges) {
    const TDownloadFailure twenty = Run(m_server.Url("/loop?n=0&end=20"), m_dir.Path("twenty.bin"));
    EXPECT_EQ(twenty.kind, dfNone) << Describe(twenty);
    EXPECT_EQ(twenty.received, 100u);
    const TDownloadFailure more = Run(m_server.Url("/loop?n=0&end=21"), m_dir.Path("more.bin"));
    EXPECT_EQ(more.kind, dfTooManyRedirects) << Describe(more);

    for (const size_t length : {size_t(2047), size_t(2048)}) {
        SCOPED_TRACE(length);
        std::string url = m_server.Url("/body?size=10&length=1&pad=");
        url += std::string(length - url.size(), 'x');
        const int before = m_server.Requests();
        const TDownloadFailure failure = Run(url, m_dir.Path("edge" + std::to_string(length) + ".bin"));
        if (length < 2048) {
            EXPECT_TRUE(m_server.WaitForRequests(before + 1)) << "a URL of 2047 bytes was not opened";
            EXPECT_EQ(failure.httpStatus, 400u);  // the test server refuses the padding, but it was asked
        } else {
            EXPECT_EQ(m_server.Requests(), before);
            EXPECT_EQ(failure.kind, dfOther);
            EXPECT_EQ(failure.error, DWORD(ERROR_INTERNET_INVALID_URL));
        }
    }
}

// Progress is published by the worker: a host polling it while the server
// stalls mid-body gets its answer at once, not after the network call.
TEST_F(DownloadModesTest, ProgressNeverWaitsForAStalledRead) {
    CFileObj stream;
    Start(stream, Body(100000, "&stall=1000"), "progress.bin");
    ULONG got = 0, total = 0;
    ASSERT_TRUE(WaitUntil([&] { return stream.GetDownloadAmounts(got, total) == 1 && got >= 1000; }));
    Sleep(1200);  // two passes' time: the worker is now blocked waiting for the rest
    const DWORD started = GetTickCount();
    for (int i = 0; i < 10; ++i) ASSERT_EQ(stream.GetDownloadAmounts(got, total), 1);
    EXPECT_LT(GetTickCount() - started, 5000u) << "progress waited for the blocked read";
    EXPECT_EQ(got, 1000u);
    EXPECT_EQ(total, 100000u);
    m_server.Release();
    Finish(stream);
    EXPECT_EQ(stream.DownloadWasSuccessful(), 1);
}

TEST(DownloadFailureText, IsCutToTheBufferAndCountsTheWhole) {
    TDownloadFailure failure{};
    failure.kind = dfShortBody;
    failure.received = 100;
    failure.announced = 2000;
    char text[64];
    const DWORD length = DescribeDownloadFailure(failure, text, sizeof text);
    EXPECT_STREQ(text, "the body ended after 100 of 2000 bytes");
    EXPECT_EQ(length, std::string(text).size());
    char small[10];
    EXPECT_EQ(DescribeDownloadFailure(failure, small, sizeof small), length);
    EXPECT_STREQ(small, "the body ");
    EXPECT_EQ(DescribeDownloadFailure(failure, nullptr, 0), length);
    failure.kind = 0xFFFF;
    failure.error = 12345;
    EXPECT_EQ(Describe(failure), "the download failed (error 12345)");
}

}  // namespace
