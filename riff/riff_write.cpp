// SPDX-License-Identifier: MIT
// Writing RIFF files: every append goes to the end of the RIFF, and the sizes
// of the RIFF and of every entered LIST are then brought up to date in the
// stream, so that outside an open streamed chunk the stream always holds a
// complete RIFF file.
#include <cstdint>

#include "platform/win32.h"
#include "riff/chunk_header.h"
#include "riff/riff.h"
#include "streams/error_codes.h"

namespace {

using quor::riff::kList;
using quor::riff::kRiff;
using quor::riff::ReadChunkHeader;
using quor::riff::WriteChunkHeader;
using quor::riff::WriteLevelHeader;

// True when an append of `bytes` to a RIFF of `riffSize` keeps the end of the
// RIFF, and so every size field and position, within 31 bits.
bool AppendFits(LONG riffSize, int64_t bytes) { return bytes >= 0 && int64_t(riffSize) + 8 + bytes <= INT32_MAX; }

}  // namespace

int CRIFF::Create(CRefObj* stream, ULONG formType) {
    CRIFF::Close();
    if (stream == nullptr || stream->IsOpen() == 0 || stream->WriteMode() == 0) {
        SetLastError(ERR_STREAM_NOT_READY);
        return 0;
    }
    m_streamDataCount = 0;
    m_writing = 1;
    stream->AddReference();
    m_stream = stream;
    m_riffHeader = {kRiff, 4, formType};
    m_master = m_riffHeader;
    if (m_stream->Seek(0, SEEK_SET) == 0) return 0;
    if (!WriteLevelHeader(*m_stream, m_riffHeader)) return 0;
    m_levelStart = 0;
    m_subOffset = 12;
    m_subId = 0;
    m_subSize = 0;
    SetLastError(ERROR_SUCCESS);
    m_depth = 0;
    return 1;
}

int CRIFF::WriteSubChunk(ULONG id, void* data, LONG length) {
    if (m_stream == nullptr || length < 0 || (data == nullptr && length > 0) ||
        !AppendFits(m_riffHeader.size, int64_t(length) + 8))
        return 0;
    if (m_stream->Seek(m_riffHeader.size + 8, SEEK_SET) == 0) return 0;
    if (!WriteChunkHeader(*m_stream, id, length)) return 0;
    if (length > 0 && m_stream->Write(static_cast<char*>(data), length) != length) return 0;
    m_subOffset += length + 8;
    return UpdateAllMasterChunks(length + 8);
}

int CRIFF::WriteListChunkHeader(ULONG listType) {
    if (m_stream == nullptr || !AppendFits(m_riffHeader.size, 12)) return 0;
    const LONG offset = m_riffHeader.size + 8;
    if (m_stream->Seek(offset, SEEK_SET) == 0) return 0;
    if (!WriteLevelHeader(*m_stream, {kList, 4, listType})) return 0;
    m_subId = kList;
    m_subSize = 4;
    m_subOffset = offset;
    return UpdateAllMasterChunks(12);
}

LONG CRIFF::Write(char* data, LONG length) {
    if (m_stream == nullptr || !AppendFits(m_riffHeader.size, length)) return 0;
    const LONG written = m_stream->Write(data, length);
    m_subOffset += written;
    UpdateAllMasterChunks(written);
    return written;
}

int CRIFF::StartWriteStream(ULONG id) {
    m_streamDataCount = 0;
    // The header's 8 bytes are counted when the chunk ends; they must fit then.
    if (m_stream == nullptr || !AppendFits(m_riffHeader.size, 8)) return 0;
    const LONG offset = m_riffHeader.size + 8;
    if (m_stream->Seek(offset, SEEK_SET) == 0) return 0;
    if (!WriteChunkHeader(*m_stream, id, 0)) return 0;
    m_subOffset = offset;
    m_streaming = 1;
    return 1;
}

LONG CRIFF::WriteStreamData(void* data, LONG length) {
    // Nothing is written that would carry the RIFF, once the chunk ends, past
    // the stream's 31-bit offsets.
    if (m_stream == nullptr || !AppendFits(m_riffHeader.size, int64_t(m_streamDataCount) + 8 + length)) return 0;
    const LONG written = m_stream->Write(static_cast<char*>(data), length);
    m_streamDataCount += written;
    return written;
}

LONG CRIFF::CurrentStreamDataCount() { return m_streamDataCount; }

int CRIFF::EndWriteStream() {
    m_streaming = 0;
    int result = 0;
    if (m_stream != nullptr) {
        // A chunk whose own size could not be patched reads as empty: that is
        // a failed end, even when every level's size was updated.
        const int patched = UpdateChunk(m_subOffset, m_streamDataCount);
        result = UpdateAllMasterChunks(m_streamDataCount + 8);
        if (patched == 0) result = 0;
    }
    m_subOffset += m_streamDataCount + 8;
    m_streamDataCount = 0;
    return result;
}

int CRIFF::UpdateChunk(LONG offset, LONG delta) {
    if (m_stream == nullptr || m_stream->Seek(offset, SEEK_SET) == 0) return 0;
    ULONG id = 0;
    LONG size = 0;
    if (!ReadChunkHeader(*m_stream, id, size)) return 0;
    if (m_stream->Seek(offset, SEEK_SET) == 0) return 0;
    size = static_cast<LONG>(static_cast<ULONG>(size) + static_cast<ULONG>(delta));
    return WriteChunkHeader(*m_stream, id, size) ? 1 : 0;
}

int CRIFF::UpdateAllMasterChunks(LONG delta) {
    // Enclosing lists first, from the innermost; stack entry 0 is the RIFF
    // header, which is updated last.
    for (LONG i = m_depth - 1; i >= 1; --i) {
        if (UpdateChunk(m_levelStack[i], delta) == 0) return 0;
    }
    m_riffHeader.size = static_cast<LONG>(static_cast<ULONG>(m_riffHeader.size) + static_cast<ULONG>(delta));
    m_master.size = static_cast<LONG>(static_cast<ULONG>(m_master.size) + static_cast<ULONG>(delta));
    // The current list and the RIFF header are both updated whatever the
    // other gives, and a failure of either is the caller's to know.
    const int listUpdated = m_levelStart != 0 ? UpdateChunk(m_levelStart, delta) : 1;
    const int riffUpdated = UpdateChunk(0, delta);
    return listUpdated != 0 && riffUpdated != 0 ? 1 : 0;
}
