// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "module/quor.h"
#include "tests/support/files.h"
#include "tests/support/mem_obj_inspector.h"

namespace {

using quor::BlockShape;
using quor::MemObjInspector;
using quor::test::Pattern;

// Returns the stream's blocks as {length, offset} pairs, as the expected values below read.
std::vector<BlockShape> Blocks(const CMemObj& stream) { return MemObjInspector::Blocks(stream); }

// Because ASSERT_EQ in a void helper only returns from the helper, a failed Open stops Fill but
// not the calling test.
void Fill(CMemObj& stream, const std::string& bytes) {
    ASSERT_EQ(stream.Open(reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                          static_cast<ULONG>(bytes.size())),
              1);
}

LONG Write(CMemObj& stream, const std::string& bytes) {
    // Write takes a non-const pointer, hence the const_cast; the tests never expect Write to
    // change the source bytes.
    return stream.Write(const_cast<char*>(bytes.data()), static_cast<LONG>(bytes.size()));
}

std::string ReadAll(CMemObj& stream) {
    stream.Seek(0, SEEK_SET);
    // The 16 spare bytes let a Read that returns more than Size show up as extra bytes.
    std::string bytes(static_cast<size_t>(stream.Size()) + 16, '\0');
    bytes.resize(static_cast<size_t>(stream.Read(bytes.data(), static_cast<LONG>(bytes.size()))));
    return bytes;
}

// Three blocks of 4, 6 and 8 bytes holding Pattern(18).
void ThreeBlocks(CMemObj& stream) {
    // Each Write lands at the current end, so the three calls leave three blocks of 4, 6 and 8
    // bytes.
    ASSERT_EQ(stream.Create(), 1);
    const std::string all = Pattern(18);
    ASSERT_EQ(Write(stream, all.substr(0, 4)), 4);
    ASSERT_EQ(Write(stream, all.substr(4, 6)), 6);
    ASSERT_EQ(Write(stream, all.substr(10, 8)), 8);
}

TEST(MemObj, NewStreamIsEmpty) {
    CMemObj stream;
    EXPECT_EQ(stream.IsOpen(), 0);
    EXPECT_EQ(stream.Type(), 0);
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Tell(), 0);
    // A never-opened stream reports DataSize 0, while an opened stream without an end offset
    // reports -1.
    EXPECT_EQ(stream.DataSize(), 0);
    EXPECT_EQ(stream.GetDataStart(), -1);
    EXPECT_EQ(stream.GetDataEnd(), -1);
    EXPECT_EQ(stream.GetVirtualStart(), 0);
    EXPECT_EQ(stream.References(), 1);
    char buffer[4];
    EXPECT_EQ(stream.Read(buffer, 4), 0);
    // The base Copy taking an argument returns 0 here.
    EXPECT_EQ(stream.Copy(nullptr), 0);  // the base's: copies nothing
}

TEST(MemObj, WriteOnANeverOpenedStreamMakesOneBlock) {
    CMemObj stream;
    // Write works without Create or Open; the stream stays not open but still gains one 10-byte
    // block.
    EXPECT_EQ(Write(stream, Pattern(10)), 10);
    EXPECT_EQ(Blocks(stream), (std::vector<BlockShape>{{10, 0}}));
    EXPECT_EQ(stream.Size(), 10);
    EXPECT_EQ(stream.Tell(), 10);
    EXPECT_EQ(stream.IsOpen(), 0);
}

TEST(MemObj, EachWritePastTheEndAppendsABlockOfExactlyTheBytesLeft) {
    CMemObj stream;
    ThreeBlocks(stream);
    EXPECT_EQ(stream.WriteMode(), 1);
    EXPECT_EQ(stream.Type(), 2);
    // The offsets 0, 4 and 10 are the running totals of the block lengths.
    EXPECT_EQ(Blocks(stream), (std::vector<BlockShape>{{4, 0}, {6, 4}, {8, 10}}));
    EXPECT_EQ(stream.Size(), 18);
    EXPECT_EQ(ReadAll(stream), Pattern(18));
}

