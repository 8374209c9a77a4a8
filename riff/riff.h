// SPDX-License-Identifier: MIT
// CRIFF: reads, walks and writes RIFF files on any stream.
#pragma once

#include "platform/export.h"
#include "platform/host.h"
#include "streams/ref_obj.h"

namespace quor {

// A RIFF nests LIST chunks at most 49 levels below its own: Descend refuses to
// go deeper. The level stack holds the start of each enclosing level, so 49 at
// most, in the 50 slots that the class's interface layout gives it.
constexpr LONG kRiffMaxDepth = 49;
constexpr int kRiffLevelSlots = kRiffMaxDepth + 1;

}  // namespace quor

// A chunk or level header. Four-character codes travel as 32-bit words whose
// little-endian bytes are the code's characters in file order.
struct _chunkInfo {
    ULONG id;        // "RIFF" or "LIST" for a level
    LONG size;       // the header's size field
    ULONG formType;  // form type of a RIFF, list type of a LIST
};

struct _subChunk {
    ULONG id;
    LONG size;
};

// Holds one reference on its stream from Open or Create until Close and works
// on it through the stream's virtual operations only. Its cursor is the
// current level (described by the master chunk) and the current sub-chunk in
// it; every step re-reads a header from the stream. Written files get no pad
// byte after odd sizes, and every append brings the sizes of the RIFF and of
// each entered LIST up to date in the stream.
class QUOR_API CRIFF {
public:
    CRIFF();                                // depth -1, no stream: only Open or Create make it usable
    CRIFF(const CRIFF& source);             // takes a reference of its own
    CRIFF& operator=(const CRIFF& source);  // keeps the stream alive on self-assignment
    virtual ~CRIFF();                       // gives the stream's reference back, as Close
    // Gives the reference on the stream back and forgets the stream; depth and
    // records keep their values. No code.
    virtual void Close();

    // Reading and navigation. Without a stream each of these but the four
    // queries fails with ERR_STREAM_NOT_READY (-1 for ReadCurrentSubChunk).
    //
    // Checks the 12-byte "RIFF" header at the stream's position, copies it
    // into `info` (when not null) and reads the first sub-chunk's header,
    // leaving the stream at the RIFF header; a RIFF size of 0 is taken to run
    // to the stream's end. 1 with last-error 0, holding one reference. 0,
    // holding no stream (an earlier one is given back in any case), with
    // ERR_STREAM_NOT_READY for a null or closed stream, ERR_RIFF_NOT_RIFF,
    // ERR_RIFF_CHUNK_READ without a first sub-chunk, or no code when fewer
    // than 12 bytes are there.
    int Open(CRefObj* stream, _chunkInfo* info);
    // Copies the current level's header and the current sub-chunk's id and
    // size into the arguments that are not null.
    void GetCurrentChunkInfo(_chunkInfo* master, _subChunk* sub);
    _chunkInfo* GetMasterChunk();  // the address of the object's own current level header
    CRefObj* GetRefObj();          // the stream, or null; no reference taken for the caller
    int LevelsDown();              // the depth: 0 at the RIFF level; -1 before the first Open or Create
    // Reads at the stream's position; the bytes read, with ERR_RIFF_CHUNK_READ
    // when fewer than `count` (last-error untouched otherwise).
    LONG Read(char* buffer, LONG count);
    // Reads up to `count` bytes from the start of the current sub-chunk's data
    // (a larger count reads on past it); the bytes read, with
    // ERR_RIFF_CHUNK_READ unless they are exactly the chunk's size. -1 when
    // the data cannot be reached (no code of its own).
    LONG ReadCurrentSubChunk(char* buffer, LONG count);
    // Finds the next chunk `id` header by header from the end of the current
    // sub-chunk, past the level's end if need be, and makes it current with
    // the stream at its data (a "data" chunk of size 0 runs to the stream's
    // end); with `skipCurrent` 0 a matching current sub-chunk is taken and
    // nothing moves. 1 with last-error 0. 0 with ERR_RIFF_CHUNK_READ when the
    // headers run out or a size or seek fails, ERR_RIFF_OUT_OF_BOUNDS when the
    // search reaches offset 11113234, no code when it would start there; with
    // `restoreOnFailure` the cursor and position go back, else the last header
    // read is current.
    int SeekToChunk(ULONG id, int skipCurrent, int restoreOnFailure);
    // Makes the level's first sub-chunk current, the stream at its data: 1
    // with last-error 0; 0 with ERR_RIFF_HEADER_READ when its header cannot
    // be read, with no code of its own when it cannot be reached.
    int SeekToLevelBeginning();
    // Makes the level's next sub-chunk current, the stream at its data: 1 with
    // last-error 0. 0 with no code at the level's exact end;
    // ERR_RIFF_OUT_OF_BOUNDS when 8 bytes of the level or fewer are left;
    // ERR_RIFF_CHUNK_READ for a corrupt size or an unreadable header.
    int SeekToNextChunk();
    // Walks the level from its first sub-chunk to make the one before the
    // current one current, the stream at its data: 1 with last-error 0. 0 with
    // ERR_RIFF_OUT_OF_BOUNDS at the first sub-chunk, ERR_RIFF_CHUNK_READ when
    // the walk fails (the stream then at the current sub-chunk's header).
    int SeekToPreviousChunk();
    // Makes the header at stream offset `offset` current, anywhere in the
    // level (its own header included), the stream at its data: 1, last-error
    // untouched. 0 with ERR_RIFF_OUT_OF_BOUNDS for an offset outside the
    // level, a failed seek or an unreadable header (position then restored).
    int SeekToChunkAtOffset(LONG offset);
    // Enters the current sub-chunk when it is a LIST: its header becomes the
    // level's and, after Open, its first sub-chunk the current one: 1 with
    // last-error 0. 0 with no code when the sub-chunk is no LIST or the seek
    // fails; ERR_RIFF_TOO_DEEP at depth 49; ERR_RIFF_HEADER_READ for a list
    // header that cannot be read, sizes below 4 or ends past offset 2^31 - 1,
    // ERR_RIFF_CHUNK_READ for an unreadable first sub-chunk (the object then
    // unchanged).
    int Descend();
    // Goes back to the enclosing level, where the list just left becomes the
    // current sub-chunk: 1 with last-error 0. 0 with no code at depth 0 or
    // when the seek fails; ERR_RIFF_HEADER_READ when the enclosing header
    // cannot be read (the object then unchanged).
    int Ascend();

