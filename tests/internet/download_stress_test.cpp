// SPDX-License-Identifier: MIT
// Many downloads at once, and streams destroyed while their downloads run:
// nothing may leak, crash, hang or race (these run under ThreadSanitizer too).
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/internet/download_fixture.h"
#include "tests/support/descriptors.h"

namespace {

using quor::test::DownloadTest;
using quor::test::OpenDescriptors;
using quor::test::WaitUntil;

TEST_F(DownloadTest, ThirtyTwoDownloadsAtOnce) {
    const int count = 32;
    const int size = 20000;
    std::vector<std::unique_ptr<CFileObj>> streams;
    for (int i = 0; i < count; ++i) {
        streams.push_back(std::make_unique<CFileObj>());
        Start(*streams.back(), "/body?size=" + std::to_string(size + i), "file" + std::to_string(i));
    }
    for (auto& stream : streams) Finish(*stream);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(streams[i]->DownloadWasSuccessful(), 1);
        EXPECT_EQ(streams[i]->Size(), size + i);
    }
}

TEST_F(DownloadTest, StreamsDestroyedInTheMiddleOfTheirDownloads) {
    const int descriptorsBefore = quor::platform::kPosixLayer ? OpenDescriptors() : -1;
    const int rounds = 10;
    const int perRound = 20;
    for (int round = 0; round < rounds; ++round) {
        std::vector<CFileObj*> streams;
        for (int i = 0; i < perRound; ++i) {
            streams.push_back(new CFileObj);
            Start(*streams.back(), "/body?size=1000000&trickle=4000&every=5", "cut" + std::to_string(i));
        }
        for (CFileObj* stream : streams) {
            ULONG downloaded = 0, total = 0;
            ASSERT_TRUE(
                WaitUntil([&] { return stream->GetDownloadAmounts(downloaded, total) == 1 && downloaded > 0; }));
        }
        // Each stream stops its worker before it goes; several threads at once.
        std::vector<std::thread> destroyers;
        for (CFileObj* stream : streams) destroyers.emplace_back([stream] { delete stream; });
        for (auto& destroyer : destroyers) destroyer.join();
    }
    if (descriptorsBefore >= 0) {
        // The server may still be closing its side of the last connections.
        EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() <= descriptorsBefore; }, 5000))
            << OpenDescriptors() << " descriptors open, " << descriptorsBefore << " before";
    }
}

}  // namespace