TEST(MemObj, WriteOverlappingTheEndOverwritesThenAppends) {
    CMemObj stream;
    Fill(stream, Pattern(100));
    ASSERT_EQ(stream.Seek(90, SEEK_SET), 1);
    const std::string tail(30, 't');
    // Starting at 90, 10 of the 30 bytes overwrite the tail of the 100-byte block, and the
    // remaining 20 go into a new block at offset 100.
    EXPECT_EQ(Write(stream, tail), 30);
    EXPECT_EQ(Blocks(stream), (std::vector<BlockShape>{{100, 0}, {20, 100}}));
    EXPECT_EQ(stream.Tell(), 120);
    EXPECT_EQ(stream.Size(), 120);
    EXPECT_EQ(ReadAll(stream), Pattern(90) + tail);
}

TEST(MemObj, WriteAcrossBlocksReplacesInPlace) {
    CMemObj stream;
    ThreeBlocks(stream);
    ASSERT_EQ(stream.Seek(2, SEEK_SET), 1);
    // Ten bytes from offset 2 span all three blocks: 2 bytes in the first, 6 in the second and 2
    // in the third. No block is added or resized.
    EXPECT_EQ(Write(stream, "ABCDEFGHIJ"), 10);
    EXPECT_EQ(Blocks(stream), (std::vector<BlockShape>{{4, 0}, {6, 4}, {8, 10}}));
    EXPECT_EQ(stream.Tell(), 12);
    EXPECT_EQ(stream.Size(), 18);
    std::string expected = Pattern(18);
    expected.replace(2, 10, "ABCDEFGHIJ");
    EXPECT_EQ(ReadAll(stream), expected);
}

TEST(MemObj, ReadAcrossBlocksInStreamOrder) {
    CMemObj stream;
    ThreeBlocks(stream);
    ASSERT_EQ(stream.Seek(3, SEEK_SET), 1);
    char buffer[12];
    // From 3, twelve bytes end at 15, so the next read gets only the last 3 of the 18. Sizes of 0
    // and -1 give 0.
    EXPECT_EQ(stream.Read(buffer, 12), 12);
    EXPECT_EQ(std::string(buffer, 12), Pattern(18).substr(3, 12));
    EXPECT_EQ(stream.Read(buffer, 12), 3);
    EXPECT_EQ(stream.Read(buffer, 0), 0);
    EXPECT_EQ(stream.Read(buffer, -1), 0);
}

// Every read size, from a block's first byte and from inside it, in one
// block and across blocks of several lengths: each gives the stream's bytes,
// into a buffer of exactly the size asked for; and reading the whole stream in
// pieces of each size gives it back whole.
TEST(MemObj, EveryReadSizeGivesTheStreamsBytes) {
    // The block boundaries fall at 64, 128, 129 and 229 of 262 bytes. The 1-byte block tests a
    // block that is only a single byte.
    const size_t lengths[] = {64, 64, 1, 100, 33};
    size_t total = 0;
    for (size_t length : lengths) total += length;
    const std::string all = Pattern(total);
    CMemObj stream;
    ASSERT_EQ(stream.Create(), 1);
    for (size_t at = 0, i = 0; i < std::size(lengths); at += lengths[i++]) {
        ASSERT_EQ(Write(stream, all.substr(at, lengths[i])), LONG(lengths[i]));
    }
    for (LONG size = 1; size <= 130; ++size) {
        SCOPED_TRACE(size);
        // The starts include block first bytes (0, 64, 128, 129) and bytes inside blocks (3, 63,
        // 200).
        for (LONG start : {0, 3, 63, 64, 128, 129, 200}) {
            std::vector<char> buffer(static_cast<size_t>(size));
            ASSERT_EQ(stream.Seek(start, SEEK_SET), 1);
            const LONG got = stream.Read(buffer.data(), size);
            // substr clamps at the end, so near the end fewer bytes are expected. For example,
            // start 200 with size 130 expects 62.
            EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(got)),
                      all.substr(static_cast<size_t>(start), static_cast<size_t>(size)))
                << "from " << start;
        }
        ASSERT_EQ(stream.Seek(0, SEEK_SET), 1);
        std::string pieces;
        std::vector<char> buffer(static_cast<size_t>(size));
        // Reads until Read returns 0. The pieces must add up to the whole stream with no byte
        // repeated or skipped.
        for (LONG got; (got = stream.Read(buffer.data(), size)) > 0;) pieces.append(buffer.data(), size_t(got));
        EXPECT_EQ(pieces, all);
    }
}

