// SPDX-License-Identifier: MIT
// The runtime layer beneath the file stream: its read-ahead buffer, the switch
// between reading and writing, seeks inside, at the end of and past what is
// buffered, files that grow behind a reader, failed seeks, and files that the
// layer keeps no record of.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>

#include "platform/fault.h"
#include "platform/file_records.h"
#include "platform/runtime.h"
#include "tests/streams/file_fixture.h"
#include "tests/support/fault_guard.h"

namespace {

namespace rt = quor::rt;
using quor::fault::Site;
using quor::test::FaultGuard;
using quor::test::FileStreamTest;
using quor::test::Pattern;
using quor::test::ReadFile;

// The layer's read-ahead size: the edges that the seeks below aim at. Were it
// another size, the tests would only aim beside the edges, not go wrong.
constexpr int64_t kReadAhead = 32 * 1024;

// A file opened as the layer opens it, or with the runtime's own fopen, made
// unbuffered the same way: the layer keeps no record of such a file.
FILE* OpenFile(const std::string& path, const char* mode, bool recorded) {
    if (recorded) return rt::Open(path.c_str(), mode);
    FILE* file = std::fopen(path.c_str(), mode);
    if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

std::string ReadAt(FILE* file, size_t count) {
    std::string bytes(count, '\0');
    bytes.resize(rt::Read(bytes.data(), count, file));
    return bytes;
}

class ReadAheadModel : public FileStreamTest, public ::testing::WithParamInterface<bool> {};

// Seeks aim at the edges of what a refill after the last seek buffers; reads
// run from a byte to several buffers; writes switch the file from reading to
// writing and back. Every byte read, every position and the file on disk
// after closing agree with the model.
TEST_P(ReadAheadModel, AgreesWithAModel) {
    const bool recorded = GetParam();
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](int64_t n) { return static_cast<int64_t>(random() % static_cast<uint64_t>(n)); };
        std::string model = Pattern(static_cast<size_t>(3 * kReadAhead + 1000 + seed * 37));
        const std::string path = MakeFile(model.size(), "model" + std::to_string(seed) + ".bin");
        FILE* file = OpenFile(path, "r+b", recorded);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(rt::FindRecord(file) != nullptr, recorded);
        int64_t position = 0;
        int64_t anchor = 0;  // where the last seek out of the buffer went: a refill starts there
        const int64_t edges[] = {-1, 0, 1, kReadAhead - 1, kReadAhead, kReadAhead + 1, 2 * kReadAhead, -kReadAhead};
        for (int step = 0; step < 2500; ++step) {
            const auto size = static_cast<int64_t>(model.size());
            const std::string where = std::to_string(seed) + ":" + std::to_string(step);
            const int64_t what = pick(11);
            if (what <= 1) {  // to an edge, from the start or from the current position
                const int64_t target = (pick(2) ? anchor : position) + edges[pick(std::size(edges))] + pick(3) - 1;
                if (target > size + 64) continue;
                const bool relative = pick(2) == 1;
                const int result =
                    rt::Seek(file, relative ? target - position : target, relative ? SEEK_CUR : SEEK_SET);
                ASSERT_EQ(result == 0, target >= 0) << where;
                if (target >= 0) position = anchor = target;
            } else if (what == 2) {  // from the end, leaving the position for the layer to ask
                const int64_t offset = -pick(2 * kReadAhead);
                const int result = rt::Seek(file, offset, SEEK_END);
                ASSERT_EQ(result == 0, size + offset >= 0) << where;
                if (size + offset >= 0) position = anchor = size + offset;
            } else if (what == 3) {  // a failed seek moves nothing
                ASSERT_NE(rt::Seek(file, -1 - pick(100), SEEK_SET), 0) << where;
            } else if (what <= 7) {  // reads of every size, across the buffer's edges
                const int64_t limits[] = {64, 2048, 2 * kReadAhead, 3 * kReadAhead};
                const int64_t count = 1 + pick(limits[what - 4]);
                const std::string got = ReadAt(file, static_cast<size_t>(count));
                const int64_t expected = std::max<int64_t>(0, std::min(count, size - position));
                ASSERT_EQ(static_cast<int64_t>(got.size()), expected) << where;
                ASSERT_TRUE(got == model.substr(static_cast<size_t>(std::min(position, size)), got.size())) << where;
                position += expected;
            } else {  // writes in place, past the end, or after a seek beyond it
                const std::string bytes(static_cast<size_t>(1 + pick(what == 8 ? 64 : 5000)),
                                        static_cast<char>('A' + pick(26)));
                ASSERT_EQ(rt::Write(bytes.data(), bytes.size(), file), bytes.size()) << where;
                if (pick(2)) {
                    ASSERT_TRUE(rt::Flush(file)) << where;
                }
                if (position + static_cast<int64_t>(bytes.size()) > size)
                    model.resize(static_cast<size_t>(position) + bytes.size(), '\0');
                model.replace(static_cast<size_t>(position), bytes.size(), bytes);
                position += static_cast<int64_t>(bytes.size());
            }
            // Asked only now and then: the layer's own idea of the position is under test too.
            if (pick(3) == 0) {
                ASSERT_EQ(rt::Tell(file), position) << where;
            }
        }
        ASSERT_EQ(rt::Close(file), 0);
        ASSERT_TRUE(ReadFile(path) == model) << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReadAheadModel, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& tested) {
    return std::string(tested.param ? "WithRecord" : "WithoutRecord");
});

