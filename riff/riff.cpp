// SPDX-License-Identifier: MIT
#include "riff/riff.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/win32.h"
#include "riff/chunk_header.h"
#include "streams/error_codes.h"

namespace {

using quor::kRiffMaxDepth;
using quor::riff::kData;
using quor::riff::kList;
using quor::riff::kRiff;
using quor::riff::ReadChunkHeader;
using quor::riff::ReadLevelHeader;

// The chunk search limit, part of the interface's behaviour: SeekToChunk finds
// no chunk whose header starts at offset 11113234 or beyond, whatever the
// stream's size (the bound 11113246 applies to a candidate's offset + 12).
// Stepping and jumping still reach such chunks.
constexpr int64_t kSearchEnd = 11113234;
constexpr int64_t kMaxOffset = INT32_MAX;

int Fail(DWORD code) {
    SetLastError(code);
    return 0;
}

int Succeed() {
    SetLastError(ERROR_SUCCESS);
    return 1;
}

// The offset just past a chunk of `size` at `offset`, or -1 when a corrupt size
// would lead backwards or past the 31-bit offsets of a stream.
int64_t ChunkEnd(int64_t offset, LONG size) {
    if (size < 0) return -1;
    const int64_t end = offset + 8 + size;
    return end > kMaxOffset ? -1 : end;
}

bool SeekTo(CRefObj& stream, int64_t offset) {
    return offset >= INT32_MIN && offset <= kMaxOffset && stream.Seek(static_cast<LONG>(offset), SEEK_SET) != 0;
}

// Reads the 8-byte header at `offset`; false when it is unreachable or short,
// and `id` and `size` then hold nothing of use.
bool PeekHeader(CRefObj& stream, int64_t offset, ULONG& id, LONG& size) {
    return SeekTo(stream, offset) && ReadChunkHeader(stream, id, size);
}

}  // namespace

// Fields that only a successful Open or Create gives a meaning start at 0, so
// that no query of a new object reads an undefined value.
CRIFF::CRIFF()
    : m_depth(-1),
      m_levelStack{},
      m_riffHeader{},
      m_master{},
      m_levelStart(0),
      m_subId(0),
      m_subSize(0),
      m_subOffset(0),
      m_writing(0),
      m_streaming(0),
      m_streamDataCount(0),
      m_stream(nullptr) {}

CRIFF::CRIFF(const CRIFF& source) : CRIFF() { *this = source; }

// NOLINTNEXTLINE(bugprone-unhandled-self-assignment): handled by the order below
CRIFF& CRIFF::operator=(const CRIFF& source) {
    // The new reference is taken before the old one goes: self-assignment
    // keeps the stream alive.
    CRefObj* stream = source.m_stream;
    if (stream != nullptr) stream->AddReference();
    CRIFF::Close();
    m_depth = source.m_depth;
    std::copy(std::begin(source.m_levelStack), std::end(source.m_levelStack), m_levelStack);
    m_riffHeader = source.m_riffHeader;
    m_master = source.m_master;
    m_levelStart = source.m_levelStart;
    m_subId = source.m_subId;
    m_subSize = source.m_subSize;
    m_subOffset = source.m_subOffset;
    m_writing = source.m_writing;
    m_streaming = source.m_streaming;
    m_streamDataCount = source.m_streamDataCount;
    m_stream = stream;
    return *this;
}

// The destructor, assignment, Open and Create give the stream back through
// this class's own Close, whatever a derived class makes of Close.
CRIFF::~CRIFF() { CRIFF::Close(); }

void CRIFF::Close() {
    CRefObj* stream = m_stream;
    m_stream = nullptr;
    DeleteRefObject(&stream);
}

int CRIFF::Open(CRefObj* stream, _chunkInfo* info) {
    CRIFF::Close();
    if (stream == nullptr || stream->IsOpen() == 0) return Fail(ERR_STREAM_NOT_READY);
    m_streamDataCount = 0;
    m_writing = 0;
    m_levelStart = stream->Tell();
    // The stream is held only once both headers are read: nothing is kept on failure.
    if (!ReadLevelHeader(*stream, m_riffHeader)) return 0;
    if (m_riffHeader.id != kRiff) return Fail(ERR_RIFF_NOT_RIFF);
    if (info != nullptr) *info = m_riffHeader;
    m_master = m_riffHeader;
    if (m_riffHeader.size == 0) {
        // A header its writer never completed: the RIFF runs to the stream's end.
        m_riffHeader.size = stream->Size() - m_levelStart - 8;
        m_master.size = m_riffHeader.size;
    }
    m_subOffset = stream->Tell();
    if (!ReadChunkHeader(*stream, m_subId, m_subSize)) return Fail(ERR_RIFF_CHUNK_READ);
    SetLastError(ERROR_SUCCESS);
    m_depth = 0;
    stream->AddReference();
    m_stream = stream;
    m_stream->Seek(m_levelStart, SEEK_SET);
    return 1;
}