struct SeekCase {
    LONG offset;
    int whence;
    int result;
    LONG tell;
};

TEST(MemObj, SeekKeepsAnOutOfRangePosition) {
    CMemObj stream;
    Fill(stream, Pattern(100));
    // The cases run in order on one stream. A failed seek still stores its target, so -1 and 101
    // remain readable through Tell. An unknown whence (7) keeps the position and reports whether
    // it is in range: 1 at 40 and 0 at -1. Offset 0x7FFFFFFF from the end would pass LONG's
    // maximum, and the position is expected to be held at 0x7FFFFFFF.
    for (const SeekCase c : {SeekCase{-1, SEEK_SET, 0, -1},
                             {0, SEEK_END, 1, 100},
                             {1, SEEK_END, 0, 101},
                             {50, SEEK_SET, 1, 50},
                             {-10, SEEK_CUR, 1, 40},
                             {7, 7, 1, 40},
                             {-41, SEEK_CUR, 0, -1},
                             {7, 7, 0, -1},
                             {0x7FFFFFFF, SEEK_END, 0, 0x7FFFFFFF}}) {
        EXPECT_EQ(stream.Seek(c.offset, c.whence), c.result) << c.offset << "," << c.whence;
        EXPECT_EQ(stream.Tell(), c.tell) << c.offset << "," << c.whence;
    }
    char buffer[4];
    // Reading at the out-of-range position is expected to give 0 bytes.
    EXPECT_EQ(stream.Read(buffer, 4), 0);
}

TEST(MemObj, WriteOutsideTheContentStoresNothing) {
    CMemObj stream;
    Fill(stream, Pattern(10));
    char bytes[4] = {'x', 'x', 'x', 'x'};
    stream.Seek(20, SEEK_SET);
    // Positions past the end (20) and before the start (-3) store nothing and add no block.
    EXPECT_EQ(stream.Write(bytes, 4), 0);
    stream.Seek(-3, SEEK_SET);
    EXPECT_EQ(stream.Write(bytes, 4), 0);
    EXPECT_EQ(Blocks(stream), (std::vector<BlockShape>{{10, 0}}));
    EXPECT_EQ(stream.Size(), 10);
    stream.Seek(10, SEEK_SET);  // right at the end appends
    EXPECT_EQ(stream.Write(bytes, 4), 4);
    EXPECT_EQ(stream.Size(), 14);
}

struct OffsetsCase {
    ULONG start, end;
    int result;
    LONG dataStart, dataEnd;
};

TEST(MemObj, DataOffsetsAreCheckedAgainstTheSize) {
    // Equal offsets (10, 10) store neither offset. Otherwise each offset is stored on its own when
    // in range: start below the size of 100, and end from 1 to 100. The call returns 1 only when
    // both are stored. So 100..50 keeps the old start 0 but takes end 50, and inverted 50..20 is
    // accepted.
    for (const OffsetsCase c : {OffsetsCase{10, 10, 0, 0, -1},
                                {0, 100, 1, 0, 100},
                                {100, 50, 0, 0, 50},
                                {10, 101, 0, 10, -1},
                                {10, 0, 0, 10, -1},
                                {50, 20, 1, 50, 20}}) {
        CMemObj stream;
        Fill(stream, Pattern(100));
        ASSERT_EQ(stream.SetVirtualStart(0), 1);  // DataSize -1: every value >= 0 passes
        ASSERT_EQ(stream.SetVirtualStart(5), 1);
        EXPECT_EQ(stream.SetDataOffsets(c.start, c.end), c.result) << c.start << ".." << c.end;
        EXPECT_EQ(stream.GetDataStart(), c.dataStart) << c.start << ".." << c.end;
        EXPECT_EQ(stream.GetDataEnd(), c.dataEnd) << c.start << ".." << c.end;
        // Every call, even a rejected one, resets the virtual start set above to 0.
        EXPECT_EQ(stream.GetVirtualStart(), 0) << c.start << ".." << c.end;
    }
    CMemObj inverted;
    Fill(inverted, Pattern(100));
    ASSERT_EQ(inverted.SetDataOffsets(50, 20), 1);
    // DataSize is end minus start, so the inverted window gives 20 - 50 = -30.
    EXPECT_EQ(inverted.DataSize(), -30);
}