struct SwitchCase {
    const char* name;
    LONG read;    // bytes read before the write
    LONG seekTo;  // then a seek here, or -1 for none
};

class WriteAfterRead : public FileStreamTest, public ::testing::WithParamInterface<SwitchCase> {};

// The runtime stands at the end of what it read ahead; a write must land at
// the stream's position all the same, and no stale buffered byte may be read
// afterwards.
TEST_P(WriteAfterRead, LandsAtTheStreamPosition) {
    const SwitchCase& c = GetParam();
    const LONG size = static_cast<LONG>(3 * kReadAhead);
    CFileObj stream;
    OpenPattern(stream, static_cast<size_t>(size), 0, 1);
    std::string expected = Pattern(static_cast<size_t>(size));
    ASSERT_EQ(Read(stream, c.read), expected.substr(0, static_cast<size_t>(c.read)));
    if (c.seekTo >= 0) {
        ASSERT_EQ(stream.Seek(c.seekTo, SEEK_SET), 1);
    }
    const LONG at = stream.Tell();
    char bytes[] = {'W', 'X', 'Y', 'Z'};
    ASSERT_EQ(stream.Write(bytes, 4), 4);
    expected.replace(static_cast<size_t>(at), 4, "WXYZ");
    EXPECT_EQ(Read(stream, 8), expected.substr(static_cast<size_t>(at) + 4, 8));
    ASSERT_EQ(stream.Seek(at - 2, SEEK_SET), 1);
    EXPECT_EQ(Read(stream, 8), expected.substr(static_cast<size_t>(at) - 2, 8));
    stream.Close();
    EXPECT_TRUE(ReadFile(m_dir.Path("data.bin")) == expected);
}

INSTANTIATE_TEST_SUITE_P(Table, WriteAfterRead,
                         ::testing::Values(SwitchCase{"AfterASmallRead", 10, -1},
                                           SwitchCase{"AfterAReadLargerThanTheBuffer", LONG(kReadAhead + 10), -1},
                                           SwitchCase{"AfterASeekBackInsideTheBuffer", 100, 50},
                                           SwitchCase{"AfterASeekToTheBufferEnd", 100, LONG(kReadAhead)}),
                         [](const ::testing::TestParamInfo<SwitchCase>& tested) {
                             return std::string(tested.param.name);
                         });

// A reader at the end of a file that another stream then extends (as a
// download does) reads the new bytes after seeking inside what it buffered,
// where no runtime call clears the end-of-file mark for it.
TEST_F(FileStreamTest, FileThatGrowsIsReadAfterASeek) {
    for (const int64_t back : {0, 10}) {
        const std::string path = MakeFile(100, "grows" + std::to_string(back) + ".bin");
        FILE* reader = rt::Open(path.c_str(), "rb");
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(ReadAt(reader, 200), Pattern(100));
        CFileObj writer;
        ASSERT_EQ(writer.Open(path.c_str(), 0, 1), 1);
        ASSERT_EQ(writer.Seek(100, SEEK_SET), 1);
        char grown[50];
        std::fill(std::begin(grown), std::end(grown), 'g');
        ASSERT_EQ(writer.Write(grown, 50), 50);
        ASSERT_EQ(rt::Seek(reader, 100 - back, SEEK_SET), 0);
        EXPECT_EQ(ReadAt(reader, 200), Pattern(100).substr(static_cast<size_t>(100 - back)) + std::string(50, 'g'))
            << back;
        rt::Close(reader);
    }
}

