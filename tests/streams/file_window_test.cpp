// SPDX-License-Identifier: MIT
#include "tests/streams/file_fixture.h"

namespace {

using quor::test::FileStreamTest;
using quor::test::Pattern;

// With the third argument of OpenPattern at 100, the window offsets below are expected to come
// back shifted by that base: 10 and 50 are stored as 110 and 150, so DataSize is 150 - 110 = 40.
TEST_F(FileStreamTest, DataOffsetsCountFromTheBase) {
    CFileObj stream;
    OpenPattern(stream, 200, 100);
    SetLastError(77);
    // Equal start and end offsets are rejected, and the last error set just before (77) is
    // expected to stay as it was rather than be overwritten.
    EXPECT_EQ(stream.SetDataOffsets(5, 5), 0);
    EXPECT_EQ(GetLastError(), 77u);
    // A successful call is expected to clear the last error to 0.
    EXPECT_EQ(stream.SetDataOffsets(10, 50), 1);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(stream.GetDataStart(), 110);
    EXPECT_EQ(stream.GetDataEnd(), 150);
    EXPECT_EQ(stream.DataSize(), 40);
    // A freshly set window starts with its virtual start at 0.
    EXPECT_EQ(stream.GetVirtualStart(), 0);
}

TEST_F(FileStreamTest, VirtualStartLiesWithinTheWindow) {
    CFileObj stream;
    OpenPattern(stream, 100);
    // Before any window is set, DataSize reports -1.
    EXPECT_EQ(stream.DataSize(), -1);
    EXPECT_EQ(stream.SetVirtualStart(0), 0);  // no window yet
    ASSERT_EQ(stream.SetDataOffsets(10, 50), 1);
    // The window 10..50 holds 40 bytes, so every virtual start from 0 to 40 inclusive is accepted,
    // and 41 and negative values are not.
    EXPECT_EQ(stream.SetVirtualStart(40), 1);
    EXPECT_EQ(stream.SetVirtualStart(41), 0);
    EXPECT_EQ(stream.SetVirtualStart(-1), 0);
    // The two rejected calls leave the last accepted value, 40, in place.
    EXPECT_EQ(stream.GetVirtualStart(), 40);
    // Setting a new window, even one that still holds 40, resets the virtual start to 0.
    ASSERT_EQ(stream.SetDataOffsets(10, 20), 1);
    EXPECT_EQ(stream.GetVirtualStart(), 0);  // a new window starts at its beginning
}

struct SeekToDataCase {
    LONG offset;
    int result;
    LONG tell;
};

class FileSeekToData : public FileStreamTest, public ::testing::WithParamInterface<SeekToDataCase> {};

TEST_P(FileSeekToData, WrapsAroundTheWindowFromTheVirtualStart) {
    const SeekToDataCase& c = GetParam();
    CFileObj stream;
    OpenPattern(stream, 100);
    ASSERT_EQ(stream.SetDataOffsets(10, 50), 1);
    ASSERT_EQ(stream.SetVirtualStart(30), 1);
    // The position starts at 3, outside the window, so a failed SeekToData can be seen to leave it
    // there.
    ASSERT_EQ(stream.Seek(3, SEEK_SET), 1);
    SetLastError(0);
    EXPECT_EQ(stream.SeekToData(c.offset), c.result);
    EXPECT_EQ(stream.Tell(), c.tell);
    // Only a failed seek sets ERR_STREAM_SEEK; a successful one leaves the cleared code at 0.
    EXPECT_EQ(GetLastError(), c.result ? 0u : ERR_STREAM_SEEK);
}

// Window 10..50 (size 40) with virtual start 30: the target is 10 + (30 + offset) % 40, so 0 gives
// 40, 15 gives 15, 10 gives 10, 9 gives 49, and -30 gives 10. For -50 the sum is -20, the
// remainder stays negative, the seek fails and the position stays at 3.
INSTANTIATE_TEST_SUITE_P(Table, FileSeekToData,
                         ::testing::Values(SeekToDataCase{0, 1, 40}, SeekToDataCase{15, 1, 15},
                                           SeekToDataCase{10, 1, 10}, SeekToDataCase{9, 1, 49},
                                           SeekToDataCase{-30, 1, 10}, SeekToDataCase{-50, 0, 3}));

TEST_F(FileStreamTest, SeekToDataWithABaseAndWithoutAWindow) {
    CFileObj stream;
    // A base of 20 here makes the window 10..30 start at 30 in the file.
    OpenPattern(stream, 100, 20);
    SetLastError(0);
    EXPECT_EQ(stream.SeekToData(0), 0);  // no window: nothing to divide by
    EXPECT_EQ(GetLastError(), ERR_STREAM_SEEK);
    ASSERT_EQ(stream.SetDataOffsets(10, 30), 1);
    // Offset 5 from the window start 30 reaches file byte 35. Tell counts from the base of 20 and
    // reports 15, while the bytes read come from 35.
    EXPECT_EQ(stream.SeekToData(5), 1);
    EXPECT_EQ(stream.Tell(), 15);
    EXPECT_EQ(Read(stream, 2), Pattern(100).substr(35, 2));
}

TEST_F(FileStreamTest, LoopingReadDataOverAnEmptyOrMissingWindowEnds) {
    CFileObj stream;
    OpenPattern(stream, 100);
    // Data mode 1 is the looping mode these tests exercise.
    stream.SetDataMode(1);
    char buffer[16];
    EXPECT_EQ(stream.ReadData(buffer, 16), 0);      // no window
    // The window lies wholly past the 100-byte file, so a looping read there is expected to find
    // nothing to read and stop with 0 instead of retrying.
    ASSERT_EQ(stream.SetDataOffsets(150, 160), 1);  // a window past the file's end
    ASSERT_EQ(stream.Seek(100, SEEK_SET), 1);
    EXPECT_EQ(stream.ReadData(buffer, 16), 0);
    // With start above end the window is negative in size, and a looping read is again expected to
    // give 0.
    ASSERT_EQ(stream.SetDataOffsets(20, 10), 1);  // an inverted window
    EXPECT_EQ(stream.ReadData(buffer, 16), 0);
}

TEST_F(FileStreamTest, LoopingReadFromBeyondTheWindowGoesBackToItsStart) {
    CFileObj stream;
    OpenPattern(stream, 100);
    ASSERT_EQ(stream.SetDataOffsets(10, 20), 1);
    stream.SetDataMode(1);
    // Position 60 is beyond the window 10..20, so the looping read is expected to restart at the
    // window's first byte, 10.
    ASSERT_EQ(stream.Seek(60, SEEK_SET), 1);
    char got[3];
    EXPECT_EQ(stream.ReadData(got, 3), 3);
    EXPECT_EQ(std::string(got, 3), quor::test::Pattern(100).substr(10, 3));
}

}  // namespace