void CRIFF::GetCurrentChunkInfo(_chunkInfo* master, _subChunk* sub) {
    if (master != nullptr) *master = m_master;
    if (sub != nullptr) *sub = {m_subId, m_subSize};
}

_chunkInfo* CRIFF::GetMasterChunk() { return &m_master; }

CRefObj* CRIFF::GetRefObj() { return m_stream; }

int CRIFF::LevelsDown() { return m_depth; }

LONG CRIFF::Read(char* buffer, LONG count) {
    if (m_stream == nullptr) return Fail(ERR_STREAM_NOT_READY);
    const LONG got = m_stream->Read(buffer, count);
    if (got != count) SetLastError(ERR_RIFF_CHUNK_READ);
    return got;
}

LONG CRIFF::ReadCurrentSubChunk(char* buffer, LONG count) {
    if (m_stream == nullptr) {
        SetLastError(ERR_STREAM_NOT_READY);
        return -1;
    }
    if (!SeekTo(*m_stream, int64_t(m_subOffset) + 8)) return -1;
    const LONG got = m_stream->Read(buffer, count);
    if (got != m_subSize) SetLastError(ERR_RIFF_CHUNK_READ);
    return got;
}

int CRIFF::SeekToChunk(ULONG id, int skipCurrent, int restoreOnFailure) {
    if (m_stream == nullptr) return Fail(ERR_STREAM_NOT_READY);
    const LONG entry = m_stream->Tell();
    if (skipCurrent == 0 && m_subId == id) return Succeed();
    int64_t candidate = ChunkEnd(m_subOffset, m_subSize);
    if (candidate < 0) return Fail(ERR_RIFF_CHUNK_READ);
    if (candidate >= kSearchEnd) return 0;
    if (!SeekTo(*m_stream, candidate)) return Fail(ERR_RIFF_CHUNK_READ);
    for (;;) {
        ULONG chunkId = 0;
        LONG chunkSize = 0;
        if (!ReadChunkHeader(*m_stream, chunkId, chunkSize)) break;
        if (restoreOnFailure == 0) {
            m_subId = chunkId;
            m_subSize = chunkSize;
            m_subOffset = static_cast<LONG>(candidate);
        }
        if (chunkId == id) {
            m_subId = chunkId;
            m_subSize = chunkSize;
            m_subOffset = static_cast<LONG>(candidate);
            // A streamed "data" chunk whose size was never patched runs to the stream's end.
            if (chunkSize == 0 && chunkId == kData) m_subSize = static_cast<LONG>(m_stream->Size() - candidate - 8);
            return Succeed();
        }
        const int64_t next = ChunkEnd(candidate, chunkSize);
        if (next < 0 || m_stream->Seek(chunkSize, SEEK_CUR) == 0) break;
        candidate = next;
        if (candidate >= kSearchEnd) {
            if (restoreOnFailure != 0) m_stream->Seek(entry, SEEK_SET);
            return Fail(ERR_RIFF_OUT_OF_BOUNDS);
        }
    }
    if (restoreOnFailure != 0) m_stream->Seek(entry, SEEK_SET);
    return Fail(ERR_RIFF_CHUNK_READ);
}

int CRIFF::SeekToLevelBeginning() {
    if (m_stream == nullptr) return Fail(ERR_STREAM_NOT_READY);
    const int64_t first = int64_t(m_levelStart) + 12;
    if (!SeekTo(*m_stream, first)) return 0;
    ULONG id = 0;
    LONG size = 0;
    if (!ReadChunkHeader(*m_stream, id, size)) return Fail(ERR_RIFF_HEADER_READ);
    m_subId = id;
    m_subSize = size;
    m_subOffset = static_cast<LONG>(first);
    return Succeed();
}

int CRIFF::SeekToNextChunk() {
    if (m_stream == nullptr) return Fail(ERR_STREAM_NOT_READY);
    const int64_t end = int64_t(m_levelStart) + 8 + m_master.size;
    const int64_t next = ChunkEnd(m_subOffset, m_subSize);
    if (next < 0) return Fail(ERR_RIFF_CHUNK_READ);
    if (next == end) return 0;
    if (next + 8 >= end) return Fail(ERR_RIFF_OUT_OF_BOUNDS);
    ULONG id = 0;
    LONG size = 0;
    if (!PeekHeader(*m_stream, next, id, size)) return Fail(ERR_RIFF_CHUNK_READ);
    m_subId = id;
    m_subSize = size;
    m_subOffset = static_cast<LONG>(next);
    return Succeed();
}