// Every kind of failed seek leaves the position and the buffered bytes: bytes
// changed on disk behind the reader show that nothing was read again.
TEST_F(FileStreamTest, FailedSeekKeepsPositionAndBufferedBytes) {
    const std::string path = MakeFile(70000);
    FILE* reader = rt::Open(path.c_str(), "rb");
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(ReadAt(reader, 100), Pattern(70000).substr(0, 100));
    FILE* other = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(std::fseek(other, 100, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(std::string(100, 'z').data(), 1, 100, other), 100u);
    std::fclose(other);
    const struct {
        int64_t offset;
        int origin;
    } seeks[] = {{-1, SEEK_SET}, {-101, SEEK_CUR}, {-70001, SEEK_END}, {0, 7}};
    for (const auto& seek : seeks) {
        EXPECT_NE(rt::Seek(reader, seek.offset, seek.origin), 0) << seek.offset << "," << seek.origin;
        EXPECT_EQ(rt::Tell(reader), 100) << seek.offset << "," << seek.origin;
    }
    EXPECT_EQ(ReadAt(reader, 100), Pattern(70000).substr(100, 100));
    rt::Close(reader);
}

// The mode given at open decides whether writes go through; a file that the
// layer keeps no record of is refused by the runtime itself.
TEST_F(FileStreamTest, OnlyFilesOpenedForWritingWrite) {
    const struct {
        const char* mode;
        bool writes;
    } cases[] = {{"rb", false}, {"r+b", true}, {"w+b", true}};
    for (const bool recorded : {true, false}) {
        for (const auto& c : cases) {
            const std::string path = MakeFile(10, std::string("mode") + (c.mode[0] == 'w' ? "w" : "r") +
                                                      (c.writes ? "+" : "") + (recorded ? "1" : "0") + ".bin");
            FILE* file = OpenFile(path, c.mode, recorded);
            ASSERT_NE(file, nullptr);
            if (recorded || c.writes) {
                EXPECT_EQ(rt::IsWritable(file), c.writes) << c.mode;
            }
            const size_t written = rt::Write("abcd", 4, file);
            EXPECT_EQ(written, c.writes ? 4u : 0u) << c.mode << recorded;
            rt::Close(file);
            const std::string before = c.mode[0] == 'w' ? "" : Pattern(10);
            EXPECT_EQ(ReadFile(path), c.writes ? "abcd" + before.substr(std::min<size_t>(4, before.size())) : before)
                << c.mode << recorded;
        }
    }
}

// An open that cannot allocate its record fails with ENOMEM and closes the
// file again: the next file opened gets the same descriptor.
TEST_F(FileStreamTest, OpenWithoutMemoryForItsRecordFailsCleanly) {
    FaultGuard guard;
    const std::string path = MakeFile(10);
    FILE* probe = std::fopen(path.c_str(), "rb");
    ASSERT_NE(probe, nullptr);
    const int descriptor = rt::Descriptor(probe);
    std::fclose(probe);
    quor::fault::FailNth(Site::Alloc, 1);
    errno = 0;
    EXPECT_EQ(rt::Open(path.c_str(), "r+b"), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_TRUE(quor::fault::Fired(Site::Alloc));
    probe = std::fopen(path.c_str(), "rb");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(rt::Descriptor(probe), descriptor);
    std::fclose(probe);

    CFileObj stream;
    quor::fault::FailNth(Site::Alloc, 1);
    EXPECT_EQ(stream.Open(path.c_str(), 0, 1), 0);
    EXPECT_EQ(stream.IsOpen(), 0);
    ASSERT_EQ(stream.Open(path.c_str(), 0, 1), 1);
    EXPECT_EQ(Read(stream, 10), Pattern(10));
}

// Without memory for its read-ahead buffer a read goes straight to the
// runtime; the next read tries again.
TEST_F(FileStreamTest, ReadWithoutMemoryForTheBufferReadsThrough) {
    FaultGuard guard;
    CFileObj stream;
    OpenPattern(stream, 70000);
    const std::string pattern = Pattern(70000);
    quor::fault::FailNth(Site::Alloc, 1);
    EXPECT_EQ(Read(stream, 100), pattern.substr(0, 100));
    EXPECT_TRUE(quor::fault::Fired(Site::Alloc));
    EXPECT_EQ(Read(stream, 100), pattern.substr(100, 100));
    ASSERT_EQ(stream.Seek(150, SEEK_SET), 1);
    EXPECT_EQ(Read(stream, 100), pattern.substr(150, 100));
    EXPECT_EQ(stream.Tell(), 250);
}

}  // namespace