TEST(MemObj, OpenSetsTheDataStartOnly) {
    CMemObj stream;
    Fill(stream, Pattern(100));
    EXPECT_EQ(stream.IsOpen(), 1);
    EXPECT_EQ(stream.Type(), 2);
    EXPECT_EQ(stream.GetDataStart(), 0);
    EXPECT_EQ(stream.GetDataEnd(), -1);
    // Open sets the data start to 0 but no end, so DataSize is -1.
    EXPECT_EQ(stream.DataSize(), -1);
    char buffer[8];
    EXPECT_EQ(stream.ReadData(buffer, 8), 0);  // bounded, no window yet
    // WriteData fails with -1 when there is no window, while a plain Write still stores all 8
    // bytes.
    EXPECT_EQ(stream.WriteData(buffer, 8, 1), -1);
    EXPECT_EQ(stream.Write(buffer, 8), 8);
}

TEST(MemObj, LoopingReadFromBeyondTheWindowGivesNothing) {
    CMemObj stream;
    Fill(stream, Pattern(100));
    ASSERT_EQ(stream.SetDataOffsets(10, 20), 1);
    stream.SetDataMode(1);
    ASSERT_EQ(stream.Seek(25, SEEK_SET), 1);
    char buffer[8];
    // Unlike the file stream, a looping memory read from beyond the window returns 0 and leaves
    // the position at 25.
    EXPECT_EQ(stream.ReadData(buffer, 8), 0);
    EXPECT_EQ(stream.Tell(), 25);
}

TEST(MemObj, SeekToDataBeforeTheStartKeepsThePosition) {
    CMemObj stream;
    Fill(stream, Pattern(100));
    ASSERT_EQ(stream.SetDataOffsets(10, 50), 1);
    ASSERT_EQ(stream.SetVirtualStart(30), 1);
    SetLastError(5);
    EXPECT_EQ(stream.SeekToData(-50), 0);  // aims at -10
    // The target is 10 + (30 - 50) = -10. The memory stream keeps that position and fails, while
    // the file stream keeps its old position.
    EXPECT_EQ(stream.Tell(), -10);
    EXPECT_EQ(GetLastError(), 5u);  // the memory stream sets no code
    CMemObj empty;
    EXPECT_EQ(empty.SeekToData(0), 0);  // no window: nothing to divide by
    EXPECT_EQ(GetLastError(), 5u);
}

TEST(MemObj, CopyGathersTheBytesIntoOneBlock) {
    CMemObj stream;
    ThreeBlocks(stream);
    ASSERT_EQ(stream.Seek(7, SEEK_SET), 1);
    ASSERT_EQ(stream.SetDataOffsets(2, 12), 1);
    ASSERT_EQ(stream.SetVirtualStart(3), 1);
    stream.SetDataMode(1);
    std::strcpy(MemObjInspector::MutableName(stream), "voice");
    // Raising the count to 2 shows that the copy starts at 1 regardless.
    stream.AddReference();
    CRefObj* copy = stream.Copy();
    ASSERT_NE(copy, nullptr);
    auto* memory = static_cast<CMemObj*>(copy);
    // The three source blocks are gathered into one 18-byte block.
    EXPECT_EQ(Blocks(*memory), (std::vector<BlockShape>{{18, 0}}));
    // The copy starts at position 0, keeps the window and virtual start, and resets both modes to
    // 0.
    EXPECT_EQ(copy->Tell(), 0);
    EXPECT_EQ(copy->Size(), 18);
    EXPECT_EQ(copy->Type(), 2);
    EXPECT_EQ(copy->GetDataStart(), 2);
    EXPECT_EQ(copy->GetDataEnd(), 12);
    EXPECT_EQ(copy->GetVirtualStart(), 3);
    EXPECT_EQ(copy->WriteMode(), 0);
    EXPECT_EQ(copy->DataMode(), 0);
    EXPECT_EQ(copy->References(), 1);
    EXPECT_STREQ(MemObjInspector::Name(*memory), "voice");
    EXPECT_EQ(ReadAll(*memory), Pattern(18));
    DeleteRefObject(&copy);

    CMemObj empty;
    // Copying a stream with no blocks gives no blocks, size 0 and type 0.
    CMemObj emptyCopy(empty);
    EXPECT_TRUE(Blocks(emptyCopy).empty());
    EXPECT_EQ(emptyCopy.Size(), 0);
    EXPECT_EQ(emptyCopy.Type(), 0);
}

