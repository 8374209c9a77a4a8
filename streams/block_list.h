// SPDX-License-Identifier: MIT
// The block records of a memory stream, in stream order. Blocks cover the
// stream without gaps from offset 0, so the block holding an offset is found
// by binary search on start offsets; a cursor remembers the last block found,
// so that sequential access costs no search at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "streams/mem_obj.h"

namespace quor {

class BlockList {
public:
    static constexpr size_t kNone = SIZE_MAX;

    // The stream's bytes from an offset to the end of the block that holds it.
    struct Span {
        const unsigned char* bytes;  // the byte at the offset
        uint32_t available;          // bytes from there to the block's end, at least 1
    };

    BlockList() = default;
    ~BlockList();
    BlockList(const BlockList&) = delete;
    BlockList& operator=(const BlockList&) = delete;

    // Appends a block whose start offset is the end of the last one. False, with
    // the list unchanged and the block still the caller's, when no entry can be
    // made for it.
    bool Append(_vupDataBlock* block) noexcept;
    // Index of the block holding `offset`, or kNone past the last block; the
    // block found becomes the cursor.
    size_t Find(uint32_t offset) noexcept {
        if (offset - m_windowStart < m_windowLength) return m_cursor;
        return FindAway(offset);
    }
    // The bytes from `offset` on within its block, which becomes the cursor;
    // false past the last block. A read inside the cursor's block loads
    // nothing but the cursor; a read in order steps to the next block.
    bool Locate(uint32_t offset, Span& span) noexcept {
        uint32_t inside = offset - m_windowStart;
        if (inside >= m_windowLength) {
            if (FindAway(offset) == kNone) return false;
            inside = offset - m_windowStart;
        }
        span = {m_windowBytes + inside, m_windowLength - inside};
        return true;
    }
    size_t Cursor() const noexcept { return m_cursor; }
    _vupDataBlock* At(size_t index) const noexcept { return m_blocks[index]; }
    size_t Count() const noexcept { return m_blocks.size(); }
    // Frees every block, its buffer and its record.
    void Clear() noexcept;

    static void FreeBlock(_vupDataBlock* block) noexcept;

private:
    // Offsets and lengths stay below 2^31: an offset before the block's start
    // wraps, in unsigned arithmetic, beyond any length.
    static bool Holds(const _vupDataBlock* block, uint32_t offset) noexcept {
        return offset - block->startOffset < block->length;
    }
    // Find away from the cursor's block: the next block, else a binary search.
    size_t FindAway(uint32_t offset) noexcept {
        const size_t next = m_cursor + 1;
        if (next < m_blocks.size() && Holds(m_blocks[next], offset)) return Select(next);
        return Search(offset);
    }
    size_t Search(uint32_t offset) noexcept;
    // Makes the block at `index` the cursor and returns `index`.
    size_t Select(size_t index) noexcept {
        const _vupDataBlock* block = m_blocks[index];
        m_cursor = index;
        m_windowBytes = block->buffer;
        m_windowStart = block->startOffset;
        m_windowLength = block->length;
        return index;
    }

    std::vector<_vupDataBlock*> m_blocks;
    // The cursor: the block found last, with a copy of its bytes, start and
    // length (a block never changes once made), so that a read in it loads
    // nothing but these. A length of 0 is no cursor.
    size_t m_cursor = 0;
    const unsigned char* m_windowBytes = nullptr;
    uint32_t m_windowStart = 0;
    uint32_t m_windowLength = 0;
};

}  // namespace quor
