// SPDX-License-Identifier: MIT
#include <map>

#include "tests/riff/riff_fixture.h"

namespace {

using namespace quor::test;

class RiffWrite : public RiffTest {
protected:
    // A new writable stream with no content.
    CRefObj* Empty() { return Stream("", true); }
};

TEST_P(RiffWrite, WaveWithAStreamedDataChunkByteForByte) {
    CRIFF riff;
    CRefObj* stream = Empty();
    // A sentinel error value, so the check below shows that a successful Create resets the last
    // error to 0.
    SetLastError(kUntouched);
    ASSERT_EQ(riff.Create(stream, Code("WAVE")), 1);
    EXPECT_EQ(GetLastError(), 0u);
    // Create leaves the stream just after the 12-byte header, and the size field counts only the
    // form type (4).
    EXPECT_EQ(stream->Tell(), 12);
    EXPECT_EQ(ContentOf(*stream), "RIFF" + Word(4) + "WAVE");

    std::string fmt(16, '\0');
    for (size_t i = 0; i < fmt.size(); ++i) fmt[i] = static_cast<char>(i + 1);
    ASSERT_EQ(riff.WriteSubChunk(Code("fmt "), fmt.data(), 16), 1);
    // WriteSubChunk leaves the stream at offset 8, the master size field, which now holds 4 + 8 +
    // 16 = 28.
    EXPECT_EQ(stream->Tell(), 8);
    EXPECT_EQ(riff.GetMasterChunk()->size, 28);

    ASSERT_EQ(riff.StartWriteStream(Code("data")), 1);
    // StartWriteStream writes the 8-byte "data" header at 36 and leaves the stream at 44. The
    // master size is not updated until EndWriteStream.
    EXPECT_EQ(stream->Tell(), 44);
    EXPECT_EQ(riff.GetMasterChunk()->size, 28);
    std::string samples(100, '\0');
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>(200 - i);
    EXPECT_EQ(riff.WriteStreamData(samples.data(), 60), 60);
    EXPECT_EQ(riff.WriteStreamData(samples.data() + 60, 40), 40);
    EXPECT_EQ(riff.CurrentStreamDataCount(), 100);
    // 44 + 60 + 40 = 144: the data goes straight after the header.
    EXPECT_EQ(stream->Tell(), 144);
    ASSERT_EQ(riff.EndWriteStream(), 1);
    EXPECT_EQ(riff.CurrentStreamDataCount(), 0);
    EXPECT_EQ(stream->Tell(), 8);
    // 28 + 8 + 100 = 136. EndWriteStream resets the count to 0 and returns to the size field at 8.
    EXPECT_EQ(riff.GetMasterChunk()->size, 136);
    EXPECT_EQ(ContentOf(*stream), "RIFF" + Word(136) + "WAVE" + Chunk("fmt ", fmt) + Chunk("data", samples));
}

TEST_P(RiffWrite, ListFilledThroughDescendByteForByte) {
    CRIFF riff;
    CRefObj* stream = Empty();
    ASSERT_EQ(riff.Create(stream, Code("FORM")), 1);
    // The list header goes at 12 with size 4 (only its type), and the master grows by 12 to 16.
    ASSERT_EQ(riff.WriteListChunkHeader(Code("LTYP")), 1);
    EXPECT_EQ(stream->Tell(), 8);
    EXPECT_SUB(riff, "LIST", 4);
    EXPECT_EQ(riff.GetMasterChunk()->size, 16);
    ASSERT_EQ(riff.Descend(), 1);
    EXPECT_EQ(riff.LevelsDown(), 1);
    // Descend moves the stream past the 12-byte list header (12 + 12 = 24), and the master chunk
    // becomes the list.
    EXPECT_EQ(stream->Tell(), 24);
    EXPECT_EQ(ToString(riff.GetMasterChunk()->formType), "LTYP");
    // The current sub-chunk is still the list's own header.
    EXPECT_SUB(riff, "LIST", 4);
    const std::string data(56, 'x');
    ASSERT_EQ(riff.WriteSubChunk(Code("XXXX"), const_cast<char*>(data.data()), 56), 1);
    EXPECT_EQ(stream->Tell(), 8);
    // The list's size is 4 for its type + 8 + 56 = 68.
    EXPECT_EQ(riff.GetMasterChunk()->size, 68);
    ASSERT_EQ(riff.Ascend(), 1);
    EXPECT_EQ(riff.LevelsDown(), 0);
    EXPECT_SUB(riff, "LIST", 68);
    // After Ascend, the outer master counts 4 + 8 + 68 = 80, and the stream holds 80 + 8 = 88
    // bytes.
    EXPECT_EQ(riff.GetMasterChunk()->size, 80);
    EXPECT_EQ(ContentOf(*stream), Riff("FORM", {List("LTYP", {Chunk("XXXX", data)})}));
    EXPECT_EQ(stream->Size(), 88);
}

TEST_P(RiffWrite, CreateNeedsAWritableStream) {
    CRIFF riff;
    // A read-only stream that already holds a valid RIFF.
    CRefObj* readOnly = Stream(Riff("WAVE", {Chunk("data", "1")}), false);
    SetLastError(0);
    EXPECT_EQ(riff.Create(readOnly, Code("WAVE")), 0);
    EXPECT_EQ(GetLastError(), ERR_STREAM_NOT_READY);
    // A refused Create keeps no pointer to the stream and holds no reference to it, so the count
    // stays at the caller's 1.
    EXPECT_EQ(riff.GetRefObj(), nullptr);
    EXPECT_EQ(readOnly->References(), 1);
    EXPECT_EQ(riff.Create(nullptr, Code("WAVE")), 0);
}

TEST_P(RiffWrite, AHeaderAloneIsNoReadableRiff) {
    CRefObj* stream = Empty();
    {
        CRIFF writer;
        // The writer is destroyed with only the header written.
        ASSERT_EQ(writer.Create(stream, Code("WAVE")), 1);
    }
    EXPECT_EQ(ContentOf(*stream), "RIFF" + Word(4) + "WAVE");
    ASSERT_EQ(stream->Seek(0, SEEK_SET), 1);
    CRIFF reader;
    SetLastError(0);
    // After the form type there is no chunk header to read, so Open fails with
    // ERR_RIFF_CHUNK_READ.
    EXPECT_EQ(reader.Open(stream, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERR_RIFF_CHUNK_READ);
}

TEST_P(RiffWrite, OddLengthsGetNoPadByte) {
    CRIFF riff;
    CRefObj* stream = Empty();
    ASSERT_EQ(riff.Create(stream, Code("ODDS")), 1);
    ASSERT_EQ(riff.WriteSubChunk(Code("one "), const_cast<char*>("abc"), 3), 1);
    // 4 + 8 + 3 = 15: the odd length is not rounded up to even.
    EXPECT_EQ(riff.GetMasterChunk()->size, 4 + 11);
    ASSERT_EQ(riff.WriteSubChunk(Code("two "), const_cast<char*>("z"), 1), 1);
    // The second chunk adds 8 + 1 = 9, with no pad byte after the first.
    EXPECT_EQ(riff.GetMasterChunk()->size, 4 + 11 + 9);
    EXPECT_EQ(ContentOf(*stream), Riff("ODDS", {Chunk("one ", "abc"), Chunk("two ", "z")}));
}

TEST_P(RiffWrite, ThreeNestedListsEachGrowOnce) {
    CRIFF riff;
    CRefObj* stream = Empty();
    ASSERT_EQ(riff.Create(stream, Code("NEST")), 1);
    // Each list header is written at the current level and then entered, so the three lists nest.
    for (const char* type : {"lv1 ", "lv2 ", "lv3 "}) {
        ASSERT_EQ(riff.WriteListChunkHeader(Code(type)), 1);
        ASSERT_EQ(riff.Descend(), 1);
    }
    const std::string data(21, 'd');
    ASSERT_EQ(riff.WriteSubChunk(Code("leaf"), const_cast<char*>(data.data()), 21), 1);
    const std::string expected = Riff("NEST", {List("lv1 ", {List("lv2 ", {List("lv3 ", {Chunk("leaf", data)})})})});
    EXPECT_EQ(ContentOf(*stream), expected);
    // The level-3 list counts 4 + 8 + 21 = 33; lv2 counts 4 + 8 + 33 = 45; lv1 counts 57; the root
    // counts 69.
    EXPECT_EQ(riff.GetMasterChunk()->size, 4 + 29);  // the level-3 list
    // One Ascend per list returns to the top, whose size is then the file length minus 8 (77 − 8 =
    // 69).
    for (int level = 2; level >= 0; --level) ASSERT_EQ(riff.Ascend(), 1);
    EXPECT_EQ(riff.GetMasterChunk()->size, static_cast<LONG>(expected.size() - 8));
}

TEST_P(RiffWrite, AListNotEnteredStaysEmpty) {
    CRIFF riff;
    CRefObj* stream = Empty();
    ASSERT_EQ(riff.Create(stream, Code("FLAT")), 1);
    // The list is never entered, so the next chunk goes beside it and the list keeps size 4.
    ASSERT_EQ(riff.WriteListChunkHeader(Code("none")), 1);
    ASSERT_EQ(riff.WriteSubChunk(Code("next"), const_cast<char*>("12"), 2), 1);
    EXPECT_EQ(ContentOf(*stream), Riff("FLAT", {List("none", {}), Chunk("next", "12")}));
}

TEST_P(RiffWrite, StreamedChunkAfterAListLeavesTheListAlone) {
    CRIFF riff;
    CRefObj* stream = Empty();
    ASSERT_EQ(riff.Create(stream, Code("MIXD")), 1);
    ASSERT_EQ(riff.WriteListChunkHeader(Code("info")), 1);
    ASSERT_EQ(riff.Descend(), 1);
    ASSERT_EQ(riff.WriteSubChunk(Code("name"), const_cast<char*>("n"), 1), 1);
    ASSERT_EQ(riff.Ascend(), 1);
    ASSERT_EQ(riff.StartWriteStream(Code("data")), 1);
    EXPECT_EQ(riff.WriteStreamData(const_cast<char*>("12345"), 5), 5);
    ASSERT_EQ(riff.EndWriteStream(), 1);
    ASSERT_EQ(riff.StartWriteStream(Code("none")), 1);
    ASSERT_EQ(riff.EndWriteStream(), 1);  // no data: a chunk of size 0, 8 more bytes
    EXPECT_EQ(ContentOf(*stream),
              Riff("MIXD", {List("info", {Chunk("name", "n")}), Chunk("data", "12345"), Chunk("none", "")}));
}

TEST_P(RiffWrite, WriteAppendsWhereTheCallerPutTheStream) {
    CRIFF riff;
    CRefObj* stream = Empty();
    ASSERT_EQ(riff.Create(stream, Code("RAWW")), 1);
    const std::string own = Chunk("own ", "xyz");
    // Write puts raw bytes at the stream's current position and returns their count, 8 + 3 = 11.
    // The expected header shows these bytes count in the master size.
    EXPECT_EQ(riff.Write(const_cast<char*>(own.data()), static_cast<LONG>(own.size())), 11);
    ASSERT_EQ(riff.WriteSubChunk(Code("next"), const_cast<char*>("1"), 1), 1);
    EXPECT_EQ(stream->Tell(), 8);  // a Write now must first go to the end
    // The caller must move the stream to the end itself.
    ASSERT_EQ(stream->Seek(stream->Size(), SEEK_SET), 1);
    EXPECT_EQ(riff.Write(const_cast<char*>(own.data()), static_cast<LONG>(own.size())), 11);
    EXPECT_EQ(ContentOf(*stream), Riff("RAWW", {own, Chunk("next", "1"), own}));
    // A negative count writes nothing and returns 0.
    EXPECT_EQ(riff.Write(const_cast<char*>("x"), -1), 0);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, RiffWrite, ::testing::Values(kFileKind, kMemoryKind), RiffKindName);

// A stream of up to 2 GiB that stores only the bytes written to it, so that
// a RIFF near the 31-bit end can be written for real.
class SparseStream : public CRefObj {
public:
    // Set to write mode so that Create accepts it; CreateNeedsAWritableStream shows a read-only
    // stream is refused.
    SparseStream() { SetWriteMode(1); }
    int IsOpen() override { return 1; }
    LONG Tell() override { return m_position; }
    LONG Size() override { return m_size; }
    // Only absolute positions are supported; every other form of seek fails.
    int Seek(LONG offset, int whence) override {
        if (whence != SEEK_SET || offset < 0) return 0;
        m_position = offset;
        return 1;
    }
    LONG Write(char* buffer, LONG count) override {
        // Refuses any write that would end past INT32_MAX. Otherwise the position and size advance
        // by `count` even while holes are on.
        if (count < 0 || int64_t(m_position) + count > INT32_MAX) return 0;
        // Stores each byte at its offset in the map unless holes are on.
        for (LONG i = 0; i < count && !m_holes; ++i) m_bytes[m_position + i] = buffer[i];
        m_position += count;
        if (m_position > m_size) m_size = m_position;
        return count;
    }
    LONG Read(char* buffer, LONG count) override {
        LONG got = 0;
        while (got < count && m_bytes.count(m_position)) buffer[got++] = m_bytes[m_position++];
        return got;
    }
    size_t BytesWritten() const { return m_bytes.size(); }
    // While set, writes move the position but store nothing.
    void WriteHoles(bool holes) { m_holes = holes; }

private:
    bool m_holes = false;
    // Only the bytes actually stored, keyed by offset, which keeps a stream of nearly 2 GiB small.
    std::map<LONG, char> m_bytes;
    LONG m_position = 0;
    LONG m_size = 0;
};

TEST(RiffLimits, AppendsThatWouldPassThe31BitEndWriteNothing) {
    SparseStream stream;
    CRIFF riff;
    ASSERT_EQ(riff.Create(&stream, Code("HUGE")), 1);
    // A streamed chunk that brings the end of the RIFF to 16 bytes short of
    // the largest 31-bit offset, counted but not stored.
    ASSERT_EQ(riff.StartWriteStream(Code("bulk")), 1);
    // The end of the RIFF becomes 12 + 8 + bulk = 0x7FFFFFFF − 16, leaving 16 bytes before the
    // limit.
    const LONG bulk = 0x7FFFFFFF - 36;
    char dummy = 0;
    // The bulk data moves the position without being stored.
    stream.WriteHoles(true);
    ASSERT_EQ(riff.WriteStreamData(&dummy, bulk), bulk);
    stream.WriteHoles(false);
    ASSERT_EQ(riff.EndWriteStream(), 1);
    // 4 + 8 + bulk = 0x7FFFFFFF − 24.
    EXPECT_EQ(riff.GetMasterChunk()->size, 0x7FFFFFFF - 24);
    const size_t before = stream.BytesWritten();
    char data[16] = {};
    // A header plus 9 data bytes is 17 bytes, one more than is left.
    EXPECT_EQ(riff.WriteSubChunk(Code("more"), data, 9), 0);  // 17 bytes do not fit
    EXPECT_EQ(riff.WriteSubChunk(Code("more"), data, -1), 0);
    // The 8-byte header fits and leaves 8 bytes.
    EXPECT_EQ(riff.StartWriteStream(Code("more")), 1);  // its header fits
    EXPECT_EQ(riff.WriteStreamData(data, 9), 0);        // but 9 bytes of data do not
    // These 8 bytes fill the stream exactly up to 0x7FFFFFFF.
    EXPECT_EQ(riff.WriteStreamData(data, 8), 8);
    EXPECT_EQ(riff.EndWriteStream(), 1);
    // 0x7FFFFFFF − 24 + 8 + 8: the end of the stream is now 8 + this size = 0x7FFFFFFF.
    EXPECT_EQ(riff.GetMasterChunk()->size, 0x7FFFFFFF - 8);
    // A 12-byte list header and even a 1-byte raw Write no longer fit.
    EXPECT_EQ(riff.WriteListChunkHeader(Code("more")), 0);
    EXPECT_EQ(riff.Write(data, 1), 0);
    // The 16 new bytes are the header and the 8 data bytes of "more"; each refused call stored
    // nothing.
    EXPECT_EQ(stream.BytesWritten(), before + 16);  // only the chunk that fitted
}

}  // namespace