int CRIFF::SeekToPreviousChunk() {
    if (m_stream == nullptr) return Fail(ERR_STREAM_NOT_READY);
    const int64_t first = int64_t(m_levelStart) + 12;
    if (m_subOffset <= first) return Fail(ERR_RIFF_OUT_OF_BOUNDS);
    // Walks the level's chain from its first chunk; each step moves forward by
    // at least 8 bytes, so the walk ends.
    int64_t position = first;
    int64_t previous = first;
    ULONG id = 0;
    LONG size = 0;
    bool walked = true;
    while (position < m_subOffset) {
        previous = position;
        if (!PeekHeader(*m_stream, position, id, size) || (position = ChunkEnd(position, size)) < 0) {
            walked = false;
            break;
        }
    }
    if (!walked || !PeekHeader(*m_stream, previous, id, size)) {
        m_stream->Seek(m_subOffset, SEEK_SET);
        return Fail(ERR_RIFF_CHUNK_READ);
    }
    m_subId = id;
    m_subSize = size;
    m_subOffset = static_cast<LONG>(previous);
    return Succeed();
}

int CRIFF::SeekToChunkAtOffset(LONG offset) {
    if (m_stream == nullptr) return Fail(ERR_STREAM_NOT_READY);
    if (offset < m_levelStart || int64_t(offset) >= int64_t(m_levelStart) + 8 + m_master.size)
        return Fail(ERR_RIFF_OUT_OF_BOUNDS);
    const LONG entry = m_stream->Tell();
    if (m_stream->Seek(offset, SEEK_SET) == 0) return Fail(ERR_RIFF_OUT_OF_BOUNDS);
    ULONG id = 0;
    LONG size = 0;
    if (!ReadChunkHeader(*m_stream, id, size)) {
        // The seek back may set its own code: the failure reported is this one.
        m_stream->Seek(entry, SEEK_SET);
        return Fail(ERR_RIFF_OUT_OF_BOUNDS);
    }
    m_subId = id;
    m_subSize = size;
    m_subOffset = offset;
    return 1;
}

int CRIFF::Descend() {
    if (m_stream == nullptr) return Fail(ERR_STREAM_NOT_READY);
    if (m_subId != kList) return 0;
    if (m_depth >= kRiffMaxDepth || m_depth < 0) return Fail(ERR_RIFF_TOO_DEEP);
    if (m_stream->Seek(m_subOffset, SEEK_SET) == 0) return 0;
    // A failure from here on leaves the object as it was before the call.
    const LONG savedEntry = m_levelStack[m_depth];
    const LONG savedLevelStart = m_levelStart;
    const _chunkInfo savedMaster = m_master;
    const ULONG savedId = m_subId;
    const LONG savedSize = m_subSize;
    const LONG savedOffset = m_subOffset;
    auto restore = [&](DWORD code) {
        m_levelStack[m_depth] = savedEntry;
        m_levelStart = savedLevelStart;
        m_master = savedMaster;
        m_subId = savedId;
        m_subSize = savedSize;
        m_subOffset = savedOffset;
        return Fail(code);
    };
    m_levelStack[m_depth] = m_levelStart;
    m_levelStart = m_subOffset;
    // A list's size counts at least its 4-byte type, and the list must end
    // within the stream's 31-bit offsets.
    if (!ReadLevelHeader(*m_stream, m_master) || m_master.size < 4 || ChunkEnd(m_levelStart, m_master.size) < 0)
        return restore(ERR_RIFF_HEADER_READ);
    m_subOffset = m_stream->Tell();
    if (m_writing == 0 && !ReadChunkHeader(*m_stream, m_subId, m_subSize)) return restore(ERR_RIFF_CHUNK_READ);
    ++m_depth;
    return Succeed();
}

int CRIFF::Ascend() {
    if (m_stream == nullptr) return Fail(ERR_STREAM_NOT_READY);
    if (m_depth <= 0) return 0;
    if (m_stream->Seek(m_levelStack[m_depth - 1], SEEK_SET) == 0) return 0;
    _chunkInfo enclosing = m_master;
    if (!ReadLevelHeader(*m_stream, enclosing)) return Fail(ERR_RIFF_HEADER_READ);
    m_subId = m_master.id;
    m_subSize = m_master.size;
    m_subOffset = m_levelStart;
    --m_depth;
    m_levelStart = m_levelStack[m_depth];
    m_master = enclosing;
    return Succeed();
}
