// SPDX-License-Identifier: MIT
// CMemObj: a stream over private memory, held in a list of blocks.
#pragma once

#include "platform/export.h"
#include "platform/host.h"
#include "streams/ref_obj.h"

// One block of a memory stream: its own buffer of exactly `length` bytes,
// holding the stream's bytes from `startOffset` on.
struct _vupDataBlock {
    unsigned char* buffer;  // allocated with exactly `length` bytes
    ULONG length;           // bytes in the buffer
    ULONG startOffset;      // stream offset of the buffer's first byte
};

namespace quor {
class BlockList;
struct StreamAccess;
}  // namespace quor

// A memory stream is filled from a caller's buffer (Open), from a WAVE resource
// of a loaded module (OpenResource), or by writing (Create, then Write). It
// grows by appending blocks; a block, once made, is never moved, resized or
// merged. It sets no last-error value.
class QUOR_API CMemObj : public CRefObj {
public:
    CMemObj();  // never opened (type 0): empty, not writable, no window
    // The source's bytes gathered into one block, with its type, size and
    // window, at position 0, count 1 and both modes 0; holds no bytes when
    // memory runs out.
    CMemObj(CMemObj& source);
    // Takes the source's field values and its own copy of the source's bytes;
    // the target's earlier blocks are freed. No two streams share a block.
    CMemObj& operator=(const CMemObj& source);
    ~CMemObj() override;  // frees every block

    // Copies `length` bytes into one new block that replaces any earlier ones:
    // type 2, size `length`, window start 0; position, window end and write
    // mode stay. 0, and no change, for null data, a length of 0 or above
    // 2^31 - 1, or a block that cannot be made.
    int Open(unsigned char* data, ULONG length);
    // Copies the module's resource of type "WAVE" called `name` (a string, or
    // an integer identifier in the platform's form) as Open does, with type 3.
    // 0, and no change, when there is no such resource (or no such module),
    // it is empty or too large, or its copy cannot be made.
    int OpenResource(void* module, char* name);
    // Makes the stream writable, type 2; blocks already held stay. Always 1.
    int Create();

    using CRefObj::Copy;  // Copy(CRefObj*) is the base's: it copies nothing, 0
    // A new stream made by the copy constructor, owned by the caller; null
    // when memory runs out, for the object or for its bytes.
    CRefObj* Copy() override;
    int IsOpen() override;  // 1 once opened or created (type not 0); Close keeps it
    // Frees every block. Type, position, size and window stay; reads then give
    // 0, and writing starts again at position 0 (elsewhere it stores nothing).
    void Close() override;
    // Reads up to `count` bytes from the position, across blocks; the bytes
    // read, 0 past the last block, at a negative position or for `count` <= 0.
    LONG Read(char* buffer, LONG count) override;
    // Overwrites in place and appends one block for what runs past the end,
    // whatever the write mode; the bytes stored, fewer when a block cannot be
    // made or at the position 2^31 - 1. A position below 0 or past the content
    // stores nothing.
    LONG Write(char* buffer, LONG count) override;
    // Moves the position (another origin than SEEK_SET, SEEK_CUR or SEEK_END
    // keeps it), even out of range: 1 when it lands in [0, Size()], else 0.
    int Seek(LONG offset, int whence) override;
    LONG Tell() override;  // the position
    LONG Size() override;  // the bytes of content; Close keeps it
    int Type() override;   // 0 never opened; 2 from a buffer or created; 3 from a resource
    // Takes `start` when it is below Size() and `end` when 0 < `end` <= Size(),
    // and sets the virtual start to 0: 1 when both were taken, else 0 (with
    // `start` == `end` neither is taken).
    int SetDataOffsets(ULONG start, ULONG end) override;
    LONG GetDataStart() override;     // the window's first offset; -1 before Open or SetDataOffsets sets it
    LONG GetDataEnd() override;       // the offset just past the window; -1 before SetDataOffsets sets it
    LONG GetVirtualStart() override;  // where SeekToData counts from, inside the window
    // 1 when 0 <= `start` <= DataSize() read as unsigned; else 0, unchanged.
    int SetVirtualStart(LONG start) override;
    LONG DataSize() override;  // window end - window start (-1 after Open until an end is set)
    // Seek's result for the window position; 0 for an empty or unset window.
    int SeekToData(LONG offset) override;
    // Reads from the position up to the window end; in data mode 1 it goes
    // back to the window start exactly at the end until `count` bytes are
    // read. The bytes read; 0 for `count` <= 0.
    LONG ReadData(char* buffer, LONG count) override;
    // Without `append` writes at the position up to the window end (0 at or
    // past it); with it, writes at the window end and moves the end. -1
    // without write mode or when the window end cannot be reached.
    LONG WriteData(char* buffer, LONG count, int append) override;

private:
    friend struct quor::StreamAccess;

    // Appends a block of `length` bytes at the end of the allocated length.
    int AddDataBlock(ULONG length);
    // The block holding the byte at `offset`, or null past the last block.
    _vupDataBlock* GetDataBlockFromOffset(ULONG offset);

    LONG m_typeCode;            // 0 never opened; 2 memory or writable; 3 resource
    char m_name[256];           // carried by copies; not otherwise used
    quor::BlockList* m_blocks;  // owned; null only when it could not be made
    ULONG m_allocated;          // sum of all block lengths: the next block's start
    LONG m_position;            // offset of the next byte read or written
    LONG m_size;                // bytes of content
    LONG m_dataStart;           // first offset of the data window
    LONG m_dataEnd;             // offset just past the data window
    LONG m_virtualStart;        // SeekToData counts from here in the window
};
