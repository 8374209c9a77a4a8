// SPDX-License-Identifier: MIT
#include "tests/riff/riff_fixture.h"

namespace {

using namespace quor::test;

// RIFF WAVE: "fmt " (16) at 12, LIST INFO at 36 holding INAM (3, odd) at 48
// and ICMT (5) at 59, "data" (10) at 72; 90 bytes in all.
std::string Wave() {
    // The size 82 is the 90 bytes minus the 8-byte RIFF header. The LIST's 28 is its 4-byte form
    // type plus 8+3 for INAM and 8+5 for ICMT, with no pad byte after the odd-sized INAM.
    return Riff("WAVE", {Chunk("fmt ", std::string(16, 'f')),
                         List("INFO", {Chunk("INAM", "abc"), Chunk("ICMT", "hello")}), Chunk("data", "0123456789")});
}

// The instantiation at the end runs each test twice: once over a file stream and once over a
// memory stream.
class RiffRead : public RiffTest {};

TEST_P(RiffRead, OpenReadsTheHeaderAndTheFirstSubChunk) {
    CRIFF riff;
    EXPECT_EQ(riff.LevelsDown(), -1);
    CRefObj* stream = Stream(Wave());
    _chunkInfo info{};
    SetLastError(kUntouched);
    ASSERT_EQ(riff.Open(stream, &info), 1);
    // A successful Open sets the last error to 0 rather than leaving it as it was.
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(ToString(info.id), "RIFF");
    EXPECT_EQ(info.size, 82);
    EXPECT_EQ(ToString(info.formType), "WAVE");
    EXPECT_EQ(riff.GetMasterChunk()->size, 82);
    EXPECT_EQ(riff.LevelsDown(), 0);
    EXPECT_EQ(riff.GetRefObj(), stream);
    // There are two references: the creator's and the one Open took.
    EXPECT_EQ(stream->References(), 2);
    EXPECT_SUB(riff, "fmt ", 16);
    // The stream stands at the RIFF header; the first chunk's data is a call away.
    EXPECT_EQ(stream->Tell(), 0);
    char buffer[16];
    // Read reads raw bytes from wherever the stream stands.
    EXPECT_EQ(riff.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "RIFF");
    // Read has left the stream at 4, yet the fmt data comes back, so ReadCurrentSubChunk positions
    // the stream at the chunk's data itself.
    EXPECT_EQ(riff.ReadCurrentSubChunk(buffer, 16), 16);
    EXPECT_EQ(std::string(buffer, 16), std::string(16, 'f'));
    riff.Close();
    // Close drops only its own reference. LevelsDown stays at 0 instead of going back to -1.
    EXPECT_EQ(stream->References(), 1);
    EXPECT_EQ(riff.GetRefObj(), nullptr);
    EXPECT_EQ(riff.LevelsDown(), 0);
}

struct OpenFailure {
    const char* name;
    std::string bytes;
    DWORD error;
};

TEST_P(RiffRead, OpenRefusesWhatIsNotARiff) {
    // A wrong id gives ERR_RIFF_NOT_RIFF. Fewer than 12 header bytes leave the last error
    // untouched. A header with no whole first sub-chunk header after it gives ERR_RIFF_CHUNK_READ.
    const std::vector<OpenFailure> cases = {
        {"NotRiff", "RIFX" + Word(4) + "WAVE" + Chunk("data", "x"), ERR_RIFF_NOT_RIFF},
        {"ShorterThanAHeader", "RIFF" + Word(4), kUntouched},
        {"NoChunk", Riff("WAVE", {}), ERR_RIFF_CHUNK_READ},
        {"FirstHeaderCut", Riff("WAVE", {}) + "fmt ", ERR_RIFF_CHUNK_READ},
    };
    for (const OpenFailure& c : cases) {
        CRIFF riff;
        CRefObj* stream = Stream(c.bytes);
        _chunkInfo info{};
        SetLastError(kUntouched);
        EXPECT_EQ(riff.Open(stream, &info), 0) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        // A failed Open keeps no stream, stays at level -1, and hands back the reference it would
        // have taken.
        EXPECT_EQ(riff.GetRefObj(), nullptr) << c.name;
        EXPECT_EQ(riff.LevelsDown(), -1) << c.name;
        EXPECT_EQ(stream->References(), 1) << c.name;
    }
}

// A closed file stream, a memory stream that was never opened, and null are all refused before
// anything is read. The info pointer may therefore be null here.
TEST_P(RiffRead, OpenRefusesAStreamThatIsNotReady) {
    CRIFF riff;
    CFileObj closed;
    CMemObj neverOpened;
    for (CRefObj* stream :
         {static_cast<CRefObj*>(&closed), static_cast<CRefObj*>(&neverOpened), static_cast<CRefObj*>(nullptr)}) {
        SetLastError(0);
        EXPECT_EQ(riff.Open(stream, nullptr), 0);
        EXPECT_EQ(GetLastError(), ERR_STREAM_NOT_READY);
    }
}

// The object is already open on Wave() when it is reopened on a stream whose first sub-chunk
// header stops after three bytes.
TEST_P(RiffRead, AFirstHeaderCutShortOverwritesOnlyTheBytesItGot) {
    CRIFF riff;
    OpenRiff(riff, Wave());
    CRefObj* cut = Stream(Riff("WAVE", {}) + "dat");
    SetLastError(0);
    EXPECT_EQ(riff.Open(cut, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERR_RIFF_CHUNK_READ);
    // The master size 4 comes from the new RIFF header, so the master was replaced before the
    // sub-chunk read failed.
    EXPECT_EQ(riff.GetMasterChunk()->size, 4);
    EXPECT_SUB(riff, "dat ", 16);  // three bytes read; the id's last byte and the size are the earlier ones
}

// The stored RIFF size is set to 0.
TEST_P(RiffRead, ZeroRiffSizeRunsToTheStreamEnd) {
    std::string bytes = Wave();
    bytes.replace(4, 4, Word(0));
    CRIFF riff;
    CRefObj* stream = Stream(bytes);
    _chunkInfo info{};
    ASSERT_EQ(riff.Open(stream, &info), 1);
    // The info reports the stored size, but the master chunk takes the stream length instead: 90 -
    // 8 = 82.
    EXPECT_EQ(info.size, 0);
    EXPECT_EQ(riff.GetMasterChunk()->size, 82);
}

TEST_P(RiffRead, SeekToChunkFindsAChunkAndStandsAtItsData) {
    CRIFF riff;
    CRefObj* stream = OpenRiff(riff, Wave());
    SetLastError(kUntouched);
    EXPECT_EQ(riff.SeekToChunk(Code("fmt "), 0, 1), 1);  // the current one: nothing moves
    // Even a search that moves nothing sets the last error to 0 on success.
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(stream->Tell(), 0);
    EXPECT_EQ(riff.SeekToChunk(Code("data"), 0, 1), 1);
    EXPECT_SUB(riff, "data", 10);
    // 80 is the data header at 72 plus its 8 bytes, so the stream stands at the chunk's data.
    EXPECT_EQ(stream->Tell(), 80);
    char buffer[10];
    EXPECT_EQ(riff.Read(buffer, 10), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    // The search goes forward only, so finding the earlier LIST needs a return to the level's
    // first chunk.
    EXPECT_EQ(riff.SeekToLevelBeginning(), 1);
    EXPECT_EQ(riff.SeekToChunk(Code("LIST"), 0, 1), 1);
    EXPECT_SUB(riff, "LIST", 28);
    EXPECT_EQ(riff.SeekToChunk(Code("LIST"), 1, 1), 0);  // skipCurrent: no later LIST
}

TEST_P(RiffRead, FailedSearchRestoresOrStopsAtTheLastHeader) {
    CRIFF riff;
    CRefObj* stream = OpenRiff(riff, Wave());
    // INAM lies inside the list, which the search skips whole.
    SetLastError(0);
    // The search steps over the LIST whole, so it never looks at INAM inside it.
    EXPECT_EQ(riff.SeekToChunk(Code("INAM"), 0, 1), 0);
    EXPECT_EQ(GetLastError(), ERR_RIFF_CHUNK_READ);
    EXPECT_SUB(riff, "fmt ", 16);
    // With the last argument 1, the failed search puts back both the current sub-chunk and the
    // stream position.
    EXPECT_EQ(stream->Tell(), 0);
    // With the last argument 0, the failure is not undone, and the cursor stays on the last header
    // read: "data".
    EXPECT_EQ(riff.SeekToChunk(Code("INAM"), 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERR_RIFF_CHUNK_READ);
    EXPECT_SUB(riff, "data", 10);
}

TEST_P(RiffRead, SearchInsideAListGoesOnPastItsEnd) {
    CRIFF riff;
    OpenRiff(riff, Wave());
    ASSERT_EQ(riff.SeekToChunk(Code("LIST"), 0, 1), 1);
    ASSERT_EQ(riff.Descend(), 1);
    // The search is not bounded by the list's end. It finds "data" at the RIFF level while the
    // level stays 1 and the master stays the INFO list.
    EXPECT_EQ(riff.SeekToChunk(Code("data"), 0, 1), 1);
    EXPECT_SUB(riff, "data", 10);
    EXPECT_EQ(riff.LevelsDown(), 1);
    EXPECT_EQ(ToString(riff.GetMasterChunk()->formType), "INFO");
}

TEST_P(RiffRead, DataOfSizeZeroRunsToTheStreamEndWhenSearched) {
    CRIFF riff;
    // The stream is 42 bytes: the 12-byte header, "fmt " from 12 to 24, then "data" with its
    // header at 24 and ten bytes from 32.
    OpenRiff(riff, "RIFF" + Word(0) + "WAVE" + Chunk("fmt ", "1234") + ChunkWithSize("data", 0, "0123456789"));
    EXPECT_EQ(riff.SeekToChunk(Code("data"), 0, 1), 1);
    // The search reports the stored size 0 as the bytes left to the stream end: 42 - 32 = 10.
    EXPECT_SUB(riff, "data", 10);
    ASSERT_EQ(riff.SeekToLevelBeginning(), 1);
    ASSERT_EQ(riff.SeekToNextChunk(), 1);
    // Stepping reports the stored size of 0 unchanged.
    EXPECT_SUB(riff, "data", 0);
}

TEST_P(RiffRead, SearchStopsAtItsOffsetLimit) {
    // A padding chunk at 24 that puts the next chunk header at `at`.
    auto riffWithChunkAt = [](long at) {
        // "fmt " ends at 24, and the padding chunk's own header takes 8 bytes. For at = 11113233
        // the padding is 11113201 bytes.
        const long padding = at - 24 - 8;
        return Riff("WAVE", {Chunk("fmt ", "1234"), Chunk("pad ", std::string(static_cast<size_t>(padding), '\0')),
                             Chunk("late", "zz")});
    };
    for (const long at : {11113233L, 11113234L}) {
        CRIFF riff;
        OpenRiff(riff, riffWithChunkAt(at));
        SetLastError(0);
        const int found = riff.SeekToChunk(Code("late"), 0, 1);
        // The two offsets sit on either side of the search's limit. Only the lower one is found.
        EXPECT_EQ(found, at < 11113234L ? 1 : 0) << at;
        if (!found) {
            EXPECT_EQ(GetLastError(), ERR_RIFF_OUT_OF_BOUNDS);
            // The failed search sets the last error and restores the cursor to "fmt ".
            EXPECT_SUB(riff, "fmt ", 4);
            // Stepping and jumping still reach it.
            EXPECT_EQ(riff.SeekToNextChunk(), 1);
            // Two steps, first to "pad " and then to "late", reach the chunk, so the limit binds
            // only the search.
            EXPECT_EQ(riff.SeekToNextChunk(), 1);
            EXPECT_SUB(riff, "late", 2);
            ASSERT_EQ(riff.SeekToLevelBeginning(), 1);
            EXPECT_EQ(riff.SeekToChunkAtOffset(at), 1);
            EXPECT_SUB(riff, "late", 2);
            // From the padding, the very first candidate lies past the limit.
            ASSERT_EQ(riff.SeekToChunkAtOffset(24), 1);
            SetLastError(kUntouched);
            EXPECT_EQ(riff.SeekToChunk(Code("late"), 0, 1), 0);
            // Here the last error is left as it was, unlike the search from "fmt " above.
            EXPECT_EQ(GetLastError(), kUntouched);
        }
    }
}

TEST_P(RiffRead, StepsThroughALevelWithoutPadBytes) {
    CRIFF riff;
    OpenRiff(riff, Wave());
    ASSERT_EQ(riff.SeekToNextChunk(), 1);
    EXPECT_SUB(riff, "LIST", 28);
    ASSERT_EQ(riff.Descend(), 1);
    EXPECT_SUB(riff, "INAM", 3);
    // After Descend, the stream stands at the first sub-chunk's data: INAM at 48 plus 8.
    EXPECT_EQ(riff.GetRefObj()->Tell(), 56);
    ASSERT_EQ(riff.SeekToNextChunk(), 1);  // at 48 + 8 + 3 = 59: no pad byte
    EXPECT_SUB(riff, "ICMT", 5);
    char buffer[5];
    EXPECT_EQ(riff.ReadCurrentSubChunk(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    SetLastError(kUntouched);
    EXPECT_EQ(riff.SeekToNextChunk(), 0);  // the end of the list
    // Running off the end of a list sets no error code.
    EXPECT_EQ(GetLastError(), kUntouched);
    ASSERT_EQ(riff.Ascend(), 1);
    EXPECT_SUB(riff, "LIST", 28);
    // After Ascend, the stream stands at 12, where the RIFF level's first sub-chunk begins, even
    // though the current sub-chunk is again the LIST.
    EXPECT_EQ(riff.GetRefObj()->Tell(), 12);
    ASSERT_EQ(riff.SeekToNextChunk(), 1);
    EXPECT_SUB(riff, "data", 10);
    // "data" is the last chunk at the RIFF level.
    EXPECT_EQ(riff.SeekToNextChunk(), 0);
}

TEST_P(RiffRead, AnEmptyLastChunkIsOutOfBounds) {
    CRIFF riff;
    // "aaaa" spans 12 to 22, and the empty "zero" header spans 22 to 30. Its data would start at
    // 30, exactly the level's end.
    OpenRiff(riff, Riff("WAVE", {Chunk("aaaa", "12"), Chunk("zero", "")}));
    SetLastError(0);
    EXPECT_EQ(riff.SeekToNextChunk(), 0);
    // Unlike running off a level's end, this refusal sets ERR_RIFF_OUT_OF_BOUNDS and keeps "aaaa"
    // current.
    EXPECT_EQ(GetLastError(), ERR_RIFF_OUT_OF_BOUNDS);
    EXPECT_SUB(riff, "aaaa", 2);
}

TEST_P(RiffRead, StepsBackToThePreviousChunk) {
    CRIFF riff;
    OpenRiff(riff, Wave());
    ASSERT_EQ(riff.SeekToChunk(Code("data"), 0, 1), 1);
    ASSERT_EQ(riff.SeekToPreviousChunk(), 1);
    EXPECT_SUB(riff, "LIST", 28);
    // 44 is the LIST header at 36 plus 8: the stream stands at the list's data.
    EXPECT_EQ(riff.GetRefObj()->Tell(), 44);
    ASSERT_EQ(riff.SeekToPreviousChunk(), 1);
    EXPECT_SUB(riff, "fmt ", 16);
    SetLastError(0);
    // The first chunk has no predecessor. The failure keeps the cursor where it was.
    EXPECT_EQ(riff.SeekToPreviousChunk(), 0);
    EXPECT_EQ(GetLastError(), ERR_RIFF_OUT_OF_BOUNDS);
    EXPECT_SUB(riff, "fmt ", 16);
}

TEST_P(RiffRead, JumpsToAnyOffsetOfTheLevel) {
    CRIFF riff;
    CRefObj* stream = OpenRiff(riff, Wave());
    SetLastError(kUntouched);
    EXPECT_EQ(riff.SeekToChunkAtOffset(0), 1);  // the level's own header
    EXPECT_SUB(riff, "RIFF", 82);
    EXPECT_EQ(riff.SeekToChunkAtOffset(72), 1);
    EXPECT_SUB(riff, "data", 10);
    EXPECT_TRUE(NoEngineCode());
    EXPECT_EQ(stream->Tell(), 80);
    // -1 lies before the level, 90 is exactly the stream and level end, and 1000 lies past it.
    for (const LONG outside : {-1L, 90L, 1000L}) {
        SetLastError(0);
        EXPECT_EQ(riff.SeekToChunkAtOffset(outside), 0) << outside;
        EXPECT_EQ(GetLastError(), ERR_RIFF_OUT_OF_BOUNDS) << outside;
    }
    // None of the refused jumps moved the cursor.
    EXPECT_SUB(riff, "data", 10);
}

TEST_P(RiffRead, JumpToAnUnreadableHeaderReportsOutOfBounds) {
    // The RIFF claims 100 more bytes than the stream holds.
    std::string bytes = Wave();
    // With the size set to 182, the level claims to end at 190 while the stream holds only 90
    // bytes.
    bytes.replace(4, 4, Word(182));
    CRIFF riff;
    CRefObj* stream = OpenRiff(riff, bytes);
    // Moving the stream off the cursor's position shows that a failed jump puts back the stream's
    // own position.
    ASSERT_EQ(stream->Seek(20, SEEK_SET), 1);
    SetLastError(0);
    EXPECT_EQ(riff.SeekToChunkAtOffset(86), 0);         // 4 bytes before the end: no whole header
    EXPECT_EQ(GetLastError(), ERR_RIFF_OUT_OF_BOUNDS);  // not cleared by the seek back
    EXPECT_EQ(stream->Tell(), 20);
}

TEST_P(RiffRead, DescendAndAscendBetweenLevels) {
    CRIFF riff;
    OpenRiff(riff, Wave());
    EXPECT_EQ(riff.Descend(), 0);  // "fmt " is not a list
    EXPECT_EQ(riff.LevelsDown(), 0);
    EXPECT_EQ(riff.Ascend(), 0);  // nothing above the RIFF
    ASSERT_EQ(riff.SeekToNextChunk(), 1);
    SetLastError(kUntouched);
    ASSERT_EQ(riff.Descend(), 1);
    // A successful Descend sets the last error to 0.
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(riff.LevelsDown(), 1);
    // After Descend, GetCurrentChunkInfo reports the list as the master of the new level.
    _chunkInfo master{};
    _subChunk sub{};
    riff.GetCurrentChunkInfo(&master, &sub);
    EXPECT_EQ(ToString(master.id), "LIST");
    EXPECT_EQ(master.size, 28);
    EXPECT_EQ(ToString(master.formType), "INFO");
    EXPECT_EQ(riff.SeekToChunkAtOffset(36), 1);  // the list's own header
    EXPECT_EQ(riff.SeekToChunkAtOffset(72), 0);  // past the list's end
    ASSERT_EQ(riff.Ascend(), 1);
    EXPECT_EQ(riff.GetMasterChunk()->id, Code("RIFF"));
}

TEST_P(RiffRead, EmptyListInReadingModeTakesWhatFollows) {
    CRIFF riff;
    // An empty list holds only its form type, with size 4.
    OpenRiff(riff, Riff("WAVE", {List("none", {}), Chunk("next", "1")}));
    ASSERT_EQ(riff.Descend(), 1);
    // In reading mode, the empty list's first sub-chunk is the chunk that follows it at the parent
    // level.
    EXPECT_SUB(riff, "next", 1);
    CRIFF atEnd;
    OpenRiff(atEnd, Riff("WAVE", {List("none", {})}));
    SetLastError(0);
    // With nothing after the empty list, the descent fails on the header read.
    EXPECT_EQ(atEnd.Descend(), 0);
    EXPECT_EQ(GetLastError(), ERR_RIFF_CHUNK_READ);
    EXPECT_EQ(atEnd.LevelsDown(), 0);
    EXPECT_SUB(atEnd, "LIST", 4);  // the failed Descend left everything as it was
    EXPECT_EQ(ToString(atEnd.GetMasterChunk()->id), "RIFF");
}

TEST_P(RiffRead, NestsFortyNineLevelsAndNoMore) {
    std::string nested = List("deep", {Chunk("leaf", "x")});
    // There are 50 lists in all: the innermost one and 49 wrappers around it.
    for (int i = 0; i < 49; ++i) nested = List("deep", {nested});
    CRIFF riff;
    OpenRiff(riff, Riff("NEST", {nested}));
    for (int depth = 1; depth <= 49; ++depth) ASSERT_EQ(riff.Descend(), 1) << depth;
    EXPECT_EQ(riff.LevelsDown(), 49);
    // At depth 49 the current sub-chunk is the innermost list: 4 for the form type plus 8 + 1 for
    // "leaf".
    EXPECT_SUB(riff, "LIST", 4 + 8 + 1);
    SetLastError(0);
    // A 50th Descend is refused.
    EXPECT_EQ(riff.Descend(), 0);
    EXPECT_EQ(GetLastError(), ERR_RIFF_TOO_DEEP);
    for (int depth = 48; depth >= 0; --depth) ASSERT_EQ(riff.Ascend(), 1) << depth;
    EXPECT_EQ(riff.LevelsDown(), 0);
    // Back at level 0, the outermost list is the RIFF's only chunk.
    EXPECT_EQ(riff.SeekToNextChunk(), 0);
}

TEST_P(RiffRead, ReadCurrentSubChunkComparesWithTheChunkSize) {
    CRIFF riff;
    OpenRiff(riff, Wave());
    char buffer[32];
    SetLastError(0);
    // The requested count is always read, but ERR_RIFF_CHUNK_READ is set whenever it differs from
    // the chunk size, whether smaller as here or larger as below.
    EXPECT_EQ(riff.ReadCurrentSubChunk(buffer, 8), 8);
    EXPECT_EQ(GetLastError(), ERR_RIFF_CHUNK_READ);
    SetLastError(0);
    EXPECT_EQ(riff.ReadCurrentSubChunk(buffer, 20), 20);  // reads on past the chunk's end
    // The bytes 16 to 19 follow the fmt data, so each call starts again at the chunk's data, not
    // where the last read stopped.
    EXPECT_EQ(std::string(buffer + 16, 4), "LIST");
    EXPECT_EQ(GetLastError(), ERR_RIFF_CHUNK_READ);
    SetLastError(kUntouched);
    EXPECT_EQ(riff.ReadCurrentSubChunk(buffer, 16), 16);
    EXPECT_TRUE(NoEngineCode());
}

TEST_P(RiffRead, CopiesKeepTheStreamAlive) {
    // The stream is taken out of the fixture's ownership, so its lifetime rests on reference
    // counts alone.
    auto* owned = GetParam().make(m_dir, Wave(), false).release();
    CRIFF* source = new CRIFF;
    ASSERT_EQ(source->Open(owned, nullptr), 1);
    CRefObj* creator = owned;
    DeleteRefObject(&creator);  // the creator lets go: the RIFF object holds it now
    // Open's reference still holds the stream, and the creator's pointer is still set after its
    // own release.
    ASSERT_NE(creator, nullptr);
    CRIFF copy(*source);
    CRIFF assigned;
    assigned = *source;
    CRIFF& itself = assigned;
    assigned = itself;  // self-assignment keeps its reference
    // There are three references: the source, the copy and the assigned object. The creator's
    // reference is gone.
    EXPECT_EQ(owned->References(), 3);
    delete source;
    // After the source is deleted, the copy and the assigned object still search through the
    // stream.
    EXPECT_EQ(copy.SeekToChunk(Code("data"), 0, 1), 1);
    EXPECT_EQ(assigned.SeekToChunk(Code("LIST"), 0, 1), 1);
    copy.Close();
    EXPECT_EQ(owned->References(), 1);
    EXPECT_SUB(assigned, "LIST", 28);
}  // the last holder destroys the stream

TEST_P(RiffRead, CopiesCarryTheWholeCursor) {
    // "pad " at 12; LIST "out " at 21 holding "a   " at 33 and LIST "in  " at 42,
    // which holds "b   " at 54 and "c   " at 63.
    CRIFF riff;
    OpenRiff(riff, Riff("NEST",
                        {Chunk("pad ", "x"),
                         List("out ", {Chunk("a   ", "1"), List("in  ", {Chunk("b   ", "2"), Chunk("c   ", "3")})})}));
    ASSERT_EQ(riff.SeekToNextChunk(), 1);
    ASSERT_EQ(riff.Descend(), 1);
    ASSERT_EQ(riff.SeekToNextChunk(), 1);
    ASSERT_EQ(riff.Descend(), 1);
    ASSERT_EQ(riff.SeekToNextChunk(), 1);
    CRIFF copy(riff);
    CRIFF assigned;
    assigned = riff;
    for (CRIFF* other : {&copy, &assigned}) {
        EXPECT_EQ(other->LevelsDown(), 2);
        EXPECT_SUB(*other, "c   ", 1);
        ASSERT_EQ(other->SeekToPreviousChunk(), 1);  // walks from the level's first chunk
        EXPECT_SUB(*other, "b   ", 1);
        ASSERT_EQ(other->Ascend(), 1);  // back through the level stack
        EXPECT_EQ(ToString(other->GetMasterChunk()->formType), "out ");
        // The "in  " list's 22 is its form type plus two 9-byte chunks. The "out " list's 43 adds
        // "a   "'s 9 and the inner list's 8-byte header.
        EXPECT_SUB(*other, "LIST", 22);
        ASSERT_EQ(other->Ascend(), 1);
        EXPECT_EQ(ToString(other->GetMasterChunk()->formType), "NEST");
        EXPECT_SUB(*other, "LIST", 43);
    }
    EXPECT_SUB(riff, "c   ", 1);  // the source's cursor is its own
}

TEST_P(RiffRead, WithoutAStreamEveryOperationFails) {
    CRIFF riff;
    OpenRiff(riff, Wave());
    riff.Close();
    char buffer[8];
    EXPECT_EQ(riff.Read(buffer, 8), 0);
    // ReadCurrentSubChunk reports -1 rather than 0.
    EXPECT_EQ(riff.ReadCurrentSubChunk(buffer, 8), -1);
    EXPECT_EQ(riff.SeekToChunk(Code("data"), 1, 1), 0);
    EXPECT_EQ(riff.SeekToLevelBeginning(), 0);
    EXPECT_EQ(riff.SeekToNextChunk(), 0);
    EXPECT_EQ(riff.SeekToPreviousChunk(), 0);
    EXPECT_EQ(riff.SeekToChunkAtOffset(12), 0);
    EXPECT_EQ(riff.Descend(), 0);
    EXPECT_EQ(riff.Ascend(), 0);
    EXPECT_EQ(riff.WriteSubChunk(Code("abcd"), buffer, 8), 0);
    EXPECT_EQ(riff.WriteListChunkHeader(Code("abcd")), 0);
    EXPECT_EQ(riff.Write(buffer, 8), 0);
    EXPECT_EQ(riff.StartWriteStream(Code("abcd")), 0);
    EXPECT_EQ(riff.WriteStreamData(buffer, 8), 0);
    EXPECT_EQ(riff.EndWriteStream(), 0);
    CRIFF fresh;
    // The fields start nonzero, so the checks show that a never-opened object writes zeros into
    // them.
    _chunkInfo master{1, 1, 1};
    _subChunk sub{1, 1};
    fresh.GetCurrentChunkInfo(&master, &sub);
    EXPECT_EQ(master.id, 0u);
    EXPECT_EQ(sub.size, 0);
    EXPECT_EQ(fresh.SeekToNextChunk(), 0);
}

struct CorruptCase {
    const char* name;
    std::string bytes;
};

TEST_P(RiffRead, CorruptSizesNeverLeadBackwardsOrOverflow) {
    // Read as signed 32-bit values, 0xFFFFFFF0 is -16, which points back before the chunk.
    // 0x7FFFFFF0 added to the chunk's offset passes the largest 31-bit value.
    const std::string minus = ChunkWithSize("bad ", 0xFFFFFFF0ul, "");
    const std::string huge = ChunkWithSize("big ", 0x7FFFFFF0ul, "");
    const std::vector<CorruptCase> cases = {
        {"NegativeFirst", Riff("WAVE", {minus, Chunk("data", "1")})},
        {"NegativeSecond", Riff("WAVE", {Chunk("fmt ", "1234"), minus, Chunk("data", "1")})},
        {"PastThe31BitEnd", Riff("WAVE", {Chunk("fmt ", "1234"), huge, Chunk("data", "1")})},
    };
    for (const CorruptCase& c : cases) {
        CRIFF riff;
        OpenRiff(riff, c.bytes);
        // Walking forward ends, never revisiting an offset.
        int steps = 0;
        while (riff.SeekToNextChunk() == 1 && steps < 100) ++steps;
        EXPECT_LT(steps, 100) << c.name;
        ASSERT_EQ(riff.SeekToLevelBeginning(), 1) << c.name;
        SetLastError(0);
        // "data" lies beyond the corrupt chunk, so the search cannot reach it.
        EXPECT_EQ(riff.SeekToChunk(Code("data"), 1, 1), 0) << c.name;
        EXPECT_EQ(GetLastError(), ERR_RIFF_CHUNK_READ) << c.name;
        // The previous-chunk walk over the corrupt chunk ends too.
        ASSERT_EQ(riff.SeekToChunkAtOffset(static_cast<LONG>(c.bytes.size() - 9)), 1) << c.name;
        // The backward walk starts from the level's first chunk and cannot get past the corrupt
        // size.
        EXPECT_EQ(riff.SeekToPreviousChunk(), 0) << c.name;
    }
}

TEST_P(RiffRead, ListHeaderTooShortIsRefusedWithNothingChanged) {
    // A list needs 4 bytes for its form type, but this one declares only 2.
    const std::string shortList = "LIST" + Word(2) + "ab";
    CRIFF riff;
    OpenRiff(riff, Riff("WAVE", {Chunk("fmt ", "1234"), shortList, Chunk("data", "1")}));
    ASSERT_EQ(riff.SeekToNextChunk(), 1);
    EXPECT_SUB(riff, "LIST", 2);
    SetLastError(0);
    EXPECT_EQ(riff.Descend(), 0);
    EXPECT_EQ(GetLastError(), ERR_RIFF_HEADER_READ);
    EXPECT_EQ(riff.LevelsDown(), 0);
    EXPECT_SUB(riff, "LIST", 2);
    EXPECT_EQ(ToString(riff.GetMasterChunk()->id), "RIFF");
    // Stepping passes over the 2-byte list by its stored size.
    EXPECT_EQ(riff.SeekToNextChunk(), 1);  // the walk goes on at the same level
    EXPECT_SUB(riff, "data", 1);
}

// RiffKindName names each instance after its stream kind.
INSTANTIATE_TEST_SUITE_P(BothKinds, RiffRead, ::testing::Values(kFileKind, kMemoryKind), RiffKindName);

}  // namespace