TEST(MemObj, CloseFreesTheBlocksAndKeepsTheFields) {
    CMemObj stream;
    Fill(stream, Pattern(100));
    ASSERT_EQ(stream.Seek(40, SEEK_SET), 1);
    stream.Close();
    EXPECT_TRUE(Blocks(stream).empty());
    // Close frees the blocks but keeps the open flag, position and size. Reads then find no bytes.
    EXPECT_EQ(stream.IsOpen(), 1);
    EXPECT_EQ(stream.Tell(), 40);
    EXPECT_EQ(stream.Size(), 100);
    char buffer[8];
    EXPECT_EQ(stream.Read(buffer, 8), 0);
    // Nothing is written where no block holds the position...
    EXPECT_EQ(stream.Write(buffer, 8), 0);
    // ...and bytes written from offset 0 land in a block that covers offset 0.
    ASSERT_EQ(stream.Seek(0, SEEK_SET), 1);
    EXPECT_EQ(Write(stream, "fresh"), 5);
    EXPECT_EQ(Blocks(stream), (std::vector<BlockShape>{{5, 0}}));
    ASSERT_EQ(stream.Seek(0, SEEK_SET), 1);
    // Only the 5 bytes in the new block are returned, although the 8 bytes asked for lie within
    // the recorded size.
    EXPECT_EQ(stream.Read(buffer, 8), 5);
    EXPECT_EQ(std::string(buffer, 5), "fresh");
    // A copy of a closed stream holds no undefined bytes.
    stream.Close();
    CRefObj* copy = stream.Copy();
    ASSERT_NE(copy, nullptr);
    // Copying a closed stream gives a stream whose read returns 0 bytes.
    EXPECT_EQ(copy->Read(buffer, 8), 0);
    DeleteRefObject(&copy);
}

TEST(MemObj, OpenReplacesEarlierBlocks) {
    CMemObj stream;
    ThreeBlocks(stream);
    Fill(stream, "new content");
    EXPECT_EQ(Blocks(stream), (std::vector<BlockShape>{{11, 0}}));
    EXPECT_EQ(stream.Size(), 11);
    EXPECT_EQ(ReadAll(stream), "new content");
    unsigned char byte = 1;
    // A zero length or a null source makes Open fail and leaves the earlier 11 bytes.
    EXPECT_EQ(stream.Open(&byte, 0), 0);  // an empty block is no content
    EXPECT_EQ(stream.Open(nullptr, 4), 0);
    EXPECT_EQ(ReadAll(stream), "new content");
}

TEST(MemObj, AssignmentDuplicatesTheBytes) {
    CMemObj source;
    ThreeBlocks(source);
    source.SetDataMode(1);
    source.AddReference();
    ASSERT_EQ(source.Seek(5, SEEK_SET), 1);
    CMemObj target;
    Fill(target, Pattern(50));
    // Unlike Copy, assignment keeps the source's reference count (2), both modes and the position
    // 5, while gathering the bytes into one block.
    target = source;
    EXPECT_EQ(Blocks(target), (std::vector<BlockShape>{{18, 0}}));
    EXPECT_EQ(target.References(), 2);
    EXPECT_EQ(target.DataMode(), 1);
    EXPECT_EQ(target.WriteMode(), 1);
    EXPECT_EQ(target.Tell(), 5);
    EXPECT_EQ(target.Size(), 18);
    EXPECT_EQ(target.Type(), 2);
    // The two streams share nothing: writing one leaves the other.
    ASSERT_EQ(target.Seek(0, SEEK_SET), 1);
    EXPECT_EQ(Write(target, "ZZ"), 2);
    EXPECT_EQ(ReadAll(source), Pattern(18));
    CMemObj& itself = target;  // self-assignment, through a reference
    // Self-assignment must keep the stream's own bytes, including the "ZZ" just written.
    target = itself;
    EXPECT_EQ(ReadAll(target).substr(0, 2), "ZZ");
}

}  // namespace