    // Writing. Every append goes to the RIFF's end (RIFF size + 8) and adds
    // to the size of the RIFF and of every entered LIST; only Create sets a
    // last-error value, the others answer by their result alone.
    //
    // Writes "RIFF", size 4, `formType` at offset 0 of an open, writable
    // stream and holds one reference on it: 1 with last-error 0, depth 0, the
    // stream at 12 (bytes already past 12 stay). 0 with ERR_STREAM_NOT_READY
    // for a null, closed or read-only stream (none held); 0 with no code when
    // the seek or the header's write fails (the stream then held).
    int Create(CRefObj* stream, ULONG formType);
    // Appends a chunk of `length` bytes (no pad byte after an odd length); 1
    // when the chunk and every size update were written. 0 without a stream,
    // for a negative length, null data with a length, a RIFF that would pass
    // 2^31 - 1 bytes, or a failed seek, write or update.
    int WriteSubChunk(ULONG id, void* data, LONG length);
    // Appends an empty LIST of `listType`, which becomes the current
    // sub-chunk for Descend to enter; 1, or 0 as WriteSubChunk.
    int WriteListChunkHeader(ULONG listType);
    // Writes raw bytes at the stream's position, which must be the RIFF's end
    // (an append leaves the stream at 8), and counts them in every open level;
    // the bytes written, 0 without a stream or past 2^31 - 1 bytes.
    LONG Write(char* data, LONG length);
    // Appends a chunk header of size 0, counted nowhere until EndWriteStream,
    // and zeroes the data count: 1, or 0 without a stream, for a RIFF that
    // would pass 2^31 - 1 bytes, or a failed seek or write.
    int StartWriteStream(ULONG id);
    // Writes at the stream's position (after the header or the last piece)
    // and adds to the data count; the bytes written, 0 without a stream or
    // past 2^31 - 1 bytes.
    LONG WriteStreamData(void* data, LONG length);
    LONG CurrentStreamDataCount();  // bytes of WriteStreamData since StartWriteStream
    // Patches the streamed chunk's size and counts it, header included, in
    // every open level: 1 when its own size and the levels' sizes were
    // written; 0 without a stream or when an update fails (the count and
    // offset move on anyway).
    int EndWriteStream();

private:
    int UpdateChunk(LONG offset, LONG delta);
    int UpdateAllMasterChunks(LONG delta);

    LONG m_depth;                              // 0 at the RIFF level; -1 before the first Open or Create
    LONG m_levelStack[quor::kRiffLevelSlots];  // level starts of the enclosing levels
    _chunkInfo m_riffHeader;                   // the RIFF header as read, or as written so far
    _chunkInfo m_master;                       // header of the current level
    LONG m_levelStart;                         // offset of the current level's header
    ULONG m_subId;                             // current sub-chunk's id
    LONG m_subSize;                            // current sub-chunk's size
    LONG m_subOffset;                          // offset of the current sub-chunk's header
    LONG m_writing;                            // 1 after Create: Descend reads no first sub-chunk
    LONG m_streaming;                          // 1 between StartWriteStream and EndWriteStream
    LONG m_streamDataCount;                    // bytes of WriteStreamData since StartWriteStream
    CRefObj* m_stream;                         // holds one reference while set
};
