// SPDX-License-Identifier: MIT
#include "streams/block_list.h"

#include <algorithm>

#include "platform/fault.h"

namespace quor {

BlockList::~BlockList() { Clear(); }

bool BlockList::Append(_vupDataBlock* block) noexcept {
    // The allocation fault is checked only when push_back would have to grow the vector, so that
    // check, like a thrown bad_alloc, returns false with the list unchanged and the block still
    // the caller's.
    if (m_blocks.size() == m_blocks.capacity() && fault::Hit(fault::Site::Alloc)) return false;
    try {
        m_blocks.push_back(block);
    } catch (...) {
        return false;
    }
    return true;
}

size_t BlockList::Search(uint32_t offset) noexcept {
    // The last block whose start is not above the offset.
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), offset,
                               [](uint32_t value, const _vupDataBlock* block) { return value < block->startOffset; });
    // An empty list, or an offset below the first block's start, has no block to hold it.
    if (it == m_blocks.begin()) return kNone;
    const size_t index = static_cast<size_t>(it - m_blocks.begin()) - 1;
    // An offset past the last block's end is not held. With blocks at 0 (100 bytes) and 100 (50
    // bytes), offset 160 gives index 1, and 160 - 100 = 60 is not below 50, so kNone.
    if (!Holds(m_blocks[index], offset)) return kNone;
    return Select(index);
}

void BlockList::Clear() noexcept {
    for (_vupDataBlock* block : m_blocks) FreeBlock(block);
    m_blocks.clear();
    // The window length of 0 means no cursor, so the next Find or Locate searches again.
    m_cursor = 0;
    m_windowBytes = nullptr;
    m_windowStart = 0;
    m_windowLength = 0;
}

void BlockList::FreeBlock(_vupDataBlock* block) noexcept {
    if (block == nullptr) return;
    delete[] block->buffer;
    delete block;
}

}  // namespace quor
